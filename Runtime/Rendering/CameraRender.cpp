// What a camera does when asked to see: culling into its results, the
// render with its messages and clean-up, both eyes for stereo, and scripts'
// renders outside the camera loop.
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Lighting/Billboard/BillboardBatchManager.h"
#include "Runtime/Lighting/GUIElements/GUILayer.h"
#include "Runtime/Lighting/IEnlighten.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/DeviceFrameScope.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/VRDevice.h"
#include "Runtime/Lighting/FlareManager.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Rendering/CameraRenderState.h"
#include "Runtime/Rendering/CameraScriptEvents.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Shaders/ShaderLang/ShaderTags.h"
#include "Runtime/Textures/RenderTexture.h"

// Velocity is the displacement since the previous call times the inverse frame time: a move of 2
// units at 50 gives 100. The last position is stored afterwards, so a repeated call without
// movement gives zero.
void Camera::UpdateVelocity()
{
    const Vector3f position = GetPosition();
    m_Velocity = (position - m_LastPosition) * GetRenderInverseDeltaTime();
    m_LastPosition = position;
}

// Needs results already filled by a cull. It announces the camera, sets up the device, draws
// through DoRender, then adds flares, image effects and the GUI layer before cleaning up. Invalid
// results or an invalid camera end it before any state changes.
void Camera::Render(CullResults& results, int flags)
{
    if (!IsValidToRender() || !results.isValid)
        return;
    // The messages sent below run scripts, which may ask this same camera to render again. The
    // guard turns that inner call away before it can disturb the render loop in progress.
    if (m_IsRendering)
    {
        WarningStringObject("Attempting to render from a camera that is currently rendering. Create a copy of the "
                            "camera (Camera.CopyFrom) if you wish to do this.",
                            GetInstanceID());
        return;
    }
    if (IsGfxDeviceCreated() && !GetGfxDevice().IsInsideFrame())
        GetGfxDevice().BeginFrame();
    m_IsRendering = true;
    // Done before the callbacks and messages, so that their handlers already see this render's
    // velocity and current camera.
    UpdateVelocity();
    GetRenderManager().SetCurrentCamera(this);
    GlobalCallbacks::Get().beforeCameraRender.Invoke(this);
    // A replacement render sends no pre-render message, and DoRender tests the same flag for the
    // post-render one, so the two stay paired.
    const bool replacement = (flags & kRenderFlagReplacementShader) != 0;
    if (!replacement)
    {
        if (GetGameObjectPtr() != nullptr)
            SendMessage(kPreRender);
        FireCameraScriptEvent(kCameraFireOnPreRender, *this);
    }
    if (IsGfxDeviceCreated())
    {
        // The parameters are extracted after the pre-render messages, so view changes made by
        // scripts there still count. SetupRender comes last, leaving this camera's matrices on the
        // device for DoRender.
        UpdateDepthTextures(results);
        SetupRender(ExtractCameraRenderingParams(), flags | kRenderFlagPrepareImageFilters);
    }
    DoRender(results, flags);
    // A standalone render draws these extras even when the camera is disabled.
    const bool renderLayers = (flags & kRenderFlagStandalone) != 0 || GetEnabled();
    if (renderLayers && results.replacementShader == nullptr)
    {
        RenderCameraFlares(*this);
        GetRenderManager().InvokeOnRenderObject();
    }
    if (renderLayers)
        RenderImageEffects(*m_RenderLoop, GetTargetTexture(), false);
    // Comes after the image effects, so that they do not process the GUI.
    if (renderLayers && (flags & kRenderFlagReplacementShader) == 0)
        RenderCameraGUILayer(*this);
    if (IsGfxDeviceCreated())
        InvokeRenderEventCB(kCameraEventAfterEverything, CreateSharedPassContext());
    m_IsRendering = false;
    // SetupRender may have pointed this at an image filter's texture; it goes back to the camera's
    // own target.
    m_CurrentTargetTexture = GetTargetTexture();
    // The culling jobs must be finished before the intermediate renderers are cleared below.
    results.WaitForCullingJobs();
    if ((flags & kRenderFlagKeepIntermediateRenderers) == 0)
    {
        ClearIntermediateRenderers(0);
        GetRendererScene().ClearIntermediateRenderers();
    }
    CleanupAfterRendering(&results);
}

// Null results skip only the release of the lights' temporaries. The shadow cache survives while
// stereo is enabled, so that the second eye can reuse it; RenderStereo clears it after both.
void Camera::CleanupAfterRendering(const CullResults* results)
{
    if (results != nullptr)
        ReleaseLightCommandBufferTemporaries(results->activeLights);
    m_RenderEvents.ReleaseTempRenderTextures();
    CleanupRenderLoop(*m_RenderLoop);
    CleanupDepthTextures();
    if (!GetStereoEnabled())
        m_ShadowCache->Clear();
}

// Validity is tested again because the pre-render handlers have run since Render checked it. The
// post-render message goes out even when there is no device and nothing was drawn.
void Camera::DoRender(CullResults& results, int flags)
{
    if (!IsValidToRender())
        return;
    // Tests may put their own step in the loop's place.
    if (CameraRenderStepFunc step = GetCameraRenderStep())
        step(*this, results);
    else if (IsGfxDeviceCreated())
        DoRenderLoop(*m_RenderLoop, results.renderPath, results, m_ShadowCache, false);
    if ((flags & kRenderFlagReplacementShader) == 0)
    {
        if (GetGameObjectPtr() != nullptr)
            SendMessage(kPostRender);
        FireCameraScriptEvent(kCameraFireOnPostRender, *this);
    }
    // The realtime GI debug view, drawn by the GI module when it has one.
    if ((flags & kRenderFlagStandalone) != 0 || GetEnabled())
        if (IEnlighten* gi = GetIEnlighten())
            if (IGIDebugVisualisation* debugView = gi->GetDebugVisualisation())
                debugView->Render();
}

// Requires a device. The order matters: the HDR choice feeds the keywords, the image filters then
// pick the texture to draw into, and only afterwards can the target and viewport be set.
void Camera::SetupRender(const CameraRenderingParams& params, int flags)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = CreateSharedPassContext();
    m_UsingHDR = CalculateUsingHDR();
    static const CachedShaderKeyword hdrOn("QUELT_HDR_ON"), colorSpaceGamma("QUELT_COLORSPACE_GAMMA");
    const int hdrKeyword = hdrOn.Get();
    const int gammaKeyword = colorSpaceGamma.Get();
    // Both branches write the keyword because the shared context still holds whatever the previous
    // camera left there.
    if (m_UsingHDR)
        context.keywords.Enable(hdrKeyword);
    else
        context.keywords.Disable(hdrKeyword);
    if (GetCachedActiveColorSpace() == kLinearColorSpace)
        context.keywords.Disable(gammaKeyword);
    else
        context.keywords.Enable(gammaKeyword);
    SetBillboardCameraState(context.keywords, device.GetBuiltinParamValues(), false, GetWorldToCameraMatrix(),
                            GetPosition());
    m_CurrentTargetTexture = PrepareImageFiltersForCameraSetup(*this, flags);
    if ((flags & kRenderFlagSetupViewportAndTarget) != 0)
    {
        if (m_CurrentTargetTexture != nullptr)
        {
            // The texture has to be created before it can be tested. If that fails, or the
            // hardware cannot render to textures, the null pointer makes ApplyRenderTexture go on
            // without it.
            m_CurrentTargetTexture->Create();
            if (!GetGraphicsCaps().hasRenderToTexture || !m_CurrentTargetTexture->IsCreated())
                m_CurrentTargetTexture = nullptr;
        }
        const bool backBuffer = ApplyRenderTexture();
        RectT<float> viewport = GetCameraRect(false);
        // An intermediate texture is filled completely, so one of 400 by 300 gets the viewport (0,
        // 0, 400, 300). The camera's rectangle applies only to its own target or the back buffer.
        if (!backBuffer && m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture != GetTargetTexture())
            viewport = RectT<float>(0.0f, 0.0f, float(m_CurrentTargetTexture->GetWidth()),
                                    float(m_CurrentTargetTexture->GetHeight()));
        SetDeviceViewport(device, viewport);
    }
    device.SetProjectionMatrix(params.projection);
    device.SetViewMatrix(params.worldToCamera);
    SetCameraShaderProps(context, params);
}

// Bit 1 of the mask selects eye 0 and bit 2 selects eye 1, with the end exclusive. Mask 3 gives 0
// to 2, mask 2 gives 1 to 2, and mirror mode gives 0 to 1 whatever the mask.
int Camera::GetStereoEyeBegin() const
{
    return m_StereoMirrorMode || (m_TargetEye & 1u) != 0 ? 0 : 1;
}

int Camera::GetStereoEyeEnd() const
{
    return !m_StereoMirrorMode && (m_TargetEye & 2u) != 0 ? 2 : 1;
}

// One cull can serve both eyes only if both are drawn and neither their views nor their
// projections were set explicitly. Mirror mode qualifies by itself.
bool Camera::IsSingleCullStereoCamera() const
{
    return (GetStereoEnabled() && m_ImplicitStereoViewMatrices && m_ImplicitStereoProjectionMatrices &&
            m_TargetEye == 3) ||
           m_StereoMirrorMode;
}

// Also writes the eye's matrices into the camera, so the caller must save and restore them. The
// position is the translation of the inverted view, which places it at the eye rather than at the
// camera.
CameraRenderingParams Camera::ExtractStereoCameraRenderingParams(int eye)
{
    const Matrix4x4f view = GetStereoViewMatrix(eye);
    SetWorldToCameraMatrix(view);
    SetProjectionMatrix(GetStereoProjectionMatrix(eye));
    CameraRenderingParams params;
    params.worldToCamera = view;
    params.projection = m_ProjectionMatrix;
    Matrix4x4f eyeToWorld;
    Matrix4x4f::Invert_Full(view, eyeToWorld);
    params.position = eyeToWorld.GetPosition();
    return params;
}

void Camera::RenderStereo(int flags)
{
    // Saved before either eye overwrites the matrices. The viewport is kept separately because it
    // is put back after each eye.
    MatrixState saved;
    SaveMatrixState(saved);
    const RectT<float> savedViewport = m_NormalizedViewPortRect;
    IVRDevice* vr = GetIVRDevice();
    // A stereoscopic back buffer without a VR device: one mono view, so
    // that such cameras still render.
    if (vr == nullptr)
    {
        CullResults results;
        Cull(results);
        Render(results, flags);
        return;
    }
    m_IsRenderingStereo = true;
    vr->BeginStereoRendering(*this);
    const int eyeBegin = GetStereoEyeBegin(), eyeEnd = GetStereoEyeEnd();
    // Indexed by eye, so with only the second eye selected the first entry stays unfilled. A
    // shared cull uses entry 0.
    CullResults results[2];
    const bool singleCull = IsSingleCullStereoCamera();
    if (singleCull)
    {
        Matrix4x4f view, projection;
        float separation = 0.0f;
        // The device supplies one view and projection for culling both eyes at once; the eyes' own
        // matrices are set later, before drawing.
        vr->GetStereoCullingParameters(view, projection, separation);
        SetWorldToCameraMatrix(view);
        SetProjectionMatrix(projection);
        Cull(results[0]);
    }
    else
    {
        m_IsRenderingStereo = false;
        for (int eye = eyeBegin; eye < eyeEnd; ++eye)
        {
            ExtractStereoCameraRenderingParams(eye);
            Cull(results[eye]);
        }
    }
    for (int eye = eyeBegin; eye < eyeEnd; ++eye)
    {
        vr->SetStereoTarget(eye);
        // Needed again even after separate culls, because culling left the camera with the last
        // eye's matrices.
        ExtractStereoCameraRenderingParams(eye);
        // With two eyes, eye 0 keeps the intermediate renderers so that eye 1 can draw them too,
        // and eye 1 then clears them.
        const int eyeFlags = eye + 1 < eyeEnd ? flags | kRenderFlagKeepIntermediateRenderers : flags;
        Render(singleCull ? results[0] : results[eye], eyeFlags);
        vr->EndEye(eye);
        m_NormalizedViewPortRect = savedViewport;
        RecomputeImplicitAspect();
    }
    vr->SetStereoTarget(0);
    ResetTargetToBackBuffer();
    vr->EndStereoRendering();
    m_CurrentTargetTexture = GetTargetTexture();
    if (IsGfxDeviceCreated())
        ApplyRenderTexture();
    // Makes up for the clearing that CleanupAfterRendering skips during stereo.
    m_ShadowCache->Clear();
    m_NormalizedViewPortRect = savedViewport;
    RecomputeImplicitAspect();
    // Follows the aspect update, so that the saved matrices have the last word.
    RestoreMatrixState(saved);
    m_IsRenderingStereo = false;
    // The results are local, so their jobs must end before they go out of scope.
    for (CullResults& r : results)
        r.WaitForCullingJobs();
}

// Renders outside the camera loop, culling for itself. The callback is invoked even without a
// device, and unless the flags decline it the previous render state is put back after drawing.
void Camera::StandaloneRender(unsigned flags, Shader* replacementShader, const QueltStr& tag)
{
    // Renderer updates join with the renderers.
    GlobalCallbacks::Get().beforeCameraStandaloneRender.Invoke(*this);
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    const bool restore = (flags & kRenderFlagDontRestoreRenderState) == 0;
    SavedCameraRenderState saved;
    // Must precede the change of current camera, or the state to return to would be lost.
    if (restore)
        SaveCameraRenderState(device, saved);
    GetRenderManager().SetCurrentCamera(this);
    RecomputeImplicitAspect();
    CullResults results;
    StandaloneCull(replacementShader, tag, results);
    const DeviceFrameScope frame(device);
    if (!frame.CanDraw())
    {
        // The early exit also has to wait, because leaving destroys the results that the jobs
        // fill.
        results.WaitForCullingJobs();
        return;
    }
    // A replacement shader adds its flag here, which is what silences the render messages and the
    // GUI layer in Render.
    const int renderFlags =
        int(flags) | kRenderFlagStandalone | (replacementShader != nullptr ? kRenderFlagReplacementShader : 0);
    Render(results, renderFlags);
    if (restore)
        RestoreCameraRenderState(device, saved);
    results.WaitForCullingJobs();
}

// Puts this camera's target, viewport and matrices on the device without culling or drawing. The
// image filter flag is not passed, unlike in Render.
void Camera::StandaloneSetup()
{
    GetRenderManager().SetCurrentCamera(this);
    if (IsGfxDeviceCreated())
        SetupRender(ExtractCameraRenderingParams(), kRenderFlagStandalone | kRenderFlagSetupViewportAndTarget);
}
