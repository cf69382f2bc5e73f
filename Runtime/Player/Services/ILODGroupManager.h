#pragma once
// The LOD group manager's global limits as the player runtime sets them.
// The scene components install it while they run; when none is installed
// there is nothing to tell. Main thread only.

class ILODGroupManager
{
public:
    virtual ~ILODGroupManager() {}
    virtual void SetLODBias(float bias) = 0;
    virtual void SetMaximumLODLevel(int level) = 0;
};

// Null when no LOD group manager runs.
ILODGroupManager* GetLODGroupManager();
void SetLODGroupManager(ILODGroupManager* manager);
