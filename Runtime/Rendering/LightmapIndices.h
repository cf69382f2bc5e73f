#pragma once
// A renderer's two lightmap indices (static and realtime) and their packed
// form: static in the low 16 bits, realtime in the high.

#include <cstdint>

enum LightmapType
{
    kStaticLightmap = 0,
    kDynamicLightmap = 1,
    kLightmapTypeCount = 2
};

// No lightmap; 0xFFFE also counts as not lightmapped for the probe rules.
const uint16_t kNoLightmapIndex = 0xFFFF;
const uint16_t kLightmapIndexNotBaked = 0xFFFE;

struct LightmapIndices
{
    uint16_t index[kLightmapTypeCount] = {kNoLightmapIndex, kNoLightmapIndex};
    bool IsLightmapped() const { return index[0] < kLightmapIndexNotBaked || index[1] < kLightmapIndexNotBaked; }
    bool operator==(const LightmapIndices& o) const { return index[0] == o.index[0] && index[1] == o.index[1]; }

    static LightmapIndices Unpack(uint32_t packed)
    {
        LightmapIndices indices;
        indices.index[kStaticLightmap] = uint16_t(packed & 0xFFFFu);
        indices.index[kDynamicLightmap] = uint16_t(packed >> 16);
        return indices;
    }
    uint32_t Pack() const { return uint32_t(index[kStaticLightmap]) | (uint32_t(index[kDynamicLightmap]) << 16); }
};
