/*
 * Wraps GL buffer objects and recycles them through a pool that counts frames. A buffer stamps its
 * draws and updates with the pool's frame number, and the pool compares the draw stamp with the
 * current frame to decide when the buffer may be reused or deleted. Released buffers wait in the
 * in-flight list until four frames have passed since their last draw, then sit in a free list
 * sorted by size, one list per usage kind. OnFrameEnd has to run once per frame, or nothing leaves
 * the in-flight list. GL work goes through gCurrentGLFunctions, by direct state access where the
 * capabilities offer it and by binding otherwise.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"

#include <algorithm>
#include <cstring>

namespace
{
// Dereferenced without a test, so a function table must be set before any call that reaches GL;
// the destructor checks for one itself.
GLFunctionsGLES& Functions()
{
    return *gCurrentGLFunctions;
}

bool UseDSA()
{
    return GetGraphicsCaps().gl.hasDirectStateAccess;
}

// Every kind is written through the vertex-buffer target: GL lets any
// buffer object be filled there, and the binding is cached.
void BindForUpdate(GLFunctionsGLES& f, GLuint name)
{
    f.BindVertexBuffer(name);
}
} // namespace

uint32_t GetDataBufferGLUsage(int usage)
{
    switch (usage)
    {
    case kDataBufferStaticVertex:
    case kDataBufferStaticIndex:
    case kDataBufferStaticOther:
        return GL_STATIC_DRAW;
    case kDataBufferDynamicVertex:
    case kDataBufferDynamicIndex:
    case kDataBufferUniform:
    case kDataBufferStorage:
    case kDataBufferAtomicCounter:
        return GL_DYNAMIC_DRAW;
    case kDataBufferStreamVertex:
    case kDataBufferStreamIndex:
        return GL_STREAM_DRAW;
    case kDataBufferVertexCopy:
        return GL_STATIC_COPY;
    default:
        printf_console("ERROR: Invalid DataBufferGLES usage: %d", usage);
        return GL_DYNAMIC_DRAW;
    }
}

DataBufferGLES::DataBufferGLES(BufferPoolGLES& pool, size_t size, int usage, bool allocate)
    : m_Pool(pool), m_Size(size), m_Usage(usage), m_GLUsage(GetDataBufferGLUsage(usage))
{
    // Never drawn: not busy, and idle from now on.
    m_RenderFrame = pool.GetFrame() - 4;
    m_UpdateFrame = pool.GetFrame();
    if (allocate)
    {
        // Storage specified with null data has undefined contents, so the clear has to follow.
        Recreate(size, nullptr);
        Clear(size);
    }
}

DataBufferGLES::~DataBufferGLES()
{
    // A name of 0 means that no GL object was made or that ForgetName dropped it; either way there
    // is nothing to delete.
    if (m_Name != 0 && gCurrentGLFunctions != nullptr)
        Functions().DeleteBuffer(m_Name);
}

// Keeps the buffer's name and replaces its storage, so earlier contents are lost; with null data
// the new contents are undefined.
void DataBufferGLES::Recreate(size_t size, const void* data)
{
    GLFunctionsGLES& f = Functions();
    if (m_Name == 0)
    {
        // Direct state access calls need an existing object. glGenBuffers only reserves a name,
        // which becomes an object when first bound, as the other path does below.
        if (UseDSA())
            f.glCreateBuffers(1, &m_Name);
        else
            f.glGenBuffers(1, &m_Name);
    }
    if (UseDSA())
        f.glNamedBufferData(m_Name, GLsizeiptr(size), data, m_GLUsage);
    else
    {
        BindForUpdate(f, m_Name);
        f.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), data, m_GLUsage);
    }
    m_Size = size;
    m_Allocated = true;
    m_AllocFrame = m_Pool.GetFrame();
}

void DataBufferGLES::EnsureSize(size_t size)
{
    // Growing goes through Recreate and does not carry the old contents over; an allocated buffer
    // that is large enough is left alone.
    if (!m_Allocated || m_Size < size)
        Recreate(size, nullptr);
}

void DataBufferGLES::Upload(size_t offset, size_t size, const void* data)
{
    if (!m_Allocated)
    {
        // A first write that covers the whole buffer hands its data to the allocation and saves a
        // second call. A partial one allocates first: 8 bytes at offset 16 of a 64-byte buffer
        // make 64 bytes, then fill 8. Once storage exists, it is not grown here, so the range must
        // fit in it.
        if (offset == 0 && size == m_Size)
        {
            Recreate(size, data);
            RecordUpdate();
            return;
        }
        Recreate(std::max(m_Size, offset + size), nullptr);
    }
    if (data != nullptr && size > 0)
    {
        GLFunctionsGLES& f = Functions();
        if (UseDSA())
            f.glNamedBufferSubData(m_Name, GLintptr(offset), GLsizeiptr(size), data);
        else
        {
            BindForUpdate(f, m_Name);
            f.glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(size), data);
        }
    }
    RecordUpdate();
}

void* DataBufferGLES::Map(size_t offset, size_t size, uint32_t access)
{
    if (!m_Allocated)
        Recreate(std::max(m_Size, offset + size), nullptr);
    // Remembered for Unmap, which leaves the update stamp alone after a map that could only read.
    m_ReadOnlyMap = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    GLFunctionsGLES& f = Functions();
    if (UseDSA())
        return f.glMapNamedBufferRange(m_Name, GLintptr(offset), GLsizeiptr(size), access);
    BindForUpdate(f, m_Name);
    return f.glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(size), access);
}

// GL counts this offset from the start of the mapped range, not of the buffer, and accepts the
// call only for a range mapped with GL_MAP_FLUSH_EXPLICIT_BIT.
void DataBufferGLES::FlushMappedRange(size_t offset, size_t size)
{
    if (!GetGraphicsCaps().gl.hasMapBufferRange)
        return;
    GLFunctionsGLES& f = Functions();
    if (UseDSA())
        f.glFlushMappedNamedBufferRange(m_Name, GLintptr(offset), GLsizeiptr(size));
    else
    {
        BindForUpdate(f, m_Name);
        f.glFlushMappedBufferRange(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(size));
    }
}

void DataBufferGLES::Unmap()
{
    GLFunctionsGLES& f = Functions();
    if (UseDSA())
        f.glUnmapNamedBuffer(m_Name);
    else
    {
        BindForUpdate(f, m_Name);
        f.glUnmapBuffer(GL_ARRAY_BUFFER);
    }
    if (!m_ReadOnlyMap)
        RecordUpdate();
    m_ReadOnlyMap = false;
}

void DataBufferGLES::CopyFrom(DataBufferGLES& source, size_t readOffset, size_t writeOffset, size_t size)
{
    EnsureSize(writeOffset + size);
    GLFunctionsGLES& f = Functions();
    if (UseDSA())
        f.glCopyNamedBufferSubData(source.m_Name, m_Name, GLintptr(readOffset), GLintptr(writeOffset),
                                   GLsizeiptr(size));
    else
    {
        // The copy targets leave the vertex-buffer binding, which is cached, untouched. The source
        // must already have storage, as only the destination is allocated here.
        f.glBindBuffer(GL_COPY_READ_BUFFER, source.m_Name);
        f.glBindBuffer(GL_COPY_WRITE_BUFFER, m_Name);
        f.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(readOffset), GLintptr(writeOffset),
                              GLsizeiptr(size));
        f.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        f.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    RecordUpdate();
}

void DataBufferGLES::Clear(size_t size)
{
    GLFunctionsGLES& f = Functions();
    const GLCaps& gl = GetGraphicsCaps().gl;
    const GLuint zero = 0;
    // Clamped to the buffer and cut to whole 32-bit words, the unit of a GL_R32UI clear: 10 gives
    // 8, and less than 4 does nothing.
    size = std::min(size, m_Size) & ~size_t(3);
    if (size == 0)
        return;
    if (UseDSA() && f.glClearNamedBufferSubData)
        f.glClearNamedBufferSubData(m_Name, GL_R32UI, 0, GLsizeiptr(size), GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    else if (gl.hasClearBuffer && f.glClearBufferSubData)
    {
        BindForUpdate(f, m_Name);
        f.glClearBufferSubData(GL_ARRAY_BUFFER, GL_R32UI, 0, GLsizeiptr(size), GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    }
    else if (gl.hasMapBufferRange)
    {
        if (void* at = Map(0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT))
            std::memset(at, 0, size);
        Unmap();
    }
}

void DataBufferGLES::RecordRender()
{
    m_RenderFrame = m_Pool.GetFrame();
}

void DataBufferGLES::RecordUpdate()
{
    m_UpdateFrame = m_Pool.GetFrame();
}

bool DataBufferGLES::IsBusy() const
{
    // Unsigned subtraction wraps, so a buffer made at frame 0 with the stamp 0 - 4 = 4294967292
    // still has age 4 and is not busy.
    return m_Pool.GetFrame() - m_RenderFrame < 4;
}

namespace
{
BufferPoolGLES* gPool = nullptr;
}

BufferPoolGLES& BufferPoolGLES::Get()
{
    if (gPool == nullptr)
        gPool = new BufferPoolGLES();
    return *gPool;
}

// Buffers still held by callers keep a reference to the pool, so they must not record, allocate or
// ask IsBusy after this.
void BufferPoolGLES::DestroyGlobal()
{
    delete gPool;
    gPool = nullptr;
}

// The caller owns the result until it goes back through Release. Without zero, a new buffer has no
// storage yet and a reused one keeps its old contents.
DataBufferGLES* BufferPoolGLES::Acquire(size_t size, int usage, bool zero)
{
    if (usage < 0 || usage >= kDataBufferUsageCount)
        return new DataBufferGLES(*this, size, usage, zero);
    auto& list = m_Free[usage];
    auto found = list.lower_bound(size);
    // lower_bound gives the smallest buffer that fits, taken only below twice the request: for
    // 1000 bytes, 1999 is reused and 2000 is not. A request of 0 always gets a new buffer.
    if (found == list.end() || found->first >= 2 * size)
        return new DataBufferGLES(*this, size, usage, zero);
    DataBufferGLES* buffer = found->second;
    list.erase(found);
    if (zero)
        buffer->Clear(buffer->GetSize());
    return buffer;
}

void BufferPoolGLES::InsertFree(DataBufferGLES* buffer)
{
    const int usage = buffer->GetUsage();
    // A kind out of range has no free list, so its buffer is deleted instead of kept.
    if (usage < 0 || usage >= kDataBufferUsageCount)
    {
        delete buffer;
        return;
    }
    m_Free[usage].emplace(buffer->GetSize(), buffer);
}

void BufferPoolGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    if (m_Frame - buffer->GetRenderFrame() > 3)
        InsertFree(buffer);
    else
        m_InFlight.push_back(buffer);
}

void BufferPoolGLES::OnFrameEnd()
{
    ++m_Frame;
    for (size_t i = 0; i < m_InFlight.size();)
    {
        DataBufferGLES* buffer = m_InFlight[i];
        if (m_Frame - buffer->GetRenderFrame() >= 4)
        {
            // The last entry fills the gap, and i stays put so that the moved entry is checked
            // too.
            m_InFlight[i] = m_InFlight.back();
            m_InFlight.pop_back();
            InsertFree(buffer);
        }
        else
            ++i;
    }
    if (m_Frame % 10 != 0)
        return;
    for (auto& list : m_Free)
        for (auto it = list.begin(); it != list.end();)
        {
            DataBufferGLES* buffer = it->second;
            const uint64_t idle = m_Frame - buffer->GetRenderFrame();
            // Larger buffers are given up sooner. 6000 bytes add 1 and go after 58 idle frames,
            // 100 bytes add 0 and go after 59, and from 300000 bytes the term stays at 50, so 9
            // are enough.
            const uint64_t sizeTerm = std::min<uint64_t>(50, uint64_t(buffer->GetSize()) * 50 / 300000);
            if (idle + sizeTerm >= 59)
            {
                delete buffer;
                it = list.erase(it);
            }
            else
                ++it;
        }
}

void BufferPoolGLES::ResetAll()
{
    for (DataBufferGLES* buffer : m_InFlight)
    {
        // Without a name the destructor makes no GL call; the old name means nothing once its
        // context is gone.
        buffer->ForgetName();
        delete buffer;
    }
    m_InFlight.clear();
    for (auto& list : m_Free)
    {
        for (auto& entry : list)
        {
            entry.second->ForgetName();
            delete entry.second;
        }
        list.clear();
    }
}

// Deleting a buffer deletes its GL object, so the context should still be current. The frame count
// is kept and the pool can be used again.
void BufferPoolGLES::Destroy()
{
    for (DataBufferGLES* buffer : m_InFlight)
        delete buffer;
    m_InFlight.clear();
    for (auto& list : m_Free)
    {
        for (auto& entry : list)
            delete entry.second;
        list.clear();
    }
}

size_t BufferPoolGLES::GetFreeCount(int usage) const
{
    return usage >= 0 && usage < kDataBufferUsageCount ? m_Free[usage].size() : 0;
}
