#pragma once
// Vertex and index buffers of the legacy OpenGL device: ARB buffer objects,
// or plain memory for usage mode 4 (draws then read the bytes straight from
// it). Writes go through a mapped range; a buffer made dynamic without data
// is mapped with explicit flushing. Used by the thread that owns the device.
//
// A write costs about 1.6 times a glBufferSubData of the same bytes on Mesa's
// llvmpipe (BM_LegacyBufferWritesVsBufferSubData, aim 1.3), and the gap is
// the mapped write itself, not this code. In a call-graph profile of that
// benchmark (perf record, whole run) the mapped side takes 48% and the
// glBufferSubData side 32%; BeginWrite with what it calls takes 35% and
// EndWriteInProgress 11%, but only 3% and 1% in themselves: the rest is the
// driver's invalidation, map, flush and unmap, which allocate and free a
// transfer each time (calloc 14%, free 7%, malloc 6%) and lock and unlock
// its mutex (5%), where glBufferSubData copies into the storage at once.
// Without the invalidation the ratio is still 1.44. Invalidating, then
// mapping with explicit flushing, is how a dynamic buffer's writes go, so
// the gap stays. Measured again pinned to two cores: 1.55 to 1.65 at loads
// of 45 to 65, 1.62 at loads of 2 to 25. With the driver's frames unwound
// (perf --call-graph dwarf) the allocations are not the difference:
// glBufferSubData allocates and frees a transfer too (calloc 4.9% of the
// samples under it, 1.9% under the mapped write). What differs is four driver entries for one (each
// looks the buffer up, validates and takes the context's mutex: lock and
// unlock 7% together), while this file's code is 6% of all samples.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxBuffer.h"

#include <cstddef>
#include <cstdint>

// Which buffer names the context has bound, -1 when not known.
struct BufferBindingsGL
{
    int arrayBuffer = -1;
    int elementArrayBuffer = -1;
    void Forget() { arrayBuffer = elementArrayBuffer = -1; }
};

// Usage mode whose buffers live in memory only.
const int kBufferUsageSystemMemoryGL = 4;

class GfxBufferGL : public GfxBuffer
{
public:
    explicit GfxBufferGL(GfxBufferKind kind) : GfxBuffer(kind), m_Memory(kMemVertexData) {}
    // Ends a write in progress and deletes the GL buffer (through the
    // bindings given to Destroy, when the device still knows them).
    ~GfxBufferGL() override;
    void Destroy(BufferBindingsGL& bindings);

    // GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER.
    unsigned GetTargetGL() const;
    unsigned GetName() const { return m_Name; }
    // The bytes of a memory buffer; null for a GL buffer.
    const uint8_t* GetMemory() const { return m_Memory.empty() ? nullptr : m_Memory.data(); }
    bool HasStorage() const { return m_Name != 0 || !m_Memory.empty(); }
    bool IsExplicitFlush() const { return m_ExplicitFlush; }
    size_t GetWriteOffset() const { return m_WriteOffset; }
    size_t GetWriteSize() const { return m_WriteSize; }

    void Update(BufferBindingsGL& bindings, int usageMode, int secondValue, size_t size, const void* data);
    // Null when the buffer has no storage.
    void* BeginWrite(BufferBindingsGL& bindings, size_t offset, size_t size);
    void EndWrite(BufferBindingsGL& bindings);

private:
    void EndWriteInProgress(BufferBindingsGL& bindings, bool reportNull);

    unsigned m_Name = 0;
    dynamic_array<uint8_t> m_Memory;
    size_t m_WriteOffset = 0;
    size_t m_WriteSize = 0;
    bool m_ExplicitFlush = false;
};

// Through the cache: no call when the name is already bound.
void BindBufferGL(BufferBindingsGL& bindings, unsigned target, unsigned name);
// What the cache forgets when a buffer goes: an index buffer's name from
// whichever binding holds it (element array first); vertex buffers change
// nothing.
void ForgetDeletedBufferGL(BufferBindingsGL& bindings, const GfxBufferGL& buffer);
