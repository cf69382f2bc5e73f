/*
 * Answers a script's wind query by writing the wind manager's force for a box through the out
 * pointer. Installing only queues the registration: the name is bound when the module manager runs
 * the callback.
 */
#include "Runtime/ScriptBindings/WindForceBindings.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Lighting/Wind/WindZone.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ModuleManager.h"

namespace WindForceICalls
{
void WindZone_INTERNAL_CALL_ComputeWindForce(const AABB* bounds, Vector4f* out)
{
    *out = GetWindManager().ComputeWindForce(*bounds);
}
} // namespace WindForceICalls

namespace
{
void RegisterWindForceCall()
{
    Scripting::RegisterInternalCall(
        "QueltEngine.WindZone::INTERNAL_CALL_ComputeWindForce",
        reinterpret_cast<const void*>(&WindForceICalls::WindZone_INTERNAL_CALL_ComputeWindForce));
}
} // namespace

void InstallWindForceScriptCall()
{
    // Keeps a repeated install from queuing the same callback twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    ModuleManager::Get().AddRegisterICallsCallback(&RegisterWindForceCall);
}
