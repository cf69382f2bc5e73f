// A camera's image effects: the filter chain its render loop holds, the
// target it renders into while effects exist, and the two passes of the
// chain (after the opaque geometry and at the end).
#include "Runtime/Rendering/Camera.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Blit.h"
#include "Runtime/Textures/RenderTargetServices.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

ImageFilters& GetRenderLoopImageFilters(RenderLoop& loop)
{
    return loop.m_ImageFilters;
}

void Camera::AddImageFilter(const ImageFilter& filter)
{
    GetRenderLoopImageFilters(*m_RenderLoop).AddImageFilter(filter);
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    GetRenderLoopImageFilters(*m_RenderLoop).RemoveImageFilter(filter);
}

RenderTexture* PrepareImageFiltersForCameraSetup(Camera& camera, int flags)
{
    ImageFilters& chain = GetRenderLoopImageFilters(camera.GetRenderLoop());
    const bool intoTexture = camera.CalculateNeedsToRenderIntoRT();
    if ((flags & kRenderFlagPrepareImageFilters) != 0)
        chain.Prepare(intoTexture, camera.GetUsingHDR(), camera.CalculateAntiAliasingForRT());
    RenderTexture* current = nullptr;
    if (!camera.GetUsesScreenForCompositing(intoTexture))
    {
        if ((flags & kRenderFlagUseImageFilterActiveTexture) != 0)
            current = chain.GetResult();
        else if ((current = chain.GetFirstTarget()) != nullptr)
        {
            // Effects start from what the target already holds when the
            // camera draws over it.
            RenderTexture* target = camera.GetTargetTexture();
            const unsigned clear = camera.GetClearFlags();
            if (target != nullptr && (clear == Camera::kDepthOnly || clear == Camera::kDontClear) &&
                (flags & kRenderFlagDontCopyTargetToEffectSource) == 0)
                BlitCopyTexture(target, current);
        }
    }
    return current != nullptr ? current : camera.GetTargetTexture();
}

namespace
{
// Copies the camera's part of the screen into the chain's source when the
// effects composite on the screen.
void PrepareImageFilterSource(Camera& camera, ImageFilters& chain, bool needsRenderTexture, bool opaqueOnly,
                              bool compositing)
{
    if (!compositing)
        return;
    RenderTexture* texture = nullptr;
    if (opaqueOnly)
        texture = chain.HasOpaqueFilters() ? chain.GetFirstTarget() : nullptr;
    else
        texture = chain.GetTargetTexture(needsRenderTexture, true);
    if (texture == nullptr)
        return;
    GetGfxDevice().MarkActiveSurfacesRestoreExpected();
    const RectInt rect = RoundRectToInt(camera.GetCameraRect(false));
    texture->GrabPixels(rect.x, rect.y, std::min(texture->GetWidth(), rect.width),
                        std::min(texture->GetHeight(), rect.height));
    texture->CorrectVerticalTexelSize(false);
}
} // namespace

void RenderImageEffects(RenderLoop& loop, RenderTexture* cameraTarget, bool opaqueOnly)
{
    Camera& camera = *loop.m_Camera;
    ImageFilters& chain = loop.m_ImageFilters;
    // A command buffer may sit around the effects also when the chain is
    // empty.
    const bool withDevice = IsGfxDeviceCreated();
    if (withDevice)
        camera.InvokeRenderEventCB(opaqueOnly ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects,
                                   CreateSharedPassContext());
    if (!chain.IsEmpty() || chain.GetFirstTarget() != nullptr)
    {
        const bool needsRenderTexture = camera.CalculateNeedsToRenderIntoRT();
        const bool compositing = !chain.IsEmpty() && camera.GetUsesScreenForCompositing(needsRenderTexture);
        PrepareImageFilterSource(camera, chain, needsRenderTexture, opaqueOnly, compositing);
        chain.DoRender(cameraTarget, needsRenderTexture, opaqueOnly, compositing, camera.GetUsingHDR());
        if (opaqueOnly && !compositing)
            camera.SetCurrentTargetTexture(chain.GetResult());
    }
    if (withDevice)
        camera.InvokeRenderEventCB(opaqueOnly ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects,
                                   CreateSharedPassContext());
}
