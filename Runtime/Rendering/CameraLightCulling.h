#pragma once
// The light step of a camera's culling: the lights it sees and, for each
// shadowed one, its shadow caster culling. Light culling lives with the
// lights, which install it here at start-up; without it a camera sees no
// lights. Main thread.

#include "Runtime/Core/Jobs/JobTypes.h"

class ActiveLights;
class CullResults;
struct LightCullingCamera;
struct SceneCullingParameters;

// Fills the list with the lights the camera sees; its jobs run after
// dependsOn and are joined before it returns.
typedef void (*CameraLightCullingFunc)(const LightCullingCamera& camera, ActiveLights& out, JobGroupID dependsOn);
void SetCameraLightCulling(CameraLightCullingFunc func);
CameraLightCullingFunc GetCameraLightCulling();

// The active lights of the results, then a shadow caster record for each
// shadowed light on screen: directional ones always, spot and point ones
// when the quality level has shadows and the path is not vertex lit.
void CullLights(const SceneCullingParameters& params, CullResults& results);
