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
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    bool IsValidState() const { return true; }
    bool IsThreaded() const { return false; }

private:
    GfxDeviceRenderer m_Renderer;
};

// Batch mode asks for the null device; so may the command line later.
void RequestGfxDeviceType(GfxDeviceRenderer renderer);
GfxDeviceRenderer GetRequestedGfxDeviceType();
// The requested device; null when it is one this player cannot make.
GfxDevice* CreateGfxDevice();
void DestroyGfxDevice();
bool IsGfxDeviceCreated();
GfxDevice& GetGfxDevice();
