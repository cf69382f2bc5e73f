/*
 * Starts devices on a real GL context and checks what engine calls leave in GL and in the device's
 * own records. The fixture tests skip where there is no GL; all but the factory test then let
 * MakeDevice fill m_Device, drive it, and read results back through its function table, entry
 * points looked up by name, or its caches. Capabilities, factories, plug-in callbacks and the
 * recording vectors live outside the device, so the order of setting, clearing and restoring them
 * matters. The compressed volume test swaps table entries for recorders and so judges the calls
 * made, not the driver's result.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FramebufferManagerGLES.h"

using GfxDeviceGLESTest = DeviceGLESTest;

TEST_F(GfxDeviceGLESTest, StartsAtEachLevelWithItsRendererAndConsoleLines)
{
    SKIP_WITHOUT_GL();
    const struct
    {
        GfxDeviceLevelGL level;
        GfxDeviceRenderer renderer;
        // Matched as a substring of the console text. Where the version is certain the text runs
        // to the newline; elsewhere it stops early, so "OpenGL 4." accepts both 4.0 and 4.6.
        const char* line;
    } cases[] = {
        // The version is the context's: the driver may give more than asked.
        {kGfxLevelCore32, kGfxRendererOpenGLCore, "OPENGL LOG: Creating OpenGL "},
        {kGfxLevelCore33, kGfxRendererOpenGLCore, "OPENGL LOG: Creating OpenGL "},
        {kGfxLevelCore40, kGfxRendererOpenGLCore, "OPENGL LOG: Creating OpenGL 4."},
        {kGfxLevelCore43, kGfxRendererOpenGLCore, "OPENGL LOG: Creating OpenGL 4."},
        {kGfxLevelCore45, kGfxRendererOpenGLCore, "OPENGL LOG: Creating OpenGL 4.5 graphics device\n"},
        {kGfxLevelES2, kGfxRendererOpenGLES20, "OPENGL LOG: Creating OpenGL ES 2.0 graphics device\n"},
        {kGfxLevelES3, kGfxRendererOpenGLES3x, "OPENGL LOG: Creating OpenGL ES 3."},
        {kGfxLevelES31, kGfxRendererOpenGLES3x, "OPENGL LOG: Creating OpenGL ES 3."},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(MakeDevice(c.level), nullptr) << c.level;
        EXPECT_EQ(m_Device->GetRenderer(), c.renderer) << c.level;
        EXPECT_EQ(GetGraphicsCaps().gl.apiLevel, c.level);
        EXPECT_NE(m_Console.find("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n"), std::string::npos);
        EXPECT_NE(m_Console.find(c.line), std::string::npos) << m_Console;
        EXPECT_NE(m_Console.find("Renderer: "), std::string::npos);
        EXPECT_EQ(m_Device->GetNativeTexturePointer(12345), 0) << "an id without a record";
        // Destroyed inside the loop, so each level is started with no device left from the one
        // before.
        DestroyDevice();
    }
}

TEST_F(GfxDeviceGLESTest, TheFactoriesAnswerTheirRenderers)
{
    SKIP_WITHOUT_GL();
    // The factory table outlives this test, so its three entries are read before registration
    // overwrites them, and the last loop writes them back.
    GfxDeviceFactoryFunc previous[3];
    const int renderers[3] = {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore};
    for (int i = 0; i < 3; ++i)
        previous[i] = GetGfxDeviceFactory(renderers[i]);
    RegisterGfxDeviceFactoriesGLES();
    for (int renderer : renderers)
    {
        testing::internal::CaptureStdout();
        GfxDevice* device = CreateGfxDeviceOfType(renderer, false);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(device, nullptr) << renderer;
        EXPECT_EQ(device->GetRenderer(), renderer);
        // This device came straight from the factory and is not held in m_Device, so the test
        // deletes it itself, under the device memory label.
        QUELT_DELETE(device, kMemGfxDevice);
    }
    EXPECT_EQ(GetGfxDeviceFactory(kGfxRendererD3D11), nullptr) << "Direct3D still makes nothing";
    for (int i = 0; i < 3; ++i)
        SetGfxDeviceFactory(renderers[i], previous[i]);
}

TEST_F(GfxDeviceGLESTest, StatesReachGLWithTheGlobalBiasAndTheFrontFace)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    GfxRasterState raster;
    raster.depthBias = 2;
    // Set before the raster state is made and applied, so the state reaches GL with the global
    // bias already added.
    m_Device->SetGlobalDepthBias(1.5f, 0.0f);
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    GLfloat units = 0;
    GLEntry<void (*)(GLenum, GLfloat*)>("glGetFloatv")(GL_POLYGON_OFFSET_UNITS, &units);
    // The sum is 3.5 and is cut to 3. Rounding to nearest would give 4, and losing the global bias
    // would give 2, so the exact comparison tells the three apart.
    EXPECT_EQ(units, 3.0f) << "2 + 1.5 toward zero";
    EXPECT_EQ(gl.glIsEnabled(GL_POLYGON_OFFSET_FILL), GL_TRUE);

    // Equal descriptions must give back the same state object, so comparing the two returned
    // pointers is enough.
    EXPECT_EQ(m_Device->CreateDepthState(GfxDepthState()), m_Device->CreateDepthState(GfxDepthState()));
    GfxDepthState greater;
    greater.depthFunc = 5;
    m_Device->SetDepthState(m_Device->CreateDepthState(greater));
    EXPECT_EQ(gl.GetInteger(GL_DEPTH_FUNC), GL_GREATER);
    EXPECT_EQ(gl.glIsEnabled(GL_DEPTH_TEST), GL_TRUE);

    // Both winding flags set: clockwise again.
    m_Device->SetUserBackfaceMode(true);
    // One flag alone turns the front face to counter-clockwise. The second turns it back, so the
    // result depends on whether exactly one of the two is set.
    EXPECT_EQ(gl.GetInteger(GL_FRONT_FACE), GL_CCW);
    m_Device->SetOddNegativeScale(true);
    m_Device->InvalidateState();
    EXPECT_EQ(gl.GetInteger(GL_FRONT_FACE), GL_CW);

    // A clear with colour writes off leaves them on.
    GfxBlendState noColor;
    noColor.renderTargetWriteMask = 0;
    // The blend state with mask 0 is applied first, so the clear has to turn colour writes on by
    // itself or it would write nothing.
    m_Device->SetBlendState(m_Device->CreateBlendState(noColor));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    GLboolean mask[4] = {};
    GLEntry<void (*)(GLenum, GLboolean*)>("glGetBooleanv")(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    // The device's record must agree with GL after the clear: 15 is all four channel bits. If the
    // record still said 0, a later state compared against it could be taken as already set.
    EXPECT_EQ(m_Device->GetDeviceState().blend->writeMask, 15u);
    EXPECT_EQ(m_Device->GetDefaultHDRRTFormat(), 2);
}

TEST_F(GfxDeviceGLESTest, AResolutionSwitchGivesTheWindowItsOwnContextOrKeepsThePbuffer)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    // This window is made without WS_VISIBLE and before the test's X server is started, so the
    // switch succeeds without adding a context: the list still holds only the master.
    HWND window = MakeWindow(40, 30);
    int samples = -1;
    // No display: the master's pbuffer stays the back buffer.
    ASSERT_TRUE(SwitchGLContextForResolution(window, 40, 30, false, 60, 0, &samples));
    EXPECT_EQ(GetActiveGraphicsContext(), GetMasterGraphicsContext());
    EXPECT_EQ(m_Device->GetContextList().GetCount(), 1u);

    if (!StartServer())
        GTEST_SKIP() << "no X server for the test";
    HWND shown = MakeWindow(40, 30, WS_VISIBLE);
    for (int pass = 0; pass < 2; ++pass)
    {
        // A second switch drops the window's context for a new one.
        ASSERT_TRUE(SwitchGLContextForResolution(shown, 40, 30, false, 60, 0, &samples)) << pass;
        ASSERT_NE(GetActiveGraphicsContext(), GetMasterGraphicsContext());
        EXPECT_EQ(GetActiveGraphicsContext().object->window, shown);
        // Two is the master plus one window context. The count is the same on the second pass,
        // which shows that the earlier window context was removed and not just left inactive.
        EXPECT_EQ(GetGLContexts().size(), 2u);
        EXPECT_EQ(wglGetCurrentContext(), GetActiveGraphicsContext().object->rc);
        m_Device->BeginFrame();
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        uint8_t pixel[4] = {};
        // The pixel is the middle of the 40 x 30 window and is read before EndFrame, while the
        // cleared image is still the one being drawn.
        ASSERT_TRUE(m_Device->CaptureScreenshot(20, 15, 1, 1, pixel));
        EXPECT_EQ(pixel[1], 255) << "drawn through the window's own render-target state";
        m_Device->EndFrame();
    }
    // The context goes before the window it draws to, so it never refers to a destroyed window.
    DestroyActiveGraphicsContext();
    DestroyWindow(shown);
    DestroyWindow(window);
}

TEST_F(GfxDeviceGLESTest, AnEqualSetupRebindsOnlyWhenForcedAndALostContextForgetsItsFramebuffers)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    RenderSurfaceHandle color =
        m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 0, 0);
    GfxRenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    FramebufferManagerGLES& framebuffers = m_Device->GetFramebuffers();
    m_Device->SetRenderTargets(setup);
    m_Device->FlushRenderTargets();
    // Checked only after the flush, which is where the framebuffer gets bound. This gives the next
    // two calls a known bound state to keep or to drop.
    ASSERT_TRUE(framebuffers.IsBound());
    m_Device->SetRenderTargets(setup);
    EXPECT_TRUE(framebuffers.IsBound()) << "the same set-up again changes nothing";
    // Nothing but the flag differs from the set-up already in place, so the lost binding below can
    // only come from the forced rebind.
    setup.flags = kRenderTargetForceRebindGLES;
    m_Device->SetRenderTargets(setup);
    EXPECT_FALSE(framebuffers.IsBound()) << "forced";

    const size_t cached = framebuffers.GetCachedFramebufferCount();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    m_Device->OnContextLost();
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Cannot reload shaders on this platform"), std::string::npos) << log;
    // The manager is fetched again instead of using the earlier reference, so the check does not
    // rely on that object surviving the context loss.
    EXPECT_LT(m_Device->GetFramebuffers().GetCachedFramebufferCount(), cached);
    EXPECT_TRUE(m_Device->HandleInvalidState()) << "the master context is there";
    m_Device->DestroyRenderSurface(color);
}

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/OpenGL/GLES/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"
#include "Runtime/Textures/TextureFormat.h"

#include <vector>

// A plain TEST without the fixture: the question is put to the class as a template argument, so no
// device or context is made. The names are joined only to make a failure readable.
TEST(GfxDeviceGLESOperations, TheDeviceGivesEveryRequiredOperationItsOwnBody)
{
    const std::vector<const char*> inherited = FindInheritedBackEndOperations<GfxDeviceGLES>();
    std::string names;
    for (const char* name : inherited)
        names += std::string(name) + " ";
    EXPECT_TRUE(inherited.empty()) << "left to the base: " << names;
}

namespace
{
// Kept at namespace scope because the callback is a plain function pointer and has no way to carry
// the test's own data.
std::vector<int> gDeviceEvents;
void RecordDeviceEvent(int eventType)
{
    gDeviceEvents.push_back(eventType);
}
} // namespace

// The plug-ins are told of the core renderer even for ES 3, where the device's own GetRenderer
// answers kGfxRendererOpenGLES3x. The two values are therefore not interchangeable.
TEST_F(GfxDeviceGLESTest, StartingTellsThePlugInsOfAnOpenGLCoreDeviceAtEveryLevel)
{
    SKIP_WITHOUT_GL();
    GlobalCallbacks::Get().graphicsDeviceEvent.Register(&RecordDeviceEvent);
    for (GfxDeviceLevelGL level : {kGfxLevelES3, kGfxLevelCore45})
    {
        // Cleared before each start, so an event from tearing down the previous level's device
        // cannot end up in the list compared below.
        gDeviceEvents.clear();
        ASSERT_NE(MakeDevice(level), nullptr);
        // The whole list is compared, so a second initialize event or any other event during the
        // start fails as well as a missing one.
        EXPECT_EQ(gDeviceEvents, std::vector<int>{kGfxDeviceEventInitialize}) << level;
        EXPECT_EQ(GetLastPluginDeviceType(), int(kGfxRendererOpenGLCore)) << level;
        DestroyDevice();
    }
    // The callback list is global. Left registered, the recorder would go on being called for
    // devices made by later tests.
    GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(&RecordDeviceEvent);
}

TEST_F(GfxDeviceGLESTest, TheFramebufferManagerValueIsTheCurrentContexts)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    EXPECT_EQ(m_Device->GetFramebufferManagerValue(), 0) << "nothing sets it";
    // Written through the framebuffer manager and read through the device, which shows that the
    // device forwards to the manager and keeps no copy of its own.
    m_Device->GetFramebuffers().SetValue(0x1234);
    EXPECT_EQ(m_Device->GetFramebufferManagerValue(), 0x1234);
}

TEST_F(GfxDeviceGLESTest, ReactivatingMakesTheActiveContextCurrentAndKeepsTheDeviceState)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    m_Device->SetTexture(texture, kTexDim2D, 2, kSamplerNone);
    // Takes the context off the thread behind the device's back, so its records still describe the
    // state from before.
    wglMakeCurrent(nullptr, nullptr);
    ASSERT_EQ(wglGetCurrentContext(), nullptr);
    m_Device->ReactivateActiveContext();
    EXPECT_EQ(wglGetCurrentContext(), GetActiveGraphicsContext().object->rc);
    // Unit 2 must still hold the texture set above. GL keeps bindings in the context, so the
    // record is still right once that context is current again, and clearing it would only force
    // needless rebinds.
    EXPECT_EQ(m_Device->GetTextureUnits().units[2].name, texture) << "the device was not told";
    gl.glDeleteTextures(1, &texture);
}

TEST_F(GfxDeviceGLESTest, ALabelledSurfaceReadsBackItsLabel)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    ASSERT_TRUE(GetGraphicsCaps().gl.hasDebugLabel);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    // Reads a label straight from GL. The returned length leaves out the terminating zero, so the
    // string is built from exactly that many characters.
    auto label = [&](GLenum space, GLuint name)
    {
        char text[64] = {};
        GLsizei length = 0;
        gl.glGetObjectLabel(space, name, sizeof(text), &length, text);
        return std::string(text, size_t(length));
    };
    RenderSurfaceGLES texture = {};
    texture.width = texture.height = 4;
    texture.samples = 1;
    texture.dim = kTexDim2D;
    texture.colorSurface = 1;
    texture.textureID = 9100;
    ASSERT_TRUE(m_Device->CreateColorSurfacePlatform(&texture, 0));
    m_Device->SetRenderSurfaceName(RenderSurfaceHandle(&texture), "Shadow target");
    EXPECT_EQ(label(GL_TEXTURE, GetSurfaceTextureGLES(texture)), "Shadow target");

    RenderSurfaceGLES buffer = {};
    buffer.width = buffer.height = 4;
    buffer.samples = 1;
    buffer.colorSurface = 1;
    gl.glGenRenderbuffers(1, &buffer.renderbuffer);
    // A name from glGenRenderbuffers becomes an object only when first bound, and GL refuses to
    // label a name that has no object yet.
    gl.glBindRenderbuffer(GL_RENDERBUFFER, buffer.renderbuffer);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    m_Device->SetRenderSurfaceName(RenderSurfaceHandle(&buffer), "Depth");
    EXPECT_EQ(label(GL_RENDERBUFFER, buffer.renderbuffer), "Depth") << "without a texture, the renderbuffer";

    // A placeholder has nothing to label, and is not looked at.
    RenderSurfaceGLES placeholder = buffer;
    placeholder.flags = kSurfaceFlagPlaceholderGLES;
    m_Device->SetRenderSurfaceName(RenderSurfaceHandle(&placeholder), "Other");
    EXPECT_EQ(label(GL_RENDERBUFFER, buffer.renderbuffer), "Depth");
    // An empty handle is accepted and does nothing.
    m_Device->SetRenderSurfaceName(RenderSurfaceHandle(), "Nothing");
    gl.glDeleteRenderbuffers(1, &buffer.renderbuffer);
    m_Device->DestroyRenderSurfacePlatform(&texture);
    DeleteTextureGLES(gl, 9100);
}

TEST_F(GfxDeviceGLESTest, SRGBDecodeFollowsTheColourSpaceWhereTheDriverHasIt)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    if (!GetGraphicsCaps().gl.hasSRGBDecode)
        GTEST_SKIP() << "the driver has no GL_EXT_texture_sRGB_decode";
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    const TextureID id = 9200;
    const uint8_t pixel[4] = {128, 128, 128, 255};
    m_Device->UploadTexture2D(id, kTexDim2D, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 1);
    // Looks up the GL name behind the engine's id and asks GL itself, so the answer does not come
    // from anything the device has cached.
    auto decode = [&]()
    {
        GLint value = 0;
        gl.glBindTexture(GL_TEXTURE_2D, FindTextureRecordGLES(id)->name);
        gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, &value);
        return value;
    };
    // Only 1 and 2 turn decoding on; 0 and the out-of-range 5 skip it. The second 0 follows a
    // decoding case, so the parameter must also be written back and not only set once.
    const struct
    {
        int colorSpace;
        GLint expected;
    } cases[] = {{0, GL_SKIP_DECODE_EXT},
                 {1, GL_DECODE_EXT},
                 {2, GL_DECODE_EXT},
                 {0, GL_SKIP_DECODE_EXT},
                 {5, GL_SKIP_DECODE_EXT}};
    for (const auto& c : cases)
    {
        m_Device->SetTextureParams(id, kTexDim2D, 0, 0, 0, 0.0f, false, c.colorSpace, 2);
        EXPECT_EQ(decode(), c.expected) << c.colorSpace;
    }
    // Without the control in the caps the texture keeps what it has.
    GetGraphicsCaps().gl.hasSRGBDecode = false;
    m_Device->SetTextureParams(id, kTexDim2D, 0, 0, 0, 0.0f, false, 1, 2);
    EXPECT_EQ(decode(), GL_SKIP_DECODE_EXT);
    m_Device->DeleteTexture(id);
}

namespace
{
// The compressed volume calls the upload makes, recorded instead of made:
// drivers take block formats in volumes only for some families.
struct CompressedVolumeCall
{
    std::string entry;
    GLint level;
    GLsizei width, height, depth, bytes;
    // The first byte at the data pointer, which shows where in the upload the call started
    // reading. It is copied because the pointer is valid only during the call.
    uint8_t firstByte;
};
std::vector<CompressedVolumeCall> gVolumeCalls;
// The direct state access form names a texture instead of a target, so unlike the two recorders
// below it has no target to check.
void APIENTRY RecordTextureSubImage3D(GLuint, GLint level, GLint, GLint, GLint, GLsizei w, GLsizei h, GLsizei d, GLenum,
                                      GLsizei bytes, const void* data)
{
    gVolumeCalls.push_back(
        {"glCompressedTextureSubImage3D", level, w, h, d, bytes, *static_cast<const uint8_t*>(data)});
}
void APIENTRY RecordTexSubImage3D(GLenum target, GLint level, GLint, GLint, GLint, GLsizei w, GLsizei h, GLsizei d,
                                  GLenum, GLsizei bytes, const void* data)
{
    EXPECT_EQ(target, GLenum(GL_TEXTURE_3D));
    gVolumeCalls.push_back({"glCompressedTexSubImage3D", level, w, h, d, bytes, *static_cast<const uint8_t*>(data)});
}
void APIENTRY RecordTexImage3D(GLenum target, GLint level, GLenum, GLsizei w, GLsizei h, GLsizei d, GLint,
                               GLsizei bytes, const void* data)
{
    EXPECT_EQ(target, GLenum(GL_TEXTURE_3D));
    gVolumeCalls.push_back({"glCompressedTexImage3D", level, w, h, d, bytes, *static_cast<const uint8_t*>(data)});
}
// The storage calls do nothing, so the driver is never asked to allocate a block format it might
// refuse for volumes.
void APIENTRY NoStorage3D(GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLsizei) {}
void APIENTRY NoTextureStorage3D(GLuint, GLsizei, GLenum, GLsizei, GLsizei, GLsizei) {}
void APIENTRY Refuse2D(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei, const void*)
{
    ADD_FAILURE() << "a volume went up through a 2D call";
}
void APIENTRY RefuseImage2D(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*)
{
    ADD_FAILURE() << "a volume went up through a 2D call";
}
void APIENTRY RefuseTexture2D(GLuint, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei, const void*)
{
    ADD_FAILURE() << "a volume went up through a 2D call";
}
} // namespace

TEST_F(GfxDeviceGLESTest, ACompressedVolumeUploadsEverySliceOfEveryLevelThroughTheVolumeCalls)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    // Marks the format as supported whatever the driver says, so the upload sends the blocks as
    // they are.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1] = true;
    gl.glCompressedTextureSubImage3D = &RecordTextureSubImage3D;
    gl.glCompressedTexSubImage3D = &RecordTexSubImage3D;
    gl.glCompressedTexImage3D = &RecordTexImage3D;
    gl.glTexStorage3D = &NoStorage3D;
    gl.glTextureStorage3D = &NoTextureStorage3D;
    gl.glCompressedTexSubImage2D = &Refuse2D;
    gl.glCompressedTexImage2D = &RefuseImage2D;
    gl.glCompressedTextureSubImage2D = &RefuseTexture2D;
    // 8 x 4 x 2 of DXT1 with two levels: 2 blocks a slice, then 1.
    std::vector<uint8_t> data(8 * 2 * 2 + 8 * 1 * 1, 0);
    data[0] = 0x11;
    data[32] = 0x22;
    const FormatDescGLES& row = gl.GetEnumMap().format[gl.GetEnumMap().textureFormat[kTexFormatDXT1]];
    // Decides which entry to expect: with immutable storage the levels are filled by sub-image
    // calls, otherwise glCompressedTexImage3D both allocates and fills, with or without direct
    // state access.
    const bool storage = (row.flags & kFormatFlagImmutableStorage) != 0;
    const struct
    {
        bool dsa;
        const char* entry;
    } paths[] = {{true, storage ? "glCompressedTextureSubImage3D" : "glCompressedTexImage3D"},
                 {false, storage ? "glCompressedTexSubImage3D" : "glCompressedTexImage3D"}};
    for (const auto& path : paths)
    {
        GetGraphicsCaps().gl.hasDirectStateAccess = path.dsa;
        gVolumeCalls.clear();
        // Each path has its own id, so the second one creates its texture from nothing.
        const TextureID id = path.dsa ? 9300 : 9301;
        m_Device->UploadTexture3D(id, data.data(), data.size(), 8, 4, 2, kTexFormatDXT1, 2, 0);
        // One call for each level, not for each slice: both slices of level 0 go up together. It
        // is an assertion because the next lines index both entries.
        ASSERT_EQ(gVolumeCalls.size(), 2u) << path.dsa;
        const CompressedVolumeCall& first = gVolumeCalls[0];
        const CompressedVolumeCall& second = gVolumeCalls[1];
        EXPECT_EQ(first.entry, path.entry);
        EXPECT_EQ(std::make_tuple(first.level, first.width, first.height, first.depth, first.bytes, first.firstByte),
                  std::make_tuple(0, 8, 4, 2, 32, uint8_t(0x11)));
        EXPECT_EQ(
            std::make_tuple(second.level, second.width, second.height, second.depth, second.bytes, second.firstByte),
            std::make_tuple(1, 4, 2, 1, 8, uint8_t(0x22)));
        m_Device->DeleteTexture(id);
    }
    gVolumeCalls.clear();
}
