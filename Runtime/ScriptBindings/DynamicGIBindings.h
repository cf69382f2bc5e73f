#pragma once
// The internal calls of "QueltEngine.DynamicGI" (the realtime GI scales in
// the lightmap settings' GI settings, the environment update, the GI
// manager's synchronous flag, emissive colours and material updates) and of
// "QueltEngineInternal.GIDebugVisualisation". Without a GI module
// (GetIEnlighten null) the GI manager calls do nothing and read false; the
// debug visualisation state never exists in this player, so its calls do
// nothing and read false or 0. Static; main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace DynamicGIICalls
{
// 1 (the stored default) while no lightmap settings are loaded.
float get_indirectScale();
void set_indirectScale(float value);
float get_updateThreshold();
void set_updateThreshold(float value);
// The ambient probe from the skybox, then the GI manager's environment.
void UpdateEnvironment();
bool get_synchronousMode();
void set_synchronousMode(bool value);
// renderer: a Renderer wrapper or null (the GI manager decides).
void INTERNAL_CALL_SetEmissive(ScriptingObjectPtr renderer, const ColorRGBAf* color);
// Without a GI manager nothing, not even the null check.
void UpdateMaterialsForRenderer(ScriptingObjectPtr renderer);
// False without a GI manager; else the null check on the terrain.
bool INTERNAL_CALL_UpdateMaterialsForTerrain(ScriptingObjectPtr terrain, const Vector4f* uvBounds);
} // namespace DynamicGIICalls

namespace GIDebugVisualisationICalls
{
void ResetRuntimeInputTextures();
void PlayCycleMode();
void PauseCycleMode();
void StopCycleMode();
bool get_cycleMode();
bool get_pauseCycleMode();
int get_texType();
void set_texType(int value);
void CycleSkipInstances(int count);
void CycleSkipSystems(int count);
} // namespace GIDebugVisualisationICalls
