#pragma once
// The VR module's active device, published like the other module interfaces,
// and the rule by which it adjusts the player's pause state. The order of the
// operations is the device classes' virtual table order. Main thread, except
// the three render-thread operations.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Objects/PlayerPause.h"

class Camera;
struct RenderSurfaceBase;

class IVRDevice
{
public:
    virtual ~IVRDevice() {}
    // The adapter Direct3D 11 should use; null for any.
    virtual void* GetAdapterId() const = 0;
    virtual void FixedUpdate() = 0;
    virtual void BeginFrame() = 0;
    virtual void UpdateTracking() = 0;
    virtual void EndEye(int eye) = 0;
    virtual void EndFrame() = 0;
    virtual void OnGraphicsInitialized() = 0;
    virtual void Shutdown() = 0;
    virtual void ReloadDevice() = 0;
    virtual void NotifyScreenChanged() = 0;
    // Called by the graphics device on the rendering thread.
    virtual void RenderThreadEvent(int eventID) = 0;
    virtual void RenderThreadEndEye(int eye) = 0;
    virtual void RenderThreadEndFrame(int frameIndex) = 0;
    virtual void BeginStereoRendering(Camera& camera) = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual void ResetTracking() = 0;
    virtual void SetStereoTarget(int eye) = 0;
    virtual void EndStereoRendering() = 0;
    // A flag nothing in the player asks for; kept so the order holds.
    virtual bool GetReservedFlag() const = 0;
    // False when the back-end is to create the eye texture itself.
    virtual bool AttachEyeTextureSurface(void* nativeTexture, RenderSurfaceBase* surface, int value0, int value1) = 0;
    virtual bool ReleaseEyeTextureSurface(int ignored, RenderSurfaceBase* surface) = 0;
    virtual void StartSplash() = 0;
    virtual void GetStereoViewMatrix(int eye, Matrix4x4f& outMatrix) const = 0;
    virtual void GetStereoProjectionMatrix(int eye, Matrix4x4f& outMatrix) const = 0;
    virtual void GetStereoCullingParameters(Matrix4x4f& outView, Matrix4x4f& outProjection,
                                            float& outSeparation) const = 0;
    virtual float GetFieldOfView() const = 0;
    virtual float GetAspect() const = 0;
    virtual float GetStereoSeparation() const = 0;
    // True while the device paces frames itself: the frame-rate limiter and
    // the wait for the previous present are skipped.
    virtual bool OwnsFrameTiming() const = 0;
    virtual bool DisablesBackBufferAntiAliasing() const = 0;
    // True when the device is active and present.
    virtual bool IsStereoRenderingActive() const = 0;
    virtual bool GetActive() const = 0;
    virtual bool ShouldShowSplash() const = 0;
    virtual bool OverridesFieldOfView() const = 0;
    virtual bool OverridesAspect() const = 0;
    virtual bool OverridesStereoSeparation() const = 0;
    // A device that keeps the player running while it renders in stereo.
    virtual bool AllowsPlayerToRun() const = 0;
    virtual bool ForcesRunInBackground() const = 0;
    virtual const char* GetPluginName() const { return ""; }
    virtual const char* GetDeviceName() const { return ""; }
};

IVRDevice* GetIVRDevice();
void SetIVRDevice(IVRDevice* instance);

// The pause state as the VR device adjusts it: a running device forces
// running, otherwise a pause in force stays until another state replaces it.
PlayerPause GetVRPlayerPauseState(PlayerPause state);
