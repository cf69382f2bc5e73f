/*
 * Binds a draw's vertex and pixel programs and feeds them the built-in matrices they read.
 * SetShaders sends changed shaders to the device, records which registers each program wants the
 * matrices in, and applies both value streams. BeforeDrawCall then computes just the wanted
 * matrices, stores them in the per-stage register caches and flushes those to the constant sink,
 * so it depends on the tables from the last SetShaders. Invalidate and Forget drop what is
 * believed about the device, so that later calls send it again.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9ShaderPrograms.h"

bool D3D9PerDrawMatrices::Any() const
{
    // Register 0 is a valid target, so only negative values count as unused.
    for (int r : reg)
        if (r >= 0)
            return true;
    return false;
}

D3D9PerDrawMatrices GetD3D9PerDrawMatrices(const GpuProgramParameters& params)
{
    D3D9PerDrawMatrices table;
    for (int i = 0; i < kShaderPerDrawMatrixCount; ++i)
    {
        const GpuProgramParameters::PerDrawMatrix& m = params.GetPerDrawMatrix(i);
        table.reg[i] = m.index;
        table.rows[i] = m.rows;
    }
    return table;
}

void D3D9ShaderState::SetShaders(IDirect3DDevice9* device, const Stage& vertex, const Stage& pixel,
                                 D3D9ConstantSink& constants, D3D9TextureBindings& bindings, D3D9SamplerSink& samplers,
                                 bool hasMipBias, bool vertexTextureFetch)
{
    IDirect3DVertexShader9* vs = vertex.program != nullptr ? vertex.program->GetVertexShader() : nullptr;
    IDirect3DPixelShader9* ps = pixel.program != nullptr ? pixel.program->GetPixelShader() : nullptr;
    // A shader is skipped only when the device's current one is known. After Invalidate or Forget
    // even a null shader is sent, because the remembered pointer proves nothing.
    if (device != nullptr && (!m_ShadersKnown || vs != m_CurrentVertex))
        device->SetVertexShader(vs);
    if (device != nullptr && (!m_ShadersKnown || ps != m_CurrentPixel))
        device->SetPixelShader(ps);
    m_CurrentVertex = vs;
    m_CurrentPixel = ps;
    // Without a device nothing was set, so the next call that has one must send both shaders.
    m_ShadersKnown = device != nullptr;
    m_VertexMatrices = vertex.program != nullptr && vertex.params != nullptr ? GetD3D9PerDrawMatrices(*vertex.params)
                                                                             : D3D9PerDrawMatrices();
    m_PixelMatrices = pixel.program != nullptr && pixel.params != nullptr ? GetD3D9PerDrawMatrices(*pixel.params)
                                                                          : D3D9PerDrawMatrices();
    // Stage holds raw pointers, so params and stream must outlive their use through GetStage.
    // BeforeDrawCall reads only the tables and caches.
    m_Vertex = vertex;
    m_Pixel = pixel;
    if (vertex.program != nullptr && vertex.params != nullptr)
        vertex.program->ApplyGpuProgram(*vertex.params, vertex.stream, vertex.size, m_VertexConstants, constants,
                                        bindings, samplers, hasMipBias, vertexTextureFetch);
    if (pixel.program != nullptr && pixel.params != nullptr)
        pixel.program->ApplyGpuProgram(*pixel.params, pixel.stream, pixel.size, m_PixelConstants, constants, bindings,
                                       samplers, hasMipBias, true);
}

namespace
{
// Rows of a column-major matrix (`transposed`), or its columns as stored.
void Registers(const Matrix4x4f& m, bool transposed, float out[16])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = transposed ? m.Get(r, c) : m.GetPtr()[r * 4 + c];
}
} // namespace

void D3D9ShaderState::BeforeDrawCall(const Matrix4x4f& world, const Matrix4x4f& view, const Matrix4x4f& projection,
                                     D3D9ConstantSink& constants)
{
    m_Computed = 0;
    if (m_VertexMatrices.Any() || m_PixelMatrices.Any())
    {
        // Column-vector order: world is applied first, then view, then projection.
        const Matrix4x4f modelView = view * world;
        for (int i = 0; i < kShaderPerDrawMatrixCount; ++i)
        {
            // A matrix that neither stage reads costs no multiplication or inversion; one that
            // both read is computed once and counted once.
            if (m_VertexMatrices.reg[i] < 0 && m_PixelMatrices.reg[i] < 0)
                continue;
            Matrix4x4f value;
            bool transposed = true;
            switch (i)
            {
            case 0:
                value = projection * modelView;
                break;
            case 1:
                value = modelView;
                break;
            case 2:
                value = world;
                break;
            case 3:
                Matrix4x4f::Invert_General3D(world, value);
                break;
            case 4:
                value = modelView;
                transposed = false;
                break;
            default:
                // Index 5. Sending the inverse's stored columns as registers yields the rows of
                // the inverse-transpose, so no separate transpose is needed.
                Matrix4x4f::Invert_Full(modelView, value);
                transposed = false;
                break;
            }
            ++m_Computed;
            float registers[16];
            Registers(value, transposed, registers);
            // The row count is clamped to 1..4 because `registers` holds four rows: 0 becomes 1, 3
            // stays 3, and 6 would become 4.
            if (m_VertexMatrices.reg[i] >= 0)
                m_VertexConstants.SetRegisters(m_VertexMatrices.reg[i], registers,
                                               std::min(4, std::max(1, m_VertexMatrices.rows[i])));
            if (m_PixelMatrices.reg[i] >= 0)
                m_PixelConstants.SetRegisters(m_PixelMatrices.reg[i], registers,
                                              std::min(4, std::max(1, m_PixelMatrices.rows[i])));
        }
    }
    // Outside the condition, so values pending in either cache go out even when no built-in matrix
    // is read.
    FlushD3D9Constants(m_VertexConstants, 1, constants);
    FlushD3D9Constants(m_PixelConstants, 2, constants);
}

// The stages and their matrix tables stay, so a following BeforeDrawCall still refills the matrix
// registers of the bound programs.
void D3D9ShaderState::Invalidate()
{
    m_ShadersKnown = false;
    m_CurrentVertex = nullptr;
    m_CurrentPixel = nullptr;
    m_VertexConstants.Invalidate();
    m_PixelConstants.Invalidate();
}

// Reads the program's shaders, so call it before the program is deleted. Clearing the flag matters
// because a later shader could get the same address and be mistaken for the current one. The flag
// covers both stages, so both shaders are sent again.
void D3D9ShaderState::Forget(const GpuProgramD3D9* program)
{
    if (program == nullptr)
        return;
    if (program->GetVertexShader() != nullptr && program->GetVertexShader() == m_CurrentVertex)
        m_ShadersKnown = false;
    if (program->GetPixelShader() != nullptr && program->GetPixelShader() == m_CurrentPixel)
        m_ShadersKnown = false;
    if (m_Vertex.program == program)
    {
        m_Vertex = Stage();
        m_VertexMatrices = D3D9PerDrawMatrices();
    }
    if (m_Pixel.program == program)
    {
        m_Pixel = Stage();
        m_PixelMatrices = D3D9PerDrawMatrices();
    }
}

// Looks at the program pointer alone: a program without parameters still counts as active, and a
// stage other than 1 or 2 is inactive.
bool D3D9ShaderState::IsShaderActive(int stage) const
{
    return stage == 1 ? m_Vertex.program != nullptr : stage == 2 ? m_Pixel.program != nullptr : false;
}
