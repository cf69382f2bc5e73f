#pragma once
// The client's own records of device objects that the real device makes
// later, on the worker. Callers hold the record's address as the object; the
// worker fills the real field when it replays the creating command and reads
// it on every later use. Main thread, except the real field.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxStateDescriptors.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/VertexWriters.h"

class GfxClientBuffer final : public GfxBuffer
{
public:
    explicit GfxClientBuffer(GfxBufferKind kind) : GfxBuffer(kind) {}
    bool IsLost() const override { return lost; }
    // The real device gives its own memory back itself.
    void ReleaseDeviceMemory() override { lost = true; }
    void SetUpdate(int usageMode, int target, size_t size)
    {
        m_UsageMode = GfxBufferUsage(usageMode);
        m_Target = target;
        m_Size = size;
    }

    void* staging = nullptr;
    size_t writeOffset = 0;
    size_t writeSize = 0;
    GfxBuffer* real = nullptr;
    bool lost = false;
};

struct GfxClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* real;
    int32_t zero;
    // 0 redrawn in full, 1 cleared while bound, 2 drawn to while bound, 3
    // touched and unbound since.
    int32_t restoreState;
};
static_assert(sizeof(GfxClientRenderSurface) == 48, "the client's surface records are 48 bytes");

inline GfxClientRenderSurface* AsClientSurface(RenderSurfaceHandle handle)
{
    return static_cast<GfxClientRenderSurface*>(handle.object);
}
inline RenderSurfaceBase* RealSurface(RenderSurfaceHandle handle)
{
    return handle.object != nullptr ? AsClientSurface(handle)->real : nullptr;
}

class GfxClientVertexDeclaration final : public VertexDeclaration
{
public:
    VertexDeclaration* real = nullptr;
    bool created = false;
};

inline VertexDeclaration* RealDeclaration(VertexDeclaration* declaration)
{
    return declaration != nullptr ? static_cast<GfxClientVertexDeclaration*>(declaration)->real : nullptr;
}
inline GfxBuffer* RealBuffer(GfxBuffer* buffer)
{
    return buffer != nullptr ? static_cast<GfxClientBuffer*>(buffer)->real : nullptr;
}

// One record per state kind: the descriptor and the real state object. Its
// address is the state object that callers get.
template <class Desc, class Device> struct GfxClientState
{
    Desc desc;
    Device* real = nullptr;
};
typedef GfxClientState<GfxBlendState, DeviceBlendState> GfxClientBlendState;
typedef GfxClientState<GfxDepthState, DeviceDepthState> GfxClientDepthState;
typedef GfxClientState<GfxStencilState, DeviceStencilState> GfxClientStencilState;
typedef GfxClientState<GfxRasterState, DeviceRasterState> GfxClientRasterState;

template <class Device, class Desc> Device* AsDeviceState(GfxClientState<Desc, Device>* record)
{
    return reinterpret_cast<Device*>(record);
}
template <class Record, class Device> Device* RealState(const Device* state)
{
    return state != nullptr ? reinterpret_cast<const Record*>(state)->real : nullptr;
}

// The release of a dynamic geometry chunk as the stream carries it; its
// vertices and indices follow as streamed data.
struct GfxDynamicChunkReleaseRecord
{
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t topology;
    DynamicGeometryChunkHandle chunk;
};
static_assert(sizeof(GfxDynamicChunkReleaseRecord) == 40, "the chunk release record");

// The draw of a dynamic geometry chunk as the stream carries it.
struct GfxDynamicChunkDrawRecord
{
    uint8_t channels[sizeof(ChannelAssigns)];
    uint32_t channelMask;
    VertexDeclaration* declaration;
    DynamicGeometryChunkHandle chunk;
    DynamicGeometrySubRange subRange;
    uint32_t hasSubRange;
};

// The start of a dynamic batch as the stream carries it.
struct GfxDynamicBatchBeginRecord
{
    uint8_t channels[sizeof(ChannelAssigns)];
    uint32_t channelMask;
    uint32_t stride;
    VertexDeclaration* declaration;
    uint64_t maxVertices;
    uint64_t maxIndices;
    uint32_t topology;
};

// One mesh of a dynamic batch: the vertex and index data stay the mesh's, kept
// alive by the shared-data reference the batch hands over after it.
struct GfxDynamicBatchMeshRecord
{
    Matrix4x4f matrix;
    VertexBufferData data;
    uint32_t firstVertex;
    uint32_t vertexCount;
    const uint16_t* indices;
    uint32_t indexCount;
    uint32_t transformFlags;
};
static_assert(alignof(GfxDynamicBatchBeginRecord) <= 8 && alignof(GfxDynamicBatchMeshRecord) <= 8,
              "the batch records fit the stream's 8-byte alignment");
