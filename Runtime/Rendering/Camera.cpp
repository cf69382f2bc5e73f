#include "Runtime/Rendering/Camera.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/VRDevice.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Rendering/ShadowSupport.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/ShaderTags.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QUELT_REGISTER_CORE_CLASS(Camera, &Camera::InitializeClass, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Camera)

namespace
{
const ColorRGBAf kDefaultBackgroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);
// The render loop's intermediate render texture slots.
const int kBuiltinRenderTextureSlots = 15;

RenderTexture* ResolveRenderTexture(int32_t instanceID)
{
    Object* object = PPtrBase::Dereference(instanceID);
    if (object == nullptr ||
        !(object->GetClassID() == ClassID(RenderTexture) || object->IsDerivedFrom(ClassID(RenderTexture))))
        return nullptr;
    return static_cast<RenderTexture*>(object);
}

void GetBackBufferSurfaces(RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    if (IsGfxDeviceCreated())
    {
        color = GetGfxDevice().GetBackBufferColorSurface();
        depth = GetGfxDevice().GetBackBufferDepthSurface();
    }
}

bool SameSize(const RenderSurfaceBase* a, const RenderSurfaceBase* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return a->width == b->width && a->height == b->height;
}
} // namespace

Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_WorldToCameraMatrix(Matrix4x4f::identity), m_ProjectionMatrix(Matrix4x4f::identity),
      m_WorldToClipMatrix(Matrix4x4f::identity), m_SkyboxProjectionMatrix(Matrix4x4f::identity),
      m_StereoViewMatrices{Matrix4x4f::identity, Matrix4x4f::identity},
      m_StereoProjectionMatrices{Matrix4x4f::identity, Matrix4x4f::identity}, m_ShadowCache(CreateShadowMapCache()),
      m_BackGroundColor(kDefaultBackgroundColor)
{
}

Camera::~Camera()
{
    DestroyShadowMapCache(m_ShadowCache);
}

void Camera::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(Camera), kTransformChanged, &Camera::TransformChangedHandler,
                                              kMessageParameterInt);
    RegisterAllowNameConversion("Camera", "is ortho graphic", "orthographic");
    GetOrCreateShaderKeyword("SOFTPARTICLES_ON");
    GetOrCreateShaderKeyword("QUELT_HDR_ON");
    GetOrCreateShaderKeyword("QUELT_COLORSPACE_GAMMA");
}

void Camera::TransformChangedHandler(Object* receiver, int, MessageData&)
{
    static_cast<Camera*>(receiver)->TransformChanged();
}

void Camera::Reset()
{
    Super::Reset();
    m_NormalizedViewPortRect = RectT<float>(0.0f, 0.0f, 1.0f, 1.0f);
    m_BackGroundColor = kDefaultBackgroundColor;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    m_Depth = 0.0f;
    m_Orthographic = false;
    m_HDR = false;
    m_TransparencySortMode = kTransparencySortDefault;
    m_TargetDisplay = 0;
    m_Aspect = 1.0f;
    m_OpaqueSortMode = kOpaqueSortDefault;
    m_OrthographicSize = 5.0f;
    m_FieldOfView = 60.0f;
    m_ClearFlags = kSkybox;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = m_DirtyWorldToCameraMatrix = true;
    m_TargetEye = 3;
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 3);
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

bool Camera::IsValidToRender() const
{
    const RectT<float>& r = m_NormalizedViewPortRect;
    if (r.width <= 0.00001f || r.height <= 0.00001f)
        return false;
    if (!(r.x < 1.0f && r.x + r.width > 0.0f && r.y < 1.0f && r.y + r.height > 0.0f))
        return false;
    if (!(m_NearClip < m_FarClip))
        return false;
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 0.000001f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 0.000001f;
}

bool Camera::ShouldReregister() const
{
    return IsAddedToManager();
}

void Camera::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((int(mode) & 1) == 0 && ShouldReregister())
    {
        GetRenderManager().RemoveCamera(this);
        GetRenderManager().AddCamera(this);
    }
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = m_DirtyWorldToCameraMatrix = true;
    RecomputeImplicitAspect();
}

void Camera::AddToManager()
{
    GetRenderManager().AddCamera(this);
    RecomputeImplicitAspect();
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    // A display this machine does not have: the camera switches itself off.
    if (m_TargetDisplay >= GetRenderScreen().GetDisplayCount())
        SetEnabled(false);
}

void Camera::RemoveFromManager()
{
    GetRenderManager().RemoveCamera(this);
}

void Camera::MainThreadCleanup()
{
    if (!GetStereoEnabled())
        m_ShadowCache->Clear();
    ClearIntermediateRenderers(0);
    Super::MainThreadCleanup();
}

void Camera::SetLayerCullDistances(const float* distances)
{
    std::memcpy(m_LayerCullDistances, distances, sizeof(m_LayerCullDistances));
}

float Camera::GetStereoSeparation() const
{
    const IVRDevice* vr = GetIVRDevice();
    if (m_ImplicitStereoViewMatrices && vr != nullptr && vr->OverridesStereoSeparation())
        return vr->GetStereoSeparation();
    return m_StereoSeparation;
}

void Camera::SetFov(float fov)
{
    m_FieldOfView = fov;
    m_ImplicitFieldOfView = false;
    MarkProjectionDirty();
}

void Camera::ResetFieldOfView()
{
    m_FieldOfView = 60.0f;
    m_ImplicitFieldOfView = true;
}

void Camera::SetNear(float value)
{
    m_NearClip = value;
    MarkProjectionDirty();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    MarkProjectionDirty();
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    MarkProjectionDirty();
}

void Camera::ResetAspect()
{
    const RectT<float> rect = GetCameraRect(true);
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    m_ImplicitAspect = true;
    MarkProjectionDirty();
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& m)
{
    m_WorldToCameraMatrix = m;
    m_ImplicitWorldToCameraMatrix = false;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCameraMatrix = true;
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& m)
{
    m_ProjectionMatrix = m;
    m_ImplicitProjectionMatrix = false;
    m_DirtyWorldToClipMatrix = true;
    // An oblique near plane would clip the skybox: it keeps its projection.
    if (m.Get(2, 0) == 0.0f && m.Get(2, 1) == 0.0f)
    {
        m_SkyboxProjectionMatrix = m;
        m_ImplicitSkyboxProjectionMatrix = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjectionMatrix = true;
    m_ImplicitSkyboxProjectionMatrix = true;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = m_DirtySkyboxProjectionMatrix = true;
}

void Camera::SetStereoViewMatrices(const Matrix4x4f& left, const Matrix4x4f& right)
{
    m_StereoViewMatrices[0] = left;
    m_StereoViewMatrices[1] = right;
    m_ImplicitStereoViewMatrices = false;
}

void Camera::ResetStereoViewMatrices()
{
    m_ImplicitStereoViewMatrices = true;
}

void Camera::SetStereoProjectionMatrices(const Matrix4x4f& left, const Matrix4x4f& right)
{
    m_StereoProjectionMatrices[0] = left;
    m_StereoProjectionMatrices[1] = right;
    m_ImplicitStereoProjectionMatrices = false;
}

void Camera::ResetStereoProjectionMatrices()
{
    m_ImplicitStereoProjectionMatrices = true;
}

void Camera::SetNormalizedViewportRect(const RectT<float>& rect)
{
    m_NormalizedViewPortRect = rect;
    RecomputeImplicitAspect();
}

void Camera::SetScreenViewportRect(const RectT<float>& pixelRect)
{
    const RectT<float> target = GetTargetRect();
    RectT<float> normalized;
    if (target.width > 0.0f && target.height > 0.0f)
        normalized = RectT<float>((pixelRect.x - target.x) / target.width, (pixelRect.y - target.y) / target.height,
                                  pixelRect.width / target.width, pixelRect.height / target.height);
    SetNormalizedViewportRect(normalized);
}

void Camera::SetTargetDisplay(int display)
{
    m_TargetDisplay = display;
    RecomputeImplicitAspect();
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    // Re-adding keeps the render manager's lists sorted.
    if (IsActive() && GetEnabled())
    {
        RemoveFromManager();
        AddToManager();
    }
}

void Camera::TransformChanged()
{
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::WindowSizeHasChanged()
{
    RecomputeImplicitAspect();
}

RenderTexture* Camera::GetTargetTexture() const
{
    return m_TargetTexture.Get();
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    RenderSurfaceHandle color, depth;
    if (texture != nullptr)
    {
        color = texture->GetColorSurfaceHandle();
        depth = texture->GetDepthSurfaceHandle();
    }
    else if (IsGfxDeviceCreated())
    {
        color = GetGfxDevice().GetBackBufferColorSurface();
        depth = GetGfxDevice().GetBackBufferDepthSurface();
    }
    RenderTexture* textures[1] = {texture};
    SetTargetTextureBuffers(texture, 1, &color, depth, textures);
}

void Camera::SetTargetBuffers(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                              RenderTexture* const* textures)
{
    SetTargetTextureBuffers(nullptr, count, colors, depth, textures);
}

void Camera::SetTargetTextureBuffers(RenderTexture* texture, int count, const RenderSurfaceHandle* colors,
                                     RenderSurfaceHandle depth, RenderTexture* const* textures)
{
    count = std::clamp(count, 0, kMaxCameraColorBuffers);
    const int32_t textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    if (textureID == m_TargetTexture.GetInstanceID())
    {
        bool same = texture != nullptr;
        if (!same)
        {
            same = count == m_TargetColorBufferCount && depth.object == m_TargetDepthBuffer.object;
            for (int i = 0; same && i < count; ++i)
                same = colors[i].object == m_TargetColorBuffers[i].object;
        }
        if (same)
            return;
    }

    RenderManager& manager = GetRenderManager();
    const bool wasCurrent = manager.GetCurrentCameraID() == GetInstanceID();
    const bool renderedIntoTexture = m_TargetTexture.GetInstanceID() != 0 || m_TargetBufferTextures[0] != nullptr;

    m_TargetTexture.SetInstanceID(textureID);
    for (int i = 0; i < kMaxCameraColorBuffers; ++i)
    {
        m_TargetColorBuffers[i] = i < count ? colors[i] : RenderSurfaceHandle();
        m_TargetBufferTextures[i] = i < count && textures != nullptr ? textures[i] : nullptr;
    }
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depth;
    RecomputeImplicitAspect();

    if (IsAddedToManager())
    {
        manager.RemoveCamera(this);
        manager.AddCamera(this);
    }
    if (wasCurrent && renderedIntoTexture && (texture != nullptr || m_TargetBufferTextures[0] != nullptr))
        manager.SetCurrentCamera(this);
}

void Camera::OnRenderSurfaceDestroyed(RenderSurfaceBase* surface, RenderTexture* texture)
{
    const bool isTarget = texture != nullptr && texture->GetInstanceID() == m_TargetTexture.GetInstanceID();
    if (isTarget && texture->IsPersistent())
    {
        // An asset's surfaces come back when it is created again.
        m_TargetColorBufferCount = 1;
        m_TargetColorBuffers[0] = RenderSurfaceHandle();
        m_TargetDepthBuffer = RenderSurfaceHandle();
        return;
    }
    if (isTarget || (surface != nullptr && (surface == m_TargetColorBuffers[0].object ||
                                            surface == m_TargetDepthBuffer.object)))
    {
        RenderSurfaceHandle color, depth;
        if (IsGfxDeviceCreated())
        {
            color = GetGfxDevice().GetBackBufferColorSurface();
            depth = GetGfxDevice().GetBackBufferDepthSurface();
        }
        SetTargetTextureBuffers(nullptr, 1, &color, depth, nullptr);
        ErrorStringObject("Releasing render texture that is set as Camera.targetTexture!", GetInstanceID());
    }
}

Object* Camera::GetReplacementShader() const
{
    return PPtrBase::Dereference(m_ReplacementShader.GetInstanceID());
}

void Camera::SetReplacementShader(int shaderInstanceID, const QueltStr& tag)
{
    m_ReplacementShader.SetInstanceID(shaderInstanceID);
    m_ReplacementTag = tag;
}

void Camera::ResetReplacementShader()
{
    m_ReplacementShader.SetInstanceID(0);
    m_ReplacementTag.clear();
}

RenderTexture* Camera::GetBuiltinRenderTexture(int type) const
{
    if (type == 2)
        return m_CurrentTargetTexture;
    if (type == 1)
        return m_TargetBufferTextures[0];
    // The type comes from command buffers: anything outside the loop's slots is none.
    if (type < 0 || type >= kBuiltinRenderTextureSlots)
        return nullptr;
    // The render loop's intermediate textures join with the render loops.
    return nullptr;
}

bool Camera::GetShouldUseOpaqueDepthSorting() const
{
    // Devices that hide surfaces themselves gain nothing from the default sort;
    // until the capability exists every device sorts.
    return m_OpaqueSortMode == kOpaqueSortFrontToBack || m_OpaqueSortMode == kOpaqueSortDefault;
}

void Camera::CopyFrom(const Camera& other)
{
    Transform* transform = QueryComponent<Transform>();
    const Transform* otherTransform = other.QueryComponent<Transform>();
    if (transform != nullptr && otherTransform != nullptr)
    {
        transform->SetLocalScale(otherTransform->GetLocalScale());
        transform->SetPosition(otherTransform->GetPosition());
        transform->SetRotation(Normalize(otherTransform->GetRotation()));
    }
    if (GetGameObjectPtr() != nullptr && other.GetGameObjectPtr() != nullptr)
        GetGameObjectPtr()->SetLayer(other.GetGameObjectPtr()->GetLayer());

    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    m_Depth = other.m_Depth;
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    m_OrthographicSize = other.m_OrthographicSize;
    m_FieldOfView = other.m_FieldOfView;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_Aspect = other.m_Aspect;
    m_WorldToCameraMatrix = other.m_WorldToCameraMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_WorldToClipMatrix = other.m_WorldToClipMatrix;
    m_DirtyWorldToCameraMatrix = other.m_DirtyWorldToCameraMatrix;
    m_DirtyProjectionMatrix = other.m_DirtyProjectionMatrix;
    m_DirtyWorldToClipMatrix = other.m_DirtyWorldToClipMatrix;
    m_ImplicitWorldToCameraMatrix = other.m_ImplicitWorldToCameraMatrix;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_ImplicitFieldOfView = other.m_ImplicitFieldOfView;
    m_Orthographic = other.m_Orthographic;
    m_TargetTexture = other.m_TargetTexture;
    m_CurrentTargetTexture = other.m_CurrentTargetTexture;
    m_TargetColorBufferCount = other.m_TargetColorBufferCount;
    for (int i = 0; i < kMaxCameraColorBuffers; ++i)
    {
        m_TargetColorBuffers[i] = other.m_TargetColorBuffers[i];
        m_TargetBufferTextures[i] = other.m_TargetBufferTextures[i];
    }
    m_TargetDepthBuffer = other.m_TargetDepthBuffer;
    m_ReplacementShader = other.m_ReplacementShader;
    m_ReplacementTag = other.m_ReplacementTag;
    m_DepthTextureMode = other.m_DepthTextureMode;
    m_ClearStencilAfterLightingPass = other.m_ClearStencilAfterLightingPass;
    m_StereoSeparation = other.m_StereoSeparation;
    m_StereoConvergence = other.m_StereoConvergence;
    m_StereoMirrorMode = other.m_StereoMirrorMode;
    m_TargetDisplay = other.m_TargetDisplay;
    m_TargetEye = other.m_TargetEye;
    m_RenderingPath = other.m_RenderingPath;
    std::memcpy(m_LayerCullDistances, other.m_LayerCullDistances, sizeof(m_LayerCullDistances));
    m_OpaqueSortMode = other.m_OpaqueSortMode;
    m_TransparencySortMode = other.m_TransparencySortMode;
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_OcclusionCulling = other.m_OcclusionCulling;
    m_ImplicitProjectionMatrix = other.m_ImplicitProjectionMatrix;
    m_CameraType = other.m_CameraType;
}

bool Camera::GetStereoEnabled() const
{
    if (m_TargetTexture.GetInstanceID() != 0 && !m_IsRenderingStereo)
        return false;
    if (GetRenderScreen().IsStereoscopic())
        return true;
    const IVRDevice* vr = GetIVRDevice();
    return vr != nullptr && vr->IsStereoRenderingActive() && m_TargetEye != 0;
}

void Camera::ClearIntermediateRenderers(size_t start)
{
    if (start < m_IntermediateRenderers.size())
        m_IntermediateRenderers.resize(start);
}

void Camera::UpdateVelocity()
{
    const Vector3f position = GetPosition();
    m_Velocity = (position - m_LastPosition) * GetRenderInverseDeltaTime();
    m_LastPosition = position;
}

void Camera::Cull(CullResults& results)
{
    CameraCullingParameters params;
    params.camera = this;
    params.cullingFlags = CameraCullingParameters::kCullLightsAndShadows |
                          (m_OcclusionCulling ? CameraCullingParameters::kCullOcclusion : 0);
    CustomCull(params, results);
}

void Camera::StandaloneCull(Object* replacementShader, const QueltStr& tag, CullResults& results)
{
    CameraCullingParameters params;
    params.camera = this;
    params.replacementShader = replacementShader;
    params.replacementTagID = tag.empty() ? -1 : ShaderLang::GetShaderTagID(tag);
    params.cullingFlags = CameraCullingParameters::kCullEvenWhenDisabled |
                          CameraCullingParameters::kCullLightsAndShadows |
                          (m_OcclusionCulling ? CameraCullingParameters::kCullOcclusion : 0);
    CustomCull(params, results);
}

void Camera::CustomCull(const CameraCullingParameters& params, CullResults& results)
{
    if (m_IsCulling)
    {
        ErrorStringObject("Recursive culling with the same camera is not possible.", GetInstanceID());
        return;
    }
    if (!IsValidToRender())
        return;
    if (GetGameObjectPtr() != nullptr)
        SendMessage(kPreCull);
    if (!(IsActive() && GetEnabled()) && (params.cullingFlags & CameraCullingParameters::kCullEvenWhenDisabled) == 0)
        return;
    m_IsCulling = true;
    results.renderPath = m_RenderingPath;
    results.cullingFlags = params.cullingFlags;
    if (params.replacementShader != nullptr)
    {
        results.replacementShader = params.replacementShader;
        results.replacementTagID = params.replacementTagID;
    }
    else if (Object* shader = GetReplacementShader())
    {
        results.replacementShader = shader;
        results.replacementTagID = m_ReplacementTag.empty() ? -1 : ShaderLang::GetShaderTagID(m_ReplacementTag);
    }
    // Scene culling joins with the renderer scene.
    results.isValid = true;
    m_IsCulling = false;
}

void Camera::Render(CullResults& results, int flags)
{
    if (!IsValidToRender() || !results.isValid)
        return;
    if (m_IsRendering)
    {
        DebugStringToFile("Attempting to render from a camera that is currently rendering. Create a copy of the "
                          "camera (Camera.CopyFrom) if you wish to do this.",
                          0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    if (IsGfxDeviceCreated() && !GetGfxDevice().IsInsideFrame())
        GetGfxDevice().BeginFrame();
    m_IsRendering = true;
    UpdateVelocity();
    GetRenderManager().SetCurrentCamera(this);
    GlobalCallbacks::Get().beforeCameraRender.Invoke(this);
    const bool replacement = (flags & kRenderFlagReplacementShader) != 0;
    if (!replacement && GetGameObjectPtr() != nullptr)
        SendMessage(kPreRender);
    if (IsGfxDeviceCreated())
        SetupRender(ExtractCameraRenderingParams(), flags | kRenderFlagPrepareImageFilters);
    if (CameraRenderStepFunc step = GetCameraRenderStep())
        step(*this, results);
    if (!replacement && GetGameObjectPtr() != nullptr)
        SendMessage(kPostRender);
    const bool renderLayers = (flags & kRenderFlagStandalone) != 0 || GetEnabled();
    if (renderLayers && results.replacementShader == nullptr)
        GetRenderManager().InvokeOnRenderObject();
    m_IsRendering = false;
    m_CurrentTargetTexture = GetTargetTexture();
    results.WaitForCullingJobs();
    if ((flags & kRenderFlagKeepIntermediateRenderers) == 0)
        ClearIntermediateRenderers(0);
    if (!GetStereoEnabled())
        m_ShadowCache->Clear();
}

void Camera::SetupRender(const CameraRenderingParams& params, int flags)
{
    GfxDevice& device = GetGfxDevice();
    // No image effects yet: the camera renders straight into its target.
    m_CurrentTargetTexture = GetTargetTexture();
    if ((flags & kRenderFlagSetupViewportAndTarget) != 0)
    {
        if (m_CurrentTargetTexture != nullptr)
        {
            m_CurrentTargetTexture->Create();
            if (!GetGraphicsCaps().hasRenderToTexture || !m_CurrentTargetTexture->IsCreated())
                m_CurrentTargetTexture = nullptr;
        }
        const bool backBuffer = ApplyRenderTexture();
        RectT<float> viewport = GetCameraRect(false);
        if (!backBuffer && m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture != GetTargetTexture())
            viewport = RectT<float>(0.0f, 0.0f, float(m_CurrentTargetTexture->GetWidth()),
                                    float(m_CurrentTargetTexture->GetHeight()));
        SetDeviceViewport(device, viewport);
    }
    device.SetProjectionMatrix(params.projection);
    device.SetViewMatrix(params.worldToCamera);
}

int Camera::GetStereoEyeBegin() const
{
    return m_StereoMirrorMode || (m_TargetEye & 1u) != 0 ? 0 : 1;
}

int Camera::GetStereoEyeEnd() const
{
    return !m_StereoMirrorMode && (m_TargetEye & 2u) != 0 ? 2 : 1;
}

bool Camera::IsSingleCullStereoCamera() const
{
    return (GetStereoEnabled() && m_ImplicitStereoViewMatrices && m_ImplicitStereoProjectionMatrices &&
            m_TargetEye == 3) ||
           m_StereoMirrorMode;
}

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
    MatrixState saved;
    SaveMatrixState(saved);
    const RectT<float> savedViewport = m_NormalizedViewPortRect;
    IVRDevice* vr = GetIVRDevice();
    // Without a VR device there is nothing to render both eyes into.
    if (vr == nullptr)
        return;
    m_IsRenderingStereo = true;
    vr->BeginStereoRendering(*this);
    const int eyeBegin = GetStereoEyeBegin(), eyeEnd = GetStereoEyeEnd();
    CullResults results[2];
    const bool singleCull = IsSingleCullStereoCamera();
    if (singleCull)
    {
        Matrix4x4f view, projection;
        float separation = 0.0f;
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
        ExtractStereoCameraRenderingParams(eye);
        const int eyeFlags = eye + 1 < eyeEnd ? flags | kRenderFlagKeepIntermediateRenderers : flags;
        Render(singleCull ? results[0] : results[eye], eyeFlags);
        vr->EndEye(eye);
        m_NormalizedViewPortRect = savedViewport;
        RecomputeImplicitAspect();
    }
    vr->SetStereoTarget(0);
    RenderSurfaceHandle backColor, backDepth;
    GetBackBufferSurfaces(backColor, backDepth);
    SetTargetTextureBuffers(nullptr, 1, &backColor, backDepth, nullptr);
    vr->EndStereoRendering();
    m_CurrentTargetTexture = GetTargetTexture();
    if (IsGfxDeviceCreated())
        ApplyRenderTexture();
    m_ShadowCache->Clear();
    m_NormalizedViewPortRect = savedViewport;
    RecomputeImplicitAspect();
    RestoreMatrixState(saved);
    m_IsRenderingStereo = false;
    for (CullResults& r : results)
        r.WaitForCullingJobs();
}

namespace
{
// What a standalone render puts back.
struct SavedRenderState
{
    RectT<int> viewport;
    RenderTexture* activeTexture = nullptr;
    bool sRGBWrite = false;
    int32_t currentCamera = 0;
    Matrix4x4f view, world, projection;
};

void SaveRenderState(GfxDevice& device, SavedRenderState& state)
{
    state.viewport = device.GetViewport();
    state.activeTexture = RenderTexture::GetActive();
    state.sRGBWrite = device.GetSRGBWrite();
    state.currentCamera = GetRenderManager().GetCurrentCameraID();
    state.view = device.GetViewMatrix();
    state.world = device.GetWorldMatrix();
    state.projection = device.GetProjectionMatrix();
}

void RestoreRenderState(GfxDevice& device, const SavedRenderState& state)
{
    RenderManager& manager = GetRenderManager();
    Camera* camera = static_cast<Camera*>(PPtrBase::Dereference(state.currentCamera));
    if (camera != nullptr)
    {
        manager.SetCurrentCamera(camera);
        camera->StandaloneSetup();
    }
    else
        manager.SetCurrentCamera(nullptr);
    RenderTexture::SetActive(state.activeTexture);
    device.SetSRGBWrite(state.sRGBWrite);
    device.SetViewport(state.viewport);
    device.SetProjectionMatrix(state.projection);
    device.SetViewMatrix(state.view);
    device.SetWorldMatrix(state.world);
    UpdateDeviceWorldClipPlanes(device);
}
} // namespace

void Camera::StandaloneRender(unsigned flags, Object* replacementShader, const QueltStr& tag)
{
    // Renderer updates join with the renderers.
    GlobalCallbacks::Get().beforeCameraStandaloneRender.Invoke(*this);
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    const bool restore = (flags & kRenderFlagDontRestoreRenderState) == 0;
    SavedRenderState saved;
    if (restore)
        SaveRenderState(device, saved);
    GetRenderManager().SetCurrentCamera(this);
    RecomputeImplicitAspect();
    CullResults results;
    StandaloneCull(replacementShader, tag, results);
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    if (!device.IsValidState())
    {
        results.WaitForCullingJobs();
        if (beganFrame)
            device.EndFrame();
        return;
    }
    const int renderFlags = int(flags) | kRenderFlagStandalone |
                            (replacementShader != nullptr ? kRenderFlagReplacementShader : 0);
    Render(results, renderFlags);
    if (restore)
        RestoreRenderState(device, saved);
    results.WaitForCullingJobs();
    if (beganFrame)
        device.EndFrame();
}

void Camera::StandaloneSetup()
{
    GetRenderManager().SetCurrentCamera(this);
    if (IsGfxDeviceCreated())
        SetupRender(ExtractCameraRenderingParams(), kRenderFlagStandalone | kRenderFlagSetupViewportAndTarget);
}

void Camera::SaveMatrixState(MatrixState& state) const
{
    state.worldToCamera = m_WorldToCameraMatrix;
    state.projection = m_ProjectionMatrix;
    state.skyboxProjection = m_SkyboxProjectionMatrix;
    state.implicitWorldToCamera = m_ImplicitWorldToCameraMatrix;
    state.implicitProjection = m_ImplicitProjectionMatrix;
    state.implicitSkyboxProjection = m_ImplicitSkyboxProjectionMatrix;
}

void Camera::RestoreMatrixState(const MatrixState& state)
{
    m_WorldToCameraMatrix = state.worldToCamera;
    m_ProjectionMatrix = state.projection;
    m_SkyboxProjectionMatrix = state.skyboxProjection;
    m_ImplicitWorldToCameraMatrix = state.implicitWorldToCamera;
    m_ImplicitProjectionMatrix = state.implicitProjection;
    m_ImplicitSkyboxProjectionMatrix = state.implicitSkyboxProjection;
    MarkAllDirty();
}

void Camera::GetTemporarySettings(CameraTemporarySettings& out) const
{
    out.renderingPath = m_RenderingPath;
    out.fieldOfView = m_FieldOfView;
    out.aspect = m_Aspect;
    out.implicitFieldOfView = m_ImplicitFieldOfView;
    out.implicitAspect = m_ImplicitAspect;
}

void Camera::SetTemporarySettings(const CameraTemporarySettings& settings)
{
    m_RenderingPath = settings.renderingPath;
    m_FieldOfView = settings.fieldOfView;
    m_Aspect = settings.aspect;
    m_ImplicitFieldOfView = settings.implicitFieldOfView;
    m_ImplicitAspect = settings.implicitAspect;
    MarkProjectionDirty();
}

void Camera::SetTargetBuffersScript(int count, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer* depth)
{
    if (count < 1 || colors == nullptr || depth == nullptr)
    {
        ErrorStringObject("Camera.SetTargetBuffers needs at least one color buffer and a depth buffer.",
                          GetInstanceID());
        return;
    }
    count = std::min(count, kMaxCameraColorBuffers);
    RenderSurfaceHandle backColor, backDepth;
    GetBackBufferSurfaces(backColor, backDepth);
    RenderSurfaceHandle handles[kMaxCameraColorBuffers];
    RenderTexture* textures[kMaxCameraColorBuffers] = {};
    for (int i = 0; i < count; ++i)
    {
        handles[i] = colors[i].m_BufferPtr != nullptr ? RenderSurfaceHandle(colors[i].m_BufferPtr) : backColor;
        textures[i] = ResolveRenderTexture(colors[i].m_RenderTextureInstanceID);
    }
    const RenderSurfaceHandle depthHandle = depth->m_BufferPtr != nullptr ? RenderSurfaceHandle(depth->m_BufferPtr)
                                                                           : backDepth;
    const RenderTexture* depthTexture = ResolveRenderTexture(depth->m_RenderTextureInstanceID);

    const bool fromTexture = textures[0] != nullptr;
    for (int i = 1; i < count; ++i)
        if ((textures[i] != nullptr) != fromTexture)
        {
            ErrorStringObject("You're trying to mix color buffers from RenderTexture and from screen.",
                              GetInstanceID());
            return;
        }
    if ((depthTexture != nullptr) != fromTexture)
    {
        ErrorStringObject("You're trying to mix color and depth buffers from RenderTexture and from screen.",
                          GetInstanceID());
        return;
    }
    for (int i = 0; i <= count; ++i)
    {
        const RenderSurfaceBase* surface = i < count ? handles[i].object : depthHandle.object;
        if (!SameSize(surface, handles[0].object))
        {
            ErrorStringObject("Camera.SetTargetBuffers can only accept RenderBuffers with same size.",
                              GetInstanceID());
            return;
        }
    }
    SetTargetTextureBuffers(nullptr, count, handles, depthHandle, textures);
}

bool Camera::ApplyRenderTexture()
{
    if (m_CurrentTargetTexture != nullptr)
        RenderTexture::SetActive(m_CurrentTargetTexture);
    else
    {
        m_CurrentTargetTexture = m_TargetBufferTextures[0];
        RenderTexture::SetActive(m_TargetColorBufferCount, m_TargetColorBuffers, m_TargetDepthBuffer,
                                 m_TargetBufferTextures, 0, -1, 0);
    }
    const RenderSurfaceHandle bound = GetGfxDevice().GetActiveRenderColorSurface(0);
    return bound.object != nullptr && bound.object->backBuffer != 0;
}
