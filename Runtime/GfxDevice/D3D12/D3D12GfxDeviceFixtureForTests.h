#pragma once
// For tests only: the back-end's device (renderer 18) over the runtime of
// D3D12TestDevice.h, made for each test after the caps a fixture sets and
// gone before the runtime unloads.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"

#include <gtest/gtest.h>

#include <memory>

class D3D12GfxDeviceTest : public D3D12DeviceTest
{
protected:
    void SetUp() override
    {
        D3D12DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        SetCapsBeforeTheDevice();
        m_Gfx.reset(GfxDeviceD3D12::Create(m_Device, m_Queue, 3, false));
        ASSERT_NE(m_Gfx, nullptr);
    }
    void TearDown() override
    {
        m_Gfx.reset();
        D3D12DeviceTest::TearDown();
    }
    // What a fixture changes in the capabilities before the device is made.
    virtual void SetCapsBeforeTheDevice() {}

    struct DeviceDeleter
    {
        void operator()(GfxDeviceD3D12* device) const { QUELT_DELETE(device, kMemGfxDevice); }
    };
    std::unique_ptr<GfxDeviceD3D12, DeviceDeleter> m_Gfx;
};
