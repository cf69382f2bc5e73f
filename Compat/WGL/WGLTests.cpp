#include "Compat/WGL/WGL.h"

#include "Compat/Win32/Win32Display.h"
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Module.h"
#include "Compat/Win32/Win32Window.h"
#include "Tests/Support/AddressSpaceLimit.h"
#include "Tests/Support/XvfbDisplay.h"

#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Looks the name up again at each call instead of caching it, since the answer depends on the
// context current at that moment. Make a context current first; without one the result is null,
// and several callers call the result directly.
template <class T> T Entry(const char* name)
{
    return reinterpret_cast<T>(wglGetProcAddress(name));
}

// The GL_VERSION string of the current context. A missing entry or a null string becomes an empty
// one, so comparisons fail with a message rather than crash.
std::string CurrentVersion()
{
    auto getString = Entry<PFNGLGETSTRINGPROC>("glGetString");
    const GLubyte* version = getString ? getString(GL_VERSION) : nullptr;
    return version ? reinterpret_cast<const char*>(version) : "";
}

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Windows of a class of the test's own, each with a pixel format, and every
// context the test made deleted at the end.
class WGLTest : public ::testing::Test
{
protected:
    // Gives the test a runtime folder of its own and registers the window class that
    // CreateWindowExW names later. An assertion failing here keeps the test body from running.
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qwgl-XXXXXX";
        m_Folder = mkdtemp(pattern);
        setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &PlainProc;
        windowClass.lpszClassName = u"WGLTestClass";
        ASSERT_NE(RegisterClassW(&windowClass), 0);
    }
    // Undoes things in the reverse order of their dependence: the current context is released,
    // then contexts go, then the windows they drew to, then the class of those windows. It runs
    // after failed and skipped tests too, so it has to cope with empty lists and with no server.
    void TearDown() override
    {
        wglMakeCurrent(nullptr, nullptr);
        for (HGLRC context : m_Contexts)
            wglDeleteContext(context);
        for (HWND window : m_Windows)
            DestroyWindow(window);
        UnregisterClassW(u"WGLTestClass", nullptr);
        // The version cap, hidden extensions and pixel format table are state of the process, so
        // without this they would leak into the next test.
        WGLResetForTests();
        // The connection to the X server is closed before the server itself is stopped on the next
        // line; the other way round the client would lose its server while still connected.
        CloseWindowDisplay();
        m_Server.reset();
        unsetenv("XDG_RUNTIME_DIR");
        std::system(("rm -rf " + m_Folder).c_str());
    }
    // A window with the closest format to 8-bit RGBA, 24-bit depth, 8-bit
    // stencil; null when EGL has none.
    HDC MakeWindowDC(int width = 32, int height = 32, DWORD style = 0)
    {
        HWND window = CreateWindowExW(0, u"WGLTestClass", u"WGL test", style, 0, 0, width, height, nullptr, nullptr,
                                      nullptr, nullptr);
        // Recorded before a format is looked for, so that the window is destroyed at the end even
        // when this returns null.
        m_Windows.push_back(window);
        HDC dc = GetDC(window);
        PIXELFORMATDESCRIPTOR pfd = {};
        pfd.nSize = sizeof(pfd);
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        pfd.cColorBits = 32;
        pfd.cDepthBits = 24;
        pfd.cStencilBits = 8;
        const int format = ChoosePixelFormat(dc, &pfd);
        // Format numbers start at 1, so 0 means that nothing matched. Callers assert on the null
        // returned here.
        if (format == 0 || !SetPixelFormat(dc, format, &pfd))
            return nullptr;
        return dc;
    }
    // Notes a context for deletion in TearDown and passes it through, so a create call can be
    // wrapped in place. Null is passed on without being noted, which lets tests of refusals use it
    // as well.
    HGLRC Keep(HGLRC context)
    {
        if (context)
            m_Contexts.push_back(context);
        return context;
    }
    // For a context the test has deleted itself: taken off the list, it is not deleted a second
    // time in TearDown.
    void Forget(HGLRC context)
    {
        for (size_t i = 0; i < m_Contexts.size(); ++i)
            if (m_Contexts[i] == context)
                m_Contexts.erase(m_Contexts.begin() + long(i));
    }
    // A context from the attribute entry, current on dc.
    HGLRC MakeAttribContext(HDC dc, HGLRC share, int major, int minor, int profile, int flags = 0)
    {
        // Null without a current context, so callers make a legacy context current beforehand.
        // That null result looks the same as a refused context, which is why tests of refusals
        // also check GetLastError.
        auto create = Entry<PFNWGLCREATECONTEXTATTRIBSARBPROC>("wglCreateContextAttribsARB");
        if (create == nullptr)
            return nullptr;
        // Name and value pairs, ended by a 0 in the place of a name. A 0 as a value, such as flags
        // or a profile of 0, does not end the list.
        const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                                  major,
                                  WGL_CONTEXT_MINOR_VERSION_ARB,
                                  minor,
                                  WGL_CONTEXT_FLAGS_ARB,
                                  flags,
                                  WGL_CONTEXT_PROFILE_MASK_ARB,
                                  profile,
                                  0};
        return Keep(create(dc, share, attributes));
    }

    std::string m_Folder;
    std::vector<HWND> m_Windows;
    std::vector<HGLRC> m_Contexts;
    // Null except in the test that presents to an X server; the others run without starting one.
    std::unique_ptr<XvfbDisplay> m_Server;
};

// GTEST_SKIP returns from the enclosing function, so this belongs in the test body itself and not
// in a helper. The answer depends on the display open at that time, so a test that opens one does
// so before this.
#define SKIP_WITHOUT_EGL()                                                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!WGLIsAvailableForTests())                                                                                 \
            GTEST_SKIP() << "EGL makes no OpenGL context on this machine (no Mesa llvmpipe?)";                         \
    } while (0)

// Under an address-space limit that leaves too little room (in a child
// process), a context is refused as out of memory rather than crashing
// inside Mesa, and the one current stays so. The number of faults found.
int ContextsUnderAnAddressLimit(HDC dc)
{
    // Each check adds its own power of two, so the exit code tells which ones failed. If the
    // second context became current with no error set, the sum would be 2 + 4 + 8 = 14. The 100
    // for a limit that could not be set lies above the largest sum, 15.
    int faults = 0;
    HGLRC first = wglCreateContext(dc);
    faults += first != nullptr && wglMakeCurrent(dc, first) ? 0 : 1;
    // 64 << 20 is 64 MiB on top of what is in use. The first context is made current before this,
    // so the limit bears on the second one only.
    if (!LimitAddressSpaceToWhatIsUsedPlus(size_t(64) << 20))
        return 100;
    // Creating the handle is expected to succeed even now, since the EGL context is made at the
    // first wglMakeCurrent; the refusal is looked for there.
    HGLRC second = wglCreateContext(dc);
    // Clears any earlier error, so that the code checked below can only come from the
    // wglMakeCurrent that follows.
    SetLastError(0);
    faults += second != nullptr && !wglMakeCurrent(dc, second) ? 0 : 2;
    faults += GetLastError() == DWORD(ERROR_NOT_ENOUGH_MEMORY) ? 0 : 4;
    faults += wglGetCurrentContext() == first ? 0 : 8;
    return faults;
}

TEST_F(WGLTest, UnderAnAddressLimitAContextWithoutRoomIsRefused)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory takes no address-space limit";
#endif
    SKIP_WITHOUT_EGL();
    HDC dc = MakeWindowDC();
    ASSERT_NE(dc, nullptr);
    // In this style the child starts the test program anew and runs this test up to the
    // EXPECT_EXIT, so it builds its own window and does not inherit a fork of a process with
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The limit stays in the child and ends with it. _Exit leaves without running static
    // destructors or exit handlers, which would otherwise have to work under the limit.
    EXPECT_EXIT(std::_Exit(ContextsUnderAnAddressLimit(dc)), ::testing::ExitedWithCode(0), "");
}

TEST_F(WGLTest, ALegacyContextIsTheDriversDefaultAndOffersTheExtensionEntries)
{
    SKIP_WITHOUT_EGL();
    HDC dc = MakeWindowDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(wglGetProcAddress("glGetString"), nullptr); // nothing current yet
    HGLRC context = Keep(wglCreateContext(dc));
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_EQ(wglGetCurrentContext(), context);
    EXPECT_EQ(wglGetCurrentDC(), dc);
    // Searched for anywhere in the string, as the version number in front of it depends on the
    // driver.
    EXPECT_NE(CurrentVersion().find("Compatibility Profile"), std::string::npos) << CurrentVersion();
    auto extensions = Entry<PFNWGLGETEXTENSIONSSTRINGEXTPROC>("wglGetExtensionsStringEXT");
    ASSERT_NE(extensions, nullptr);
    const std::string names = extensions();
    for (const char* name : {"WGL_ARB_create_context", "WGL_ARB_create_context_profile",
                             "WGL_EXT_create_context_es_profile", "WGL_ARB_pixel_format", "WGL_EXT_swap_control"})
        EXPECT_NE(names.find(name), std::string::npos) << name;
    // A context is current here, so the null is due to the unknown name and not to the lack of a
    // context.
    EXPECT_EQ(wglGetProcAddress("wglNoSuchEntry"), nullptr);
    auto swapInterval = Entry<PFNWGLSWAPINTERVALEXTPROC>("wglSwapIntervalEXT");
    ASSERT_NE(swapInterval, nullptr);
    EXPECT_TRUE(swapInterval(0));
    EXPECT_EQ(Entry<PFNWGLGETSWAPINTERVALEXTPROC>("wglGetSwapIntervalEXT")(), 0);
    // "OpenGL32.dll" is loaded while WGL is in use and exports OpenGL 1.1.
    HMODULE openGL = GetModuleHandleA("OpenGL32.dll");
    ASSERT_NE(openGL, nullptr);
    EXPECT_NE(GetProcAddress(openGL, "glClear"), nullptr);
    EXPECT_EQ(GetProcAddress(openGL, "wglNoSuchEntry"), nullptr);
}

TEST_F(WGLTest, TheAttributeEntryMakesCoreCompatibilityAndESContexts)
{
    SKIP_WITHOUT_EGL();
    HDC dc = MakeWindowDC();
    ASSERT_NE(dc, nullptr);
    HGLRC legacy = Keep(wglCreateContext(dc));
    ASSERT_TRUE(wglMakeCurrent(dc, legacy));
    // The version is the text the context's GL_VERSION must start with. The ES row asks for 3.2
    // through the profile bit, with no flags.
    struct Case
    {
        int major, minor, profile, flags;
        const char* version;
    } cases[] = {
        {4, 5, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB, "4.5 (Core Profile)"},
        {4, 5, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, 0, "4.5 (Compatibility Profile)"},
        {3, 2, WGL_CONTEXT_ES2_PROFILE_BIT_EXT, 0, "OpenGL ES 3.2"},
    };
    for (const Case& c : cases)
    {
        // The entry is looked up under whichever context is current: the legacy one for the first
        // row, then the context of the row before. So creation is also tried from a core and a
        // compatibility context.
        HGLRC context = MakeAttribContext(dc, nullptr, c.major, c.minor, c.profile, c.flags);
        ASSERT_NE(context, nullptr) << c.version;
        ASSERT_TRUE(wglMakeCurrent(dc, context));
        // rfind with position 0 can match only at the very start, so this is a prefix test: 0 when
        // the string begins with the expected text, npos otherwise. What the driver appends after
        // it does not matter.
        EXPECT_EQ(CurrentVersion().rfind(c.version, 0), 0u) << CurrentVersion();
    }
    // No profile bit at all is no context.
    EXPECT_EQ(MakeAttribContext(dc, nullptr, 4, 5, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PROFILE_ARB);
}

TEST_F(WGLTest, TheTestSwitchesRefuseVersionsAndHideExtensions)
{
    SKIP_WITHOUT_EGL();
    HDC dc = MakeWindowDC();
    ASSERT_NE(dc, nullptr);
    HGLRC legacy = Keep(wglCreateContext(dc));
    ASSERT_TRUE(wglMakeCurrent(dc, legacy));
    // The cap includes the version given: with 4.1 set, a request for 4.2 is refused and one for
    // 4.1 succeeds.
    WGLSetMaxContextVersionForTests(4, 1);
    EXPECT_EQ(MakeAttribContext(dc, nullptr, 4, 2, WGL_CONTEXT_CORE_PROFILE_BIT_ARB), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_VERSION_ARB);
    EXPECT_NE(MakeAttribContext(dc, nullptr, 4, 1, WGL_CONTEXT_CORE_PROFILE_BIT_ARB), nullptr);
    // Refused requests are recorded as well, so 4.2 is at index 0 and 4.1 at index 1. The legacy
    // context does not count, since it did not come through the attribute entry.
    ASSERT_EQ(WGLGetContextRequestCountForTests(), 2);
    EXPECT_FALSE(WGLGetContextRequestForTests(0).created);
    EXPECT_EQ(WGLGetContextRequestForTests(1).minor, 1);
    EXPECT_TRUE(WGLGetContextRequestForTests(1).created);

    WGLHideExtensionForTests("WGL_EXT_create_context_es_profile");
    const std::string names = Entry<PFNWGLGETEXTENSIONSSTRINGEXTPROC>("wglGetExtensionsStringEXT")();
    EXPECT_EQ(names.find("WGL_EXT_create_context_es_profile"), std::string::npos);
    // ES 3.0 lies below the 4.1 cap still in force, so the profile error points to the hidden
    // extension and not to the version.
    EXPECT_EQ(MakeAttribContext(dc, nullptr, 3, 0, WGL_CONTEXT_ES2_PROFILE_BIT_EXT), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PROFILE_ARB);
    WGLHideExtensionForTests("WGL_EXT_swap_control");
    EXPECT_EQ(wglGetProcAddress("wglSwapIntervalEXT"), nullptr);
}

TEST_F(WGLTest, PixelFormatsComeFromTheConfigsOrTheTestsTable)
{
    SKIP_WITHOUT_EGL();
    HDC dc = MakeWindowDC();
    ASSERT_NE(dc, nullptr);
    HGLRC legacy = Keep(wglCreateContext(dc));
    ASSERT_TRUE(wglMakeCurrent(dc, legacy));
    auto choose = Entry<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
    auto attribute = Entry<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>("wglGetPixelFormatAttribivARB");
    ASSERT_NE(choose, nullptr);
    ASSERT_NE(attribute, nullptr);
    // Leaves WGL_SAMPLES_ARB out on purpose, so that formats of any sample count match and the
    // order in which they come back can be compared.
    const int wanted[] = {WGL_DRAW_TO_WINDOW_ARB,
                          1,
                          WGL_DOUBLE_BUFFER_ARB,
                          1,
                          WGL_RED_BITS_ARB,
                          8,
                          WGL_GREEN_BITS_ARB,
                          8,
                          WGL_BLUE_BITS_ARB,
                          8,
                          WGL_ALPHA_BITS_ARB,
                          8,
                          WGL_DEPTH_BITS_ARB,
                          24,
                          WGL_STENCIL_BITS_ARB,
                          8,
                          0};
    // The sample counts of the matching formats, in the order the chooser returns them. It uses
    // the same request for the real configs and for the table below.
    auto samplesOfMatches = [&]()
    {
        int formats[64];
        UINT count = 0;
        EXPECT_TRUE(choose(dc, wanted, nullptr, 64, formats, &count));
        std::vector<int> samples;
        for (UINT i = 0; i < count; ++i)
        {
            const int name = WGL_SAMPLES_ARB;
            // Starts at a value no format has, so a query that writes nothing shows up in the
            // comparison.
            int value = -1;
            EXPECT_TRUE(attribute(dc, formats[i], 0, 1, &name, &value));
            samples.push_back(value);
        }
        return samples;
    };
    // Mesa's own: without and with 4 samples, the plain one first.
    EXPECT_EQ(samplesOfMatches(), (std::vector<int>{0, 4}));

    // The rows are out of order in their samples (8, 0, 2, 4), so the expected 0, 2, 4, 8 shows
    // sorting by the chooser rather than table order. The last row has 5 red bits where 8 are
    // asked for and must not match.
    const WGLPixelFormatForTests table[] = {{8, 8, 8, 8, 24, 8, 8},
                                            {8, 8, 8, 8, 24, 8, 0},
                                            {8, 8, 8, 8, 24, 8, 2},
                                            {8, 8, 8, 8, 24, 8, 4},
                                            {5, 6, 5, 0, 16, 0, 0}};
    WGLSetPixelFormatsForTests(table, 5);
    EXPECT_EQ(samplesOfMatches(), (std::vector<int>{0, 2, 4, 8}));
    const int count = WGL_NUMBER_PIXEL_FORMATS_ARB;
    int formats = 0;
    // The count belongs to no single format, so format 0 is accepted for this attribute.
    EXPECT_TRUE(attribute(dc, 0, 0, 1, &count, &formats));
    EXPECT_EQ(formats, 5);
    PIXELFORMATDESCRIPTOR pfd = {};
    // The 5 passed in is a format number and the 5 returned is the number of formats. Numbers
    // start at 1, so format 5 is the table's last row, with 6 green bits and 16 of depth.
    EXPECT_EQ(DescribePixelFormat(dc, 5, sizeof(pfd), &pfd), 5);
    EXPECT_EQ(pfd.cGreenBits, 6);
    EXPECT_EQ(pfd.cDepthBits, 16);
}

TEST_F(WGLTest, AWindowsFormatIsSetOnceAndNeededForAContext)
{
    SKIP_WITHOUT_EGL();
    HWND window = CreateWindowExW(0, u"WGLTestClass", u"No format", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    m_Windows.push_back(window);
    // This window never gets a format, which makes it the refused target both for creating a
    // context and for making one current.
    HDC bare = GetDC(window);
    EXPECT_EQ(GetPixelFormat(bare), 0);
    EXPECT_EQ(wglCreateContext(bare), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PIXEL_FORMAT));
    HDC dc = MakeWindowDC();
    ASSERT_NE(dc, nullptr);
    const int format = GetPixelFormat(dc);
    EXPECT_GT(format, 0);
    // Even the format the window already has is refused the second time.
    EXPECT_FALSE(SetPixelFormat(dc, format, nullptr));
    EXPECT_EQ(GetPixelFormat(dc), format);
    // A context current on a window without a format: refused, the old one stays.
    HGLRC context = Keep(wglCreateContext(dc));
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_FALSE(wglMakeCurrent(bare, context));
    EXPECT_EQ(wglGetCurrentContext(), context);
    EXPECT_EQ(wglCreateContext(nullptr), nullptr);
    // The address of a local variable stands for a handle that no create call returned.
    int notAContext = 0;
    EXPECT_FALSE(wglDeleteContext(reinterpret_cast<HGLRC>(&notAContext)));
}

// A context takes its window's format: it draws to the back buffer of a
// double-buffered one (a context drawing to the front of a window without
// a display has the whole surface copied out at every finish), its frame
// reads back from it, and it is current only on windows of that format.
TEST_F(WGLTest, AContextDrawsToTheBackOfItsOwnFormatAndOnlyOnThatFormat)
{
    SKIP_WITHOUT_EGL();
    HDC dc = MakeWindowDC();
    ASSERT_NE(dc, nullptr);
    HGLRC legacy = Keep(wglCreateContext(dc));
    ASSERT_TRUE(wglMakeCurrent(dc, legacy));
    // Core 3.2 is the lowest version that has profiles. The loop below then covers both ways of
    // making a context.
    HGLRC core = MakeAttribContext(dc, nullptr, 3, 2, WGL_CONTEXT_CORE_PROFILE_BIT_ARB);
    ASSERT_NE(core, nullptr);
    for (HGLRC context : {legacy, core})
    {
        ASSERT_TRUE(wglMakeCurrent(dc, context));
        GLint drawBuffer = 0;
        Entry<PFNGLGETINTEGERVPROC>("glGetIntegerv")(GL_DRAW_BUFFER, &drawBuffer);
        EXPECT_EQ(drawBuffer, GL_BACK);
        Entry<PFNGLCLEARCOLORPROC>("glClearColor")(0.0f, 1.0f, 0.0f, 1.0f);
        Entry<PFNGLCLEARPROC>("glClear")(GL_COLOR_BUFFER_BIT);
        Entry<PFNGLFINISHPROC>("glFinish")();
        // Zeroed first, so the 255 expected in green can only come from the cleared surface, and a
        // read that fails leaves 0 there.
        unsigned char pixel[4] = {};
        Entry<PFNGLREADPIXELSPROC>("glReadPixels")(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 0);
        EXPECT_EQ(pixel[1], 255);
        EXPECT_EQ(pixel[2], 0);
        // OpenGL keeps an error until it is asked for, so this one check covers the calls before
        // it in this round.
        EXPECT_EQ(Entry<PFNGLGETERRORPROC>("glGetError")(), GLenum(GL_NO_ERROR));
    }

    // A second window in the format with 4 samples: the first window's
    // contexts are refused there, the current one stays.
    auto choose = Entry<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
    ASSERT_NE(choose, nullptr);
    // Asks for at least 4 samples and leaves colour and depth open; only the best match is taken.
    const int wanted[] = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_DOUBLE_BUFFER_ARB, 1, WGL_SAMPLES_ARB, 4, 0};
    int format = 0;
    UINT count = 0;
    ASSERT_TRUE(choose(dc, wanted, nullptr, 1, &format, &count));
    ASSERT_EQ(count, 1u);
    // The refusal below depends on the two windows having different formats; with equal ones it
    // would test nothing.
    ASSERT_NE(format, GetPixelFormat(dc));
    HWND window =
        CreateWindowExW(0, u"WGLTestClass", u"Multisampled", 0, 0, 0, 32, 32, nullptr, nullptr, nullptr, nullptr);
    m_Windows.push_back(window);
    HDC multisampled = GetDC(window);
    ASSERT_TRUE(SetPixelFormat(multisampled, format, nullptr));
    EXPECT_FALSE(wglMakeCurrent(multisampled, legacy));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PIXEL_FORMAT));
    // The loop ended with core current, and the failed call must not have released it.
    EXPECT_EQ(wglGetCurrentContext(), core);
    // A context made for this window does become current on it, so the refusal above was about the
    // format and not the window.
    HGLRC own = Keep(wglCreateContext(multisampled));
    EXPECT_TRUE(wglMakeCurrent(multisampled, own));
}

TEST_F(WGLTest, SharedContextsSeeEachOthersObjects)
{
    SKIP_WITHOUT_EGL();
    HDC dc = MakeWindowDC();
    ASSERT_NE(dc, nullptr);
    HGLRC first = Keep(wglCreateContext(dc));
    ASSERT_TRUE(wglMakeCurrent(dc, first));
    // Joins the group through the attribute entry, while the context below joins through
    // wglShareLists; the test covers both routes.
    HGLRC core = MakeAttribContext(dc, first, 4, 5, WGL_CONTEXT_CORE_PROFILE_BIT_ARB);
    ASSERT_NE(core, nullptr);
    // A legacy context made current before it is told to share, as a
    // context made for the second window is.
    HGLRC late = Keep(wglCreateContext(dc));
    ASSERT_TRUE(wglMakeCurrent(dc, late));
    // The late context shares with core, not with first, so first and late see each other's
    // objects only by way of core. It holds no objects yet, as the call requires.
    ASSERT_TRUE(wglShareLists(core, late));
    // The EGL context behind the handle has been made again while current; the handle must stay
    // the same and still be current.
    EXPECT_EQ(wglGetCurrentContext(), late);

    ASSERT_TRUE(wglMakeCurrent(dc, core));
    GLuint texture = 0;
    Entry<PFNGLGENTEXTURESPROC>("glGenTextures")(1, &texture);
    // glGenTextures only reserves a name. Until it is bound once the texture does not exist, and
    // glIsTexture would say false even in this context.
    Entry<PFNGLBINDTEXTUREPROC>("glBindTexture")(GL_TEXTURE_2D, texture);
    // Completes the creation here before other contexts of the group look at the object.
    Entry<PFNGLFINISHPROC>("glFinish")();
    for (HGLRC other : {first, late})
    {
        ASSERT_TRUE(wglMakeCurrent(dc, other));
        EXPECT_TRUE(Entry<PFNGLISTEXTUREPROC>("glIsTexture")(texture));
    }
    // Deleting the first of the group keeps the objects for the others.
    wglMakeCurrent(nullptr, nullptr);
    ASSERT_TRUE(wglDeleteContext(first));
    // Already deleted, so TearDown must not see it.
    Forget(first);
    // The texture was made in core and is looked up in late, after the context the group began
    // with is gone.
    ASSERT_TRUE(wglMakeCurrent(dc, late));
    EXPECT_TRUE(Entry<PFNGLISTEXTUREPROC>("glIsTexture")(texture));
}

TEST_F(WGLTest, APresentedClearReachesTheXServer)
{
    m_Server = std::make_unique<XvfbDisplay>();
    SKIP_WITHOUT_XVFB(*m_Server);
    // Has to come before the window is made: a window made without a display would draw into a
    // pbuffer and nothing would reach the server. It also comes before the EGL check, which then
    // asks about this display.
    ASSERT_TRUE(OpenWindowDisplay(m_Server->GetName().c_str()));
    SKIP_WITHOUT_EGL();
    HDC dc = MakeWindowDC(48, 32, WS_VISIBLE);
    ASSERT_NE(dc, nullptr);
    HGLRC context = Keep(wglCreateContext(dc));
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_FALSE(SwapBuffers(nullptr));
    Entry<PFNGLCLEARCOLORPROC>("glClearColor")(1.0f, 0.0f, 0.0f, 1.0f);
    Entry<PFNGLCLEARPROC>("glClear")(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(SwapBuffers(dc));
    Entry<PFNGLFINISHPROC>("glFinish")();
    uint32_t rgb = 0;
    // The point (24, 16) is the middle of the 48 by 32 window. The colour is read from the X
    // server and not through OpenGL, so it shows that the swap really delivered the frame.
    ASSERT_TRUE(ReadWindowPixelForTests(WindowFromDC(dc), 24, 16, &rgb));
    // The clear to red 1.0, green 0.0, blue 0.0 gives ff, 00, 00 from the highest byte down.
    EXPECT_EQ(rgb, 0xff0000u);
}
} // namespace

// Checks that a lookup answers for the current context and not for everything the driver knows:
// the same name can resolve on core and be null on ES, or the reverse.
TEST_F(WGLTest, EntriesTheContextLacksResolveToNull)
{
    SKIP_WITHOUT_EGL();
    HDC dc = MakeWindowDC();
    ASSERT_NE(dc, nullptr);
    HGLRC legacy = Keep(wglCreateContext(dc));
    ASSERT_TRUE(wglMakeCurrent(dc, legacy));
    HGLRC core = MakeAttribContext(dc, nullptr, 4, 5, WGL_CONTEXT_CORE_PROFILE_BIT_ARB);
    HGLRC es = MakeAttribContext(dc, nullptr, 3, 2, WGL_CONTEXT_ES2_PROFILE_BIT_EXT);
    ASSERT_NE(core, nullptr);
    ASSERT_NE(es, nullptr);
    HMODULE openGL = GetModuleHandleA("OpenGL32.dll");
    ASSERT_NE(openGL, nullptr);
    // One lookup by name under one context, and whether wglGetProcAddress must find it there. For
    // example, glDebugMessageCallbackKHR is expected on ES but not on core, where the ARB name is.
    const struct
    {
        HGLRC context;
        const char* name;
        bool exported;
    } cases[] = {
        {core, "glDrawArrays", true},
        {core, "glTextureStorage2D", true},
        {core, "glPatchParameteriOES", false},
        {core, "glDebugMessageCallbackKHR", false},
        {core, "glDebugMessageCallbackARB", true},
        {es, "glDrawArrays", true},
        {es, "glDebugMessageCallbackKHR", true},
        {es, "glPolygonMode", false},
        {es, "glTextureStorage2D", false},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(wglMakeCurrent(dc, c.context));
        const bool fromWGL = wglGetProcAddress(c.name) != nullptr;
        // The library answers for core names only, and as the context does.
        const bool fromLibrary = GetProcAddress(openGL, c.name) != nullptr;
        EXPECT_EQ(fromWGL, c.exported) << c.name << (c.context == es ? " on OpenGL ES" : " on core");
        // Holds in one direction only: what the library gives must be a name the context has, but
        // the library may return null for one that wglGetProcAddress finds, such as an
        // extension's.
        EXPECT_TRUE(!fromLibrary || c.exported) << c.name << " from the library";
    }
    // A hidden extension takes its entries along.
    ASSERT_TRUE(wglMakeCurrent(dc, core));
    // The switch takes OpenGL extension names as well as WGL ones. The loop found this entry on
    // the same core context, so the null below is due to the hiding.
    WGLHideExtensionForTests("GL_ARB_debug_output");
    EXPECT_EQ(wglGetProcAddress("glDebugMessageCallbackARB"), nullptr);
}
