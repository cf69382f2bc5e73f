/*
 * Chooses between uploading block-compressed data as stored and decoding it on the processor, and
 * does the pixel work for the second case. The classification settles the usage mode first, and
 * the value 2 that survives it is what tells the later steps to decode RGBM. The decode checks the
 * source size, hands the level to the mobile or the DXT/ETC decoder, then applies RGBM to the
 * finished pixels. Uncompressed images take a separate path of blits. Results travel through the
 * arguments, with no state kept between calls.
 */
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/MobileTextureDecoders.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/ETCDecompression.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cstring>

namespace
{
// Both ranges are inclusive. Format 48 falls in the second, so it is decoded whatever the caps
// say.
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
    // The usage mode must be settled before this test: DXT5 with mode 2 and two texture units
    // keeps mode 2 and is decoded even where the device supports DXT5. The caps table is indexed
    // only once the format is known to be in the DXT range.
    if (uploadAsDXT && (!caps.supportsTextureFormat[format] || usageMode != 0))
        decompress = true;
    if (IsMobileBlockFormat(format))
        decompress = true;
    if (uploadAsDXT && colorSpace == 2)
        decompress = true;
    // At most one of the two flags leaves here true. Both are false for a format such as RGBA32,
    // which is neither DXT nor a mobile block format.
    if (decompress)
        uploadAsDXT = false;
}

bool CanDecompressTextureImageForUpload(int format)
{
    return HasTextureDecoder(TextureFormat(format)) || IsMobileTextureDecoderFormat(format);
}

int64_t GetDecompressedLevelSourceBytes(int format, int width, int height)
{
    if (width <= 0 || height <= 0)
        return -1;
    // The mobile formats go first because their block sizes vary and PVRTC has a minimum image
    // size, so the 4 x 4 arithmetic below does not fit them.
    if (IsMobileTextureDecoderFormat(format))
        return GetMobileTextureLevelBytes(format, width, height);
    const int blocks = GetDXTBlockBytes(TextureFormat(format)) != 0  ? GetDXTBlockBytes(TextureFormat(format))
                       : IsETCDecodableFormat(TextureFormat(format)) ? (format == kTexFormatETC2_RGBA8 ? 16 : 8)
                                                                     : 0;
    if (blocks == 0)
        return -1;
    // Partial blocks count as whole ones: a 5 x 5 DXT1 level takes 2 x 2 blocks of 8 bytes, 32 in
    // all. The cast widens the product to 64 bits.
    return int64_t((width + 3) / 4) * ((height + 3) / 4) * blocks;
}

bool DecompressTextureImageForUpload(int width, int height, int format, const uint8_t* data, size_t dataSize,
                                     std::vector<uint8_t>& buffer, int& rowBytes, int usageMode, std::string* error)
{
    const int w = std::max(width, 4), h = std::max(height, 4);
    // Set before the checks, so it is defined on failure too. It is not the buffer's stride: at
    // width 2 it is 8, while the rows lie 16 bytes apart.
    rowBytes = width > 0 ? ComputeTextureRowBytes(width, kTexFormatRGBA32) : 0;
    std::string reason;
    const int64_t needed = GetDecompressedLevelSourceBytes(format, width, height);
    bool decoded = false;
    // The first failing check supplies the reason. The negative size has to be caught before the
    // cast to unsigned, which would turn -1 into a huge byte count.
    if (!CanDecompressTextureImageForUpload(format))
        reason = "no decoder for texture format " + std::to_string(format);
    else if (needed < 0 || width > 65536 || height > 65536)
        reason = "a " + std::to_string(width) + "x" + std::to_string(height) + " level has no pixels to decode";
    else if (data == nullptr || uint64_t(needed) > dataSize)
        reason = "a " + std::to_string(width) + "x" + std::to_string(height) + " level of texture format " +
                 std::to_string(format) + " needs " + std::to_string(needed) + " bytes; the data has " +
                 std::to_string(data == nullptr ? 0 : dataSize);
    if (!reason.empty())
    {
        // Zeros of the level's size only where the data could have held it.
        const bool held = needed >= 0 && uint64_t(needed) <= dataSize && width <= 65536 && height <= 65536;
        // Otherwise the buffer is one 4 x 4 block of zeros, 64 bytes, so a size the data cannot
        // back does not drive the allocation.
        buffer.assign(held ? size_t(CalculateImageSize(w, h, kTexFormatRGBA32)) : size_t(16) * 4, 0);
        if (error)
            *error = reason;
        return false;
    }
    // Pixels added by the minimum of 4 stay zero unless a decoder writes them: a 2 x 2 DXT1 level
    // fills two pixels in each of the first two rows.
    buffer.assign(size_t(CalculateImageSize(w, h, kTexFormatRGBA32)), 0);
    if (IsMobileTextureDecoderFormat(format))
        decoded = DecodeMobileTextureLevel(format, width, height, data, dataSize, buffer.data(), size_t(w) * 4, reason);
    else if (width % 4 == 0 && height % 4 == 0)
        decoded = DecompressTextureData(TextureFormat(format), width, height, data, w,
                                        reinterpret_cast<uint32_t*>(buffer.data()));
    else
    {
        // The block decoders write whole blocks: into a scratch image of
        // whole blocks, then the level's own pixels into the buffer.
        const int blockWidth = (width + 3) / 4 * 4, blockHeight = (height + 3) / 4 * 4;
        // A 5 x 5 level decodes into 8 x 8 pixels here, since writing whole blocks straight into
        // its 5 x 5 buffer would overrun it.
        std::vector<uint32_t> blocks(size_t(blockWidth) * blockHeight);
        decoded = DecompressTextureData(TextureFormat(format), width, height, data, blockWidth, blocks.data());
        for (int y = 0; decoded && y < height; ++y)
            std::memcpy(&buffer[size_t(y) * w * 4], &blocks[size_t(y) * blockWidth], size_t(width) * 4);
    }
    if (!decoded)
    {
        // A decoder may have written some pixels before it failed, so they are cleared to keep the
        // promise of zeros.
        std::fill(buffer.begin(), buffer.end(), uint8_t(0));
        // The DXT and ETC decoder returns just a bool, so its failures leave the reason empty and
        // get the general text.
        if (error)
            *error = reason.empty() ? "the decoder refused the data" : reason;
        return false;
    }
    // The stride is w * 4 and not rowBytes, which would be too short for levels narrower than 4.
    if (usageMode == 2)
        DecodeRGBMInPlace(width, height, buffer.data(), w * 4, kTexFormatRGBA32, kRGBMRange);
    return true;
}

bool DecompressTextureImageForUpload(int width, int height, int format, const uint8_t* data,
                                     std::vector<uint8_t>& buffer, int& rowBytes, int usageMode)
{
    const int64_t bytes = GetDecompressedLevelSourceBytes(format, width, height);
    // The length check compares the computed size with itself, so the caller must guarantee that
    // many bytes. A size of -1 becomes 0 rather than a huge size_t.
    return DecompressTextureImageForUpload(width, height, format, data, bytes > 0 ? size_t(bytes) : 0, buffer, rowBytes,
                                           usageMode);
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
        // These layouts need no temporary: the blit brings the multiplier along in alpha, and the
        // decode then runs in the destination's own memory.
        destination.BlitImage(source, mode);
        if (usageMode == 2)
            DecodeRGBMInPlace(width, height, destination.GetImageData(), destination.GetRowBytes(), format, kRGBMRange);
        return true;
    }
    const int rowBytes = ComputeTextureRowBytes(width, kTexFormatRGBA32);
    temporary.assign(size_t(rowBytes) * size_t(height), 0);
    // This image points into `temporary`, which must not be resized until the last blit is done.
    ImageReference rgba(width, height, rowBytes, kTexFormatRGBA32, temporary.data());
    rgba.BlitImage(source, mode);
    if (usageMode == 2)
        DecodeRGBMInPlace(width, height, temporary.data(), rowBytes, kTexFormatRGBA32, kRGBMRange);
    // RGBM is decoded before this blit because a destination without alpha would lose the
    // multiplier. The caller's mode was applied by the first blit, so equal sizes are left and a
    // plain copy is enough.
    destination.BlitImage(rgba, ImageReference::kBlitCopy);
    return true;
}
