#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>

namespace
{
bool IsMobileBlockFormat(int format)
{
    return (format >= 30 && format <= 36) || (format >= 45 && format <= 59);
}

// The range factor of the RGBM encoding the builder writes.
const int kRGBMRange = 5;
} // namespace

void ClassifyCompressedTextureFormat(int format, int& usageMode, int colorSpace, const GraphicsCaps& caps,
                                     bool& uploadAsDXT, bool& decompress)
{
    uploadAsDXT = format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
    // RGBM data stays encoded only where the fixed-function units can decode it.
    if (usageMode == 2)
        usageMode = (caps.maxTexUnits >= 3 && caps.hasFeature9) ? 0 : 2;
    else
        usageMode = 0;
    decompress = false;
    if (uploadAsDXT && (!caps.supportsTextureFormat[format] || usageMode != 0))
        decompress = true;
    if (IsMobileBlockFormat(format))
        decompress = true;
    if (uploadAsDXT && colorSpace == 2)
        decompress = true;
    if (decompress)
        uploadAsDXT = false;
}

bool DecompressTextureImageForUpload(int width, int height, int format, const uint8_t* data,
                                     std::vector<uint8_t>& buffer, int& rowBytes, int usageMode)
{
    const int w = std::max(width, 4), h = std::max(height, 4);
    buffer.assign(size_t(CalculateImageSize(w, h, kTexFormatRGBA32)), 0);
    rowBytes = ComputeTextureRowBytes(width, kTexFormatRGBA32);
    if (data == nullptr || width <= 0 || height <= 0 ||
        !DecompressTextureData(TextureFormat(format), width, height, data, w,
                               reinterpret_cast<uint32_t*>(buffer.data())))
        return false;
    if (usageMode == 2)
        DecodeRGBMInPlace(width, height, buffer.data(), w * 4, kTexFormatRGBA32, kRGBMRange);
    return true;
}

bool ConvertTextureImageForUpload(const ImageReference& source, ImageReference& destination,
                                  ImageReference::BlitMode mode, int usageMode, int colorSpace,
                                  std::vector<uint8_t>& temporary)
{
    if (usageMode == 0 && colorSpace != 2)
        return false;
    if (!source.HasPixels() || !destination.HasPixels())
        return false;
    const int width = destination.GetWidth(), height = destination.GetHeight();
    const TextureFormat format = destination.GetFormat();
    if (format == kTexFormatRGBA32 || format == kTexFormatARGB32)
    {
        destination.BlitImage(source, mode);
        if (usageMode == 2)
            DecodeRGBMInPlace(width, height, destination.GetImageData(), destination.GetRowBytes(), format, kRGBMRange);
        return true;
    }
    const int rowBytes = ComputeTextureRowBytes(width, kTexFormatRGBA32);
    temporary.assign(size_t(rowBytes) * size_t(height), 0);
    ImageReference rgba(width, height, rowBytes, kTexFormatRGBA32, temporary.data());
    rgba.BlitImage(source, mode);
    if (usageMode == 2)
        DecodeRGBMInPlace(width, height, temporary.data(), rowBytes, kTexFormatRGBA32, kRGBMRange);
    destination.BlitImage(rgba, ImageReference::kBlitCopy);
    return true;
}
