#pragma once
// The VR device module's hook for a changed screen mode. The module installs
// it with its device; when none is installed there is nobody to tell. Main
// thread only.

class IVRScreenChange
{
public:
    virtual ~IVRScreenChange() {}
    // The screen mode was requested again; the device adapts its targets.
    virtual void OnScreenChanged() = 0;
};

// Null when no VR device module is present.
IVRScreenChange* GetVRScreenChange();
void SetVRScreenChange(IVRScreenChange* hook);
