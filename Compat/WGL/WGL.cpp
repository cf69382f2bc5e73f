/*
 * Implements the WGL calls on top of EGL: a pixel format is an EGL config under a number from 1, a
 * window's device context leads to an EGL surface, and an HGLRC is the address of a Context. The
 * EGL display opens at the first call that needs it and closes once no context is left. A caller
 * sets a pixel format, creates a context and makes it current; wglCreateContext puts off the EGL
 * context until it is needed, while wglCreateContextAttribsARB makes it at once. One recursive
 * lock guards the shared state, and the current context is kept per thread.
 */
#include "Compat/WGL/WGL.h"

#include "Compat/WGL/GLEntryExports.h"

#include "Compat/Win32/Win32Display.h"
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Module.h"
#include "Compat/Win32/Win32Window.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
constexpr DWORD kErrorInvalidOperation = 4317; // ERROR_INVALID_OPERATION

// One pixel format as callers see it. For real formats the numbers are the config's own; for test
// formats they are the numbers the test asked for, and the config behind them may differ.
struct Format
{
    EGLConfig config;
    int red, green, blue, alpha, depth, stencil, samples;
};

// What a window's device context holds: its pixel format, and the surface
// made for it at its first wglMakeCurrent.
struct DcState
{
    // A number from 1 into gFormats; 0 means not set yet, and SetPixelFormat accepts a format only
    // while it is 0.
    int format = 0;
    // Goes back to EGL_NO_SURFACE when the display closes, while the format number stays, so a
    // later wglMakeCurrent makes a new surface.
    EGLSurface surface = EGL_NO_SURFACE;
};

// What an HGLRC points to. A valid handle may have no EGL context yet: MakeEglContext fills egl
// when the context is first made current or first needed as another's share.
struct Context
{
    EGLContext egl = EGL_NO_CONTEXT;
    bool es = false;
    // 0: the driver's default context (wglCreateContext).
    int major = 0;
    int minor = 0;
    // The flags and the profile mask hold the WGL bits as requested. MakeEglContext translates
    // them to EGL's, and only when major is not 0.
    int flags = 0;
    int profileMask = 0;
    // Not owned. wglDeleteContext repoints it when the context it names goes: if C shares with B
    // and B with A, deleting B leaves C sharing with A.
    Context* share = nullptr;
    // The config of the format it was made for, where EGL needs one.
    EGLConfig config = nullptr;
    // Goes with owner, which means something only while this is true. Together they let a call
    // from another thread be refused with ERROR_BUSY.
    bool current = false;
    std::thread::id owner;
    // The GL extensions of the EGL context they were read from.
    EGLContext extensionsOf = EGL_NO_CONTEXT;
    // A cache, good while extensionsOf equals egl. Names hidden by a test stay in it and are taken
    // out of a copy at each lookup.
    std::set<std::string> glExtensions;
};

// Recursive because locked functions call each other: wglGetProcAddress holds it while
// IsExportedByCurrentContext takes it again, and GetPixelFormatAttribivARB may open the display
// under it.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Set by EnsureDisplay and cleared by ReleaseDisplayWhenUnused. The capability flags that follow
// describe the display last opened, so they are to be read after EnsureDisplay has succeeded.
EGLDisplay gDisplay = EGL_NO_DISPLAY;
bool gX11 = false;
bool gNoConfigContexts = false;
bool gCreateContext = false;
bool gOpenGLES = false;
// Decides both whether WGL_ARB_framebuffer_sRGB is offered and whether window surfaces are created
// with the sRGB colour space.
bool gColorspace = false;
// What EGL offers, after filtering. Callers never index this list: their format numbers count
// positions in gFormats, which is a copy of it or the test's own list.
std::vector<Format> gRealFormats;
std::vector<Format> gFormats;
// Handed out by pointer: what GetExtensionsStringEXT returns holds until the string is next
// rebuilt.
std::string gExtensions;
// Keyed by window and not by HDC, so two device contexts of one window share its format and its
// surface.
std::map<HWND, DcState> gDcs;
// Owns the live contexts. A handle counts as valid only while its address is in this set.
std::set<Context*> gContexts;
int gSwapInterval = 1;

// Test switches.
int gMaxMajor = 0;
// Looked at only when gMaxMajor is not 0; a major of 0 means no cap.
int gMaxMinor = 0;
// Holds WGL and GL extension names alike: Offered looks for the former, IsExportedByCurrentContext
// removes the latter.
std::set<std::string> gHidden;
std::vector<WGLPixelFormatForTests> gTestFormats;
bool gUseTestFormats = false;
// A request is logged once its attributes have been parsed and before it is checked, so a refused
// one is there too, with created still false.
std::vector<WGLContextRequestForTests> gRequests;

// Points to a Context owned by gContexts. As each thread has its own copy, the getters at the end
// read it without the lock.
thread_local Context* tCurrent = nullptr;
thread_local HDC tCurrentDc = nullptr;

// The order here is the order of the names in the extension string. BuildExtensionString leaves
// out those that Offered refuses.
const char* const kExtensionNames[] = {
    "WGL_ARB_extensions_string",
    "WGL_EXT_extensions_string",
    "WGL_ARB_pixel_format",
    "WGL_ARB_multisample",
    "WGL_ARB_create_context",
    "WGL_ARB_create_context_profile",
    "WGL_EXT_create_context_es_profile",
    "WGL_EXT_create_context_es2_profile",
    "WGL_EXT_swap_control",
    "WGL_ARB_framebuffer_sRGB",
};

// Looks for a whole name in a space-separated list. A hit counts only when it starts the list or
// follows a space, and ends at a space or at the end. So EGL_KHR_create_context is not found
// inside EGL_KHR_create_context_no_error, and the search goes on one character further. A null
// list contains nothing.
bool HasExtension(const char* extensions, const char* name)
{
    const size_t length = strlen(name);
    for (const char* at = extensions ? strstr(extensions, name) : nullptr; at; at = strstr(at + 1, name))
        if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

// Whether a WGL extension is announced and its entries are handed out. Hiding comes first, so a
// test can take away an extension that EGL does support.
bool Offered(const char* name)
{
    if (gHidden.count(name))
        return false;
    if (strcmp(name, "WGL_ARB_create_context") == 0 || strcmp(name, "WGL_ARB_create_context_profile") == 0)
        return gCreateContext;
    // Matches the es and the es2 profile names and no other in kExtensionNames. Both need a config
    // that can render OpenGL ES as well as versioned context creation.
    if (strstr(name, "_es") != nullptr)
        return gCreateContext && gOpenGLES;
    if (strcmp(name, "WGL_ARB_framebuffer_sRGB") == 0)
        return gColorspace;
    return true;
}

// The result depends on gHidden and on the flags EnsureDisplay sets, so it has to run again after
// either changes.
void BuildExtensionString()
{
    gExtensions.clear();
    for (const char* name : kExtensionNames)
        if (Offered(name))
            gExtensions += (gExtensions.empty() ? "" : " ") + std::string(name);
}

// A failed query gives 0, the same as a real 0. The tests in BuildRealFormats then reject the
// config, since a missing bit or type never passes them.
int Attribute(EGLConfig config, EGLint name)
{
    EGLint value = 0;
    return eglGetConfigAttrib(gDisplay, config, name, &value) ? value : 0;
}

// The formats the test asked for, each drawing through the nearest real
// config: same bits and samples, else same bits, else the first.
void BuildFormats()
{
    if (!gUseTestFormats)
    {
        gFormats = gRealFormats;
        return;
    }
    gFormats.clear();
    for (const WGLPixelFormatForTests& wanted : gTestFormats)
    {
        // The format reports what the test asked for; only the config is borrowed from a real one.
        Format format = {nullptr,      wanted.red,   wanted.green,   wanted.blue,
                         wanted.alpha, wanted.depth, wanted.stencil, wanted.samples};
        const Format* best = gRealFormats.empty() ? nullptr : &gRealFormats.front();
        // Scores are 0 for equal bits and samples, 1 for equal bits on a config without
        // multisampling, and 2 for the rest, so starting at 3 lets the first config in. Say a test
        // wants 4 samples and the configs with its bits have 8 and 0: they score 2 and 1, and the
        // one without samples is taken. On a tie the earlier config stays.
        int bestScore = 3;
        for (const Format& real : gRealFormats)
        {
            const bool bits = real.red == wanted.red && real.green == wanted.green && real.blue == wanted.blue &&
                              real.alpha == wanted.alpha && real.depth == wanted.depth &&
                              real.stencil == wanted.stencil;
            const int score = bits && real.samples == wanted.samples ? 0 : bits && real.samples == 0 ? 1 : 2;
            if (score < bestScore)
            {
                best = &real;
                bestScore = score;
            }
        }
        // Without real configs the format is still listed, with a null config; SurfaceFor then
        // gives no surface for it.
        format.config = best ? best->config : nullptr;
        gFormats.push_back(format);
    }
}

// Reduces EGL's configs to those that can serve as WGL formats: desktop OpenGL, RGB, fixed-point
// components, pbuffers, and on X11 windows of the right visual. gDisplay must be set, as each
// query goes to it. Any failure leaves the list empty.
void BuildRealFormats()
{
    gRealFormats.clear();
    gOpenGLES = false;
    EGLint count = 0;
    if (!eglGetConfigs(gDisplay, nullptr, 0, &count) || count <= 0)
        return;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    // Writes back to count how many configs it really filled in, and the loop goes by that number.
    eglGetConfigs(gDisplay, configs.data(), count, &count);
    const char* extensions = eglQueryString(gDisplay, EGL_EXTENSIONS);
    // The component type can be queried only with this extension. Without it the query would fail,
    // Attribute would give 0, and the comparison would drop every config.
    const bool componentTypes = HasExtension(extensions, "EGL_EXT_pixel_format_float");
    const EGLint visual = EGLint(GetWindowDisplayVisualId());
    for (EGLint i = 0; i < count; ++i)
    {
        EGLConfig config = configs[size_t(i)];
        const int renderable = Attribute(config, EGL_RENDERABLE_TYPE);
        // Noted before the filters that follow, so a config that renders OpenGL ES but not desktop
        // OpenGL still counts.
        if (renderable & (EGL_OPENGL_ES2_BIT | EGL_OPENGL_ES3_BIT_KHR))
            gOpenGLES = true;
        if (!(renderable & EGL_OPENGL_BIT) || Attribute(config, EGL_COLOR_BUFFER_TYPE) != EGL_RGB_BUFFER)
            continue;
        if (componentTypes && Attribute(config, EGL_COLOR_COMPONENT_TYPE_EXT) != EGL_COLOR_COMPONENT_TYPE_FIXED_EXT)
            continue;
        const int surfaces = Attribute(config, EGL_SURFACE_TYPE);
        // SurfaceFor falls back to a pbuffer for a window without an X11 handle, on an X display
        // too, so a pbuffer must be possible with each format.
        if (!(surfaces & EGL_PBUFFER_BIT))
            continue;
        // Windows are made on the display's default visual.
        if (gX11 && (!(surfaces & EGL_WINDOW_BIT) || Attribute(config, EGL_NATIVE_VISUAL_ID) != visual))
            continue;
        gRealFormats.push_back({config, Attribute(config, EGL_RED_SIZE), Attribute(config, EGL_GREEN_SIZE),
                                Attribute(config, EGL_BLUE_SIZE), Attribute(config, EGL_ALPHA_SIZE),
                                Attribute(config, EGL_DEPTH_SIZE), Attribute(config, EGL_STENCIL_SIZE),
                                Attribute(config, EGL_SAMPLES)});
    }
}

// Call it locked and with this context current on the calling thread: its GL queries are answered
// by whichever context is current.
void ReadGLExtensions(Context& context);

// Whether the current context has the GL entry; without one, the library's
// own answer stands.
bool IsExportedByCurrentContext(const char* name)
{
    // Taken here because EnsureDisplay also installs this function as the export filter of the
    // library, a path that does not go through wglGetProcAddress and its lock.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (tCurrent == nullptr)
        return true;
    Context& context = *tCurrent;
    // The extensions are read at the first lookup and kept. A list taken from another EGL context
    // than the present one is read again.
    if (context.extensionsOf != context.egl)
        ReadGLExtensions(context);
    // A copy, so that hiding a name for a test leaves the cache whole and WGLResetForTests needs
    // no new query.
    std::set<std::string> extensions = context.glExtensions;
    for (const std::string& hidden : gHidden)
        extensions.erase(hidden);
    return IsGLEntryExported(name, context.es, extensions);
}

// The address space a limit (ulimit -v) still leaves the process; -1
// without a limit.
int64_t AddressSpaceLeft()
{
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    // The first field of statm is the size of the whole address space in pages. With a limit of 4
    // GiB and 262144 pages of 4096 bytes, 1 GiB is in use and 3 GiB are left. If the file cannot
    // be read, pages stays 0 and the full limit is returned.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return int64_t(limit.rlim_cur) - int64_t(pages) * int64_t(sysconf(_SC_PAGESIZE));
}

// Mesa's software rasteriser starts a thread per processor for every
// context, each with a stack and, at its first allocation, an allocator
// arena of 64 MB; where they do not fit it crashes inside eglCreateContext
// rather than failing. Under a limit it is given (unless LP_NUM_THREADS
// says otherwise) the threads that fit in a quarter of what is left, for
// the two contexts a player makes; a context is refused, as out of memory,
// when less than kContextRoom is left.
constexpr int64_t kContextRoom = int64_t(256) << 20;

// Must run before eglInitialize. The variable it sets stays in the environment, so when the
// display is opened again later the count is not worked out anew.
void FitRasteriserThreads()
{
    const int64_t left = AddressSpaceLeft();
    if (left < 0 || std::getenv("LP_NUM_THREADS") != nullptr)
        return;
    rlimit stack;
    // A stack limit that is unlimited or cannot be read is counted as 8 MB per thread.
    const int64_t stackBytes = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
                                   ? int64_t(stack.rlim_cur)
                                   : int64_t(8) << 20;
    const int64_t perThread = stackBytes + (int64_t(64) << 20);
    // With 4 GiB left and 8 MB stacks a thread costs 72 MB. A quarter of 4096 MB for two contexts
    // is 512 MB each, which fits 7 threads, or fewer on a machine with fewer processors. With 400
    // MB left the share is 50 MB and the result is 0, which makes the rasteriser work without
    // threads of its own.
    const int64_t fit = std::max<int64_t>(0, left / 4 / 2 / perThread);
    const int64_t processors = std::max<long>(1, sysconf(_SC_NPROCESSORS_ONLN));
    const std::string count = std::to_string(std::min(fit, processors));
    setenv("LP_NUM_THREADS", count.c_str(), 0);
}

// Locked.
bool EnsureDisplay()
{
    // A failed attempt leaves gDisplay empty, so the next call tries again from the start.
    if (gDisplay != EGL_NO_DISPLAY)
        return true;
    // WGL is part of "OpenGL32.dll": while it is in use the library is loaded.
    static HMODULE openGL = LoadLibraryW(u"opengl32.dll");
    (void)openGL;
    SetOpenGLExportFilter(&IsExportedByCurrentContext);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return false;
    // Without an X display the surfaceless platform is used, and windows draw to pbuffers instead
    // of X11 windows.
    void* x11 = GetWindowDisplay();
    EGLDisplay display = x11 ? getPlatformDisplay(EGL_PLATFORM_X11_KHR, x11, nullptr)
                             : getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    // The rasteriser reads its thread count as the display starts.
    FitRasteriserThreads();
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return false;
    // Set only once eglInitialize has succeeded, and before the lists are built, as
    // BuildRealFormats queries this global.
    gDisplay = display;
    gX11 = x11 != nullptr;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    gNoConfigContexts = HasExtension(extensions, "EGL_KHR_no_config_context");
    // EGL 1.5 has versioned contexts in its core, so 1.5 passes by its minor version and a 2.0
    // would by its major; 1.4 needs the extension.
    gCreateContext = major > 1 || minor >= 5 || HasExtension(extensions, "EGL_KHR_create_context");
    gColorspace = HasExtension(extensions, "EGL_KHR_gl_colorspace");
    // The order of these three matters. BuildFormats copies or matches against the real formats,
    // and the extension string needs gOpenGLES, which BuildRealFormats sets.
    BuildRealFormats();
    BuildFormats();
    BuildExtensionString();
    return true;
}

// Locked. With the last context gone the display goes too: it may stand on
// an X display that is about to close, and the next one may be another.
void ReleaseDisplayWhenUnused()
{
    if (!gContexts.empty() || gDisplay == EGL_NO_DISPLAY)
        return;
    // Surfaces belong to the display, so they are destroyed before eglTerminate and their handles
    // forgotten. The entries themselves stay, because a window keeps its pixel format.
    for (auto& entry : gDcs)
    {
        if (entry.second.surface != EGL_NO_SURFACE)
            eglDestroySurface(gDisplay, entry.second.surface);
        entry.second.surface = EGL_NO_SURFACE;
    }
    eglTerminate(gDisplay);
    eglReleaseThread();
    gDisplay = EGL_NO_DISPLAY;
    // With the lists empty FormatAt gives null for every number, which is why callers run
    // EnsureDisplay before they look a format up.
    gRealFormats.clear();
    gFormats.clear();
}

// Locked. The window's state, null for a context no live window gave out.
DcState* FindDc(HDC dc, HWND* windowOut = nullptr)
{
    HWND window = WindowFromDC(dc);
    if (window == nullptr)
        return nullptr;
    if (windowOut)
        *windowOut = window;
    // The first lookup of a live window adds an entry with format 0, so a result that is not null
    // does not mean a format was set. Pointers into a std::map stay good while other entries are
    // added.
    return &gDcs[window];
}

// Locked. The address is looked up in the set before anything is read through it, so a handle
// already deleted or never given out yields null and is not dereferenced.
Context* FindContext(HGLRC handle)
{
    Context* context = reinterpret_cast<Context*>(handle);
    return gContexts.count(context) ? context : nullptr;
}

// Locked. Turns a WGL format number into an entry: 1 is the first, while 0, negative numbers and
// those past the end give null. The pointer goes into gFormats, so it must not be kept across a
// rebuild of the list.
const Format* FormatAt(int index)
{
    return index >= 1 && size_t(index) <= gFormats.size() ? &gFormats[size_t(index - 1)] : nullptr;
}

// Locked. False with the last error set.
bool MakeEglContext(Context& context)
{
    // EGL can share only with a context that exists, so the share is made first, and by recursion
    // its own share before it. If that fails, this context is not attempted.
    if (context.share != nullptr && context.share->egl == EGL_NO_CONTEXT && !MakeEglContext(*context.share))
        return false;
    std::vector<EGLint> attributes;
    // A context from wglCreateContext has major 0 and passes no attributes, which leaves version
    // and profile to the driver.
    if (context.major != 0)
    {
        attributes.insert(attributes.end(),
                          {EGL_CONTEXT_MAJOR_VERSION_KHR, context.major, EGL_CONTEXT_MINOR_VERSION_KHR, context.minor});
        if (!context.es)
        {
            // A mask with both profile bits set gets the compatibility profile; without the
            // compatibility bit it is core.
            const EGLint profile = (context.profileMask & WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB)
                                       ? EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT_KHR
                                       : EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT_KHR;
            attributes.insert(attributes.end(), {EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR, profile});
            if (context.flags & WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB)
                attributes.insert(attributes.end(),
                                  {EGL_CONTEXT_FLAGS_KHR, EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE_BIT_KHR});
        }
    }
    attributes.push_back(EGL_NONE);
    // eglCreateContext makes a context of the API bound on the calling thread, so the binding has
    // to come first.
    eglBindAPI(context.es ? EGL_OPENGL_ES_API : EGL_OPENGL_API);
    // A context has the config of the format it was made for, as a WGL
    // context has its pixel format. Made without one, Mesa gives it a
    // single-buffered visual: it then draws to the front of a pbuffer and
    // copies the whole surface out at every flush and finish.
    const EGLConfig config = context.config == nullptr && gNoConfigContexts ? EGL_NO_CONFIG_KHR : context.config;
    const int64_t left = AddressSpaceLeft();
    if (left >= 0 && left < kContextRoom)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // On failure egl holds EGL_NO_CONTEXT, the same as before the first try, so a later
    // wglMakeCurrent may try again.
    context.egl =
        eglCreateContext(gDisplay, config, context.share ? context.share->egl : EGL_NO_CONTEXT, attributes.data());
    if (context.egl == EGL_NO_CONTEXT)
        SetLastError(kErrorInvalidOperation);
    return context.egl != EGL_NO_CONTEXT;
}

// Locked.
EGLSurface SurfaceFor(HWND window, DcState& dc)
{
    // One surface per window, made once and used by whichever context is made current there.
    if (dc.surface != EGL_NO_SURFACE)
        return dc.surface;
    const Format* format = FormatAt(dc.format);
    if (format == nullptr || format->config == nullptr)
        return EGL_NO_SURFACE;
    unsigned long x11 = gX11 ? GetWindowX11Handle(window) : 0;
    if (x11 != 0)
    {
        // Every format says it is sRGB capable where EGL has colour spaces:
        // an OpenGL ES context writes sRGB only to a surface made so (a
        // desktop context converts only with GL_FRAMEBUFFER_SRGB on either
        // way).
        const EGLint srgb[] = {EGL_GL_COLORSPACE_KHR, EGL_GL_COLORSPACE_SRGB_KHR, EGL_NONE};
        const EGLint* attributes = gColorspace ? srgb : nullptr;
        auto createWindowSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
            eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
        // The platform function takes a pointer to the X11 window id, the older one the id itself.
        dc.surface = createWindowSurface ? createWindowSurface(gDisplay, format->config, &x11, attributes)
                                         : eglCreateWindowSurface(gDisplay, format->config, x11, attributes);
    }
    else
    {
        // The pbuffer takes the size of the client area at this moment. The width and height are
        // at least 1, so a window with an empty client area gets a surface too.
        RECT client = {0, 0, 1, 1};
        GetClientRect(window, &client);
        const EGLint attributes[] = {EGL_WIDTH, std::max<EGLint>(1, client.right), EGL_HEIGHT,
                                     std::max<EGLint>(1, client.bottom), EGL_NONE};
        dc.surface = eglCreatePbufferSurface(gDisplay, format->config, attributes);
    }
    return dc.surface;
}

// Locked.
void ReleaseCurrent()
{
    if (tCurrent == nullptr)
        return;
    // EGL before 1.5 tracks the current context per API, so the API of the context being released
    // must be bound or the call would act on the other one.
    eglBindAPI(tCurrent->es ? EGL_OPENGL_ES_API : EGL_OPENGL_API);
    eglMakeCurrent(gDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    tCurrent->current = false;
    tCurrent = nullptr;
    tCurrentDc = nullptr;
}

// Locked.
BOOL MakeCurrent(HDC dc, Context& context)
{
    // The checks and the making of context and surface come before the switch, so a failure in any
    // of them leaves the thread's current context as it was.
    HWND window = nullptr;
    DcState* state = FindDc(dc, &window);
    if (state == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (state->format == 0)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    // A context already current on this thread passes: it may be made current again, for instance
    // on another window.
    if (context.current && context.owner != std::this_thread::get_id())
    {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    // Only on a window of the context's own format, as on Windows (EGL
    // refuses a surface of another config).
    const Format* format = FormatAt(state->format);
    // Configs are compared and not format numbers, so two test formats that draw through the same
    // config can stand in for each other here.
    if (context.config != nullptr && (format == nullptr || format->config != context.config))
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    // MakeEglContext says why it failed.
    if (context.egl == EGL_NO_CONTEXT && !MakeEglContext(context))
        return FALSE;
    const EGLSurface surface = SurfaceFor(window, *state);
    if (surface == EGL_NO_SURFACE)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    // One context of either API is current on a thread at a time.
    if (tCurrent != nullptr && tCurrent != &context)
        ReleaseCurrent();
    eglBindAPI(context.es ? EGL_OPENGL_ES_API : EGL_OPENGL_API);
    if (!eglMakeCurrent(gDisplay, surface, surface, context.egl))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Recorded only after EGL has agreed, so that tCurrent and the owner do not name a context
    // that is not really current.
    context.current = true;
    context.owner = std::this_thread::get_id();
    tCurrent = &context;
    tCurrentDc = dc;
    return TRUE;
}

// Colour bits beyond those asked for: an 8/8/8/8 format against a request for 8/8/8/0 gives 8.
// Both callers have already dropped formats that fall short in a channel, so no term is negative
// and none can cancel another.
int ExcessBits(const Format& format, int red, int green, int blue, int alpha)
{
    return (format.red - red) + (format.green - green) + (format.blue - blue) + (format.alpha - alpha);
}

// WGL_ARB_extensions_string and WGL_EXT_extensions_string.
const char* GetExtensionsStringEXT()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    EnsureDisplay();
    return gExtensions.c_str();
}

const char* GetExtensionsStringARB(HDC)
{
    return GetExtensionsStringEXT();
}

// Parses the attribute list into a request, logs it, checks the handles, the format, the profile
// and the test cap, and then asks EGL. The EGL context is made here and not at the first
// wglMakeCurrent, so a caller that tries versions from high to low learns at once which one works.
HGLRC CreateContextAttribsARB(HDC dc, HGLRC share, const int* attributes)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // What holds for attributes the caller leaves out: version 1.0, no flags, core profile.
    WGLContextRequestForTests request = {1, 0, 0, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, false};
    for (const int* at = attributes; at && at[0] != 0; at += 2)
    {
        switch (at[0])
        {
        case WGL_CONTEXT_MAJOR_VERSION_ARB:
            request.major = at[1];
            break;
        case WGL_CONTEXT_MINOR_VERSION_ARB:
            request.minor = at[1];
            break;
        case WGL_CONTEXT_FLAGS_ARB:
            request.flags = at[1];
            break;
        case WGL_CONTEXT_PROFILE_MASK_ARB:
            // With the profile extension hidden its attribute is refused like an unknown one. The
            // call returns before the request is logged.
            if (gHidden.count("WGL_ARB_create_context_profile"))
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            request.profileMask = at[1];
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    gRequests.push_back(request);
    DcState* state = FindDc(dc);
    Context* shared = share ? FindContext(share) : nullptr;
    if (state == nullptr || (share && shared == nullptr) || !EnsureDisplay())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The display was opened by the check above; before that gFormats may be empty and no number
    // would be found.
    const Format* format = FormatAt(state->format);
    if (format == nullptr)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    const bool es = (request.profileMask & WGL_CONTEXT_ES2_PROFILE_BIT_EXT) != 0;
    // The ES2 bit decides on its own: with it the request is for OpenGL ES whatever other bits are
    // set, and the ES extension must be on offer. Without it at least one of the two desktop bits
    // is needed, so a mask of 0 is refused.
    if (es ? !Offered("WGL_EXT_create_context_es_profile")
           : (request.profileMask & (WGL_CONTEXT_CORE_PROFILE_BIT_ARB | WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB)) ==
                 0)
    {
        SetLastError(ERROR_INVALID_PROFILE_ARB);
        return nullptr;
    }
    // Major and minor are compared as a pair: under a cap of 3.3 a request for 3.3 passes, while
    // 3.4 and 4.0 do not. Requests for OpenGL ES are not capped.
    const bool aboveLimit = !es && gMaxMajor != 0 &&
                            (request.major > gMaxMajor || (request.major == gMaxMajor && request.minor > gMaxMinor));
    Context* context = new Context();
    context->es = es;
    context->major = request.major;
    context->minor = request.minor;
    context->flags = request.flags;
    context->profileMask = request.profileMask;
    context->share = shared;
    context->config = format->config;
    // Above the cap EGL is not asked at all. The context is not in gContexts yet, so deleting it
    // is all the cleanup a failure needs.
    if (aboveLimit || !MakeEglContext(*context))
    {
        delete context;
        // Out of address space is said as such; any other failure is the
        // version's.
        if (aboveLimit || GetLastError() != DWORD(ERROR_NOT_ENOUGH_MEMORY))
            SetLastError(ERROR_INVALID_VERSION_ARB);
        return nullptr;
    }
    // The last entry is still this request, as the lock has been held since it was logged.
    gRequests.back().created = true;
    gContexts.insert(context);
    return reinterpret_cast<HGLRC>(context);
}

// A format passes when it has at least the bits asked for; exact for the
// switches this stand-in has one value of.
BOOL ChoosePixelFormatARB(HDC dc, const int* intAttributes, const float*, UINT maxFormats, int* formats,
                          UINT* formatCount)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (formatCount == nullptr || WindowFromDC(dc) == nullptr || !EnsureDisplay())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0, samples = 0, colorBits = 0;
    // Turns false when a demand is made that no format here can meet. Parsing goes on, so an
    // unknown attribute is still an error; otherwise the call succeeds with a count of 0.
    bool possible = true;
    for (const int* at = intAttributes; at && at[0] != 0; at += 2)
    {
        const int value = at[1];
        switch (at[0])
        {
        case WGL_DRAW_TO_WINDOW_ARB:
        case WGL_SUPPORT_OPENGL_ARB:
        case WGL_DOUBLE_BUFFER_ARB:
            possible = possible && value != 0;
            break;
        case WGL_STEREO_ARB:
            possible = possible && value == 0;
            break;
        case WGL_ACCELERATION_ARB:
            possible = possible && value == WGL_FULL_ACCELERATION_ARB;
            break;
        case WGL_PIXEL_TYPE_ARB:
            possible = possible && value == WGL_TYPE_RGBA_ARB;
            break;
        case WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB:
            possible = possible && (value == 0 || gColorspace);
            break;
        case WGL_COLOR_BITS_ARB:
            colorBits = value;
            break;
        case WGL_RED_BITS_ARB:
            red = value;
            break;
        case WGL_GREEN_BITS_ARB:
            green = value;
            break;
        case WGL_BLUE_BITS_ARB:
            blue = value;
            break;
        case WGL_ALPHA_BITS_ARB:
            alpha = value;
            break;
        case WGL_DEPTH_BITS_ARB:
            depth = value;
            break;
        case WGL_STENCIL_BITS_ARB:
            stencil = value;
            break;
        case WGL_SAMPLES_ARB:
            samples = value;
            break;
        case WGL_SAMPLE_BUFFERS_ARB:
            // Alone, a value that is not 0 asks for at least one sample. A count given earlier in
            // the list is kept: with 4 samples the larger of 4 and 1 is 4.
            samples = std::max(samples, value != 0 ? 1 : 0);
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    std::vector<int> matches;
    for (size_t i = 0; possible && i < gFormats.size(); ++i)
    {
        const Format& f = gFormats[i];
        // The colour bits include alpha here, as in GetPixelFormatAttribivARB, so an 8/8/8/8
        // format meets a request for 32 and an 8/8/8/0 format does not.
        if (f.red >= red && f.green >= green && f.blue >= blue && f.alpha >= alpha && f.depth >= depth &&
            f.stencil >= stencil && f.samples >= samples && f.red + f.green + f.blue + f.alpha >= colorBits)
            matches.push_back(int(i + 1));
    }
    // Closest first: fewest surplus bits, then fewest samples.
    std::stable_sort(matches.begin(), matches.end(),
                     [&](int a, int b)
                     {
                         // The matches are format numbers from 1, hence the minus one. Colour is
                         // weighed before depth: for a request of 8/8/8/0 with depth 24, an
                         // 8/8/8/0 format of depth 32 comes before an 8/8/8/8 one of depth 24.
                         // Formats equal in every respect keep their order in the list.
                         const Format& fa = gFormats[size_t(a - 1)];
                         const Format& fb = gFormats[size_t(b - 1)];
                         const int ca = ExcessBits(fa, red, green, blue, alpha),
                                   cb = ExcessBits(fb, red, green, blue, alpha);
                         if (ca != cb)
                             return ca < cb;
                         if (fa.depth != fb.depth)
                             return fa.depth < fb.depth;
                         if (fa.stencil != fb.stencil)
                             return fa.stencil < fb.stencil;
                         return fa.samples < fb.samples;
                     });
    // The caller gets the number of formats returned, not of those that matched: 10 matches with
    // room for 4 give 4. A null array is allowed and still yields the count.
    const UINT count = std::min<UINT>(UINT(matches.size()), maxFormats);
    for (UINT i = 0; i < count && formats; ++i)
        formats[i] = matches[i];
    *formatCount = count;
    return TRUE;
}

// Fills the values in the order of the attributes and stops at the first it cannot answer, so on
// failure those before it have been written. The layer is ignored.
BOOL GetPixelFormatAttribivARB(HDC dc, int formatIndex, int, UINT count, const int* attributes, int* values)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (WindowFromDC(dc) == nullptr || !EnsureDisplay() || attributes == nullptr || values == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Format* format = FormatAt(formatIndex);
    for (UINT i = 0; i < count; ++i)
    {
        // Answered before the format is checked, so a caller can ask for the number of formats
        // with an index that names none, such as 0.
        if (attributes[i] == WGL_NUMBER_PIXEL_FORMATS_ARB)
        {
            values[i] = int(gFormats.size());
            continue;
        }
        if (format == nullptr)
        {
            SetLastError(ERROR_INVALID_PIXEL_FORMAT);
            return FALSE;
        }
        switch (attributes[i])
        {
        case WGL_DRAW_TO_WINDOW_ARB:
        case WGL_SUPPORT_OPENGL_ARB:
        case WGL_DOUBLE_BUFFER_ARB:
            values[i] = 1;
            break;
        case WGL_STEREO_ARB:
            values[i] = 0;
            break;
        case WGL_ACCELERATION_ARB:
            values[i] = WGL_FULL_ACCELERATION_ARB;
            break;
        case WGL_PIXEL_TYPE_ARB:
            values[i] = WGL_TYPE_RGBA_ARB;
            break;
        case WGL_COLOR_BITS_ARB:
            // Counts alpha, unlike cColorBits in DescribePixelFormat: an 8/8/8/8 format is 32 here
            // and 24 there.
            values[i] = format->red + format->green + format->blue + format->alpha;
            break;
        case WGL_RED_BITS_ARB:
            values[i] = format->red;
            break;
        case WGL_GREEN_BITS_ARB:
            values[i] = format->green;
            break;
        case WGL_BLUE_BITS_ARB:
            values[i] = format->blue;
            break;
        case WGL_ALPHA_BITS_ARB:
            values[i] = format->alpha;
            break;
        case WGL_DEPTH_BITS_ARB:
            values[i] = format->depth;
            break;
        case WGL_STENCIL_BITS_ARB:
            values[i] = format->stencil;
            break;
        case WGL_SAMPLES_ARB:
            values[i] = format->samples;
            break;
        case WGL_SAMPLE_BUFFERS_ARB:
            values[i] = format->samples > 0 ? 1 : 0;
            break;
        case WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB:
            // The same answer for each format, since it depends on the display and not on the
            // config.
            values[i] = gColorspace ? 1 : 0;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL GetPixelFormatAttribfvARB(HDC dc, int format, int layer, UINT count, const int* attributes, float* values)
{
    // The integers go to a buffer first, so a query that fails halfway leaves the caller's floats
    // untouched.
    std::vector<int> ints(count);
    if (values == nullptr || !GetPixelFormatAttribivARB(dc, format, layer, count, attributes, ints.data()))
        return FALSE;
    for (UINT i = 0; i < count; ++i)
        values[i] = float(ints[i]);
    return TRUE;
}

BOOL SwapIntervalEXT(int interval)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // eglSwapInterval acts on the surface current on the calling thread, so a current context is
    // needed. Negative intervals belong to WGL_EXT_swap_control_tear, which is not in
    // kExtensionNames.
    if (tCurrent == nullptr || interval < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    gSwapInterval = interval;
    eglSwapInterval(gDisplay, interval);
    return TRUE;
}

int GetSwapIntervalEXT()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // The interval last accepted on any thread, or 1 if none was set; EGL is not asked.
    return gSwapInterval;
}

// Ties an entry's name to the extension it belongs to: wglGetProcAddress hands the entry out only
// while that extension is offered. The pointer is stored under the general type, and the caller
// must cast it back to the real signature before calling.
struct ExtensionEntry
{
    const char* name;
    const char* extension;
    PROC entry;
};
const ExtensionEntry kExtensionEntries[] = {
    {"wglGetExtensionsStringEXT", "WGL_EXT_extensions_string", reinterpret_cast<PROC>(&GetExtensionsStringEXT)},
    {"wglGetExtensionsStringARB", "WGL_ARB_extensions_string", reinterpret_cast<PROC>(&GetExtensionsStringARB)},
    {"wglCreateContextAttribsARB", "WGL_ARB_create_context", reinterpret_cast<PROC>(&CreateContextAttribsARB)},
    {"wglChoosePixelFormatARB", "WGL_ARB_pixel_format", reinterpret_cast<PROC>(&ChoosePixelFormatARB)},
    {"wglGetPixelFormatAttribivARB", "WGL_ARB_pixel_format", reinterpret_cast<PROC>(&GetPixelFormatAttribivARB)},
    {"wglGetPixelFormatAttribfvARB", "WGL_ARB_pixel_format", reinterpret_cast<PROC>(&GetPixelFormatAttribfvARB)},
    {"wglSwapIntervalEXT", "WGL_EXT_swap_control", reinterpret_cast<PROC>(&SwapIntervalEXT)},
    {"wglGetSwapIntervalEXT", "WGL_EXT_swap_control", reinterpret_cast<PROC>(&GetSwapIntervalEXT)},
};
} // namespace

// Gives the one format closest to the descriptor among those that have at least what it asks for,
// or 0 with the last error set. Flags and pixel type in the descriptor are not looked at.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (descriptor == nullptr || WindowFromDC(dc) == nullptr || !EnsureDisplay())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Colour bits of 24 and more ask for 8 per channel (alpha is asked for
    // apart), fewer for 5.
    const int channel = descriptor->cColorBits >= 24 ? 8 : descriptor->cColorBits > 0 ? 5 : 0;
    int best = 0;
    // Surplus bits of colour, depth and stencil added up; the lowest sum wins and the earlier
    // format on a tie. For 24 colour bits, depth 24 and stencil 8, an 8/8/8/0 format with just
    // those scores 0, and an 8/8/8/8 one scores 8. The test for best being 0 lets the first
    // fitting format in whatever its score.
    int bestScore = 0;
    for (size_t i = 0; i < gFormats.size(); ++i)
    {
        const Format& f = gFormats[i];
        // Multisampled formats are passed over, because the descriptor has no field that could ask
        // for samples or report them.
        if (f.samples != 0 || f.red < channel || f.green < channel || f.blue < channel ||
            f.alpha < descriptor->cAlphaBits || f.depth < descriptor->cDepthBits ||
            f.stencil < descriptor->cStencilBits)
            continue;
        const int score = ExcessBits(f, channel, channel, channel, descriptor->cAlphaBits) +
                          (f.depth - descriptor->cDepthBits) + (f.stencil - descriptor->cStencilBits);
        if (best == 0 || score < bestScore)
        {
            best = int(i + 1);
            bestScore = score;
        }
    }
    if (best == 0)
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return best;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    DcState* state = FindDc(dc);
    if (state == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A window's format can be set once: a second call fails even with the same number.
    // EnsureDisplay comes first, as the number cannot be checked until the formats are built.
    if (!EnsureDisplay() || FormatAt(format) == nullptr || state->format != 0)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    state->format = format;
    return TRUE;
}

int GetPixelFormat(HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    DcState* state = FindDc(dc);
    // 0 stands both for a window without a format and for a device context without a live window;
    // the last error is not set here.
    return state ? state->format : 0;
}

// Returns the highest format number, so a caller may pass a null descriptor just to learn the
// range, then ask for each from 1 up.
int DescribePixelFormat(HDC dc, int formatIndex, UINT size, PIXELFORMATDESCRIPTOR* descriptor)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (WindowFromDC(dc) == nullptr || !EnsureDisplay())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (descriptor != nullptr)
    {
        const Format* format = FormatAt(formatIndex);
        // The size is checked before anything is written, so a buffer too small for the structure
        // is left alone.
        if (format == nullptr || size < sizeof(PIXELFORMATDESCRIPTOR))
        {
            SetLastError(ERROR_INVALID_PIXEL_FORMAT);
            return 0;
        }
        PIXELFORMATDESCRIPTOR pfd = {};
        pfd.nSize = sizeof(pfd);
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        pfd.iPixelType = PFD_TYPE_RGBA;
        pfd.cColorBits = BYTE(format->red + format->green + format->blue);
        pfd.cRedBits = BYTE(format->red);
        pfd.cGreenBits = BYTE(format->green);
        pfd.cBlueBits = BYTE(format->blue);
        pfd.cAlphaBits = BYTE(format->alpha);
        pfd.cDepthBits = BYTE(format->depth);
        pfd.cStencilBits = BYTE(format->stencil);
        pfd.iLayerType = PFD_MAIN_PLANE;
        *descriptor = pfd;
    }
    return int(gFormats.size());
}

BOOL SwapBuffers(HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    DcState* state = FindDc(dc);
    // The surface comes with the first wglMakeCurrent on the window, so a swap before that fails.
    // It is found through the window, whichever context is current.
    if (state == nullptr || state->surface == EGL_NO_SURFACE)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return eglSwapBuffers(gDisplay, state->surface) ? TRUE : FALSE;
}

HGLRC wglCreateContext(HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    DcState* state = FindDc(dc);
    if (state == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const Format* format = EnsureDisplay() ? FormatAt(state->format) : nullptr;
    if (format == nullptr)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    // Only a record is made here, which leaves time for wglShareLists to name a share before EGL
    // is asked. A failure of eglCreateContext therefore shows at the first wglMakeCurrent and not
    // in this call.
    Context* context = new Context();
    context->config = format->config;
    gContexts.insert(context);
    return reinterpret_cast<HGLRC>(context);
}

BOOL wglDeleteContext(HGLRC handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Context* context = FindContext(handle);
    if (context == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Only the thread a context is current on can release it, so a delete from another thread is
    // refused.
    if (context->current && context->owner != std::this_thread::get_id())
    {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    // Released first, as EGL puts off destroying a context that is still current, and tCurrent
    // would be left pointing at freed memory.
    if (context == tCurrent)
        ReleaseCurrent();
    // Those that share with it keep its objects: EGL frees them with the
    // last context of the group.
    for (Context* other : gContexts)
        if (other->share == context)
            other->share = context->share;
    if (context->egl != EGL_NO_CONTEXT)
        eglDestroyContext(gDisplay, context->egl);
    // Has to leave the set before ReleaseDisplayWhenUnused, which closes the display when it finds
    // the set empty.
    gContexts.erase(context);
    delete context;
    ReleaseDisplayWhenUnused();
    return TRUE;
}

BOOL wglMakeCurrent(HDC dc, HGLRC handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // A null handle means release. The device context is not looked at, and the call succeeds even
    // when nothing was current.
    if (handle == nullptr)
    {
        ReleaseCurrent();
        return TRUE;
    }
    Context* context = FindContext(handle);
    if (context == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return MakeCurrent(dc, *context);
}

HGLRC wglGetCurrentContext()
{
    return reinterpret_cast<HGLRC>(tCurrent);
}

HDC wglGetCurrentDC()
{
    return tCurrentDc;
}

BOOL wglShareLists(HGLRC shareHandle, HGLRC handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Context* share = FindContext(shareHandle);
    Context* context = FindContext(handle);
    // Sharing with itself is refused: MakeEglContext would follow that link without end.
    if (share == nullptr || context == nullptr || share == context)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (context->current && context->owner != std::this_thread::get_id())
    {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    context->share = share;
    // Without an EGL context yet, noting the share is enough, since MakeEglContext reads it later.
    if (context->egl == EGL_NO_CONTEXT)
        return TRUE;
    // Made already (it was current): made again with the share. It holds no
    // objects yet, or the call would not be allowed.
    const bool wasCurrent = context == tCurrent;
    // Saved now, because ReleaseCurrent clears tCurrentDc and MakeCurrent needs it to go back to
    // the same window.
    const HDC dc = tCurrentDc;
    if (wasCurrent)
        ReleaseCurrent();
    eglDestroyContext(gDisplay, context->egl);
    // Cleared before the new attempt: MakeEglContext can return early, for want of memory or
    // because the share failed, and would otherwise leave a destroyed handle behind.
    context->egl = EGL_NO_CONTEXT;
    if (!MakeEglContext(*context))
        return FALSE;
    return wasCurrent ? MakeCurrent(dc, *context) : TRUE;
}

namespace
{
// The current context's GL extensions, by index where the context has the
// indexed query, else from the one string.
void ReadGLExtensions(Context& context)
{
    // The functions are fetched through EGL and their types written out, so no GL header is
    // needed.
    typedef const unsigned char* (*GetString)(unsigned name);
    typedef const unsigned char* (*GetStringi)(unsigned name, unsigned index);
    typedef void (*GetIntegerv)(unsigned name, int* value);
    typedef unsigned (*GetError)();
    const unsigned kExtensions = 0x1F03;
    const unsigned kExtensionCount = 0x821D;
    auto getString = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
    auto getStringi = reinterpret_cast<GetStringi>(eglGetProcAddress("glGetStringi"));
    auto getIntegerv = reinterpret_cast<GetIntegerv>(eglGetProcAddress("glGetIntegerv"));
    auto getError = reinterpret_cast<GetError>(eglGetProcAddress("glGetError"));
    // Marked as read before the queries, so a context that reports no extensions is not asked
    // again at each lookup.
    context.extensionsOf = context.egl;
    context.glExtensions.clear();
    // Stays 0 if the context does not know the count query, as GL then writes nothing; the single
    // string is used instead.
    int count = 0;
    if (getIntegerv && getStringi)
        getIntegerv(kExtensionCount, &count);
    for (int i = 0; i < count; ++i)
        if (const unsigned char* extension = getStringi(kExtensions, unsigned(i)))
            context.glExtensions.insert(reinterpret_cast<const char*>(extension));
    if (count <= 0 && getString)
    {
        const unsigned char* all = getString(kExtensions);
        const std::string text = all ? reinterpret_cast<const char*>(all) : "";
        // Cuts the string at its spaces. For "GL_A GL_B" the first name ends at 4, the next starts
        // at 5 and ends at 9, where the missing space is replaced by the length, and 10 ends the
        // loop. Doubled or trailing spaces give empty pieces, which are skipped.
        for (size_t at = 0; at < text.size();)
        {
            const size_t end = std::min(text.find(' ', at), text.size());
            if (end > at)
                context.glExtensions.insert(text.substr(at, end - at));
            at = end + 1;
        }
    }
    // A query the context lacks leaves an error the engine did not make.
    if (getError)
        while (getError() != 0)
        {
        }
}
} // namespace

PROC wglGetProcAddress(LPCSTR name)
{
    if (name == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Names that start with wgl are answered from the table alone and never reach EGL. They need a
    // display but no current context, so a caller can fetch them before it has made one.
    if (strncmp(name, "wgl", 3) == 0)
    {
        for (const ExtensionEntry& entry : kExtensionEntries)
            if (strcmp(entry.name, name) == 0)
                return EnsureDisplay() && Offered(entry.extension) ? entry.entry : nullptr;
        return nullptr;
    }
    // The test for a current context is needed here as well, since IsExportedByCurrentContext
    // answers true without one.
    if (tCurrent == nullptr || !IsExportedByCurrentContext(name))
        return nullptr;
    return reinterpret_cast<PROC>(eglGetProcAddress(name));
}

void WGLSetMaxContextVersionForTests(int major, int minor)
{
    // Applies to desktop contexts requested from now on through wglCreateContextAttribsARB; those
    // already made are untouched.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    gMaxMajor = major;
    gMaxMinor = minor;
}

void WGLHideExtensionForTests(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    gHidden.insert(name);
    // Works without an open display too: EnsureDisplay builds the string again once it knows what
    // EGL supports.
    BuildExtensionString();
}

void WGLSetPixelFormatsForTests(const WGLPixelFormatForTests* formats, int count)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // A null pointer brings back the real formats, whatever the count. An array with a count of 0
    // is different: it gives an empty list.
    gUseTestFormats = formats != nullptr;
    gTestFormats.assign(formats, formats ? formats + count : formats);
    // Without a display there is nothing to match against, and EnsureDisplay will build the list.
    // Numbers that windows already hold now refer to the new list.
    if (gDisplay != EGL_NO_DISPLAY)
        BuildFormats();
}

int WGLGetContextRequestCountForTests()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    return int(gRequests.size());
}

WGLContextRequestForTests WGLGetContextRequestForTests(int index)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // An index out of range gives a request with all fields zero instead of failing.
    return index >= 0 && size_t(index) < gRequests.size() ? gRequests[size_t(index)] : WGLContextRequestForTests{};
}

void WGLResetForTests()
{
    // Clears the test switches and the log of requests. Contexts, window formats and the swap
    // interval stay as they are.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    gMaxMajor = gMaxMinor = 0;
    gHidden.clear();
    gUseTestFormats = false;
    gTestFormats.clear();
    gRequests.clear();
    if (gDisplay != EGL_NO_DISPLAY)
    {
        BuildFormats();
        BuildExtensionString();
    }
}

bool WGLIsAvailableForTests()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // True only when a display opens and has at least one usable config.
    const bool available = EnsureDisplay() && !gRealFormats.empty();
    // Closes the display again if the question alone opened it; with live contexts it stays.
    ReleaseDisplayWhenUnused();
    return available;
}
