#pragma once
// The render surface record of the OpenGL / OpenGL ES device: the device
// layer's part, then the GL storage of the surface. The base's load action
// byte is the content marker (2: the contents need not be kept) and its
// store action byte the invalidate marker (1: invalidate the attachment when
// the targets change), so that the device layer's actions and the
// framebuffer manager read one field.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

// Surface flags the framebuffer code reads.
enum : uint32_t
{
    kSurfaceFlagGenerateMipsGLES = 0x02,
    kSurfaceFlagSRGBGLES = 0x04,
    kSurfaceFlagAutoMipsGLES = 0x80,
    // No storage: a stand-in that takes no attachment.
    kSurfaceFlagPlaceholderGLES = kSurfaceCreateFailed,
};

// Content marker values.
enum : uint8_t
{
    kSurfaceContentKeepGLES = 0,
    kSurfaceContentDiscardGLES = 2,
};

struct RenderSurfaceGLES : RenderSurfaceBase
{
    // Colour multisample or depth renderbuffer; 0 when none.
    GLuint renderbuffer;
    // Row of the GLES format table; -1 when unknown.
    int32_t formatRow;
    // A stencil renderbuffer of its own; 0 when none.
    GLuint stencilRenderbuffer;

    bool IsPlaceholder() const { return (flags & kSurfaceFlagPlaceholderGLES) != 0; }
    uint8_t& ContentMarker() { return loadAction; }
    uint8_t& InvalidateMarker() { return storeAction; }
};

inline RenderSurfaceGLES* AsSurfaceGLES(RenderSurfaceHandle handle)
{
    return static_cast<RenderSurfaceGLES*>(handle.object);
}
