#pragma once
// Render surfaces of the legacy OpenGL device and their binding to its one
// render-target framebuffer object: up to eight colour surfaces and a depth
// surface, mips of automatic-mip render textures made once rendering to them
// ends. Used by the thread that owns the device.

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
bool CreateColorSurfaceGL(RenderSurfaceGL& surface, int maxSamples);

class RenderTargetBinderGL
{
public:
    ~RenderTargetBinderGL();
    // False when the set was the current one and nothing was issued.
    bool Bind(const RenderTargetSetGL& set, uint32_t flags, unsigned mainFramebuffer);
    const RenderTargetSetGL& GetCurrent() const { return m_Current; }
    unsigned GetFramebuffer() const { return m_Framebuffer; }

private:
    RenderTargetSetGL m_Current;
    int m_AttachedColors = 0;
    unsigned m_Framebuffer = 0;
    bool m_HasCurrent = false;
};
