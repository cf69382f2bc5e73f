#pragma once
// Managed wrappers of engine objects: at most one per object, made lazily
// and bound under the object-map lock. The engine assembly's managed Object
// class holds the instance ID and the native pointer as its first two
// instance fields. Garbage-collector handles are the runtime's 32-bit
// handles carried in 64-bit integers.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

class Object;

uint64_t scripting_gchandle_new(ScriptingObjectPtr object);
uint64_t scripting_gchandle_weak_new(ScriptingObjectPtr object);
// Strong and pinned: the collector neither frees nor moves the object, so
// native code may keep a pointer into it.
uint64_t scripting_gchandle_pinned_new(ScriptingObjectPtr object);
void scripting_gchandle_free(uint64_t handle);
ScriptingObjectPtr scripting_gchandle_get_target(uint64_t handle);

// A native record that is not an engine object, with a handle slot first.
struct ScriptingWrapperRecord
{
    uint64_t gcHandle = 0;
};

namespace Scripting
{
// The first two instance fields follow the runtime's two-pointer header.
const size_t kWrapperInstanceIDOffset = 2 * sizeof(void*);
const size_t kWrapperCachedPtrOffset = 3 * sizeof(void*);

inline void SetInstanceIDOnScriptingWrapper(ScriptingObjectPtr wrapper, int instanceID)
{
    *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(wrapper) + kWrapperInstanceIDOffset) = instanceID;
}
// A null wrapper stands for no object: instance ID 0.
inline int GetInstanceIDFromScriptingWrapper(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return 0;
    return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(wrapper) + kWrapperInstanceIDOffset);
}
inline void SetCachedPtrOnScriptingWrapper(ScriptingObjectPtr wrapper, void* pointer)
{
    *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kWrapperCachedPtrOffset) = pointer;
}
inline void* GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr wrapper)
{
    return *reinterpret_cast<void* const*>(reinterpret_cast<const char*>(wrapper) + kWrapperCachedPtrOffset);
}

ScriptingObjectPtr ScriptingWrapperFor(Object* object);
ScriptingObjectPtr ScriptingWrapperForInstanceID(int instanceID);
ScriptingObjectPtr BindWrapperToObject(ScriptingObjectPtr wrapper, Object* object);
ScriptingObjectPtr GetOrCreateManagedWrapper(ScriptingWrapperRecord* record, ScriptingClassPtr klass);
// The engine class ID a managed class stands for, or -1.
int ClassIDForManagedClass(ScriptingClassPtr klass);
} // namespace Scripting

// The object model's bridge over these; installed while the runtime is loaded.
void InstallObjectScriptingBridge();
void RemoveObjectScriptingBridge();

// All live objects of a managed type: mode 0 includes assets, mode 1 only
// active scene objects, mode 2 also those with hide flag 4. Null with an
// error for a type that is not an engine object type.
ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr systemType, int mode);
