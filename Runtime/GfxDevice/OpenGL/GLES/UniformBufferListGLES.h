#pragma once
// The uniform buffers of the OpenGL / OpenGL ES device: one GL buffer per
// constant buffer (name and size), each with a CPU copy that values are
// written into. Only a change marks a buffer dirty, and only dirty buffers
// are uploaded before a draw. Device thread.

#include <cstddef>
#include <cstdint>
#include <vector>

class GLFunctionsGLES;

class UniformBufferListGLES
{
public:
    UniformBufferListGLES() = default;
    ~UniformBufferListGLES() { Clear(); }
    UniformBufferListGLES(const UniformBufferListGLES&) = delete;
    UniformBufferListGLES& operator=(const UniformBufferListGLES&) = delete;

    void Add(int nameIndex, int size);
    // The entry of the buffer, or -1; a binding point of 0 or more is kept.
    int Find(int nameIndex, int bindingPoint, int size);
    void SetData(int entry, size_t offset, const void* data, size_t size);
    void Upload(GLFunctionsGLES& gl);
    void Clear();
    // The context is gone: each buffer gets a new GL buffer in the current
    // one (the old names are dropped, not deleted) and is uploaded again.
    void Recreate(GLFunctionsGLES& gl);

    size_t GetCount() const { return m_Entries.size(); }
    bool IsDirty(int entry) const { return m_Entries[size_t(entry)].dirty; }
    uint32_t GetBufferName(int entry) const { return m_Entries[size_t(entry)].buffer; }

private:
    struct Entry
    {
        std::vector<uint8_t> copy;
        uint32_t buffer = 0;
        int16_t binding = -1;
        bool dirty = true;
    };
    std::vector<uint32_t> m_Keys;
    std::vector<Entry> m_Entries;
    uint32_t m_Bound[16] = {};
};
