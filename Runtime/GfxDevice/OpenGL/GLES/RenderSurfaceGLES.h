#pragma once
// The render surface record of the OpenGL / OpenGL ES device: the device
// layer's part, then the GL storage of the surface. The base's load action
// byte is the content marker (2: the contents need not be kept) and its
// store action byte the invalidate marker (1: invalidate the attachment when
// the targets change), so that the device layer's actions and the
// framebuffer manager read one field.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

class GLFunctionsGLES;

// Surface flags the framebuffer code reads.
enum : uint32_t
{
    kSurfaceFlagGenerateMipsGLES = 0x02,
    kSurfaceFlagSRGBGLES = 0x04,
    kSurfaceFlagShadowMapGLES = 0x08,
    kSurfaceFlagAutoMipsGLES = 0x80,
    // The VR device may make the storage itself.
    kSurfaceFlagVRGLES = 0x400,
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

// The GL texture of the surface's TextureID; 0 without one.
GLuint GetSurfaceTextureGLES(const RenderSurfaceBase& surface);
// The format row a copy sees: the caps' default colour format for the back
// buffer (its sRGB row with the sRGB flag), else the surface's own; RGBA8
// (row 3) when the surface never said.
int GetSurfaceFormatGLES(const GLFunctionsGLES& gl, const RenderSurfaceGLES& surface);

// The GL storage of a new surface: a texture of its TextureID, else a
// renderbuffer. False when the format has no row on this device or GL
// reported an error while the storage was made; placeholders make nothing
// and succeed. The framebuffer manager deletes the storage with the surface.
bool CreateColorSurfaceStorageGLES(GLFunctionsGLES& gl, RenderSurfaceGLES& surface, int renderTextureFormat);
bool CreateDepthSurfaceStorageGLES(GLFunctionsGLES& gl, RenderSurfaceGLES& surface, int depthFormat);
