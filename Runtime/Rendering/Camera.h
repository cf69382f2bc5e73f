#pragma once
// Camera: the behaviour through which the world is seen. It holds its
// projection settings, its viewport, what it clears, the layers it draws,
// its render order and where it renders (a render texture, explicit colour
// and depth buffers, a display), and owns its shadow map cache. Matrices are
// cached: a setter marks what it invalidates dirty and the getters rebuild
// implicit ones on the next read. Main thread only.

#include "Runtime/GfxDevice/RenderEventsContext.h"
#include "Runtime/Rendering/ScriptingRenderBuffer.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/IntermediateRenderers.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/IRaycast.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

class CullResults;
class IndexList;
class RenderTexture;
class ShadowMapCache;
struct RenderLoop;
struct ImageFilter;
class Shader;
class Texture;
struct AABB;
struct SceneNode;
struct MessageData;

// A caller's own test over a block's slice of survivors (the culling's).
typedef void (*CustomCullFunc)(const SceneNode* nodes, const AABB* bounds, IndexList& list, void* userData);

// World-to-camera, projection and position of one render.
struct CameraRenderingParams
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
};

class Camera;

// What one culling is asked to do.
struct CameraCullingParameters
{
    enum
    {
        kCullEvenWhenDisabled = 1,
        kCullOcclusion = 2,
        kCullLightsAndShadows = 4
    };
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int replacementTagID = -1;
    int cullingFlags = 0;
};

// Render flags of Render, StandaloneRender and the render set-up.
enum
{
    kRenderFlagStandalone = 1,
    kRenderFlagSetupViewportAndTarget = 2,
    kRenderFlagPrepareImageFilters = 4,
    kRenderFlagDontRestoreRenderState = 8,
    kRenderFlagUseImageFilterActiveTexture = 0x10,
    kRenderFlagReplacementShader = 0x20,
    kRenderFlagKeepIntermediateRenderers = 0x40,
    kRenderFlagDontCopyTargetToEffectSource = 0x80
};

struct CullingParameters;
struct ShaderPassContext;

// Rendering path, field of view and aspect with their implicit flags, put
// back after a temporary change.
struct CameraTemporarySettings
{
    int renderingPath = -1;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
    bool implicitFieldOfView = true;
    bool implicitAspect = true;
};

const int kMaxCameraColorBuffers = 8;
const int kLayerCount = 32;
const int kRenderCameraEventCount = 23;

class Camera : public Behaviour
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(Camera, Behaviour, ClassIDType(20), "Camera")
public:
    // The matrices a temporary change of view or projection puts back.
    struct MatrixState
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f projection;
        Matrix4x4f skyboxProjection;
        bool implicitWorldToCamera = true;
        bool implicitProjection = true;
        bool implicitSkyboxProjection = true;
    };
    enum ClearMode
    {
        kSkybox = 1,
        kSolidColor = 2,
        kDepthOnly = 3,
        kDontClear = 4
    };
    enum OpaqueSortMode
    {
        kOpaqueSortDefault = 0,
        kOpaqueSortFrontToBack = 1,
        kOpaqueSortNoDistanceSort = 2
    };
    enum TransparencySortMode
    {
        kTransparencySortDefault = 0,
        kTransparencySortPerspective = 1,
        kTransparencySortOrthographic = 2
    };

    Camera(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Camera() override;

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void MainThreadCleanup() override;

    bool IsValidToRender() const;

    // Plain accessors.
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    bool GetOrthographic() const { return m_Orthographic; }
    const RectT<float>& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    float GetDepth() const { return m_Depth; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    unsigned GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(int flags) { m_ClearFlags = unsigned(flags); }
    unsigned GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(unsigned mask) { m_CullingMask.m_Bits = mask; }
    unsigned GetEventMask() const { return m_EventMask; }
    void SetEventMask(unsigned mask) { m_EventMask = mask; }
    bool GetUseOcclusionCulling() const { return m_OcclusionCulling; }
    void SetUseOcclusionCulling(bool use) { m_OcclusionCulling = use; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    bool IsImplicitWorldToCameraMatrix() const { return m_ImplicitWorldToCameraMatrix; }
    bool IsImplicitProjectionMatrix() const { return m_ImplicitProjectionMatrix; }
    bool IsImplicitSkyboxProjectionMatrix() const { return m_ImplicitSkyboxProjectionMatrix; }
    bool IsImplicitAspect() const { return m_ImplicitAspect; }
    bool IsImplicitFieldOfView() const { return m_ImplicitFieldOfView; }
    bool IsImplicitStereoViewMatrix() const { return m_ImplicitStereoViewMatrices; }
    bool IsImplicitStereoProjectionMatrix() const { return m_ImplicitStereoProjectionMatrices; }
    RenderSurfaceHandle GetTargetColorBuffer() const { return m_TargetColorBuffers[0]; }
    RenderSurfaceHandle GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    int GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float* distances);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    int GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    void SetOpaqueSortMode(int mode) { m_OpaqueSortMode = mode; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int mode) { m_TransparencySortMode = mode; }
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }
    unsigned GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(unsigned mode) { m_DepthTextureMode = mode; }
    bool GetClearStencilAfterLightingPass() const { return m_ClearStencilAfterLightingPass; }
    void SetClearStencilAfterLightingPass(bool clear) { m_ClearStencilAfterLightingPass = clear; }
    bool GetStereoMirrorMode() const { return m_StereoMirrorMode; }
    void SetStereoMirrorMode(bool mirror) { m_StereoMirrorMode = mirror; }
    void SetStereoSeparation(float separation) { m_StereoSeparation = separation; }
    float GetStereoSeparation() const;
    float GetStereoConvergence() const { return m_StereoConvergence; }
    void GetTemporarySettings(CameraTemporarySettings& out) const;
    void SetTemporarySettings(const CameraTemporarySettings& settings);
    void SetStereoConvergence(float convergence) { m_StereoConvergence = convergence; }
    int GetTargetDisplay() const { return m_TargetDisplay; }
    unsigned GetTargetEye() const { return m_TargetEye; }
    void SetTargetEye(unsigned eye) { m_TargetEye = eye; }
    int GetCameraType() const { return m_CameraType; }
    void SetCameraType(int type) { m_CameraType = type; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetUsingHDR() const { return m_UsingHDR; }
    int GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    bool IsCurrentlyRendering() const { return m_IsRendering; }
    // One-frame renderers only this camera draws.
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    ShadowMapCache& GetShadowMapCache() { return *m_ShadowCache; }
    RenderLoop& GetRenderLoop() { return *m_RenderLoop; }
    // The image effects of the camera's render loop.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);

    // Setters that invalidate cached matrices.
    void SetFov(float fov);
    void ResetFieldOfView();
    void SetNear(float value);
    void SetFar(float value);
    void SetOrthographicSize(float value);
    void SetOrthographic(bool value);
    void SetAspect(float aspect);
    void ResetAspect();
    void SetWorldToCameraMatrix(const Matrix4x4f& m);
    void ResetWorldToCameraMatrix();
    void SetProjectionMatrix(const Matrix4x4f& m);
    void ResetProjectionMatrix();
    void SetStereoViewMatrices(const Matrix4x4f& left, const Matrix4x4f& right);
    void ResetStereoViewMatrices();
    void SetStereoProjectionMatrices(const Matrix4x4f& left, const Matrix4x4f& right);
    void ResetStereoProjectionMatrices();
    void SetNormalizedViewportRect(const RectT<float>& rect);
    void SetScreenViewportRect(const RectT<float>& pixelRect);
    void SetTargetDisplay(int display);
    void SetDepth(float depth);
    void TransformChanged();
    void WindowSizeHasChanged();

    // Null while the camera renders to the screen; loaded on demand.
    RenderTexture* GetTargetTexture() const;
    int GetTargetTextureInstanceID() const { return m_TargetTexture.GetInstanceID(); }
    // The texture's surfaces, or the back buffer's for null; moves the
    // camera between the render manager's on- and off-screen lists.
    void SetTargetTexture(RenderTexture* texture);
    void SetTargetBuffers(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                          RenderTexture* const* textures);
    void SetTargetTextureBuffers(RenderTexture* texture, int count, const RenderSurfaceHandle* colors,
                                 RenderSurfaceHandle depth, RenderTexture* const* textures);
    // A texture's surfaces are going away.
    void OnRenderSurfaceDestroyed(RenderSurfaceBase* surface, RenderTexture* texture);

    // Null when none is set or it is gone.
    Shader* GetReplacementShader() const;
    void SetReplacementShader(Shader* shader, const QueltStr& tag);
    void ResetReplacementShader();
    const QueltStr& GetReplacementTag() const { return m_ReplacementTag; }
    const QueltStr& GetReplacementShaderTag() const { return m_ReplacementTag; }

    // Null outside 0 to 14 other than the two named types.
    RenderTexture* GetBuiltinRenderTexture(int type) const;
    // The command buffers of the camera's render events.
    RenderEventsContext& GetRenderEvents() { return m_RenderEvents; }
    // Runs the buffers of that event.
    void InvokeRenderEventCB(int event, ShaderPassContext& context)
    {
        m_RenderEvents.ExecuteCommandBuffers(event, context);
    }
    bool GetShouldUseOpaqueDepthSorting() const;

    void CopyFrom(const Camera& other);

    void SaveMatrixState(MatrixState& state) const;
    // Marks every cached matrix dirty.
    void RestoreMatrixState(const MatrixState& state);

    // Scripts' target buffers: checked for a mix of texture and screen
    // buffers and for one size, else an error and the old targets stay.
    void SetTargetBuffersScript(int count, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer* depth);
    // Binds where the camera renders; true when colour target 0 is the
    // back buffer.
    bool ApplyRenderTexture();

    // Geometry.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    void GetClipToWorldMatrix(Matrix4x4f& out) const;
    void GetImplicitProjectionMatrix(float zNear, Matrix4x4f& out) const;
    void GetImplicitProjectionMatrix(float zNear, float zFar, Matrix4x4f& out) const;
    void GetSkyboxProjectionMatrix(float zNear, Matrix4x4f& out) const;
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    float GetFov() const;
    float GetAspect() const;
    Matrix4x4f GetStereoViewMatrix(int eye) const;
    Matrix4x4f GetStereoProjectionMatrix(int eye) const;
    CameraRenderingParams ExtractCameraRenderingParams() const;
    Vector3f GetPosition() const;

    RectT<float> GetCameraRect(bool zeroOrigin) const;
    RectT<float> GetScreenViewportRect() const { return GetCameraRect(true); }
    RectT<float> GetPhysicalViewportRect() const { return GetCameraRect(false); }
    RectT<int> GetScreenViewportRectInt() const { return RoundRectToInt(GetCameraRect(true)); }
    RectT<float> GetRenderRectangle() const;
    // The camera's target rectangle (always at 0, 0).
    RectT<float> GetTargetRect() const;

    Vector3f ScreenToViewportPoint(const Vector3f& p) const;
    Vector3f ViewportToScreenPoint(const Vector3f& p) const;
    Vector3f WorldToScreenPoint(const Vector3f& p, bool* ok = nullptr) const;
    Vector3f WorldToViewportPoint(const Vector3f& p) const;
    Vector3f ScreenToWorldPoint(const Vector3f& p) const;
    Vector3f ViewportToWorldPoint(const Vector3f& p) const;
    Vector3f ViewportToCameraPoint(const Vector3f& p) const;
    Ray ScreenPointToRay(const Vector2f& p) const;
    Ray ViewportPointToRay(const Vector2f& p) const;
    float CalculateFarPlaneWorldSpaceLength() const;
    float CalculateNearPlaneWorldSpaceLength() const;
    void CalculateFrustumPlanes(Plane* planes, const Matrix4x4f& worldToClip, float farDistance, float& baseFar,
                                bool useTransform) const;
    void CalculateFarCullDistances(float* out, float baseFar) const;
    // The far plane, or the quality level's shadow distance when nearer.
    float CalculateShadowDistance() const;
    // Shadows can be drawn at all and no oblique near plane clips them.
    bool CalculateCanDoShadows() const;
    // How far along the shadow distance a stable-fit culling sphere sits.
    float GetShadowSphereOffsetFraction() const;
    // False (nothing written) unless the quality level asks for stable fit.
    bool CalculateShadowCullSphere(Vector3f& center, float& radius) const;
    // Where the shadow fade is measured from (type 1: the stable-fit
    // sphere's centre, type 0: the camera), the shadow distance and the
    // radius at which the fade ends.
    void GetShadowFadeCenterAndType(Vector4f& centerAndType, float& shadowDistance, float& fadeRadius) const;
    // The full-screen quad a screen-space shadow mask is collected with:
    // each corner's normal is the camera-space ray to the far plane.
    void DrawScreenSpaceShadowQuad(GfxDevice& device, const ChannelAssigns* channels) const;

    // The device's world and projection matrices for the skybox.
    void SetupSkyboxMatrices(GfxDevice& device) const;
    void SetupStereoSkyboxMatrices(GfxDevice& device) const;

    // Stereo: the eyes rendered are begin up to but excluding end.
    int GetStereoEyeBegin() const;
    int GetStereoEyeEnd() const;
    bool IsSingleCullStereoCamera() const;
    bool IsSingleRenderStereoCamera() const { return false; }
    // Makes the eye's view and projection the camera's explicit ones.
    CameraRenderingParams ExtractStereoCameraRenderingParams(int eye);

    // Culling and rendering as the render manager drives them.
    void Cull(CullResults& results);
    void StandaloneCull(Shader* replacementShader, const QueltStr& tag, CullResults& results);
    void CustomCull(const CameraCullingParameters& params, CullResults& results);
    // The culling set-up: occlusion buffers, parameters and the values the
    // results record; the renderer groups; the LOD selection data.
    static void PrepareCullingParameters(const CameraCullingParameters& params, int renderingPath,
                                         CullResults& results);
    static void PrepareCullingParametersRendererArrays(const CameraCullingParameters& params, CullResults& results);
    static void PrepareLODCullingData(CullResults& results, const Camera* camera);
    // The camera's frustum, layer mask and per-layer culling.
    void CalculateCullingParameters(CullingParameters& out) const;
    // The same from a given plane set, without per-layer culling.
    void CalculateCustomCullingParameters(CullingParameters& out, const Plane* planes, int count) const;

    // Render set-up.
    int CalculateRenderingPath() const;
    bool CalculateUsingHDR() const;
    std::vector<QueltStr> GetHDRWarnings() const;
    bool CalculateNeedsToRenderIntoRT() const;
    int CalculateAntiAliasingForRT() const;
    bool GetUsesScreenForCompositing(bool intoTexture) const;
    // The built-in camera values the shaders read.
    void SetCameraShaderProps(ShaderPassContext& context, const CameraRenderingParams& params);
    // Clear flags 1 clears by the skybox when there is one; the colour is
    // the background colour in the active colour space.
    void Clear();
    void ClearNoSkybox(bool colorOnly);
    void RenderSkybox();
    // The colour the clears use: linear in linear colour space.
    ColorRGBAf GetClearColor() const;
    void Render(CullResults& results, int flags);
    // The render loop, the post-render messages and the state after them.
    void DoRender(CullResults& results, int flags);
    // The render's temporaries back to their pools: the loop's and the grab
    // passes', the depth textures; the shadow maps unless rendering stereo.
    void CleanupAfterRendering(const CullResults* results);
    void RenderStereo(int flags);
    // Scripts' render outside the camera loop.
    void StandaloneRender(unsigned flags, Shader* replacementShader, const QueltStr& tag);
    // Makes the camera current and binds its target, viewport and matrices.
    void StandaloneSetup();
    // Renders the faces in the mask (bit i: face i) from the camera's
    // position into a readable Cubemap (read back into its pixels) or a
    // cube render texture; the callback, when given, chooses the visible
    // nodes of each face. False, after an error for a wrong texture, when
    // nothing could be rendered. The camera's settings come back as they
    // were.
    bool StandaloneRenderToCubemap(Texture* texture, int faceMask, CustomCullFunc callback = nullptr,
                                   void* userData = nullptr);
    // Binds the target and viewport (flag 2) and loads the matrices; the
    // camera's shader values and keywords join with the render set-up.
    void SetupRender(const CameraRenderingParams& params, int flags);
    bool GetStereoEnabled() const;
    void ClearIntermediateRenderers(size_t start = 0);

    // Depth textures: chosen by the depth texture mode, the path and the
    // device, rendered before the camera's loop and returned to the pool
    // after it.
    void UpdateDepthTextures(const CullResults& results);
    void RenderDepthTexture(const CullResults& results, ShaderPassContext& context);
    void RenderDepthNormalsTexture(const CullResults& results, ShaderPassContext& context);
    void CleanupDepthTextures();
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    static void TransformChangedHandler(Object* receiver, int messageID, MessageData& data);

private:
    RenderEventsContext m_RenderEvents{kCameraRenderEventCount};
    void MarkProjectionDirty()
    {
        m_DirtyProjectionMatrix = true;
        m_DirtyWorldToClipMatrix = true;
    }
    void MarkAllDirty()
    {
        m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
        m_DirtySkyboxProjectionMatrix = true;
    }
    void RecomputeImplicitAspect()
    {
        if (m_ImplicitAspect)
            ResetAspect();
    }
    bool ShouldReregister() const;
    void UpdateVelocity();
    bool UnprojectScreenPoint(const Vector3f& p, Vector3f& out) const;
    void ResetTargetToBackBuffer();

    mutable Matrix4x4f m_WorldToCameraMatrix;
    // The last inverse handed out and the matrix it inverts (culling, the
    // shadow sphere and the shader values each ask for it every frame).
    mutable Matrix4x4f m_CameraToWorldMatrix;
    mutable Matrix4x4f m_CameraToWorldSource;
    mutable bool m_HasCameraToWorldMatrix = false;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    mutable Matrix4x4f m_SkyboxProjectionMatrix;
    mutable float m_FieldOfView = 60.0f;
    mutable Matrix4x4f m_StereoViewMatrices[2];
    mutable Matrix4x4f m_StereoProjectionMatrices[2];
    ShadowMapCache* m_ShadowCache = nullptr;
    RenderLoop* m_RenderLoop = nullptr;
    PPtr<RenderTexture> m_TargetTexture;
    RenderSurfaceHandle m_TargetColorBuffers[kMaxCameraColorBuffers];
    int m_TargetColorBufferCount = 1;
    RenderSurfaceHandle m_TargetDepthBuffer;
    RenderTexture* m_TargetBufferTextures[kMaxCameraColorBuffers] = {};
    RenderTexture* m_CurrentTargetTexture = nullptr;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    int m_TargetDisplay = 0;
    unsigned m_TargetEye = 3;
    // Not stored: set by scripts at run time.
    PPtr<Shader> m_ReplacementShader;
    QueltStr m_ReplacementTag;
    IntermediateRenderers m_IntermediateRenderers;
    unsigned m_ClearFlags = kSkybox;
    ColorRGBAf m_BackGroundColor;
    RectT<float> m_NormalizedViewPortRect{0.0f, 0.0f, 1.0f, 1.0f};
    BitField m_CullingMask{0xFFFFFFFFu};
    unsigned m_EventMask = 0xFFFFFFFFu;
    float m_Depth = 0.0f;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize = 5.0f;
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    int m_RenderingPath = -1;
    float m_LayerCullDistances[kLayerCount] = {};
    float m_Aspect = 1.0f;
    int m_OpaqueSortMode = kOpaqueSortDefault;
    int m_TransparencySortMode = kTransparencySortDefault;
    unsigned m_DepthTextureMode = 0;
    mutable bool m_DirtyWorldToCameraMatrix = true;
    mutable bool m_DirtyProjectionMatrix = true;
    mutable bool m_DirtyWorldToClipMatrix = true;
    mutable bool m_DirtySkyboxProjectionMatrix = true;
    bool m_ImplicitWorldToCameraMatrix = true;
    bool m_ImplicitProjectionMatrix = true;
    bool m_ImplicitSkyboxProjectionMatrix = true;
    bool m_ImplicitStereoViewMatrices = true;
    bool m_ImplicitStereoProjectionMatrices = true;
    bool m_ImplicitAspect = true;
    bool m_ImplicitFieldOfView = true;
    bool m_Orthographic = false;
    bool m_OcclusionCulling = true;
    bool m_LayerCullSpherical = false;
    bool m_HDR = false;
    bool m_UsingHDR = false;
    bool m_IsRendering = false;
    bool m_IsRenderingStereo = false;
    bool m_IsCulling = false;
    bool m_ClearStencilAfterLightingPass = false;
    float m_StereoSeparation = 0.022f;
    float m_StereoConvergence = 10.0f;
    int m_CameraType = 1;
    bool m_StereoMirrorMode = false;
};

template <class TransferFunction> void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags", kSettingFieldFlag);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", kSettingFieldFlag);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", kSettingFieldFlag);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
}
