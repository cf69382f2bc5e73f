/*
 * Gathers the programs and transforms set between draws and brings the context up to date just
 * before each draw. The setters only store values; BeforeDrawCall applies the pending states, sets
 * the shaders that changed, writes the matrices the bound programs ask for and uploads the
 * constant buffers last. Shaders are compared with those last applied, so a shader set on the
 * context by other code must be reported through ForgetAppliedShader or Invalidate.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ShaderBinding.h"

namespace
{
// Every offset here is the default -1, so a stage without a program can point at this table and
// the matrix loops need no null test.
const D3D11MatrixEntry kAbsentEntries[kD3D11BuiltinMatrixCount] = {};
// The order in which the matrices are computed.
const int kMatrixOrder[kD3D11BuiltinMatrixCount] = {
    kD3D11MatrixMVP,   kD3D11MatrixModelView,   kD3D11MatrixModelViewTranspose, kD3D11MatrixModelViewInvTrans,
    kD3D11MatrixWorld, kD3D11MatrixWorldInverse};
} // namespace

void ShaderBindingD3D11::SetStageProgram(int stage, const D3D11StageProgram* program)
{
    if (stage >= 1 && stage < kStages)
        m_Programs[stage] = program;
}

bool ShaderBindingD3D11::IsShaderActive(int stage) const
{
    return stage >= 1 && stage < kStages && m_Programs[stage] != nullptr;
}

void ShaderBindingD3D11::ForgetProgram(const D3D11StageProgram* program)
{
    // The applied shader is left as it is; the next draw sees the difference and sets null on the
    // stage.
    for (int stage = 1; stage < kStages; ++stage)
        if (m_Programs[stage] == program)
            m_Programs[stage] = nullptr;
}

void ShaderBindingD3D11::SetWorldMatrix(const Matrix4x4f& world)
{
    m_World = world;
    m_WorldDirty = true;
}

void ShaderBindingD3D11::SetViewMatrix(const Matrix4x4f& view)
{
    m_View = view;
    m_ViewDirty = true;
}

const Matrix4x4f& ShaderBindingD3D11::GetWorldViewMatrix()
{
    // The product is worked out only when asked for after a change, so several setter calls before
    // a draw cost one multiplication. Both matrices start as identity, which is why the flags can
    // start clear.
    if (m_WorldDirty || m_ViewDirty)
    {
        MultiplyMatrices4x4(&m_View, &m_World, &m_WorldView);
        m_WorldDirty = m_ViewDirty = false;
    }
    return m_WorldView;
}

void ShaderBindingD3D11::BeforeDrawCall()
{
    m_States.ApplyDepthStencilState();
    m_States.ApplyRasterState();
    const Matrix4x4f& worldView = GetWorldViewMatrix();

    const D3D11MatrixEntry* entries[kStages];
    D3D11Object* shaders[kStages] = {};
    for (int stage = 0; stage < kStages; ++stage)
        entries[stage] = kAbsentEntries;
    for (int stage = 1; stage < kStages; ++stage)
        if (m_Programs[stage])
        {
            entries[stage] = m_Programs[stage]->matrices;
            shaders[stage] = m_Programs[stage]->shader;
        }
    for (int stage = 1; stage < kStages; ++stage)
        if (shaders[stage] != m_AppliedShaders[stage])
        {
            m_Api.SetShader(stage, shaders[stage]);
            m_AppliedShaders[stage] = shaders[stage];
        }

    m_ComputedMatrices = 0;
    for (int which : kMatrixOrder)
    {
        bool used = false;
        // Skips matrices no stage reads, which saves the inversions in particular.
        for (int stage = 1; stage < kStages; ++stage)
            used = used || entries[stage][which].offset >= 0;
        if (!used)
            continue;
        Matrix4x4f m;
        switch (which)
        {
        case kD3D11MatrixMVP:
            MultiplyMatrices4x4(&m_Projection, &worldView, &m);
            break;
        case kD3D11MatrixModelView:
            m = worldView;
            break;
        case kD3D11MatrixModelViewTranspose:
            m = worldView;
            m.Transpose();
            break;
        case kD3D11MatrixModelViewInvTrans:
            // The full inverse is needed here, as world-view may be any 4x4 matrix; world alone is
            // inverted below as an affine one.
            Matrix4x4f::Invert_Full(worldView, m);
            m.Transpose();
            break;
        case kD3D11MatrixWorld:
            m = m_World;
            break;
        default:
            Matrix4x4f::Invert_General3D(m_World, m);
            break;
        }
        ++m_ComputedMatrices;
        // A matrix read by both the vertex and the pixel stage is computed once and written twice,
        // each time to that program's own buffer and offset.
        for (int stage = 1; stage < kStages; ++stage)
        {
            const D3D11MatrixEntry& e = entries[stage][which];
            if (e.offset >= 0)
                m_ConstantBuffers.SetValueByKey(e.key, e.offset, m.GetPtr(), 64);
        }
    }
    // Comes last, so that the upload contains the matrices just written.
    m_ConstantBuffers.UploadAndBind();
}

void ShaderBindingD3D11::Invalidate()
{
    // The programs stay bound in m_Programs, so the next draw sets their shaders again.
    for (int stage = 1; stage < kStages; ++stage)
    {
        m_Api.SetShader(stage, nullptr);
        m_AppliedShaders[stage] = nullptr;
    }
    m_ConstantBuffers.ForgetBindings();
}
