#pragma once
// Scaling of one 8-bit channel of a packed 32-bit pixel, as the image
// conversion code premultiplies alpha. Pure function, any thread.

#include <cstdint>

// v = ((pixel & mask) >> shift) · factor in unsigned 32-bit arithmetic;
// min(v / 510, 255) back in the channel's place.
inline std::uint32_t ScalePackedChannel(std::uint32_t pixel, std::uint32_t factor, std::uint32_t mask,
                                        std::uint32_t shift)
{
    const std::uint32_t v = ((pixel & mask) >> shift) * factor;
    const std::uint32_t scaled = v / 510u;
    return (scaled < 255u ? scaled : 255u) << shift;
}
