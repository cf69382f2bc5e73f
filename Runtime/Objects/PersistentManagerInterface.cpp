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

bool NullPersistentManager::SetCheckConsistencyBeforeAwake(bool check)
{
    // Nothing is read here; the setting is only kept.
    const bool previous = m_CheckConsistencyBeforeAwake;
    m_CheckConsistencyBeforeAwake = check;
    return previous;
}

IPersistentManager& GetPersistentManager()
{
    return gPersistentManager ? *gPersistentManager : gNullPersistentManager;
}

void SetPersistentManager(IPersistentManager* manager)
{
    gPersistentManager = manager;
}
