/*
 * Collects uniform values in CPU copies and moves them to GL in a separate pass. Add creates an
 * entry, Find turns a name and size into the index SetData takes and may record a binding point,
 * and Upload sends dirty copies and then binds. m_Keys and m_Entries run in parallel, so an index
 * found in one fits the other until Clear. m_Bound mirrors the buffer at each binding point, so
 * code that binds here must update it too.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/UniformBufferListGLES.h"

#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"

#include <cstring>

namespace
{
uint32_t Key(int nameIndex, int size)
{
    // Name 5 with size 64 packs to 0x00400005, so the same name with size 128 is a separate entry.
    return (uint32_t(nameIndex) & 0xFFFFu) | (uint32_t(size) << 16);
}
} // namespace

void UniformBufferListGLES::Add(int nameIndex, int size)
{
    const uint32_t key = Key(nameIndex, size);
    for (uint32_t existing : m_Keys)
        if (existing == key)
            return;
    Entry entry;
    entry.copy.assign(size_t(size > 0 ? size : 0), 0);
    if (GLFunctionsGLES* gl = gCurrentGLFunctions)
    {
        gl->glGenBuffers(1, &entry.buffer);
        gl->BindUniformBuffer(0, entry.buffer);
        gl->glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(entry.copy.size()), nullptr, GL_DYNAMIC_DRAW);
        m_Bound[0] = entry.buffer;
    }
    m_Keys.push_back(key);
    m_Entries.push_back(std::move(entry));
}

int UniformBufferListGLES::Find(int nameIndex, int bindingPoint, int size)
{
    const uint32_t key = Key(nameIndex, size);
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i] == key)
        {
            if (bindingPoint >= 0)
                m_Entries[i].binding = int16_t(bindingPoint);
            return int(i);
        }
    return -1;
}

void UniformBufferListGLES::SetData(int index, size_t offset, const void* data, size_t size)
{
    if (index < 0 || size_t(index) >= m_Entries.size())
        return;
    Entry& entry = m_Entries[size_t(index)];
    // Testing the offset first keeps the subtraction from wrapping. In a 64-byte copy, offset 60
    // leaves 4 bytes, so a size of 8 is refused whole.
    if (offset > entry.copy.size() || size > entry.copy.size() - offset)
        return;
    uint8_t* at = entry.copy.data() + offset;
    if (std::memcmp(at, data, size) == 0)
        return;
    std::memcpy(at, data, size);
    entry.dirty = true;
}

void UniformBufferListGLES::Upload(GLFunctionsGLES& gl)
{
    for (Entry& entry : m_Entries)
    {
        if (entry.dirty && entry.buffer != 0)
        {
            // Uploading through the array buffer target leaves the uniform bindings recorded in
            // m_Bound undisturbed.
            gl.BindVertexBuffer(entry.buffer);
            gl.glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(entry.copy.size()), entry.copy.data());
        }
        if (entry.binding >= 0 && entry.binding < 16 && m_Bound[entry.binding] != entry.buffer)
        {
            gl.BindUniformBuffer(entry.binding, entry.buffer);
            m_Bound[entry.binding] = entry.buffer;
        }
        entry.dirty = false;
    }
}

void UniformBufferListGLES::Recreate(GLFunctionsGLES& gl)
{
    // Bindings of the old context mean nothing in the new one; a stale name that matched would
    // make Upload skip a needed bind.
    std::memset(m_Bound, 0, sizeof(m_Bound));
    for (Entry& entry : m_Entries)
    {
        entry.buffer = 0;
        gl.glGenBuffers(1, &entry.buffer);
        gl.BindUniformBuffer(0, entry.buffer);
        // The copy goes in as the initial data, so the entry can be marked clean without a further
        // upload.
        gl.glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(entry.copy.size()), entry.copy.data(), GL_DYNAMIC_DRAW);
        m_Bound[0] = entry.buffer;
        entry.dirty = false;
    }
}

void UniformBufferListGLES::Clear()
{
    std::memset(m_Bound, 0, sizeof(m_Bound));
    for (Entry& entry : m_Entries)
        if (entry.buffer != 0 && gCurrentGLFunctions != nullptr)
            gCurrentGLFunctions->DeleteBuffer(entry.buffer);
    m_Entries.clear();
    m_Keys.clear();
}
