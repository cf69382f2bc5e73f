// The quality settings' LOD limits go to the global LOD group manager, and the
// animated LOD fades advance by the time manager's frame delta.
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Lighting/LOD/LODCameraData.h"
#include "Runtime/Lighting/LOD/LODGroupManager.h"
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

LODGroupGlobalSettings gSettings;

// No time manager before the global managers load: no time passes.
float FrameDeltaTime()
{
    Object* manager = GetManagerFromContext(ManagerContext::kTimeManager);
    return manager != nullptr ? static_cast<TimeManager*>(manager)->GetDeltaTime() : 0.0f;
}

void Install(void*)
{
    SetLODGroupManager(&gSettings);
    SetLODDeltaTimeFunc(&FrameDeltaTime);
}

void Remove(void*)
{
    SetLODGroupManager(nullptr);
    SetLODDeltaTimeFunc(nullptr);
}

StaticInitCleanupRegistrar gRegistrar(Install, Remove, 1);
} // namespace
