/*
 * Keeps one process-wide list of lights and answers queries over it. AddLight and RemoveLight link
 * and unlink a node that is reached through the light, so the list holds lights without owning
 * them. FindMainDirectionalLight first filters the list down to directional candidates, then lets
 * FindBrightestLightIndex choose among them.
 */
#include "Runtime/Lighting/LightManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Lighting/Light.h"

LightManager& GetLightManager()
{
    // Built on the first call, so code that runs during static initialization still finds a
    // constructed list.
    static LightManager manager;
    return manager;
}

LightManager* GetLightManagerPtr()
{
    return &GetLightManager();
}

void LightManager::AddLight(Light& light)
{
    ListNode<Light>& node = light.GetListNode();
    node.RemoveFromList();
    GetLightManager().m_Lights.push_back(node);
}

void LightManager::RemoveLight(Light& light)
{
    light.GetListNode().RemoveFromList();
}

std::vector<Light*> LightManager::GetLightsOfTypeInLayer(int type, int layer) const
{
    std::vector<Light*> out;
    for (const ListNode<Light>& node : const_cast<LightList&>(m_Lights))
    {
        Light* light = node.GetData();
        // The mask keeps the shift below 32, where shifting a 32-bit value would be undefined.
        if (light->GetType() == type && (light->GetCullingMask() & (1u << (layer & 31))) != 0)
            out.push_back(light);
    }
    return out;
}

int FindBrightestLightIndex(const Light* const* lights, size_t count)
{
    // Starting below zero lets a light of brightness 0 win when nothing is brighter.
    float best = -1.0f;
    int index = -1;
    for (size_t i = 0; i < count; ++i)
    {
        const SharedLightData& d = lights[i]->GetLightData();
        if (d.m_RenderMode == kLightRenderForceVertex)
            continue;
        const float b = d.GetBrightness();
        if (b > best)
        {
            best = b;
            index = int(i);
        }
    }
    return index;
}

bool IsLightValidToRender(const Light& light)
{
    const SharedLightData& d = light.GetLightData();
    if (d.m_Type == kLightSpot)
        return !(d.m_Range < 0.001f || d.m_SpotAngle < 0.001f);
    if (d.m_Type == kLightPoint)
        return !(d.m_Range < 1e-8f);
    return true;
}

Light* LightManager::FindMainDirectionalLight(bool onlyRenderable) const
{
    std::vector<const Light*> candidates;
    for (const ListNode<Light>& node : const_cast<LightList&>(m_Lights))
    {
        const Light* light = node.GetData();
        const SharedLightData& d = light->GetLightData();
        if (d.m_Type != kLightDirectional)
            continue;
        if (onlyRenderable && ((d.m_ActuallyLightmapped && d.m_Lightmapping != 1) || d.m_CullingMask == 0 ||
                               d.m_Intensity < 0.001f || !IsLightValidToRender(*light)))
            continue;
        candidates.push_back(light);
    }
    const int index = FindBrightestLightIndex(candidates.data(), candidates.size());
    // The index is also -1 when each candidate has render mode kLightRenderForceVertex, not just
    // when there are no candidates.
    return index < 0 ? nullptr : const_cast<Light*>(candidates[size_t(index)]);
}

void LightManager::InitializeList() {}

void LightManager::CleanupList()
{
    GetLightManager().m_Lights.clear();
}
