/*
 * Converts rows of pixels between integer formats by loading each pixel into four 8-bit channels
 * and storing it in the destination layout. A table lists the format pairs with a converter of
 * their own; a chain uses such a pair directly or joins two through ARGB32 with a scratch row in
 * between. Build a chain first and convert only if building succeeded. A two-step chain keeps its
 * scratch row between calls, so it must not be used by two threads at once.
 */
#include "Runtime/Textures/PixelConverters.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Textures/PixelWords.h"

namespace
{
// A pixel with 8-bit channels, the meeting point of every integer converter:
// sources expand their fields to 8 bits by bit replication, destinations
// keep the top bits of each channel. Missing alpha reads as full, missing
// colour (Alpha8) as black.
struct Argb8
{
    // Each channel holds 0 to 255 in a wider integer. The stores shift without masking, so a
    // larger value would run into the neighbouring field.
    uint32_t a, r, g, b;
};

// Repeats the top bits at the bottom so that full stays full: 31 gives 248 | 7 = 255, and 1 gives
// 8.
inline uint32_t Expand5(uint32_t v)
{
    return (v << 3) | (v >> 2);
}
// The same for 6 bits: 63 gives 252 | 3 = 255.
inline uint32_t Expand6(uint32_t v)
{
    return (v << 2) | (v >> 4);
}

// Left undefined, so using a format without a specialization fails to compile.
template <TextureFormat F> struct IntegerPixel;

template <> struct IntegerPixel<kTexFormatAlpha8>
{
    static constexpr int kBytes = 1;
    static void Load(const uint8_t* p, Argb8& c) { c = {p[0], 0, 0, 0}; }
    static void Store(uint8_t* p, const Argb8& c) { p[0] = uint8_t(c.a); }
};

template <> struct IntegerPixel<kTexFormatRGB565>
{
    static constexpr int kBytes = 2;
    static void Load(const uint8_t* p, Argb8& c)
    {
        const uint32_t w = LoadPixel16(p);
        // Red needs no mask, as it is the top field of a 16-bit word.
        c = {255, Expand5(w >> 11), Expand6((w >> 5) & 63), Expand5(w & 31)};
    }
    static void Store(uint8_t* p, const Argb8& c)
    {
        // Low bits are cut off, not rounded, and alpha is lost: (255, 128, 64) packs as 31, 32, 8.
        // Expanding a field and storing it again gives the same field back.
        StorePixel16(p, ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
    }
};

// Formats of 4-bit fields at the given shifts.
template <int ShiftA, int ShiftR, int ShiftG, int ShiftB> struct Packed4444Pixel
{
    static constexpr int kBytes = 2;
    static void Load(const uint8_t* p, Argb8& c)
    {
        const uint32_t w = LoadPixel16(p);
        // Times 17 equals (v << 4) | v, the 4-bit form of bit replication: 2 becomes 34 and 15
        // becomes 255.
        c = {((w >> ShiftA) & 15) * 17, ((w >> ShiftR) & 15) * 17, ((w >> ShiftG) & 15) * 17,
             ((w >> ShiftB) & 15) * 17};
    }
    static void Store(uint8_t* p, const Argb8& c)
    {
        StorePixel16(p,
                     ((c.a >> 4) << ShiftA) | ((c.r >> 4) << ShiftR) | ((c.g >> 4) << ShiftG) | ((c.b >> 4) << ShiftB));
    }
};
// The shifts are in the order A, R, G, B, so the word 0x1234 has alpha 1, red 2, green 3 and blue
// 4.
template <> struct IntegerPixel<kTexFormatARGB4444> : Packed4444Pixel<12, 8, 4, 0>
{
};
template <> struct IntegerPixel<kTexFormatRGBA4444> : Packed4444Pixel<0, 12, 8, 4>
{
};

// Formats of one byte per channel at the given byte offsets; an alpha
// offset of -1 means none (read as 255).
template <int OffA, int OffR, int OffG, int OffB, int Bytes> struct BytePixel
{
    static constexpr int kBytes = Bytes;
    static void Load(const uint8_t* p, Argb8& c)
    {
        // Decided at compile time, so no access at offset -1 is generated for formats without
        // alpha.
        if constexpr (OffA >= 0)
            c.a = p[OffA];
        else
            c.a = 255;
        c.r = p[OffR];
        c.g = p[OffG];
        c.b = p[OffB];
    }
    static void Store(uint8_t* p, const Argb8& c)
    {
        // Three-byte formats have no place for alpha and drop it.
        if constexpr (OffA >= 0)
            p[OffA] = uint8_t(c.a);
        p[OffR] = uint8_t(c.r);
        p[OffG] = uint8_t(c.g);
        p[OffB] = uint8_t(c.b);
    }
};
template <> struct IntegerPixel<kTexFormatRGB24> : BytePixel<-1, 0, 1, 2, 3>
{
};
template <> struct IntegerPixel<kTexFormatBGR24> : BytePixel<-1, 2, 1, 0, 3>
{
};
template <> struct IntegerPixel<kTexFormatRGBA32> : BytePixel<3, 0, 1, 2, 4>
{
};
template <> struct IntegerPixel<kTexFormatARGB32> : BytePixel<0, 1, 2, 3, 4>
{
};
template <> struct IntegerPixel<kTexFormatBGRA32> : BytePixel<3, 2, 1, 0, 4>
{
};
template <> struct IntegerPixel<kTexFormatABGR32> : BytePixel<0, 3, 2, 1, 4>
{
};

// Each pixel is fully loaded before it is stored, and the two pointers advance by their own pixel
// size. A count of 0 writes nothing.
template <TextureFormat S, TextureFormat D> void ConvertIntegerRow(const PixelRowJob& job)
{
    const uint8_t* src = static_cast<const uint8_t*>(job.source);
    uint8_t* dst = static_cast<uint8_t*>(job.destination);
    for (uint64_t i = 0; i < job.count; ++i, src += IntegerPixel<S>::kBytes, dst += IntegerPixel<D>::kBytes)
    {
        Argb8 c;
        IntegerPixel<S>::Load(src, c);
        IntegerPixel<D>::Store(dst, c);
    }
}

struct IntegerConverterEntry
{
    TextureFormat source;
    TextureFormat destination;
    PixelRowFunction convert;
};

// Builds the table key and the template instance from the same two names, so they cannot disagree.
#define QUELT_INTEGER_CONVERTER(S, D)                                                                                  \
    {                                                                                                                  \
        kTexFormat##S, kTexFormat##D, &ConvertIntegerRow<kTexFormat##S, kTexFormat##D>                                 \
    }
// Every direct pair; all others pass through ARGB32.
constexpr IntegerConverterEntry kIntegerConverters[] = {
    QUELT_INTEGER_CONVERTER(Alpha8, ARGB32),   QUELT_INTEGER_CONVERTER(RGB565, RGB24),
    QUELT_INTEGER_CONVERTER(RGB565, BGR24),    QUELT_INTEGER_CONVERTER(RGB565, ARGB32),
    QUELT_INTEGER_CONVERTER(RGB565, ARGB4444), QUELT_INTEGER_CONVERTER(RGB24, RGB565),
    QUELT_INTEGER_CONVERTER(RGB24, ARGB4444),  QUELT_INTEGER_CONVERTER(RGB24, ARGB32),
    QUELT_INTEGER_CONVERTER(ARGB4444, RGB565), QUELT_INTEGER_CONVERTER(ARGB4444, RGB24),
    QUELT_INTEGER_CONVERTER(ARGB4444, ARGB32), QUELT_INTEGER_CONVERTER(ARGB4444, ABGR32),
    QUELT_INTEGER_CONVERTER(ARGB32, Alpha8),   QUELT_INTEGER_CONVERTER(ARGB32, RGB565),
    QUELT_INTEGER_CONVERTER(ARGB32, RGB24),    QUELT_INTEGER_CONVERTER(ARGB32, BGR24),
    QUELT_INTEGER_CONVERTER(ARGB32, ARGB4444), QUELT_INTEGER_CONVERTER(ARGB32, RGBA4444),
    QUELT_INTEGER_CONVERTER(ARGB32, RGBA32),   QUELT_INTEGER_CONVERTER(ARGB32, BGRA32),
    QUELT_INTEGER_CONVERTER(ARGB32, ABGR32),   QUELT_INTEGER_CONVERTER(BGR24, ARGB32),
    QUELT_INTEGER_CONVERTER(RGBA4444, ARGB32), QUELT_INTEGER_CONVERTER(RGBA4444, ABGR32),
    QUELT_INTEGER_CONVERTER(BGRA32, ARGB32),   QUELT_INTEGER_CONVERTER(BGRA32, ABGR32),
    QUELT_INTEGER_CONVERTER(RGBA32, ARGB32),   QUELT_INTEGER_CONVERTER(RGBA32, ABGR32),
    QUELT_INTEGER_CONVERTER(ABGR32, ARGB32),
};
#undef QUELT_INTEGER_CONVERTER
} // namespace

// Gives null for a pair not in the table, including equal formats. The ten formats listed all
// convert to and from ARGB32 where they are not ARGB32 themselves, which is what lets two steps
// join any two different ones.
PixelRowFunction GetIntegerRowConverter(TextureFormat source, TextureFormat destination)
{
    for (const IntegerConverterEntry& e : kIntegerConverters)
        if (e.source == source && e.destination == destination)
            return e.convert;
    return nullptr;
}

PixelConverterChain::~PixelConverterChain()
{
    free_alloc_internal(m_Scratch, kMemTempAlloc);
}

void PixelConverterChain::SetSingle(PixelRowFunction convert)
{
    m_First = convert;
    // Convert picks the direct path by this null, so a second step from an earlier setup has to be
    // cleared.
    m_Second = nullptr;
}

void PixelConverterChain::SetTwoSteps(PixelRowFunction first, PixelRowFunction second, int intermediateBytesPerPixel)
{
    // If either step is missing the first is cleared as well, so half a chain is not left looking
    // usable.
    m_First = first && second ? first : nullptr;
    m_Second = second;
    m_IntermediateBytes = intermediateBytesPerPixel;
}

// Calls the first step without a null check, so the chain must have been set up with working
// converters.
void PixelConverterChain::Convert(void* destination, const void* source, uint64_t count)
{
    PixelRowJob job;
    job.count = count;
    job.source = source;
    if (!m_Second)
    {
        job.destination = destination;
        m_First(job);
        return;
    }
    // The scratch row only grows. Its old content is not needed, so it is freed before the new one
    // is allocated.
    if (count > m_ScratchPixels)
    {
        free_alloc_internal(m_Scratch, kMemTempAlloc);
        // One pixel more than asked: after a row of 100, a row of 101 still fits without a new
        // allocation.
        m_ScratchPixels = count + 1;
        m_Scratch = static_cast<uint8_t*>(QUELT_MALLOC(kMemTempAlloc, m_ScratchPixels * m_IntermediateBytes));
    }
    // The first step fills the scratch row, which then becomes the source of the second.
    job.destination = m_Scratch;
    m_First(job);
    job.source = m_Scratch;
    job.destination = destination;
    m_Second(job);
}

// RGB24 to RGBA32 has no direct converter and goes through ARGB32, while RGB565 to RGB24 takes one
// step. ARGB32 to itself has neither route and returns false, so callers handle that copy
// themselves.
bool BuildIntegerConverterChain(PixelConverterChain& chain, TextureFormat source, TextureFormat destination)
{
    if (PixelRowFunction direct = GetIntegerRowConverter(source, destination))
    {
        chain.SetSingle(direct);
        return true;
    }
    // The 4 is the size in bytes of an ARGB32 pixel in the scratch row. A lookup that fails passes
    // null on, which the chain turns into an invalid state.
    chain.SetTwoSteps(GetIntegerRowConverter(source, kTexFormatARGB32),
                      GetIntegerRowConverter(kTexFormatARGB32, destination), 4);
    return chain.IsValid();
}

void LogUnsupportedImageConversion(TextureFormat source, TextureFormat destination)
{
    // The formats appear as their enum numbers, not as names.
    ErrorString(
        Format("Conversion from texture format %d to %d is not supported", int(source), int(destination)).c_str());
}
