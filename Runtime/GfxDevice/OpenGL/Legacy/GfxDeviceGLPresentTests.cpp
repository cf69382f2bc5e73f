/*
 * Checks the legacy OpenGL device from its selection, through making programs, to presenting a
 * frame. Plain functions stand in for the display-window hooks and for GLEW's blit entry point,
 * and append what they see to global logs that the tests compare afterwards. The blit recorder
 * also passes the call on to the driver and reads the window back, so a test can check both the
 * request and its result. As the logs and the replaced pointers are shared by the tests, the
 * fixture empties the logs before each one and undoes the global settings before the context's own
 * teardown.
 */
#include <GL/glew.h>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/OpenGL/ContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/DebugOutputGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/GfxDeviceGL.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gfx_device_gl_present_tests
{
// What the display-window hooks were asked, in order.
std::vector<std::string> gHookCalls;
// Lets the present hook note how many blits came before it, since hooks and blits land in separate
// logs that share no order.
int gBlitsSeen = 0;
void RecordResize()
{
    gHookCalls.push_back("resize");
}
// Only display 2 is accepted, so a test can see that the device hands on the hook's answer rather
// than one of its own.
bool RecordCreate(int displayIndex)
{
    gHookCalls.push_back("create " + std::to_string(displayIndex));
    return displayIndex == 2;
}
bool RecordMakeCurrent(GfxDevice&, int displayIndex)
{
    gHookCalls.push_back("current " + std::to_string(displayIndex));
    return displayIndex == 2;
}
void RecordPresentAll()
{
    // Logging the count and not just a name turns the order into a value: "present blits 0" means
    // that no blit had yet been made.
    gHookCalls.push_back("present blits " + std::to_string(gBlitsSeen));
}
void RecordDestroyAll()
{
    gHookCalls.push_back("destroy");
}

// Each blit's rectangles and the window's pixels right after it.
struct Blit
{
    GLint source[4], destination[4];
    GLenum filter;
    GLint drawFramebuffer, readFramebuffer;
    std::vector<uint8_t> window;
};
std::vector<Blit> gBlits;
// Null until a test saves the driver's function here; TearDown takes non-null as the sign that
// there is something to put back.
PFNGLBLITFRAMEBUFFEREXTPROC gRealBlit = nullptr;
const int kWindowSize = 16;
// Called through GLEW's function pointer, so the parameters and the GLAPIENTRY calling convention
// must match the pointer's type exactly.
void GLAPIENTRY RecordBlit(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,
                           GLbitfield mask, GLenum filter)
{
    ++gBlitsSeen;
    Blit blit = {{sx0, sy0, sx1, sy1}, {dx0, dy0, dx1, dy1}, filter, 0, 0, {}};
    // Both bindings are read before the real blit, while they are still just as the caller set
    // them.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &blit.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &blit.readFramebuffer);
    gRealBlit(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
    // RGBA bytes for the whole window: 16 * 16 * 4 = 1024.
    blit.window.resize(kWindowSize * kWindowSize * 4);
    // glReadPixels reads from the read framebuffer, which at this point is the source of the blit.
    // Framebuffer 0 is bound to get the window's pixels, and the caller's binding is put back
    // afterwards so that recording does not change what the device finds.
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, 0);
    glReadPixels(0, 0, kWindowSize, kWindowSize, GL_RGBA, GL_UNSIGNED_BYTE, blit.window.data());
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(blit.readFramebuffer));
    gBlits.push_back(blit);
}

// Gives each test a GL context and empty logs. Tests may install hooks, a default framebuffer and
// device arguments freely, because TearDown resets all three.
class GfxDeviceGLPresentTest : public ContextGLTest
{
protected:
    void SetUp() override
    {
        ContextGLTest::SetUp();
        gHookCalls.clear();
        gBlits.clear();
        gBlitsSeen = 0;
    }
    void TearDown() override
    {
        // Without the check, a test that never saved the pointer would have GLEW's entry
        // overwritten with null.
        if (gRealBlit != nullptr)
            __glewBlitFramebufferEXT = gRealBlit;
        gRealBlit = nullptr;
        SetGLDisplayWindowHooks({});
        SetGLDefaultFramebuffer(GLDefaultFramebuffer());
        ResetGfxDeviceSelection();
        ContextGLTest::TearDown();
    }
};

// "-force-opengl" makes device selection ask for renderer 0, and the
// registered factory answers it with the legacy device at level 5, which
// asks for the driver's debug messages through its callback where the
// driver has them.
TEST_F(GfxDeviceGLPresentTest, ForcingOpenGLSelectsTheLegacyDeviceWithTheDriversMessagesInTheLog)
{
    SKIP_WITHOUT_GL();
    // Registering replaces the factory for this renderer, so the former one is kept and put back
    // as soon as the device exists, ahead of the ASSERT that could leave the test.
    const GfxDeviceFactoryFunc previous = GetGfxDeviceFactory(kGfxRendererOpenGL);
    RegisterGfxDeviceFactoryGL();
    SetArguments({"-force-opengl"});
    ParseGfxDeviceArgs();
    ASSERT_EQ(GetGfxDeviceSelection().forcedRenderer, int(kGfxRendererOpenGL));
    // The device prints its banner to stdout while it is being created, so the capture has to
    // start before the call.
    testing::internal::CaptureStdout();
    GfxDevice* device = CreateGfxDeviceOfType(GetGfxDeviceSelection().forcedRenderer, false);
    const std::string banner = testing::internal::GetCapturedStdout();
    SetGfxDeviceFactory(kGfxRendererOpenGL, previous);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererOpenGL);
    EXPECT_EQ(device->GetDeviceLevelGL(), 5);
    EXPECT_NE(banner.find("OpenGL:\n"), std::string::npos) << banner;

    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // The string can be null, as in a core profile context, and strstr must not be given that.
    if (extensions != nullptr && std::strstr(extensions, "GL_ARB_debug_output") != nullptr)
    {
        void* callback = nullptr;
        glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION_ARB, &callback);
        EXPECT_EQ(callback, reinterpret_cast<void*>(&DebugCallbackGL));
    }
    QUELT_DELETE(device, kMemGfxDevice);
}

// One text holds both stages, and a VERTEX or FRAGMENT define picks the half to compile. The
// vertex half reads two inputs, so the channel map cannot be empty; the fragment half has one
// vector and one texture for the parameter lookups.
const char kProgramText[] = "#version 120\n"
                            "#ifdef VERTEX\n"
                            "attribute vec4 Vertex;\n"
                            "void main() { gl_Position = Vertex + gl_MultiTexCoord0; }\n"
                            "#endif\n"
                            "#ifdef FRAGMENT\n"
                            "uniform vec4 _Tint;\n"
                            "uniform sampler2D _MainTex;\n"
                            "void main() { gl_FragColor = _Tint * texture2D(_MainTex, vec2(0.5)); }\n"
                            "#endif\n";

// The device makes legacy GLSL programs (type 1) from their text, up to its
// stated length, with the parameters ready to be looked up and the vertex
// inputs bound; other types are not its to make. A text that fails to
// compile gives a program that is not supported.
TEST_F(GfxDeviceGLPresentTest, TheDeviceMakesLegacyProgramsFromTheirText)
{
    SKIP_WITHOUT_GL();
    testing::internal::CaptureStdout();
    std::unique_ptr<GfxDeviceGL, GfxDeviceGLDeleter> device(CreateGfxDeviceGL());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(device, nullptr);
    // Bytes after the stated length are not part of the text.
    const std::string withTail = std::string(kProgramText) + "garbage that does not compile";
    CreateGpuProgramOutput output;
    // sizeof counts the closing zero of the array, hence the minus 1. With the exact length the
    // tail added above is left out; if it were compiled, IsSupported below would be false.
    output.sourceLength = sizeof(kProgramText) - 1;
    GpuProgram* program = device->CreateGpuProgram(kShaderGpuProgramGLLegacy, withTail.c_str(), output);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(output.parameters, nullptr);
    ASSERT_NE(output.channelAssigns, nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetProgramType(), kShaderGpuProgramGLLegacy);
    EXPECT_NE(output.parameters->FindParam(ShaderLang::FastPropertyName("_Tint")), nullptr);
    EXPECT_EQ(output.parameters->GetTextureParams().size(), 1u);
    EXPECT_NE(output.channelAssigns->GetTargetMap(), 0u);
    // The program goes back through the device, but the parameters and channel assignments are
    // separate objects that the caller deletes under the shader memory label.
    device->DestroyGpuProgram(program);
    QUELT_DELETE(output.parameters, kMemShader);
    QUELT_DELETE(output.channelAssigns, kMemShader);

    CreateGpuProgramOutput broken;
    testing::internal::CaptureStdout();
    // A failed compile still returns an object, not null, so the caller has to ask IsSupported and
    // has to destroy the program all the same.
    program = device->CreateGpuProgram(kShaderGpuProgramGLLegacy, "#version 120\nvoid main() { nonsense }\n", broken);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->IsSupported());
    device->DestroyGpuProgram(program);
    QUELT_DELETE(broken.parameters, kMemShader);
    QUELT_DELETE(broken.channelAssigns, kMemShader);

    CreateGpuProgramOutput core;
    // A type the device does not make gives null, which sets it apart from the unsupported program
    // above.
    EXPECT_EQ(device->CreateGpuProgram(kShaderGpuProgramGLCore32, kProgramText, core), nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The display windows: sized when the device starts, made and made current
// through the device, presented before the main window, destroyed with the
// device. At present the framebuffer standing for the window is copied into
// the window's own, scaled into its rectangle, the rest black, and the
// bindings are left as they were.
TEST_F(GfxDeviceGLPresentTest, PresentingShowsTheDisplayWindowsAndTheStandInFramebufferInTheWindow)
{
    SKIP_WITHOUT_GL();
    GLDisplayWindowHooks hooks;
    hooks.resize = &RecordResize;
    hooks.create = &RecordCreate;
    hooks.makeCurrent = &RecordMakeCurrent;
    hooks.presentAll = &RecordPresentAll;
    hooks.destroyAll = &RecordDestroyAll;
    // The hooks must be in place before the device is created, because creation already calls
    // resize.
    SetGLDisplayWindowHooks(hooks);
    testing::internal::CaptureStdout();
    std::unique_ptr<GfxDeviceGL, GfxDeviceGLDeleter> device(CreateGfxDeviceGL());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(gHookCalls, std::vector<std::string>{"resize"});
    EXPECT_FALSE(device->ActivateDisplay(1));
    EXPECT_TRUE(device->ActivateDisplay(2));
    EXPECT_FALSE(device->ActivateDisplay(9)) << "past the displays";
    EXPECT_TRUE(device->SetActiveDisplay(2));
    EXPECT_FALSE(device->SetActiveDisplay(3));

    // A window of its own, current, with an 8 x 4 stand-in framebuffer whose
    // left half is red and right half green.
    HWND window = MakeWindow(kWindowSize, kWindowSize);
    GraphicsContextHandle context;
    int samples = 0;
    CreateGLContextForWindow(&context, window, kWindowSize, kWindowSize, 0, &samples, nullptr);
    ASSERT_TRUE(context.IsValid());
    SetActiveGraphicsContext(context);
    ASSERT_TRUE(ActivateGraphicsContext(context, true, kGLContextNoContextSwitch));
    GLuint color = 0, standIn = 0;
    glGenRenderbuffersEXT(1, &color);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, color);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, 8, 4);
    glGenFramebuffersEXT(1, &standIn);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, standIn);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, color);
    ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    // Clears obey the scissor, so two clears paint the halves: columns 0 to 3 red, then 4 to 7
    // green.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 4);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(4, 0, 4, 4);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Awkward state on purpose: a 1 x 1 scissor would cut the blit down to one pixel, the mask
    // lets a clear write red only, and the clear colour is still green. The expected picture
    // appears only if presenting deals with all of them.
    device->SetScissorRect(RectT<int>(0, 0, 1, 1));
    glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
    GLDefaultFramebuffer target;
    target.framebuffer = standIn;
    target.context = context.object;
    // The 8 x 4 source doubles to 16 x 8 and starts at row 4, which leaves rows 0 to 3 and 12 to
    // 15 of the window as bars.
    target.sourceWidth = 8;
    target.sourceHeight = 4;
    target.x = 0;
    target.y = 4;
    target.width = 16;
    target.height = 8;
    SetGLDefaultFramebuffer(target);

    gRealBlit = __glewBlitFramebufferEXT;
    __glewBlitFramebufferEXT = &RecordBlit;
    gHookCalls.clear();
    device->PresentBuffers();
    __glewBlitFramebufferEXT = gRealBlit;
    EXPECT_EQ(gHookCalls, std::vector<std::string>{"present blits 0"}) << "the display windows come first";
    ASSERT_EQ(gBlits.size(), 1u);
    const Blit& blit = gBlits[0];
    EXPECT_EQ(std::vector<GLint>(blit.source, blit.source + 4), (std::vector<GLint>{0, 0, 8, 4}));
    // A blit takes corners, not sizes: the upper one is (0 + 16, 4 + 8) = (16, 12).
    EXPECT_EQ(std::vector<GLint>(blit.destination, blit.destination + 4), (std::vector<GLint>{0, 4, 16, 12}));
    EXPECT_EQ(blit.filter, GLenum(GL_LINEAR)) << "scaled";
    EXPECT_EQ(blit.drawFramebuffer, 0);
    EXPECT_EQ(GLuint(blit.readFramebuffer), standIn);
    auto pixel = [&](int x, int y)
    {
        // Rows count from the bottom as glReadPixels delivers them, and the result is packed as
        // 0xRRGGBB without alpha.
        const uint8_t* p = &blit.window[size_t(y * kWindowSize + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    // Columns 2 and 13 lie well away from the seam at column 8, where linear filtering mixes red
    // and green.
    EXPECT_EQ(pixel(2, 8), 0xFF0000u) << "left half red";
    EXPECT_EQ(pixel(13, 8), 0x00FF00u) << "right half green";
    EXPECT_EQ(pixel(8, 1), 0u) << "the bar below black";
    EXPECT_EQ(pixel(8, 14), 0u) << "the bar above black";
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(GLuint(bound), standIn) << "the draw binding is back";
    EXPECT_FALSE(device->IsScissorEnabled()) << "the copy turned the scissor off";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Without a stand-in nothing is copied.
    SetGLDefaultFramebuffer(GLDefaultFramebuffer());
    // This ends the life of the element that blit and pixel refer to, so neither may be used from
    // here on.
    gBlits.clear();
    __glewBlitFramebufferEXT = &RecordBlit;
    device->PresentBuffers();
    __glewBlitFramebufferEXT = gRealBlit;
    EXPECT_TRUE(gBlits.empty());

    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &standIn);
    glDeleteRenderbuffersEXT(1, &color);
    gHookCalls.clear();
    // The master context is made current again before the window's context is destroyed, so the
    // device's own cleanup below has a context to work in.
    SetActiveGraphicsContext(GetMasterGraphicsContext());
    ActivateGraphicsContext(GetMasterGraphicsContext(), true, kGLContextNoContextSwitch);
    DestroyGraphicsContext(context);
    DestroyWindow(window);
    // Reset by hand while the hooks are still installed; TearDown removes them.
    device.reset();
    EXPECT_EQ(gHookCalls, std::vector<std::string>{"destroy"});
}
} // namespace gfx_device_gl_present_tests
