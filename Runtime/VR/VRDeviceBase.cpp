/*
 * Holds the behaviour the VR devices share, and the stereo and split devices built on it. Setters
 * store a value and then call a virtual hook, which lets a device react to the change. For each
 * stereo camera, BeginStereoRendering keeps the camera and runs the device's hook, which prepares
 * matrices for the later target and matrix calls. The split device adds one pooled texture per
 * eye: fetched at the first stereo camera, drawn side by side in EndFrame and then given back to
 * the pool.
 */
#include "Runtime/VR/VRDeviceBase.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Blit.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRModule.h"
#include "Runtime/VR/VRSplashScreen.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <algorithm>
#include <cmath>

namespace
{
// Type names, then the command-line option's name and the fallback.
const char* const kVRDeviceNames[8] = {"none",     "stereo",   "split",  "oculus",
                                       "morpheus", "hololens", "vrmode", "unknown"};
// The type is the index into the table. A seventh type would land on "vrmode" and push "unknown"
// off index 7, which GetVRDeviceTypeName uses.
static_assert(kVRDeviceTypeCount == 6, "six device names before the option name");

const char kVRNotSupported[] =
    "Virtual Reality is not supported in this project. Enable Virtual Reality Supported in Player Settings.";

bool VirtualRealitySupported()
{
    // Without player settings VR counts as unsupported, so SetEnabled(true) is refused with a
    // warning.
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetVirtualRealitySupported();
}
} // namespace

const char* GetVRDeviceTypeName(int type)
{
    if (type >= 0 && type < kVRDeviceTypeCount)
        return kVRDeviceNames[type];
    // Type 6 gives "unknown" and not entry 6, which is the option's name. Negative types end here
    // too.
    return kVRDeviceNames[7];
}

VRCameraTracking::VRCameraTracking()
{
    // Inside the constructor this runs the base version, even for a derived class whose own
    // members don't exist yet.
    Reset();
}

void VRCameraTracking::Reset()
{
    for (int node = 0; node < 4; ++node)
    {
        m_NodePositions[node] = Vector3f(0.0f, 0.0f, 0.0f);
        m_NodeRotations[node] = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

Vector3f VRCameraTracking::GetNodePosition(int node) const
{
    // Node numbers come straight from scripts, so anything outside 0 to 3 gets the untracked pose
    // instead of reading past the array.
    if (node < 0 || node > 3)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return m_NodePositions[node];
}

Quaternionf VRCameraTracking::GetNodeRotation(int node) const
{
    if (node < 0 || node > 3)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return m_NodeRotations[node];
}

VRDeviceBase::VRDeviceBase(VRCameraTracking* tracking) : m_Tracking(tracking) {}

VRDeviceBase::~VRDeviceBase()
{
    // The device owns both the splash and the tracking object it was built with.
    DeleteSplash();
    QUELT_DELETE(m_Tracking, kMemVR);
}

bool VRDeviceBase::ShouldShowSplash() const
{
    return VRSplashWanted();
}

void VRDeviceBase::StartSplash()
{
    if (m_Splash != nullptr)
        return;
    m_Splash = QUELT_NEW(VRSplashScreen, kMemVR)(true, 4.5, ColorRGBAf(0.3019608f, 0.3019608f, 0.3019608f, 0.0f),
                                                 Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
}

void VRDeviceBase::DeleteSplash()
{
    if (m_Splash != nullptr)
        QUELT_DELETE(m_Splash, kMemVR);
    // The null lets StartSplash make a new splash and makes a second delete harmless, such as the
    // one in the destructor.
    m_Splash = nullptr;
}

void VRDeviceBase::BeginFrame()
{
    // Set when the device view is switched off. One clear removes the last picture shown there;
    // after that frames go on without it.
    if (!m_ClearPending)
        return;
    if (IsGfxDeviceCreated())
        GetGfxDevice().Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f),
                             1.0f, 0);
    m_ClearPending = false;
}

void VRDeviceBase::ReloadDevice()
{
    // Asks for the type that is already loaded; the true tells this apart from a script's request.
    RequestVRDeviceType(GetDeviceType(), true);
}

void VRDeviceBase::NotifyScreenChanged()
{
    MarkVRScreenChanged();
}

void VRDeviceBase::BeginStereoRendering(Camera& camera)
{
    // Stored before the hook runs, because the devices' hooks read the camera from this member.
    m_StereoCamera = &camera;
    OnBeginStereoRendering();
}

Vector3f VRDeviceBase::GetLocalPosition(int node) const
{
    if (m_Tracking == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return m_Tracking->GetNodePosition(node);
}

Quaternionf VRDeviceBase::GetLocalRotation(int node) const
{
    if (m_Tracking == nullptr)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return m_Tracking->GetNodeRotation(node);
}

void VRDeviceBase::SetEnabled(bool enabled)
{
    // Turning VR off is always allowed.
    if (enabled && !VirtualRealitySupported())
    {
        WarningString(kVRNotSupported);
        return;
    }
    if (enabled == m_Enabled)
        return;
    // Stored before the hook, which reads it and may even take it back: the Oculus device sets it
    // to false again when no headset is present.
    m_Enabled = enabled;
    OnEnabledChanged();
}

void VRDeviceBase::SetShowDeviceView(bool show)
{
    if (show == m_ShowDeviceView)
        return;
    m_ShowDeviceView = show;
    OnShowDeviceViewChanged();
}

// NaN keeps the current scale, so the difference below is 0 and nothing happens. A scale of 10 is
// stored as 4, and 0 as 0.01.
void VRDeviceBase::SetRenderScale(float scale)
{
    // Clamped on store, not only when sent: a scale the headset refused
    // would otherwise reach it whole at its next initialisation.
    scale = std::isnan(scale) ? m_RenderScale : std::min(4.0f, std::max(0.01f, scale));
    // Compared after clamping: asking for 10 while the scale is 4 changes nothing and spares the
    // hook, which on the Oculus device rebuilds the eye textures.
    if (std::fabs(m_RenderScale - scale) <= 1e-6f)
        return;
    m_RenderScale = scale;
    OnRenderScaleChanged();
}

void VRDeviceBase::OnEnabledChanged()
{
    if (!m_Enabled)
        OnResetTracking();
}

void VRDeviceBase::OnShowDeviceViewChanged()
{
    // The clear waits for the next BeginFrame; switching the view on needs none.
    if (!m_ShowDeviceView)
        m_ClearPending = true;
}

void VRDeviceBase::OnActivate()
{
    // Set directly, not through the setter, so no change hook runs on activation.
    m_ShowDeviceView = true;
    OnResetTracking();
}

void VRDeviceBase::OnResetTracking()
{
    if (m_Tracking != nullptr)
        m_Tracking->Reset();
}

void VRDeviceStereo::OnBeginStereoRendering()
{
    // Relies on BeginStereoRendering having stored the camera; there is no null check here.
    Camera& camera = *m_StereoCamera;
    const float separation = camera.GetStereoSeparation();
    for (int eye = 0; eye < 2; ++eye)
    {
        m_Projection[eye] = camera.GetProjectionMatrix();
        // Element 12 is the x translation of the column-major view matrix. With a separation of
        // 0.064 the left eye's view moves the world by +0.032 and the right eye's by -0.032, the
        // same as moving the eyes apart the other way.
        m_View[eye] = camera.GetWorldToCameraMatrix();
        // Eye 0 moves by +s/2, eye 1 by -s/2.
        m_View[eye][12] += float(2 * eye - 1) * 0.5f * -separation;
    }
}

void VRDeviceStereo::OnEndStereoRendering()
{
    if (m_StereoCamera != nullptr && m_StereoCamera->GetStereoMirrorMode())
        WarningString("StereoMirrorMode not yet supported with Stereo renderer.");
}

void VRDeviceStereo::SetStereoTarget(int eye)
{
    if (IsGfxDeviceCreated())
        GetGfxDevice().SetStereoTarget(eye);
}

void VRDeviceStereo::GetStereoViewMatrix(int eye, Matrix4x4f& out) const
{
    // Any eye other than 1 reads the left matrix, which keeps the index inside the array.
    out = m_View[eye == 1 ? 1 : 0];
}

void VRDeviceStereo::GetStereoProjectionMatrix(int eye, Matrix4x4f& out) const
{
    out = m_Projection[eye == 1 ? 1 : 0];
}

void VRDeviceStereo::GetStereoCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) const
{
    // Without a camera the three outputs stay untouched, so the caller must have set them.
    if (m_StereoCamera == nullptr)
        return;
    const Camera& camera = *m_StereoCamera;
    const float s = camera.GetStereoSeparation();
    const float fov = camera.GetFov();
    view = camera.GetWorldToCameraMatrix();
    separation = -s;
    // The angle expression turns half the field of view from degrees into radians. The view shifts
    // by -k in z and both clip planes by +k, so the planes stay where the camera itself has them.
    const float k = (-s * 0.5f) / std::tan(fov * 0.5f / 360.0f * 2.0f * float(M_PI));
    view[14] -= k;
    projection.SetPerspective(fov, camera.GetAspect(), camera.GetNear() + k, camera.GetFar() + k);
}

bool VRDeviceStereo::GetActive() const
{
    return GetScreenManager().IsStereoscopic();
}

void VRDeviceSplit::BeginFrame()
{
    VRDeviceBase::BeginFrame();
    // Only forgets the pointers; giving the textures back is EndFrame's work. Null makes the
    // frame's first stereo camera fetch new ones.
    m_EyeTextures[0] = nullptr;
    m_EyeTextures[1] = nullptr;
}

void VRDeviceSplit::OnBeginStereoRendering()
{
    // Fills the eye matrices first, so they are valid even when no texture can be had below.
    VRDeviceStereo::OnBeginStereoRendering();
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr || !IsGfxDeviceCreated())
        return;
    const IRenderScreen& screen = GetRenderScreen();
    const GfxDevice& device = GetGfxDevice();
    // The frame's first stereo camera settles the format for both eyes: later cameras find the
    // textures in place and draw into the same pair.
    const int format = m_StereoCamera->GetHDR() ? device.GetDefaultHDRRTFormat() : device.GetDefaultRTFormat();
    const PlayerSettings* settings = GetPlayerSettings();
    // Read/write 1 is linear; 0 the default of the colour space.
    const int readWrite = settings != nullptr && settings->GetDesiredColorSpace() == 1 ? 1 : 0;
    for (RenderTexture*& texture : m_EyeTextures)
        if (texture == nullptr)
            texture =
                pool->GetTempBuffer(screen.GetWidth(), screen.GetHeight(), kDepthFormat24, format, 0, readWrite, 1);
}

void VRDeviceSplit::SetStereoTarget(int eye)
{
    RenderTexture* texture = GetEyeTexture(eye);
    if (texture == nullptr || m_StereoCamera == nullptr)
        return;
    if (!texture->IsCreated())
        texture->Create();
    m_StereoCamera->SetTargetTexture(texture);
}

void VRDeviceSplit::OnEndStereoRendering()
{
    if (m_StereoCamera == nullptr || !m_StereoCamera->GetStereoMirrorMode())
        return;
    // Mirror mode copies the left eye's finished picture over the right eye's.
    if (m_EyeTextures[0] != nullptr && m_EyeTextures[1] != nullptr)
        if (Quelt::Material* copy = GetBlitCopyMaterial())
            BlitWithMaterial(m_EyeTextures[0], m_EyeTextures[1], copy, -1, true, -1, Vector2f(1.0f, 1.0f),
                             Vector2f(0.0f, 0.0f));
}

// Both eyes side by side on the back buffer, left on the left half, each
// through every pass of the copy material.
void VRDeviceSplit::EndFrame()
{
    Quelt::Material* material = GetBlitCopyMaterial();
    if (material == nullptr || !IsGfxDeviceCreated())
        return;
    static const ShaderLang::FastPropertyName kMainTex("_MainTex");
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(nullptr);
    // With conversion off, the eye textures' values reach the back buffer unchanged. The old
    // setting is put back after both eyes.
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    for (int eye = 0; eye < 2; ++eye)
    {
        RenderTexture* texture = m_EyeTextures[eye];
        // An eye without a texture leaves its half of the screen as it was.
        if (texture == nullptr)
            continue;
        const bool hasMainTex = material->HasProperty(kMainTex);
        if (hasMainTex)
        {
            material->SetTexture(kMainTex, texture);
            material->SetTextureScaleAndOffset(kMainTex, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        }
        {
            // Scoped to one eye: the destructor restores the matrices that the unit projection
            // replaces.
            GfxDeviceMatrixState savedMatrices(device);
            LoadUnitOrthoProjection(-1.0f, 100.0f, false, device);
            // Eye 0 covers x from 0 to 0.5, eye 1 from 0.5 to 1, over the full height.
            const float left = 0.5f * float(eye);
            const float right = left + 0.5f;
            // v runs 1 at the bottom for a texture stored upside down.
            const bool flipped = texture->GetTexelSizeY() < 0.0f;
            const float bottom = flipped ? 1.0f : 0.0f;
            const float top = flipped ? 0.0f : 1.0f;
            ShaderPassContext& context = CreateSharedPassContext();
            for (int pass = 0; pass < material->GetPassCount(); ++pass)
            {
                const ChannelAssigns* channels = material->SetPassSlow(pass, context, 0, true);
                // Without channel assignments there is nothing to draw this pass with; the
                // remaining passes still run.
                if (channels == nullptr)
                    continue;
                device.ImmediateBegin(kPrimitiveQuads, channels);
                device.ImmediateColor(1, 1, 1, 1);
                device.ImmediateTexCoordAll(0, bottom, 0);
                device.ImmediateVertex(left, 0, 0.1f);
                device.ImmediateTexCoordAll(0, top, 0);
                device.ImmediateVertex(left, 1, 0.1f);
                device.ImmediateTexCoordAll(1, top, 0);
                device.ImmediateVertex(right, 1, 0.1f);
                device.ImmediateTexCoordAll(1, bottom, 0);
                device.ImmediateVertex(right, 0, 0.1f);
                device.ImmediateEnd();
            }
        }
        // The copy material is shared, so it must not keep pointing at a texture that goes back to
        // the pool below.
        if (hasMainTex)
            material->SetTexture(kMainTex, nullptr);
    }
    device.SetSRGBWrite(sRGBWrite);
    RenderBufferManager* pool = GetRenderBufferManager();
    for (RenderTexture*& texture : m_EyeTextures)
    {
        if (texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
}
