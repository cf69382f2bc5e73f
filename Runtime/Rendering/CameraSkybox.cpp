/*
 * Clears the bound target with a camera's skybox by way of installed hooks: one tells whether
 * there is a material, the other draws it.
 */
#include "Runtime/Rendering/CameraSkybox.h"

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderTargetClear.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/ShaderPassContext.h"

void ClearWithSkybox(bool clearDepth, Camera* camera)
{
    const CameraSkyboxHooks& hooks = GetCameraSkyboxHooks();
    if (camera == nullptr || hooks.hasMaterial == nullptr || !hooks.hasMaterial(*camera))
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    camera->SetupSkyboxMatrices(device);
    if (clearDepth)
    {
        // The zero colour passed below goes unused, since the flags name depth and stencil and
        // leave colour to the skybox.
        ShaderPassContext& context = g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext();
        ClearRenderTarget(kClearDepth | kClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, context);
    }
    if (hooks.draw != nullptr)
        hooks.draw(*camera);
}
