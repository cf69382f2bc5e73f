#include "Runtime/Objects/PPtr.h"

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PersistentManagerInterface.h"

Object* PPtrBase::Dereference(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    return ReadObjectFromPersistentManager(instanceID);
}

Object* ReadObjectFromPersistentManager(int instanceID)
{
    // Runtime (negative) IDs have no file to come from.
    if (instanceID <= 0)
        return nullptr;
    return GetPersistentManager().ReadObject(instanceID);
}

Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int instanceID, bool lock)
{
    if (!lock)
        return PPtrBase::Dereference(instanceID);
    Object* object = Object::IDToPointerThreadSafe(instanceID);
    if (object != nullptr)
        return object;
    return GetPersistentManager().FindPartiallyLoadedObject(instanceID);
}

Object* ResolveInstanceID(int instanceID, bool threadSafe)
{
    if (threadSafe)
        return GetPersistentManager().FindOrLoadObjectThreadSafe(instanceID);
    return PPtrBase::Dereference(instanceID);
}

bool IsObjectAvailable(int instanceID)
{
    if (Object::IDToPointer(instanceID) != nullptr)
        return true;
    return GetPersistentManager().IsStoredObjectAvailable(instanceID);
}

void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& out)
{
    GetPersistentManager().InstanceIDToLocalIdentifier(instanceID, out);
}

void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier, int& outInstanceID)
{
    GetPersistentManager().LocalIdentifierToInstanceID(identifier, outInstanceID);
}
