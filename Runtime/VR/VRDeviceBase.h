#pragma once
// The device classes of the VR module: the base that implements IVRDevice
// with the behaviour every device shares, and the none, stereo and split
// devices. Devices are made and destroyed by the module (VRModule.h) and are
// main-thread objects, except the three render-thread operations.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/VRDevice.h"

class RenderTexture;
class VRSplashScreen;

enum VRDeviceType
{
    kVRDeviceNone = 0,
    kVRDeviceStereo = 1,
    kVRDeviceSplit = 2,
    kVRDeviceOculus = 3,
    kVRDeviceMorpheus = 4,
    kVRDeviceHoloLens = 5,
    // Requests at or past this are ignored.
    kVRDeviceTypeCount = 6,
};

// The device name of a type: "unknown" past the last device.
const char* GetVRDeviceTypeName(int type);

// The tracked poses of a head-mounted device: nodes 0 left eye, 1 right eye,
// 2 centre eye, 3 head. Main thread.
class VRCameraTracking
{
public:
    VRCameraTracking();
    virtual ~VRCameraTracking() {}
    virtual void UpdatePoses(int frameIndex) = 0;
    // Back to the untracked poses.
    virtual void Reset();
    Vector3f GetNodePosition(int node) const;
    Quaternionf GetNodeRotation(int node) const;

protected:
    Vector3f m_NodePositions[4];
    Quaternionf m_NodeRotations[4];
};

class VRDeviceBase : public IVRDevice
{
public:
    // Takes ownership of the tracking object (null for most devices).
    explicit VRDeviceBase(VRCameraTracking* tracking = nullptr);
    ~VRDeviceBase() override;

    void* GetAdapterId() const override { return nullptr; }
    void FixedUpdate() override {}
    void BeginFrame() override;
    void UpdateTracking() override {}
    void EndEye(int) override {}
    void EndFrame() override {}
    void OnGraphicsInitialized() override {}
    void Shutdown() override {}
    void ReloadDevice() override;
    void NotifyScreenChanged() override;
    void RenderThreadEvent(int) override {}
    void RenderThreadEndEye(int) override {}
    void RenderThreadEndFrame(int) override {}
    void BeginStereoRendering(Camera& camera) override;
    void Activate() override { OnActivate(); }
    void Deactivate() override { OnDeactivate(); }
    void SetPaused(bool paused) override { OnPauseChanged(paused); }
    void ResetTracking() override { OnResetTracking(); }
    void EndStereoRendering() override { OnEndStereoRendering(); }
    bool GetReservedFlag() const override { return false; }
    bool AttachEyeTextureSurface(void*, RenderSurfaceBase*, int, int) override { return false; }
    bool ReleaseEyeTextureSurface(int, RenderSurfaceBase*) override { return false; }
    // Starts the splash that loads the first scene, unless one runs.
    void StartSplash() override;
    float GetFieldOfView() const override { return 60.0f; }
    float GetAspect() const override { return 1.0f; }
    float GetStereoSeparation() const override { return 0.064f; }
    bool OwnsFrameTiming() const override { return false; }
    bool DisablesBackBufferAntiAliasing() const override { return false; }
    bool IsStereoRenderingActive() const override { return GetActive() && IsPresent(); }
    bool GetActive() const override { return m_Enabled; }
    bool ShouldShowSplash() const override;
    bool OverridesFieldOfView() const override { return false; }
    bool OverridesAspect() const override { return false; }
    bool OverridesStereoSeparation() const override { return false; }
    bool AllowsPlayerToRun() const override { return true; }
    bool ForcesRunInBackground() const override { return true; }
    const char* GetDeviceName() const override { return GetVRDeviceTypeName(GetDeviceType()); }

    virtual VRDeviceType GetDeviceType() const = 0;
    virtual const char* GetDeviceModel() const { return ""; }
    virtual bool Initialize() { return true; }
    virtual bool IsPresent() const { return true; }
    virtual void* GetNativePtr() const { return nullptr; }
    virtual Vector3f GetLocalPosition(int node) const;
    virtual Quaternionf GetLocalRotation(int node) const;
    virtual void Recenter() {}
    // True once the screen change is applied; false tries again next frame.
    virtual bool ApplyScreenChange() { return true; }

    // The script settings; each calls its change hook only on a change.
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    void SetShowDeviceView(bool show);
    bool GetShowDeviceView() const { return m_ShowDeviceView; }
    // Stored clamped to [0.01, 4], the range the headset accepts.
    void SetRenderScale(float scale);
    float GetRenderScale() const { return m_RenderScale; }
    bool GetClearPending() const { return m_ClearPending; }
    // The running splash (owned), null when none runs; Update's caller
    // deletes it once it is done.
    VRSplashScreen* GetSplash() const { return m_Splash; }
    void DeleteSplash();
    Camera* GetStereoCamera() const { return m_StereoCamera; }

protected:
    virtual void OnBeginStereoRendering() {}
    virtual void OnEndStereoRendering() {}
    virtual void OnEnabledChanged();
    virtual void OnShowDeviceViewChanged();
    virtual void OnRenderScaleChanged() {}
    virtual void OnActivate();
    virtual void OnDeactivate() { OnResetTracking(); }
    virtual void OnPauseChanged(bool) {}
    virtual void OnResetTracking();

    VRCameraTracking* m_Tracking;
    VRSplashScreen* m_Splash = nullptr;
    Camera* m_StereoCamera = nullptr;
    bool m_Enabled = true;
    bool m_ShowDeviceView = true;
    bool m_ClearPending = false;
    bool m_SavedRunInBackground = false;
    float m_RenderScale = 1.0f;
};

// The none device: never active nor present, so cameras render without
// stereo and the pause state passes through.
class VRDeviceNone : public VRDeviceBase
{
public:
    VRDeviceType GetDeviceType() const override { return kVRDeviceNone; }
    void SetStereoTarget(int) override {}
    void GetStereoViewMatrix(int, Matrix4x4f&) const override {}
    void GetStereoProjectionMatrix(int, Matrix4x4f&) const override {}
    void GetStereoCullingParameters(Matrix4x4f&, Matrix4x4f&, float&) const override {}
    bool GetActive() const override { return false; }
    bool IsPresent() const override { return false; }
    bool ShouldShowSplash() const override { return false; }
    bool ForcesRunInBackground() const override { return false; }
};

// The stereo device: the camera's matrices shifted by half the separation
// per eye, rendered into the stereo back buffers of the graphics device.
class VRDeviceStereo : public VRDeviceBase
{
public:
    VRDeviceType GetDeviceType() const override { return kVRDeviceStereo; }
    void SetStereoTarget(int eye) override;
    void GetStereoViewMatrix(int eye, Matrix4x4f& out) const override;
    void GetStereoProjectionMatrix(int eye, Matrix4x4f& out) const override;
    void GetStereoCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) const override;
    // Active while the screen runs a stereoscopic display.
    bool GetActive() const override;

protected:
    void OnBeginStereoRendering() override;
    void OnEndStereoRendering() override;

    Matrix4x4f m_View[2];
    Matrix4x4f m_Projection[2];
};

// The split device: the stereo device's eye matrices, each eye into a
// temporary texture of its own composited side by side at the frame's end.
// The eye textures are temporary render textures of the screen's size,
// taken from the pool at a frame's first stereo camera and given back after
// the composite.
class VRDeviceSplit : public VRDeviceStereo
{
public:
    VRDeviceType GetDeviceType() const override { return kVRDeviceSplit; }
    void BeginFrame() override;
    void EndFrame() override;
    void SetStereoTarget(int eye) override;
    bool GetActive() const override { return m_Enabled; }
    RenderTexture* GetEyeTexture(int eye) const { return m_EyeTextures[eye == 1 ? 1 : 0]; }

protected:
    void OnBeginStereoRendering() override;
    void OnEndStereoRendering() override;

    RenderTexture* m_EyeTextures[2] = {nullptr, nullptr};
};
