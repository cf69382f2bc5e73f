#pragma once
// FlareManager: the records of the lens flares that lights and flare
// components show, by handle (-1 is none). Until flares are drawn it only
// keeps each record's latest values. Main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>
#include <map>

struct FlareRecord
{
    int flareInstanceID = 0;
    Vector3f position;
    bool directional = false;
    float brightness = 0.0f;
    ColorRGBAf color;
    float fadeSpeed = 0.0f;
    uint32_t layerMask = 0;
    uint32_t ignoreLayers = 0;
    int updates = 0;
};

class FlareManager
{
public:
    // A new record's handle, never -1.
    int AddFlare();
    void UpdateFlare(int handle, int flareInstanceID, const Vector3f& position, bool directional, float brightness,
                     const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers);
    void RemoveFlare(int handle);
    // Null for a handle that is not live.
    const FlareRecord* Find(int handle) const;
    size_t GetCount() const { return m_Flares.size(); }

private:
    std::map<int, FlareRecord> m_Flares;
    int m_NextHandle = 0;
};

FlareManager& GetFlareManager();
