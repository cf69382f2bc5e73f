#pragma once
// The VR module: which device the game runs, its creation, replacement and
// destruction, and its calls at the fixed points of each frame. The module
// state is process-wide; main thread only.

#include "Runtime/VR/VRDeviceBase.h"

class AwakeFromLoadQueue;

// The device the command line, the player settings and the stereo preference
// ask for.
VRDeviceType GetConfiguredVRDeviceType();
// Replaces the registered device; the none device stands in for a type
// without a device or one that fails to initialise.
void CreateVRDevice(VRDeviceType type);
void DestroyVRDevice();
// Asks for a device change at the start of a later frame.
void RequestVRDeviceType(int type, bool force);
bool ApplyPendingVRDeviceChange();
// The start of every frame: the pause the device asks for, a pending change,
// a pending screen change.
void VRFrameUpdate();
void OnVRSceneLoaded(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode);
void MarkVRScreenChanged();

// The registered device as the module's class, null before graphics start.
VRDeviceBase* GetVRDeviceBase();

// What the frame hooks and the pending change hold (tests).
struct VRModuleState
{
    bool changePending;
    int requestedType;
    bool screenChanged;
    bool pausedByVR;
};
VRModuleState GetVRModuleStateForTests();
void ResetVRModuleForTests();
// The module's setup and clean-up, as the module manager calls them.
void VRModuleSetup();
void VRModuleCleanup();
