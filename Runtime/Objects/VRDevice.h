#pragma once
// The VR module's active device, published like the other module interfaces,
// and the rule by which it adjusts the player's pause state. Main thread.

#include "Runtime/Objects/PlayerPause.h"

class IVRDevice
{
public:
    virtual ~IVRDevice() {}
    // True when the device is active and present.
    virtual bool IsStereoRenderingActive() const = 0;
    // A device that keeps the player running while it renders in stereo.
    virtual bool KeepsPlayerRunning() const { return true; }
    // Called by the graphics device on the render thread.
    virtual void RenderThreadEvent(int eventID) { (void)eventID; }
    virtual void RenderThreadEndFrame(int frameIndex) { (void)frameIndex; }
};

IVRDevice* GetIVRDevice();
void SetIVRDevice(IVRDevice* instance);

// The pause state as the VR device adjusts it: a running device forces
// running, otherwise a pause in force stays until another state replaces it.
PlayerPause GetVRPlayerPauseState(PlayerPause state);
