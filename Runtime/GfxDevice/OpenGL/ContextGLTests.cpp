#include "Runtime/GfxDevice/OpenGL/ContextGLForTests.h"

#include "Runtime/Core/Logging/FatalErrorDetails.h"

#include <GL/glcorearb.h>

// Mesa's software driver keeps allocations it makes on a first make-current of
// a multisampled surface past eglTerminate; the leak check at exit would
// report them in every process that draws on it. The address-sanitized run
// keeps the driver loaded, so that its frames carry its name.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_dri.so\n";
}

namespace
{
TEST(ContextGLVersions, TheTableNamesEveryLevelAndFallsBackToCore45)
{
    ResetGLContextVersionTableForTests();
    const GLContextVersion core33 = GetGLContextVersion(kGfxLevelCore33);
    EXPECT_EQ(core33.major, 3);
    EXPECT_EQ(core33.minor, 3);
    EXPECT_EQ(core33.profileMask, WGL_CONTEXT_CORE_PROFILE_BIT_ARB);
    EXPECT_EQ(GetGLContextVersion(kGfxLevelLegacyDesktop).profileMask, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB);
    // The ES levels need the ES profile extension. An earlier context in this
    // process may have loaded it: load the list again without it.
    WGLHideExtensionForTests("WGL_EXT_create_context_es_profile");
    LoadWGLExtensions();
    WGLResetForTests();
    ASSERT_FALSE(GetWGLExtensions().hasCreateContextESProfile);
    const GLContextVersion es = GetGLContextVersion(kGfxLevelES31);
    EXPECT_EQ(es.major, 4);
    EXPECT_EQ(es.minor, 5);
}

// A master context at a level, under the WGL switches of the case.
struct MasterCase
{
    const char* name;
    int level;
    int refuseAbove; // major * 10 + minor, 0 none
    const char* hidden;
    int expected;
    const char* version;
};

class MasterContextTest : public ContextGLTest, public ::testing::WithParamInterface<MasterCase>
{
};

TEST_P(MasterContextTest, GetsTheLevelTheDriverCanMake)
{
    SKIP_WITHOUT_GL();
    const MasterCase& c = GetParam();
    if (c.refuseAbove)
        WGLSetMaxContextVersionForTests(c.refuseAbove / 10, c.refuseAbove % 10);
    if (c.hidden)
        WGLHideExtensionForTests(c.hidden);
    FreeFatalErrorDetails();
    EXPECT_EQ(CreateMasterGraphicsContext(c.level), c.expected);
    EXPECT_EQ(IsMasterGraphicsContextValid(), c.expected != 0);
    if (c.expected == 0)
    {
        EXPECT_NE(std::string(GetFatalErrorDetails().c_str()).find("GLContext: failed to create context"),
                  std::string::npos);
        return;
    }
    EXPECT_EQ(GetMasterContextLevel(), c.expected);
    EXPECT_EQ(CurrentGLVersion().rfind(c.version, 0), 0u) << CurrentGLVersion();
}

INSTANTIATE_TEST_SUITE_P(
    Levels, MasterContextTest,
    ::testing::Values(MasterCase{"Core45", kGfxLevelCore45, 0, nullptr, kGfxLevelCore45, "4.5 (Core Profile)"},
                      // Mesa makes 4.5 for a 3.2 request; the level asked for is reported.
                      MasterCase{"Core32", kGfxLevelCore32, 0, nullptr, kGfxLevelCore32, "4.5 (Core Profile)"},
                      MasterCase{"ES31", kGfxLevelES31, 0, nullptr, kGfxLevelES31, "OpenGL ES 3.2"},
                      MasterCase{"RefusedAbove41", kGfxLevelCore45, 41, nullptr, kGfxLevelCore41, "4.5 (Core"},
                      MasterCase{"NoProfileExtension", kGfxLevelCore45, 0, "WGL_ARB_create_context_profile", 0, ""},
                      MasterCase{"ESWithoutESProfile", kGfxLevelES3, 0, "WGL_EXT_create_context_es_profile",
                                 kGfxLevelCore45, "4.5 (Core Profile)"},
                      MasterCase{"Legacy", kGfxLevelLegacyDesktop, 0, nullptr, kGfxLevelLegacyDesktop,
                                 "4.5 (Compatibility Profile)"},
                      // Every core level refused: no context, rather than the legacy one.
                      MasterCase{"NothingMade", kGfxLevelCore45, 31, nullptr, 0, ""}),
    [](const ::testing::TestParamInfo<MasterCase>& info) { return std::string(info.param.name); });

TEST_F(ContextGLTest, ForcingTheDesktopContextAsksForCompatibility45)
{
    SKIP_WITHOUT_GL();
    SetArguments({"-force-desktop-glcontext"});
    WGLSetMaxContextVersionForTests(3, 1);
    // Every attempt asks for 4.5 compatibility, and every one is refused.
    EXPECT_EQ(CreateMasterGraphicsContext(kGfxLevelCore33), 0);
    ASSERT_EQ(WGLGetContextRequestCountForTests(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const WGLContextRequestForTests request = WGLGetContextRequestForTests(i);
        EXPECT_EQ(request.major, 4);
        EXPECT_EQ(request.minor, 5);
        EXPECT_EQ(request.profileMask, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB);
        EXPECT_EQ(request.flags, 0);
    }
    WGLResetForTests();
    EXPECT_EQ(CreateMasterGraphicsContext(kGfxLevelCore33), kGfxLevelCore33);
    EXPECT_NE(CurrentGLVersion().find("Compatibility Profile"), std::string::npos);
}

TEST_F(ContextGLTest, WindowFormatsTakeTheNearestSampleCount)
{
    SKIP_WITHOUT_GL();
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    const WGLPixelFormatForTests table[] = {
        {8, 8, 8, 8, 24, 8, 0}, {8, 8, 8, 8, 24, 8, 2}, {8, 8, 8, 8, 24, 8, 4}, {8, 8, 8, 8, 24, 8, 8}};
    WGLSetPixelFormatsForTests(table, 4);
    for (const auto& c : {std::pair<int, int>{4, 4}, {3, 2}, {0, 0}, {16, 8}})
    {
        HWND window = MakeWindow(64, 64);
        GraphicsContextHandle handle;
        int samples = -1, samples2 = -1;
        CreateGLContextForWindow(&handle, window, 64, 64, c.first, &samples, &samples2);
        ASSERT_TRUE(handle.IsValid()) << c.first;
        EXPECT_EQ(samples, c.second) << c.first;
        EXPECT_EQ(samples2, c.second);
        // A second set-up of the window leaves its format alone.
        EXPECT_TRUE(SetupPixelFormat(64, 64, window, GetDC(window), true, false, 8, &samples));
        DestroyGraphicsContext(handle);
        DestroyWindow(window);
    }
}

TEST_F(ContextGLTest, AWindowContextSharesTheMastersObjects)
{
    SKIP_WITHOUT_GL();
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    // A red texel, made on the master.
    GLuint texture = 0;
    GLEntry<PFNGLGENTEXTURESPROC>("glGenTextures")(1, &texture);
    GLEntry<PFNGLBINDTEXTUREPROC>("glBindTexture")(GL_TEXTURE_2D, texture);
    const uint8_t red[4] = {255, 0, 0, 255};
    GLEntry<PFNGLTEXIMAGE2DPROC>("glTexImage2D")(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
    GLEntry<PFNGLFINISHPROC>("glFinish")();

    HWND window = MakeWindow(16, 16);
    GraphicsContextHandle handle;
    CreateActiveGLContextForWindow(&handle, window, 16, 16, 0, nullptr);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(GetActiveGraphicsContext(), handle);
    EXPECT_EQ(wglGetCurrentContext(), handle.object->rc);
    EXPECT_EQ(GetGLContexts().size(), 2u);
    // Read through a framebuffer of the window's own context.
    GLuint framebuffer = 0;
    GLEntry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers")(1, &framebuffer);
    GLEntry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER, framebuffer);
    GLEntry<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D")(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                                     GL_TEXTURE_2D, texture, 0);
    uint8_t pixel[4] = {};
    GLEntry<PFNGLREADPIXELSPROC>("glReadPixels")(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);

    // Destroying the active context makes the master active and current.
    EXPECT_FALSE(DestroyActiveGraphicsContext().IsValid());
    EXPECT_EQ(GetActiveGraphicsContext(), GetMasterGraphicsContext());
    EXPECT_EQ(wglGetCurrentContext(), GetMasterGraphicsContext().object->rc);
    EXPECT_EQ(GetGLContexts().size(), 1u);
    DestroyWindow(window);
}

TEST_F(ContextGLTest, APresentedClearReachesTheXServer)
{
    if (!StartServer())
        GTEST_SKIP() << "no X server for the test";
    SKIP_WITHOUT_GL();
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    HWND window = MakeWindow(40, 30, WS_VISIBLE);
    GraphicsContextHandle handle;
    CreateActiveGLContextForWindow(&handle, window, 40, 30, 0, nullptr);
    ASSERT_TRUE(handle.IsValid());
    GLEntry<PFNGLCLEARCOLORPROC>("glClearColor")(0.0f, 0.0f, 1.0f, 1.0f);
    GLEntry<PFNGLCLEARPROC>("glClear")(GL_COLOR_BUFFER_BIT);
    ContextPresentBuffers();
    GLEntry<PFNGLFINISHPROC>("glFinish")();
    uint32_t rgb = 0;
    ASSERT_TRUE(ReadWindowPixelForTests(window, 20, 15, &rgb));
    EXPECT_EQ(rgb, 0x0000ffu);
    DestroyActiveGraphicsContext();
    DestroyWindow(window);
}

TEST_F(ContextGLTest, TheDeviceHooksFollowTheMaster)
{
    bool reset = true;
    EXPECT_FALSE(ContextIsValidState());
    EXPECT_FALSE(ContextHandleInvalidState(&reset));
    EXPECT_FALSE(reset);
    EXPECT_FALSE(ActivateMasterGraphicsContext());
    SKIP_WITHOUT_GL();
    ASSERT_NE(CreateMasterGraphicsContext(kGfxLevelCore45), 0);
    EXPECT_TRUE(ContextIsValidState());
    EXPECT_TRUE(ActivateMasterGraphicsContext());
    DestroyMasterGraphicsContext();
    EXPECT_FALSE(ContextIsValidState());
    // A second master after the first: the hidden window's class is free again.
    EXPECT_NE(CreateMasterGraphicsContext(kGfxLevelCore45), 0);
}
} // namespace
