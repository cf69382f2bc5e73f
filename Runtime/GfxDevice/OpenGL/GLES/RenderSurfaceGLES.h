#pragma once
// Render surfaces of the OpenGL / OpenGL ES device: the surface record, the
// GL storage behind a colour or depth surface (a texture of the surface's
// TextureID, else a renderbuffer) and its removal. Device thread.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

class GLFunctionsGLES;

// Surface flags this back-end reads.
enum
{
    kSurfaceGLESMipMaps = 0x2,
    kSurfaceGLESSRGB = 0x4,
    kSurfaceGLESShadowMap = 0x8,
    kSurfaceGLESNoStorage = 0x40,
    kSurfaceGLESVR = 0x400,
};

struct RenderSurfaceGLES : public RenderSurfaceBase
{
    // Colour multisample or depth renderbuffer; 0 when the storage is a
    // texture or there is none.
    GLuint renderbuffer;
    // Row of the format table; 0 not set.
    int32_t format;
    // Stencil of a depth renderbuffer where depth and stencil cannot pack.
    GLuint stencilRenderbuffer;
    // 2: the contents need not be kept; 1: invalidate the attachment.
    uint8_t contentMarker;
    uint8_t invalidateMarker;
    // A framebuffer with this surface alone attached, made on first use for
    // resolves and copies into the surface.
    GLuint framebuffer;
};

// The GL texture of the surface's TextureID; 0 without one.
GLuint GetSurfaceTextureGLES(const RenderSurfaceBase& surface);
// The format row: the caps' default colour format for the back buffer
// (its sRGB row with the sRGB flag), else the surface's own.
int GetSurfaceFormatGLES(const GLFunctionsGLES& gl, const RenderSurfaceGLES& surface);

// False when the format has no row on this device or GL reported an error
// while the storage was made; placeholders make nothing and succeed.
bool CreateColorSurfaceStorageGLES(GLFunctionsGLES& gl, RenderSurfaceGLES& surface, int renderTextureFormat);
bool CreateDepthSurfaceStorageGLES(GLFunctionsGLES& gl, RenderSurfaceGLES& surface, int depthFormat);
// The renderbuffers and the surface's own framebuffer; the texture is the
// device's to delete.
void DestroySurfaceStorageGLES(GLFunctionsGLES& gl, RenderSurfaceGLES& surface);

// The surface's own framebuffer (made and completed on first use); 0 when
// the surface has no storage.
GLuint GetSurfaceFramebufferGLES(GLFunctionsGLES& gl, RenderSurfaceGLES& surface);
