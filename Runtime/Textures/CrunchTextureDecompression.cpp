/*
 * Turns a crunched container into plain DXT bytes, checks a container against the size it should
 * have, and builds a temporary texture record from the result. DecompressCrunchTexture opens an
 * unpack context, sizes one buffer for all faces and fills it level by level, up to six faces in
 * one call; DecrunchTextureData copies that buffer into a record and frees it. The returned buffer
 * belongs to the caller, who frees it with the label passed in.
 */
#include "Runtime/Textures/CrunchTextureDecompression.h"

#include "Compat/Crunch/CrunchDecompressor.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/DXTCompression.h"

#include <algorithm>

// size is read as the container's length and written as the output's, and format is written as
// well. Both may already have changed when null comes back, so a caller cannot rely on them after
// a failure.
uint8_t* DecompressCrunchTexture(const uint8_t* data, uint32_t& size, TextureFormat& format, int mipCount, int width,
                                 int height, int faceCount, MemLabelIdentifier label)
{
    crunch::TextureInfo info;
    info.structSize = sizeof(crunch::TextureInfo);
    crunch::UnpackContext* context = crunch::UnpackBegin(data, size);
    if (!crunch::GetTextureInfo(data, size, &info))
    {
        if (context != nullptr)
            crunch::UnpackEnd(context);
        ErrorString("Failed getting crunch texture info.");
        return nullptr;
    }
    static const TextureFormat kFormats[] = {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5};
    format = kFormats[info.format];
    if (width <= 0 || height <= 0 || faceCount <= 0 || faceCount > 6 || mipCount <= 0)
    {
        crunch::UnpackEnd(context);
        ErrorString("Failed unpacking crunch mip level.");
        return nullptr;
    }
    // Faces lie a full chain apart however few levels are asked for. An 8 x 8 DXT5 face takes 64 +
    // 16 + 16 + 16 = 112 bytes, as the levels below 4 x 4 still fill a whole block.
    const uint64_t chainSize = uint64_t(CalculateFullMipChainSize(width, height, format));
    // A chain over the limit is not multiplied, so a huge product cannot wrap round and pass the
    // next check.
    const uint64_t total = chainSize > 0x7FFFFFFFu ? chainSize : chainSize * uint32_t(faceCount);
    if (total > 0x7FFFFFFFu)
    {
        crunch::UnpackEnd(context);
        ErrorString("Failed unpacking crunch mip level.");
        return nullptr;
    }
    uint8_t* output = static_cast<uint8_t*>(QUELT_MALLOC_ALIGNED(label, size_t(total), 16));
    size = uint32_t(total);
    const int blockBytes = GetDXTBlockBytes(format);
    uint32_t levelOffset = 0;
    int w = width, h = height;
    for (int level = 0; level < mipCount; ++level)
    {
        void* destinations[6];
        for (int face = 0; face < faceCount; ++face)
            destinations[face] = output + chainSize * face + levelOffset;
        // Pitch counts whole 4 x 4 blocks, rounded up: DXT5 at width 8 gives 32 bytes, at width 1
        // still 16.
        const uint32_t pitch = uint32_t((w + 3) / 4 * blockBytes);
        const uint64_t levelSize = uint64_t(CalculateImageSize(w, h, format));
        // The level must also fit the chain computed from the texture's size.
        const bool fits = uint64_t(levelOffset) + levelSize <= chainSize;
        if (!crunch::IsValidContext(context) || level > 15 || !fits ||
            !crunch::UnpackLevel(context, destinations, uint32_t(levelSize), pitch, uint32_t(level)))
        {
            QUELT_FREE(label, output);
            if (context != nullptr)
                crunch::UnpackEnd(context);
            ErrorString("Failed unpacking crunch mip level.");
            return nullptr;
        }
        levelOffset += uint32_t(levelSize);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    if (!crunch::UnpackEnd(context))
    {
        QUELT_FREE(label, output);
        ErrorString("Failed crunch end.");
        return nullptr;
    }
    return output;
}

const char* CrunchedDataError(const uint8_t* data, size_t size, int width, int height, int mipCount, int faceCount)
{
    crunch::TextureInfo info;
    info.structSize = sizeof(crunch::TextureInfo);
    if (data == nullptr || size > 0xFFFFFFFFu || !crunch::GetTextureInfo(data, uint32_t(size), &info))
        return "crunched data that does not unpack";
    // More levels than asked for are accepted, fewer are not: a container of 4 levels serves a
    // mipCount of 1 to 4.
    if (int64_t(info.width) != width || int64_t(info.height) != height || int64_t(info.faces) != faceCount ||
        mipCount < 1 || int64_t(info.levels) < mipCount)
        return "crunched data of another size";
    return nullptr;
}

SharedTextureData* DecrunchTextureData(const SharedTextureData& data)
{
    const TextureFormat stored = data.GetFormat();
    if (stored != kTexFormatDXT1Crunched && stored != kTexFormatDXT5Crunched)
        return nullptr;
    uint32_t size = uint32_t(data.GetDataSize());
    TextureFormat format = stored;
    // A record that counts no images is unpacked as one face; more than six make the unpacking
    // fail.
    const int images = std::max(data.GetImageCount(), 1);
    uint8_t* bytes = data.HasData() ? DecompressCrunchTexture(data.GetData(), size, format, data.GetMipCount(),
                                                              data.GetWidth(), data.GetHeight(), images, kMemTempAlloc)
                                    : nullptr;
    if (bytes == nullptr)
    {
        ErrorString("Decrunching failed.");
        return nullptr;
    }
    SharedTextureData* result =
        QUELT_NEW(SharedTextureData, kMemTexture)(kMemTempAlloc, data.GetWidth(), data.GetHeight(), format,
                                                  int(size / images), images, data.GetMipCount(), false, true);
    std::copy(bytes, bytes + std::min<size_t>(size, result->GetDataSize()), result->GetData());
    QUELT_FREE(kMemTempAlloc, bytes);
    return result;
}
