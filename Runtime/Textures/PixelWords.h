/*
 * Moves pixel words between raw bytes and the low bits of a uint32_t, so that a caller can treat
 * pixel sizes alike. The 16- and 32-bit forms go through memcpy, the 24-bit form works byte by
 * byte, and the two functions that take a byte count choose among them.
 */
#pragma once
// Little-endian pixel words of 1 to 4 bytes, read and written at any
// alignment. Pixel formats store their words little-endian.

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "pixel words are read in native order");

inline uint16_t LoadPixel16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void StorePixel16(uint8_t* p, uint32_t v)
{
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}
inline uint32_t LoadPixel24(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}
inline void StorePixel24(uint8_t* p, uint32_t v)
{
    // Written as single bytes because a 32-bit store would also overwrite the first byte of the
    // next pixel.
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}
inline uint32_t LoadPixel32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void StorePixel32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// A pixel word of 1 to 4 bytes.
inline uint32_t LoadPixelWord(const uint8_t* p, int bytes)
{
    switch (bytes)
    {
    case 1:
        return p[0];
    case 2:
        return LoadPixel16(p);
    case 3:
        return LoadPixel24(p);
    // Any count other than 1, 2 or 3 reads four bytes, so p must have that many.
    default:
        return LoadPixel32(p);
    }
}
inline void StorePixelWord(uint8_t* p, int bytes, uint32_t v)
{
    switch (bytes)
    {
    case 1:
        p[0] = uint8_t(v);
        break;
    case 2:
        StorePixel16(p, v);
        break;
    case 3:
        StorePixel24(p, v);
        break;
    default:
        StorePixel32(p, v);
        break;
    }
}
