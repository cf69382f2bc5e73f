#pragma once
// Every GL buffer of the OpenGL / OpenGL ES device is a DataBufferGLES: a
// buffer object of one usage kind whose storage is made lazily, stamped
// with the frames of its last (re)allocation, update and draw. Buffers the
// device lets go return to the BufferPoolGLES, which hands them out again
// for a request of the same kind and a similar size once the GPU is done
// with them, and deletes them after they lay idle a while. All of it on the
// thread that owns the device, through the current function table.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class BufferPoolGLES;

// Usage kinds; the GL usage hint and update target follow from them.
enum DataBufferUsageGLES
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex = 1,
    kDataBufferStreamVertex = 2,
    kDataBufferVertexCopy = 3,
    kDataBufferStaticIndex = 4,
    kDataBufferDynamicIndex = 5,
    kDataBufferStreamIndex = 6,
    kDataBufferStaticOther = 7,
    kDataBufferUniform = 8,
    kDataBufferStorage = 9,
    kDataBufferAtomicCounter = 10,
    kDataBufferUsageCount = 11,
};

// The GL usage hint of a kind; a kind out of range prints its error and
// gets GL_DYNAMIC_DRAW.
uint32_t GetDataBufferGLUsage(int usage);

class DataBufferGLES
{
public:
    // With allocate, the storage is made at once and zeroed.
    DataBufferGLES(BufferPoolGLES& pool, size_t size, int usage, bool allocate);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    void Recreate(size_t size, const void* data);
    void EnsureSize(size_t size);
    void Upload(size_t offset, size_t size, const void* data);
    // GL map bits; allocates first when needed.
    void* Map(size_t offset, size_t size, uint32_t access);
    void FlushMappedRange(size_t offset, size_t size);
    void Unmap();
    void CopyFrom(DataBufferGLES& source, size_t readOffset, size_t writeOffset, size_t size);
    // Zero from the start over size bytes.
    void Clear(size_t size);

    void RecordRender();
    void RecordUpdate();
    // Drawn within the last 4 frames.
    bool IsBusy() const;

    uint32_t GetName() const { return m_Name; }
    size_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    uint32_t GetGLUsage() const { return m_GLUsage; }
    bool IsAllocated() const { return m_Allocated; }
    uint32_t GetRenderFrame() const { return m_RenderFrame; }
    uint32_t GetUpdateFrame() const { return m_UpdateFrame; }
    // The pool lost the context: forget the name without a GL call.
    void ForgetName() { m_Name = 0; }

private:
    BufferPoolGLES& m_Pool;
    uint32_t m_Name = 0;
    size_t m_Size;
    int m_Usage;
    uint32_t m_GLUsage;
    bool m_Allocated = false;
    bool m_ReadOnlyMap = false;
    uint32_t m_AllocFrame = 0;
    uint32_t m_UpdateFrame = 0;
    uint32_t m_RenderFrame = 0;
};

class BufferPoolGLES
{
public:
    BufferPoolGLES() = default;
    ~BufferPoolGLES() { Destroy(); }
    BufferPoolGLES(const BufferPoolGLES&) = delete;
    BufferPoolGLES& operator=(const BufferPoolGLES&) = delete;

    // The process-wide pool, made on first use.
    static BufferPoolGLES& Get();
    // Deletes the process-wide pool's buffers with their GL buffers.
    static void DestroyGlobal();

    DataBufferGLES* Acquire(size_t size, int usage, bool zero);
    void Release(DataBufferGLES* buffer);
    void OnFrameEnd();
    // The context is gone: every buffer is freed without a GL call.
    void ResetAll();
    // Every buffer deleted with its GL buffer.
    void Destroy();

    uint32_t GetFrame() const { return m_Frame; }
    size_t GetFreeCount(int usage) const;
    size_t GetInFlightCount() const { return m_InFlight.size(); }

private:
    void InsertFree(DataBufferGLES* buffer);

    uint32_t m_Frame = 0;
    std::vector<DataBufferGLES*> m_InFlight;
    std::multimap<size_t, DataBufferGLES*> m_Free[kDataBufferUsageCount];
};
