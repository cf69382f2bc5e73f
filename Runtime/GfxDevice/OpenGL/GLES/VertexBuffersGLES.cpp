/*
 * Gives each device buffer a GPU buffer from the shared pool and routes the writes into it. The
 * GfxDeviceGLES methods check for null and forward to GLBufferGLES, where Update replaces the
 * contents in one call and BeginWrite and EndWrite bracket a write by the caller. With buffer
 * mapping the caller writes into mapped memory; otherwise it writes into m_Staging, which EndWrite
 * uploads. m_Size bounds the writes, so UpdateBuffer has to set it before the first BeginWrite.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/VertexBuffersGLES.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"

#include <algorithm>
#include <cstring>

GLBufferGLES::GLBufferGLES(GfxBufferKind kind) : GfxBuffer(kind)
{
    m_UsageClass = kind == kGfxBufferKindIndex ? kDataBufferStaticIndex : kDataBufferStaticVertex;
}

GLBufferGLES::~GLBufferGLES()
{
    ReleaseDeviceMemory();
}

void GLBufferGLES::ReleaseDeviceMemory()
{
    if (m_Gpu != nullptr)
        BufferPoolGLES::Get().Release(m_Gpu);
    m_Gpu = nullptr;
}

void GLBufferGLES::SetUsage(int newUsage)
{
    usage = newUsage;
    m_UsageMode = GfxBufferUsage(newUsage);
    // Usage 3 has its own class only for vertex buffers; an index buffer with usage 3 gets the
    // dynamic class.
    if (m_Kind == kGfxBufferKindIndex)
        m_UsageClass = newUsage == 0   ? kDataBufferStaticIndex
                       : newUsage == 2 ? kDataBufferStreamIndex
                                       : kDataBufferDynamicIndex;
    else
        m_UsageClass = newUsage == 0   ? kDataBufferStaticVertex
                       : newUsage == 2 ? kDataBufferStreamVertex
                       : newUsage == 3 ? kDataBufferVertexCopy
                                       : kDataBufferDynamicVertex;
}

void GLBufferGLES::EnsureGpuBuffer(size_t size)
{
    if (m_Gpu != nullptr && (m_Gpu->GetSize() < size || m_Gpu->IsBusy()))
        ReleaseDeviceMemory();
    if (m_Gpu == nullptr)
    {
        m_Gpu = BufferPoolGLES::Get().Acquire(size, m_UsageClass, false);
        if (m_UsageClass == kDataBufferVertexCopy)
            m_Gpu->EnsureSize(size);
    }
}

void GLBufferGLES::Update(const void* data, size_t size)
{
    m_Size = size;
    // An empty update keeps the GPU buffer but leaves m_Size at 0, so BeginWrite returns null
    // until a later update gives it a size.
    if (size == 0)
        return;
    EnsureGpuBuffer(size);
    m_Gpu->Upload(0, size, data);
}

void* GLBufferGLES::BeginWrite(size_t offset, size_t size)
{
    // Size 0 means the rest of the buffer: with m_Size 2048 and offset 1024 it becomes 1024.
    if (size == 0)
        size = m_Size > offset ? m_Size - offset : 0;
    if (size == 0 || offset + size > m_Size)
        return nullptr;
    if (GetGraphicsCaps().gl.hasMapBufferRange)
    {
        // A stream buffer keeps the GPU buffer it has, even a busy one, so that successive writes
        // append to the same storage. Other usages may switch to a different buffer here.
        if (!IsStream())
            EnsureGpuBuffer(offset + size);
        else if (m_Gpu == nullptr)
            EnsureGpuBuffer(m_Size);
        m_WriteOffset = offset;
        uint32_t access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT;
        // Past offset 0 the driver does not wait for the GPU, so the caller must append only to
        // bytes that no pending draw reads. A write at offset 0 stays synchronized.
        if (IsStream() && offset != 0)
            access |= GL_MAP_UNSYNCHRONIZED_BIT;
        void* at = m_Gpu->Map(offset, size, access);
        m_Mapped = at != nullptr;
        return at;
    }
    if (m_Staging.size() < m_Size)
        m_Staging.resize(m_Size);
    m_WriteOffset = offset;
    return m_Staging.data() + offset;
}

void GLBufferGLES::EndWrite(size_t bytesWritten)
{
    if (m_Mapped)
    {
        // The mapping asked for explicit flushes, so only the bytes reported as written are passed
        // on. The flush offset counts from the start of the mapped range, hence 0 and not
        // m_WriteOffset.
        m_Gpu->FlushMappedRange(0, bytesWritten);
        m_Gpu->Unmap();
        m_Mapped = false;
        return;
    }
    // Also reached after a failed map, where there is neither a mapping nor staged data to send.
    if (m_Staging.empty())
        return;
    // Clamps the count to what the staging copy holds past the write offset: with 8 staged bytes
    // and offset 2, a count of 10 becomes 6.
    bytesWritten = std::min(bytesWritten, m_Staging.size() - std::min(m_WriteOffset, m_Staging.size()));
    EnsureGpuBuffer(m_WriteOffset + bytesWritten);
    m_Gpu->Upload(m_WriteOffset, bytesWritten, m_Staging.data() + m_WriteOffset);
    // Swapping with an empty vector gives the memory back, which clear() would not. Other usages
    // keep the copy for their next write.
    if (usage == kGfxBufferUsageStatic)
        std::vector<uint8_t>().swap(m_Staging);
}

GfxBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    GLBufferGLES* buffer = QUELT_NEW(GLBufferGLES, kMemGfxDevice)(kGfxBufferKindIndex);
    RegisterBuffer(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    GLBufferGLES* buffer = QUELT_NEW(GLBufferGLES, kMemGfxDevice)(kGfxBufferKindVertex);
    RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, int usageMode, int, size_t size, const void* data, uint32_t)
{
    GLBufferGLES* gl = static_cast<GLBufferGLES*>(buffer);
    if (gl == nullptr)
        return;
    if (usageMode != gl->usage)
    {
        // The pooled buffer was acquired for the old usage class, so it goes back before SetUsage
        // changes the class for the next Acquire.
        gl->ReleaseDeviceMemory();
        gl->SetUsage(usageMode);
    }
    if (data == nullptr)
    {
        gl->SetSize(size);
        gl->EnsureGpuBuffer(size);
        return;
    }
    gl->Update(data, size);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    return buffer ? static_cast<GLBufferGLES*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer)
        static_cast<GLBufferGLES*>(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    QUELT_DELETE(static_cast<GLBufferGLES*>(buffer), kMemGfxDevice);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer == nullptr)
        return;
    if (DataBufferGLES* gpu = static_cast<GLBufferGLES*>(buffer)->GetGpuBuffer())
        m_Api.SetObjectLabel(0, gpu->GetName(), -1, name);
}
