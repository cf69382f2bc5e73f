/*
 * Turns decoded RGBA images into the pixels of 2D textures, cube maps and volume textures, and can
 * move a 2D texture's pixels out to a resource file. Each creator checks its images and the total
 * byte size before it asks the builder for an object, so those refusals create nothing; later
 * failures return null after the object exists. Pixels pass through a temporary RGBA32 buffer,
 * where rows are flipped and mip levels generated, and each level is then converted straight into
 * the object's storage. Streaming comes last, on a texture that already holds its pixels.
 */
#include "Tools/GameBuilder/TextureWriter.h"

#include "Runtime/Serialization/Transfer/StreamingInfo.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/TextureMipChain.h"
#include "Tools/GameBuilder/BuilderLimits.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace
{
// Both the lookup by name and the list for messages walk this table, so a new row is accepted and
// listed at once, in table order.
const struct
{
    const char* name;
    TextureFormat format;
} kFormatNames[] = {
    {"Alpha8", kTexFormatAlpha8},     {"ARGB4444", kTexFormatARGB4444},   {"RGB24", kTexFormatRGB24},
    {"RGBA32", kTexFormatRGBA32},     {"ARGB32", kTexFormatARGB32},       {"RGB565", kTexFormatRGB565},
    {"R16", kTexFormatR16},           {"DXT1", kTexFormatDXT1},           {"DXT5", kTexFormatDXT5},
    {"RGBA4444", kTexFormatRGBA4444}, {"BGRA32", kTexFormatBGRA32},       {"RHalf", kTexFormatRHalf},
    {"RGHalf", kTexFormatRGHalf},     {"RGBAHalf", kTexFormatRGBAHalf},   {"RFloat", kTexFormatRFloat},
    {"RGFloat", kTexFormatRGFloat},   {"RGBAFloat", kTexFormatRGBAFloat},
};

// Returns false so that a bool function can end with it; functions that return a pointer call it
// and then return null themselves. A null error drops the reason.
bool Fail(std::string* error, const std::string& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Level 0 of the image in RGBA32, bottom row first, at out.
void CopyBottomRowFirst(const RgbaImage& image, uint8_t* out)
{
    const size_t row = size_t(image.width) * 4;
    // With a height of 3, output row 0 takes image row 2, row 1 takes row 1 and row 2 takes row 0.
    for (int y = 0; y < image.height; ++y)
        memcpy(out + size_t(y) * row, image.pixels.data() + size_t(image.height - 1 - y) * row, row);
}

// One level of tightly packed RGBA32 pixels in the format at out.
void ConvertLevel(const uint8_t* rgba, int width, int height, TextureFormat format, uint8_t* out)
{
    if (format == kTexFormatDXT1 || format == kTexFormatDXT5)
    {
        CompressImageToDXT(width, height, rgba, out, format == kTexFormatDXT5, false);
        return;
    }
    // ImageReference takes a mutable pointer, hence the cast; this one is only the source of the
    // blit. The source rows are packed at width * 4 bytes, while the destination's row length
    // depends on the format.
    ImageReference source(width, height, width * 4, kTexFormatRGBA32, const_cast<uint8_t*>(rgba));
    ImageReference destination(width, height, ComputeTextureRowBytes(width, format), format, out);
    destination.BlitImage(source, ImageReference::kBlitCopy);
}

bool CheckImage(const RgbaImage& image, std::string* error)
{
    // The sides are tested first, so the product is formed only from positive, bounded values, and
    // in size_t. The pixel count must match exactly: a 2x2 image has 16 bytes, no more and no
    // fewer.
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxPngImageSide || image.height > kMaxPngImageSide ||
        image.pixels.size() != size_t(image.width) * image.height * 4)
        return Fail(error, "the image has no pixels or is larger than " + std::to_string(kMaxPngImageSide) +
                               " pixels on a side");
    return true;
}

// The texture's pixels in its format, sized in 64 bits before anything is
// allocated: a size past the builder's limit is refused, never cut down.
bool CheckTextureBytes(int64_t bytes, std::string* error)
{
    // A negative size is refused too, before the cast could turn it into a large positive one.
    if (bytes >= 0 && uint64_t(bytes) <= kMaxBuiltObjectBytes)
        return true;
    return Fail(error, "the texture is too large: its pixels take " + std::to_string(bytes) + " bytes, more than the " +
                           std::to_string(kMaxBuiltObjectBytes) + " the builder writes for one texture");
}

// Bytes of one image, so a cube map multiplies the result by six. A 4x4 RGBA32 image takes 64
// bytes alone and 64 + 16 + 4 = 84 with its mip levels.
int64_t ChainBytes(int width, int height, TextureFormat format, bool mipMaps)
{
    return mipMaps ? CalculateFullMipChainSize(width, height, format) : CalculateImageSize(width, height, format);
}
} // namespace

TextureFormat TextureWriterFormatFromName(const std::string& name)
{
    // The match is exact and case-sensitive: "rgba32" finds nothing.
    for (const auto& entry : kFormatNames)
        if (name == entry.name)
            return entry.format;
    return kTexFormatNone;
}

std::string TextureWriterFormatNames()
{
    std::string names;
    for (const auto& entry : kFormatNames)
        names += std::string(names.empty() ? "" : ", ") + entry.name;
    return names;
}

// Serves 2D textures and single cube faces. Volume textures have their own loop, because their
// depth halves from level to level as well.
bool EncodeTextureImageChain(const RgbaImage& image, TextureFormat format, int levels, uint8_t* out, size_t size,
                             std::string* error)
{
    if (!CheckImage(image, error))
        return false;
    const int width = image.width, height = image.height;
    // The level count is tested before it is used to compute a size. An 8x4 image allows 1 to 4
    // levels: 8x4, 4x2, 2x1 and 1x1.
    if (levels < 1 || levels > CalculateMipMapCount3D(width, height, 1) ||
        uint64_t(CalculateMipChainSize(width, height, format, levels)) > size)
        return Fail(error, "the mip levels do not fit the texture");
    // A third more than the image's own pixels, which are in memory already.
    std::vector<uint8_t> rgba(size_t(CalculateFullMipChainSize(width, height, kTexFormatRGBA32)));
    CopyBottomRowFirst(image, rgba.data());
    // The smaller levels are made in place from level 0, so the flipped rows must be there
    // already. With one level the rest of the buffer is never read.
    if (levels > 1)
        GenerateMipChain(rgba.data(), width, height, 1, kTexFormatRGBA32, rgba.size());
    // The size of the first `level` levels is the offset of the next: in 4x4 RGBA32, level 1
    // starts at byte 64 and level 2 at 80. Source and destination offsets differ because each
    // follows its own format. A side stops at 1 when the shift would give 0.
    for (int level = 0; level < levels; ++level)
        ConvertLevel(rgba.data() + CalculateMipChainSize(width, height, kTexFormatRGBA32, level),
                     std::max(width >> level, 1), std::max(height >> level, 1), format,
                     out + CalculateMipChainSize(width, height, format, level));
    return true;
}

Texture2D* CreateTexture2DFromImage(GameBuilder& builder, const RgbaImage& image, TextureFormat format, bool mipMaps,
                                    std::string* error)
{
    if (!CheckImage(image, error))
        return nullptr;
    // Checked before the object is created and its storage allocated.
    if (!CheckTextureBytes(ChainBytes(image.width, image.height, format, mipMaps), error))
        return nullptr;
    Texture2D& texture = builder.CreateObject<Texture2D>();
    const int levels = mipMaps ? CalculateMipMapCount3D(image.width, image.height, 1) : 1;
    if (!texture.InitTexture(image.width, image.height, format, mipMaps ? kTextureInitMipMap : 0, 1, levels))
    {
        Fail(error, "the texture can not be made in that size and format");
        return nullptr;
    }
    if (!EncodeTextureImageChain(image, format, levels, texture.GetWritableImageData(0),
                                 size_t(texture.GetRawImageDataSize()), error))
        return nullptr;
    return &texture;
}

Cubemap* CreateCubemapFromImages(GameBuilder& builder, const std::vector<RgbaImage>& faces, TextureFormat format,
                                 bool mipMaps, std::string* error)
{
    if (faces.size() != 6)
    {
        Fail(error, "a cube map has six faces");
        return nullptr;
    }
    for (const RgbaImage& face : faces)
        if (!CheckImage(face, error))
            return nullptr;
    const int size = faces[0].width;
    // Comparing both sides with the first face's width tests for squares and for equal sizes in
    // one pass.
    for (const RgbaImage& face : faces)
        if (face.width != size || face.height != size)
        {
            Fail(error, "the faces of a cube map are squares of one size");
            return nullptr;
        }
    if (!IsPowerOfTwoSize(size))
    {
        Fail(error, "the faces of a cube map have a power-of-two size");
        return nullptr;
    }
    const int64_t faceBytes = ChainBytes(size, size, format, mipMaps);
    // Six times a face could overflow, so a too large faceBytes becomes INT64_MAX instead of being
    // multiplied. A negative one stays negative and is refused.
    if (!CheckTextureBytes(faceBytes > INT64_MAX / 6 ? INT64_MAX : faceBytes * 6, error))
        return nullptr;
    Cubemap& cubemap = builder.CreateObject<Cubemap>();
    const int levels = mipMaps ? CalculateMipMapCount3D(size, size, 1) : 1;
    if (!cubemap.InitTexture(size, size, format, mipMaps ? kTextureInitMipMap : 0, 6, levels))
    {
        Fail(error, "the cube map can not be made in that size and format");
        return nullptr;
    }
    // The position in the vector is the image index in the cube map, so the caller's order decides
    // which side a face lands on.
    for (int face = 0; face < 6; ++face)
        if (!EncodeTextureImageChain(faces[size_t(face)], format, levels, cubemap.GetWritableImageData(face),
                                     size_t(cubemap.GetRawImageDataSize()), error))
            return nullptr;
    return &cubemap;
}

Texture3D* CreateTexture3DFromImages(GameBuilder& builder, const std::vector<RgbaImage>& slices, TextureFormat format,
                                     bool mipMaps, std::string* error)
{
    if (slices.empty() || slices.size() > size_t(kMaxPngImageSide))
    {
        Fail(error, "a volume texture has at least one slice");
        return nullptr;
    }
    for (const RgbaImage& slice : slices)
        if (!CheckImage(slice, error))
            return nullptr;
    const int width = slices[0].width, height = slices[0].height, depth = int(slices.size());
    for (const RgbaImage& slice : slices)
        if (slice.width != width || slice.height != height)
        {
            Fail(error, "the slices of a volume texture have one size");
            return nullptr;
        }
    // The conversion below treats all slices of a level as one tall image, and DXT's 4x4 blocks
    // could then span two slices.
    if (IsCompressedTextureFormat(format))
    {
        Fail(error, "a volume texture takes an uncompressed format");
        return nullptr;
    }
    // Depth counts towards the levels: 4x4x8 gives four, 4x4x8, 2x2x4, 1x1x2 and 1x1x1.
    const int levels = mipMaps ? CalculateMipMapCount3D(width, height, depth) : 1;
    if (!CheckTextureBytes(int64_t(ComputeTexture3DDataSize(width, height, depth, format, levels)), error))
        return nullptr;
    Texture3D& texture = builder.CreateObject<Texture3D>();
    if (!texture.InitTexture(width, height, depth, format, mipMaps))
    {
        Fail(error, "the volume texture can not be made in that size and format");
        return nullptr;
    }
    const uint64_t rgbaSize = ComputeTexture3DDataSize(width, height, depth, kTexFormatRGBA32, levels);
    std::vector<uint8_t> rgba(static_cast<size_t>(rgbaSize));
    const size_t sliceBytes = size_t(width) * height * 4;
    // Rows are flipped within each slice; the slices themselves keep their order, the first at
    // depth 0.
    for (int z = 0; z < depth; ++z)
        CopyBottomRowFirst(slices[size_t(z)], rgba.data() + size_t(z) * sliceBytes);
    if (levels > 1)
        GenerateMipChain(rgba.data(), width, height, depth, kTexFormatRGBA32, rgba.size());
    // A level's slices lie one after the other: one image of all their rows.
    for (int level = 0; level < levels; ++level)
    {
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1), d = std::max(depth >> level, 1);
        // Level 1 of a 4x4x8 texture is 2x2x4 and is converted as one image 2 wide and 2 * 4 = 8
        // high.
        ConvertLevel(rgba.data() + ComputeTexture3DDataSize(width, height, depth, kTexFormatRGBA32, level), w, h * d,
                     format, texture.GetWritableData() + texture.GetLevelOffset(level));
    }
    return &texture;
}

std::string TextureResourceFileName(const std::string& holdingFile)
{
    return GameBuilder::ResourceFileName(holdingFile, GameBuilder::kTexturePixels);
}

// The texture is changed only after the bytes were appended, so a failure leaves it as it was.
bool StreamTexturePixels(GameBuilder& builder, Texture2D& texture, const char* holdingFile, std::string* error)
{
    const uint8_t* bytes = texture.GetImageData(0);
    // Covers all images of the texture, read as one block from the start of image 0.
    const uint64_t size = uint64_t(uint32_t(texture.GetRawImageDataSize())) * uint32_t(texture.GetImageCount());
    if (bytes == nullptr || size == 0)
        return Fail(error, "the texture has no pixels to stream");
    const std::string resourceFile = TextureResourceFileName(holdingFile);
    StreamingInfo info;
    // Fills info.offset with the place of the bytes in the resource file, which the texture stores
    // below together with their size.
    if (!builder.AppendResourceData(resourceFile.c_str(), bytes, size_t(size), info.offset))
        return Fail(error, "the resource file " + resourceFile + " would pass 4 GiB");
    info.size = uint32_t(size);
    // Beside the holding file: its name alone.
    info.path = QueltStr(std::filesystem::path(resourceFile).filename().c_str());
    texture.SetStreamData(info);
    texture.SetIsReadable(false);
    return true;
}
