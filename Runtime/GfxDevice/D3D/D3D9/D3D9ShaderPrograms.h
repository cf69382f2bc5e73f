#pragma once
// The Direct3D 9 back-end's bound programs: the vertex and pixel program of
// the current draw with their per-draw matrix tables, the register caches
// of both stages, and the per-draw step that stores the built-in matrices a
// program reads and sends the changed registers. The device operations
// SetShadersThreadable, SetShaderPropertiesCopied, IsShaderActive,
// DestroyGpuProgram, DestroySubProgram, BeforeDrawCall and InvalidateState
// forward here. The thread that owns the graphics device.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9ShaderConstants.h"

// The first register (-1 unused) and rows of each per-draw matrix, in the
// order model-view-projection, model-view, object-to-world, world-to-object,
// transposed model-view, inverse-transposed model-view.
struct D3D9PerDrawMatrices
{
    int reg[kShaderPerDrawMatrixCount] = {-1, -1, -1, -1, -1, -1};
    int rows[kShaderPerDrawMatrixCount] = {};
    bool Any() const;
};
D3D9PerDrawMatrices GetD3D9PerDrawMatrices(const GpuProgramParameters& params);

class D3D9ShaderState
{
public:
    // One stage's program, its parameters and its value stream (all may be
    // null).
    struct Stage
    {
        GpuProgramD3D9* program = nullptr;
        const GpuProgramParameters* params = nullptr;
        const uint8_t* stream = nullptr;
        size_t size = 0;
    };
    // SetShaders: the vertex and pixel shaders set when they differ from the
    // current ones (null when a stage has none), the per-draw tables taken,
    // then each program's stream applied. Vertex programs bind textures only
    // with `vertexTextureFetch`.
    void SetShaders(IDirect3DDevice9* device, const Stage& vertex, const Stage& pixel, D3D9ConstantSink& constants,
                    D3D9TextureBindings& bindings, D3D9SamplerSink& samplers, bool hasMipBias, bool vertexTextureFetch);
    // BeforeDrawCall: each per-draw matrix a bound program reads, computed
    // once and stored in its stage's cache (transposed into rows, except the
    // transposed and inverse-transposed model-view, written as stored); then
    // both caches flushed, vertex first.
    void BeforeDrawCall(const Matrix4x4f& world, const Matrix4x4f& view, const Matrix4x4f& projection,
                        D3D9ConstantSink& constants);
    // InvalidateState: no shader known, every register unknown.
    void Invalidate();
    // DestroyGpuProgram / DestroySubProgram: the program is no stage's any
    // more, and its shader is no longer the current one.
    void Forget(const GpuProgramD3D9* program);
    bool IsShaderActive(int stage) const;

    // The program, parameters and stream of stage 1 (vertex) or 2 (pixel).
    const Stage& GetStage(int stage) const { return stage == 1 ? m_Vertex : m_Pixel; }
    ShaderConstantCacheD3D9& GetCache(int stage) { return stage == 1 ? m_VertexConstants : m_PixelConstants; }
    // How many per-draw matrices the last BeforeDrawCall computed.
    int GetComputedMatrixCount() const { return m_Computed; }

private:
    Stage m_Vertex;
    Stage m_Pixel;
    D3D9PerDrawMatrices m_VertexMatrices;
    D3D9PerDrawMatrices m_PixelMatrices;
    IDirect3DVertexShader9* m_CurrentVertex = nullptr;
    IDirect3DPixelShader9* m_CurrentPixel = nullptr;
    bool m_ShadersKnown = false;
    ShaderConstantCacheD3D9 m_VertexConstants;
    ShaderConstantCacheD3D9 m_PixelConstants;
    int m_Computed = 0;
};
