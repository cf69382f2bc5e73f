#include "Runtime/Objects/PersistentManagerInterface.h"

#include "Runtime/Objects/Object.h"

namespace
{
NullPersistentManager gNullPersistentManager;
IPersistentManager* gPersistentManager = nullptr;
} // namespace

Object* NullPersistentManager::FindOrLoadObjectThreadSafe(int instanceID)
{
    return Object::IDToPointerThreadSafe(instanceID);
}

void NullPersistentManager::DetachObjectFromFile(int instanceID, bool)
{
    // No files: only the live object's persistent bit is left to clear.
    if (Object* object = Object::IDToPointer(instanceID))
        object->SetIsPersistent(false);
}

void NullPersistentManager::DoneLoadingManagers()
{
    Object::DoneLoadingManagers();
}

IPersistentManager& GetPersistentManager()
{
    return gPersistentManager ? *gPersistentManager : gNullPersistentManager;
}

void SetPersistentManager(IPersistentManager* manager)
{
    gPersistentManager = manager;
}
