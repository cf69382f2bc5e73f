#pragma once
// What the object model asks of the scripting runtime for an object's
// managed wrapper: garbage-collector handles and the wrapper's two native
// fields. The scripting runtime installs the real bridge; without one there
// are no wrappers and the handles are 0. Main thread.

#include "Runtime/Objects/SerializationForward.h"

#include <cstdint>

class Object;

class IObjectScriptingBridge
{
public:
    virtual ~IObjectScriptingBridge() {}
    virtual uint64_t NewGCHandle(MonoObject* target, bool weak) = 0;
    virtual void FreeGCHandle(uint64_t handle) = 0;
    // Null once a weak handle's target has been collected.
    virtual MonoObject* GetGCHandleTarget(uint64_t handle) = 0;
    virtual void SetInstanceIDOnScriptingWrapper(MonoObject* wrapper, int instanceID) = 0;
    virtual void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, Object* object) = 0;
};

// Null when no scripting runtime is installed.
IObjectScriptingBridge* GetObjectScriptingBridge();
void SetObjectScriptingBridge(IObjectScriptingBridge* bridge);
