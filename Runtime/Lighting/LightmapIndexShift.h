#pragma once
// Index ranges owned by loaded scenes and the shift of lightmap indices that
// removing one scene's range makes. Plain values, any thread.

#include <cstdint>

// Lightmap indices at or above this value are reserved and never moved.
const uint32_t kFirstReservedLightmapIndex = 0xFFFE;

struct SceneRange
{
    int sceneHandle = 0;
    uint32_t first = 0;
    uint32_t count = 0;
};

struct LightmapIndexShift
{
    uint32_t firstIndex = 0xFFFFFFFFu;
    int32_t delta = 0;

    bool IsEmpty() const { return delta == 0; }
    // A 16-bit index moved by the shift; reserved values stay.
    uint16_t Apply(uint16_t index) const
    {
        if (index >= firstIndex && index < kFirstReservedLightmapIndex)
            return uint16_t(int32_t(index) + delta);
        return index;
    }
};
