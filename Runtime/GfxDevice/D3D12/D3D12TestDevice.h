#pragma once
// For tests only: the runtime loaded on the Vulkan device with the
// validation layer on, everything written to the standard output captured
// (the layer writes there), and any validation message failing the test
// unless D3D12ValidationMessagesForTests.h lists it with the reason.

#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"
#include "Runtime/GfxDevice/D3D12/D3D12Runtime.h"
#include "Runtime/GfxDevice/D3D12/D3D12ValidationMessagesForTests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

class D3D12DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
        ::testing::internal::CaptureStdout();
        m_Capturing = true;
        ASSERT_TRUE(LoadD3D12Runtime()) << TakeOutput();
        m_Device = GetD3D12Device();
        m_Queue = GetD3D12CommandQueue();
    }
    void TearDown() override
    {
        UnloadD3D12Runtime();
        const std::string text = TakeOutput();
        EXPECT_EQ(UnexpectedD3D12ValidationMessages(text), "") << text;
        // Nothing made on the device outlives it.
        EXPECT_EQ(text.find("live objects at the device's release"), std::string::npos) << text;
        // Failures reported while the output was captured went there too.
        if (HasFailure())
            std::fprintf(stderr, "%s", text.c_str());
    }
    // What was printed so far (capture then restarts).
    std::string TakeOutput()
    {
        if (!m_Capturing)
            return m_Taken;
        std::fflush(stdout);
        m_Taken += ::testing::internal::GetCapturedStdout();
        m_Capturing = false;
        return m_Taken;
    }
    std::string Printed()
    {
        std::fflush(stdout);
        const std::string text = TakeOutput();
        ::testing::internal::CaptureStdout();
        m_Capturing = true;
        return text;
    }

    ID3D12Device* m_Device = nullptr;
    ID3D12CommandQueue* m_Queue = nullptr;

private:
    bool m_Capturing = false;
    std::string m_Taken;
};

// The device and, over it, the back-end's core (pools, frame ring,
// submission), made for each test and gone before the runtime unloads.
class D3D12CoreTest : public D3D12DeviceTest
{
protected:
    void SetUp() override
    {
        D3D12DeviceTest::SetUp();
        ASSERT_NE(m_Device, nullptr);
        m_Core.reset(D3D12DeviceCore::Create(m_Device, m_Queue));
        ASSERT_NE(m_Core, nullptr);
    }
    void TearDown() override
    {
        m_Core.reset();
        D3D12DeviceTest::TearDown();
    }

    std::unique_ptr<D3D12DeviceCore> m_Core;
};
