#pragma once
// What every generated binding does the same way: the self check before any
// other work, engine-object arguments and results, value types written
// through the caller's out pointer, and managed strings. Main thread, like
// every script call. A raise never returns and runs no native destructor, so
// a binding checks first and only then makes what owns memory.

#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Object.h"

#include <vector>

namespace ScriptBindings
{
// The native object of an instance call. A null wrapper or one whose object
// is destroyed raises System.NullReferenceException with an empty message.
// The wrapper's managed class fixes the object's class, so it is trusted.
template <class T> inline T& Self(ScriptingObjectPtr self)
{
    void* native = self ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<T*>(static_cast<Object*>(native));
}

// An engine-object argument: null for a null or destroyed wrapper.
template <class T> inline T* ObjectArgument(ScriptingObjectPtr wrapper)
{
    void* native = wrapper ? Scripting::GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
    return native ? static_cast<T*>(static_cast<Object*>(native)) : nullptr;
}

// An engine-object result: the cached wrapper, made when missing; null for
// null.
inline ScriptingObjectPtr WrapperFor(Object* object)
{
    return object ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// The INTERNAL_get_ form: the value goes into the caller's storage.
template <class T> inline void WriteOut(T* out, const T& value)
{
    *out = value;
}

// A result string; empty, never null, when the runtime can not make it.
// A script's string as UTF-8; null reads as empty.
inline QueltStr Utf8(ScriptingStringPtr string)
{
    return ICallString(string).AsUTF8();
}

inline ScriptingStringPtr NewString(const char* utf8)
{
    return Scripting::NewManagedString(utf8);
}

// A new managed string array holding the texts as new strings.
ScriptingArrayPtr NewStringArray(const std::vector<QueltStr>& texts);

inline int Boolean(bool value)
{
    return value ? 1 : 0;
}
} // namespace ScriptBindings
