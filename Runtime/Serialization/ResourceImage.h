#pragma once
// ResourceImage: a whole resource file held in memory (16-byte aligned,
// label "Resource"); read-only once built, so any thread may read it.

#include <cstdint>

struct ResourceImage
{
    // Reads the whole file; an unreadable file gives an empty image.
    explicit ResourceImage(const char* path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }

    uint8_t* m_Data;
    uint32_t m_Size;
};

// Allocated under the label "File".
ResourceImage* CreateResourceImage(const char* path);
void DestroyResourceImage(ResourceImage* image);
