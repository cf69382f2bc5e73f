#include "Runtime/Player/Services/ILODGroupManager.h"

namespace
{
ILODGroupManager* gLODGroupManager = nullptr;
}

ILODGroupManager* GetLODGroupManager()
{
    return gLODGroupManager;
}

void SetLODGroupManager(ILODGroupManager* manager)
{
    gLODGroupManager = manager;
}
