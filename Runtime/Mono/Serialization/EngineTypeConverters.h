#pragma once
// Field converters of the engine's own types in script fields: value types
// moved in place as the engine type (vectors, quaternion, rectangle,
// matrix, bounds, colours, layer mask), classes that own a native value
// (RectOffset, AnimationCurve, Gradient, GUIStyle) and references to engine
// objects. Stateless; they run on the thread of the transfer, the loading
// thread included.

#include "Runtime/Mono/Serialization/SerializationConverterTables.h"

// Runs the managed style's "InternalOnAfterDeserialize" (looked up on the
// GUI module's style class) after values were written into it; an
// exception it throws is logged. Nothing without a GUI interface.
void CallGUIStyleAfterDeserialize(ScriptingObjectPtr style);

// A new object of a class that owns a native value: made in the current
// domain, its parameterless constructor run (a throw is logged and the
// object used all the same). Null when the runtime cannot allocate it.
ScriptingObjectPtr NewNativeValueObject(ScriptingClassPtr klass);

// The wrapper of instanceID when it is an instance of klass (or derived),
// else null: a stored reference never lands in a field of another class.
ScriptingObjectPtr ReferenceForField(int32_t instanceID, uint32_t transferFlags, ScriptingClassPtr klass);
