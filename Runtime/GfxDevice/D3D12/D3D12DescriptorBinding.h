#pragma once
// Before a draw or dispatch the descriptors the programs need are copied
// from CPU-only heaps into fresh shader-visible descriptors, one table per
// stage and kind, as the root signature lays them out. Thread that owns the
// device.

#include "Runtime/GfxDevice/D3D12/D3D12CpuDescriptorAllocator.h"
#include "Runtime/GfxDevice/D3D12/D3D12RootSignature.h"

#include <cstdint>

class D3D12CommandListContext;
class D3D12DescriptorHeapBlock;

constexpr int kD3D12TextureSlots = 32;
constexpr int kD3D12SamplerSlots = 32;
constexpr int kD3D12ConstantBufferSlots = 16;
constexpr int kD3D12RandomWriteSlots = 16;

// A constant buffer's CPU copy; uploaded again whenever it is dirty or has
// no GPU address in this frame.
struct D3D12ConstantBufferRecord
{
    const void* data = nullptr;
    uint32_t size = 0;
    bool dirty = true;
    D3D12_GPU_VIRTUAL_ADDRESS gpuAddress = 0;
};

struct D3D12StageDescriptorSources
{
    D3D12_CPU_DESCRIPTOR_HANDLE views[kD3D12TextureSlots];
    ID3D12Resource* viewResources[kD3D12TextureSlots];
    D3D12_CPU_DESCRIPTOR_HANDLE samplers[kD3D12SamplerSlots];
    D3D12ConstantBufferRecord* constantBuffers[kD3D12ConstantBufferSlots];
    // Bit i: texture slot i holds a buffer's view, whose resource a draw
    // keeps in generic read; the other slots' resources are textures, put
    // in the shader-resource state.
    uint32_t bufferViews;
    // Bit i: texture slot i holds a cube's view.
    uint32_t cubeViews;
    // Bit i: the stage's program declares texture slot i a cube
    // (declaredCubes) or a 2D texture (declared2D). A slot whose view is
    // not of the declared kind reads as empty, through the null view of
    // that kind (a view of another kind is invalid there).
    uint32_t declaredCubes;
    uint32_t declared2D;
    // Slots declared 2D arrays or buffers (typed, raw or structured): a
    // slot of a declared kind that holds no resource reads the null view of
    // that kind.
    uint32_t declared2DArrays;
    uint32_t declaredBuffers;
    // Of those buffers, typed ones of floats: the empty float buffer.
    uint32_t declaredFloatBuffers;
    // The sampler slot the program reads texture slot i through (-1 none):
    // a slot that reads as empty takes the default sampler there too, not
    // the sampler of what the slot held (a shadow map's comparison sampler
    // on the empty view of another kind is not something the driver can
    // compile).
    int8_t declaredSamplers[kD3D12TextureSlots];
};

struct D3D12DescriptorSources
{
    D3D12StageDescriptorSources stages[kD3D12ShaderStageCount];
    D3D12_CPU_DESCRIPTOR_HANDLE randomWrites[kD3D12RandomWriteSlots];
    ID3D12Resource* randomWriteResources[kD3D12RandomWriteSlots];
    D3D12_CPU_DESCRIPTOR_HANDLE defaultSampler;

    // Every slot empty: the null views and `defaultSampler`.
    void Reset(const D3D12NullDescriptors& nulls, D3D12_CPU_DESCRIPTOR_HANDLE defaultSampler);
};

class D3D12DescriptorBinding
{
public:
    // Takes shader-visible room for the key's tables and sets the heaps
    // when they differ from the ones set on the list. False, with a
    // message, when no block can be had (the draw is then skipped).
    static bool BindDescriptorHeaps(D3D12CommandListContext& context, const D3D12RootSignatureKey& key,
                                    D3D12DescriptorHeapBlock** viewBlock, D3D12DescriptorHeapBlock** samplerBlock);
    // Copies and sets the tables; constant buffers are uploaded into the
    // context's upload pages (256-byte aligned) when dirty. False, with a
    // message, when a constant buffer cannot be uploaded.
    static bool BindDescriptorTables(D3D12CommandListContext& context, ID3D12Device* device, bool compute,
                                     const D3D12RootSignature& signature, const D3D12DescriptorSources& sources,
                                     const D3D12NullDescriptors& nulls, D3D12DescriptorHeapBlock* viewBlock,
                                     D3D12DescriptorHeapBlock* samplerBlock);
};
