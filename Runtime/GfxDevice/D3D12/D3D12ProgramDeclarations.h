#pragma once
// The kinds of view a DXBC program declares at its texture registers, read
// from the declarations of its shader chunk: what a slot left empty must
// hold, since a view of another kind is invalid there. Any thread.

#include <cstddef>
#include <cstdint>

// Bit i of each mask: register t<i> (t0 to t31) is declared of that kind.
struct D3D12DeclaredViews
{
    uint32_t texture2D = 0;
    uint32_t texture2DArray = 0;
    uint32_t cubes = 0;
    // Typed, raw and structured buffers alike; of them, the typed buffers
    // that read floats (float, unorm or snorm components).
    uint32_t buffers = 0;
    uint32_t floatBuffers = 0;
};

// False, with every mask empty, for bytes that are no DXBC container, or
// whose chunk table or shader chunk reaches past their end, or whose
// instructions do not fit the chunk. Registers past t31 are not recorded.
bool ReadD3D12DeclaredViews(const uint8_t* code, size_t size, D3D12DeclaredViews* out);
