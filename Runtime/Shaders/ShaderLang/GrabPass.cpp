/*
 * Copies the current camera's picture into temporary textures and publishes them as global shader
 * properties. ApplyGrab drives this: it fetches the camera, lets Grab find or fill a texture, then
 * binds the result. An unnamed grab copies anew on each call, while a named one is copied once and
 * shared until the frame state is cleared. That state is held in unlocked globals, which
 * ReleaseFrameTextures and ResetFrame empty.
 */
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLang/ShaderLangServices.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"

#include <cmath>

namespace GrabPass
{
namespace
{
struct NamedGrab
{
    // The property index the texture is bound under; a null texture records a request that failed.
    int name;
    RenderTexture* texture;
};

RenderTexture* g_UnnamedTexture = nullptr;
dynamic_array<NamedGrab> g_NamedGrabs(kMemDynamicArray);

// Depth format 2, the default or default HDR format, one sample.
RenderTexture* RequestTexture(const ShaderLang::GrabCamera& camera)
{
    int width = camera.activeTargetWidth;
    int height = camera.activeTargetHeight;
    // Without a usable target size the camera's rectangle decides, rounded to whole pixels: 639.6
    // becomes 640.
    if (width <= 0 || height <= 0)
    {
        width = int(camera.cameraRect.width + 0.5f);
        height = int(camera.cameraRect.height + 0.5f);
    }
    ShaderLang::RenderTextureServices& services = ShaderLang::GetRenderTextureServices();
    RenderTexture* texture = services.GetTempBuffer(width, height, 2, camera.hdr ? 9 : 7, 0, 0, 1);
    if (texture != nullptr)
        services.SetName(texture, "GrabPass Temp");
    return texture;
}

void GrabInto(const ShaderLang::GrabCamera& camera, RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const Rectf& r = camera.renderRect;
    const int x = int(std::floor(r.x + 0.5f));
    const int y = int(std::floor(r.y + 0.5f));
    // Rounds the edges and takes the size from their difference. With x 10.4 and width 20.3 the
    // edges are 10 and 31, so 21 pixels are copied, where rounding the width alone would give 20.
    // Floor keeps the rounding consistent for negative positions.
    const int right = int(std::floor(r.x + r.width + 0.5f));
    const int bottom = int(std::floor(r.y + r.height + 0.5f));
    ShaderLang::RenderTextureServices& services = ShaderLang::GetRenderTextureServices();
    services.GrabPixels(texture, x, y, right - x, bottom - y);
    services.CorrectVerticalTexelSize(texture, false);
}
} // namespace

RenderTexture* Grab(const ShaderLang::GrabCamera& camera, int name)
{
    if (name == -1)
    {
        // Handed back before the pointer is overwritten, since this global is the one reference
        // kept here.
        if (g_UnnamedTexture != nullptr)
            ShaderLang::GetRenderTextureServices().ReleaseTempBuffer(g_UnnamedTexture);
        g_UnnamedTexture = RequestTexture(camera);
        GrabInto(camera, g_UnnamedTexture);
        return g_UnnamedTexture;
    }
    for (NamedGrab& grab : g_NamedGrabs)
    {
        if (grab.name != name)
            continue;
        // Later passes using the same name get the earlier copy, even if the target has been drawn
        // to since.
        if (grab.texture != nullptr)
            return grab.texture;
        // An earlier request failed: this one grabs into its new texture, so
        // no pass samples memory nothing was copied into.
        grab.texture = RequestTexture(camera);
        GrabInto(camera, grab.texture);
        return grab.texture;
    }
    NamedGrab grab = {name, RequestTexture(camera)};
    // Stored even when the request failed, so a later call retries in this entry and each name has
    // just one.
    g_NamedGrabs.push_back(grab);
    GrabInto(camera, grab.texture);
    return grab.texture;
}

void ApplyGrab(int name, ShaderPassContext& context)
{
    ShaderLang::GrabCamera camera;
    ShaderLang::RenderTextureServices& services = ShaderLang::GetRenderTextureServices();
    // Without a camera, or without a texture below, the global property is left untouched.
    if (!services.GetCurrentCamera(camera))
        return;
    RenderTexture* texture = Grab(camera, name);
    if (texture == nullptr)
        return;
    services.SetFilterMode(texture, 1);
    static ShaderLang::FastPropertyName s_GrabTexture("_GrabTexture");
    // An unnamed grab is bound as _GrabTexture, a named one under its own index.
    services.SetGlobalProperty(texture, name == -1 ? s_GrabTexture.index : name, context);
}

void ReleaseFrameTextures()
{
    ShaderLang::RenderTextureServices& services = ShaderLang::GetRenderTextureServices();
    if (g_UnnamedTexture != nullptr)
        services.ReleaseTempBuffer(g_UnnamedTexture);
    // Cleared so that the next unnamed grab does not release the same buffer again.
    g_UnnamedTexture = nullptr;
    for (const NamedGrab& grab : g_NamedGrabs)
        if (grab.texture != nullptr)
            services.ReleaseTempBuffer(grab.texture);
    // Freed, not kept: nothing of it may outlive the memory manager.
    g_NamedGrabs.clear_dealloc();
}

void ResetFrame()
{
    // Forgets the textures without calling ReleaseTempBuffer, unlike ReleaseFrameTextures, so
    // buffers still held are not handed back here.
    g_UnnamedTexture = nullptr;
    // Freed, not kept: nothing of it may outlive the memory manager.
    g_NamedGrabs.clear_dealloc();
}
} // namespace GrabPass
