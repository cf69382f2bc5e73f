#pragma once
// Binding several render surfaces in one call, and the checks and set-up
// behind the scripts' Graphics.SetRenderTarget calls. A render buffer as a
// script hands it over names its surface (null when the buffer is bad) and
// its render texture (null for the screen). Main thread.

#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>

class RenderTexture;

// Takes over each surface's load and store options, clearing them in the
// surface, and binds through GfxDevice::SetRenderTargets.
void SetRenderTargetsWithFlags(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colors,
                               RenderSurfaceBase* depth, int mipLevel, int face, uint32_t flags);

// The argument exception's message for the calling script, or null when the
// buffers may be bound.
const char* ValidateRenderBuffers(int colorCount, const RenderSurfaceBase* const* colors,
                                  const RenderSurfaceBase* depth);

// Binds the buffers (at most 8 colours) with the given load and store
// options; the back buffer when the first colour buffer is the screen's or
// has no render texture.
void SetRenderTargetFull(int colorCount, RenderSurfaceBase* const* colors, RenderTexture* const* textures,
                         RenderSurfaceBase* depth, int mipLevel, int face, const uint8_t* colorLoads,
                         const uint8_t* colorStores, uint8_t depthLoad, uint8_t depthStore);
// The same with the options the surfaces hold (which are cleared).
void SetRenderTargetSimple(int colorCount, RenderSurfaceBase* const* colors, RenderTexture* const* textures,
                           RenderSurfaceBase* depth, int mipLevel, int face);
