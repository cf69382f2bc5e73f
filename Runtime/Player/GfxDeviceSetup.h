#pragma once
// The graphics device as start-up and shut-down see it, until the device
// layer arrives: the type asked for (by the command line or batch mode) and
// the one device this player can make, the null device (type 4), which
// draws nothing and is always valid. Main thread.

enum GfxDeviceRenderer
{
    kGfxRendererOpenGL = 0,
    kGfxRendererD3D9 = 1,
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
    kGfxRendererUnset = -1,
};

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
// Tests: makes a device of their own current (not owned; null for none) and
// returns the one it replaces.
GfxDevice* SetGfxDeviceForTests(GfxDevice* device);
