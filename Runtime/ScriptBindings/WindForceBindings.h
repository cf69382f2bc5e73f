#pragma once
// "QueltEngine.WindZone::INTERNAL_CALL_ComputeWindForce": the summed wind of
// every active zone on a box, for scripts. It sits outside the wind zone's
// generated table (whose names are fixed), so it joins the module calls:
// installed with the core bindings, registered with the modules' calls.
// Main thread.

struct AABB;
struct Vector4f;

namespace WindForceICalls
{
void WindZone_INTERNAL_CALL_ComputeWindForce(const AABB* bounds, Vector4f* out);
} // namespace WindForceICalls

// Adds the registration to the module manager's internal-call callbacks
// once; before the scripting runtime registers its calls.
void InstallWindForceScriptCall();
