/*
 * Gives tests a complete IVRDevice that can be created as it stands and published through
 * SetIVRDevice. Its answers describe an active device rendering in stereo that lets the player
 * run, leaves frame timing to the player and overrides no camera value. It keeps no state, so
 * calls such as Deactivate or SetPaused do not change later answers.
 */
#pragma once
// A VR device for tests: every operation does nothing or gives the device
// base's answer; tests override what they watch.

#include "Runtime/Objects/VRDevice.h"

class VRDeviceForTests : public IVRDevice
{
public:
    void* GetAdapterId() const override { return nullptr; }
    void FixedUpdate() override {}
    void BeginFrame() override {}
    void UpdateTracking() override {}
    void EndEye(int) override {}
    void EndFrame() override {}
    void OnGraphicsInitialized() override {}
    void Shutdown() override {}
    void ReloadDevice() override {}
    void NotifyScreenChanged() override {}
    void RenderThreadEvent(int) override {}
    void RenderThreadEndEye(int) override {}
    void RenderThreadEndFrame(int) override {}
    void BeginStereoRendering(Camera&) override {}
    void Activate() override {}
    void Deactivate() override {}
    void SetPaused(bool) override {}
    void ResetTracking() override {}
    void SetStereoTarget(int) override {}
    void EndStereoRendering() override {}
    bool GetReservedFlag() const override { return false; }
    // False leaves the creation of the eye texture to the back-end.
    bool AttachEyeTextureSurface(void*, RenderSurfaceBase*, int, int) override { return false; }
    bool ReleaseEyeTextureSurface(int, RenderSurfaceBase*) override { return false; }
    void StartSplash() override {}
    // The three matrix getters leave their output arguments untouched, so a caller has to
    // initialise them or the test has to override the getter.
    void GetStereoViewMatrix(int, Matrix4x4f&) const override {}
    void GetStereoProjectionMatrix(int, Matrix4x4f&) const override {}
    void GetStereoCullingParameters(Matrix4x4f&, Matrix4x4f&, float&) const override {}
    // Fixed values for direct callers; the matching Overrides answers below are false.
    float GetFieldOfView() const override { return 60.0f; }
    float GetAspect() const override { return 1.0f; }
    float GetStereoSeparation() const override { return 0.064f; }
    bool OwnsFrameTiming() const override { return false; }
    bool DisablesBackBufferAntiAliasing() const override { return false; }
    // Stays true even after Deactivate; a test of an inactive device overrides this and GetActive.
    bool IsStereoRenderingActive() const override { return true; }
    bool GetActive() const override { return true; }
    bool ShouldShowSplash() const override { return false; }
    bool OverridesFieldOfView() const override { return false; }
    bool OverridesAspect() const override { return false; }
    bool OverridesStereoSeparation() const override { return false; }
    bool AllowsPlayerToRun() const override { return true; }
    bool ForcesRunInBackground() const override { return true; }
};
