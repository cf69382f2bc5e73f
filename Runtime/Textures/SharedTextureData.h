#pragma once
// The pixel record of a 2D texture or cube map: image after image, each
// holding its mip chain from level 0. Reference-counted and copy-on-write:
// the texture, its uploads, the device and jobs may hold the same record;
// nobody writes the bytes while more than one holds it. The count is atomic;
// everything else belongs to whoever holds the only reference.

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Textures/Image.h"

#include <atomic>
#include <cstdint>

class SharedTextureData
{
public:
    // An empty record: no sizes, no bytes.
    explicit SharedTextureData(MemLabelIdentifier dataLabel);
    // With allocate, image size x image count bytes plus one pixel of
    // padding for uncompressed formats; fill sets them to 0xCD.
    SharedTextureData(MemLabelIdentifier dataLabel, int width, int height, TextureFormat format, int imageSize,
                      int imageCount, int mipCount, bool fill, bool allocate);
    // For unsharing: count 1, a copy of the bytes held and of the sizes.
    SharedTextureData(const SharedTextureData& other);
    SharedTextureData& operator=(const SharedTextureData&) = delete;
    virtual ~SharedTextureData();

    // Made and freed under the Texture label.
    static SharedTextureData* Create(MemLabelIdentifier dataLabel, int width, int height, TextureFormat format,
                                     int imageSize, int imageCount, int mipCount, bool fill, bool allocate);
    static SharedTextureData* Copy(const SharedTextureData& other);
    // A record over bytes it does not own (an upload's ring-buffer space):
    // the bytes must outlive it.
    static SharedTextureData* CreateBorrowing(uint8_t* data, size_t size, int width, int height, TextureFormat format,
                                              int imageSize, int imageCount, int mipCount);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last holder deletes the record.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // The view of one level of one image; false, leaving an empty view, when
    // there are no bytes, the format has no view or the level is outside.
    bool GetImageReference(ImageReference* out, int imageIndex, int mipLevel) const;
    // The start of one image, or null.
    uint8_t* GetImageData(int imageIndex) const;

    uint8_t* GetData() const { return const_cast<uint8_t*>(m_Data.data()); }
    size_t GetDataSize() const { return m_Data.size(); }
    bool HasData() const { return !m_Data.empty(); }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    int GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    MemLabelIdentifier GetDataLabel() const { return m_Data.get_memory_label(); }

    // Bytes one pixel adds after the images (0 for compressed formats).
    static int GetPixelPadding(TextureFormat format);

private:
    std::atomic<int> m_RefCount;
    dynamic_array<uint8_t> m_Data;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_Format = kTexFormatNone;
    int m_ImageSize = 0;
    int m_ImageCount = 0;
    int m_MipCount = 0;
};

// The view of one level inside a plain image record (pointer, image size,
// sizes and format): the upload records of the asynchronous upload.
bool GetImageReferenceOfLevel(ImageReference* out, uint8_t* data, int imageSize, int width, int height,
                              TextureFormat format, int imageIndex, int mipLevel);
