#pragma once
// The engine object behind a managed wrapper, for internal calls. A call on
// a wrapper without its object raises the scripting null-reference error, so
// resolve every object argument before making anything that owns memory (a
// raise unwinds past native frames without running their destructors).

#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Object.h"

// Null for a null wrapper, one without its object or one of another class.
template <class T> T* ObjectFromWrapper(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    return dynamic_cast<T*>(static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)));
}

template <class T> T& ObjectFromWrapperOrRaise(ScriptingObjectPtr wrapper)
{
    T* object = ObjectFromWrapper<T>(wrapper);
    if (object == nullptr)
        Scripting::RaiseNullExceptionObject(wrapper);
    return *object;
}
