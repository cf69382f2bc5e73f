// The quality settings' LOD limits go to the global LOD group manager; the
// animated LOD fades, trails and wind read the time manager's clocks.
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Lighting/LOD/LODCameraData.h"
#include "Runtime/Lighting/LOD/LODGroupManager.h"
#include "Runtime/Lighting/SceneComponentTime.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Services/ILODGroupManager.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
class LODGroupGlobalSettings : public ILODGroupManager
{
public:
    void SetLODBias(float bias) override { GetGlobalLODGroupManager().SetLODBias(bias); }
    void SetMaximumLODLevel(int level) override { GetGlobalLODGroupManager().SetMaximumLODLevel(level); }
};

LODGroupGlobalSettings gLODSettings;

// No time manager before the global managers load: no time passes.
float FrameDeltaTime()
{
    Object* manager = GetManagerFromContext(ManagerContext::kTimeManager);
    return manager != nullptr ? static_cast<TimeManager*>(manager)->GetDeltaTime() : 0.0f;
}

TimeManager* TimeManagerNow()
{
    return static_cast<TimeManager*>(GetManagerFromContext(ManagerContext::kTimeManager));
}

double CurrentTime()
{
    TimeManager* time = TimeManagerNow();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

double TimeSinceLevelLoad()
{
    TimeManager* time = TimeManagerNow();
    return time != nullptr ? time->GetTimeSinceLevelLoad() : 0.0;
}

void InstallSceneComponentServices(void*)
{
    SceneComponentClock clock;
    clock.currentTime = &CurrentTime;
    clock.timeSinceLevelLoad = &TimeSinceLevelLoad;
    SetSceneComponentClock(clock);
    SetLODGroupManager(&gLODSettings);
    SetLODDeltaTimeFunc(&FrameDeltaTime);
}

void RemoveSceneComponentServices(void*)
{
    SetLODGroupManager(nullptr);
    SetLODDeltaTimeFunc(nullptr);
    SetSceneComponentClock(SceneComponentClock());
}

StaticInitCleanupRegistrar gSceneComponentServices(InstallSceneComponentServices, RemoveSceneComponentServices, 1);
} // namespace
