/*
 * Checks that GLEW loads on a real compatibility context without a window, and that the capability
 * pass, buffer calls and shader compilation work on top of it. The fixture's MakeMaster creates
 * the context and makes it current, after which LoadEntryPointsGL fills GLEW's function pointers;
 * a GL call before both steps has nothing to run on. Tests that need a driver skip themselves when
 * there is none, while the check of the result codes runs everywhere.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/ContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/GlslSourceGL.h"

#include <string>

namespace entry_points_gl_tests
{
TEST(EntryPointsGL, OnlyLoadedResultsCountAsSuccess)
{
    // Two of the six results are usable, and the bare 5 covers a value past the named ones.
    const struct
    {
        unsigned result;
        bool usable;
    } cases[] = {
        {GLEW_OK, true},
        {GLEW_ERROR_NO_GL_VERSION, false},
        {GLEW_ERROR_GL_VERSION_10_ONLY, false},
        {GLEW_ERROR_GLX_VERSION_11_ONLY, false},
        {GLEW_ERROR_NO_GLX_DISPLAY, true},
        {5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsGlewInitResultUsable(c.result), c.usable) << c.result;
}

// A compatibility context with no window: what the device starts on.
class LegacyContextTest : public ContextGLTest
{
protected:
    bool MakeMaster()
    {
        SetMasterContextClassName(u"WindowGLClassName");
        // The call returns the level it reached, and any level but the legacy desktop one counts
        // as failure.
        if (CreateMasterGraphicsContext(kGfxLevelLegacyDesktop) != kGfxLevelLegacyDesktop)
            return false;
        // The context is made active for the engine first, then current for GL; the tests need the
        // second before glewInit.
        SetActiveGraphicsContext(GetMasterGraphicsContext());
        return MakeGLContextCurrent(*GetMasterGraphicsContext().object, kGLContextNoContextSwitch);
    }
};

TEST_F(LegacyContextTest, GlewLoadsOnASurfacelessCompatibilityContext)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeMaster());
    glewExperimental = GL_TRUE;
    // No GLX display behind the EGL context: the GL part loads all the same.
    EXPECT_EQ(glewInit(), unsigned(GLEW_ERROR_NO_GLX_DISPLAY));
    std::string error;
    // This runs glewInit a second time, takes the missing display as success and drains the GL
    // errors, so the error check further down sees those of the buffer calls.
    ASSERT_TRUE(LoadEntryPointsGL(&error)) << error;
    // GLEW's entry points are function pointers that stay null when not loaded, so this is checked
    // before the first call through one.
    ASSERT_NE(glGenBuffers, nullptr);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    EXPECT_NE(buffer, 0u);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const float data[4] = {1, 2, 3, 4};
    glBufferData(GL_ARRAY_BUFFER, sizeof(data), data, GL_STATIC_DRAW);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteBuffers(1, &buffer);
}

TEST_F(LegacyContextTest, CapabilitiesOfMesaCompatibilityContext)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeMaster());
    ASSERT_TRUE(LoadEntryPointsGL(nullptr));
    GraphicsCaps caps;
    testing::internal::CaptureStdout();
    FillGraphicsCapsGL(caps, GetCurrentContextQueriesGL());
    const std::string console = testing::internal::GetCapturedStdout();
    // Lower bounds are used because the limits differ between drivers and machines.
    EXPECT_GE(caps.legacyOpenGLVersion, 21) << console;
    EXPECT_EQ(caps.shaderCaps, 30);
    EXPECT_TRUE(caps.hasRenderToTexture);
    EXPECT_GE(caps.maxTexImageUnits, 8);
    EXPECT_GE(caps.maxTextureSize, 2048);
    EXPECT_TRUE(GetLegacyFeaturesGL().hasMapBufferRange);
    EXPECT_TRUE(GetLegacyFeaturesGL().hasFramebufferBlit);
    EXPECT_NE(console.find("    Renderer: " + std::string(caps.rendererString.c_str()) + "\n"), std::string::npos);
    EXPECT_NE(console.find("GL_EXT_framebuffer_object"), std::string::npos);
}

// Returns the shader's name, or 0 when compilation fails. The driver's text is added to log, so
// after two calls it holds both stages.
GLuint CompileStage(GLenum kind, const std::string& text, std::string& log)
{
    const GLhandleARB shader = glCreateShaderObjectARB(kind);
    const char* source = text.c_str();
    // With null lengths GL reads up to the terminator, and it copies the text during the call.
    glShaderSourceARB(shader, 1, &source, nullptr);
    glCompileShaderARB(shader);
    GLint status = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    // The buffer is zeroed and its last byte is withheld from the driver, so the text ends in a
    // terminator even when it is cut.
    char buffer[2000] = {};
    glGetInfoLogARB(shader, sizeof(buffer) - 1, nullptr, buffer);
    log += buffer;
    return status == 1 ? shader : 0;
}

TEST_F(LegacyContextTest, StageTextsOfOneSourceCompileAndLink)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeMaster());
    ASSERT_TRUE(LoadEntryPointsGL(nullptr));
    // The stage symbols and precision words come from the device.
    for (const char* version : {"#version 120\n", ""})
    {
        // GLSL wants #version before any other statement, so the symbols added for a stage must
        // come after it when it is present and may lead when it is not.
        const std::string source = std::string(version) +
                                   "#ifdef VERTEX\n"
                                   "attribute vec4 _glesVertex;\n"
                                   "void main() { gl_Position = gl_ModelViewProjectionMatrix * _glesVertex; }\n"
                                   "#endif\n"
                                   "#ifdef FRAGMENT\n"
                                   "uniform lowp vec4 _Color;\n"
                                   "void main() { gl_FragColor = _Color; }\n"
                                   "#endif\n";
        std::string log;
        // 1 must switch on the VERTEX part and 2 the FRAGMENT part; without its symbol a stage
        // would have no main.
        const GLuint vertex = CompileStage(GL_VERTEX_SHADER_ARB, MakeGlslStageSource(source, 1), log);
        const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER_ARB, MakeGlslStageSource(source, 2), log);
        ASSERT_NE(vertex, 0u) << log;
        ASSERT_NE(fragment, 0u) << log;
        const GLhandleARB program = glCreateProgramObjectARB();
        glAttachObjectARB(program, vertex);
        glAttachObjectARB(program, fragment);
        glLinkProgramARB(program);
        GLint linked = 0;
        glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
        EXPECT_EQ(linked, 1) << version;
        // The fragment stage uses _Color, so the linker must keep it; a uniform that is not active
        // would give -1.
        EXPECT_NE(glGetUniformLocationARB(program, "_Color"), -1);
        // The shaders are still attached, so GL marks them here and frees them together with the
        // program.
        glDeleteObjectARB(vertex);
        glDeleteObjectARB(fragment);
        glDeleteObjectARB(program);
    }
}
} // namespace entry_points_gl_tests
