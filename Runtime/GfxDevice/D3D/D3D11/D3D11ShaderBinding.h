#pragma once
// The Direct3D 11 device's per-draw set-up: the programs bound to the five
// graphics stages, the built-in per-draw matrices they ask for, and the step
// every draw runs first (pending depth-stencil and raster state, changed
// shaders, the matrices written where the bound programs read them, the
// constant buffers uploaded and bound). Device thread only.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderStates.h"

// The per-draw matrices, in the order of a program's entries.
enum D3D11BuiltinMatrix
{
    kD3D11MatrixMVP = 0,                // projection x world-view
    kD3D11MatrixModelView = 1,          // world-view
    kD3D11MatrixWorld = 2,              // world
    kD3D11MatrixWorldInverse = 3,       // affine inverse of world
    kD3D11MatrixModelViewTranspose = 4, // transpose of world-view
    kD3D11MatrixModelViewInvTrans = 5,  // transpose of the inverse of world-view
    kD3D11BuiltinMatrixCount = 6,
};

// Where a program wants one matrix: the byte offset in the constant buffer
// with that key (negative: not used).
struct D3D11MatrixEntry
{
    int offset = -1;
    uint32_t key = 0;
};

// What a bound program gives the draw set-up: its shader object and its
// per-draw matrix entries.
struct D3D11StageProgram
{
    D3D11Object* shader = nullptr;
    D3D11MatrixEntry matrices[kD3D11BuiltinMatrixCount];
};

class ShaderBindingD3D11
{
public:
    ShaderBindingD3D11(D3D11PipelineApi& api, ConstantBuffersD3D11& constantBuffers, RenderStatesD3D11& states)
        : m_Api(api), m_ConstantBuffers(constantBuffers), m_States(states)
    {
    }

    // Stages 1 to 5; null unbinds. The program must live while bound.
    void SetStageProgram(int stage, const D3D11StageProgram* program);
    bool IsShaderActive(int stage) const;
    // Unbinds the program from every stage it is bound to.
    void ForgetProgram(const D3D11StageProgram* program);

    void SetWorldMatrix(const Matrix4x4f& world);
    void SetViewMatrix(const Matrix4x4f& view);
    void SetProjectionMatrix(const Matrix4x4f& projection) { m_Projection = projection; }
    const Matrix4x4f& GetWorldViewMatrix();

    void BeforeDrawCall();
    // Stage shaders set to null on the context, applied shaders and bound
    // constant buffers forgotten.
    void Invalidate();
    // The stage's applied shader forgotten (something else set one on the
    // context), so that the next draw sets the program's again.
    void ForgetAppliedShader(int stage)
    {
        if (stage > 0 && stage < kStages)
            m_AppliedShaders[stage] = nullptr;
    }

    // How many matrices the last draw computed (each once for all stages).
    int GetComputedMatrixCount() const { return m_ComputedMatrices; }

private:
    static const int kStages = 6;
    D3D11PipelineApi& m_Api;
    ConstantBuffersD3D11& m_ConstantBuffers;
    RenderStatesD3D11& m_States;
    const D3D11StageProgram* m_Programs[kStages] = {};
    D3D11Object* m_AppliedShaders[kStages] = {};
    Matrix4x4f m_World = Matrix4x4f::identity;
    Matrix4x4f m_View = Matrix4x4f::identity;
    Matrix4x4f m_Projection = Matrix4x4f::identity;
    Matrix4x4f m_WorldView = Matrix4x4f::identity;
    bool m_WorldDirty = false;
    bool m_ViewDirty = false;
    int m_ComputedMatrices = 0;
};
