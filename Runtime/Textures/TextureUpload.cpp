/*
 * Turns a texture's mip chain into one device upload. Crunched data is unpacked first, then
 * leading levels are dropped for the master limit and next for the device's maximum size, moving
 * the data offset along with the size. If the remaining level is still too large or has no bytes,
 * a single pixel is uploaded instead and the call still returns true; false means that crunched
 * data was absent or could not be unpacked.
 */
#include "Runtime/Textures/TextureUpload.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/CrunchTextureDecompression.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>

namespace
{
const uint8_t kFallbackPixel[4] = {0xFF, 0x80, 0x80, 0xFF};
}

void UploadFallbackTexture2D(TextureID texture, uint32_t uploadFlags, int usageMode, int colorSpace, GfxDevice& device)
{
    device.UploadTexture2D(texture, kTexDim2D, kFallbackPixel, sizeof(kFallbackPixel), 1, 1, kTexFormatARGB32, 1,
                           uploadFlags, usageMode, colorSpace);
}

bool UploadTexture2DData(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int mipCount,
                         TextureFormat format, uint32_t uploadFlags, int usageMode, int colorSpace,
                         int masterTextureLimit, GfxDevice& device)
{
    uint8_t* decompressed = nullptr;
    if (format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched)
    {
        if (data == nullptr)
            return false;
        uint32_t size = uint32_t(dataSize);
        decompressed = DecompressCrunchTexture(data, size, format, mipCount, width, height, 1, kMemTempAlloc);
        if (decompressed == nullptr)
        {
            ErrorString("Decrunching failed.");
            return false;
        }
        data = decompressed;
        dataSize = size;
        uploadFlags &= ~uint32_t(kUploadTextureAsStored);
    }

    // Capped so that at least one level remains, then lowered until both sides keep 8 pixels: 32 x
    // 16 with a limit of 2 would give 8 x 4, so one level is skipped and 16 x 8 is left.
    int skip = std::min(masterTextureLimit, mipCount - 1);
    while (skip > 0 && ((width >> skip) < 8 || (height >> skip) < 8))
        --skip;
    size_t offset = 0;
    int skipped = 0;
    auto skipLevel = [&]
    {
        // The current level's size must be added before the sides are halved, or the offset would
        // point into the wrong level.
        offset += size_t(CalculateImageSize(width, height, format));
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        ++skipped;
    };
    while (skipped < skip)
        skipLevel();
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    while (skipped < mipCount - 1 && (width > maxSize || height > maxSize))
        skipLevel();

    // A level past the bytes given counts as not fitting.
    if (width <= maxSize && height <= maxSize && data != nullptr && offset < dataSize)
        device.UploadTexture2D(texture, kTexDim2D, data + offset, dataSize - offset, width, height, format,
                               mipCount - skipped, uploadFlags, usageMode, colorSpace);
    else
        UploadFallbackTexture2D(texture, uploadFlags, usageMode, colorSpace, device);

    // Freed after the upload, because data points into this block.
    if (decompressed != nullptr)
        QUELT_FREE(kMemTempAlloc, decompressed);
    return true;
}
