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
    return gi->UpdateMaterialsForTerrain(Self<Object>(terrain).GetInstanceID(), *uvBounds);
}
} // namespace DynamicGIICalls

namespace GIDebugVisualisationICalls
{
void ResetRuntimeInputTextures()
{
    if (IEnlighten* gi = GetIEnlighten())
        gi->ResetRuntimeInputTextures();
}
void PlayCycleMode() {}
void PauseCycleMode() {}
void StopCycleMode() {}
bool get_cycleMode()
{
    return false;
}
bool get_pauseCycleMode()
{
    return false;
}
int get_texType()
{
    return 0;
}
void set_texType(int) {}
void CycleSkipInstances(int) {}
void CycleSkipSystems(int) {}
} // namespace GIDebugVisualisationICalls
