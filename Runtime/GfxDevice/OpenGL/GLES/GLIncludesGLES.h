#pragma once
// The GL names of both APIs the device runs on: desktop core with its ARB
// and KHR extensions, and the OpenGL ES extensions (vendor formats, labels,
// markers). No prototypes: every call goes through a loaded entry point.

#include <GL/glcorearb.h>
#include <GLES2/gl2platform.h>
#ifndef GL_APIENTRYP
#define GL_APIENTRYP GL_APIENTRY*
#endif
#include <GLES2/gl2ext.h>

// The framebuffer statuses of EXT_framebuffer_object, which the core names
// dropped.
#ifndef GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT
#define GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT 0x8CD9
#endif
#ifndef GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT
#define GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT 0x8CDA
#endif

// The framebuffer's bit counts, which OpenGL ES still reads this way.
#ifndef GL_RED_BITS
#define GL_RED_BITS 0x0D52
#define GL_GREEN_BITS 0x0D53
#define GL_BLUE_BITS 0x0D54
#define GL_ALPHA_BITS 0x0D55
#define GL_DEPTH_BITS 0x0D56
#define GL_STENCIL_BITS 0x0D57
#endif

// An entry whose name no GL header declares: it is only resolved, never
// called.
typedef void (*QueltGLUnknownProc)();
