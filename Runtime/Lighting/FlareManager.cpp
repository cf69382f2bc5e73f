#include "Runtime/Lighting/FlareManager.h"

int FlareManager::AddFlare()
{
    const int handle = m_NextHandle++;
    m_Flares[handle] = FlareRecord();
    return handle;
}

void FlareManager::UpdateFlare(int handle, int flareInstanceID, const Vector3f& position, bool directional,
                               float brightness, const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask,
                               uint32_t ignoreLayers)
{
    auto it = m_Flares.find(handle);
    if (it == m_Flares.end())
        return;
    FlareRecord& r = it->second;
    r.flareInstanceID = flareInstanceID;
    r.position = position;
    r.directional = directional;
    r.brightness = brightness;
    r.color = color;
    r.fadeSpeed = fadeSpeed;
    r.layerMask = layerMask;
    r.ignoreLayers = ignoreLayers;
    ++r.updates;
}

void FlareManager::RemoveFlare(int handle)
{
    m_Flares.erase(handle);
}

const FlareRecord* FlareManager::Find(int handle) const
{
    auto it = m_Flares.find(handle);
    return it == m_Flares.end() ? nullptr : &it->second;
}

FlareManager& GetFlareManager()
{
    static FlareManager manager;
    return manager;
}
