/*
 * Runs TransformsGL against a real context and checks it in two ways: by reading matrices back
 * from GL, and by counting matrix uploads through a replaced GLEW entry. The fixture installs the
 * counting function once the context has started and puts the saved entry back before the base
 * class tears down. The upload tests build a small program, take its locations from the
 * parameters, bind it, call BeforeDrawCall and compare the uniforms GL then holds with products
 * worked out on the CPU.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/LegacyContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/GlslGpuProgramGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/TransformsGL.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace transforms_gl_tests
{
// The replacement entry is a plain function with no object to carry state, so the count and the
// real entry are kept in one global that the fixture resets.
struct MatrixUploads
{
    int count = 0;
    PFNGLUNIFORMMATRIX4FVARBPROC entry = nullptr;
};
MatrixUploads gMatrixUploads;

// GLAPIENTRY has to match the calling convention of the GLEW pointer. The call is passed on after
// counting, so the uniform really changes and the tests can read it back.
void GLAPIENTRY CountUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* values)
{
    ++gMatrixUploads.count;
    gMatrixUploads.entry(location, count, transpose, values);
}

// The offset goes in the last column, as column vectors need. In Translation(1, 2, 3) * Scale(2,
// 4, 8) the scale therefore acts first: the point (1, 1, 1) becomes (2, 4, 8) and then (3, 6, 11).
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = x;
    m.Get(1, 1) = y;
    m.Get(2, 2) = z;
    return m;
}

// EXPECT_NEAR does not stop the loop, so one failure lists every differing element under its
// label. The tolerance is absolute, which suits the small values used here.
void ExpectNear(const Matrix4x4f& a, const Matrix4x4f& b, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.GetPtr()[i], b.GetPtr()[i], 1e-5f) << what << " element " << i;
}

// glGetFloatv writes the same element order that glLoadMatrixf reads, so the result compares
// directly with a matrix that was loaded.
Matrix4x4f GetMatrixGL(GLenum which)
{
    Matrix4x4f m;
    glGetFloatv(which, m.GetPtr());
    return m;
}

// Both uniforms feed gl_Position because a linker may drop a uniform that does not affect the
// output, and its location would then be negative.
const char kWorldProgram[] = "#version 120\n"
                             "#ifdef VERTEX\n"
                             "uniform mat4 _Object2World;\n"
                             "uniform mat4 _World2Object;\n"
                             "void main() {\n"
                             "  gl_Position = _World2Object * (_Object2World * gl_Vertex);\n"
                             "}\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "void main() { gl_FragColor = vec4(1.0); }\n"
                             "#endif\n";

class TransformsGLTest : public ContextGLTest
{
protected:
    void SetUp() override
    {
        ContextGLTest::SetUp();
        if (!WGLIsAvailableForTests())
            return;
        // GLEW entries are filled in for a live context, so the real entry is saved only after
        // this succeeds. A fatal failure here returns from SetUp before anything is replaced.
        ASSERT_NO_FATAL_FAILURE(StartLegacyContextGL(GetGraphicsCaps()));
        gMatrixUploads = MatrixUploads();
        gMatrixUploads.entry = __glewUniformMatrix4fvARB;
        __glewUniformMatrix4fvARB = &CountUniformMatrix4fv;
    }
    void TearDown() override
    {
        // Where SetUp returned early with no entry saved, this keeps a null from being written
        // over the GLEW pointer.
        if (gMatrixUploads.entry != nullptr)
            __glewUniformMatrix4fvARB = gMatrixUploads.entry;
        ContextGLTest::TearDown();
    }
};

TEST_F(TransformsGLTest, MatricesReachTheFixedFunctionStack)
{
    SKIP_WITHOUT_GL();
    TransformsGL transforms;
    transforms.Reset();
    const Matrix4x4f view = Translation(0, 0, -5), world = Scale(2, 3, 4), projection = Scale(0.5f, 0.5f, -0.1f);
    // The projection comes before the view because SetViewMatrix is where the view-projection
    // product is formed.
    transforms.SetProjectionMatrix(projection);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    ExpectNear(GetMatrixGL(GL_PROJECTION_MATRIX), projection, "projection");

    transforms.SetViewMatrix(view);
    ExpectNear(transforms.GetViewProjectionMatrix(), projection * view, "view-projection");
    transforms.SetWorldMatrix(world);
    // The scale acts before the view's offset, so the diagonal is 2, 3, 4 and the z offset stays
    // -5. The opposite order would give an offset of -20.
    ExpectNear(transforms.GetWorldViewMatrix(), view * world, "world-view");
    ExpectNear(transforms.GetWorldMatrix(), world, "world");

    // A new view starts the world over.
    transforms.SetViewMatrix(Translation(1, 0, 0));
    ExpectNear(transforms.GetWorldMatrix(), Matrix4x4f().SetIdentity(), "world after view");
    // This value is read from GL, so it shows that the earlier scale has left the stack as well as
    // the stored world.
    ExpectNear(transforms.GetWorldViewMatrix(), Translation(1, 0, 0), "world-view after view");

    transforms.Reset();
    ExpectNear(GetMatrixGL(GL_MODELVIEW_MATRIX), Matrix4x4f().SetIdentity(), "after reset");
    ExpectNear(transforms.GetProjectionMatrix(), Matrix4x4f().SetIdentity(), "projection after reset");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TransformsGLTest, BeforeDrawCallUploadsTheWorldAndItsInverse)
{
    SKIP_WITHOUT_GL();
    GpuProgramParameters parameters;
    ChannelAssigns channels;
    GlslGpuProgramGL program(kWorldProgram, parameters, channels);
    ASSERT_TRUE(program.IsSupported());
    const int worldLocation = parameters.GetPerDrawMatrix(kPerDrawObjectToWorldGL).index;
    const int inverseLocation = parameters.GetPerDrawMatrix(kPerDrawWorldToObjectGL).index;
    // A missing location makes BeforeDrawCall skip that matrix, which would make the counts below
    // meaningless, so the test stops here.
    ASSERT_GE(worldLocation, 0);
    ASSERT_GE(inverseLocation, 0);
    // glUniform calls write to the program in use, so it has to be bound before BeforeDrawCall.
    glUseProgramObjectARB(program.GetProgramName());

    TransformsGL transforms;
    transforms.Reset();
    // This maps x to 2x + 1, y to 4y + 2 and z to 8z + 3. The inverse has 0.5, 0.25, 0.125 on its
    // diagonal and offsets -0.5, -0.5, -0.375.
    const Matrix4x4f world = Translation(1, 2, 3) * Scale(2, 4, 8);
    transforms.SetWorldMatrix(world);
    transforms.BeforeDrawCall(&program, &parameters, true);
    // One upload for the world and one for its inverse; the program declares no other per-draw
    // matrix.
    EXPECT_EQ(gMatrixUploads.count, 2);
    Matrix4x4f uploaded, inverse;
    glGetUniformfvARB(program.GetProgramName(), worldLocation, uploaded.GetPtr());
    glGetUniformfvARB(program.GetProgramName(), inverseLocation, inverse.GetPtr());
    ExpectNear(uploaded, world, "world");
    ExpectNear(world * inverse, Matrix4x4f().SetIdentity(), "world times inverse");

    // Filtering skips what the program holds; without it both go again.
    transforms.BeforeDrawCall(&program, &parameters, true);
    EXPECT_EQ(gMatrixUploads.count, 2);
    transforms.BeforeDrawCall(&program, &parameters, false);
    EXPECT_EQ(gMatrixUploads.count, 4);
    // No program: nothing.
    transforms.BeforeDrawCall(nullptr, &parameters, false);
    EXPECT_EQ(gMatrixUploads.count, 4);
    glUseProgramObjectARB(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

const char kMvpProgram[] = "#version 120\n"
                           "#ifdef VERTEX\n"
                           "uniform mat4 glstate_matrix_mvp;\n"
                           "void main() { gl_Position = glstate_matrix_mvp * gl_Vertex; }\n"
                           "#endif\n"
                           "#ifdef FRAGMENT\n"
                           "void main() { gl_FragColor = vec4(1.0); }\n"
                           "#endif\n";

// A program that takes the whole transform as the engine's per-draw matrix
// (the team's shader texts do) gets projection x view x world of the draw.
TEST_F(TransformsGLTest, BeforeDrawCallUploadsTheWholeTransformWhereTheProgramAsks)
{
    SKIP_WITHOUT_GL();
    GpuProgramParameters parameters;
    ChannelAssigns channels;
    GlslGpuProgramGL program(kMvpProgram, parameters, channels);
    ASSERT_TRUE(program.IsSupported());
    const int location = parameters.GetPerDrawMatrix(kPerDrawObjectToClipGL).index;
    ASSERT_GE(location, 0);
    glUseProgramObjectARB(program.GetProgramName());
    TransformsGL transforms;
    transforms.Reset();
    // The product has 1, 1, -0.8 on its diagonal and offsets 0.5, 0.5, 0.2. For z, the world gives
    // 8z + 3, the view makes it 8z - 2, and the projection multiplies that by -0.1.
    const Matrix4x4f projection = Scale(0.5f, 0.25f, -0.1f), view = Translation(0, 0, -5),
                     world = Translation(1, 2, 3) * Scale(2, 4, 8);
    transforms.SetProjectionMatrix(projection);
    transforms.SetViewMatrix(view);
    // The world has to follow the view, which would otherwise reset it to identity.
    transforms.SetWorldMatrix(world);
    transforms.BeforeDrawCall(&program, &parameters, false);
    EXPECT_EQ(gMatrixUploads.count, 1);
    Matrix4x4f uploaded;
    glGetUniformfvARB(program.GetProgramName(), location, uploaded.GetPtr());
    ExpectNear(uploaded, projection * view * world, "projection x view x world");
    glUseProgramObjectARB(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// All three matrices are chained into gl_Position to keep each uniform active, so three locations
// can be asserted.
const char kModelViewProgram[] =
    "#version 120\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_modelview0;\n"
    "uniform mat4 glstate_matrix_transpose_modelview0;\n"
    "uniform mat4 glstate_matrix_invtrans_modelview0;\n"
    "void main() {\n"
    "  gl_Position = glstate_matrix_invtrans_modelview0 * (\n"
    "      glstate_matrix_transpose_modelview0 * (glstate_matrix_modelview0 * gl_Vertex));\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "void main() { gl_FragColor = vec4(1.0); }\n"
    "#endif\n";

// The model-view matrix and its transposed forms (the GUI's clip shaders
// place their vertices with the first): view x world, its transpose and the
// transpose of its inverse.
TEST_F(TransformsGLTest, BeforeDrawCallUploadsTheModelViewMatricesWhereTheProgramAsks)
{
    SKIP_WITHOUT_GL();
    GpuProgramParameters parameters;
    ChannelAssigns channels;
    GlslGpuProgramGL program(kModelViewProgram, parameters, channels);
    ASSERT_TRUE(program.IsSupported());
    const int modelView = parameters.GetPerDrawMatrix(kPerDrawObjectToViewGL).index;
    const int transposed = parameters.GetPerDrawMatrix(kPerDrawTransposedObjectToViewGL).index;
    const int inverseTransposed = parameters.GetPerDrawMatrix(kPerDrawInverseTransposedObjectToViewGL).index;
    ASSERT_GE(modelView, 0);
    ASSERT_GE(transposed, 0);
    ASSERT_GE(inverseTransposed, 0);
    glUseProgramObjectARB(program.GetProgramName());
    TransformsGL transforms;
    transforms.Reset();
    // Together these give a diagonal of 2, 8, 8 and offsets 1, 4, -2. The inverse transpose has
    // 0.5, 0.125, 0.125 with -0.5, -0.5, 0.25 in its bottom row, so the three forms differ and a
    // mix-up between locations would show.
    const Matrix4x4f view = Translation(0, 0, -5) * Scale(1, 2, 1), world = Translation(1, 2, 3) * Scale(2, 4, 8);
    // A projection other than identity would show up in the results if it were wrongly multiplied
    // into a model-view upload.
    transforms.SetProjectionMatrix(Scale(0.5f, 0.25f, -0.1f));
    transforms.SetViewMatrix(view);
    transforms.SetWorldMatrix(world);
    transforms.BeforeDrawCall(&program, &parameters, false);
    EXPECT_EQ(gMatrixUploads.count, 3);

    const Matrix4x4f expected = view * world;
    Matrix4x4f expectedTransposed = expected;
    expectedTransposed.Transpose();
    Matrix4x4f expectedInverseTransposed;
    Matrix4x4f::Invert_Full(expected, expectedInverseTransposed);
    expectedInverseTransposed.Transpose();
    Matrix4x4f uploaded;
    glGetUniformfvARB(program.GetProgramName(), modelView, uploaded.GetPtr());
    ExpectNear(uploaded, expected, "view x world");
    glGetUniformfvARB(program.GetProgramName(), transposed, uploaded.GetPtr());
    ExpectNear(uploaded, expectedTransposed, "its transpose");
    glGetUniformfvARB(program.GetProgramName(), inverseTransposed, uploaded.GetPtr());
    ExpectNear(uploaded, expectedInverseTransposed, "its inverse, transposed");
    glUseProgramObjectARB(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
} // namespace transforms_gl_tests
