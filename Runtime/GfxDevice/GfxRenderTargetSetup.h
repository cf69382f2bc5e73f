#pragma once
// One render target binding as handed to GfxDevice::SetRenderTargets: the
// colour surfaces (the first colourCount are used), the depth surface, the
// mip level, the cube face and the binding flags, with the load and store
// actions each surface takes over. Fields not set are 0.

#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>

const int kMaxSupportedRenderTargets = 8;

struct GfxRenderTargetSetup
{
    RenderSurfaceHandle color[kMaxSupportedRenderTargets];
    RenderSurfaceHandle depth;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    // -1 none, 0 to 5 a cube map face.
    int32_t cubemapFace = 0;
    uint32_t flags = 0;
    uint8_t colorLoadAction[kMaxSupportedRenderTargets] = {};
    uint8_t colorStoreAction[kMaxSupportedRenderTargets] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
};
