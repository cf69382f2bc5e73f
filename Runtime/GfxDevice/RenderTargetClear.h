#pragma once
// Clearing the current render target, also where the viewport covers only
// part of it (a quad drawn with the built-in clear shader), and the
// full-screen textured quad. Main thread, on the current device.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class ChannelAssigns;
class GfxDevice;
struct ColorRGBAf;
struct ShaderPassContext;

enum ClearFlags : uint32_t
{
    kClearColor = 1,
    kClearDepth = 2,
    kClearStencil = 4,
    kClearAll = 7,
};

// Through the device when its clear touches only the viewport or the
// viewport is the whole target; else through the quad.
void ClearRenderTarget(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil,
                       ShaderPassContext& context);
// Pass (flags & 7) of the clear shader over the unit square; nothing when
// the shader is missing or has no 8 passes in its first subshader.
void ClearRenderTargetWithQuad(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil,
                               ShaderPassContext& context);
// A white quad over the unit square at z 0.1, texture coordinates up to
// (uExtent, vExtent), flipped vertically when asked.
void DrawFullScreenQuad(GfxDevice& device, const ChannelAssigns* channels, bool flipVertically, float uExtent,
                        float vExtent);
