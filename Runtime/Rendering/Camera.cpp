/*
 * Keeps a camera's settings and its cached view, projection and clip matrices in step, and keeps
 * the camera registered with the render manager while it is active. Setters store a value and mark
 * the matrices that depend on it dirty; nothing is rebuilt here. Each overridable value carries an
 * implicit flag: a setter with an explicit value clears it, and the matching reset turns it back
 * on. Viewport, display and window changes pass through RecomputeImplicitAspect, which leaves an
 * explicit aspect alone. The camera owns its render loop and shadow cache from constructor to
 * destructor, while MainThreadCleanup lets go of what they and the camera hold before that.
 */
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Lighting/LOD/LODCameraData.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/VRDevice.h"
#include "Runtime/Rendering/GrabPassServices.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QUELT_REGISTER_CORE_CLASS(Camera, &Camera::InitializeClass, nullptr, &Camera::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Camera)

namespace
{
// Shared by the constructor and Reset, so a new camera and a reset one clear to the same colour.
const ColorRGBAf kDefaultBackgroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);
// The render loop's intermediate render texture slots.
const int kBuiltinRenderTextureSlots = 15;
} // namespace

// The identity matrices are only placeholders: the dirty flags start out true, so implicit
// matrices are computed on first read.
Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_WorldToCameraMatrix(Matrix4x4f::identity), m_ProjectionMatrix(Matrix4x4f::identity),
      m_WorldToClipMatrix(Matrix4x4f::identity),
      m_SkyboxProjectionMatrix(Matrix4x4f::identity), m_StereoViewMatrices{Matrix4x4f::identity, Matrix4x4f::identity},
      m_StereoProjectionMatrices{Matrix4x4f::identity, Matrix4x4f::identity}, m_ShadowCache(CreateShadowMapCache()),
      m_BackGroundColor(kDefaultBackgroundColor)
{
    // Created in the body, once every member is initialised, because the loop is handed a
    // reference to this camera.
    m_RenderLoop = CreateRenderLoop(*this);
}

Camera::~Camera()
{
    // Torn down in the reverse of creation order: the loop goes while the shadow cache still
    // exists.
    DeleteRenderLoop(m_RenderLoop);
    DestroyShadowMapCache(m_ShadowCache);
}

void Camera::InitializeClass()
{
    // Moving the transform reaches the camera only through this message; without it the cached
    // view matrix would go stale.
    Quelt::GameObject::RegisterMessageHandler(ClassID(Camera), kTransformChanged, &Camera::TransformChangedHandler,
                                              kMessageParameterInt);
    // Data stored under the older field name still loads into the field that Transfer calls
    // "orthographic".
    RegisterAllowNameConversion("Camera", "is ortho graphic", "orthographic");
    GetOrCreateShaderKeyword("SOFTPARTICLES_ON");
    GetOrCreateShaderKeyword("QUELT_HDR_ON");
    GetOrCreateShaderKeyword("QUELT_COLORSPACE_GAMMA");
    InstallGrabPassServices();
}

void Camera::CleanupClass()
{
    RemoveGrabPassServices();
}

// Static because the message system calls a plain function. The cast relies on the handler being
// registered for Camera's class ID alone.
void Camera::TransformChangedHandler(Object* receiver, int, MessageData&)
{
    static_cast<Camera*>(receiver)->TransformChanged();
}

// Writes the fields directly instead of through the setters, so the dirty flags have to be raised
// by hand. The aspect of 1 is provisional: AwakeFromLoad recomputes it from the camera's rectangle
// while it is implicit.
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
    // Only a perspective projection needs a positive near plane; an orthographic one may start at
    // or behind the camera.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    // Must follow the near clamp, since it measures from the final near value. A perspective
    // camera loaded with near 0 and far 0 ends with near 0.01 and far 0.02.
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

// Tells whether the settings give a usable projection and a viewport that covers some of the
// target. Setters store values unchecked, so a perspective near plane of 0 set at run time is
// turned down here.
bool Camera::IsValidToRender() const
{
    const RectT<float>& r = m_NormalizedViewPortRect;
    if (r.width <= 0.00001f || r.height <= 0.00001f)
        return false;
    // The viewport has to overlap the unit square, not lie inside it: x -0.5 with width 1 passes,
    // x 1 with any width does not. Writing the test as a negated conjunction also rejects NaN, for
    // which every comparison is false.
    if (!(r.x < 1.0f && r.x + r.width > 0.0f && r.y < 1.0f && r.y + r.height > 0.0f))
        return false;
    if (!(m_NearClip < m_FarClip))
        return false;
    // The size may be negative, which flips the image, but not near zero, which would make the
    // projection divide by almost nothing.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 0.000001f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 0.000001f;
}

// A camera not yet in the manager is left out, as AddToManager will register it.
bool Camera::ShouldReregister() const
{
    return IsAddedToManager();
}

void Camera::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loaded values can change what the manager orders and groups cameras by, so a registered
    // camera is taken out and put back. Calling the manager directly, not AddToManager, keeps the
    // velocity and last position.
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
    // Motion is measured from where the camera is now, so time spent unregistered does not show up
    // as a jump in velocity.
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
    m_RenderEvents.RemoveAllCommandBuffers();
    if (RenderTexture* target = GetTargetTexture())
    {
        // Forgotten first: the camera is going and needs no notice of it.
        m_TargetTexture.SetInstanceID(0);
        target->Release();
    }
    if (!GetStereoEnabled())
        m_ShadowCache->Clear();
    CleanupRenderLoop(*m_RenderLoop);
    RemoveCameraLODData(this);
    ClearIntermediateRenderers(0);
    Super::MainThreadCleanup();
}

// The caller must supply kLayerCount (32) floats: the size comes from the member array, so exactly
// 128 bytes are read whatever the caller's array holds.
void Camera::SetLayerCullDistances(const float* distances)
{
    std::memcpy(m_LayerCullDistances, distances, sizeof(m_LayerCullDistances));
}

// The device's separation applies only while the stereo view matrices are implicit; once a script
// sets its own, the stored value is returned.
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

// Fixes the aspect: window, viewport and display changes no longer touch it until ResetAspect.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    MarkProjectionDirty();
}

// Derives the aspect from the camera's pixel rectangle, so 1920 by 1080 gives about 1.78, and a
// rectangle of zero height gives 1 instead of a division by zero. It also turns the implicit flag
// on, which is why RecomputeImplicitAspect checks that flag before calling it.
void Camera::ResetAspect()
{
    const RectT<float> rect = GetCameraRect(true);
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    m_ImplicitAspect = true;
    MarkProjectionDirty();
}

// The matrix now overrides the transform: later moves still raise the dirty flag, but only
// implicit matrices are rebuilt. The clip matrix is a product of this one and must be redone.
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

// With an implicit aspect, the shape follows the viewport: width 0.5 on a 1920 by 1080 target
// gives 960 / 1080, about 0.89.
void Camera::SetNormalizedViewportRect(const RectT<float>& rect)
{
    m_NormalizedViewPortRect = rect;
    RecomputeImplicitAspect();
}

// Converts pixels to fractions of the target. On a 1920 by 1080 target, the pixel rectangle (960,
// 0, 960, 1080) becomes (0.5, 0, 0.5, 1). The size test keeps an empty target from causing a
// division by zero.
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

// The projection does not depend on the transform, so only the view and the product are marked.
// Marking is cheap: many moves before the next read cost one rebuild.
void Camera::TransformChanged()
{
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::WindowSizeHasChanged()
{
    RecomputeImplicitAspect();
}

Shader* Camera::GetReplacementShader() const
{
    Object* object = PPtrBase::Dereference(m_ReplacementShader.GetInstanceID());
    // The stored ID is resolved on every call, so the type is checked before the cast in case it
    // names an object of another class.
    return object != nullptr && object->IsDerivedFrom(ClassID(Shader)) ? static_cast<Shader*>(object) : nullptr;
}

// Keeps the instance ID rather than the pointer, so a shader destroyed later reads back as null
// instead of dangling. The tag is stored even when the shader is null.
void Camera::SetReplacementShader(Shader* shader, const QueltStr& tag)
{
    m_ReplacementShader.SetInstanceID(shader != nullptr ? shader->GetInstanceID() : 0);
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
    // Without a graphics device there is no active texture to ask for.
    if (type == 1)
        return IsGfxDeviceCreated() ? RenderTexture::GetActive(0) : nullptr;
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

// Takes over the other camera's placement, layer and settings. Scale is copied as a local value,
// and the rotation is normalised so that accumulated rounding is not passed on.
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
    // The cached matrices travel with their dirty and implicit flags, copied below: a clean matrix
    // can be used as it is, and a dirty one is rebuilt here just as it would be in the source.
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
    // Every slot is copied, not just the count in use, so no old target of this camera stays
    // behind in the unused ones.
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
    // A camera with a target texture counts as stereo only during its own stereo render. Testing
    // the ID avoids loading the texture just to answer this.
    if (m_TargetTexture.GetInstanceID() != 0 && !m_IsRenderingStereo)
        return false;
    if (GetRenderScreen().IsStereoscopic())
        return true;
    const IVRDevice* vr = GetIVRDevice();
    // An eye mask of 0 opts the camera out of the device's stereo, but not out of a stereoscopic
    // screen, which is tested first.
    return vr != nullptr && vr->IsStereoRenderingActive() && m_TargetEye != 0;
}

void Camera::ClearIntermediateRenderers(size_t start)
{
    m_IntermediateRenderers.Clear(start);
}

// Takes the caches as they are, even when dirty. The clip matrix is left out because it can be
// rebuilt from the view and projection.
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
    // Everything derived during the temporary change is now stale. Explicit matrices survive the
    // marking, since only implicit ones are rebuilt.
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

// Writes the fields directly because SetFov and SetAspect would clear the implicit flags being put
// back. Field of view and aspect feed the projection, hence the dirty mark at the end.
void Camera::SetTemporarySettings(const CameraTemporarySettings& settings)
{
    m_RenderingPath = settings.renderingPath;
    m_FieldOfView = settings.fieldOfView;
    m_Aspect = settings.aspect;
    m_ImplicitFieldOfView = settings.implicitFieldOfView;
    m_ImplicitAspect = settings.implicitAspect;
    MarkProjectionDirty();
}
