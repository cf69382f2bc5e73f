/*
 * Picks one stored level of one image in a record, wraps or decodes it as an image view, and blits
 * that into the destination. Crunched records are first turned into a temporary record and sent
 * through the same function again. Both the level choice and the bounds check rely on the count of
 * levels the bytes really hold, not on the declared mip count.
 */
#include "Runtime/Textures/TextureImageExtraction.h"

#include "Runtime/Textures/CrunchTextureDecompression.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/SharedTextureData.h"

#include <algorithm>

namespace
{
// Smallest n with 2^n >= v: 5 gives 3, 8 gives 3, and 1 or less gives 0.
int CeilLog2(int v)
{
    int n = 0;
    while ((1 << n) < v)
        ++n;
    return n;
}
} // namespace

int GetStoredLevelCount(const SharedTextureData& data)
{
    if (data.GetMipCount() <= 1 || data.GetWidth() <= 0 || data.GetHeight() <= 0)
        return 1;
    const TextureFormat format = data.GetFormat();
    // The image size must match a full chain exactly; any other size counts as level 0 alone.
    const bool fullChain = data.GetImageSize() == CalculateFullMipChainSize(data.GetWidth(), data.GetHeight(), format);
    const int levels = fullChain ? CalculateMipMapCount3D(data.GetWidth(), data.GetHeight(), 1) : 1;
    return std::min(levels, data.GetMipCount());
}

const uint8_t* GetTextureDataLevel(const SharedTextureData& data, int imageIndex, int mipLevel, int& levelWidth,
                                   int& levelHeight, size_t& levelSize)
{
    if (!data.HasData() || imageIndex < 0 || imageIndex >= data.GetImageCount() || mipLevel < 0 ||
        mipLevel >= GetStoredLevelCount(data))
        return nullptr;
    const TextureFormat format = data.GetFormat();
    levelWidth = std::max(data.GetWidth() >> mipLevel, 1);
    levelHeight = std::max(data.GetHeight() >> mipLevel, 1);
    levelSize = size_t(CalculateImageSize(levelWidth, levelHeight, format));
    // Images lie one after the other, each with its own chain. The sum is 64-bit so that a large
    // image index cannot wrap past the check below.
    const uint64_t offset = uint64_t(imageIndex) * uint32_t(data.GetImageSize()) +
                            uint64_t(CalculateMipChainSize(data.GetWidth(), data.GetHeight(), format, mipLevel));
    if (offset + levelSize > data.GetDataSize())
        return nullptr;
    return data.GetData() + offset;
}

bool ExtractTextureDataImage(const SharedTextureData& data, ImageReference* dest, ImageReference::BlitMode mode,
                             bool matchMipToSize, int imageIndex)
{
    const TextureFormat format = data.GetFormat();
    if (format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched)
    {
        SharedTextureData* decrunched = DecrunchTextureData(data);
        if (decrunched == nullptr)
            return false;
        const bool result = ExtractTextureDataImage(*decrunched, dest, mode, matchMipToSize, imageIndex);
        // Released only after the nested call, which reads its pixels from this record.
        decrunched->Release();
        return result;
    }
    if (dest == nullptr || !dest->HasPixels())
        return false;
    int level = 0;
    // The axis needing the greater reduction decides. A 256x128 source for a 60x60 view gives
    // max(8 - 6, 7 - 6, 0) = 2, the 64x32 level; a larger destination gives 0.
    if (matchMipToSize)
        level = std::max({CeilLog2(data.GetWidth()) - CeilLog2(dest->GetWidth()),
                          CeilLog2(data.GetHeight()) - CeilLog2(dest->GetHeight()), 0});
    level = std::min(level, GetStoredLevelCount(data) - 1);

    int width = 0, height = 0;
    size_t size = 0;
    const uint8_t* pixels = GetTextureDataLevel(data, imageIndex, level, width, height, size);
    if (pixels == nullptr)
        return false;
    Image decoded;
    ImageReference source;
    if (IsCompressedTextureFormat(format))
    {
        // Decoding covers whole 4x4 blocks, so a 6x3 level needs an 8x4 buffer; the sub-image
        // below cuts the padding off again.
        const int blockWidth = (width + 3) / 4 * 4;
        const int blockHeight = (height + 3) / 4 * 4;
        decoded.Reformat(blockWidth, blockHeight, kTexFormatRGBA32);
        if (!DecompressTextureData(format, width, height, pixels, blockWidth,
                                   reinterpret_cast<uint32_t*>(decoded.GetImageData())))
            return false;
        source = decoded.GetSubImage(0, 0, width, height);
    }
    else
        source =
            ImageReference(width, height, ComputeTextureRowBytes(width, format), format, const_cast<uint8_t*>(pixels));
    if (!source.HasPixels())
        return false;
    dest->BlitImage(source, mode);
    // Passes the size the copy covered, so that the edges are extended from there.
    if (mode == ImageReference::kBlitCopy)
        dest->ExtendEdges(source.GetWidth(), source.GetHeight());
    return true;
}
