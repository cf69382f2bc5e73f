/*
 * Resamples one image view into another of a different size or format by way of stb_image_resize.
 * A working format is picked from the two sides, the source is converted to it when it differs,
 * and the resizer writes into the destination itself or into a temporary that is converted back
 * last. The early returns come before any write to the destination.
 */
#include "Runtime/Textures/ImageResampling.h"

#include "Runtime/Textures/PixelConverters.h"

#include <stb/stb_image_resize.h>

namespace
{
// Formats the resizer reads directly, in order of preference.
constexpr TextureFormat kResamplingWorkingFormats[] = {
    kTexFormatAlpha8, kTexFormatRGB24,    kTexFormatBGR24,     kTexFormatRGBA32,    kTexFormatBGRA32,
    kTexFormatARGB32, kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat,
};

TextureFormat ChooseResamplingWorkingFormat(TextureFormat s, TextureFormat d)
{
    // List order decides when both sides are listed: RGB24 into ARGB32 works in RGB24.
    for (TextureFormat w : kResamplingWorkingFormats)
        if (w == d || w == s)
            return w;
    // Reached only when neither side is listed. ARGB4444 is tested before RGB565, so that pair
    // works in ARGB32 and keeps its alpha.
    if (s == kTexFormatARGB4444 || d == kTexFormatARGB4444)
        return kTexFormatARGB32;
    if (s == kTexFormatRGBA4444 || d == kTexFormatRGBA4444)
        return kTexFormatRGBA32;
    if (s == kTexFormatRGB565 || d == kTexFormatRGB565)
        return kTexFormatRGB24;
    return kTexFormatNone;
}

struct ResamplingLayout
{
    stbir_datatype type;
    int channels;
    // Index of alpha within the pixel, in memory order; the resizer weights colour by it while
    // filtering.
    int alphaChannel;
};

ResamplingLayout GetResamplingLayout(TextureFormat working)
{
    switch (working)
    {
    case kTexFormatAlpha8:
        return {STBIR_TYPE_UINT8, 1, 0};
    case kTexFormatRGB24:
    case kTexFormatBGR24:
        return {STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE};
    case kTexFormatRGBA32:
    case kTexFormatBGRA32:
        return {STBIR_TYPE_UINT8, 4, 3};
    case kTexFormatARGB32:
        return {STBIR_TYPE_UINT8, 4, 0};
    case kTexFormatRGBFloat:
        return {STBIR_TYPE_FLOAT, 3, STBIR_ALPHA_CHANNEL_NONE};
    case kTexFormatARGBFloat:
        return {STBIR_TYPE_FLOAT, 4, 0};
    default:
        return {STBIR_TYPE_FLOAT, 4, 3}; // RGBAFloat
    }
}

// Chosen per axis: 17 x 9 into 6 x 20 shrinks with Mitchell and grows with the B-spline. Equal
// sizes take the B-spline, which still smooths.
stbir_filter ResamplingFilter(int sourceSize, int destinationSize)
{
    return destinationSize < sourceSize ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
}
} // namespace

void ResampleImageFiltered(const ImageReference& source, ImageReference& destination)
{
    if (!source.HasPixels() || !destination.HasPixels())
        return;
    const TextureFormat s = source.GetFormat(), d = destination.GetFormat();
    // YUY2 has to be ruled out apart from this result, since the other side alone can supply a
    // format: YUY2 into RGBA32 yields RGBA32.
    const TextureFormat working = ChooseResamplingWorkingFormat(s, d);
    // Without a working format, or with a side no converter reaches, the
    // destination stays as it was.
    if (working == kTexFormatNone || s == kTexFormatYUY2 || d == kTexFormatYUY2)
    {
        LogUnsupportedImageConversion(s, d);
        return;
    }

    Image convertedSource;
    const ImageReference* in = &source;
    if (s != working)
    {
        convertedSource.Reformat(source.GetWidth(), source.GetHeight(), working);
        if (!convertedSource.HasPixels())
            return;
        convertedSource.BlitImage(source, ImageReference::kBlitCopy);
        in = &convertedSource;
    }
    Image resampled;
    // A second view of the destination's pixels; pointing it at the temporary below leaves the
    // caller's view as it was.
    ImageReference out = destination;
    if (d != working)
    {
        resampled.Reformat(destination.GetWidth(), destination.GetHeight(), working);
        if (!resampled.HasPixels())
            return;
        out = resampled;
    }

    const ResamplingLayout layout = GetResamplingLayout(working);
    const int done = stbir_resize(in->GetImageData(), in->GetWidth(), in->GetHeight(), in->GetRowBytes(),
                                  out.GetImageData(), out.GetWidth(), out.GetHeight(), out.GetRowBytes(), layout.type,
                                  layout.channels, layout.alphaChannel, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                                  ResamplingFilter(in->GetWidth(), out.GetWidth()),
                                  ResamplingFilter(in->GetHeight(), out.GetHeight()), STBIR_COLORSPACE_LINEAR, nullptr);
    // The resizer returns 0 on failure, and the temporary is then dropped instead of being
    // converted.
    if (done && d != working)
        destination.BlitImage(resampled, ImageReference::kBlitCopy);
}
