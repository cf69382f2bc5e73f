/*
 * Produces one destination row of a scaled blit per call. The two lookups return a kernel chosen
 * by pixel size or by format, or null, and the caller runs it on a PixelRowJob that carries the
 * source rows, start position, step and count. Positions are 16.16 fixed point, with the column in
 * the high half and the blend fraction in the low half. The starting column is not range-checked
 * here, so the job must keep its positions inside the source row.
 */
#include "Runtime/Textures/ImageScalingKernels.h"

#include "Runtime/Textures/PixelWords.h"

#include <algorithm>
#include <cstring>

namespace
{
template <int Bytes> void NearestScaleRow(const PixelRowJob& job)
{
    const uint8_t* src = static_cast<const uint8_t*>(job.source);
    uint8_t* dst = static_cast<uint8_t*>(job.destination);
    // With a step of 0x8000 the positions 0, 0x8000 and 0x10000 read columns 0, 0 and 1, which
    // doubles each pixel.
    uint32_t p = job.position;
    for (uint64_t i = 0; i < job.count; ++i, dst += Bytes, p += job.step)
        std::memcpy(dst, src + size_t(p >> 16) * Bytes, Bytes);
}

// Two-way interpolation of one field with k-bit weights, truncated.
template <int K> inline uint32_t LerpField(uint32_t a, uint32_t b, uint32_t f)
{
    // The weights add up to 2^K, so equal inputs come back unchanged. With K = 8, a = 10, b = 20
    // and f = 128 this is (1280 + 2560) >> 8 = 15. As f stays below 2^K, b is approached but not
    // fully reached.
    return (a * ((1u << K) - f) + b * f) >> K;
}

// Channels of one byte each, 8-bit weights.
template <int Channels> void BilinearScaleBytes(const PixelRowJob& job)
{
    const uint8_t* upper = static_cast<const uint8_t*>(job.source);
    const uint8_t* lower = static_cast<const uint8_t*>(job.sourceLower);
    uint8_t* dst = static_cast<uint8_t*>(job.destination);
    // Drops the whole part and keeps the top 8 bits of the fraction: 0x8000 becomes 128, half of
    // 256.
    const uint32_t fy = (uint32_t(job.fraction) & 0xFFFFu) >> 8;
    uint32_t p = job.position;
    for (uint64_t i = 0; i < job.count; ++i, dst += Channels, p += job.step)
    {
        const uint32_t x = p >> 16;
        const uint32_t fx = (p & 0xFFFFu) >> 8;
        const size_t left = size_t(x) * Channels;
        // The last column has no right neighbour, so it is blended with itself instead of reading
        // past the row.
        const size_t right = size_t(std::min(x + 1, job.lastColumn)) * Channels;
        for (int c = 0; c < Channels; ++c)
        {
            // Horizontal first, then vertical. Each step truncates, so swapping the order could
            // change the low bits.
            const uint32_t top = LerpField<8>(upper[left + c], upper[right + c], fx);
            const uint32_t bottom = LerpField<8>(lower[left + c], lower[right + c], fx);
            dst[c] = uint8_t(LerpField<8>(top, bottom, fy));
        }
    }
}

// Fields of a 16-bit word, K-bit weights. Each field is given by its shift
// and its mask after shifting.
template <int K, int Fields, const int (&Shifts)[Fields], const int (&Masks)[Fields]>
void BilinearScalePacked16(const PixelRowJob& job)
{
    const uint8_t* upper = static_cast<const uint8_t*>(job.source);
    const uint8_t* lower = static_cast<const uint8_t*>(job.sourceLower);
    uint8_t* dst = static_cast<uint8_t*>(job.destination);
    // The weight has K bits: for K = 5, 0x8000 >> 11 is 16, half of 32.
    const uint32_t fy = (uint32_t(job.fraction) & 0xFFFFu) >> (16 - K);
    uint32_t p = job.position;
    for (uint64_t i = 0; i < job.count; ++i, dst += 2, p += job.step)
    {
        const uint32_t x = p >> 16;
        const uint32_t fx = (p & 0xFFFFu) >> (16 - K);
        const size_t left = size_t(x) * 2;
        const size_t right = size_t(std::min(x + 1, job.lastColumn)) * 2;
        const uint32_t ul = LoadPixel16(upper + left), ur = LoadPixel16(upper + right);
        const uint32_t ll = LoadPixel16(lower + left), lr = LoadPixel16(lower + right);
        uint32_t out = 0;
        for (int f = 0; f < Fields; ++f)
        {
            const int s = Shifts[f];
            const uint32_t m = uint32_t(Masks[f]);
            // Each field is shifted down before blending so that its products cannot spill into a
            // neighbouring field.
            const uint32_t top = LerpField<K>((ul >> s) & m, (ur >> s) & m, fx) & m;
            const uint32_t bottom = LerpField<K>((ll >> s) & m, (lr >> s) & m, fx) & m;
            out |= (LerpField<K>(top, bottom, fy) & m) << s;
        }
        StorePixel16(dst, out);
    }
}

// Passed as template reference arguments, which need static storage. Shifts and masks pair up by
// index.
constexpr int kShifts565[3] = {11, 5, 0};
constexpr int kMasks565[3] = {31, 63, 31};
// ARGB4444 and RGBA4444 alike: four 4-bit fields.
constexpr int kShifts4444[4] = {12, 8, 4, 0};
constexpr int kMasks4444[4] = {15, 15, 15, 15};
} // namespace

PixelRowFunction GetNearestScalingKernel(int bytesPerPixel)
{
    // Pixels are copied whole, so only their size matters, not their format.
    switch (bytesPerPixel)
    {
    case 1:
        return &NearestScaleRow<1>;
    case 2:
        return &NearestScaleRow<2>;
    case 3:
        return &NearestScaleRow<3>;
    case 4:
        return &NearestScaleRow<4>;
    default:
        return nullptr;
    }
}

PixelRowFunction GetBilinearScalingKernel(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        return &BilinearScaleBytes<1>;
    case kTexFormatRGB565:
        // Green has 6 bits but is blended with 5-bit weights like the other two fields.
        return &BilinearScalePacked16<5, 3, kShifts565, kMasks565>;
    case kTexFormatRGB24:
    case kTexFormatBGR24:
        return &BilinearScaleBytes<3>;
    case kTexFormatARGB4444:
    case kTexFormatRGBA4444:
        return &BilinearScalePacked16<4, 4, kShifts4444, kMasks4444>;
    // These differ only in channel order, and each byte is blended alike, so one kernel serves all
    // four.
    case kTexFormatARGB32:
    case kTexFormatABGR32:
    case kTexFormatBGRA32:
    case kTexFormatRGBA32:
        return &BilinearScaleBytes<4>;
    default:
        return nullptr;
    }
}
