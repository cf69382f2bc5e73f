#pragma once
// The Direct3D 9 stand-in's device (D3D9DeviceFixtureForTests.h) with the
// back-end's render-target state over its back buffer, for the tests of
// render surfaces and secondary displays: the proxies the engine sees and
// the records of the real surfaces behind them, a texture store and the
// texture ID map.

#include "Runtime/GfxDevice/D3D/D3D9/D3D9DeviceFixtureForTests.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9RenderSurfaces.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"

class D3D9BackBufferTest : public D3D9BackEndDeviceTest
{
protected:
    // After the device's set-up, when it made a device: the texture ID map
    // and the records of the 16 x 16 back buffer.
    void MakeBackBufferRecords()
    {
        CreateTextureIdMap();
        m_Store.device = m_Device;
        m_Device->GetRenderTarget(0, &m_RealColor.surface);
        m_Device->GetDepthStencilSurface(&m_RealDepth.surface);
        for (RenderSurfaceD3D9Record* r : {&m_ColorProxy, &m_DepthProxy, &m_RealColor, &m_RealDepth})
        {
            r->backBuffer = 1;
            r->width = r->height = 16;
            r->dim = kTexDim2D;
        }
        m_ColorProxy.colorSurface = m_RealColor.colorSurface = 1;
        m_State.colorProxy = &m_ColorProxy;
        m_State.depthProxy = &m_DepthProxy;
        m_State.realBackColor = &m_RealColor;
        m_State.realBackDepth = &m_RealDepth;
        m_Made = true;
    }
    // The back buffer bound again, the real surfaces released, the ID map
    // gone.
    void ReleaseBackBufferRecords()
    {
        BindBackBuffer();
        m_RealColor.surface->Release();
        m_RealDepth.surface->Release();
        DestroyTextureIdMap();
    }
    bool BindBackBuffer()
    {
        RenderSurfaceD3D9Record* colors[] = {&m_ColorProxy};
        return SetD3D9RenderTargets(m_Device, m_Store, m_State, colors, 1, &m_DepthProxy, 0, -1, 0, false);
    }
    IDirect3DSurface9* BoundTarget()
    {
        IDirect3DSurface9* surface = nullptr;
        m_Device->GetRenderTarget(0, &surface);
        if (surface != nullptr)
            surface->Release(); // compared by pointer only
        return surface;
    }

    TextureRecordPoolD3D9 m_Pool;
    D3D9TextureBindings m_Bindings;
    D3D9TextureStore m_Store{nullptr, m_Pool, m_Bindings};
    D3D9RenderTargetState m_State;
    RenderSurfaceD3D9Record m_ColorProxy, m_DepthProxy, m_RealColor, m_RealDepth;
    bool m_Made = false; // the records were made
};
