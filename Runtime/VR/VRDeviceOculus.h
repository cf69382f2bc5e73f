#pragma once
// The head-mounted device (type "oculus") over the headset's run-time
// plug-in: it loads the plug-in, makes the eye textures cameras render into,
// hands each frame to the plug-in on the rendering thread, applies the head
// pose to the cameras that target an eye and mirrors the headset image to
// the window. Main thread, except the three render-thread operations, which
// the graphics device runs in the order the main thread issued them.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/VR/OVRPluginFunctions.h"
#include "Runtime/VR/VRDeviceBase.h"

#include <map>
#include <vector>

class RenderTexture;
class Transform;

// The tracked poses read from the plug-in, and the local poses the tracked
// cameras had before tracking moved them (keyed by the transform's instance
// ID), which Reset puts back.
class OculusCameraTracking : public VRCameraTracking
{
public:
    void UpdatePoses(int frameIndex) override;
    void Reset() override;
    void SetFunctions(const OVRPluginFunctions* functions) { m_Functions = functions; }

    void RememberBasePose(int transformID);
    Vector3f GetLocalPosition(int node, int transformID) const;
    Quaternionf GetLocalRotation(int node, int transformID) const;
    Matrix4x4f GetEyeViewMatrix(int node, int transformID) const;
    float GetEyeSeparation() const;
    size_t GetBasePoseCount() const { return m_BasePoses.size(); }

private:
    struct BasePose
    {
        Vector3f position{0.0f, 0.0f, 0.0f};
        Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
        Matrix4x4f inverse = Matrix4x4f::identity;
    };
    const BasePose& FindBasePose(int transformID) const;
    Transform* ResolveTransform(int transformID) const;

    std::map<int, BasePose> m_BasePoses;
    const OVRPluginFunctions* m_Functions = nullptr;
};

class VRDeviceOculus : public VRDeviceBase
{
public:
    VRDeviceOculus();
    ~VRDeviceOculus() override;

    void* GetAdapterId() const override;
    void BeginFrame() override;
    void UpdateTracking() override;
    void EndEye(int eye) override;
    void EndFrame() override;
    void OnGraphicsInitialized() override;
    void Shutdown() override;
    void RenderThreadEvent(int eventID) override;
    void RenderThreadEndEye(int eye) override;
    void RenderThreadEndFrame(int frameIndex) override;
    void SetStereoTarget(int eye) override;
    bool AttachEyeTextureSurface(void* nativeTexture, RenderSurfaceBase* surface, int value0, int value1) override;
    bool ReleaseEyeTextureSurface(int ignored, RenderSurfaceBase* surface) override;
    void GetStereoViewMatrix(int eye, Matrix4x4f& out) const override;
    void GetStereoProjectionMatrix(int eye, Matrix4x4f& out) const override;
    void GetStereoCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) const override;
    float GetFieldOfView() const override { return m_FieldOfView; }
    float GetAspect() const override { return m_Aspect; }
    float GetStereoSeparation() const override;
    bool OwnsFrameTiming() const override { return IsStereoRenderingActive(); }
    bool DisablesBackBufferAntiAliasing() const override { return true; }
    bool OverridesFieldOfView() const override { return true; }
    bool OverridesAspect() const override { return true; }
    bool OverridesStereoSeparation() const override { return true; }
    bool AllowsPlayerToRun() const override;
    const char* GetPluginName() const override { return "OVRPlugin"; }

    VRDeviceType GetDeviceType() const override { return kVRDeviceOculus; }
    const char* GetDeviceModel() const override;
    bool Initialize() override;
    bool IsPresent() const override;
    void* GetNativePtr() const override;
    void Recenter() override;
    bool ApplyScreenChange() override;

    // Tests: what the frame and the eye textures hold.
    int GetFrameIndex() const { return m_FrameIndex; }
    int GetBuffersPerEye() const { return m_BuffersPerEye; }
    const std::vector<RenderTexture*>& GetEyeTextures() const { return m_EyeTextures; }
    OculusCameraTracking& GetTracking() const { return *static_cast<OculusCameraTracking*>(m_Tracking); }

protected:
    void OnBeginStereoRendering() override;
    void OnEndStereoRendering() override;
    void OnEnabledChanged() override;
    void OnRenderScaleChanged() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnPauseChanged(bool paused) override;

private:
    bool HasStatus(int mask) const;
    void CreateEyeTextures();
    void DestroyEyeTextures();
    void UpdateProjection();
    void ApplyTrackingToCameras(int frameIndex);
    RenderTexture* CurrentEyeTexture(int eye) const;

    std::vector<RenderTexture*> m_EyeTextures;
    std::vector<RenderSurfaceBase*> m_EyeSurfaces;
    float m_FieldOfView = 60.0f;
    float m_Aspect = 16.0f / 9.0f;
    int m_FrameIndex = 0;
    int m_BuffersPerEye = 0;
    bool m_SingleTexture = false;
    bool m_FrameBegun = false;
    bool m_RenderThreadFrameBegun = false;
    bool m_RunInBackgroundSaved = false;
    bool m_DistortionWindow = false;
    bool m_HeadsetLost = false;
    uint32_t m_EndOfFrameFence = 0;
    bool m_EndOfFrameFencePending = false;
};

// The data folder the device loads its plug-in from: the game's, unless a
// test set its own (empty puts the game's back).
void SetVRPluginDataFolderForTests(const QueltStr& folder);
QueltStr GetVRPluginDataFolder();
