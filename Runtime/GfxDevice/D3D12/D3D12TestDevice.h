#pragma once
// For tests only: the runtime loaded on the Vulkan device with the
// validation layer on, everything written to the standard output captured
// (the layer writes there), and any validation message failing the test
// unless its ID is listed below with the reason.

#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"
#include "Runtime/GfxDevice/D3D12/D3D12Runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// Message IDs that vkd3d 1.2 itself raises on lavapipe, each with why it is
// not ours.
struct D3D12KnownValidationMessage
{
    const char* id;
    // Text the line holds besides the ID (null: any line of the ID).
    const char* text;
    const char* reason;
};
inline const D3D12KnownValidationMessage kD3D12KnownValidationMessages[] = {
    // vkd3d 1.2 moves a new texture out of its undefined layout in the first
    // list that clears, draws or copies it, not in one that only holds a
    // barrier for it: the fix-up list that runs first finds it undefined...
    // (the same ID with any other current layout is a barrier of ours from
    // the wrong state).
    {"MessageID = 0x4dae5635", "current layout is VK_IMAGE_LAYOUT_UNDEFINED",
     "a new texture's first barrier runs before vkd3d's own initial transition"},
    // vkd3d 1.2 runs the render pass of a draw that writes no depth (the
    // clear shader's passes with zwrite off) in the read-only depth layout
    // and leaves the depth buffer there; its next render pass that writes
    // depth expects the attachment layout. The Direct3D 12 device names the
    // depth-read state for such draws; the Direct3D 11 layer over vkd3d
    // never does, so its lists' layouts are vkd3d's own.
    {"MessageID = 0x4dae5635",
     "to be in layout VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL--instead, current layout is "
     "VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL",
     "vkd3d's read-only depth layout for a render pass without depth writes"},
    // ...and the main list's initial transition then leaves it in the general
    // layout under the clear's render pass.
    {"MessageID = 0xa1662b9", nullptr, "the same initial transition, seen by the clear's render pass"},
};

// The validation layer's lines in `text` whose ID is not in the list above.
inline std::string UnexpectedD3D12ValidationMessages(const std::string& text)
{
    std::string unexpected;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find("Validation") == std::string::npos && line.find("VUID") == std::string::npos &&
            line.find("UNASSIGNED") == std::string::npos)
            continue;
        bool known = false;
        for (const D3D12KnownValidationMessage& message : kD3D12KnownValidationMessages)
            if (line.find(message.id) != std::string::npos &&
                (message.text == nullptr || line.find(message.text) != std::string::npos))
                known = true;
        if (!known)
            unexpected += line + "\n";
    }
    return unexpected;
}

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
