#pragma once
// HaloManager: the records of the halos that lights show, by handle (0 is
// none). Until halos are drawn it only keeps each record's latest values, so
// that lights and the render settings can be checked against it. Main
// thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>
#include <map>

struct HaloRecord
{
    Vector3f position;
    ColorRGBA32 color;
    float size = 0.0f;
    uint32_t layerMask = 0;
    int updates = 0;
};

class HaloManager
{
public:
    // A new record's handle, never 0.
    int AddHalo();
    void UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layerMask);
    void DeleteHalo(int handle);
    // Null for a handle that is not live.
    const HaloRecord* Find(int handle) const;
    size_t GetCount() const { return m_Halos.size(); }

private:
    std::map<int, HaloRecord> m_Halos;
    int m_NextHandle = 1;
};

HaloManager& GetHaloManager();
