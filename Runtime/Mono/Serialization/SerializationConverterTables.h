#pragma once
// The converter families behind the selection of a field's converter. The
// pickers classify a field (or an array's element) into a value kind once;
// each family then hands out its converter for a transfer kind:
// - primitives, strings, nested objects and object arrays: this folder;
// - engine value types, object references, offsets, curves, gradients and
//   styles: GetEngineTypeFieldConverter;
// - arrays and lists: GetArrayDriver, GetArrayElementConverter and
//   GetListElementClass.
// A null converter means the field gets no command.

#include "Runtime/Mono/Serialization/SerializationCommands.h"

enum ManagedValueKind : int32_t
{
    kManagedValueNone = -1,
    // Primitives and strings.
    kManagedValueBool = 0,
    kManagedValueChar,
    kManagedValueSByte,
    kManagedValueByte, // and enumerations of byte
    kManagedValueInt16,
    kManagedValueUInt16,
    kManagedValueInt32, // and enumerations of int
    kManagedValueUInt32,
    kManagedValueInt64,
    kManagedValueUInt64,
    kManagedValueSingle,
    kManagedValueDouble,
    kManagedValueString,
    // Engine value types, in the order the selection tries them.
    kManagedValueVector3,
    kManagedValueVector2,
    kManagedValueVector4,
    kManagedValueRect,
    kManagedValueQuaternion,
    kManagedValueMatrix4x4,
    kManagedValueBounds,
    kManagedValueColor,
    kManagedValueColor32,
    kManagedValueLayerMask,
    // Engine classes with native storage, and references.
    kManagedValueAnimationCurve,
    kManagedValueGradient,
    kManagedValueRectOffset,
    kManagedValueGUIStyle,
    kManagedValueObjectReference,
    kManagedValueKindCount
};

inline bool IsEngineValueKind(ManagedValueKind kind)
{
    return kind >= kManagedValueVector3 && kind < kManagedValueKindCount;
}
// Whether a value of the kind can hold a reference to an engine object.
inline bool ManagedValueHoldsReferences(ManagedValueKind kind)
{
    return kind == kManagedValueGUIStyle || kind == kManagedValueObjectReference;
}

// The selection table's rows for a type code and class. Enumerations of
// other underlying types log the unsupported-enum error (naming field and
// declaring class) and give none. Adds the bool and char meta flags to
// metaFlags.
ManagedValueKind ClassifyManagedValue(int32_t typeCode, ScriptingClassPtr klass, MonoClassField* field,
                                      uint32_t& metaFlags);

// Primitives and strings of this folder: the field converter of a kind.
SerializationConverter GetPrimitiveFieldConverter(SerializationTransferKind kind, ManagedValueKind value);

// Engine value types and classes: the field converter of a kind for a value
// kind from kManagedValueVector3 on; null when the kind has none.
SerializationConverter GetEngineTypeFieldConverter(SerializationTransferKind kind, ManagedValueKind value);

// Arrays and lists: the driver of a kind (the converter of every array
// command), the element converter of a value kind, and a List`1 class's
// element class (null when the class is no list the runtime lays out as
// expected). A driver calls command.elementConverter with the same command
// and run state, state.array pointing at the field's handle; an object-element
// converter takes its element commands from state.cursor, and may replace the
// handle's array (and count) for the driver to store back.
SerializationConverter GetArrayDriver(SerializationTransferKind kind);
SerializationConverter GetArrayElementConverter(SerializationTransferKind kind, ManagedValueKind value);
ScriptingClassPtr GetListElementClass(ScriptingClassPtr listClass);

// The converters this folder places itself: nested objects, object-array
// elements and serialization callbacks, per kind.
SerializationConverter GetNestedObjectConverter(SerializationTransferKind kind);
SerializationConverter GetObjectElementConverter(SerializationTransferKind kind);
SerializationConverter GetSerializationCallbackConverter(SerializationTransferKind kind);
