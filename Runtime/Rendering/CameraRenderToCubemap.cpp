// A camera rendered once per cube face into a cubemap or a cube render
// texture, outside the camera loop.
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DeviceFrameScope.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTargetClear.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Rendering/CameraRenderState.h"
#include "Runtime/Rendering/CubeFaceDrawing.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Blit.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

namespace
{
// The camera's target buffers, put back as they were.
struct SavedCameraTargets
{
    RenderTexture* texture;
    // Both arrays are copied at their full length, not just up to this count.
    int count;
    RenderSurfaceHandle colors[kMaxCameraColorBuffers];
    RenderSurfaceHandle depth;
    RenderTexture* textures[kMaxCameraColorBuffers];
};
} // namespace

// Draws each selected face into one 2D pool texture, then moves the picture over: by reading it
// back for a Cubemap, by a blit for a cube render texture. Bit n of faceMask selects face n, so 18
// = 2 + 16 renders faces 1 and 4, and a mask of 0 renders nothing but still returns true. The
// checks that return false all come before the camera's own settings are touched, so a refusal has
// nothing to undo.
bool Camera::StandaloneRenderToCubemap(Texture* texture, int faceMask, CustomCullFunc callback, void* userData)
{
    const int32_t context = GetInstanceID();
    Cubemap* cubemap = dynamic_cast<Cubemap*>(texture);
    RenderTexture* cubeTarget = dynamic_cast<RenderTexture*>(texture);
    // Used as it stands for a Cubemap; a cube render texture replaces it with its own format
    // below. The texture checks run even without a device, so the device is asked only if it
    // exists.
    int colorFormat = IsGfxDeviceCreated() ? GetGfxDevice().GetDefaultRTFormat() : 0;
    if (cubemap != nullptr)
    {
        if (!cubemap->GetIsReadable())
        {
            ErrorStringObject("Unable to render to cubemap, make sure it's marked as'Readable'", context);
            return false;
        }
        // A cubemap that was never given pixels has no format to judge. It passes here and is
        // turned away further down, when its size gets no pool texture.
        const bool formatUnset = cubemap->GetSharedTextureData() == nullptr && cubemap->GetDataFormat() == -1;
        const TextureFormat format = cubemap->GetTextureFormat();
        if (!formatUnset && format != kTexFormatARGB32 && format != kTexFormatRGB24)
        {
            ErrorStringObject("Unsupported cubemap format - needs to be ARGB32 or RGB24", context);
            return false;
        }
    }
    else if (cubeTarget != nullptr)
    {
        if (cubeTarget->GetDimension() != kTexDimCube)
        {
            ErrorStringObject("Render texture must be a cubemap", context);
            return false;
        }
        colorFormat = cubeTarget->GetColorFormat();
    }
    else
    {
        ErrorStringObject("A valid Cubemap texture or render texture must be provided", context);
        return false;
    }
    if (!IsGfxDeviceCreated())
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Missing device support returns false without a message, while an unsuitable texture is
    // reported.
    if (!caps.hasRenderToTexture || !caps.hasRenderToCubemap)
        return false;
    GfxDevice& device = GetGfxDevice();
    // Lives until the function returns, so the early returns below end the frame as well.
    const DeviceFrameScope frame(device);
    if (!frame.CanDraw())
        return false;
    // Done once, ahead of the loop, so that the culling of each face works on current renderers.
    Renderer::UpdateAllRenderersInternal(true);

    const int size = texture->GetDataWidth();
    const int samples = cubeTarget != nullptr ? cubeTarget->GetAntiAliasing() : 1;
    RenderBufferManager* pool = GetRenderBufferManager();
    // A size below 1 would ask the pool for the camera's viewport instead.
    RenderTexture* faceTexture = pool != nullptr && size > 0
                                     ? pool->GetTempBuffer(size, size, 2, colorFormat, 0, kRTReadWriteDefault, samples)
                                     : nullptr;
    if (faceTexture == nullptr)
    {
        ErrorStringObject("Error while rendering to cubemap - failed to get temporary render texture", context);
        return false;
    }

    SavedCameraRenderState savedState;
    // Has to come before SetCurrentCamera, or the saved current camera would be this one and the
    // previous one would be lost.
    SaveCameraRenderState(device, savedState);
    GetRenderManager().SetCurrentCamera(this);

    // The initialiser follows the member order: texture, count, colors, depth, textures. Both
    // arrays start zeroed and are filled by the copies below.
    SavedCameraTargets targets{GetTargetTexture(), m_TargetColorBufferCount, {}, m_TargetDepthBuffer, {}};
    std::copy(m_TargetColorBuffers, m_TargetColorBuffers + kMaxCameraColorBuffers, targets.colors);
    std::copy(m_TargetBufferTextures, m_TargetBufferTextures + kMaxCameraColorBuffers, targets.textures);
    CameraTemporarySettings saved;
    GetTemporarySettings(saved);
    CameraTemporarySettings faceSettings;
    // Six square views of 90 degrees meet edge to edge and cover all directions. With the implicit
    // flags off, the camera uses these values and not ones it works out itself.
    faceSettings.fieldOfView = 90.0f;
    faceSettings.aspect = 1.0f;
    faceSettings.implicitFieldOfView = false;
    faceSettings.implicitAspect = false;
    // The deferred paths render the faces forward.
    faceSettings.renderingPath = saved.renderingPath > 1 ? 1 : saved.renderingPath;
    SetTargetTexture(faceTexture);
    SetTemporarySettings(faceSettings);

    // One position serves all the faces, so their views share a single centre.
    const Vector3f position = GetPosition();
    const bool savedBackface = device.GetUserBackfaceMode();
    // Each face's view mirrors the image: the winding turns with it.
    device.SetUserBackfaceMode(true);
    {
        Quelt::Material* copy = GetBlitCopyMaterial();
        for (int face = 0; face < kCubeFaceCount; ++face)
        {
            if ((faceMask & (1 << face)) == 0)
                continue;
            // Bound again for each face, because the blit of the previous face left the cube as
            // the active target.
            RenderTexture::SetActive(faceTexture);
            SetWorldToCameraMatrix(GetCubeFaceViewMatrix(face, position));
            // Made fresh for each face, as each view sees a different set of objects. The callback
            // has to be in place before StandaloneCull runs.
            CullResults results;
            results.sceneCullParameters.customCull = callback;
            results.sceneCullParameters.customCullUserData = userData;
            StandaloneCull(nullptr, QueltStr(), results);
            Render(results, kRenderFlagStandalone | kRenderFlagSetupViewportAndTarget);
            if (cubemap != nullptr)
                cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, device.GetInvertProjectionMatrix(), false);
            else
            {
                RenderTexture::SetActive(cubeTarget, 0, face);
                device.MarkActiveSurfacesRestoreExpected();
                BlitWithMaterial(faceTexture, cubeTarget, copy, -1, false, face, Vector2f(1.0f, 1.0f),
                                 Vector2f(0.0f, 0.0f));
            }
            // results is destroyed at the end of this loop pass, so jobs that still use it must
            // finish first.
            results.WaitForCullingJobs();
        }
    }

    SetTemporarySettings(saved);
    // The face texture took the place of the camera's targets, so the whole saved set of buffers
    // goes back, not just the texture.
    SetTargetTextureBuffers(targets.texture, targets.count, targets.colors, targets.depth, targets.textures);
    ResetWorldToCameraMatrix();
    MarkAllDirty();
    RestoreCameraRenderState(device, savedState);
    device.SetUserBackfaceMode(savedBackface);
    // The pool may hand the texture out again, so it is released only after the camera's targets
    // and the active texture have been put back.
    pool->ReleaseTempBuffer(faceTexture);
    if (cubemap != nullptr)
    {
        cubemap->SetStoredColorSpaceNoDirtyNoApply(1);
        // The faces were only read into the cubemap's pixels so far; a single upload after the
        // loop sends them to the device together.
        cubemap->UploadTexture(false);
    }
    return true;
}
