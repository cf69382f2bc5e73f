// What a camera does to the graphics state before its render loop draws:
// its rendering path, HDR, whether it renders into a texture, the built-in
// camera values and keywords, clearing and the skybox.
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTargetClear.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Rendering/CameraSkybox.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Shaders/BuiltinTimeParameters.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Shared by every camera. Either pointer may be null, so the functions below test a hook before
// calling it.
CameraSkyboxHooks gSkyboxHooks;

bool IsDeferredPath(int path)
{
    // CalculateRenderingPath checks path 2 against hasDeferredLighting and path 3 against
    // hasDeferredShading. Other values pass through it unchanged.
    return path == 2 || path == 3;
}

// 1 when the value is exactly 0.
float SafeInverse(float v)
{
    // Only an exact zero is replaced. With a near plane of 0 and a far plane of 10, far over near
    // then becomes 10 instead of infinity, so the shader values stay finite.
    return v == 0.0f ? 1.0f : 1.0f / v;
}

// Clears the part of the target the camera owns, colour as given.
void ClearCameraRect(Camera& camera, uint32_t flags, const ColorRGBAf& color)
{
    // kDontClear arrives here as 0 and leaves the device untouched.
    if (flags == 0 || !IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    RenderTexture* current = camera.GetCurrentTargetTexture();
    RectT<float> rect = camera.GetCameraRect(false);
    // While drawing goes into a texture other than the camera's own target, the camera's rectangle
    // does not describe that texture, so all of it is cleared.
    if (current != nullptr && current != camera.GetTargetTexture())
        rect = RectT<float>(0.0f, 0.0f, float(current->GetWidth()), float(current->GetHeight()));
    // The scissor keeps the clear inside the rectangle. It has to be switched off again below, or
    // later draws would be cut to the same area.
    device.SetScissorRect(RoundRectToInt(rect));
    // Not the device's clear alone: on devices whose clear reaches the whole
    // target (Direct3D 11) a camera covering a part draws its clear instead.
    ClearRenderTarget(flags, color, 1.0f, 0, CreateSharedPassContext());
    device.DisableScissor();
}
} // namespace

// Replaces both hooks at once, for all cameras. Passing a default CameraSkyboxHooks takes them out
// again.
void SetCameraSkyboxHooks(const CameraSkyboxHooks& hooks)
{
    gSkyboxHooks = hooks;
}

const CameraSkyboxHooks& GetCameraSkyboxHooks()
{
    return gSkyboxHooks;
}

// Turns the camera's setting into the path that can run: -1 takes the quality setting's path, and
// a deferred path that lacks its conditions becomes 1. Callers below use this result and not
// m_RenderingPath, so HDR and anti-aliasing follow the fallback too.
int Camera::CalculateRenderingPath() const
{
    const int path = m_RenderingPath == -1 ? GetRenderQualityValues().defaultRenderingPath : m_RenderingPath;
    if (!IsDeferredPath(path))
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool supported = path == 2 ? caps.hasDeferredLighting : caps.hasDeferredShading;
    const Matrix4x4f& projection = GetProjectionMatrix();
    // A plain perspective matrix has zeros in these two places. Other values there mean the near
    // plane is tilted, and deferred is then given up.
    const bool oblique = projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f;
    if (supported && !m_Orthographic && caps.hasRenderToTexture && !oblique)
        return path;
    return 1;
}

// Anti-aliasing rules HDR out unless the path is deferred. A camera set to deferred that fell back
// to 1 therefore loses HDR as soon as anti-aliasing is on.
bool Camera::CalculateUsingHDR() const
{
    if (!m_HDR)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int path = CalculateRenderingPath();
    const int antiAliasing = GetRenderQualityValues().antiAliasing;
    return caps.supportsRenderTextureFormat[kRTFormatARGBHalf] && (antiAliasing == 0 || IsDeferredPath(path)) &&
           (path != 3 || caps.hasRenderTargetArrayIndependentBitDepths);
}

// Does not look at m_HDR, so the reasons are given even while HDR is off. Several can apply at
// once and keep the order of the tests below.
std::vector<QueltStr> Camera::GetHDRWarnings() const
{
    std::vector<QueltStr> warnings;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int path = CalculateRenderingPath();
    if (GetRenderQualityValues().antiAliasing > 0 && path == 1)
        warnings.push_back("HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera "
                           "will render without HDR buffers. Disable Antialiasing in the Quality settings if you want "
                           "to use HDR.");
    if (!caps.supportsRenderTextureFormat[kRTFormatARGBHalf])
        warnings.push_back(
            "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.");
    if (path == 3 && !caps.hasRenderTargetArrayIndependentBitDepths)
        warnings.push_back("HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, "
                           "which are not available on this platform. This camera will render without HDR buffers.");
    return warnings;
}

bool Camera::CalculateNeedsToRenderIntoRT() const
{
    if (IsDeferredPath(CalculateRenderingPath()))
        return true;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // GetUsesScreenForCompositing answers true under this same condition, so the two must change
    // together. It comes before the filter test, so image filters do not force a texture here.
    if (caps.hasMultiSampleRenderTextures && GetRenderQualityValues().antiAliasing > 1 &&
        !caps.hasMultiSampleCompositing)
        return false;
    return !GetRenderLoopImageFilters(*m_RenderLoop).IsEmpty();
}

// The sample count is the target texture's own, not the quality setting's. It is 1 without a
// target texture and on the deferred paths.
int Camera::CalculateAntiAliasingForRT() const
{
    RenderTexture* target = GetTargetTexture();
    if (target != nullptr && GetGraphicsCaps().hasMultiSampleRenderTextures &&
        !IsDeferredPath(CalculateRenderingPath()))
        return target->GetAntiAliasing();
    return 1;
}

// The order matters: rendering into a texture or to a target of the camera's own rules the screen
// out before anti-aliasing or the clear flags are considered.
bool Camera::GetUsesScreenForCompositing(bool intoTexture) const
{
    if (intoTexture || GetTargetTexture() != nullptr)
        return false;
    if (m_TargetColorBuffers[0].object != nullptr && !m_TargetColorBuffers[0].object->backBuffer)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (GetRenderQualityValues().antiAliasing > 1 && caps.hasMultiSampleRenderTextures &&
        !caps.hasMultiSampleCompositing)
        return true;
    // Skybox and solid colour replace what is there. The remaining flags keep the existing colour,
    // so the camera must draw on top of the screen itself.
    return m_ClearFlags != kSkybox && m_ClearFlags != kSolidColor;
}

// Position and matrices come from params, while near, far, rectangle and orthographic size are
// read from the camera. Most values go straight into the device's built-in parameters; _Reflection
// goes into the pass context's properties.
void Camera::SetCameraShaderProps(ShaderPassContext& context, const CameraRenderingParams& params)
{
    // Every camera of a frame sees the same time.
    UpdateBuiltinTimeParameters(-1.0f);
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.GetVectorParam(kShaderVecWorldSpaceCameraPos) =
        Vector4f(params.position.x, params.position.y, params.position.z, 0.0f);
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    // The flip stands on the left, so it acts after the view: a point 5 units ahead, at z = -5 in
    // camera space, comes out at +5.
    const Matrix4x4f worldToCamera = flipZ * params.worldToCamera;
    Matrix4x4f cameraToWorld;
    Matrix4x4f::Invert_Full(worldToCamera, cameraToWorld);
    values.GetMatrixParam(kShaderMatWorldToCamera) = worldToCamera;
    values.GetMatrixParam(kShaderMatCameraToWorld) = cameraToWorld;
    // The view's rotation with y mirrored, for reflections.
    Matrix4x4f reflection = worldToCamera;
    // Dropping the translation makes the matrix act on directions alone.
    reflection.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    Matrix4x4f flipY;
    flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
    static const ShaderLang::FastPropertyName reflectionName("_Reflection");
    context.properties.SetMatrix(reflectionName, reflection * flipY);
    UpdateDeviceWorldClipPlanes(device);

    const float n = GetProjectionNear(), f = GetProjectionFar();
    const float invN = SafeInverse(n), invF = SafeInverse(f);
    // Holds the projection's sign, near, far and 1/far: far = 200 gives 0.005 in the last place.
    values.GetVectorParam(kShaderVecProjectionParams) =
        Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, n, f, invF);
    const RectT<float> rect = GetCameraRect(true);
    // The last two places hold 1 + 1/size, so a height of 600 gives about 1.00167.
    values.GetVectorParam(kShaderVecScreenParams) =
        Vector4f(rect.width, rect.height, 1.0f + SafeInverse(rect.width), 1.0f + SafeInverse(rect.height));
    const float fOverN = f * invN;
    // Near 0.5 and far 200 give (-399, 400, -1.995, 2). With a depth d from 0 at the near plane to
    // 1 at the far one, 1 / (x * d + y) is the distance as a fraction of far: 1/400 at the near
    // plane and 1 at the far plane.
    values.GetVectorParam(kShaderVecZBufferParams) =
        Vector4f(1.0f - fOverN, fOverN, (1.0f - fOverN) * invF, fOverN * invF);
    const Matrix4x4f& p = params.projection;
    // Read from the matrix and not from m_Orthographic, so a custom projection set by hand is
    // recognised as well.
    const bool ortho = p.Get(3, 0) == 0.0f && p.Get(3, 1) == 0.0f && p.Get(3, 2) == 0.0f && p.Get(3, 3) == 1.0f;
    values.GetVectorParam(kShaderVecOrthoParams) =
        Vector4f(m_OrthographicSize * GetAspect(), m_OrthographicSize, 0.0f, ortho ? 1.0f : 0.0f);
    values.GetMatrixParam(kShaderMatCameraProjection) = p;
    Matrix4x4f inverse;
    Matrix4x4f::Invert_Full(p, inverse);
    values.GetMatrixParam(kShaderMatCameraInvProjection) = inverse;
}

// Alpha is not a colour and stays as set: in linear space (0.5, 0.25, 1, 0.5) becomes about
// (0.214, 0.051, 1, 0.5).
ColorRGBAf Camera::GetClearColor() const
{
    if (GetCachedActiveColorSpace() != kLinearColorSpace)
        return m_BackGroundColor;
    return ColorRGBAf(GammaToLinearSpace(m_BackGroundColor.r), GammaToLinearSpace(m_BackGroundColor.g),
                      GammaToLinearSpace(m_BackGroundColor.b), m_BackGroundColor.a);
}

void Camera::Clear()
{
    uint32_t flags = kGfxClearAll;
    if (m_ClearFlags == kSkybox)
    {
        // A skybox will cover the colour, so clearing it first is left out unless the device
        // demands it. Without a material nothing covers it and the full clear stays.
        const bool skybox = gSkyboxHooks.hasMaterial != nullptr && gSkyboxHooks.hasMaterial(*this);
        if (skybox && !GetGraphicsCaps().mustClearColorBeforeOverdraw)
            flags = kGfxClearDepth | kGfxClearStencil;
    }
    else if (m_ClearFlags == kDepthOnly)
        flags = kGfxClearDepth | kGfxClearStencil;
    else if (m_ClearFlags == kDontClear)
        flags = 0;
    // Both clears use the colour of the active colour space.
    ClearCameraRect(*this, flags, GetClearColor());
    // Must follow the clear, which could otherwise wipe the sky. The call tests the flags and the
    // material itself.
    RenderSkybox();
}

// No sky is drawn here, so the skybox flags get a full clear, colour included.
void Camera::ClearNoSkybox(bool colorOnly)
{
    uint32_t flags = m_ClearFlags == kDepthOnly   ? kGfxClearDepth | kGfxClearStencil
                     : m_ClearFlags == kDontClear ? 0u
                                                  : uint32_t(kGfxClearAll);
    // With depth-only flags nothing is left after this, and ClearCameraRect returns at once.
    if (colorOnly)
        flags &= ~uint32_t(kGfxClearDepth | kGfxClearStencil);
    ClearCameraRect(*this, flags, GetClearColor());
}

// The two events are raised in a pair around the draw, also when there is no draw hook, but not
// when the camera has no skybox material.
void Camera::RenderSkybox()
{
    if (m_ClearFlags != kSkybox || gSkyboxHooks.hasMaterial == nullptr || !gSkyboxHooks.hasMaterial(*this))
        return;
    InvokeRenderEventCB(kCameraEventBeforeSkybox, CreateSharedPassContext());
    if (gSkyboxHooks.draw != nullptr)
        gSkyboxHooks.draw(*this);
    InvokeRenderEventCB(kCameraEventAfterSkybox, CreateSharedPassContext());
}

// Looks at the skybox material but not at m_ClearFlags, so a solid colour camera draws the sky
// here too. Colour is not cleared.
void ClearWithSkybox(bool clearDepth, Camera* camera)
{
    if (camera == nullptr || gSkyboxHooks.hasMaterial == nullptr || !gSkyboxHooks.hasMaterial(*camera) ||
        !IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    camera->SetupSkyboxMatrices(device);
    if (clearDepth)
        device.Clear(kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    if (gSkyboxHooks.draw != nullptr)
        gSkyboxHooks.draw(*camera);
}
