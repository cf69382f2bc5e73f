#pragma once
// The back-end's internal blit: a shader-resource view drawn over the whole
// viewport of the bound targets with the two built-in programs
// (D3D11BlitPrograms.h), for grabs between formats and the presentation of
// an intermediate back buffer. The quad is drawn directly on the immediate
// context from a small vertex buffer and input layout of the blit's own, so
// that it needs nothing of the device object; the device object joins
// through D3D11BlitHost (its state operations and what it must forget after
// the blit bound things behind its back). Module-level resources made on
// first use, released by CleanupD3D11. The thread that owns the device.

#include "Compat/D3D11/D3D11.h"

#include <cstddef>
#include <cstdint>

// What the device object does around a blit. Without one the blit makes and
// sets state objects of its own and puts the context's blend, depth-stencil
// and rasterizer objects back afterwards.
class D3D11BlitHost
{
public:
    virtual ~D3D11BlitHost() = default;
    // Once, when the blit's vertex program is made: its input signature
    // interned in the device's vertex declaration cache.
    virtual void InternInputSignature(const uint8_t* bytecode, size_t size) = 0;
    // Blend (all channels written, one/zero, add), depth (no write, always)
    // and raster (cull off, no bias) through the device's state operations,
    // applied to the context now.
    virtual void SetBlitStates() = 0;
    // The blit set its shaders, input layout, topology, vertex buffer 0 and
    // the view and sampler of pixel slot 0 on the context: forget the bound
    // programs, parameter sets and applied shaders of stages 1 to 5 and the
    // applied topology and input layout, and make the blit vertex program's
    // signature the current input signature.
    virtual void ForgetBindings() = 0;
    // The texture store's built-in sampler `kind` (0 point, 1 bilinear; both
    // clamp); the fragment stage's texture and sampler entries of slot 0 set
    // to -1 and the store's sampler binding of slot 0 forgotten. Null: the
    // blit uses a sampler of its own.
    virtual ID3D11SamplerState* SlotZeroSampler(int kind) = 0;
    // Grabs: the device's scissor off (answers whether it was on), and its
    // scissor rectangle set again afterwards.
    virtual bool DisableScissor() = 0;
    virtual void RestoreScissor() = 0;
};

enum D3D11BlitFilter
{
    kD3D11BlitPoint = 0,
    kD3D11BlitBilinear = 1,
};

// Draws `view` over the whole viewport: the viewport's bottom-left corner
// shows (s0, t0), its top-right (s1, t1) (texture coordinates, v down), at
// depth 0.1, point or bilinear sampled with clamping; pixel slot 0 is null
// again afterwards. On first use makes the programs; a failure logs "d3d11:
// failed to create internal blit vertex shader, HR=%x" (or "pixel shader")
// as an error and ends the blit, and the next blit tries again. False when
// nothing was drawn.
bool BlitQuadD3D11(float s0, float t0, float s1, float t1, ID3D11ShaderResourceView* view, D3D11BlitHost* host,
                   D3D11BlitFilter filter = kD3D11BlitPoint);
// Releases the blit's programs, layout, vertex buffer and state objects.
void ReleaseD3D11InternalBlit();
// Tests: the programs made so far (null before the first blit).
ID3D11VertexShader* GetD3D11BlitVertexShaderForTests();
// Tests: other program blobs (null: the built-in one), the made programs
// released.
void SetD3D11BlitProgramsForTests(const uint8_t* vertex, size_t vertexSize, const uint8_t* pixel, size_t pixelSize);
