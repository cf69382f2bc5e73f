#pragma once
// Render surfaces of the legacy OpenGL device and their binding to its one
// render-target framebuffer object: up to eight colour surfaces and a depth
// surface, mips of automatic-mip render textures made once rendering to them
// ends; and, through a second framebuffer, resolves of multisampled colour
// and of depth into textures and grabs of the bound target. Used by the
// thread that owns the device.

#include "Runtime/GfxDevice/GfxDevice.h"

// The engine's record plus what this device keeps.
struct RenderSurfaceGL : RenderSurfaceBase
{
    unsigned renderbuffer;
    // Colour: a render-texture format; depth: 0 none, 1 16-bit, 2 24-bit
    // with stencil.
    int format;
};

// Surface flags this device reads.
const uint32_t kSurfaceFlagMipMapGL = 0x02;
const uint32_t kSurfaceFlagAutoMipsGL = 0x80;
const uint32_t kSurfaceFlagSRGBGL = 0x04;
const uint32_t kSurfaceFlagShadowCompareGL = 0x08;
// Binding flag: bind even when the set is the current one.
const uint32_t kRenderTargetForceBindGL = 0x10;

struct RenderTargetSetGL
{
    RenderSurfaceGL* color[8] = {};
    RenderSurfaceGL* depth = nullptr;
    int count = 0;
    int mip = 0;
    int face = 0;
};

// Storage of a colour surface: its texture level 0 (each face of a cube),
// else a renderbuffer with the sample count stepped down until the driver
// takes it. False when no storage could be made.
// The colour half of a depth-only render texture gets a single-sampled
// RGBA8 renderbuffer only where the driver needs one.
bool CreateColorSurfaceGL(RenderSurfaceGL& surface, int maxSamples);
// Storage of a depth surface: its texture level 0 (a shadow-compare one
// compares less-or-equal), else, with a depth format, a renderbuffer
// stepped down as above. False when no storage could be made.
bool CreateDepthSurfaceGL(RenderSurfaceGL& surface, int maxSamples);
// Deletes the surface's texture and renderbuffer.
void DestroyRenderSurfaceStorageGL(RenderSurfaceGL& surface);

class RenderTargetBinderGL
{
public:
    ~RenderTargetBinderGL() { ReleaseFramebuffers(); }
    // Deletes both framebuffers (while their context is still current); the
    // next binding starts again.
    void ReleaseFramebuffers();
    // False when the set was the current one and nothing was issued.
    bool Bind(const RenderTargetSetGL& set, uint32_t flags, unsigned mainFramebuffer);
    const RenderTargetSetGL& GetCurrent() const { return m_Current; }
    unsigned GetFramebuffer() const { return m_Framebuffer; }
    // How often a binding bound a texture (to make its mips) on the active
    // unit, behind the caller's unit cache.
    int GetTextureBindCount() const { return m_TextureBinds; }
    // A surface about to be destroyed: when it is bound, the error is logged
    // and the back buffer's surfaces are bound in its place. True then.
    bool ForgetSurface(const RenderSurfaceGL* surface, RenderSurfaceGL* backColor, RenderSurfaceGL* backDepth,
                       unsigned mainFramebuffer);
    // Blits a multisampled colour renderbuffer into a colour texture (both
    // full size); the warning logged and false for surfaces that are not
    // colour, or have no renderbuffer or no texture. The bound set stays
    // bound.
    bool ResolveColor(const RenderSurfaceGL* source, const RenderSurfaceGL* destination, unsigned mainFramebuffer);
    // Copies the bound framebuffer's depth into the depth surface's texture.
    // sRGBWriteOn: the device has sRGB writes on, which some drivers apply
    // to the blit.
    bool ResolveDepth(const RenderSurfaceGL* color, const RenderSurfaceGL* depth, bool sRGBWriteOn);
    // Copies the rectangle of the bound framebuffer into the destination's
    // texture: blitted to the same place when the source cannot be copied
    // from (the window's stand-in framebuffer, multisampled targets), else
    // copied to the texture's corner.
    bool Grab(const RenderSurfaceGL* destination, int x, int y, int width, int height, unsigned mainFramebuffer);

private:
    unsigned GetSecondFramebuffer();

    RenderTargetSetGL m_Current;
    int m_AttachedColors = 0;
    unsigned m_Framebuffer = 0;
    unsigned m_SecondFramebuffer = 0;
    int m_TextureBinds = 0;
    bool m_HasCurrent = false;
};
