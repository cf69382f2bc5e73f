#pragma once
// A device of the Direct3D 9 stand-in for the back-end's tests: one monitor,
// a 16 x 16 X8R8G8B8 back buffer with a D24S8 depth surface. Skips where no
// Vulkan device runs the layer; every object must be gone, with no leak
// logged, when the test ends.

#include "Compat/D3D9/D3D9.h"
#include "Compat/D3D9/D3D9Caps.h"
#include "Compat/D3D9/D3D9Device.h"
#include "Compat/Win32/Win32Display.h"

#include <gtest/gtest.h>

#include <string>

class D3D9BackEndDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearD3D9ScriptForTests();
        TakeD3D9DebugLogForTests();
        m_LiveBefore = GetLiveD3D9ObjectCountForTests();
        DisplayLayoutForTests layout;
        MonitorForTests monitor;
        monitor.primary = true;
        monitor.modes = {{1024, 768, 32, 60, 1}};
        monitor.current = monitor.modes[0];
        layout.monitors.push_back(monitor);
        SetDisplayLayoutForTests(&layout);
        m_D3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_D3D, nullptr);
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = 16;
        params.BackBufferHeight = 16;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.Windowed = TRUE;
        params.EnableAutoDepthStencil = TRUE;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        const HRESULT hr =
            m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &m_Device);
        if (hr == D3DERR_NOTAVAILABLE)
            GTEST_SKIP() << "no Vulkan device";
        ASSERT_EQ(hr, D3D_OK) << TakeD3D9DebugLogForTests();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            EXPECT_EQ(m_Device->Release(), 0u);
        }
        if (m_D3D != nullptr)
            m_D3D->Release();
        SetDisplayLayoutForTests(nullptr);
        ClearD3D9ScriptForTests();
        EXPECT_EQ(GetLiveD3D9ObjectCountForTests(), m_LiveBefore);
        EXPECT_EQ(TakeD3D9DebugLogForTests().find("leak:"), std::string::npos);
    }

    IDirect3D9* m_D3D = nullptr;
    IDirect3DDevice9* m_Device = nullptr;
    int m_LiveBefore = 0;
};
