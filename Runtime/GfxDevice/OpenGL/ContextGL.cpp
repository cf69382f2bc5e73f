/*
 * Makes, shares, activates, presents and destroys the engine's WGL contexts, with file-level
 * variables holding the master context, the active one, the level obtained and the loaded WGL
 * extensions. The master sits on a hidden window and has to be made first: that loads the
 * extension table and fixes the level, and the window contexts created later share objects with
 * it. A window context becomes the active one, is presented each frame, and on a resolution change
 * gives way to the master before a new one is made. Since a WGL context can be current on only one
 * thread at a time, operations that switch, present or delete contexts first take ownership from
 * the device's worker where threading calls for it.
 */
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"

#include "Compat/Win32/Win32Display.h"
#include "Compat/Win32/Win32Error.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Storage/Platform/NativeErrors.h"

#include <GL/glcorearb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Holds the window contexts and the master. It is a pointer so that GetGLContexts can build the
// set on first use and the registered cleanup can free it.
std::set<GLContext*>* gContexts = nullptr;
GraphicsContextHandle gMasterContext;
GraphicsContextHandle gActiveContext;
// The level the master really got, which can be lower than the one asked for. Window contexts are
// requested at this level so that they match the master they share with.
GfxDeviceLevelGL gMasterLevel = kGfxLevelUninitialized;
std::u16string gMasterClassName = u"WindowGLClassName";
// Windows whose pixel format has been set. Windows lets a window's format be set only once, so an
// entry outlives the window's context, and a second context on the same window reuses the format.
std::set<HWND> gWindowsWithFormat;
// All null and false until LoadWGLExtensions has run with a context current. Code that calls
// through it tests the pointer first.
WGLExtensions gExtensions = {};
FitAntiAliasingFunc gFitAntiAliasing = nullptr;
VideoMemoryQueryFunc gVideoMemoryQuery = nullptr;
DisplayDriverQueryFunc gDisplayDriverQuery = nullptr;
GLDefaultFramebuffer gGLDefaultFramebuffer;
GLDisplayWindowHooks gDisplayWindowHooks;

// Frees only the set, not the contexts it points to. The pointer goes back to null so that a later
// GetGLContexts builds a new set instead of using freed memory.
void FreeGLContexts(void*)
{
    delete gContexts;
    gContexts = nullptr;
}
StaticInitCleanupRegistrar gFreeGLContexts(nullptr, &FreeGLContexts);

// Reads the calling thread's last error, so it has to run before another Win32 call can replace
// that value.
QueltStr LastErrorText()
{
    return GetWindowsErrorText(int(GetLastError()));
}

uintptr_t HandleValue(const void* handle)
{
    return uintptr_t(handle);
}

// The desktop core renderer counts as one of these, since it is driven by the same device class.
// The kGfxRendererOpenGL renderer does not, and ActivateGraphicsContext treats it separately.
bool IsGLESRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// The creation test comes first, so the real device is not asked for when there is none.
bool IsRealDeviceGLES()
{
    return IsGfxDeviceCreated() && IsGLESRenderer(GetRealGfxDevice().GetRenderer());
}

// The device keeps framebuffers per native context; a context about to be
// deleted must leave its list, or a new context that the allocator places at
// the same address would be handed the dead one's framebuffers. Destroying
// the device's current context makes the master current first.
void ForgetDeviceContext(GLContext& context)
{
    if (!IsRealDeviceGLES())
        return;
    GfxDeviceGLES* device = dynamic_cast<GfxDeviceGLES*>(&GetRealGfxDevice());
    if (device == nullptr)
        return;
    ContextListGLES& contexts = device->GetContextList();
    // The switch to the master is skipped when the context being forgotten is the master itself,
    // as there would be nothing else to move to.
    if (contexts.GetCurrentContext() == context.rc && gMasterContext.IsValid() && gMasterContext.object != &context)
        ActivateGraphicsContext(gMasterContext, false, kGLContextNoContextSwitch);
    contexts.Forget(context.rc);
}

// The device's thread ownership around an operation, taken unless the
// calling thread owns the real device already. It is taken through the
// device the engine uses, so that a threaded client's worker lets go of the
// context first (a context current on another thread can not be deleted).
class DeviceOwnership
{
public:
    DeviceOwnership() : m_Taken(IsGfxDeviceCreated() && !IsOnRealGfxDeviceThread())
    {
        if (m_Taken)
            GetGfxDevice().AcquireThreadOwnership();
    }
    ~DeviceOwnership()
    {
        if (m_Taken)
            GetGfxDevice().ReleaseThreadOwnership();
    }
    DeviceOwnership(const DeviceOwnership&) = delete;
    DeviceOwnership& operator=(const DeviceOwnership&) = delete;

private:
    // Remembers whether the constructor took ownership, so the destructor releases exactly what
    // was taken even if the device or thread answers differently by then.
    bool m_Taken;
};

// The profile mask of the core levels, fixed at the first lookup.
struct VersionTable
{
    bool built = false;
    GLContextVersion entries[14];
};
VersionTable gVersionTable;

// Builds the table on the first call and returns the same one afterwards, indexed by device level.
// Entry 0 is the answer for a level out of range, and entries 3 and 4 both ask for ES 3.1. With
// the core profile, level 7 gives 3.3 and level 13 gives 4.5.
const VersionTable& GetVersionTable()
{
    if (!gVersionTable.built)
    {
        // The command line is read here once, so the profile of the core entries stays fixed until
        // the tests' reset clears the built flag.
        const int p = HasARGV("force-desktop-glcontext") ? WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB
                                                         : WGL_CONTEXT_CORE_PROFILE_BIT_ARB;
        const int es = WGL_CONTEXT_ES2_PROFILE_BIT_EXT;
        const GLContextVersion entries[14] = {{0, 0, 0},  {2, 0, es}, {3, 0, es},
                                              {3, 1, es}, {3, 1, es}, {2, 1, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB},
                                              {3, 2, p},  {3, 3, p},  {4, 0, p},
                                              {4, 1, p},  {4, 2, p},  {4, 3, p},
                                              {4, 4, p},  {4, 5, p}};
        std::memcpy(gVersionTable.entries, entries, sizeof(entries));
        gVersionTable.built = true;
    }
    return gVersionTable;
}

// A range test, so it depends on the ES levels being consecutive in the enumeration.
bool IsESLevel(int level)
{
    return level >= kGfxLevelES2 && level <= kGfxLevelES31AEP;
}

int CurrentVSyncCount()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrentLevel().vSyncCount : 0;
}

bool IsStereoWanted()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return (settings != nullptr && settings->GetStereoscopic3D()) || HasARGV("enable-stereoscopic3d");
}

// Claims the background as erased, so nothing is painted on the hidden window. Every other message
// gets the default handling.
LRESULT MasterContextWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

// For log output only: each UTF-16 unit from 0x80 up becomes a question mark, so a character made
// of a surrogate pair shows as two of them.
std::string ClassNameUtf8()
{
    std::string name;
    for (char16_t c : gMasterClassName)
        name += c < 0x80 ? char(c) : '?';
    return name;
}
} // namespace

std::set<GLContext*>& GetGLContexts()
{
    if (gContexts == nullptr)
        gContexts = new std::set<GLContext*>();
    return *gContexts;
}

GraphicsContextHandle GetMasterGraphicsContext()
{
    return gMasterContext;
}

void SetMasterGraphicsContext(GraphicsContextHandle handle)
{
    gMasterContext = handle;
}

GraphicsContextHandle GetActiveGraphicsContext()
{
    return gActiveContext;
}

void SetActiveGraphicsContext(GraphicsContextHandle handle)
{
    gActiveContext = handle;
}

GfxDeviceLevelGL GetMasterContextLevel()
{
    return gMasterLevel;
}

void SetMasterContextLevel(GfxDeviceLevelGL level)
{
    gMasterLevel = level;
}

// The name is used both to register and to unregister the master's window class, so it has to be
// set before the master is created and left alone until the master is destroyed.
void SetMasterContextClassName(const char16_t* name)
{
    gMasterClassName = name ? name : u"";
}

// Needs a current context, because wglGetProcAddress finds nothing without one. The table is
// filled in a local and copied over at the end, so entries from an earlier load do not survive.
void LoadWGLExtensions()
{
    WGLExtensions e = {};
    e.GetExtensionsStringEXT =
        reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGEXTPROC>(wglGetProcAddress("wglGetExtensionsStringEXT"));
    e.CreateContextAttribsARB =
        reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(wglGetProcAddress("wglCreateContextAttribsARB"));
    e.GetPixelFormatAttribfvARB =
        reinterpret_cast<PFNWGLGETPIXELFORMATATTRIBFVARBPROC>(wglGetProcAddress("wglGetPixelFormatAttribfvARB"));
    e.GetPixelFormatAttribivARB =
        reinterpret_cast<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>(wglGetProcAddress("wglGetPixelFormatAttribivARB"));
    e.ChoosePixelFormatARB =
        reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(wglGetProcAddress("wglChoosePixelFormatARB"));
    e.SwapIntervalEXT = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(wglGetProcAddress("wglSwapIntervalEXT"));
    // A driver without the extension string function leaves the names null, and each flag below
    // then reads false.
    const char* names = e.GetExtensionsStringEXT ? e.GetExtensionsStringEXT() : nullptr;
    // A plain substring search, as the driver's string is read everywhere.
    auto has = [names](const char* name) { return names != nullptr && std::strstr(names, name) != nullptr; };
    e.hasFramebufferSRGBARB = has("WGL_ARB_framebuffer_sRGB");
    e.hasFramebufferSRGBEXT = has("WGL_EXT_framebuffer_sRGB");
    e.hasCreateContextProfile = has("WGL_ARB_create_context_profile");
    e.hasCreateContextRobustness = has("WGL_ARB_create_context_robustness");
    e.hasRobustnessIsolation = has("WGL_ARB_robustness_application_isolation");
    e.hasContextFlushControl = has("WGL_ARB_context_flush_control");
    e.hasCreateContextESProfile = has("WGL_EXT_create_context_es_profile");
    e.hasSwapControlTear = has("WGL_EXT_swap_control_tear");
    e.hasDelayBeforeSwap = has("WGL_NV_delay_before_swap");
    gExtensions = e;
}

const WGLExtensions& GetWGLExtensions()
{
    return gExtensions;
}

// Gives the version and profile to request for a level. An ES level on a driver without the ES
// profile extension, or any valid level when the desktop context is forced, gets the 4.5 entry.
GLContextVersion GetGLContextVersion(int level)
{
    const VersionTable& table = GetVersionTable();
    if (level < 1 || level > 13)
        return table.entries[0];
    if (HasARGV("force-desktop-glcontext") || (IsESLevel(level) && !gExtensions.hasCreateContextESProfile))
        return table.entries[kGfxLevelCore45];
    return table.entries[level];
}

void ResetGLContextVersionTableForTests()
{
    gVersionTable.built = false;
}

void SetGLDefaultFramebuffer(const GLDefaultFramebuffer& target)
{
    gGLDefaultFramebuffer = target;
}

const GLDefaultFramebuffer& GetGLDefaultFramebuffer()
{
    return gGLDefaultFramebuffer;
}

void SetGLDisplayWindowHooks(const GLDisplayWindowHooks& hooks)
{
    gDisplayWindowHooks = hooks;
}

const GLDisplayWindowHooks& GetGLDisplayWindowHooks()
{
    return gDisplayWindowHooks;
}

void SetDisplayDriverQuery(DisplayDriverQueryFunc func)
{
    gDisplayDriverQuery = func;
}

// Returns false and leaves the line untouched when no query is installed.
bool QueryDisplayDriverLine(std::string& line)
{
    return gDisplayDriverQuery != nullptr && gDisplayDriverQuery(line);
}

void SetVideoMemoryQuery(VideoMemoryQueryFunc func)
{
    gVideoMemoryQuery = func;
}

// Answers 1024 when no query is installed.
int QueryVideoMemoryMB()
{
    return gVideoMemoryQuery ? gVideoMemoryQuery() : 1024;
}

void SetFitAntiAliasingToVideoMemory(FitAntiAliasingFunc func)
{
    gFitAntiAliasing = func;
}

// Without an installed function the requested sample count passes through unchanged.
int FitGLAntiAliasingToVideoMemory(int width, int height, int colorBytes, int frontBytes, int depthBytes, int samples)
{
    return gFitAntiAliasing ? gFitAntiAliasing(width, height, colorBytes, frontBytes, depthBytes, samples) : samples;
}

// Picks and sets the window's pixel format, and has to succeed before a context can be made on its
// DC. The ARB query is used when allowed and loaded, because only it can tell the sample counts;
// otherwise, or when it finds nothing, ChoosePixelFormat decides.
bool SetupPixelFormat(int width, int height, HWND window, HDC dc, bool doubleBuffered, bool legacyOnly,
                      int antiAliasing, int* samples)
{
    // A window that already has its format returns at once, and the samples output is not written.
    if (gWindowsWithFormat.count(window))
        return true;
    const bool stereo = IsStereoWanted();
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags =
        PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (doubleBuffered ? PFD_DOUBLEBUFFER : 0u) | (stereo ? PFD_STEREO : 0u);
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 24;
    pfd.cStencilBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;

    int format = 0;
    if (samples)
        *samples = 0;
    if (!legacyOnly && gExtensions.ChoosePixelFormatARB && gExtensions.GetPixelFormatAttribivARB)
    {
        // Name and value pairs ended by a zero. The sample count is left out on purpose of the
        // match, so that formats of every count come back and the loop below can take the nearest.
        const int attributes[] = {WGL_DRAW_TO_WINDOW_ARB,
                                  1,
                                  WGL_ACCELERATION_ARB,
                                  WGL_FULL_ACCELERATION_ARB,
                                  WGL_DOUBLE_BUFFER_ARB,
                                  doubleBuffered ? 1 : 0,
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
                                  WGL_STEREO_ARB,
                                  stereo ? 1 : 0,
                                  0};
        const int countName = WGL_NUMBER_PIXEL_FORMATS_ARB;
        int formatCount = 0;
        // Asks for the number of formats the DC offers. The format index is ignored for this
        // attribute, so 0 will do.
        gExtensions.GetPixelFormatAttribivARB(dc, 0, 0, 1, &countName, &formatCount);
        if (formatCount > 0)
        {
            // Room for every format of the DC, so the matches returned can not exceed the buffer.
            std::vector<int> formats(static_cast<size_t>(formatCount));
            UINT returned = 0;
            if (gExtensions.ChoosePixelFormatARB(dc, attributes, nullptr, UINT(formatCount), formats.data(), &returned))
            {
                int wanted = FitGLAntiAliasingToVideoMemory(width, height, 4, 4, 4, antiAliasing);
                if (wanted < 1)
                    wanted = 1;
                int bestDistance = 65535;
                // Keeps the format whose sample count is nearest to the wanted one; on a tie the
                // earlier stays, since the test is strict. Wanting 4 with formats of 0, 2 and 8
                // samples gives distances 4, 2 and 4, so the one with 2 is taken.
                for (UINT i = 0; i < returned; ++i)
                {
                    const int samplesName = WGL_SAMPLES_ARB;
                    int formatSamples = 0;
                    gExtensions.GetPixelFormatAttribivARB(dc, formats[i], 0, 1, &samplesName, &formatSamples);
                    const int distance = wanted > formatSamples ? wanted - formatSamples : formatSamples - wanted;
                    if (distance < bestDistance)
                    {
                        bestDistance = distance;
                        format = formats[i];
                        if (samples)
                            *samples = formatSamples;
                    }
                }
            }
        }
    }
    // Format indices start at 1, so 0 still means that nothing was chosen. A format found this way
    // is reported as 0 samples, since the descriptor has no field for them.
    if (format == 0)
    {
        format = ChoosePixelFormat(dc, &pfd);
        if (format == 0)
        {
            AddFatalErrorDetails("OPENGL ERROR: failed to choose pixel format for dc %x", unsigned(HandleValue(dc)));
            return false;
        }
    }
    if (!SetPixelFormat(dc, format, &pfd))
    {
        AddFatalErrorDetails("OPENGL ERROR: failed to set pixel format %i for dc %x", format,
                             unsigned(HandleValue(dc)));
        return false;
    }
    // Recorded only after the format is really set, so a failed attempt can be repeated on the
    // same window.
    gWindowsWithFormat.insert(window);
    return true;
}

// Makes a context on a DC that already has a pixel format. On success the new context is current
// on the calling thread, which MakeGLContextFromCurrent depends on, and obtained holds the level
// made. On failure it returns null and obtained is 0.
HGLRC CreateGLContext(HDC dc, HGLRC share, int level, int* obtained)
{
    if (obtained)
        *obtained = 0;
    // The attribute-based creation function can only be looked up with a context current, so a
    // plain context is made first. It is either kept as the legacy context or deleted further
    // down.
    HGLRC temporary = wglCreateContext(dc);
    if (temporary == nullptr)
        return nullptr;
    if (!wglMakeCurrent(dc, temporary))
    {
        wglDeleteContext(temporary);
        return nullptr;
    }
    // No share means no master exists yet, so the extensions are loaded now. Later contexts use
    // the table loaded then.
    if (share == nullptr)
        LoadWGLExtensions();
    // Without ES profiles the request becomes desktop 4.5. This comes before the profile check and
    // the loop, so both then treat it as a core level and the level reported is a core one too.
    if (IsESLevel(level) && !gExtensions.hasCreateContextESProfile)
        level = kGfxLevelCore45;
    // Core levels can not be requested without the profile extension, so this fails and leaves
    // nothing current. The legacy level is outside the range and goes on.
    if (level >= kGfxLevelCore32 && level <= kGfxLevelCore45 && !gExtensions.hasCreateContextProfile)
    {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(temporary);
        return nullptr;
    }

    HGLRC context = nullptr;
    int made = level;
    if (level == kGfxLevelLegacyDesktop)
    {
        // The plain context is the result here. It is still new and empty, which wglShareLists
        // requires of its second argument. A failed share is recorded but the context is still
        // returned.
        context = temporary;
        if (share != nullptr && !wglShareLists(share, context))
            AddFatalErrorDetails("OPENGL ERROR: failed to share context %x: %s", unsigned(HandleValue(context)),
                                 LastErrorText().c_str());
    }
    else
    {
        const int lowest = IsESLevel(level) ? kGfxLevelES2 : kGfxLevelCore32;
        // Steps down one level at a time until the driver accepts one, never leaving the family
        // asked for. A request for 4.5 on a driver that ends at 4.3 fails twice and succeeds on
        // the third attempt, and the 4.3 level is reported.
        for (int attempt = level; attempt >= lowest && context == nullptr; --attempt)
        {
            const GLContextVersion version = GetGLContextVersion(attempt);
            // Forward compatibility is requested for the core profile only; ES and compatibility
            // contexts pass no flags.
            const int attributes[] = {
                WGL_CONTEXT_MAJOR_VERSION_ARB,
                version.major,
                WGL_CONTEXT_MINOR_VERSION_ARB,
                version.minor,
                WGL_CONTEXT_FLAGS_ARB,
                version.profileMask == WGL_CONTEXT_CORE_PROFILE_BIT_ARB ? WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB : 0,
                WGL_CONTEXT_PROFILE_MASK_ARB,
                version.profileMask,
                0};
            context = gExtensions.CreateContextAttribsARB ? gExtensions.CreateContextAttribsARB(dc, share, attributes)
                                                          : nullptr;
            made = attempt;
        }
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(temporary);
        // No level could be made: the device must not run on a context it
        // never asked for, so the caller goes on to its next choice.
        if (context == nullptr)
            return nullptr;
        if (!wglMakeCurrent(dc, context))
        {
            wglDeleteContext(context);
            return nullptr;
        }
    }
    if (obtained)
        *obtained = made;
    // The swap interval acts on the current context, so it is set only after the new one has been
    // made current.
    if (gExtensions.SwapIntervalEXT)
        gExtensions.SwapIntervalEXT(CurrentVSyncCount());
    return context;
}

// Registers the class, creates the hidden window and makes the context on it, then stores the
// results in the shared variables. Returns the level obtained, or 0 on failure.
int CreateMasterGraphicsContext(int level)
{
    // Lets go of whatever context this thread holds, so the new one starts with none current.
    wglMakeCurrent(nullptr, nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    // With CS_OWNDC the window keeps one DC for its whole life, so the DC can be stored with the
    // context.
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = &MasterContextWindowProc;
    windowClass.lpszClassName = gMasterClassName.c_str();
    if (RegisterClassExW(&windowClass) == 0)
    {
        // Taken once and kept, since both messages need it and the console output could change the
        // last error.
        const QueltStr error = LastErrorText();
        printf_console("Failed to register window class %s: %s\n", ClassNameUtf8().c_str(), error.c_str());
        AddFatalErrorDetails("GLContext: failed to register master context class: %s", error.c_str());
        return 0;
    }
    HWND window = CreateWindowExW(0, gMasterClassName.c_str(), u"QueltHiddenWindow",
                                  WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, 0, 0, 32, 32, nullptr,
                                  nullptr, nullptr, nullptr);
    if (window == nullptr)
        AddFatalErrorDetails("GLContext: failed to create offscreen window: %s", LastErrorText().c_str());
    HDC dc = GetDC(window);
    // Uses the legacy choice, single buffered and without antialiasing; the extensions are not
    // loaded until a context exists.
    if (!SetupPixelFormat(32, 32, window, dc, false, true, 0, nullptr))
        AddFatalErrorDetails("GLContext warn: failed to setup offscreen pixel format: %s", LastErrorText().c_str());

    GLContext* context = new GLContext{dc, nullptr, window};
    int obtained = 0;
    context->rc = CreateGLContext(dc, nullptr, level, &obtained);
    if (context->rc == nullptr)
    {
        AddFatalErrorDetails("GLContext: failed to create context: %s", LastErrorText().c_str());
        ReleaseDC(window, dc);
        // The window has to go before its class, because Windows refuses to unregister a class
        // that still has windows.
        if (window != nullptr)
            DestroyWindow(window);
        gWindowsWithFormat.erase(window);
        UnregisterClassW(gMasterClassName.c_str(), nullptr);
        delete context;
        return 0;
    }
    gMasterContext = GraphicsContextHandle(context);
    GetGLContexts().insert(context);
    gMasterLevel = GfxDeviceLevelGL(obtained);
    return obtained;
}

bool IsMasterGraphicsContextValid()
{
    return gMasterContext.IsValid();
}

// Makes a window context that shares with the master. The handle is cleared first and filled only
// at the end, so every failure leaves it invalid. The context is left current but is not made the
// active one; CreateActiveGLContextForWindow does that.
void CreateGLContextForWindow(GraphicsContextHandle* handle, HWND window, int width, int height, int antiAliasing,
                              int* samples, int* samples2)
{
    *handle = GraphicsContextHandle();
    DeviceOwnership ownership;
    HDC dc = GetDC(window);
    if (dc == nullptr)
    {
        AddFatalErrorDetails("GLContext: failed to get DC for %x: %s", unsigned(HandleValue(window)),
                             LastErrorText().c_str());
        return;
    }
    int chosen = 0;
    if (!SetupPixelFormat(width, height, window, dc, true, false, antiAliasing, &chosen))
    {
        AddFatalErrorDetails("GLContext: failed to setup pixel format for window %x: %s", unsigned(HandleValue(window)),
                             LastErrorText().c_str());
        ReleaseDC(window, dc);
        return;
    }
    if (samples)
        *samples = chosen;
    if (samples2)
        *samples2 = chosen;
    int obtained = 0;
    // Without a master the context is made unshared, and CreateGLContext then loads the extensions
    // again.
    HGLRC share = gMasterContext.IsValid() ? gMasterContext.object->rc : nullptr;
    if (CreateGLContext(dc, share, gMasterLevel, &obtained) == nullptr)
    {
        AddFatalErrorDetails("GLContext: failed to create context for %x: %s", unsigned(HandleValue(window)),
                             LastErrorText().c_str());
        ReleaseDC(window, dc);
        return;
    }
    GLContext* context = MakeGLContextFromCurrent(window);
    if (GetGLContexts().count(context))
        ErrorString("GetGLContexts().count(*ctx)");
    GetGLContexts().insert(context);
    *handle = GraphicsContextHandle(context);
}

// Drops the active window context, falling back to the master, then makes a new one for the
// window. The old one goes first so that two contexts do not exist for the same window at once.
bool SwitchGLContextForResolution(HWND window, int width, int height, bool fullscreen, int refreshRate,
                                  int antiAliasing, int* samples)
{
    if (samples)
        *samples = 1;
    if (gActiveContext.IsValid() && gActiveContext != gMasterContext)
        DestroyActiveGraphicsContext();
    else if (ActivateMasterGraphicsContext())
        gActiveContext = gMasterContext;
    else
        return false;
    // With no window to draw to, the master alone is enough and its validity is the result.
    if (window == nullptr || !IsWindowDisplayOpen())
        return IsMasterGraphicsContextValid();
    GraphicsContextHandle handle;
    CreateActiveGLContextForWindow(&handle, window, width, height, antiAliasing, samples);
    if (handle.IsValid())
        return true;
    AddFatalErrorDetails("Screen: could not setup GL for resolution (%ix%i fs=%i hz=%i window=%i)", width, height,
                         fullscreen ? 1 : 0, refreshRate, int(HandleValue(window)));
    return false;
}

void CreateActiveGLContextForWindow(GraphicsContextHandle* handle, HWND window, int width, int height, int antiAliasing,
                                    int* samples)
{
    CreateGLContextForWindow(handle, window, width, height, antiAliasing, samples, nullptr);
    if (!handle->IsValid())
        return;
    ActivateGraphicsContext(*handle, false, kGLContextNoContextSwitch);
    gActiveContext = *handle;
}

// Wraps the DC and context current on this thread, so it has to be called right after
// CreateGLContext. The caller owns the returned object.
GLContext* MakeGLContextFromCurrent(HWND window)
{
    return new GLContext{wglGetCurrentDC(), wglGetCurrentContext(), window};
}

// Binds the context on the calling thread and, for devices outside the GLES family, resets the
// device's cached state unless the flags forbid it. With no device yet, only the binding is done.
bool MakeGLContextCurrent(GLContext& context, int flags)
{
    bool result = true;
    if (wglMakeCurrent(context.dc, context.rc) != TRUE)
    {
        printf_console("GLContext: failed to activate %x: %s\n", unsigned(HandleValue(context.rc)),
                       LastErrorText().c_str());
        result = false;
    }
    if (!IsGfxDeviceCreated())
        return result;
    GfxDevice& device = GetRealGfxDevice();
    if (IsGLESRenderer(device.GetRenderer()))
        return result;
    if (!(flags & kGLContextKeepDeviceState))
        device.InvalidateState();
    if (!(flags & kGLContextNoContextSwitch))
        device.ResetContextBindings();
    return result;
}

// Binds the context and then tells the device which one is active. The result reports the binding
// only.
bool ActivateGraphicsContext(GraphicsContextHandle handle, bool skipDeviceNotify, int flags)
{
    if (!handle.IsValid())
        return false;
    bool result;
    {
        // On the main thread a worker may hold the context, and binding it here would fail until
        // the worker lets go. On another thread ownership is left as it is.
        const bool own = IsGfxDeviceCreated() && Thread::CurrentThreadIsMainThread();
        if (own)
            GetGfxDevice().AcquireThreadOwnership();
        result = MakeGLContextCurrent(*handle.object, flags);
        if (own)
            GetGfxDevice().ReleaseThreadOwnership();
    }
    if (!skipDeviceNotify && IsGfxDeviceCreated())
    {
        // The main thread goes through the device the engine uses; other threads talk to the real
        // one directly.
        GfxDevice& device = Thread::CurrentThreadIsMainThread() ? GetGfxDevice() : GetRealGfxDevice();
        // The two device kinds identify a context differently: one takes the GLContext object, the
        // GLES family the native handle.
        if (device.GetRenderer() == kGfxRendererOpenGL)
            device.SetActiveContext(handle.object);
        else if (IsGLESRenderer(device.GetRenderer()))
            device.SetActiveContext(handle.object->rc);
    }
    return result;
}

bool ActivateMasterGraphicsContext()
{
    if (!gMasterContext.IsValid())
    {
        ErrorString("!ctx.IsValid()");
        return false;
    }
    return ActivateGraphicsContext(gMasterContext, false, 0);
}

void PresentGraphicsContext(GraphicsContextHandle handle)
{
    DeviceOwnership ownership;
    if (handle.IsValid())
        SwapBuffers(handle.object->dc);
}

// Finishes and destroys the active window context, leaving the master active. Does nothing when
// the master is already active or no context is. The returned handle is invalid in each case, so a
// caller can assign it over its own.
GraphicsContextHandle DestroyActiveGraphicsContext()
{
    DeviceOwnership ownership;
    if (gActiveContext.IsValid() && gActiveContext != gMasterContext)
    {
        // Pending commands are finished while the old context is still current, since a finish
        // acts on the current context. The GLES device goes through its own function table, others
        // through the driver's glFinish.
        if (IsRealDeviceGLES() && gCurrentGLFunctions != nullptr)
            gCurrentGLFunctions->Submit(kGLSubmitFinish);
        else if (auto finish = reinterpret_cast<PFNGLFINISHPROC>(wglGetProcAddress("glFinish")))
            finish();
        const GraphicsContextHandle previous = gActiveContext;
        // The master is made current before the old context is deleted, so the device is not left
        // pointing at a dead one.
        ActivateGraphicsContext(gMasterContext, false, kGLContextNoContextSwitch);
        DestroyGraphicsContext(previous);
        gActiveContext = gMasterContext;
    }
    return GraphicsContextHandle();
}

// Deletes the context and releases its DC, but leaves the window, which this code did not create.
// Other copies of the handle must not be used afterwards.
void DestroyGraphicsContext(GraphicsContextHandle handle)
{
    if (!handle.IsValid())
        return;
    DeviceOwnership ownership;
    if (gMasterContext == handle)
        ErrorString("GetMasterGraphicsContext () == contextHandle");
    if (gActiveContext == handle)
        gActiveContext = gMasterContext;
    GLContext* context = handle.object;
    // Has to run while the native context still exists, because it may switch the device away from
    // it and looks it up by its handle.
    ForgetDeviceContext(*context);
    GetGLContexts().erase(context);
    // Unbinds the context first if this thread still holds it, so the deletion does not act on a
    // current one.
    if (wglGetCurrentContext() == context->rc)
        wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context->rc);
    ReleaseDC(context->window, context->dc);
    delete context;
}

// Unlike other contexts, the master owns its hidden window and window class, so these go too: DC
// first, then window, then class. Calling it without a master does nothing.
void DestroyMasterGraphicsContext()
{
    if (!gMasterContext.IsValid())
        return;
    DeviceOwnership ownership;
    GLContext* context = gMasterContext.object;
    GetGLContexts().erase(context);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context->rc);
    ReleaseDC(context->window, context->dc);
    DestroyWindow(context->window);
    gWindowsWithFormat.erase(context->window);
    UnregisterClassW(gMasterClassName.c_str(), nullptr);
    delete context;
    if (gActiveContext == gMasterContext)
        gActiveContext = GraphicsContextHandle();
    gMasterContext = GraphicsContextHandle();
}

namespace
{
// Tests have the device reset once, between two frames, after the present of
// the frame that "QUELT_TEST_RESET_GFX_DEVICE_AFTER_FRAME" counts from 1: the
// device reads as invalid until the player's recovery takes the request.
// The present may run on the device's worker, the recovery on the main thread.
int gPresentsBeforeReset = 0;
// Atomic because the present that sets it and the recovery that takes it can be on different
// threads.
std::atomic<bool> gResetRequestedForTests{false};

void CountPresentForTests()
{
    // The variable is read once, on the first present. Unset or non-numeric text gives 0, which
    // turns the feature off.
    static const int resetFrame = []
    {
        const char* text = std::getenv("QUELT_TEST_RESET_GFX_DEVICE_AFTER_FRAME");
        return text != nullptr ? std::atoi(text) : 0;
    }();
    // With a value of 3 the first two presents do nothing and the third sets the request. The
    // counter then moves past 3, so the request is not raised again.
    if (resetFrame > 0 && ++gPresentsBeforeReset == resetFrame)
        gResetRequestedForTests = true;
}
} // namespace

// Also false while a test's reset request is pending, until ContextTakeResetRequestForTests clears
// it.
bool ContextIsValidState()
{
    return IsMasterGraphicsContextValid() && !gResetRequestedForTests;
}

// Looks at the master alone and ignores a pending test request, so it can return true while
// ContextIsValidState returns false.
bool ContextHandleInvalidState(bool* resetNeeded)
{
    if (resetNeeded)
        *resetNeeded = false;
    return IsMasterGraphicsContextValid();
}

// Reads and clears the request in one step, so a single request is handed out once.
bool ContextTakeResetRequestForTests()
{
    return gResetRequestedForTests.exchange(false);
}

// Binds the active context to the calling thread. In direct mode nothing is done, matching
// ContextReleaseThreadOwnership, which then keeps the context bound.
void ContextAcquireThreadOwnership()
{
    if (GetGfxThreadingMode() == kGfxThreadingModeDirect || !gActiveContext.IsValid())
        return;
    if (!wglMakeCurrent(gActiveContext.object->dc, gActiveContext.object->rc))
        printf_console("GLContext: failed to activate %x: %s\n", unsigned(HandleValue(gActiveContext.object->rc)),
                       LastErrorText().c_str());
}

// Unbinds the calling thread's context so that another thread can bind it; it has to run on the
// thread that holds it.
void ContextReleaseThreadOwnership()
{
    if (GetGfxThreadingMode() != kGfxThreadingModeDirect)
        wglMakeCurrent(nullptr, nullptr);
}

void ContextPresentBuffers()
{
    PresentGraphicsContext(gActiveContext);
    // Counted after the swap, so a requested reset falls between this frame and the next.
    CountPresentForTests();
}
