#pragma once
// Device vertex and index buffer objects and the draw records that name
// them. A buffer belongs to the device that created it and is linked into
// that device's buffer list while it lives (GfxDevice::RegisterBuffer); only
// the thread that owns the device touches it.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexData.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

enum GfxBufferKind
{
    kGfxBufferKindVertex = 0,
    kGfxBufferKindIndex = 1,
    kGfxBufferKindCount = 2,
};

// The two links of a device's circular buffer list; a list head is a bare
// node linked to itself.
struct GfxBufferListNode
{
    GfxBufferListNode* prev = nullptr;
    GfxBufferListNode* next = nullptr;

    bool IsLinked() const { return next != nullptr; }
};

class GfxBuffer : public GfxBufferListNode
{
public:
    explicit GfxBuffer(GfxBufferKind kind) : m_Kind(kind) {}
    GfxBuffer(const GfxBuffer&) = delete;
    GfxBuffer& operator=(const GfxBuffer&) = delete;
    virtual ~GfxBuffer() {}
    // Whether the contents went with the device memory (a threaded client's
    // record after a device reset).
    virtual bool IsLost() const { return false; }
    // Gives the device memory back; the next UpdateBuffer makes it anew.
    virtual void ReleaseDeviceMemory() {}

    // Mesh rendering records share buffers between an old record still in
    // use and its private successor; the last holder deletes the buffer.
    void AddRecordHolder() { m_RecordHolders.fetch_add(1, std::memory_order_relaxed); }
    // True for the last holder, who deletes the buffer.
    bool ReleaseRecordHolder() { return m_RecordHolders.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    int GetRecordHolderCount() const { return m_RecordHolders.load(std::memory_order_acquire); }

    GfxBufferKind GetKind() const { return m_Kind; }
    GfxBufferUsage GetUsageMode() const { return m_UsageMode; }
    int GetTarget() const { return m_Target; }
    size_t GetBufferSize() const { return m_Size; }

protected:
    GfxBufferKind m_Kind;
    // From the last GfxDevice::UpdateBuffer.
    GfxBufferUsage m_UsageMode = kGfxBufferUsageStatic;
    int m_Target = 0;
    size_t m_Size = 0;
    std::atomic<int> m_RecordHolders{1};
};

// One vertex stream of a draw.
struct VertexStreamSource
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

// One draw range of GfxDevice::DrawBuffers.
struct DrawBuffersRange
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// A 32-byte channel layout: the key of device vertex declarations.
struct ChannelLayout
{
    ChannelInfo channels[kShaderChannelCount];

    bool operator<(const ChannelLayout& other) const { return VertexChannelLayoutLess(channels, other.channels); }
    bool operator==(const ChannelLayout& other) const
    {
        return std::memcmp(channels, other.channels, sizeof(channels)) == 0;
    }
};
static_assert(sizeof(ChannelLayout) == 32, "a channel layout is 32 bytes");
