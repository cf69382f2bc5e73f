/*
 * Turns lists of colour and depth surfaces into a GfxRenderTargetSetup and binds it, either
 * straight on a device or through RenderTexture::SetActive. Load and store options live in the
 * surfaces until a bind takes them, which resets them to 0. SetRenderTargetSimple collects those
 * options and hands over to SetRenderTargetFull, which takes them as arguments.
 * ValidateRenderBuffers binds nothing and is not called by the binding functions, so a caller has
 * to run it first.
 */
#include "Runtime/GfxDevice/ScriptRenderTargets.h"

#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

namespace
{
// Moves the options out, so they count for one bind. A surface listed twice gives its options to
// the first slot and 0 to the second.
void TakeUseFlags(RenderSurfaceBase* surface, uint8_t& load, uint8_t& store)
{
    load = surface->loadAction;
    store = surface->storeAction;
    surface->loadAction = 0;
    surface->storeAction = 0;
}
} // namespace

void SetRenderTargetsWithFlags(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colors,
                               RenderSurfaceBase* depth, int mipLevel, int face, uint32_t flags)
{
    GfxRenderTargetSetup setup;
    // A negative count becomes 0 and 9 becomes 8. Surfaces past the limit are not read and keep
    // their options.
    const int count = std::clamp(colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
    {
        setup.color[i] = RenderSurfaceHandle(colors[i]);
        // A null colour still takes up its slot, with the setup's default options.
        if (colors[i] != nullptr)
            TakeUseFlags(colors[i], setup.colorLoadAction[i], setup.colorStoreAction[i]);
    }
    setup.depth = RenderSurfaceHandle(depth);
    if (depth != nullptr)
        TakeUseFlags(depth, setup.depthLoadAction, setup.depthStoreAction);
    setup.colorCount = count;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    setup.flags = flags;
    device.SetRenderTargets(setup);
}

const char* ValidateRenderBuffers(int colorCount, const RenderSurfaceBase* const* colors,
                                  const RenderSurfaceBase* depth)
{
    if (colorCount <= 0 || colors == nullptr)
        return "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
    const int count = std::min(colorCount, kMaxSupportedRenderTargets);
    if (depth == nullptr)
        return "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
    // Each buffer goes through all its checks before the next, so the first bad buffer decides the
    // message. Every later buffer must match buffer 0, which has already matched the depth buffer,
    // so a depth mismatch is reported at index 0.
    for (int i = 0; i < count; ++i)
    {
        const RenderSurfaceBase* color = colors[i];
        if (color == nullptr)
            return "Graphics.SetRenderTarget called with bad color RenderBuffer.";
        if (colors[0] != nullptr && color->backBuffer != colors[0]->backBuffer)
            return "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and "
                   "from-Screen RenderBuffers.";
        if (color->backBuffer != depth->backBuffer)
            return color->backBuffer != 0 ? "Graphics.SetRenderTarget called with color RenderBuffer from screen and "
                                            "depth RenderBuffer from RenderTexture"
                                          : "Graphics.SetRenderTarget called with depth RenderBuffer from screen and "
                                            "color RenderBuffer from RenderTexture";
    }
    return nullptr;
}

void SetRenderTargetFull(int colorCount, RenderSurfaceBase* const* colors, RenderTexture* const* textures,
                         RenderSurfaceBase* depth, int mipLevel, int face, const uint8_t* colorLoads,
                         const uint8_t* colorStores, uint8_t depthLoad, uint8_t depthStore)
{
    const bool renderTextures = GetGraphicsCaps().hasRenderToTexture;
    // Without render texture support the count drops to 0, which leads to the back buffer below.
    const int count = renderTextures ? std::clamp(colorCount, 0, kMaxSupportedRenderTargets) : 0;
    // Buffer 0 alone decides between screen and texture. The order matters: the count and the
    // array are tested before element 0 is read. On the screen path the depth, mip, face and
    // options are ignored.
    const bool firstIsScreen = count == 0 || textures == nullptr || textures[0] == nullptr || colors[0] == nullptr ||
                               colors[0]->backBuffer != 0;
    if (firstIsScreen)
    {
        RenderTexture::SetActive(nullptr);
        return;
    }
    GfxRenderTargetSetup setup;
    // Slots past count stay null, so SetActive sees no stray textures.
    RenderTexture* bound[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < count; ++i)
    {
        setup.color[i] = RenderSurfaceHandle(colors[i]);
        setup.colorLoadAction[i] = colorLoads[i];
        setup.colorStoreAction[i] = colorStores[i];
        bound[i] = textures[i];
    }
    setup.colorCount = count;
    setup.depth = RenderSurfaceHandle(depth);
    setup.depthLoadAction = depthLoad;
    setup.depthStoreAction = depthStore;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    RenderTexture::SetActive(setup, bound, 0);
}

void SetRenderTargetSimple(int colorCount, RenderSurfaceBase* const* colors, RenderTexture* const* textures,
                           RenderSurfaceBase* depth, int mipLevel, int face)
{
    // Zeroed first, so a null surface passes on 0 for both options.
    uint8_t loads[kMaxSupportedRenderTargets] = {}, stores[kMaxSupportedRenderTargets] = {};
    const int count = std::clamp(colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
        if (colors[i] != nullptr)
            TakeUseFlags(colors[i], loads[i], stores[i]);
    uint8_t depthLoad = 0, depthStore = 0;
    if (depth != nullptr)
        TakeUseFlags(depth, depthLoad, depthStore);
    // The options are already cleared by now, even if this ends up binding the back buffer. The
    // raw colorCount is fine to pass on because the callee clamps it to the size of these arrays.
    SetRenderTargetFull(colorCount, colors, textures, depth, mipLevel, face, loads, stores, depthLoad, depthStore);
}
