/*
 * Loads a whole file into one aligned block; a failed or short-circuited load leaves a null
 * pointer and size zero.
 */
#include "Runtime/Serialization/ResourceImage.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/Files/FileUtilities.h"

ResourceImage::ResourceImage(const char* path) : m_Data(nullptr), m_Size(0)
{
    const uint64_t size = GetFileSize(path);
    // The size is kept in 32 bits, so a larger file is not loaded.
    if (size == 0 || size > 0xFFFFFFFFull)
        return;
    m_Data = static_cast<uint8_t*>(QUELT_MALLOC_ALIGNED(kMemResource, size, 16));
    m_Size = uint32_t(size);
    if (!ReadFileRange(path, m_Data, 0, size))
    {
        QUELT_FREE(kMemResource, m_Data);
        m_Data = nullptr;
        m_Size = 0;
    }
}

ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        QUELT_FREE(kMemResource, m_Data);
}

ResourceImage* CreateResourceImage(const char* path)
{
    // The object and its bytes use different labels, and each free must name its own.
    return QUELT_NEW(ResourceImage, kMemFile)(path);
}

void DestroyResourceImage(ResourceImage* image)
{
    QUELT_DELETE(image, kMemFile);
}
