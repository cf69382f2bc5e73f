#pragma once
// Pipeline state keys (plain bytes, zero-filled before their fields are
// set), their translation into Direct3D 12 descriptions, and creation.
// Device thread only.

#include "Compat/D3D12/D3D12.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxStateDescriptors.h"

#include <cstddef>
#include <cstdint>

class D3D12VertexDeclaration;

// A program's DXBC.
struct D3D12ProgramCode
{
    const void* code;
    size_t length;
};

enum : uint32_t
{
    kD3D12PipelineUserBackface = 1,
    kD3D12PipelineOddNegativeScale = 2,
    kD3D12PipelineInvertProjection = 4,
    kD3D12PipelineWireframe = 8,
    kD3D12PipelineVariantShift = 4,
    kD3D12PipelineVariantMask = 0x70,
};

struct D3D12GraphicsPipelineKey
{
    ID3D12RootSignature* rootSignature;
    const D3D12ProgramCode* vertex;
    const D3D12ProgramCode* pixel;
    const D3D12ProgramCode* geometry;
    const D3D12ProgramCode* hull;
    const D3D12ProgramCode* domain;
    uint32_t renderTargetFormats[8];
    uint32_t depthStencilFormat;
    uint32_t reserved; // keeps the pointers aligned without padding
    const D3D12VertexDeclaration* vertexDeclaration;
    const GfxBlendState* blend;
    const GfxRasterState* raster;
    const GfxDepthState* depth;
    const GfxStencilState* stencil;
    uint32_t sampleCount;
    uint32_t primitiveType; // GfxPrimitiveType
    float globalDepthBias;
    float globalSlopeDepthBias;
    int32_t forcedCullMode; // -1 none
    uint32_t flags;

    // Every byte zero, no forced cull mode, one sample.
    static D3D12GraphicsPipelineKey Make();
};
static_assert(sizeof(D3D12GraphicsPipelineKey) == 152, "no padding between the fields");

// The compute pipeline description itself.
using D3D12ComputePipelineKey = D3D12_COMPUTE_PIPELINE_STATE_DESC;

// `logicOps`: the device blends with logic operations.
D3D12_GRAPHICS_PIPELINE_STATE_DESC BuildD3D12GraphicsPipelineDesc(const D3D12GraphicsPipelineKey& key, bool logicOps);
D3D12_BLEND_DESC BuildD3D12BlendDesc(const GfxBlendState* blend, bool logicOps);
D3D12_RASTERIZER_DESC BuildD3D12RasterizerDesc(const GfxRasterState* raster, const D3D12GraphicsPipelineKey& key);
D3D12_DEPTH_STENCIL_DESC BuildD3D12DepthStencilDesc(const GfxDepthState* depth, const GfxStencilState* stencil);
// Whether a pipeline of these states writes its depth target: depth writes
// on, or the stencil test on with any bit of its write mask.
bool D3D12WritesDepthOrStencil(const GfxDepthState* depth, const GfxStencilState* stencil);
D3D12_PRIMITIVE_TOPOLOGY_TYPE D3D12TopologyType(uint32_t primitiveType, bool tessellated);
// What a draw sets with IASetPrimitiveTopology.
D3D_PRIMITIVE_TOPOLOGY D3D12DrawTopology(uint32_t primitiveType, bool tessellated);

// Null, with "d3d12: could not create a pipeline state object [%x]\n", on
// failure.
ID3D12PipelineState* CreateD3D12GraphicsPipelineState(ID3D12Device* device, const D3D12GraphicsPipelineKey& key,
                                                      bool logicOps);
ID3D12PipelineState* CreateD3D12ComputePipelineState(ID3D12Device* device, const D3D12ComputePipelineKey& key);
