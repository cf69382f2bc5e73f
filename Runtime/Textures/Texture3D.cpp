/*
 * Keeps the mip levels of a volume back to back in one CPU buffer and hands that buffer to the
 * graphics device. The buffer comes from InitTexture or from reading a record in Transfer, and
 * both hold it to the same limits on extents, format and total bytes. The pixel getters and
 * setters work on the CPU copy, so an edit reaches the device through a later Apply or
 * UploadTexture. m_Uploaded tells whether a device texture exists and must be cleared whenever
 * that texture is deleted.
 */
#include "Runtime/Textures/Texture3D.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Textures/TextureMipChain.h"
#include "Runtime/Textures/TexturePixelBlocks.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cstring>

QUELT_REGISTER_CORE_CLASS(Texture3D, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Texture3D)

namespace
{
const int kMaxTexture3DSize = 2048;
// Exclusive limit on the bytes of the whole mip chain. It keeps the size within the 32 bits of
// m_DataSize.
const uint64_t kMaxTexture3DBytes = uint64_t(1) << 31;

bool IsVolumeFormat(int format)
{
    // The range test runs before the cast, so 0 and 10 are refused without asking
    // IsValidTextureFormat.
    return format >= 1 && format < 10 && IsValidTextureFormat(TextureFormat(format));
}

bool IsPow2Extent(int v)
{
    // v & (v - 1) clears the lowest set bit: 16 & 15 is 0, while 12 & 11 leaves 8. The v > 0 test
    // is needed because 0 would pass the bit test.
    return v > 0 && (v & (v - 1)) == 0;
}
} // namespace

uint64_t ComputeTexture3DDataSize(int width, int height, int depth, TextureFormat format, int mipCount)
{
    // Sums in 64 bits because 2048 x 2048 x 2048 at 4 bytes is 2^35, which 32 bits would turn into
    // 0. Each extent halves per level and stops at 1: an 8 x 2 x 1 volume has 16, 4, 2 and 1
    // pixels in its four levels.
    const uint64_t bpp = uint64_t(GetTextureFormatBytesPerPixel(format));
    uint64_t size = 0;
    for (int level = 0; level < mipCount; ++level)
        size += uint64_t(std::max(width >> level, 1)) * uint64_t(std::max(height >> level, 1)) *
                uint64_t(std::max(depth >> level, 1)) * bpp;
    return size;
}

Texture3D::Texture3D(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}

Texture3D::~Texture3D()
{
    FreeData();
}

void Texture3D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void Texture3D::FreeData()
{
    // m_DataSize is left as it was; InitTexture and Transfer set it again after calling this.
    if (m_Data != nullptr)
        QUELT_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
}

void Texture3D::DeleteGfxTexture()
{
    // The device can already be gone, and then there is nothing to delete; the flag is cleared in
    // both cases so that the next upload counts as a first one.
    if (m_Uploaded && IsGfxDeviceCreated())
        GetGfxDevice().DeleteTexture(m_TexID);
    m_Uploaded = false;
}

void Texture3D::MainThreadCleanup()
{
    // The destructor frees only the CPU buffer, so the device texture has to be deleted here.
    DeleteGfxTexture();
    Super::MainThreadCleanup();
}

void Texture3D::UnloadFromGfxDevice(bool)
{
    // m_Data stays, which lets UploadToGfxDevice create the device texture again from the same
    // pixels.
    DeleteGfxTexture();
}

uint64_t Texture3D::GetLevelOffset(int level) const
{
    // A level starts where the levels below it end, so its offset is their total size. Passing the
    // mip count therefore gives the size of the whole buffer.
    return ComputeTexture3DDataSize(m_Width, m_Height, m_Depth, m_Format, level);
}

int Texture3D::GetLevelPixelCount(int level) const
{
    return std::max(m_Width >> level, 1) * std::max(m_Height >> level, 1) * std::max(m_Depth >> level, 1);
}

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipMap)
{
    const int id = GetInstanceID();
    // Zero and negative extents end here too, so the casts to unsigned in the range check below
    // see positive values.
    if (!IsPow2Extent(width) || !IsPow2Extent(height) || !IsPow2Extent(depth))
    {
        ErrorStringObject("Texture3D has non-power of two size", id);
        return false;
    }
    if (!IsVolumeFormat(format))
    {
        ErrorStringObject("Invalid texture format for Texture3D", id);
        return false;
    }
    if (uint32_t(width) > kMaxTexture3DSize || uint32_t(height) > kMaxTexture3DSize ||
        uint32_t(depth) > kMaxTexture3DSize)
    {
        ErrorStringObject("Texture3D has out of range width / height / depth", id);
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipMap ? CalculateMipMapCount3D(width, height, depth) : 1;
    // GetLevelOffset reads the members, so they must be assigned before this call.
    const uint64_t size = GetLevelOffset(m_MipCount);
    // A single level of 2048 x 1024 x 256 at 4 bytes is exactly 2^31 and is refused.
    if (size >= kMaxTexture3DBytes)
    {
        ErrorStringObject("Texture3D is too large", id);
        return false;
    }
    // The buffer has room for one pixel beyond the chain; m_DataSize does not count it. Transfer
    // allocates the same way.
    const size_t allocation = size_t(size) + GetTextureFormatBytesPerPixel(format);
    uint8_t* data = static_cast<uint8_t*>(
        malloc_internal(allocation, 32, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (data == nullptr)
        return false;
    // Pixels hold this filler until they are written, so a caller must fill every level it wants
    // to show, or level 0 and then rebuild the mips.
    std::memset(data, 0xCD, allocation);
    FreeData();
    // Clearing m_Uploaded matters here: the new volume may differ in size or format, so its next
    // upload must go out as a first one.
    DeleteGfxTexture();
    m_Data = data;
    m_DataSize = uint32_t(size);
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return true;
}

// Guards the address arithmetic of the pixel methods, which must call this before they add a level
// offset to m_Data.
bool Texture3D::CheckLevel(int mipLevel) const
{
    if (m_Data == nullptr)
    {
        ErrorStringObject("Texture has no data", GetInstanceID());
        return false;
    }
    if (mipLevel < 0 || mipLevel >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    return true;
}

bool Texture3D::SetPixels(int count, const ColorRGBAf* colors, int mipLevel)
{
    // The count is not compared with the level here; it goes on to WritePixelBlockFloat, whose
    // result is returned.
    if (count == 0 || colors == nullptr || !CheckLevel(mipLevel))
        return false;
    const int w = std::max(m_Width >> mipLevel, 1);
    // The slices lie one below the other, so a level is treated as a flat image of height times
    // depth rows. Level 1 of an 8 x 8 x 8 volume is 4 wide and 16 rows high, and row y of slice z
    // is row z * 4 + y.
    const int h = std::max(m_Height >> mipLevel, 1) * std::max(m_Depth >> mipLevel, 1);
    return WritePixelBlockFloat(m_Data + GetLevelOffset(mipLevel), w, h, m_Format, 0, 0, w, h, count, colors);
}

bool Texture3D::SetPixels32(int count, const ColorRGBA32* colors, int mipLevel)
{
    if (count == 0 || colors == nullptr || !CheckLevel(mipLevel))
        return false;
    // The source image below claims w * h pixels whatever the array holds, so a shorter array
    // would be read past its end.
    if (count != GetLevelPixelCount(mipLevel))
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
        return false;
    }
    const int w = std::max(m_Width >> mipLevel, 1);
    const int h = std::max(m_Height >> mipLevel, 1) * std::max(m_Depth >> mipLevel, 1);
    ImageReference source(w, h, w * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    ImageReference dest(w, h, ComputeTextureRowBytes(w, m_Format), m_Format, m_Data + GetLevelOffset(mipLevel));
    dest.BlitImage(source, ImageReference::kBlitCopy);
    return true;
}

// The caller must provide room for GetLevelPixelCount(mipLevel) colors, as no length is passed.
bool Texture3D::GetPixels(ColorRGBAf* out, int mipLevel) const
{
    if (!CheckLevel(mipLevel))
        return false;
    const int w = std::max(m_Width >> mipLevel, 1);
    const int h = std::max(m_Height >> mipLevel, 1) * std::max(m_Depth >> mipLevel, 1);
    return ReadPixelBlockFloat(m_Data + GetLevelOffset(mipLevel), w, h, m_Format, 0, 0, w, h, out);
}

bool Texture3D::GetPixels32(ColorRGBA32* out, int mipLevel) const
{
    if (!CheckLevel(mipLevel))
        return false;
    const int w = std::max(m_Width >> mipLevel, 1);
    const int h = std::max(m_Height >> mipLevel, 1) * std::max(m_Depth >> mipLevel, 1);
    return ReadPixelBlock32(m_Data + GetLevelOffset(mipLevel), w, h, m_Format, 0, 0, w, h, out);
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    GenerateMipChain(m_Data, m_Width, m_Height, m_Depth, m_Format, m_DataSize);
}

void Texture3D::Apply(bool updateMipmaps)
{
    // The mips come first, since the upload sends the whole chain.
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture(false);
}

void Texture3D::UploadTexture(bool force)
{
    if (!GetGraphicsCaps().has3DTextures || m_Data == nullptr)
        return;
    // The condition groups as (force || !m_Uploaded): a forced or first upload passes 2, a
    // repeated one 0.
    const uint32_t flags = force || !m_Uploaded ? 2 : 0;
    GfxDevice& device = GetGfxDevice();
    device.UploadTexture3D(m_TexID, m_Data, m_DataSize, m_Width, m_Height, m_Depth, m_Format, m_MipCount, flags);
    TextureIDMapInsert(m_TexID, this);
    ApplySettings();
    device.SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
}

void Texture3D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode != kAwakeDefault && mode != kAwakeCreatedFromCode) || m_Data != nullptr)
        UploadTexture(false);
}

bool Texture3D::ExtractImageImpl(ImageReference* dest, ImageReference::BlitMode mode, bool, int)
{
    if (m_Data == nullptr || dest == nullptr)
        return false;
    // The buffer starts with slice 0 of level 0, so the extracted image is that one slice and the
    // rest of the volume is ignored.
    ImageReference slice(m_Width, m_Height, ComputeTextureRowBytes(m_Width, m_Format), m_Format, m_Data);
    dest->BlitImage(slice, mode);
    return true;
}

template <class TransferFunction> void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Reading fills these locals, and the members change only once the values have been checked
    // together. The order of the transfers is the stored layout.
    int32_t width = m_Width, height = m_Height, depth = m_Depth, format = m_Format, mipCount = m_MipCount;
    transfer.Transfer(width, "m_Width", kNotEditableFlag);
    transfer.Transfer(height, "m_Height", kNotEditableFlag);
    transfer.Transfer(depth, "m_Depth", kNotEditableFlag);
    transfer.Transfer(format, "m_Format");
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Version 1 records hold a flag instead of a count: a 4 x 4 x 4 volume becomes 3 levels if
        // it is set, otherwise 1.
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap", kNotEditableFlag);
        mipCount = mipMap ? CalculateMipMapCount3D(width, height, depth) : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", kNotEditableFlag);
    transfer.Align();
    uint32_t dataSize = m_DataSize;
    transfer.Transfer(dataSize, "m_DataSize", kNotEditableFlag);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    uint32_t byteCount = m_DataSize;
    transfer.TransferTypeless(&byteCount, "image data", kHideInEditorMask);
    if (!transfer.IsReading())
    {
        transfer.TransferTypelessData(byteCount, m_Data);
        return;
    }

    // Levels are addressed by the stored size, format and mip count: they
    // must describe exactly the bytes that follow.
    const bool sizeValid = IsPow2Extent(width) && IsPow2Extent(height) && IsPow2Extent(depth) &&
                           width <= kMaxTexture3DSize && height <= kMaxTexture3DSize && depth <= kMaxTexture3DSize;
    // sizeValid comes first so that the mip and size calculations see extents within range. A 4 x
    // 4 x 4 record with 3 levels at 4 bytes needs 292 bytes; with its depth changed to 8 it would
    // need 584 and is refused.
    const bool layoutValid =
        sizeValid && IsVolumeFormat(format) && mipCount >= 1 &&
        mipCount <= CalculateMipMapCount3D(width, height, depth) &&
        ComputeTexture3DDataSize(width, height, depth, TextureFormat(format), mipCount) == byteCount &&
        byteCount < kMaxTexture3DBytes;
    FreeData();
    DeleteGfxTexture();
    if (!layoutValid)
    {
        transfer.TransferTypelessData(byteCount, nullptr);
        // Zero keeps GetDataSize and GetRuntimeMemorySize in step with the freed buffer.
        m_DataSize = 0;
        ErrorStringObject("Texture3D stored data does not match its size, format and mip count", GetInstanceID());
        return;
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    // Must be set before the allocation, which takes its extra pixel from m_Format.
    m_Format = TextureFormat(format);
    m_MipCount = mipCount;
    m_DataSize = byteCount;
    m_Data = static_cast<uint8_t*>(malloc_internal(size_t(byteCount) + GetTextureFormatBytesPerPixel(m_Format), 32,
                                                   kMemTexture, 0, __FILE__, __LINE__));
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    transfer.TransferTypelessData(byteCount, m_Data);
    // The pixels arrive as raw bytes in the byte order of the writer, so components wider than a
    // byte are turned around after the read.
    if (transfer.ConvertEndianess() || transfer.HasFlag(kSwapEndianess))
        SwapPixelComponents(m_Data, byteCount, m_Format);
}
