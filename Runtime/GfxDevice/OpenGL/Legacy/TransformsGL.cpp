/*
 * Each setter stores its matrix and writes the matching fixed-function stack, while BeforeDrawCall
 * builds its products from the stored copies. SetWorldMatrix relies on model-view mode being
 * current, and Reset and the other two setters leave that mode behind them. Setting a view drops
 * the world, so a draw sets projection, then view, then world, and calls BeforeDrawCall last.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/GlslGpuProgramGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/TransformsGL.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

TransformsGL::TransformsGL()
{
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_ViewProjection.SetIdentity();
    m_WorldView.SetIdentity();
}

void TransformsGL::Reset()
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_ViewProjection.SetIdentity();
}

void TransformsGL::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    // The view is loaded afresh each time, so successive worlds do not pile up. glMultMatrixf
    // multiplies on the right, which leaves view x world on the stack.
    glLoadMatrixf(m_View.GetPtr());
    glMultMatrixf(m_World.GetPtr());
}

void TransformsGL::SetViewMatrix(const Matrix4x4f& matrix)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(matrix.GetPtr());
    m_View = matrix;
    m_ViewProjection = m_Projection * m_View;
    m_World.SetIdentity();
}

void TransformsGL::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(matrix.GetPtr());
    // SetWorldMatrix picks no mode itself; with projection mode left current, the next world would
    // overwrite the projection stack.
    glMatrixMode(GL_MODELVIEW);
}

const Matrix4x4f& TransformsGL::GetWorldViewMatrix() const
{
    // The returned reference is to a single member, so a later call overwrites what an earlier
    // caller still refers to.
    glGetFloatv(GL_MODELVIEW_MATRIX, m_WorldView.GetPtr());
    return m_WorldView;
}

void TransformsGL::BeforeDrawCall(GlslGpuProgramGL* program, const GpuProgramParameters* parameters, bool filter) const
{
    if (program == nullptr || parameters == nullptr)
        return;
    // The team's shader texts take the whole transform as a uniform of
    // their own rather than from the fixed-function stack.
    const int clip = parameters->GetPerDrawMatrix(kPerDrawObjectToClipGL).index;
    // Location 0 is a valid uniform location, so only a negative index means the program does not
    // ask for this matrix.
    if (clip >= 0)
    {
        const Matrix4x4f all = m_Projection * m_View * m_World;
        program->UploadMatrix(clip, all.GetPtr(), filter);
    }
    // The model-view ones too: the GUI's clip shaders place a vertex in the
    // clip texture from it, and read zero without it.
    const int view = parameters->GetPerDrawMatrix(kPerDrawObjectToViewGL).index;
    const int transposed = parameters->GetPerDrawMatrix(kPerDrawTransposedObjectToViewGL).index;
    const int inverseTransposed = parameters->GetPerDrawMatrix(kPerDrawInverseTransposedObjectToViewGL).index;
    if (view >= 0 || transposed >= 0 || inverseTransposed >= 0)
    {
        const Matrix4x4f modelView = m_View * m_World;
        if (view >= 0)
            program->UploadMatrix(view, modelView.GetPtr(), filter);
        if (transposed >= 0)
        {
            // Transpose changes the matrix in place, and modelView is still needed for the inverse
            // below, so a copy is transposed.
            Matrix4x4f t = modelView;
            program->UploadMatrix(transposed, t.Transpose().GetPtr(), filter);
        }
        if (inverseTransposed >= 0)
        {
            Matrix4x4f inverted;
            Matrix4x4f::Invert_Full(modelView, inverted);
            program->UploadMatrix(inverseTransposed, inverted.Transpose().GetPtr(), filter);
        }
    }
    const int world = parameters->GetPerDrawMatrix(kPerDrawObjectToWorldGL).index;
    if (world >= 0)
        program->UploadMatrix(world, m_World.GetPtr(), filter);
    const int inverse = parameters->GetPerDrawMatrix(kPerDrawWorldToObjectGL).index;
    if (inverse >= 0)
    {
        Matrix4x4f inverted;
        Matrix4x4f::Invert_General3D(m_World, inverted);
        program->UploadMatrix(inverse, inverted.GetPtr(), filter);
    }
}
