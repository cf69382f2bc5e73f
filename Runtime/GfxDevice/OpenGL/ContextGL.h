#pragma once
// The OpenGL rendering contexts of the process, over WGL: a hidden master
// window with the master context that every other context shares objects
// with, one context per rendered window, making contexts current, swapping
// and tearing down. Both OpenGL devices and the display windows of the shell
// go through it. The process-wide handles and sets are changed only under
// the device's thread ownership, which the calls here take themselves when
// called from a thread that does not own the real device.

#include "Compat/WGL/WGL.h"
#include "Compat/Win32/Win32Window.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <set>
#include <string>

class GfxDevice;

// One rendering context and the window it draws into. Owned by this layer.
struct GLContext
{
    HDC dc;
    HGLRC rc;
    HWND window;
};

struct GraphicsContextHandle
{
    GraphicsContextHandle() : object(nullptr) {}
    explicit GraphicsContextHandle(GLContext* context) : object(context) {}
    bool IsValid() const { return object != nullptr; }
    bool operator==(const GraphicsContextHandle& other) const { return object == other.object; }
    bool operator!=(const GraphicsContextHandle& other) const { return object != other.object; }
    GLContext* object;
};

// Every live context, the master's among them. Made on first use.
std::set<GLContext*>& GetGLContexts();

GraphicsContextHandle GetMasterGraphicsContext();
void SetMasterGraphicsContext(GraphicsContextHandle handle);
GraphicsContextHandle GetActiveGraphicsContext();
void SetActiveGraphicsContext(GraphicsContextHandle handle);
// The level the master was made at; window contexts are made at it too.
GfxDeviceLevelGL GetMasterContextLevel();
void SetMasterContextLevel(GfxDeviceLevelGL level);
// The class of the master's hidden window, set before it is made.
void SetMasterContextClassName(const char16_t* name);

// The WGL extension entries and flags, read on the first context of the
// process. Only the profile and ES-profile flags change what is made here.
struct WGLExtensions
{
    PFNWGLGETEXTENSIONSSTRINGEXTPROC GetExtensionsStringEXT;
    PFNWGLCREATECONTEXTATTRIBSARBPROC CreateContextAttribsARB;
    PFNWGLGETPIXELFORMATATTRIBFVARBPROC GetPixelFormatAttribfvARB;
    PFNWGLGETPIXELFORMATATTRIBIVARBPROC GetPixelFormatAttribivARB;
    PFNWGLCHOOSEPIXELFORMATARBPROC ChoosePixelFormatARB;
    PFNWGLSWAPINTERVALEXTPROC SwapIntervalEXT;
    bool hasFramebufferSRGBARB;
    bool hasFramebufferSRGBEXT;
    bool hasCreateContextProfile;
    bool hasCreateContextRobustness;
    bool hasRobustnessIsolation;
    bool hasContextFlushControl;
    bool hasCreateContextESProfile;
    bool hasSwapControlTear;
    bool hasDelayBeforeSwap;
};
// Needs a current context.
void LoadWGLExtensions();
const WGLExtensions& GetWGLExtensions();

struct GLContextVersion
{
    int major;
    int minor;
    int profileMask;
};
// The entry of a level (1 to 13); level 13's with "force-desktop-glcontext",
// or for the ES levels without the ES-profile extension.
GLContextVersion GetGLContextVersion(int level);

// The back-buffer size fits the sample count; samples receives the chosen
// format's count (0 on the legacy path).
bool SetupPixelFormat(int width, int height, HWND window, HDC dc, bool doubleBuffered, bool legacyOnly,
                      int antiAliasing, int* samples);
// A context current on this thread, or null; obtained is the level made
// (0 on failure).
HGLRC CreateGLContext(HDC dc, HGLRC share, int level, int* obtained);

// The level obtained, 0 on failure (the reason is in the fatal error
// details).
int CreateMasterGraphicsContext(int level);
bool IsMasterGraphicsContextValid();
void CreateGLContextForWindow(GraphicsContextHandle* handle, HWND window, int width, int height, int antiAliasing,
                              int* samples, int* samples2);
// Also makes the new context the active one and activates it.
void CreateActiveGLContextForWindow(GraphicsContextHandle* handle, HWND window, int width, int height, int antiAliasing,
                                    int* samples);
// The calling thread's current device and rendering contexts with the window.
GLContext* MakeGLContextFromCurrent(HWND window);

// Flag 1: the device keeps its state; flag 2: no context-switch step.
enum
{
    kGLContextKeepDeviceState = 1,
    kGLContextNoContextSwitch = 2,
};
bool MakeGLContextCurrent(GLContext& context, int flags);
bool ActivateGraphicsContext(GraphicsContextHandle handle, bool skipDeviceNotify, int flags);
bool ActivateMasterGraphicsContext();
void PresentGraphicsContext(GraphicsContextHandle handle);
void DestroyGraphicsContext(GraphicsContextHandle handle);
// Activates the master and returns null.
GraphicsContextHandle DestroyActiveGraphicsContext();
void DestroyMasterGraphicsContext();

// The OpenGL step of a resolution switch: the window's own context goes and
// the master becomes current, then the window gets a new active context of
// that size and anti-aliasing (the samples obtained in samples). Without a
// window or a display the master's pbuffer stays the back buffer. False,
// with the fatal error details added, when no context results.
bool SwitchGLContextForResolution(HWND window, int width, int height, bool fullscreen, int refreshRate,
                                  int antiAliasing, int* samples);

// What the OpenGL ES device forwards its own operations to.
bool ContextIsValidState();
bool ContextHandleInvalidState(bool* resetNeeded);
// Whether a test asked for a device reset (see ContextGL.cpp), clearing the
// request.
bool ContextTakeResetRequestForTests();
void ContextAcquireThreadOwnership();
void ContextReleaseThreadOwnership();
void ContextPresentBuffers();

// The shell's rule that fits a sample count to the video memory (width,
// height, colour bytes per sample, bytes per pixel, depth bytes per sample,
// requested samples). Until the shell installs it, the request is the answer.
typedef int (*FitAntiAliasingFunc)(int width, int height, int colorBytes, int frontBytes, int depthBytes, int samples);
void SetFitAntiAliasingToVideoMemory(FitAntiAliasingFunc func);
int FitGLAntiAliasingToVideoMemory(int width, int height, int colorBytes, int frontBytes, int depthBytes, int samples);

// The shell's video memory query (megabytes) for the capabilities; until it
// installs one, 1024.
typedef int (*VideoMemoryQueryFunc)();
void SetVideoMemoryQuery(VideoMemoryQueryFunc func);
int QueryVideoMemoryMB();

// The framebuffer the back buffer is rendered into in place of the window's
// own (0), and where its image goes at present: the rendered part of it
// (from its bottom-left corner) is scaled into the destination rectangle of
// the window (GL's bottom-left origin), the rest of the window cleared to
// black. It belongs to one context (its native rendering context); others
// keep the window's. Set by the screen for full screen below the monitor's
// size.
struct GLDefaultFramebuffer
{
    unsigned framebuffer = 0;
    void* context = nullptr;
    int sourceWidth = 0, sourceHeight = 0;
    int x = 0, y = 0, width = 0, height = 0;
};
void SetGLDefaultFramebuffer(const GLDefaultFramebuffer& target);
const GLDefaultFramebuffer& GetGLDefaultFramebuffer();

// The windows of displays beyond the first, which the shell keeps: the
// OpenGL device asks it for one on activation (true when made), sizes its
// records when it starts, presents them before the main window and destroys
// them when it goes; rendering goes to one display's window when its
// context is made current, with the device's viewport over it. Unset
// entries do nothing (activation and making current answer false).
struct GLDisplayWindowHooks
{
    void (*resize)() = nullptr;
    bool (*create)(int displayIndex) = nullptr;
    bool (*makeCurrent)(GfxDevice& device, int displayIndex) = nullptr;
    void (*presentAll)() = nullptr;
    void (*destroyAll)() = nullptr;
};
void SetGLDisplayWindowHooks(const GLDisplayWindowHooks& hooks);
const GLDisplayWindowHooks& GetGLDisplayWindowHooks();

// The shell's display driver line ("name major.minor.build.revision") for
// the device banner; false, and nothing printed, when it has none or none is
// installed.
typedef bool (*DisplayDriverQueryFunc)(std::string& line);
void SetDisplayDriverQuery(DisplayDriverQueryFunc func);
bool QueryDisplayDriverLine(std::string& line);

// The table's profile is fixed at its first lookup; tests read the option
// again after this.
void ResetGLContextVersionTableForTests();
