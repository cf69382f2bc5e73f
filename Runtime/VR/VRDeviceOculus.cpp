/*
 * Drives an Oculus headset through a plug-in loaded at run time, whose functions sit in one shared
 * table. Initialize fills the table; activation then starts the plug-in and creates the eye
 * textures. In a frame, BeginFrame raises the frame index, OnBeginStereoRendering waits for the
 * previous frame's end and moves the cameras to the head pose, and EndFrame submits the frame and
 * leaves a fence behind. Plug-in work that touches graphics is queued as numbered events and
 * carried out by the RenderThread methods, so the main thread has to wait on a fence before it
 * relies on their outcome.
 */
#include "Runtime/VR/VRDeviceOculus.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Rotations.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11DeviceServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Textures/Blit.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Empty means that the player's real data folder is used.
QueltStr gPluginDataFolderForTests;

const char kCapsWarning[] = "Could not set Oculus caps. VR disabled.";

// The plug-in's log: levels 0 and 1 are ordinary lines, others warnings.
void OVRLog(int level, const char* message)
{
    // The plug-in calls this through the pointer given to its Initialize, so the message is
    // checked before use.
    if (message == nullptr)
        return;
    if (level == 0 || level == 1)
        LogString(message);
    else
        WarningString(message);
}

// The graphics API code the plug-in is initialised with.
int OVRGraphicsAPI(int renderer)
{
    // The codes matter again in RenderThreadEvent, where 1, 3 and 5 decide which caps are set. A
    // renderer that isn't listed gives 0.
    switch (renderer)
    {
    case kGfxRendererOpenGL:
    case kGfxRendererOpenGLCore:
        return 1;
    case kGfxRendererD3D9:
        return 3;
    case kGfxRendererD3D11:
        return 5;
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
        return 2;
    default:
        return 0;
    }
}

// Plug-in access to the real device: the device forgets its cached state on
// both sides of the calls.
class PluginEventBracket
{
public:
    PluginEventBracket()
    {
        if (IsGfxDeviceCreated())
            GetRealGfxDevice().InvalidateState();
    }
    // Runs on early returns as well, for example when the plug-in fails to start, so cached state
    // never outlives the plug-in's own changes.
    ~PluginEventBracket()
    {
        if (IsGfxDeviceCreated())
            GetRealGfxDevice().InvalidateState();
    }
    PluginEventBracket(const PluginEventBracket&) = delete;
    PluginEventBracket& operator=(const PluginEventBracket&) = delete;
};

bool HeadsetPlaying()
{
    return Quelt::GameObject::IsWorldPlaying() && GetPlayerPause() == 0;
}

void WaitForHeadsetCommands()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    // Blocks until the commands queued before this fence have run. Callers need it before they
    // read plug-in status that a queued event changes.
    device.WaitOnCPUFence(device.InsertCPUFence());
}

PlayerSettings* HeadsetPlayerSettings()
{
    return GetPlayerSettings();
}
} // namespace

void SetVRPluginDataFolderForTests(const QueltStr& folder)
{
    gPluginDataFolderForTests = folder;
}

QueltStr GetVRPluginDataFolder()
{
    if (!gPluginDataFolderForTests.empty())
        return gPluginDataFolderForTests;
    // The data folder's search needs the file system; without one there is
    // no folder to load from.
    return IsFileSystemCreated() ? GetDataFolder() : QueltStr();
}

// ---- tracking ---------------------------------------------------------------

void OculusCameraTracking::UpdatePoses(int frameIndex)
{
    // The functions are handed over only after Initialize has succeeded; until then the poses stay
    // untracked.
    if (m_Functions == nullptr)
        return;
    m_Functions->Update(frameIndex);
    for (int eye = 0; eye < 2; ++eye)
    {
        const OVRPose p = m_Functions->GetEyePose(eye);
        // The plug-in's poses are right-handed.
        m_NodePositions[eye] = Vector3f(p.px, p.py, -p.pz);
        // Flipping z turns the handedness: a position (0, 1.6, -2) becomes (0, 1.6, 2). Turns
        // about x and y reverse with it while those about z don't, hence the two changed signs.
        m_NodeRotations[eye] = Quaternionf(-p.qx, -p.qy, p.qz, p.qw);
    }
    // Centre eye and head share one pose, the midpoint of the eyes with the rotation halfway
    // between them.
    const Vector3f centre = (m_NodePositions[0] + m_NodePositions[1]) * 0.5f;
    const Quaternionf between = QuaternionNlerp(m_NodeRotations[0], m_NodeRotations[1], 0.5f);
    for (int node = 2; node < 4; ++node)
    {
        m_NodePositions[node] = centre;
        m_NodeRotations[node] = between;
    }
}

Transform* OculusCameraTracking::ResolveTransform(int transformID) const
{
    if (transformID == 0)
        return nullptr;
    // Base poses are kept by instance ID and looked up at each use, so no transform pointer is
    // held between frames. An ID that names another kind of object gives null.
    return dynamic_cast<Transform*>(Object::IDToPointer(transformID));
}

void OculusCameraTracking::Reset()
{
    // Tracking overwrites the cameras' local poses, so each one gets back the pose it had before.
    // Clearing the map afterwards lets the next tracked frame record the poses afresh, including
    // changes made in between.
    for (const auto& entry : m_BasePoses)
        if (Transform* transform = ResolveTransform(entry.first))
        {
            transform->SetLocalPosition(entry.second.position);
            transform->SetLocalRotation(entry.second.rotation);
        }
    m_BasePoses.clear();
    VRCameraTracking::Reset();
}

void OculusCameraTracking::RememberBasePose(int transformID)
{
    Transform* transform = ResolveTransform(transformID);
    // Only the first call for a transform records. A later one would read a pose that tracking has
    // already moved, and the head's offset would be added again every frame.
    if (transform == nullptr || m_BasePoses.count(transformID) != 0)
        return;
    BasePose pose;
    pose.position = transform->GetLocalPosition();
    pose.rotation = transform->GetLocalRotation();
    // Worked out once here, because GetEyeViewMatrix needs it for every eye.
    pose.inverse.SetTRInverse(pose.position, pose.rotation);
    m_BasePoses[transformID] = pose;
}

const OculusCameraTracking::BasePose& OculusCameraTracking::FindBasePose(int transformID) const
{
    // The function returns a reference, so the fallback must outlive the call. A reference to a
    // recorded pose holds only until Reset clears the map.
    static const BasePose kNone;
    const auto it = m_BasePoses.find(transformID);
    return it != m_BasePoses.end() ? it->second : kNone;
}

Vector3f OculusCameraTracking::GetLocalPosition(int node, int transformID) const
{
    if (node < 0 || node > 3)
        return Vector3f(0.0f, 0.0f, 0.0f);
    // Without a transform there is no base to add, and the raw tracked position is returned.
    if (ResolveTransform(transformID) == nullptr)
        return m_NodePositions[node];
    const BasePose& base = FindBasePose(transformID);
    // The tracked offset is turned into the base's frame and added to it: an unrotated base at (0,
    // 1, 0) and a head at (0, 0.6, 0.1) give (0, 1.6, 0.1).
    return RotateVectorByQuat(base.rotation, m_NodePositions[node]) + base.position;
}

Quaternionf OculusCameraTracking::GetLocalRotation(int node, int transformID) const
{
    if (node < 0 || node > 3)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    if (ResolveTransform(transformID) == nullptr)
        return m_NodeRotations[node];
    return FindBasePose(transformID).rotation * m_NodeRotations[node];
}

Matrix4x4f OculusCameraTracking::GetEyeViewMatrix(int node, int transformID) const
{
    Matrix4x4f m;
    // Built from the eye outwards: z flip, inverse eye pose, inverse base pose, inverse parent.
    // The flip comes first because view space looks along negative z. The order of the products
    // matters, as each step undoes one level of the hierarchy.
    m.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    if (node >= 0 && node < 4)
    {
        Matrix4x4f rotation;
        QuaternionToMatrix(Conjugate(m_NodeRotations[node]), rotation);
        m *= rotation;
        Matrix4x4f translation;
        translation.SetTranslate(-m_NodePositions[node]);
        m *= translation;
    }
    if (Transform* transform = ResolveTransform(transformID))
    {
        m *= FindBasePose(transformID).inverse;
        if (Transform* parent = transform->GetParent())
        {
            // The parent's matrix below leaves out its scale, so the scale is applied to the
            // translation gathered so far. Otherwise a scaled parent would put the eye in the
            // wrong place.
            const Vector3f scale = parent->GetWorldScaleLossy();
            m[12] *= scale.x;
            m[13] *= scale.y;
            m[14] *= scale.z;
            m *= parent->GetWorldToLocalMatrixNoScale();
        }
    }
    return m;
}

float OculusCameraTracking::GetEyeSeparation() const
{
    // Each eye's position is turned into that eye's own frame, so the distance along x doesn't
    // depend on where the head looks. With x at -0.032 and 0.032 the result is 0.064.
    const float a = RotateVectorByQuat(Conjugate(m_NodeRotations[0]), m_NodePositions[0]).x;
    const float b = RotateVectorByQuat(Conjugate(m_NodeRotations[1]), m_NodePositions[1]).x;
    return std::fabs(b - a);
}

// ---- device -----------------------------------------------------------------

VRDeviceOculus::VRDeviceOculus() : VRDeviceBase(QUELT_NEW(OculusCameraTracking, kMemVR)()) {}

VRDeviceOculus::~VRDeviceOculus()
{
    // Must happen while this class is still whole: when the plug-in is running, Shutdown waits for
    // the queued events that stop it, before the base destructor deletes the tracking object.
    Shutdown();
}

bool VRDeviceOculus::HasStatus(int mask) const
{
    return OVRPluginHasStatus(GetOVRPluginFunctions(), mask);
}

bool VRDeviceOculus::Initialize()
{
    OVRPluginFunctions& functions = GetOVRPluginFunctions();
    if (!LoadOVRPlugin(GetVRPluginDataFolder(), GetPluginName(), functions))
    {
        // A failed start leaves the table in its default state, since the other methods test its
        // members for null before they call the plug-in.
        functions = OVRPluginFunctions();
        return false;
    }
    if (!functions.PreInitialize())
    {
        functions = OVRPluginFunctions();
        return false;
    }
    // Tracking keeps a pointer to the shared table, not a copy of it.
    GetTracking().SetFunctions(&functions);
    return true;
}

void* VRDeviceOculus::GetAdapterId() const
{
    const OVRPluginFunctions& functions = GetOVRPluginFunctions();
    return functions.GetAdapterId != nullptr ? functions.GetAdapterId() : nullptr;
}

bool VRDeviceOculus::IsPresent() const
{
    // Switching VR off makes the headset count as absent, whatever the plug-in reports.
    return m_Enabled && HasStatus(kOVRStatusInitialized) && HasStatus(kOVRStatusPresent);
}

bool VRDeviceOculus::AllowsPlayerToRun() const
{
    // Lost focus holds the player back only while it renders to the headset; otherwise the player
    // always runs.
    return IsStereoRenderingActive() ? HasStatus(kOVRStatusFocus) : true;
}

const char* VRDeviceOculus::GetDeviceModel() const
{
    if (!IsPresent())
        return "";
    const char* model = GetOVRPluginFunctions().GetString(1);
    // The script binding measures this string with strlen, so null must not get through.
    return model != nullptr ? model : "";
}

void* VRDeviceOculus::GetNativePtr() const
{
    return IsStereoRenderingActive() ? GetOVRPluginFunctions().GetNativePointer() : nullptr;
}

void VRDeviceOculus::Recenter()
{
    if (HasStatus(kOVRStatusInitialized))
        GetOVRPluginFunctions().RecenterPose();
}

// ---- rendering thread -------------------------------------------------------

void VRDeviceOculus::RenderThreadEvent(int eventID)
{
    const OVRPluginFunctions& f = GetOVRPluginFunctions();
    if (f.module == nullptr)
        return;
    // Event numbers from 0 up are frame indices and begin that frame. Negative ones are commands:
    // -1 starts the plug-in, -2 stops it, -3 sets up the distortion window and -4 takes it down.
    if (eventID >= 0)
    {
        // RenderThreadEndFrame does nothing until a first frame has begun.
        m_RenderThreadFrameBegun = true;
        PluginEventBracket bracket;
        f.BeginFrame(eventID);
        return;
    }
    switch (eventID)
    {
    case -1:
    {
        // Activation may queue -1 again; a running plug-in is left as it is.
        if (HasStatus(kOVRStatusInitialized))
            return;
        PluginEventBracket bracket;
        const int api = OVRGraphicsAPI(IsGfxDeviceCreated() ? GetRealGfxDevice().GetRenderer() : kGfxRendererNull);
        // Zero means failure. VR is then switched off, which the main thread sees through
        // IsPresent once it has waited for this event.
        if (f.Initialize(api, &OVRLog) == 0)
        {
            WarningString("Bad config or LibOVR not found. VR disabled.");
            SetEnabled(false);
            return;
        }
        // The stored scale as it is: see OnRenderScaleChanged.
        f.SetFloat(12, m_RenderScale);
        // The plug-in's own caps are the starting point: code 1 drops them all, while codes 3 and
        // 5 add bit 4, so caps of 3 become 7.
        int caps = f.GetCaps();
        if (api == 1)
            caps = 0;
        else if (api == 3 || api == 5)
            caps |= 4;
        if (f.SetCaps(caps) == 0)
        {
            WarningString(kCapsWarning);
            SetEnabled(false);
            return;
        }
        f.Update(-1);
        if (IsGfxDeviceCreated())
            GetRealGfxDevice().SetMaxBufferedFrames(0);
        return;
    }
    case -2:
    {
        PluginEventBracket bracket;
        if (HasStatus(kOVRStatusInitialized))
            f.Shutdown();
        return;
    }
    case -3:
    {
        PluginEventBracket bracket;
        // The flag prevents a second window. It stays false when the set-up fails, so the next -3
        // tries again.
        if (!m_DistortionWindow && HasStatus(kOVRStatusInitialized))
            m_DistortionWindow = f.SetupDistortionWindow() != 0;
        return;
    }
    case -4:
    {
        PluginEventBracket bracket;
        if (m_DistortionWindow && HasStatus(kOVRStatusInitialized))
            f.DestroyDistortionWindow();
        // Cleared even if the plug-in has already stopped, so that a later -3 can set up a new
        // window.
        m_DistortionWindow = false;
        return;
    }
    default:
        return;
    }
}

void VRDeviceOculus::RenderThreadEndEye(int eye)
{
    const OVRPluginFunctions& f = GetOVRPluginFunctions();
    if (f.module == nullptr)
        return;
    PluginEventBracket bracket;
    f.EndEye(eye);
}

void VRDeviceOculus::RenderThreadEndFrame(int frameIndex)
{
    const OVRPluginFunctions& f = GetOVRPluginFunctions();
    // A frame end can arrive before any frame began or after the textures went; there is nothing
    // to hand over then.
    if (f.module == nullptr || m_EyeTextures.empty() || m_EyeTextures[0] == nullptr || !m_EyeTextures[0]->IsCreated() ||
        !m_RenderThreadFrameBegun)
        return;
    {
        PluginEventBracket bracket;
        // On Direct3D 11 the frame's work is done before the plug-in takes
        // the eye textures.
        if (HasD3D11ImmediateContext())
            WaitForD3D11ImmediateContext(2000, 0.0005);
        // The bracket closes right after this call, so the device has dropped its cached state
        // before the flush.
        f.EndFrame(frameIndex);
    }
    FlushD3D11ImmediateContext();
}

// ---- eye textures -----------------------------------------------------------

void VRDeviceOculus::CreateEyeTextures()
{
    // Existing textures are kept. Whoever wants new ones, for another scale or screen, must call
    // DestroyEyeTextures first.
    if (!m_EyeTextures.empty() && m_EyeTextures[0] != nullptr && m_EyeTextures[0]->IsCreated())
        return;
    const OVRPluginFunctions& f = GetOVRPluginFunctions();
    RenderTexture* previous = RenderTexture::GetActive();
    // A count of 0 or less leaves the list empty. The loop below then doesn't run, so its division
    // by n is never reached.
    const int n = std::max(0, f.GetBufferCount());
    m_BuffersPerEye = n;
    // The left eye's buffers come first, then the right eye's: with n = 2, entries 0 and 1 are
    // left, 2 and 3 right.
    m_EyeTextures.resize(size_t(2 * n), nullptr);
    const PlayerSettings* settings = HeadsetPlayerSettings();
    const bool linear = settings != nullptr && settings->GetDesiredColorSpace() == 1;
    int caps = f.GetCaps();
    // Bit 1 follows the project's colour space, and the textures get the same choice through
    // SetSRGBReadWrite; the two have to agree.
    caps = linear ? (caps | 1) : (caps & ~1);
    caps &= ~0x200;
    if (f.SetCaps(caps) == 0)
    {
        WarningString(kCapsWarning);
        SetEnabled(false);
        return;
    }
    int antiAliasing = 1;
    // A quality level with anti-aliasing 0 still needs one sample per pixel.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        antiAliasing = std::max(1, int(quality->GetCurrentLevel().antiAliasing));
    for (int i = 0; i < 2 * n; ++i)
    {
        const int eye = i / n;
        const uint64_t size = f.GetEyeTextureSize(eye);
        if (m_EyeTextures[size_t(i)] != nullptr)
            DestroySingleObject(m_EyeTextures[size_t(i)]);
        Object* object = Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault);
        RenderTexture* texture = static_cast<RenderTexture*>(object);
        texture->Reset();
        texture->AwakeFromLoad(kAwakeCreatedFromCode);
        // Both sizes come packed in one number, width in the low 32 bits and height in the high
        // 32: 0x0000040000000300 is 768 wide and 1024 high.
        texture->SetWidth(int(uint32_t(size & 0xffffffffu)));
        texture->SetHeight(int(uint32_t(size >> 32)));
        texture->SetColorFormat(7);
        texture->SetDepthFormat(2);
        texture->SetSRGBReadWrite(linear);
        texture->SetAntiAliasing(antiAliasing);
        texture->SetHideFlags(61);
        texture->SetVR(true);
        texture->Create();
        m_EyeTextures[size_t(i)] = texture;
        // Lets the queued creation finish before the texture is bound and cleared.
        WaitForHeadsetCommands();
        RenderTexture::SetActive(texture);
        if (IsGfxDeviceCreated())
            GetGfxDevice().Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f),
                                 1.0f, 0);
    }
    // The loop binds each new texture in turn, so the caller's target is put back here.
    RenderTexture::SetActive(previous);
}

void VRDeviceOculus::DestroyEyeTextures()
{
    // A frame end still queued reads the eye textures on the rendering
    // thread: it runs before they go.
    if (m_EndOfFrameFencePending && IsGfxDeviceCreated())
        GetGfxDevice().WaitOnCPUFence(m_EndOfFrameFence);
    m_EndOfFrameFencePending = false;
    for (RenderTexture* texture : m_EyeTextures)
        if (texture != nullptr)
            DestroySingleObject(texture);
    // The empty list is what lets CreateEyeTextures build again and keeps BeginFrame from starting
    // a frame without textures.
    m_EyeTextures.clear();
}

RenderTexture* VRDeviceOculus::CurrentEyeTexture(int eye) const
{
    // The count per eye outlives DestroyEyeTextures, so the size of the list has to be checked as
    // well.
    if (m_BuffersPerEye <= 0 || m_EyeTextures.size() < size_t(2 * m_BuffersPerEye))
        return nullptr;
    // Buffers rotate with the frame index: frame 5, two buffers and eye 1 give 5 % 2 + 1 * 2 = 3,
    // the right eye's second buffer.
    return m_EyeTextures[size_t(m_FrameIndex % m_BuffersPerEye + eye * m_BuffersPerEye)];
}

bool VRDeviceOculus::AttachEyeTextureSurface(void* nativeTexture, RenderSurfaceBase* surface, int value0, int)
{
    if (surface == nullptr || m_BuffersPerEye <= 0)
        return false;
    // Kept parallel to the eye textures, so one index serves both lists.
    m_EyeSurfaces.resize(m_EyeTextures.size(), nullptr);
    for (size_t i = 0; i < m_EyeTextures.size(); ++i)
    {
        // A surface belongs to an eye when its texture ID matches. Surfaces of other render
        // textures fall through to false.
        if (m_EyeTextures[i] == nullptr || m_EyeTextures[i]->GetTextureID() != surface->textureID)
            continue;
        m_EyeSurfaces[i] = surface;
        const int n = m_BuffersPerEye;
        // The flat index splits back into eye and buffer: with two buffers, 3 is eye 1, buffer 1.
        return GetOVRPluginFunctions().RecreateEyeTexture(
                   int(i) / n, int(i) % n, nativeTexture, surface->width, surface->height, surface->samples,
                   (surface->flags & 4) != 0 ? 1 : 0, reinterpret_cast<void*>(intptr_t(value0))) != 0;
    }
    return false;
}

bool VRDeviceOculus::ReleaseEyeTextureSurface(int, RenderSurfaceBase* surface)
{
    if (m_BuffersPerEye <= 0)
        return false;
    const int n = m_BuffersPerEye;
    // Surfaces are found by pointer, and the index splits into eye and buffer as it does when
    // attaching. The result is false whether or not one matched.
    for (size_t i = 0; i < m_EyeSurfaces.size(); ++i)
        if (m_EyeSurfaces[i] == surface)
            GetOVRPluginFunctions().ReleaseEyeTexture(int(i) / n, int(i) % n);
    return false;
}

// ---- frame ------------------------------------------------------------------

void VRDeviceOculus::BeginFrame()
{
    if (!IsStereoRenderingActive() || !HeadsetPlaying() || m_EyeTextures.empty())
        return;
    // Raised before the event is issued, so the event, CurrentEyeTexture and the later submit all
    // use the same index for this frame.
    ++m_FrameIndex;
    GetGfxDevice().IssueVREvent(m_FrameIndex);
    VRDeviceBase::BeginFrame();
    m_FrameBegun = true;
}

void VRDeviceOculus::UpdateTracking()
{
    if (!HasStatus(kOVRStatusInitialized))
        return;
    if (!IsStereoRenderingActive())
    {
        // Only remembered here; the reload follows once the headset renders again, since the
        // plug-in has to be set up anew for it.
        if (!IsPresent())
            m_HeadsetLost = true;
        return;
    }
    if (m_HeadsetLost)
        ReloadDevice();
    if (HeadsetPlaying())
        UpdateProjection();
    // Before BeginFrame the coming frame's index is still one ahead: with m_FrameIndex at 7 the
    // poses are asked for frame 8, and once that frame has begun, for 8 again.
    ApplyTrackingToCameras(m_FrameIndex + (m_FrameBegun ? 0 : 1));
}

void VRDeviceOculus::ApplyTrackingToCameras(int frameIndex)
{
    if (!IsStereoRenderingActive() || m_Tracking == nullptr)
        return;
    OculusCameraTracking& tracking = GetTracking();
    tracking.UpdatePoses(frameIndex);
    const RenderManager::CameraList cameras = GetRenderManager().GetOnscreenCameras();
    for (int id : cameras)
    {
        Camera* camera = dynamic_cast<Camera*>(Object::IDToPointer(id));
        // Cameras that target no eye, or whose stereo view matrix was set explicitly, keep their
        // own transform.
        if (camera == nullptr || camera->GetTargetEye() == 0 || !camera->IsImplicitStereoViewMatrix())
            continue;
        Transform* transform = camera->GetGameObject().QueryComponentTransform();
        if (transform == nullptr)
            continue;
        const int tid = transform->GetInstanceID();
        // Has to come before the two setters, or the tracked pose would be recorded as the base.
        tracking.RememberBasePose(tid);
        transform->SetLocalPosition(tracking.GetLocalPosition(3, tid));
        transform->SetLocalRotation(tracking.GetLocalRotation(3, tid));
    }
}

void VRDeviceOculus::UpdateProjection()
{
    const OVRPluginFunctions& f = GetOVRPluginFunctions();
    if (f.GetEyeFrustum == nullptr)
        return;
    const OVRFrustum frustum = f.GetEyeFrustum(0);
    // The frustum's values 2 and 3 are full angles in radians, horizontal and vertical; h is half
    // the vertical one.
    const float h = frustum.values[3] * 0.5f;
    // A half angle of pi/4 gives 0.25 * 360 = 90 degrees for the full view. The aspect is the
    // ratio of the half angles' tangents, so equal angles give 1.
    m_FieldOfView = h / float(M_PI) * 360.0f;
    m_Aspect = std::tan(frustum.values[2] * 0.5f) / std::tan(h);
}

void VRDeviceOculus::OnBeginStereoRendering()
{
    if (!GetActive())
        return;
    // The previous frame's end must have run before this one goes on. Clearing the flag lets the
    // frame's further stereo cameras pass without waiting.
    if (m_EndOfFrameFencePending && IsGfxDeviceCreated())
    {
        GetGfxDevice().WaitOnCPUFence(m_EndOfFrameFence);
        m_EndOfFrameFencePending = false;
    }
    UpdateTracking();
}

void VRDeviceOculus::SetStereoTarget(int eye)
{
    if (m_StereoCamera == nullptr)
        return;
    if (RenderTexture* texture = CurrentEyeTexture(eye))
        m_StereoCamera->SetTargetTexture(texture);
}

void VRDeviceOculus::EndEye(int eye)
{
    if (!(GetActive() && Quelt::GameObject::IsWorldPlaying()) && GetPlayerPause() != 0)
        return;
    GetGfxDevice().QueryVRDevice(eye);
}

void VRDeviceOculus::OnEndStereoRendering()
{
    if (m_StereoCamera == nullptr || !m_StereoCamera->GetStereoMirrorMode())
        return;
    RenderTexture* left = CurrentEyeTexture(0);
    RenderTexture* right = CurrentEyeTexture(1);
    // Mirror mode shows the left eye's picture in both eyes; it needs both textures.
    if (left != nullptr && right != nullptr)
        BlitWithMaterial(left, right, GetBlitCopyMaterial(), -1, true, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

void VRDeviceOculus::EndFrame()
{
    if (!m_FrameBegun || !GetActive() || !HeadsetPlaying())
        return;
    if (m_ShowDeviceView)
        if (RenderTexture* left = CurrentEyeTexture(0))
        {
            const ScreenManager& screen = GetScreenManager();
            const float screenAspect = float(screen.GetWidth()) / float(std::max(1, screen.GetHeight()));
            const float textureAspect = float(left->GetWidth()) / float(std::max(1, left->GetHeight()));
            // The left eye's picture fills the screen and is cropped, not stretched. With r = 2, a
            // screen twice as wide in proportion, scale (1, 0.5) and offset (0, 0.25) show the
            // middle half of the rows. With r = 0.5, scale (0.5, 1) and offset (0.25, 0) show the
            // middle half of the columns.
            const float r = screenAspect / textureAspect;
            Vector2f scale(1.0f, 1.0f / r), offset(0.0f, (1.0f / r - 1.0f) * -0.5f);
            if (r < 1.0f)
            {
                scale = Vector2f(r, 1.0f);
                offset = Vector2f((r - 1.0f) * -0.5f, 0.0f);
            }
            if (Quelt::Material* copy = GetBlitCopyMaterial())
                BlitWithMaterial(left, nullptr, copy, -1, true, -1, scale, offset);
        }
    GfxDevice& device = GetGfxDevice();
    device.SubmitVRFrame(m_FrameIndex);
    m_FrameBegun = false;
    // Inserted after the submit, so waiting on it covers the frame's hand-over.
    // OnBeginStereoRendering and DestroyEyeTextures do that waiting.
    m_EndOfFrameFence = device.InsertCPUFence();
    m_EndOfFrameFencePending = true;
}

// ---- matrices ---------------------------------------------------------------

void VRDeviceOculus::GetStereoViewMatrix(int eye, Matrix4x4f& out) const
{
    // ID 0 resolves to no transform, which leaves the view built from tracking alone.
    const int tid =
        m_StereoCamera != nullptr ? m_StereoCamera->GetGameObject().QueryComponentTransform()->GetInstanceID() : 0;
    out = GetTracking().GetEyeViewMatrix(eye, tid);
}

void VRDeviceOculus::GetStereoProjectionMatrix(int, Matrix4x4f& out) const
{
    if (m_StereoCamera == nullptr)
        return;
    // The eye is ignored: both get the same symmetric projection, with the headset's aspect in
    // place of the camera's.
    out.SetPerspective(m_StereoCamera->GetFov(), m_Aspect, m_StereoCamera->GetNear(), m_StereoCamera->GetFar());
}

void VRDeviceOculus::GetStereoCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) const
{
    if (m_StereoCamera == nullptr)
        return;
    const Camera& camera = *m_StereoCamera;
    // One view from the centre eye serves both eyes.
    view = GetTracking().GetEyeViewMatrix(2, camera.GetGameObject().QueryComponentTransform()->GetInstanceID());
    separation = GetTracking().GetEyeSeparation();
    const float fov = camera.GetFov();
    // Pulls the culling camera back until its frustum reaches half the separation above and below
    // the axis at the eyes' own depth. Near and far grow by the same k, so the clip planes stay
    // where they were.
    const float k = (separation * 0.5f) / std::tan(fov * 0.5f / 360.0f * 2.0f * float(M_PI));
    view[14] -= k;
    projection.SetPerspective(fov, m_Aspect, camera.GetNear() + k, camera.GetFar() + k);
}

float VRDeviceOculus::GetStereoSeparation() const
{
    return GetTracking().GetEyeSeparation();
}

// ---- activation -------------------------------------------------------------

void VRDeviceOculus::OnActivate()
{
    if (!HeadsetPlaying())
        ReloadDevice();
    VRDeviceBase::OnActivate();
    if (IsGfxDeviceCreated())
    {
        GfxDevice& device = GetGfxDevice();
        // The start must be queued before the window, because -3 does nothing until the plug-in is
        // initialised. The wait makes the outcome visible to IsPresent below.
        device.IssueVREvent(-1);
        device.IssueVREvent(-3);
        WaitForHeadsetCommands();
    }
    PlayerSettings* settings = HeadsetPlayerSettings();
    // Read before the setting is forced to true, so that OnDeactivate can put the project's own
    // choice back.
    m_SavedRunInBackground = settings != nullptr && settings->GetRunInBackground();
    if (IsPresent())
    {
        CreateEyeTextures();
        UpdateProjection();
        if (settings != nullptr)
            settings->SetRunInBackground(true);
    }
    else
        m_Enabled = false;
    m_RunInBackgroundSaved = true;
}

void VRDeviceOculus::OnDeactivate()
{
    // Gives the cameras their own poses back before the headset goes.
    OnResetTracking();
    DestroyEyeTextures();
    if (IsGfxDeviceCreated())
    {
        // The window goes first: -4 reaches the plug-in only while it is still initialised, and -2
        // ends that.
        GetGfxDevice().IssueVREvent(-4);
        GetGfxDevice().IssueVREvent(-2);
    }
    // Without an earlier activation there is no saved value, and the project's setting must not be
    // overwritten.
    if (m_RunInBackgroundSaved)
    {
        if (PlayerSettings* settings = HeadsetPlayerSettings())
            settings->SetRunInBackground(m_SavedRunInBackground);
        m_RunInBackgroundSaved = false;
    }
}

void VRDeviceOculus::Shutdown()
{
    DestroyEyeTextures();
    if (IsGfxDeviceCreated() && GetOVRPluginFunctions().module != nullptr && HasStatus(kOVRStatusInitialized))
    {
        GfxDevice& device = GetGfxDevice();
        device.IssueVREvent(-4);
        device.IssueVREvent(-2);
        // The queued events use this device, so they have to be finished before it may be
        // destroyed.
        WaitForHeadsetCommands();
    }
}

void VRDeviceOculus::OnPauseChanged(bool paused)
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    if (!paused && !device.HandleInvalidState())
        LogString("Could not recreate Oculus VR window because GfxDevice is in an invalid state (device lost)");
    // A pause takes the distortion window down and resuming sets it up again. The window flag on
    // the rendering side makes repeated events harmless.
    device.IssueVREvent(paused ? -4 : -3);
}

void VRDeviceOculus::OnEnabledChanged()
{
    // A plug-in that isn't running can't be switched on here, so the module is asked to reload the
    // device. If it runs without a headset, the switch is taken back.
    if (m_Enabled && !HasStatus(kOVRStatusInitialized))
        ReloadDevice();
    else if (m_Enabled && !IsPresent())
        m_Enabled = false;
    // Reads m_Enabled after the possible step back above, so a refused switch restores the saved
    // setting.
    if (PlayerSettings* settings = HeadsetPlayerSettings())
        settings->SetRunInBackground(m_Enabled ? true : m_SavedRunInBackground);
    VRDeviceBase::OnEnabledChanged();
}

// The plug-in never sees a scale outside [0.01, 4]: the stored scale is
// clamped when it is set (see VRDeviceBase::SetRenderScale), so that the
// next initialisation sends the same value a change sent.
void VRDeviceOculus::OnRenderScaleChanged()
{
    if (!IsStereoRenderingActive())
        return;
    const OVRPluginFunctions& f = GetOVRPluginFunctions();
    f.SetFloat(13, 1.0f);
    f.SetFloat(12, m_RenderScale);
    // The plug-in is asked for its eye texture size on creation, so the new scale takes effect
    // only with new textures. They must go first, or the creation would keep the old ones.
    DestroyEyeTextures();
    CreateEyeTextures();
}

bool VRDeviceOculus::ApplyScreenChange()
{
    if (!IsStereoRenderingActive())
        return false;
    // Destroyed first for the same reason as on a scale change; creation also picks up the current
    // anti-aliasing and colour space.
    DestroyEyeTextures();
    CreateEyeTextures();
    return true;
}

void VRDeviceOculus::OnGraphicsInitialized()
{
    uint8_t deviceAdapter[8];
    // Both IDs are compared as 8 raw bytes. A plug-in that names no adapter skips the check, while
    // a mismatch means that the player renders on another adapter than the headset's.
    if (const void* headsetAdapter = GetAdapterId())
        if (GetD3D11DeviceAdapterId(deviceAdapter) && std::memcmp(headsetAdapter, deviceAdapter, 8) != 0)
            ErrorString("[VR Oculus] Must relaunch quelt in order for oculus to obtain correct graphics resources.");
    PlayerSettings* settings = HeadsetPlayerSettings();
    if (settings != nullptr && GetQualitySettingsPtr() != nullptr)
    {
        GetScreenManager().RequestOrientation(3);
        GetScreenManager().SetSleepTimeout(-1);
        settings->d3d11FullscreenMode = 1;
    }
}
