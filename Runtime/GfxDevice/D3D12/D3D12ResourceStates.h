#pragma once
// Resource states as the back-end uses them, and the maps that track them:
// the device-wide map (the state each resource is left in by the executed
// lists) and a list's own (the first state the list needs and the one it
// leaves). Buffers that shaders, the input assembler or index fetch read
// are in generic read; textures that shaders read are in the shader-resource
// state, the one whose layout vkd3d gives their shader views (generic read
// takes the general layout, which those views do not match). A depth target
// that a draw only tests against is in the depth-read state, bound through a
// read-only view: vkd3d runs a draw that writes neither depth nor stencil in
// a render pass of the read-only depth layout, the layout it gives that state.

#include "Compat/D3D12/D3D12.h"
#include "Runtime/GfxDevice/D3D12/D3D12DenseHashTable.h"

#include <cstdint>

enum : uint16_t
{
    kD3D12StateCommon = 0,
    kD3D12StateRenderTarget = 0x4,
    kD3D12StateUnorderedAccess = 0x8,
    kD3D12StateDepthWrite = 0x10,
    kD3D12StateDepthRead = 0x20,
    // Pixel and non-pixel shader resource.
    kD3D12StateShaderResource = 0xC0,
    kD3D12StateIndirectArgument = 0x200,
    kD3D12StateCopyDest = 0x400,
    kD3D12StateCopySource = 0x800,
    kD3D12StateResolveDest = 0x1000,
    kD3D12StateResolveSource = 0x2000,
    kD3D12StateGenericRead = 0xAC3,
};

struct D3D12ListResourceStates
{
    uint16_t first;
    uint16_t last;
};

using D3D12ResourceStateMap = DenseHashTable<ID3D12Resource*, uint16_t, D3D12PointerKeyTraits<ID3D12Resource*>>;
using D3D12ListResourceStateMap =
    DenseHashTable<ID3D12Resource*, D3D12ListResourceStates, D3D12PointerKeyTraits<ID3D12Resource*>>;

// One transition barrier over all subresources.
void RecordD3D12Transition(ID3D12GraphicsCommandList* list, ID3D12Resource* resource, uint16_t before, uint16_t after,
                           uint32_t subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
