/*
 * Ties engine objects to their managed wrappers and finds live objects by managed type. A wrapper
 * holds the object's pointer and instance ID while the object caches the wrapper, and
 * BindWrapperToObject sets both directions under the object map lock. Lookups try the cached
 * wrapper first and make one only on a miss. The object code reaches the handle and wrapper
 * functions through a bridge that must be installed first. FindAllObjectsOfType joins these parts:
 * managed class to class ID, objects to wrappers, wrappers to a managed array.
 */
#include "Runtime/Mono/ScriptingObjectWrapper.h"

#include "Runtime/Core/Threads/ObjectMapLock.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectScriptingBridge.h"
#include "Runtime/Objects/PPtr.h"

#include <cstring>
#include <string>
#include <vector>

// The second argument asks Mono for a pinned handle, so the object neither dies nor moves until
// the handle is freed.
uint64_t scripting_gchandle_new(ScriptingObjectPtr object)
{
    return gMono.mono_gchandle_new(object, 1);
}

uint64_t scripting_gchandle_pinned_new(ScriptingObjectPtr object)
{
    return gMono.mono_gchandle_new(object, 1);
}

// Does not keep the object alive: once it is collected, the target reads as null. The 1 makes the
// handle track resurrection, so it still resolves while a finalizer may revive the object.
uint64_t scripting_gchandle_weak_new(ScriptingObjectPtr object)
{
    return gMono.mono_gchandle_new_weakref(object, 1);
}

// Mono's handles are 32 bits wide, so narrowing loses nothing for a handle made by the functions
// above.
void scripting_gchandle_free(uint64_t handle)
{
    gMono.mono_gchandle_free(uint32_t(handle));
}

ScriptingObjectPtr scripting_gchandle_get_target(uint64_t handle)
{
    return gMono.mono_gchandle_get_target(uint32_t(handle));
}

// Returns the wrapper that won, which need not be the one passed in. If another thread bound one
// first, the new wrapper stays unbound and is left to the collector, so callers must use the
// result.
ScriptingObjectPtr Scripting::BindWrapperToObject(ScriptingObjectPtr wrapper, Object* object)
{
    LockObjectMap();
    ScriptingObjectPtr result = object->GetCachedScriptingObject();
    if (!result)
    {
        SetCachedPtrOnScriptingWrapper(wrapper, object);
        SetInstanceIDOnScriptingWrapper(wrapper, object->GetInstanceID());
        // Cached last, after the wrapper has its pointer and instance ID.
        object->SetCachedScriptingObject(wrapper);
        result = wrapper;
    }
    UnlockObjectMap();
    return result;
}

ScriptingObjectPtr Scripting::ScriptingWrapperFor(Object* object)
{
    if (!object)
        return nullptr;
    // This look takes no lock. Two threads may both miss and both make a wrapper, but the second
    // look under the lock in BindWrapperToObject gives them the same one.
    if (ScriptingObjectPtr cached = object->GetCachedScriptingObject())
        return cached;
    const int classID = int(object->GetClassID());
    // A script behaviour's wrapper is its script instance, never made here.
    if (classID == ClassID(MonoBehaviour))
        return nullptr;
    ScriptingObjectPtr wrapper = NewManagedObjectForClassID(classID);
    return wrapper ? BindWrapperToObject(wrapper, object) : nullptr;
}

ScriptingObjectPtr Scripting::ScriptingWrapperForInstanceID(int instanceID)
{
    return instanceID == 0 ? nullptr : ScriptingWrapperFor(PPtrBase::Dereference(instanceID));
}

// The record owns the handle, and the strong handle keeps the instance alive. The instance in turn
// stores the record's address, so the record must not move or be freed while managed code can use
// the instance.
ScriptingObjectPtr Scripting::GetOrCreateManagedWrapper(ScriptingWrapperRecord* record, ScriptingClassPtr klass)
{
    if (!record)
        return nullptr;
    if (record->gcHandle)
    {
        if (ScriptingObjectPtr target = scripting_gchandle_get_target(record->gcHandle))
            return target;
        // The target is gone but its handle still takes up a slot. Zeroing the field keeps a
        // failed creation below from leaving a freed handle in the record.
        scripting_gchandle_free(record->gcHandle);
        record->gcHandle = 0;
    }
    ScriptingObjectPtr instance = NewManagedObject(klass);
    if (!instance)
        return nullptr;
    record->gcHandle = scripting_gchandle_new(instance);
    *reinterpret_cast<void**>(reinterpret_cast<char*>(instance) + kWrapperInstanceIDOffset) = record;
    return instance;
}

// Walks from the class towards its base and returns the first name that is a fitting engine class,
// or -1. A user script is usually no engine class itself, so it resolves through its parents to
// MonoBehaviour.
int Scripting::ClassIDForManagedClass(ScriptingClassPtr klass)
{
    CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    if (!klass || !core || !core->Object || !IsSubclassOf(klass, core->Object))
        return -1;
    for (; klass; klass = GetParentClass(klass))
    {
        const char* name = GetClassName(klass);
        // Scriptable objects share the MonoBehaviour class ID on the engine side. The namespace
        // test keeps a user's class of the same name from being mapped.
        if (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(GetClassNamespace(klass), "QueltEngine") == 0)
            name = "MonoBehaviour";
        const int classID = Object::StringToClassID(name);
        if (Object::IsValidClassID(classID))
        {
            const bool managedScript = (core->MonoBehaviour && IsSubclassOf(klass, core->MonoBehaviour)) ||
                                       (core->ScriptableObject && IsSubclassOf(klass, core->ScriptableObject));
            const bool engineScript = Object::IsDerivedFromClassID(classID, ClassID(MonoBehaviour));
            // Both must be scripts or neither. A user script named like a built-in component gives
            // true against false, so the walk passes over that chance match and goes on to the
            // parent.
            if (managedScript == engineScript)
                return classID;
        }
    }
    return -1;
}

namespace
{
class MonoObjectScriptingBridge : public IObjectScriptingBridge
{
public:
    uint64_t NewGCHandle(MonoObject* target, bool weak) override
    {
        return weak ? scripting_gchandle_weak_new(target) : scripting_gchandle_new(target);
    }
    void FreeGCHandle(uint64_t handle) override { scripting_gchandle_free(handle); }
    MonoObject* GetGCHandleTarget(uint64_t handle) override { return scripting_gchandle_get_target(handle); }
    void SetInstanceIDOnScriptingWrapper(MonoObject* wrapper, int instanceID) override
    {
        Scripting::SetInstanceIDOnScriptingWrapper(wrapper, instanceID);
    }
    void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, Object* object) override
    {
        Scripting::SetCachedPtrOnScriptingWrapper(wrapper, object);
    }
};

MonoObjectScriptingBridge gBridge;
} // namespace

void InstallObjectScriptingBridge()
{
    SetObjectScriptingBridge(&gBridge);
}

void RemoveObjectScriptingBridge()
{
    // Leaves a bridge that someone else has installed in place.
    if (GetObjectScriptingBridge() == &gBridge)
        SetObjectScriptingBridge(nullptr);
}

namespace
{
// The order matters: scriptable objects pass the Component test too, and without their early
// return the missing game object would make them inactive.
bool IsObjectActiveForFind(Object& object)
{
    if (object.IsPersistent())
        return false;
    if (object.IsDerivedFrom(ClassID(GameObject)))
        return static_cast<Quelt::GameObject&>(object).IsActive();
    if (!object.IsDerivedFrom(ClassID(Component)))
        return true;
    // Scriptable objects have no game object and count as active.
    if (object.IsDerivedFrom(ClassID(MonoBehaviour)) &&
        static_cast<MonoBehaviour&>(object).GetScriptType() == kScriptTypeScriptableObjectDerived)
        return true;
    Quelt::GameObject* gameObject = static_cast<Quelt::Component&>(object).GetGameObjectPtr();
    return gameObject && gameObject->IsActive();
}
} // namespace

// Mode 2 keeps objects with hide flag bit 4, which other modes drop; mode 1 also drops persistent
// and inactive ones. An invalid type returns null, while a search without hits still asks for an
// array, of length 0.
ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr systemType, int mode)
{
    ScriptingClassPtr klass = systemType ? Scripting::ClassFromSystemType(systemType) : nullptr;
    if (!klass)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const int classID = Scripting::ClassIDForManagedClass(klass);
    if (!Object::IsValidClassID(classID))
    {
        ErrorString(("FindAllObjectsOfType: The type has to be derived from QueltEngine.Object. Type is " +
                     std::string(Scripting::GetClassName(klass)) + ".")
                        .c_str());
        return nullptr;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(ClassIDType(classID), objects, true);
    std::vector<ScriptingObjectPtr> kept;
    kept.reserve(objects.size());
    for (Object* object : objects)
    {
        if (mode != 2 && (object->GetHideFlags() & 4))
            continue;
        if (mode == 1 && !IsObjectActiveForFind(*object))
            continue;
        // Comes after the cheaper filters, so no wrapper is made for an object they drop.
        ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(object);
        // The class ID is too coarse for scripts, which all share one, so the wrapper's own class
        // decides. A script behaviour without an instance has no wrapper and is left out.
        if (!wrapper || !Scripting::IsSubclassOf(Scripting::GetObjectClass(wrapper), klass))
            continue;
        kept.push_back(wrapper);
    }
    return Scripting::NewManagedArrayFromObjects(kept.data(), kept.size(), klass);
}
