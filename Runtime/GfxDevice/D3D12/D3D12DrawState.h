#pragma once
// The device's pending draw state: programs and their slots, the requested
// viewport and scissor, and the pending block whose bytes a command list is
// given only when they differ from what it was last given. Thread that owns
// the device.

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorBinding.h"
#include "Runtime/GfxDevice/D3D12/D3D12PipelineState.h"
#include "Runtime/GfxDevice/D3D12/D3D12RootSignature.h"

#include <cstdint>

class D3D12GpuProgram;
class GpuProgramParameters;
struct D3D12RenderSurface;

enum : uint32_t
{
    kD3D12BlockScissor = 1,
    kD3D12BlockSRGBWrite = 2,
};

// Compared byte-wise: zero-filled before any field is set.
struct D3D12RenderTargetSet
{
    D3D12RenderSurface* color[8];
    D3D12RenderSurface* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t reserved;
};

struct D3D12PendingBlock
{
    D3D12RootSignatureKey countKey;
    D3D12GraphicsPipelineKey key;
    D3D12RenderTargetSet targets;
    int32_t viewport[4];
    int32_t scissor[4];
    int32_t stencilRef;
    uint32_t flags;
};

constexpr int kD3D12BoundVertexStreams = 8;

// What a command list was last given.
struct D3D12BoundGraphicsState
{
    D3D12PendingBlock block;
    D3D12RootSignature* rootSignature;
    ID3D12PipelineState* pipelineState;
    // Which list, and which recording of it.
    const void* context;
    uint64_t generation;
    bool targetsBound;
    // The depth target is bound through its read-only view.
    bool depthReadOnly;
    // The input assembler's buffers (slots 0 to vertexViewCount - 1) and
    // topology, compared byte-wise: the Vulkan layer records a command for
    // each one set.
    uint32_t vertexViewCount;
    D3D12_VERTEX_BUFFER_VIEW vertexViews[kD3D12BoundVertexStreams];
    D3D12_INDEX_BUFFER_VIEW indexView;
    uint32_t topology;
};

// What each slot of the sources holds: a texture id (-1 none) and, for a
// texture slot, a compute buffer id (0 none).
struct D3D12StageSlotIds
{
    int32_t textures[kD3D12TextureSlots];
    int32_t samplers[kD3D12SamplerSlots];
    uint32_t buffers[kD3D12TextureSlots];
};

constexpr int kD3D12DrawRandomWriteSlots = 8;

struct D3D12DrawState
{
    D3D12GpuProgram* programs[kD3D12ShaderStageCount];
    const GpuProgramParameters* params[kD3D12ShaderStageCount];
    D3D12DescriptorSources sources;
    D3D12StageSlotIds slotIds[kD3D12ShaderStageCount];
    // The random-write slots' texture and compute buffer ids (0 none); their
    // views are the sources' random-write views. Set by any binding.
    uint32_t randomWriteTextures[kD3D12DrawRandomWriteSlots];
    uint32_t randomWriteBuffers[kD3D12DrawRandomWriteSlots];
    bool randomWritesActive;
    RectT<int> requestedViewport;
    RectT<int> requestedScissor;
    D3D12PendingBlock pending;
};

// Primitives of `count` indices or vertices of the topology.
uint32_t D3D12PrimitiveCount(GfxPrimitiveType topology, uint32_t count);
