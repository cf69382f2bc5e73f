#pragma once
// The graphics device as start-up and shut-down see it, until the device
// layer arrives: the type asked for (by the command line or batch mode) and
// the one device this player can make, the null device (type 4), which
// draws nothing and is always valid. Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice
{
public:
    explicit GfxDevice(GfxDeviceRenderer renderer) : m_Renderer(renderer) {}
    virtual ~GfxDevice() {}
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }

    // What the player loop asks of the device each frame. The null device
    // is always valid, runs on the main thread and draws nothing.
    virtual bool IsValidState() const { return true; }
    // One recovery attempt after a lost device; true when it is usable again.
    virtual bool HandleInvalidState() { return true; }
    // True when a worker thread owns the real device.
    virtual bool IsThreaded() const { return false; }
    virtual void BeginFrame() { m_InsideFrame = true; }
    virtual void EndFrame() { m_InsideFrame = false; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    virtual void PresentFrame() {}
    virtual void ResetFrameStats() {}
    virtual void EndGeometryJobFrame() {}
    virtual void SetInvertProjectionMatrix(bool) {}
    virtual bool GetSRGBWrite() const { return false; }
    virtual void SetSRGBWrite(bool) {}
    // The largest vertical sync interval the device can honour.
    virtual int GetMaxVSyncInterval() const { return 4; }

    // What native plug-ins need: forget cached state after foreign code drew,
    // take the device onto the calling thread and give it back, and the
    // native device pointer (none for the null device).
    virtual void InvalidateState() {}
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}
    virtual void* GetNativeGfxDevice() { return nullptr; }

private:
    GfxDeviceRenderer m_Renderer;
    bool m_InsideFrame = false;
};

// Batch mode asks for the null device; so may the command line later.
void RequestGfxDeviceType(GfxDeviceRenderer renderer);
GfxDeviceRenderer GetRequestedGfxDeviceType();
// The requested device; null when it is one this player cannot make.
GfxDevice* CreateGfxDevice();
void DestroyGfxDevice();
bool IsGfxDeviceCreated();
GfxDevice& GetGfxDevice();
// The device that executes: the same one, since no device here runs on a
// worker thread of its own.
GfxDevice& GetRealGfxDevice();
// Whether the calling thread owns the real device: any thread for a direct
// device; for a threaded one only its worker, which this player never runs.
bool IsOnRealGfxDeviceThread();
// Installs a device the caller owns in place of the created one (null for
// none); returns the previous one. Tests only.
GfxDevice* SetGfxDeviceForTests(GfxDevice* device);

// The registry of interfaces handed to a native plug-in's load entry; the
// device layer fills it. Its address is stable for the process.
struct PluginInterfaces;
PluginInterfaces* GetPluginInterfaces();
