/*
 * Decodes ETC1 and ETC2 blocks of 4x4 pixels into 32-bit pixels. DecompressETCTextureData walks
 * the blocks in row order, DecodeColourBlock reads the mode from the block's own bits, and one of
 * the mode decoders writes the 16 pixels. Those decoders may compute colours outside 0..255, which
 * WritePixel clamps. For RGBA the alpha block is decoded last, since the colour step sets the
 * alpha byte to 255.
 */
#include "Runtime/Textures/ETCDecompression.h"

#include <algorithm>
#include <cstddef>

namespace
{
inline uint32_t PackRGBA(int r, int g, int b, int a)
{
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

inline int Clamp255(int v)
{
    return std::min(255, std::max(0, v));
}

inline int Extend4(int v)
{
    return (v << 4) | v;
}

// The top bits refill the low ones, here and in the two helpers below: 31 gives 248 | 7 = 255, 16
// gives 128 | 4 = 132.
inline int Extend5(int v)
{
    return (v << 3) | (v >> 2);
}

inline int Extend6(int v)
{
    return (v << 2) | (v >> 4);
}

inline int Extend7(int v)
{
    return (v << 1) | (v >> 6);
}

// The intensity modifiers of the individual and differential modes, by
// table codeword: the small and the large step.
const int kModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
// The distances of the T and H modes.
const int kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// The EAC alpha modifiers, by table index.
const int kAlphaModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

struct RGB
{
    int r, g, b;
};

// The 2-bit index of the pixel at column x, row y: pixels are numbered
// down the columns, the high bits in bytes 4-5, the low bits in bytes 6-7.
inline int PixelIndex(const uint8_t* block, int x, int y)
{
    // Column 1, row 2 is pixel 6, so its two bits are bit 6 of byte 5 and bit 6 of byte 7.
    const int i = x * 4 + y;
    const int msb = ((block[4] << 8 | block[5]) >> i) & 1;
    const int lsb = ((block[6] << 8 | block[7]) >> i) & 1;
    return msb << 1 | lsb;
}

inline int SignedDelta(int bits3)
{
    return bits3 >= 4 ? bits3 - 8 : bits3;
}

// Only the colour is clamped; alpha must already be 0..255. Without the clamp a negative channel
// would set bits of the channels above it when packed.
void WritePixel(uint32_t* out, int stride, int x, int y, RGB c, int a)
{
    out[size_t(y) * size_t(stride) + size_t(x)] = PackRGBA(Clamp255(c.r), Clamp255(c.g), Clamp255(c.b), a);
}

// The individual and differential modes: two half-blocks of a base colour
// and a modifier table each. With `punchThrough` (ETC2 RGB A1, opaque bit
// clear) index 2 is transparent black and index 0 keeps the base colour.
void DecodeHalfBlocks(const uint8_t* b, RGB base1, RGB base2, bool punchThrough, uint32_t* out, int stride)
{
    const int table[2] = {(b[3] >> 5) & 7, (b[3] >> 2) & 7};
    const bool flip = (b[3] & 1) != 0;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            // The flip bit selects the split: when set, the halves are top and bottom; when clear,
            // left and right.
            const int half = flip ? (y >= 2 ? 1 : 0) : (x >= 2 ? 1 : 0);
            const RGB base = half == 0 ? base1 : base2;
            const int index = PixelIndex(b, x, y);
            if (punchThrough && index == 2)
            {
                out[size_t(y) * size_t(stride) + size_t(x)] = 0;
                continue;
            }
            // The low index bit picks the small or the large step, the high one its sign: with
            // table 0, indices 0 to 3 give 2, 8, -2, -8.
            const int step = kModifiers[table[half]][index & 1];
            int modifier = index >= 2 ? -step : step;
            if (punchThrough && index == 0)
                modifier = 0;
            WritePixel(out, stride, x, y, {base.r + modifier, base.g + modifier, base.b + modifier}, 255);
        }
}

// T and H modes: four paint colours picked by the pixel index; with
// `punchThrough` index 2 is transparent black.
void DecodePaintColours(const uint8_t* b, const RGB paint[4], bool punchThrough, uint32_t* out, int stride)
{
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            const int index = PixelIndex(b, x, y);
            if (punchThrough && index == 2)
                out[size_t(y) * size_t(stride) + size_t(x)] = 0;
            else
                WritePixel(out, stride, x, y, paint[index], 255);
        }
}

void DecodeT(const uint8_t* b, bool punchThrough, uint32_t* out, int stride)
{
    // Bits 7 to 5 and bit 2 of byte 0 are left out: they serve to push the red sum out of range,
    // which is what selects this mode.
    const RGB c1 = {Extend4(((b[0] >> 3) & 3) << 2 | (b[0] & 3)), Extend4(b[1] >> 4), Extend4(b[1] & 15)};
    const RGB c2 = {Extend4(b[2] >> 4), Extend4(b[2] & 15), Extend4(b[3] >> 4)};
    const int d = kDistances[((b[3] >> 2) & 3) << 1 | (b[3] & 1)];
    // The first colour stands alone, while the second also appears lighter and darker by d. With
    // punch-through the plain second colour is the one given up.
    const RGB paint[4] = {c1, {c2.r + d, c2.g + d, c2.b + d}, c2, {c2.r - d, c2.g - d, c2.b - d}};
    DecodePaintColours(b, paint, punchThrough, out, stride);
}

void DecodeH(const uint8_t* b, bool punchThrough, uint32_t* out, int stride)
{
    const int r1 = (b[0] >> 3) & 15, g1 = (b[0] & 7) << 1 | ((b[1] >> 4) & 1);
    const int b1 = (b[1] & 8) | (b[1] & 3) << 1 | b[2] >> 7;
    const int r2 = (b[2] >> 3) & 15, g2 = (b[2] & 7) << 1 | b[3] >> 7, b2 = (b[3] >> 3) & 15;
    const RGB c1 = {Extend4(r1), Extend4(g1), Extend4(b1)};
    const RGB c2 = {Extend4(r2), Extend4(g2), Extend4(b2)};
    // The third distance bit is not stored but taken from the order of the two colours, so
    // swapping unequal colours changes the distance. Equal colours give 1; with both stored bits
    // set that makes index 7, distance 64.
    const int order = (c1.r << 16 | c1.g << 8 | c1.b) >= (c2.r << 16 | c2.g << 8 | c2.b) ? 1 : 0;
    const int d = kDistances[(b[3] & 4) | (b[3] & 1) << 1 | order];
    const RGB paint[4] = {{c1.r + d, c1.g + d, c1.b + d},
                          {c1.r - d, c1.g - d, c1.b - d},
                          {c2.r + d, c2.g + d, c2.b + d},
                          {c2.r - d, c2.g - d, c2.b - d}};
    DecodePaintColours(b, paint, punchThrough, out, stride);
}

// Planar mode: three colours (origin, horizontal, vertical) interpolated
// over the block; always opaque.
void DecodePlanar(const uint8_t* b, uint32_t* out, int stride)
{
    // Some bits carry no colour and are skipped: bit 7 of bytes 0 and 1 and bits 7 to 5 and 2 of
    // byte 2 steer the sums that select this mode, and bit 1 of byte 3 is the differential flag.
    const RGB o = {Extend6((b[0] >> 1) & 63), Extend7((b[0] & 1) << 6 | ((b[1] >> 1) & 63)),
                   Extend6((b[1] & 1) << 5 | ((b[2] >> 3) & 3) << 3 | (b[2] & 3) << 1 | b[3] >> 7)};
    const RGB h = {Extend6(((b[3] >> 2) & 31) << 1 | (b[3] & 1)), Extend7(b[4] >> 1),
                   Extend6((b[4] & 1) << 5 | b[5] >> 3)};
    const RGB v = {Extend6((b[5] & 7) << 3 | b[6] >> 5), Extend7((b[6] & 31) << 2 | b[7] >> 6), Extend6(b[7] & 63)};
    // The horizontal and vertical colours lie at x = 4 and y = 4, just outside the block. Adding 2
    // rounds the quarter: origin 0 and horizontal 255 give (2 * 255 + 2) >> 2 = 128 at x = 2, y =
    // 0 . Origin 255 with both others 0 gives -127 at (3, 3), clamped to 0.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            WritePixel(out, stride, x, y,
                       {(x * (h.r - o.r) + y * (v.r - o.r) + 4 * o.r + 2) >> 2,
                        (x * (h.g - o.g) + y * (v.g - o.g) + 4 * o.g + 2) >> 2,
                        (x * (h.b - o.b) + y * (v.b - o.b) + 4 * o.b + 2) >> 2},
                       255);
}

// One 8-byte colour block. `etc2` opens the T, H and planar modes that
// differential blocks overflowing a channel select; `punchThrough` reads
// bit 33 as the opaque flag (ETC2 RGB A1, always differential).
void DecodeColourBlock(const uint8_t* b, bool etc2, bool punchThrough, uint32_t* out, int stride)
{
    const bool differential = punchThrough || (b[3] & 2) != 0;
    const bool transparent = punchThrough && (b[3] & 2) == 0;
    if (!differential)
    {
        DecodeHalfBlocks(b, {Extend4(b[0] >> 4), Extend4(b[1] >> 4), Extend4(b[2] >> 4)},
                         {Extend4(b[0] & 15), Extend4(b[1] & 15), Extend4(b[2] & 15)}, false, out, stride);
        return;
    }
    const int r = b[0] >> 3, g = b[1] >> 3, bl = b[2] >> 3;
    // Base 31 with delta 1 gives 32, and base 0 with delta -4 gives -4. Such sums do not fit a
    // 5-bit colour, which lets them mark the extra ETC2 modes.
    const int r2 = r + SignedDelta(b[0] & 7), g2 = g + SignedDelta(b[1] & 7), b2 = bl + SignedDelta(b[2] & 7);
    // Red is tested first, then green, then blue, and the first overflow decides: if red and green
    // both overflow, it is a T block. ETC1 skips these modes and wraps the sum with & 31 below.
    if (etc2 && (r2 < 0 || r2 > 31))
        DecodeT(b, transparent, out, stride);
    else if (etc2 && (g2 < 0 || g2 > 31))
        DecodeH(b, transparent, out, stride);
    else if (etc2 && (b2 < 0 || b2 > 31))
        DecodePlanar(b, out, stride);
    else
        DecodeHalfBlocks(b, {Extend5(r), Extend5(g), Extend5(bl)},
                         {Extend5(r2 & 31), Extend5(g2 & 31), Extend5(b2 & 31)}, transparent, out, stride);
}

// The EAC alpha block into the alpha bytes of the decoded colours.
void DecodeAlphaBlock(const uint8_t* b, uint32_t* out, int stride)
{
    const int base = b[0], multiplier = b[1] >> 4;
    const int* modifiers = kAlphaModifiers[b[1] & 15];
    uint64_t bits = 0;
    for (int i = 2; i < 8; ++i)
        bits = bits << 8 | b[i];
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            // The first pixel has the top three of the 48 bits: pixel 0 shifts by 45, pixel 15 by
            // 0.
            const int index = int((bits >> (45 - 3 * (x * 4 + y))) & 7);
            // Base 128, multiplier 2 and table 0 with index 3 give 128 - 15 * 2 = 98. A multiplier
            // of 0 gives the base everywhere.
            const int alpha = Clamp255(base + modifiers[index] * multiplier);
            uint32_t& pixel = out[size_t(y) * size_t(stride) + size_t(x)];
            pixel = (pixel & 0x00FFFFFFu) | uint32_t(alpha) << 24;
        }
}
} // namespace

bool IsETCDecodableFormat(TextureFormat format)
{
    return format == kTexFormatETC_RGB4 || format == kTexFormatETC2_RGB || format == kTexFormatETC2_RGBA1 ||
           format == kTexFormatETC2_RGBA8;
}

bool DecompressETCTextureData(TextureFormat format, int width, int height, const uint8_t* data, int destinationStride,
                              uint32_t* destination)
{
    if (!IsETCDecodableFormat(format) || data == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return false;
    const int blockBytes = format == kTexFormatETC2_RGBA8 ? 16 : 8;
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const bool etc2 = format != kTexFormatETC_RGB4;
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            const uint8_t* block = data + (size_t(by) * size_t(blocksX) + size_t(bx)) * size_t(blockBytes);
            uint32_t* out = destination + size_t(by) * 4 * size_t(destinationStride) + size_t(bx) * 4;
            if (format == kTexFormatETC2_RGBA8)
            {
                // A 16-byte block has alpha in its first half and colour in its second.
                DecodeColourBlock(block + 8, true, false, out, destinationStride);
                DecodeAlphaBlock(block, out, destinationStride);
            }
            else
                DecodeColourBlock(block, etc2, format == kTexFormatETC2_RGBA1, out, destinationStride);
        }
    return true;
}
