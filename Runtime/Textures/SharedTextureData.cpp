/*
 * Builds, shares and addresses the pixel bytes of a texture. A record starts with one reference,
 * owned by whoever made it, and deletes itself when the last one is released. Its bytes are either
 * its own or borrowed from the caller, and views of single levels are computed from the stored
 * sizes and checked against the number of bytes held.
 */
#include "Runtime/Textures/SharedTextureData.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <algorithm>
#include <cstring>

SharedTextureData::SharedTextureData(MemLabelIdentifier dataLabel) : m_RefCount(1), m_Data(dataLabel) {}

SharedTextureData::SharedTextureData(MemLabelIdentifier dataLabel, int width, int height, TextureFormat format,
                                     int imageSize, int imageCount, int mipCount, bool fill, bool allocate)
    : m_RefCount(1), m_Data(dataLabel), m_Width(width), m_Height(height), m_Format(format), m_ImageSize(imageSize),
      m_ImageCount(imageCount), m_MipCount(mipCount)
{
    // The sizes are recorded all the same, so such a record describes an image but holds no bytes.
    if (!allocate)
        return;
    // The product is taken in 64 bits: six images of 512 MiB make 3 GiB, which an int cannot hold.
    // Six RGBA32 images of 64 bytes give 384 + 4 bytes of padding = 388.
    const uint64_t size = uint64_t(uint32_t(imageSize)) * uint32_t(imageCount) + uint32_t(GetPixelPadding(format));
    if (fill)
        m_Data.resize_initialized(size_t(size), 0xCD);
    else
        m_Data.resize_uninitialized(size_t(size));
}

// The reference count is not copied, as the new record has a single holder. The bytes are copied
// even when the source only borrows them, so the copy does not depend on the lender's memory.
SharedTextureData::SharedTextureData(const SharedTextureData& other)
    : m_RefCount(1), m_Data(other.m_Data.get_memory_label()), m_Width(other.m_Width), m_Height(other.m_Height),
      m_Format(other.m_Format), m_ImageSize(other.m_ImageSize), m_ImageCount(other.m_ImageCount),
      m_MipCount(other.m_MipCount)
{
    m_Data.resize_uninitialized(other.m_Data.size());
    // An empty array may have no storage, and memcpy must not be given null pointers even for zero
    // bytes.
    if (!m_Data.empty())
        std::memcpy(m_Data.data(), other.m_Data.data(), m_Data.size());
}

SharedTextureData::~SharedTextureData() = default;

SharedTextureData* SharedTextureData::Create(MemLabelIdentifier dataLabel, int width, int height, TextureFormat format,
                                             int imageSize, int imageCount, int mipCount, bool fill, bool allocate)
{
    return QUELT_NEW(SharedTextureData, kMemTexture)(dataLabel, width, height, format, imageSize, imageCount, mipCount,
                                                     fill, allocate);
}

SharedTextureData* SharedTextureData::Copy(const SharedTextureData& other)
{
    return QUELT_NEW(SharedTextureData, kMemTexture)(other);
}

SharedTextureData* SharedTextureData::CreateBorrowing(uint8_t* data, size_t size, int width, int height,
                                                      TextureFormat format, int imageSize, int imageCount, int mipCount)
{
    // Nothing is allocated here, since the array is then pointed at the caller's bytes. No padding
    // is added: the size given is the limit that later views are checked against.
    SharedTextureData* record = QUELT_NEW(SharedTextureData, kMemTexture)(kMemTexture, width, height, format, imageSize,
                                                                          imageCount, mipCount, false, false);
    record->m_Data.assign_external(data, size);
    return record;
}

void SharedTextureData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last holder. The
    // release half publishes this holder's writes and the acquire half lets the deleting thread
    // see those of the others. After the call the caller must not touch the record.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SharedTextureData* self = this;
        QUELT_DELETE(self, kMemTexture);
    }
}

int SharedTextureData::GetPixelPadding(TextureFormat format)
{
    return IsCompressedTextureFormat(format) ? 0 : GetTextureFormatBytesPerPixel(format);
}

namespace
{
bool LevelView(ImageReference* out, uint8_t* data, int imageSize, int width, int height, TextureFormat format,
               int imageIndex, int mipLevel, size_t dataSize)
{
    *out = ImageReference();
    // Levels above 31 are refused because shifting a 32-bit int by 32 or more is undefined.
    if (data == nullptr || imageIndex < 0 || mipLevel < 0 || mipLevel > 31 || width <= 0 || height <= 0 ||
        IsCompressedTextureFormat(format) || !IsImageTextureFormat(format))
        return false;
    const int levelWidth = std::max(width >> mipLevel, 1);
    const int levelHeight = std::max(height >> mipLevel, 1);
    // Whole images are skipped first, then the levels before the wanted one. For 4 by 4 RGBA32
    // with a full chain an image is 64 + 16 + 4 = 84 bytes, so level 1 of image 1 starts at 84 +
    // 64 = 148 and ends at 164.
    const uint64_t offset =
        uint64_t(imageIndex) * uint32_t(imageSize) + uint64_t(CalculateMipChainSize(width, height, format, mipLevel));
    const uint64_t levelSize = uint64_t(CalculateImageSize(levelWidth, levelHeight, format));
    if (offset + levelSize > dataSize)
        return false;
    *out = ImageReference(levelWidth, levelHeight, ComputeTextureRowBytes(levelWidth, format), format, data + offset);
    return out->HasPixels();
}
} // namespace

bool GetImageReferenceOfLevel(ImageReference* out, uint8_t* data, int imageSize, int width, int height,
                              TextureFormat format, int imageIndex, int mipLevel)
{
    // The total size is not known here, so the limit is the end of the addressed image. The caller
    // must ensure that the memory really reaches that far.
    return LevelView(out, data, imageSize, width, height, format, imageIndex, mipLevel,
                     size_t(uint64_t(uint32_t(imageSize)) * uint32_t(imageIndex + 1)));
}

bool SharedTextureData::GetImageReference(ImageReference* out, int imageIndex, int mipLevel) const
{
    // The byte check alone would not catch this: a single 1 by 1 RGBA32 image holds 4 bytes plus 4
    // of padding, so image 1 would appear to fit inside the padding.
    if (imageIndex >= m_ImageCount)
    {
        *out = ImageReference();
        return false;
    }
    return LevelView(out, GetData(), m_ImageSize, m_Width, m_Height, m_Format, imageIndex, mipLevel, m_Data.size());
}

uint8_t* SharedTextureData::GetImageData(int imageIndex) const
{
    if (m_Data.empty() || imageIndex < 0 || imageIndex >= m_ImageCount)
        return nullptr;
    return GetData() + size_t(imageIndex) * uint32_t(m_ImageSize);
}
