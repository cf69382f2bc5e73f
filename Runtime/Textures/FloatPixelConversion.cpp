/*
 * Blits images where at least one side has a half or float format. A compile-time matrix holds one
 * row converter for each ordered pair of component formats, and the lookup functions pick from it
 * by table index. BlitFloatImage chooses the route: direct conversion between floating-point
 * formats, a detour through ARGB32 when one side is an integer format, or a bilinear scale. The
 * scaler needs the same 16-byte float format on both sides, so mixed scaling goes through a
 * temporary float image.
 */
#include "Runtime/Textures/FloatPixelConversion.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Textures/HalfConversion.h"
#include "Runtime/Textures/ImageBlitter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace
{
enum ComponentKind
{
    kComponentByte,
    kComponentHalf,
    kComponentFloat,
};

// Layout of a pixel as equal-sized components. Channels are looked up in the order A, R, G, B
// whatever their order in memory, so RGBAFloat has {3, 0, 1, 2}: alpha is the fourth float and red
// the first.
struct ComponentFormat
{
    TextureFormat format;
    ComponentKind kind;
    int components;
    // Component index of A, R, G, B; -1 where the format lacks the channel.
    int index[4];

    constexpr int ElementBytes() const { return kind == kComponentByte ? 1 : kind == kComponentHalf ? 2 : 4; }
    constexpr int PixelBytes() const { return components * ElementBytes(); }
};

// The floating-point formats in table order, then ARGB32, the integer side
// of every mixed conversion.
constexpr ComponentFormat kComponentFormats[] = {
    {kTexFormatRFloat, kComponentFloat, 1, {-1, 0, -1, -1}}, {kTexFormatRGFloat, kComponentFloat, 2, {-1, 0, 1, -1}},
    {kTexFormatRGBFloat, kComponentFloat, 3, {-1, 0, 1, 2}}, {kTexFormatRGBAFloat, kComponentFloat, 4, {3, 0, 1, 2}},
    {kTexFormatARGBFloat, kComponentFloat, 4, {0, 1, 2, 3}}, {kTexFormatRHalf, kComponentHalf, 1, {-1, 0, -1, -1}},
    {kTexFormatRGHalf, kComponentHalf, 2, {-1, 0, 1, -1}},   {kTexFormatRGBAHalf, kComponentHalf, 4, {3, 0, 1, 2}},
    {kTexFormatARGB32, kComponentByte, 4, {0, 1, 2, 3}},
};
// ARGB32 sits directly behind the eight floating-point rows, so an index from 0 to 7 means
// floating point. A new row has to go before ARGB32, with this count and kARGB32Index raised
// together.
constexpr int kFloatFormatCount = 8;
constexpr int kARGB32Index = 8;
constexpr int kComponentFormatCount = kFloatFormatCount + 1;

// The position found is also the row or column in kComponentConverters. A format outside the
// table, such as RGB24, gives -1, which callers must test before indexing.
int ComponentFormatIndex(TextureFormat format)
{
    for (int i = 0; i < kComponentFormatCount; ++i)
        if (kComponentFormats[i].format == format)
            return i;
    return -1;
}

// 1/255 as the converters have always multiplied by it.
constexpr float kByteToFloat = 0.003921569f;

// Only declared, so a kind without a specialisation fails to compile. kOne is what a missing
// channel is filled with: 255, the half pattern 0x3C00 or 1.0f.
template <ComponentKind Kind> struct ComponentValue;
template <> struct ComponentValue<kComponentByte>
{
    using Type = uint8_t;
    static constexpr Type kOne = 255;
};
template <> struct ComponentValue<kComponentHalf>
{
    using Type = uint16_t;
    static constexpr Type kOne = 0x3C00;
};
template <> struct ComponentValue<kComponentFloat>
{
    using Type = float;
    static constexpr Type kOne = 1.0f;
};

// One component from the source kind to the destination kind.
template <ComponentKind From, ComponentKind To>
inline typename ComponentValue<To>::Type ConvertComponent(const HalfConversionTables& t,
                                                          typename ComponentValue<From>::Type v)
{
    // Equal kinds pass the value through, so values outside 0 to 1 survive. Half to byte goes by
    // way of float, and the last branch is left with float to byte alone.
    if constexpr (From == To)
        return v;
    else if constexpr (From == kComponentByte && To == kComponentFloat)
        return float(v) * kByteToFloat;
    else if constexpr (From == kComponentByte && To == kComponentHalf)
        return FloatToHalfRounded(t, float(v) * kByteToFloat);
    else if constexpr (From == kComponentHalf && To == kComponentFloat)
        return HalfToFloatLookup(t, v);
    else if constexpr (From == kComponentHalf && To == kComponentByte)
        return NormalizedFloatToByte(HalfToFloatLookup(t, v));
    else if constexpr (From == kComponentFloat && To == kComponentHalf)
        return FloatToHalfRounded(t, v);
    else
        return NormalizedFloatToByte(v);
}

// Channels carried over by name; a channel the source lacks becomes 1.
template <int SI, int DI> void ConvertComponentRow(const PixelRowJob& job)
{
    constexpr ComponentFormat S = kComponentFormats[SI];
    constexpr ComponentFormat D = kComponentFormats[DI];
    using SourceType = typename ComponentValue<S.kind>::Type;
    using DestinationType = typename ComponentValue<D.kind>::Type;
    const HalfConversionTables& tables = GetHalfConversionTables();
    const uint8_t* src = static_cast<const uint8_t*>(job.source);
    uint8_t* dst = static_cast<uint8_t*>(job.destination);
    for (uint64_t i = 0; i < job.count; ++i, src += S.PixelBytes(), dst += D.PixelBytes())
    {
        // The pixel goes through local arrays with memcpy, so neither row has to be aligned for
        // its component type.
        SourceType in[4];
        std::memcpy(in, src, S.PixelBytes());
        DestinationType out[4];
        for (int c = 0; c < 4; ++c)
        {
            // From RGBAFloat to ARGB32, red moves from in[0] to out[1]. From RFloat to RGBAHalf,
            // alpha, green and blue become 0x3C00. The channels a destination has fill out[0] up
            // to its component count, so the copy below reads no unset element.
            if (D.index[c] < 0)
                continue;
            out[D.index[c]] = S.index[c] < 0 ? ComponentValue<D.kind>::kOne
                                             : ConvertComponent<S.kind, D.kind>(tables, in[S.index[c]]);
        }
        std::memcpy(dst, out, D.PixelBytes());
    }
}

// The diagonal is null, and if constexpr keeps a same-format converter from being instantiated;
// that leaves 72 converters for 9 formats.
template <int SI, int DI> constexpr PixelRowFunction ComponentConverterEntry()
{
    if constexpr (SI == DI)
        return nullptr;
    else
        return &ConvertComponentRow<SI, DI>;
}

template <int SI, int... DIs>
constexpr std::array<PixelRowFunction, kComponentFormatCount> ComponentConverterRow(std::integer_sequence<int, DIs...>)
{
    return {{ComponentConverterEntry<SI, DIs>()...}};
}

template <int... SIs>
constexpr std::array<std::array<PixelRowFunction, kComponentFormatCount>, kComponentFormatCount>
ComponentConverterMatrix(std::integer_sequence<int, SIs...>)
{
    return {{ComponentConverterRow<SIs>(std::make_integer_sequence<int, kComponentFormatCount>())...}};
}

// Row by source, column by destination; ARGB32 to ARGB32 is empty.
constexpr auto kComponentConverters =
    ComponentConverterMatrix(std::make_integer_sequence<int, kComponentFormatCount>());

// Converts only the overlap of the two sizes, so neither image is overrun when they differ. The
// excess of a larger destination stays as it was.
void ConvertRows(PixelConverterChain& chain, const ImageReference& source, ImageReference& destination)
{
    const int rows = std::min(source.GetHeight(), destination.GetHeight());
    const int count = std::min(source.GetWidth(), destination.GetWidth());
    for (int y = 0; y < rows; ++y)
        chain.Convert(destination.GetRowPtr(y), source.GetRowPtr(y), uint64_t(count));
}

// Floating-point source into an integer destination, through ARGB32.
bool ConvertFloatToInteger(const ImageReference& source, ImageReference& destination)
{
    PixelConverterChain chain;
    PixelRowFunction first = GetFloatToARGB32RowConverter(source.GetFormat());
    if (destination.GetFormat() == kTexFormatARGB32)
        chain.SetSingle(first);
    else
        chain.SetTwoSteps(first, GetIntegerRowConverter(kTexFormatARGB32, destination.GetFormat()), 4);
    // The chain is invalid when a step has no converter, as for a YUY2 destination. The check
    // comes before the first row, so a refusal leaves the destination untouched.
    if (!chain.IsValid())
    {
        LogUnsupportedImageConversion(source.GetFormat(), destination.GetFormat());
        return false;
    }
    ConvertRows(chain, source, destination);
    return true;
}

// Integer source into a floating-point destination, through ARGB32.
bool ConvertIntegerToFloat(const ImageReference& source, ImageReference& destination)
{
    PixelConverterChain chain;
    PixelRowFunction last = GetARGB32ToFloatRowConverter(destination.GetFormat());
    if (source.GetFormat() == kTexFormatARGB32)
        chain.SetSingle(last);
    else
        chain.SetTwoSteps(GetIntegerRowConverter(source.GetFormat(), kTexFormatARGB32), last, 4);
    if (!chain.IsValid())
    {
        LogUnsupportedImageConversion(source.GetFormat(), destination.GetFormat());
        return false;
    }
    ConvertRows(chain, source, destination);
    return true;
}

// Lets through the four-component 32-bit formats RGBAFloat and ARGBFloat. The scaler treats the
// four values alike, so their channel order does not matter.
bool CanScaleFloatFormat(TextureFormat format)
{
    return IsFloatTextureFormat(format) && GetTextureFormatBytesPerPixel(format) == 16;
}

const char* const kOnlyRGBAFloatScaling = "Bilinear floating-point blitter is only supported for RGBA float formats";

// Four floats a pixel, same format on both sides: positions as bilinear
// integer scaling, weights as floats.
void ScaleFloatImage(const ImageReference& source, ImageReference& destination)
{
    const int sw = source.GetWidth(), sh = source.GetHeight();
    const int dw = destination.GetWidth(), dh = destination.GetHeight();
    if (RefuseOversizedScaling(sw, sh, dw, dh))
        return;
    // The caller's blit mode does not reach this function: both axes use the bilinear positions
    // even for a nearest blit.
    const ScaleAxis h = ComputeScaleAxis(ImageReference::kBlitBilinear, sw, dw);
    const ScaleAxis v = ComputeScaleAxis(ImageReference::kBlitBilinear, sh, dh);
    const uint32_t lastColumn = uint32_t(sw - 1);
    uint32_t ypos = v.start;
    // Positions are 16.16 fixed point: the upper 16 bits select a pixel and the lower 16 give the
    // weight of the next one. A position of 0x18000 means row 1 with w = 0.5.
    for (int y = 0; y < dh; ++y, ypos += v.step)
    {
        // Both rows are clamped, so at the bottom edge the last row blends with itself instead of
        // a row past the image.
        const int upperRow = std::min(int(ypos >> 16), sh - 1);
        const int lowerRow = std::min(upperRow + 1, sh - 1);
        const float w = float(ypos & 0xFFFFu) / 65536.0f;
        const float* upper = reinterpret_cast<const float*>(source.GetRowPtr(upperRow));
        const float* lower = reinterpret_cast<const float*>(source.GetRowPtr(lowerRow));
        float* out = reinterpret_cast<float*>(destination.GetRowPtr(y));
        uint32_t p = h.start;
        for (int x = 0; x < dw; ++x, p += h.step, out += 4)
        {
            const uint32_t left = std::min(p >> 16, lastColumn);
            const uint32_t right = std::min(left + 1, lastColumn);
            const float a = float(p & 0xFFFFu) / 65536.0f;
            for (int c = 0; c < 4; ++c)
            {
                // Blends along each row first, then between the rows. With a = 0.5 and left and
                // right values 0 and 4, top is 2, and with w = 0 that is the result.
                const float top = (1.0f - a) * upper[left * 4 + c] + a * upper[right * 4 + c];
                const float bottom = (1.0f - a) * lower[left * 4 + c] + a * lower[right * 4 + c];
                out[c] = top * (1.0f - w) + bottom * w;
            }
        }
    }
}
} // namespace

bool IsFloatOrHalfTextureFormat(TextureFormat format)
{
    return IsFloatTextureFormat(format) || IsHalfTextureFormat(format);
}

PixelRowFunction GetFloatRowConverter(TextureFormat source, TextureFormat destination)
{
    const int s = ComponentFormatIndex(source);
    const int d = ComponentFormatIndex(destination);
    // The upper bound excludes ARGB32, which is in the table but has its own lookups below. Equal
    // formats reach the null diagonal.
    if (s < 0 || d < 0 || s >= kFloatFormatCount || d >= kFloatFormatCount)
        return nullptr;
    return kComponentConverters[s][d];
}

PixelRowFunction GetARGB32ToFloatRowConverter(TextureFormat destination)
{
    const int d = ComponentFormatIndex(destination);
    return d >= 0 && d < kFloatFormatCount ? kComponentConverters[kARGB32Index][d] : nullptr;
}

PixelRowFunction GetFloatToARGB32RowConverter(TextureFormat source)
{
    const int s = ComponentFormatIndex(source);
    return s >= 0 && s < kFloatFormatCount ? kComponentConverters[s][kARGB32Index] : nullptr;
}

void BlitFloatImage(const ImageReference& source, ImageReference& destination, bool scaling)
{
    const TextureFormat s = source.GetFormat();
    const TextureFormat d = destination.GetFormat();
    const bool sourceFloat = IsFloatOrHalfTextureFormat(s);
    const bool destinationFloat = IsFloatOrHalfTextureFormat(d);
    // At least one side has to be floating point: the code after the sourceFloat branches takes
    // the destination for that side without testing it again.
    if (sourceFloat && destinationFloat)
    {
        if (!scaling)
        {
            PixelConverterChain chain;
            chain.SetSingle(GetFloatRowConverter(s, d));
            if (chain.IsValid())
                ConvertRows(chain, source, destination);
            return;
        }
        if (s != d)
            ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
        else if (!CanScaleFloatFormat(s))
            ErrorString(kOnlyRGBAFloatScaling);
        else
            ScaleFloatImage(source, destination);
        return;
    }
    if (sourceFloat)
    {
        if (!scaling)
        {
            ConvertFloatToInteger(source, destination);
            return;
        }
        if (!CanScaleFloatFormat(s))
        {
            ErrorString(kOnlyRGBAFloatScaling);
            return;
        }
        // Scaling comes first, in the source's own float format, so the blend works on unrounded
        // values and rounding to integers happens at the end. The temporary has the destination's
        // size.
        Image scaled(destination.GetWidth(), destination.GetHeight(), s);
        if (!scaled.HasPixels())
            return;
        ScaleFloatImage(source, scaled);
        ConvertFloatToInteger(scaled, destination);
        return;
    }
    if (!scaling)
    {
        ConvertIntegerToFloat(source, destination);
        return;
    }
    if (!CanScaleFloatFormat(d))
    {
        ErrorString(kOnlyRGBAFloatScaling);
        return;
    }
    // Here conversion comes first, because the scaler cannot read integer pixels. The temporary
    // has the source's size and the destination's format.
    Image converted(source.GetWidth(), source.GetHeight(), d);
    if (!converted.HasPixels())
        return;
    // A refused conversion leaves nothing to scale; skipping the scale keeps unset temporary
    // pixels out of the destination.
    if (ConvertIntegerToFloat(source, converted))
        ScaleFloatImage(converted, destination);
}
