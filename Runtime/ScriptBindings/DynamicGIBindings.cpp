/*
 * Serves the realtime GI script calls from three places: the loaded lightmap settings hold the two
 * scales, the render settings compute the ambient probe, and the GI manager does the rest. Each is
 * looked up again on every call and may be null, in which case setters drop their value and
 * getters answer a default. The debug visualisation calls go one step further, through DebugState
 * to an object the GI manager hands out.
 */
#include "Runtime/ScriptBindings/DynamicGIBindings.h"

#include "Runtime/Lighting/IEnlighten.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Rendering/Renderer.h"

using ScriptBindings::Self;

namespace DynamicGIICalls
{
float get_indirectScale()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // The fallback is read from a freshly built GISettings, so the default is written down in one
    // place only. A value set while no settings are loaded is lost, and the getter goes on giving
    // the default.
    return settings != nullptr ? settings->GetGISettings().m_IndirectOutputScale : GISettings().m_IndirectOutputScale;
}
void set_indirectScale(float value)
{
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        settings->GetGISettings().m_IndirectOutputScale = value;
}
float get_updateThreshold()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetGISettings().m_TemporalCoherenceThreshold
                               : GISettings().m_TemporalCoherenceThreshold;
}
void set_updateThreshold(float value)
{
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        settings->GetGISettings().m_TemporalCoherenceThreshold = value;
}
void UpdateEnvironment()
{
    // The two steps are independent: the ambient probe is refreshed even when there is no GI
    // manager.
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->CalculateAmbientProbeFromSkybox();
    if (IEnlighten* gi = GetIEnlighten())
        gi->ForceEnvironmentUpdate();
}
bool get_synchronousMode()
{
    const IEnlighten* gi = GetIEnlighten();
    return gi != nullptr && gi->GetSynchronousMode();
}
void set_synchronousMode(bool value)
{
    if (IEnlighten* gi = GetIEnlighten())
        gi->SetSynchronousMode(value);
}
void INTERNAL_CALL_SetEmissive(ScriptingObjectPtr renderer, const ColorRGBAf* color)
{
    IEnlighten* gi = GetIEnlighten();
    if (gi == nullptr)
        return;
    // SetEmissive takes a reference, so a renderer that resolves to null ends the call here.
    if (Renderer* r = ScriptBindings::ObjectArgument<Renderer>(renderer))
        gi->SetEmissive(*r, *color);
}
void UpdateMaterialsForRenderer(ScriptingObjectPtr renderer)
{
    IEnlighten* gi = GetIEnlighten();
    if (gi == nullptr)
        return;
    gi->UpdateMaterialsForRenderer(Self<Renderer>(renderer).GetInstanceID());
}
bool INTERNAL_CALL_UpdateMaterialsForTerrain(ScriptingObjectPtr terrain, const Vector4f* uvBounds)
{
    IEnlighten* gi = GetIEnlighten();
    if (gi == nullptr)
        return false;
    // Only the instance ID is needed, so the terrain is resolved as a plain Object and this code
    // needs no terrain type.
    return gi->UpdateMaterialsForTerrain(Self<Object>(terrain).GetInstanceID(), *uvBounds);
}
} // namespace DynamicGIICalls

namespace GIDebugVisualisationICalls
{
namespace
{
// Null both without a GI manager and with one that has no visualisation, so callers need a single
// test.
IGIDebugVisualisation* DebugState()
{
    IEnlighten* gi = GetIEnlighten();
    return gi != nullptr ? gi->GetDebugVisualisation() : nullptr;
}
} // namespace

void ResetRuntimeInputTextures()
{
    // The visualisation state gates the whole call: without it the input textures are not reset
    // either, even if a GI manager exists.
    IGIDebugVisualisation* state = DebugState();
    if (state == nullptr)
        return;
    if (IEnlighten* gi = GetIEnlighten())
    {
        gi->ResetRuntimeInputTextures();
        gi->UpdateAllMaterials();
    }
    state->ClearGIDebugTexture();
}
void PlayCycleMode()
{
    if (IGIDebugVisualisation* state = DebugState())
    {
        // Both flags are set, so playing after a pause resumes the cycle.
        state->SetCycleMode(true);
        state->SetPaused(false);
    }
}
void PauseCycleMode()
{
    // Cycle mode itself stays on while paused; only StopCycleMode turns it off, and it drops the
    // pause as well.
    if (IGIDebugVisualisation* state = DebugState())
        state->SetPaused(true);
}
void StopCycleMode()
{
    if (IGIDebugVisualisation* state = DebugState())
    {
        state->SetCycleMode(false);
        state->SetPaused(false);
    }
}
bool get_cycleMode()
{
    IGIDebugVisualisation* state = DebugState();
    return state != nullptr && state->GetCycleMode();
}
bool get_pauseCycleMode()
{
    IGIDebugVisualisation* state = DebugState();
    return state != nullptr && state->GetPaused();
}
int get_texType()
{
    IGIDebugVisualisation* state = DebugState();
    return state != nullptr ? state->GetTexType() : 0;
}
void set_texType(int type)
{
    if (IGIDebugVisualisation* state = DebugState())
        state->SetTexType(type);
}
void CycleSkipInstances(int count)
{
    if (IGIDebugVisualisation* state = DebugState())
        state->CycleSkipInstances(count);
}
void CycleSkipSystems(int count)
{
    if (IGIDebugVisualisation* state = DebugState())
        state->CycleSkipSystems(count);
}
} // namespace GIDebugVisualisationICalls
