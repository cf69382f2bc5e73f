/*
 * Implements buffers for the legacy GL device, stored either in a GL buffer object or, for the
 * system memory usage, in m_Memory. Update chooses the storage and recreates it when the usage or
 * size changes; otherwise it copies new data through the same path as BeginWrite and EndWrite. A
 * nonzero m_WriteSize means a write is open, and Update, BeginWrite and Destroy each close an open
 * one before going on. Binds go through the caller's BufferBindingsGL, which has to match the real
 * GL state because a name already recorded there is not bound again.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/BuffersGL.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"

#include <cstring>

void BindBufferGL(BufferBindingsGL& bindings, unsigned target, unsigned name)
{
    // Every target other than the element array shares the arrayBuffer slot, so callers should
    // pass only these two targets.
    int& bound = target == GL_ELEMENT_ARRAY_BUFFER ? bindings.elementArrayBuffer : bindings.arrayBuffer;
    if (bound == int(name))
        return;
    glBindBuffer(target, name);
    bound = int(name);
}

void ForgetDeletedBufferGL(BufferBindingsGL& bindings, const GfxBufferGL& buffer)
{
    if (buffer.GetKind() != kGfxBufferKindIndex)
        return;
    if (bindings.elementArrayBuffer == int(buffer.GetName()))
        bindings.elementArrayBuffer = 0;
    else if (bindings.arrayBuffer == int(buffer.GetName()))
        bindings.arrayBuffer = 0;
}

GfxBufferGL::~GfxBufferGL()
{
    BufferBindingsGL unknown;
    Destroy(unknown);
}

void GfxBufferGL::Destroy(BufferBindingsGL& bindings)
{
    // An open write is closed while the name still exists, since flushing and unmapping need the
    // buffer bound.
    if (m_WriteSize != 0)
        EndWriteInProgress(bindings, false);
    if (m_Name != 0)
    {
        glDeleteBuffers(1, &m_Name);
        // A deleted name is unbound wherever it was.
        if (bindings.arrayBuffer == int(m_Name))
            bindings.arrayBuffer = 0;
        if (bindings.elementArrayBuffer == int(m_Name))
            bindings.elementArrayBuffer = 0;
        m_Name = 0;
    }
    m_Memory.clear();
}

unsigned GfxBufferGL::GetTargetGL() const
{
    return m_Kind == kGfxBufferKindIndex ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
}

void GfxBufferGL::EndWriteInProgress(BufferBindingsGL& bindings, bool reportNull)
{
    if (!HasStorage())
    {
        if (reportNull)
            printf_console("OPENGL: attempt to use null buffer\n");
        return;
    }
    if (m_WriteSize == 0)
        return;
    if (m_Name != 0)
    {
        const GLenum target = GetTargetGL();
        // Flush and unmap act on whatever is bound to the target, and another buffer may have been
        // bound since BeginWrite.
        BindBufferGL(bindings, target, m_Name);
        // The flushed range is relative to the mapped one.
        if (m_ExplicitFlush && GetLegacyFeaturesGL().hasMapBufferRange)
            glFlushMappedBufferRange(target, 0, GLsizeiptr(m_WriteSize));
        glUnmapBuffer(target);
    }
    m_WriteOffset = m_WriteSize = 0;
}

void GfxBufferGL::Update(BufferBindingsGL& bindings, int usageMode, int secondValue, size_t size, const void* data)
{
    if (m_WriteSize != 0)
        EndWriteInProgress(bindings, true);
    m_Target = secondValue;
    // System memory storage has no GL name, so it takes this branch on every update.
    if (m_Name == 0 || int(m_UsageMode) != usageMode || m_Size != size)
    {
        m_UsageMode = GfxBufferUsage(usageMode);
        if (usageMode == kBufferUsageSystemMemoryGL)
        {
            if (m_Name != 0)
            {
                glDeleteBuffers(1, &m_Name);
                if (bindings.arrayBuffer == int(m_Name))
                    bindings.arrayBuffer = 0;
                if (bindings.elementArrayBuffer == int(m_Name))
                    bindings.elementArrayBuffer = 0;
                m_Name = 0;
            }
            const size_t old = m_Memory.size();
            m_Memory.resize_uninitialized(size);
            // Without data, only bytes beyond the old size are cleared: growing from 16 to 24
            // bytes zeroes bytes 16 to 23.
            if (data != nullptr)
                std::memcpy(m_Memory.data(), data, size);
            else if (size > old)
                std::memset(m_Memory.data() + old, 0, size - old);
            m_Size = size;
            return;
        }
        m_Size = size;
        m_Memory.clear();
        m_Memory.shrink_to_fit();
        const GLenum target = GetTargetGL();
        if (m_Name != 0)
        {
            // The storage is replaced under a new name. The cached bindings are cleared before
            // m_Name is, because the comparison needs the old name, and GL may hand out that same
            // name again.
            glDeleteBuffers(1, &m_Name);
            if (bindings.arrayBuffer == int(m_Name))
                bindings.arrayBuffer = 0;
            if (bindings.elementArrayBuffer == int(m_Name))
                bindings.elementArrayBuffer = 0;
            m_Name = 0;
        }
        glGenBuffers(1, &m_Name);
        BindBufferGL(bindings, target, m_Name);
        glBufferData(target, GLsizeiptr(size), data, usageMode != 0 ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        // Non-static storage created without data is filled by later writes, which then flush
        // explicitly. BeginWrite and EndWriteInProgress both read this flag, so it must not change
        // while a write is open.
        m_ExplicitFlush = data == nullptr && usageMode != 0;
        return;
    }
    // With usage and size unchanged and no data given, the current contents stay as they are.
    if (data == nullptr)
        return;
    // Offset 0 and size 0 open the whole buffer, and size equals m_Size here, so the copy fits
    // exactly.
    if (void* write = BeginWrite(bindings, 0, 0))
    {
        std::memcpy(write, data, size);
        EndWriteInProgress(bindings, true);
    }
}

void* GfxBufferGL::BeginWrite(BufferBindingsGL& bindings, size_t offset, size_t size)
{
    if (!HasStorage())
    {
        printf_console("GL: attempt to use null buffer\n");
        return nullptr;
    }
    if (m_WriteSize != 0)
        EndWriteInProgress(bindings, true);
    // Size 0 means the whole buffer and not the rest of it, so it passes the check below only with
    // offset 0: at offset 16 of 64 bytes, 64 exceeds the 48 left.
    if (size == 0)
        size = m_Size;
    // A range outside the buffer would write past its end.
    if (offset > m_Size || size > m_Size - offset || size == 0)
    {
        ErrorString("GL: buffer write outside the buffer");
        return nullptr;
    }
    m_WriteOffset = offset;
    m_WriteSize = size;
    if (m_Name == 0)
        return m_Memory.data() + offset;
    const GLenum target = GetTargetGL();
    BindBufferGL(bindings, target, m_Name);
    const LegacyFeaturesGL& features = GetLegacyFeaturesGL();
    const bool whole = offset == 0 && size == m_Size;
    // Explicit-flush mappings carry no invalidate bit, so the old contents are discarded here
    // instead. The caller must then fill the entire range, as closing the write flushes all of it.
    if (features.hasInvalidateSubdata && m_ExplicitFlush)
    {
        if (whole)
            glInvalidateBufferData(m_Name);
        else
            glInvalidateBufferSubData(m_Name, GLintptr(offset), GLsizeiptr(size));
    }
    void* pointer;
    if (!features.hasMapBufferRange)
    {
        // glMapBuffer maps from the start of the buffer, so the offset is added by hand, and only
        // to a pointer that is not null.
        uint8_t* mapped = static_cast<uint8_t*>(glMapBuffer(target, GL_WRITE_ONLY));
        pointer = mapped != nullptr ? mapped + offset : nullptr;
    }
    else
    {
        GLbitfield access = GL_MAP_WRITE_BIT;
        if (m_ExplicitFlush)
            access |= GL_MAP_FLUSH_EXPLICIT_BIT;
        else
            access |= whole ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_INVALIDATE_RANGE_BIT;
        pointer = glMapBufferRange(target, GLintptr(offset), GLsizeiptr(size), access);
    }
    // After a failed map no write is open, so a later EndWrite does not unmap a buffer that was
    // never mapped.
    if (pointer == nullptr)
        m_WriteOffset = m_WriteSize = 0;
    return pointer;
}

void GfxBufferGL::EndWrite(BufferBindingsGL& bindings)
{
    EndWriteInProgress(bindings, true);
}
