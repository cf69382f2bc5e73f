/*
 * Draws a lit, textured quad on a headless device and checks both what arrives in the target and
 * how much GL work it took. The fixture's DrawQuad does a whole round of clear, draw, readback and
 * statistics checks, and ExpectPixel compares single pixels of the result. To count uniform
 * uploads, a test replaces an entry of the device's GL function table with a counting function
 * that forwards to the driver, and puts the driver's entry back afterwards. The counters and saved
 * entries are globals, so one counted stretch must end before the next begins.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/LitQuadGLESForTests.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>
#include <vector>

namespace
{
// Globals, because a GL entry point is a plain function pointer and has no place for a test
// object.
int gUniform4Calls;
PFNGLUNIFORM4FVPROC gDriverUniform4fv;
// APIENTRY gives it the calling convention of the driver's function, which the table entry
// requires. The call is passed on, so the picture stays right while it is counted.
void APIENTRY CountingUniform4fv(GLint location, GLsizei count, const GLfloat* value)
{
    ++gUniform4Calls;
    gDriverUniform4fv(location, count, value);
}

// Adds the quad round trip to the device fixture. A test makes the device first, since DrawQuad
// uses m_Device without a check.
class DrawsGLESTest : public DeviceGLESTest
{
protected:
    // The lit, textured quad over the whole 32 x 32 target, read back.
    // Statistics are counted only while gathered.
    std::vector<uint8_t> DrawQuad(bool twice = false, bool gatherStats = true)
    {
        GfxDeviceGLES& device = *m_Device;
        LitQuadGLES quad(device);
        if (gatherStats)
            device.StartStatsTimer();
        EXPECT_TRUE(quad.IsReady());
        EXPECT_GE(quad.output.parameters->GetPerDrawMatrix(kShaderPerDrawMatrixMVP).index, 0);
        device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        GLFunctionsGLES& gl = device.GetFunctions();
        // The driver's entry is saved before it is replaced. Once this is in place, the device's
        // own calls through the table are counted.
        gDriverUniform4fv = gl.glUniform4fv;
        gl.glUniform4fv = &CountingUniform4fv;
        gUniform4Calls = 0;
        for (int pass = 0; pass < (twice ? 2 : 1); ++pass)
            quad.Draw();
        EXPECT_TRUE(device.IsShaderActive(kGfxStageVertex));
        EXPECT_TRUE(device.IsShaderActive(kGfxStageFragment));
        EXPECT_FALSE(device.IsShaderActive(kGfxStageHull)) << "no tessellation stages in the quad's program";
        EXPECT_FALSE(device.IsShaderActive(kGfxStageGeometry));
        // Kept in a member because the return value is taken by the pixels.
        m_Uniform4Calls = gUniform4Calls;
        gl.glUniform4fv = gDriverUniform4fv;
        std::vector<uint8_t> pixels(32 * 32 * 4);
        EXPECT_TRUE(device.CaptureScreenshot(0, 0, 32, 32, pixels.data()));
        const GfxDeviceStats::Counters& counted = device.GetFrameStats().counters;
        // One quad is 2 triangles, 1 call and 4 vertices, so two passes give 4, 2 and 8. The
        // vertex figure is the range's vertexCount, not its 6 indices.
        EXPECT_EQ(counted.drawPrimitives, gatherStats ? (twice ? 4 : 2) : 0);
        EXPECT_EQ(counted.drawCalls, gatherStats ? (twice ? 2 : 1) : 0);
        EXPECT_EQ(counted.drawVertices, gatherStats ? (twice ? 8 : 4) : 0);
        // The quad's 2 x 2 RGBA texture went up before the timer started.
        EXPECT_EQ(counted.uploadBytes, 0);
        if (gatherStats)
            device.StopStatsTimer();
        return pixels;
    }
    // Number of glUniform4fv calls during the last DrawQuad.
    int m_Uniform4Calls = 0;
};

// The pixels are rows of 32 with 4 bytes each: x 24, y 8 starts at byte (8 * 32 + 24) * 4 = 1120.
// A difference of 1 is allowed because half of 255 may round either way. Alpha is not compared.
void ExpectPixel(const std::vector<uint8_t>& pixels, int x, int y, int r, int g, int b, const char* label)
{
    const uint8_t* p = &pixels[size_t(y * 32 + x) * 4];
    EXPECT_NEAR(p[0], r, 1) << label << " at " << x << "," << y;
    EXPECT_NEAR(p[1], g, 1) << label << " at " << x << "," << y;
    EXPECT_NEAR(p[2], b, 1) << label << " at " << x << "," << y;
}
} // namespace

TEST_F(DrawsGLESTest, ALitTexturedQuadGivesTheExpectedPixels)
{
    SKIP_WITHOUT_GL();
    for (bool directStateAccess : {true, false})
    {
        ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
        ASSERT_TRUE(GetGraphicsCaps().gl.hasDirectStateAccess);
        // Overridden after the device has found its caps and before DrawQuad makes the quad, so
        // that the quad is created and drawn along the chosen path. The fixture puts the saved
        // caps back at the end.
        GetGraphicsCaps().gl.hasDirectStateAccess = directStateAccess;
        const char* label = directStateAccess ? "direct state access" : "bind path";
        const std::vector<uint8_t> pixels = DrawQuad();
        // Texels at half light: red, green below; blue, white above.
        ExpectPixel(pixels, 8, 8, 128, 0, 0, label);
        // The sample points 8 and 24 are the middles of the 16-pixel halves of the target, far
        // from the edges between the four texels.
        ExpectPixel(pixels, 24, 8, 0, 128, 0, label);
        ExpectPixel(pixels, 8, 24, 0, 0, 128, label);
        ExpectPixel(pixels, 24, 24, 128, 128, 128, label);
        DestroyDevice();
    }
}

TEST_F(DrawsGLESTest, NothingIsCountedWhileStatisticsAreOff)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    const std::vector<uint8_t> pixels = DrawQuad(false, false);
    ExpectPixel(pixels, 8, 8, 128, 0, 0, "drawn all the same");
    // Texture uploads too: counted with the timer, not without it.
    const uint8_t texels[16] = {};
    // The first upload runs without the timer and must leave the byte counter at 0. The same
    // upload is then repeated with the timer on.
    m_Device->UploadTexture2D(78, kTexDim2D, texels, sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(m_Device->GetFrameStats().counters.uploadBytes, 0);
    m_Device->StartStatsTimer();
    m_Device->UploadTexture2D(78, kTexDim2D, texels, sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    m_Device->StopStatsTimer();
    // 2 x 2 texels of 4 bytes are 16, so just the second upload was counted. The counters can
    // still be read after the timer stops.
    EXPECT_EQ(m_Device->GetFrameStats().counters.uploadBytes, 16);
    // Immutable texture storage may be specified once. Allocating it again for the same texture
    // would raise GL_INVALID_OPERATION, which this check would see.
    EXPECT_EQ(m_Device->GetFunctions().glGetError(), GLenum(GL_NO_ERROR)) << "a second upload keeps its storage";
    m_Device->DeleteTexture(78);
}

TEST_F(DrawsGLESTest, AnEqualVectorIsSentOnce)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    DrawQuad(true);
    // Both passes set the same light vector. The second is recognised as equal and does not reach
    // GL.
    EXPECT_EQ(m_Uniform4Calls, 1);
}

int gMatrixUploads;
PFNGLUNIFORMMATRIX4FVPROC gDriverUniformMatrix4fv;
void APIENTRY CountingUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)
{
    ++gMatrixUploads;
    gDriverUniformMatrix4fv(location, count, transpose, value);
}

// A per-draw matrix goes to a program only when that program does not hold
// it already: not again for an unmoved object, again once it moves, and to
// each program for itself.
TEST_F(DrawsGLESTest, APerDrawMatrixIsSentOnlyToAProgramThatDoesNotHoldItYet)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GfxDeviceGLES& device = *m_Device;
    // Two quads bring two programs, each with its own record of the matrices it holds.
    LitQuadGLES first(device), second(device);
    ASSERT_TRUE(first.IsReady());
    ASSERT_TRUE(second.IsReady());
    GLFunctionsGLES& gl = device.GetFunctions();
    gDriverUniformMatrix4fv = gl.glUniformMatrix4fv;
    gl.glUniformMatrix4fv = &CountingUniformMatrix4fv;
    // Returns the matrix uploads of a single draw, starting again from zero each time.
    const auto uploadsOf = [&](LitQuadGLES& quad)
    {
        gMatrixUploads = 0;
        quad.Draw();
        return gMatrixUploads;
    };
    Matrix4x4f moved = Matrix4x4f::identity;
    moved.SetTranslate(Vector3f(0.25f, 0, 0));

    // The first draw sends every matrix the program reads. How many that is depends on the
    // compiled shader, so it is measured here and serves as the expected count below.
    const int all = uploadsOf(first);
    EXPECT_GE(all, 1);
    // A game sets the matrices for every object and camera every frame.
    device.SetWorldMatrix(Matrix4x4f::identity);
    // Whatever the setters mark as changed, BeforeDrawCall compares the result with the program's
    // record before sending, which is why the next count is 0.
    device.SetViewMatrix(Matrix4x4f::identity);
    EXPECT_EQ(uploadsOf(first), 0) << "set again, unchanged";
    EXPECT_EQ(uploadsOf(second), all) << "another program holds nothing yet";
    EXPECT_EQ(uploadsOf(first), 0) << "back to a program that holds them";
    device.SetWorldMatrix(moved);
    EXPECT_EQ(uploadsOf(first), all) << "the object moved";
    EXPECT_EQ(uploadsOf(second), all) << "the second program holds the old matrices";
    EXPECT_EQ(uploadsOf(first), 0) << "the first program holds the moved ones";
    // Restored before the picture is checked, as no more counting is needed.
    gl.glUniformMatrix4fv = gDriverUniformMatrix4fv;

    // What was skipped is still what the program draws with.
    std::vector<uint8_t> pixels(32 * 32 * 4);
    // The object is still moved by 0.25. With identity view and projection that is an eighth of
    // the clip space width of 2, or 4 of 32 pixels, so the texel border lies at x 20 and the
    // points at 8 and 24 keep their colours.
    device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    first.Draw();
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, 32, 32, pixels.data()));
    ExpectPixel(pixels, 8, 8, 128, 0, 0, "after the skipped uploads");
    ExpectPixel(pixels, 24, 24, 128, 128, 128, "after the skipped uploads");
}

// A renderer's property block reaches the program its pass bound: the
// pass's stream gives the quad half light, the sheet's "_LightDir" full
// light, and a sheet of a name the program does not read changes nothing.
TEST_F(DrawsGLESTest, ASheetsValuesGoOverThePassValuesOfTheBoundProgram)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GfxDeviceGLES& device = *m_Device;
    LitQuadGLES quad(device);
    ASSERT_TRUE(quad.IsReady());
    const struct
    {
        const char* name;
        // The order matters: the middle round must fall back to 128 after a round at 255, which
        // shows that a sheet's value does not outlive the next pass. The third shows that it can
        // be applied again.
        int red;
    } cases[] = {{"_LightDir", 255}, {"_NotInTheProgram", 128}, {"_LightDir", 255}};
    std::vector<uint8_t> pixels(32 * 32 * 4);
    for (const auto& c : cases)
    {
        device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // Binds the program and sets the pass values at half light. The sheet is applied after it,
        // and Draw(false) then draws without setting the pass again, which would overwrite the
        // sheet.
        quad.Draw();
        ShaderPropertySheet sheet(kMemShader);
        // A z of 1 is full light, twice the 0.5 the quad's pass sets.
        sheet.SetVector(ShaderLang::FastPropertyName(c.name), Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
        device.SetShaderPropertiesCopied(sheet);
        quad.Draw(false);
        ASSERT_TRUE(device.CaptureScreenshot(0, 0, 32, 32, pixels.data()));
        ExpectPixel(pixels, 8, 8, c.red, 0, 0, c.name);
        // This corner's texel is white, so all three channels follow the light.
        ExpectPixel(pixels, 24, 24, c.red, c.red, c.red, c.name);
    }
    EXPECT_EQ(device.GetFunctions().glGetError(), GLenum(GL_NO_ERROR));
}
