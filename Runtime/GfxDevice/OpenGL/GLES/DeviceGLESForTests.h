#pragma once
// A GLES device on Mesa's headless driver for tests that draw or compile:
// made at a level in the fixture, destroyed with its contexts at the end.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/ContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

class DeviceGLESTest : public ContextGLTest
{
protected:
    void SetUp() override
    {
        ContextGLTest::SetUp();
        m_SavedCaps = GetGraphicsCaps();
        CreateTextureIdMap();
    }
    void TearDown() override
    {
        DestroyDevice();
        DestroyTextureIdMap();
        GetGraphicsCaps() = m_SavedCaps;
        ContextGLTest::TearDown();
    }
    // The console lines of the creation land in m_Console.
    GfxDeviceGLES* MakeDevice(GfxDeviceLevelGL level)
    {
        DestroyDevice();
        testing::internal::CaptureStdout();
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(level));
        m_Console = testing::internal::GetCapturedStdout();
        return m_Device;
    }
    void DestroyDevice()
    {
        if (m_Device != nullptr)
            QUELT_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }

    GfxDeviceGLES* m_Device = nullptr;
    std::string m_Console;
    GraphicsCaps m_SavedCaps;
};
