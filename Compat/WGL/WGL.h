#pragma once
// WGL (and the pixel-format calls of GDI) over Mesa's EGL. One EGL display
// serves the process, chosen when the first context or pixel format needs
// it: the X11 platform while the window stand-in has a display open (see
// Compat/Win32/Win32Display.h), else the surfaceless platform; it is given
// back when the last context is deleted, so the next one chooses again.
//
// Pixel formats are the display's configs that OpenGL renders to (on X11,
// those of the windows' visual), numbered from 1. A window that has an X11
// window draws into a window surface of it; any other (no display, or a
// window made before it opened) into a pbuffer of its size, which is also
// what the hidden window of a context without a visible window gets.
//
// Contexts: wglCreateContext gives the driver's default (compatibility)
// context, made on EGL at its first wglMakeCurrent so that wglShareLists can
// still name the context to share with; wglCreateContextAttribsARB makes its
// context at once (the ES profile bit asks for OpenGL ES). Contexts do not
// keep the pixel format they were made for: any of the process's windows may
// be made current with them. "OpenGL32.dll" is libOpenGL (Win32Module.h).
// Any thread; a context is current on one thread at a time.

#include "Compat/Win32/Win32Types.h"

struct HGLRC__;
typedef HGLRC__* HGLRC;
typedef void (*PROC)();

struct PIXELFORMATDESCRIPTOR
{
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "the descriptor's size is part of the interface");

constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_STEREO = 0x00000002;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_MAIN_PLANE = 0;

// WGL_ARB_pixel_format, WGL_ARB_multisample, WGL_ARB_framebuffer_sRGB.
constexpr int WGL_NUMBER_PIXEL_FORMATS_ARB = 0x2000;
constexpr int WGL_DRAW_TO_WINDOW_ARB = 0x2001;
constexpr int WGL_ACCELERATION_ARB = 0x2003;
constexpr int WGL_SUPPORT_OPENGL_ARB = 0x2010;
constexpr int WGL_DOUBLE_BUFFER_ARB = 0x2011;
constexpr int WGL_STEREO_ARB = 0x2012;
constexpr int WGL_PIXEL_TYPE_ARB = 0x2013;
constexpr int WGL_COLOR_BITS_ARB = 0x2014;
constexpr int WGL_RED_BITS_ARB = 0x2015;
constexpr int WGL_GREEN_BITS_ARB = 0x2017;
constexpr int WGL_BLUE_BITS_ARB = 0x2019;
constexpr int WGL_ALPHA_BITS_ARB = 0x201B;
constexpr int WGL_DEPTH_BITS_ARB = 0x2022;
constexpr int WGL_STENCIL_BITS_ARB = 0x2023;
constexpr int WGL_FULL_ACCELERATION_ARB = 0x2027;
constexpr int WGL_TYPE_RGBA_ARB = 0x202B;
constexpr int WGL_SAMPLE_BUFFERS_ARB = 0x2041;
constexpr int WGL_SAMPLES_ARB = 0x2042;
constexpr int WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB = 0x20A9;

// WGL_ARB_create_context, _profile, WGL_EXT_create_context_es_profile.
constexpr int WGL_CONTEXT_MAJOR_VERSION_ARB = 0x2091;
constexpr int WGL_CONTEXT_MINOR_VERSION_ARB = 0x2092;
constexpr int WGL_CONTEXT_FLAGS_ARB = 0x2094;
constexpr int WGL_CONTEXT_PROFILE_MASK_ARB = 0x9126;
constexpr int WGL_CONTEXT_DEBUG_BIT_ARB = 0x0001;
constexpr int WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB = 0x0002;
constexpr int WGL_CONTEXT_CORE_PROFILE_BIT_ARB = 0x0001;
constexpr int WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB = 0x0002;
constexpr int WGL_CONTEXT_ES2_PROFILE_BIT_EXT = 0x0004;
constexpr DWORD ERROR_INVALID_VERSION_ARB = 0x2095;
constexpr DWORD ERROR_INVALID_PROFILE_ARB = 0x2096;
constexpr DWORD ERROR_BUSY = 170;

// GDI.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor);
// A window's format is set once; a second call fails.
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
int GetPixelFormat(HDC dc);
// The number of formats; fills the descriptor of one when asked.
int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* descriptor);
// Fails when the window's surface is not the calling thread's current one.
BOOL SwapBuffers(HDC dc);

// WGL 1.0.
HGLRC wglCreateContext(HDC dc);
BOOL wglDeleteContext(HGLRC context);
// (null, null) or a null context releases the thread's current context.
BOOL wglMakeCurrent(HDC dc, HGLRC context);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
// The second context shares the first one's objects: it must not hold any
// yet (Windows refuses then; here its EGL context is made again).
BOOL wglShareLists(HGLRC share, HGLRC context);
// "wgl..." names give the extension entries this stand-in offers; other
// names what EGL resolves for the current context. Null without a current
// context.
PROC wglGetProcAddress(LPCSTR name);

// The extension entries, as wglGetProcAddress hands them out.
typedef const char* (*PFNWGLGETEXTENSIONSSTRINGEXTPROC)();
typedef const char* (*PFNWGLGETEXTENSIONSSTRINGARBPROC)(HDC dc);
typedef HGLRC (*PFNWGLCREATECONTEXTATTRIBSARBPROC)(HDC dc, HGLRC share, const int* attributes);
typedef BOOL (*PFNWGLCHOOSEPIXELFORMATARBPROC)(HDC dc, const int* intAttributes, const float* floatAttributes,
                                               UINT maxFormats, int* formats, UINT* formatCount);
typedef BOOL (*PFNWGLGETPIXELFORMATATTRIBIVARBPROC)(HDC dc, int format, int layer, UINT count, const int* attributes,
                                                    int* values);
typedef BOOL (*PFNWGLGETPIXELFORMATATTRIBFVARBPROC)(HDC dc, int format, int layer, UINT count, const int* attributes,
                                                    float* values);
typedef BOOL (*PFNWGLSWAPINTERVALEXTPROC)(int interval);
typedef int (*PFNWGLGETSWAPINTERVALEXTPROC)();

// Switches for tests, undone by WGLResetForTests.
// Desktop contexts above this version are refused (0, 0: none are).
void WGLSetMaxContextVersionForTests(int major, int minor);
// Leaves an extension out of the extension string (and its entries out of
// wglGetProcAddress).
void WGLHideExtensionForTests(const char* name);
// Pixel formats of a driver of the test's making, in place of the configs;
// surfaces of them use the nearest real config. Null for the real ones.
struct WGLPixelFormatForTests
{
    int red, green, blue, alpha, depth, stencil, samples;
};
void WGLSetPixelFormatsForTests(const WGLPixelFormatForTests* formats, int count);
// What each wglCreateContextAttribsARB call asked for, oldest first.
struct WGLContextRequestForTests
{
    int major, minor, flags, profileMask;
    bool created;
};
int WGLGetContextRequestCountForTests();
WGLContextRequestForTests WGLGetContextRequestForTests(int index);
void WGLResetForTests();
// Whether EGL can make an OpenGL context here at all (surfaceless or on the
// open display): tests skip without one.
bool WGLIsAvailableForTests();
