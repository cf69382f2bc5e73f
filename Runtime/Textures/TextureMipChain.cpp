/*
 * Walks down a mip chain in one buffer, scaling each level from the one just written, so the
 * levels must be made in order. Formats the blit cannot scale take a detour through RGBA float
 * images. For volumes, pairs of slices are scaled separately and then averaged, on bytes where the
 * channel layout permits and on float colours otherwise.
 */
#include "Runtime/Textures/TextureMipChain.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/PixelAccess.h"

#include <algorithm>
#include <cstring>

namespace
{
// Formats the image blit scales directly; the others (halves, and floats
// narrower than four channels) go through RGBA floats.
bool BlitScales(TextureFormat format)
{
    // The limit of 16 bytes is four 32-bit channels: RGBAFloat passes, while RGFloat with 8 bytes
    // does not.
    return !IsHalfTextureFormat(format) &&
           !(IsFloatTextureFormat(format) && GetTextureFormatBytesPerPixel(format) < 16);
}

// Whole-byte channels: averaging bytes averages channels.
bool HasByteChannels(TextureFormat format)
{
    const FormatChannelLayout& layout = GetFormatChannelLayout(format);
    if (!layout.isInteger)
        return false;
    // Channels of zero bits are absent and ignored. RGB565 fails on its 5-bit red, since averaging
    // its bytes would carry bits between channels.
    for (const FormatChannelLayout::Channel& channel : layout.channels)
        if (channel.bits != 0 && (channel.bits != 8 || channel.shift % 8 != 0))
            return false;
    return true;
}

void ToFloats(const ImageReference& image, Image& out)
{
    out.Reformat(image.GetWidth(), image.GetHeight(), kTexFormatRGBAFloat);
    const int bpp = GetTextureFormatBytesPerPixel(image.GetFormat());
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        ColorRGBAf* row = reinterpret_cast<ColorRGBAf*>(out.GetRowPtr(y));
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            // Preset to opaque black, so a channel the read leaves alone has a defined value.
            row[x] = ColorRGBAf(0, 0, 0, 1);
            ReadPixelAsColorRGBAf(image.GetRowPtr(y) + x * bpp, image.GetFormat(), row[x]);
        }
    }
}

void FromFloats(const ImageReference& floats, const ImageReference& image)
{
    const int bpp = GetTextureFormatBytesPerPixel(image.GetFormat());
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        const ColorRGBAf* row = reinterpret_cast<const ColorRGBAf*>(floats.GetRowPtr(y));
        for (int x = 0; x < image.GetWidth(); ++x)
            WritePixelFromColorRGBAf(image.GetRowPtr(y) + x * bpp, row[x], image.GetFormat());
    }
}

// Both views must have the same format, as only the source's is tested.
void ScaleInto(const ImageReference& source, const ImageReference& destination)
{
    if (BlitScales(source.GetFormat()))
    {
        // BlitImage needs a non-const view; the copy still points at the destination's pixels.
        ImageReference target = destination;
        target.BlitImage(source, ImageReference::kBlitBilinear);
        return;
    }
    Image from, to;
    ToFloats(source, from);
    to.Reformat(destination.GetWidth(), destination.GetHeight(), kTexFormatRGBAFloat);
    to.BlitImage(from, ImageReference::kBlitBilinear);
    FromFloats(to, destination);
}

// Averages b into a in place. Both slices are taken as tightly packed, with no padding between
// rows.
void AverageInto(uint8_t* a, const uint8_t* b, int width, int height, TextureFormat format)
{
    const int bpp = GetTextureFormatBytesPerPixel(format);
    const size_t bytes = size_t(width) * height * bpp;
    if (HasByteChannels(format))
    {
        // The sum is computed as int, so it cannot overflow a byte; halves round down: 255 and 254
        // give 509 >> 1 = 254.
        for (size_t i = 0; i < bytes; ++i)
            a[i] = uint8_t((a[i] + b[i]) >> 1);
        return;
    }
    for (size_t i = 0; i < bytes; i += bpp)
    {
        ColorRGBAf ca(0, 0, 0, 1), cb(0, 0, 0, 1);
        ReadPixelAsColorRGBAf(a + i, format, ca);
        ReadPixelAsColorRGBAf(b + i, format, cb);
        const ColorRGBAf mean((ca.r + cb.r) * 0.5f, (ca.g + cb.g) * 0.5f, (ca.b + cb.b) * 0.5f, (ca.a + cb.a) * 0.5f);
        WritePixelFromColorRGBAf(a + i, mean, format);
    }
}
} // namespace

void GenerateMipChain(uint8_t* pixels, int width, int height, int depth, TextureFormat format, size_t size)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || depth <= 0 || IsCompressedTextureFormat(format) ||
        !IsImageTextureFormat(format))
        return;
    const int levels = CalculateMipMapCount3D(width, height, depth);
    int w = width, h = height, d = depth;
    size_t offset = 0;
    for (int level = 1; level < levels; ++level)
    {
        const size_t sliceBytes = size_t(CalculateImageSize(w, h, format));
        const size_t levelBytes = sliceBytes * d;
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1), nd = std::max(d / 2, 1);
        const size_t nextSlice = size_t(CalculateImageSize(nw, nh, format));
        // Stops at the first level that would not fit whole, keeping those already made. For 4x4
        // pixels of 4 bytes the levels take 64, 16 and 4 bytes: with a size of 80, level 1 is
        // written and level 2 is not.
        if (offset + levelBytes + nextSlice * nd > size)
            return;
        uint8_t* source = pixels + offset;
        uint8_t* destination = source + levelBytes;
        const int rowBytes = ComputeTextureRowBytes(w, format), nextRowBytes = ComputeTextureRowBytes(nw, format);
        if (d == 1)
            ScaleInto(ImageReference(w, h, rowBytes, format, source),
                      ImageReference(nw, nh, nextRowBytes, format, destination));
        else
        {
            // Holds the second scaled slice of a pair until it is averaged into the first, which
            // is scaled straight into its final place.
            dynamic_array<uint8_t> scratch(kMemTempAlloc);
            scratch.resize_uninitialized(nextSlice);
            for (int slice = 0; slice < nd; ++slice)
            {
                // With d = 5, nd is 2: the pairs are slices 0 and 1, then 2 and 3, and slice 4
                // does not contribute.
                const int first = std::min(slice * 2, d - 1), second = std::min(slice * 2 + 1, d - 1);
                uint8_t* out = destination + nextSlice * slice;
                ScaleInto(ImageReference(w, h, rowBytes, format, source + sliceBytes * first),
                          ImageReference(nw, nh, nextRowBytes, format, out));
                ScaleInto(ImageReference(w, h, rowBytes, format, source + sliceBytes * second),
                          ImageReference(nw, nh, nextRowBytes, format, scratch.data()));
                AverageInto(out, scratch.data(), nw, nh, format);
            }
        }
        // The level just written becomes the next source.
        offset += levelBytes;
        w = nw;
        h = nh;
        d = nd;
    }
}
