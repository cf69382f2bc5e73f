/*
 * Copies the device's viewport, matrices, sRGB write flag, active render texture, current camera
 * and two shared depth textures into a struct, and later writes them back. A caller saves before
 * it changes any of these and restores from the same struct afterwards. The restore deals with the
 * camera first and writes the saved device values after it, so that they win over whatever the
 * camera's setup loaded.
 */
#include "Runtime/Rendering/CameraRenderState.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
const ShaderLang::FastPropertyName& DepthTextureName()
{
    static const ShaderLang::FastPropertyName name("_CameraDepthTexture");
    return name;
}
const ShaderLang::FastPropertyName& DepthNormalsTextureName()
{
    static const ShaderLang::FastPropertyName name("_CameraDepthNormalsTexture");
    return name;
}

// Returns false and leaves out untouched when the sheet has no such texture, so the result has to
// be checked before out is used.
bool ReadTexture(const ShaderPropertySheet& sheet, const ShaderLang::FastPropertyName& name, ShaderPropertyTexture& out)
{
    const int offset = sheet.FindPropertyOffset(name, kShaderPropTexture);
    if (offset < 0)
        return false;
    out = sheet.GetValueAt<ShaderPropertyTexture>(offset);
    return true;
}
} // namespace

void SaveCameraRenderState(GfxDevice& device, SavedCameraRenderState& state)
{
    const ShaderPropertySheet& globals = CreateSharedPassContext().properties;
    state.hasDepthTexture = ReadTexture(globals, DepthTextureName(), state.depthTexture);
    state.hasDepthNormalsTexture = ReadTexture(globals, DepthNormalsTextureName(), state.depthNormalsTexture);
    state.viewport = device.GetViewport();
    state.activeTexture = RenderTexture::GetActive();
    state.sRGBWrite = device.GetSRGBWrite();
    // Kept as an ID, so a camera destroyed before the restore is looked up as null instead of
    // being reached through a stale pointer.
    state.currentCamera = GetRenderManager().GetCurrentCameraID();
    state.view = device.GetViewMatrix();
    state.world = device.GetWorldMatrix();
    state.projection = device.GetProjectionMatrix();
}

void RestoreCameraRenderState(GfxDevice& device, const SavedCameraRenderState& state)
{
    RenderManager& manager = GetRenderManager();
    Camera* camera = static_cast<Camera*>(PPtrBase::Dereference(state.currentCamera));
    if (camera != nullptr)
    {
        manager.SetCurrentCamera(camera);
        camera->SetupRender(camera->ExtractCameraRenderingParams(), 0);
    }
    else
        manager.SetCurrentCamera(nullptr);
    RenderTexture::SetActive(state.activeTexture);
    device.SetSRGBWrite(state.sRGBWrite);
    device.SetViewport(state.viewport);
    device.SetProjectionMatrix(state.projection);
    device.SetViewMatrix(state.view);
    device.SetWorldMatrix(state.world);
    // Works from the device alone, so it has to follow the matrix calls above.
    UpdateDeviceWorldClipPlanes(device);
    ShaderPropertySheet& globals = CreateSharedPassContext().properties;
    if (state.hasDepthTexture)
        globals.SetTextureValue(DepthTextureName(), state.depthTexture);
    if (state.hasDepthNormalsTexture)
        globals.SetTextureValue(DepthNormalsTextureName(), state.depthNormalsTexture);
}
