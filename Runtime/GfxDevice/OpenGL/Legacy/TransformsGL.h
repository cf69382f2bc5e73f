#pragma once
// The legacy OpenGL device's transforms: world, view, projection and
// view-projection kept here and loaded into the fixed-function matrix stack
// (model-view mode stays current), and the per-draw matrices a GLSL program
// reads. Used by the thread that owns the device's context.

#include "Runtime/Core/Math/Matrix4x4f.h"

class GlslGpuProgramGL;
class GpuProgramParameters;

// The per-draw matrices of the device's uploads.
const int kPerDrawObjectToClipGL = 0;
const int kPerDrawObjectToViewGL = 1;
const int kPerDrawObjectToWorldGL = 2;
const int kPerDrawWorldToObjectGL = 3;
const int kPerDrawTransposedObjectToViewGL = 4;
const int kPerDrawInverseTransposedObjectToViewGL = 5;

class TransformsGL
{
public:
    TransformsGL();
    // All four identity and glLoadIdentity in model-view mode.
    void Reset();

    void SetWorldMatrix(const Matrix4x4f& matrix);
    // The world becomes identity.
    void SetViewMatrix(const Matrix4x4f& matrix);
    void SetProjectionMatrix(const Matrix4x4f& matrix);

    const Matrix4x4f& GetWorldMatrix() const { return m_World; }
    const Matrix4x4f& GetViewMatrix() const { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const { return m_Projection; }
    const Matrix4x4f& GetViewProjectionMatrix() const { return m_ViewProjection; }
    // Read back from GL into one matrix of this object.
    const Matrix4x4f& GetWorldViewMatrix() const;

    // The whole transform (projection x view x world), the world matrix and
    // its 3D inverse to the program's locations for them; with filtering,
    // values the program holds are not sent again.
    void BeforeDrawCall(GlslGpuProgramGL* program, const GpuProgramParameters* parameters, bool filter) const;

private:
    Matrix4x4f m_World, m_View, m_Projection, m_ViewProjection;
    mutable Matrix4x4f m_WorldView;
};
