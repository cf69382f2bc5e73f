#include "Runtime/Lighting/HaloManager.h"

int HaloManager::AddHalo()
{
    const int handle = m_NextHandle++;
    m_Halos[handle] = HaloRecord();
    return handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size,
                             uint32_t layerMask)
{
    auto it = m_Halos.find(handle);
    if (it == m_Halos.end())
        return;
    HaloRecord& r = it->second;
    r.position = position;
    r.color = color;
    r.size = size;
    r.layerMask = layerMask;
    ++r.updates;
}

void HaloManager::DeleteHalo(int handle)
{
    m_Halos.erase(handle);
}

const HaloRecord* HaloManager::Find(int handle) const
{
    auto it = m_Halos.find(handle);
    return it == m_Halos.end() ? nullptr : &it->second;
}

HaloManager& GetHaloManager()
{
    static HaloManager manager;
    return manager;
}
