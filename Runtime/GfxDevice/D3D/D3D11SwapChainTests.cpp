/*
 * Checks the swap chain against a real X window and device: the tests clear the back buffer,
 * present, and read a pixel back from the window. The fixture opens a window and device for each
 * test, and its helpers hold the shared set-up and the clear, present and read step. The sample
 * count test is plain arithmetic on masks and needs neither window nor device.
 */
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"

#include "Compat/DXGI/DXGIXlibSurface.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/GfxDevice/D3D/D3D11Initialize.h"

#include <gtest/gtest.h>

namespace
{
TEST(D3D11SwapChainSamplesTest, TheRequestFallsToACountTheFormatHas)
{
    const uint32_t oneTwoFour = (1u << 1) | (1u << 2) | (1u << 4);
    const uint32_t upToEight = 0x1FEu;
    const struct
    {
        // The rows cover the search downwards (3 without bit 3 gives 2), the cap (16 becomes 8),
        // requests below 1, and a mask of 0, where 1 still comes out.
        int requested;
        uint32_t mask;
        int expected;
    } cases[] = {{8, oneTwoFour, 4}, {8, upToEight, 8}, {3, oneTwoFour, 2}, {4, 1u << 1, 1},
                 {16, upToEight, 8}, {0, upToEight, 1}, {-1, upToEight, 1}, {1, 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ChooseD3D11SwapChainSamples(c.requested, c.mask), c.expected) << c.requested << " " << c.mask;
}

// The process's device and a window of its own; skips without an X display
// or a Vulkan device.
class D3D11BackEndSwapChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetupArgv(0, nullptr);
        if (!OpenDxgiXlibWindowForTests(kWidth, kHeight, &m_Display, &m_Window))
            GTEST_SKIP() << "no X display";
        if (!InitializeD3D11())
            GTEST_SKIP() << "no Vulkan device";
    }
    // gtest runs this even after SetUp has skipped, so the display may still be null. The device
    // is cleaned up while the window still exists, as the swap chain presents into it.
    void TearDown() override
    {
        CleanupD3D11();
        EXPECT_EQ(GetD3D11SwapChain(), nullptr) << "the cleanup releases the swap chain";
        if (m_Display != nullptr)
            CloseDxgiXlibWindowForTests(m_Display, m_Window);
    }
    // Window and render sizes are equal, so presents need no stretching. The byte counts are
    // checked even when the set-up fails, since they are written before any of its failure
    // returns.
    bool Setup(int syncInterval, int samples, int* outSamples = nullptr)
    {
        D3D11SwapChainRequest request;
        request.width = request.renderWidth = kWidth;
        request.height = request.renderHeight = kHeight;
        request.refreshRate = 60;
        request.syncInterval = syncInterval;
        request.samples = samples;
        int bytes[3] = {};
        int got = 0;
        const bool ok = SetupD3D11SwapChainOnX11(m_Display, m_Window, request, &bytes[0], &bytes[1], &bytes[2], &got);
        EXPECT_EQ(bytes[0], 4);
        EXPECT_EQ(bytes[1], 4);
        EXPECT_EQ(bytes[2], 4);
        if (outSamples != nullptr)
            *outSamples = got;
        return ok;
    }
    // Clears the bound back buffer, presents and answers the window's pixel.
    uint32_t ClearAndPresent(const float* colour, int maxQueuedFrames = 1)
    {
        // OMGetRenderTargets adds a reference to the view; the Release below gives it back, as a
        // leftover one would hold the back buffer across the next resize.
        ID3D11RenderTargetView* view = nullptr;
        GetD3D11Context()->OMGetRenderTargets(1, &view, nullptr);
        EXPECT_EQ(view, GetD3D11BackBufferView(0)) << "the set-up binds the back buffer";
        if (view == nullptr)
            return 0xDEADu;
        GetD3D11Context()->ClearRenderTargetView(view, colour);
        view->Release();
        EXPECT_TRUE(PresentD3D11SwapChain(false, maxQueuedFrames));
        uint32_t rgb = 0xDEADu;
        EXPECT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, 7, 7, &rgb));
        return rgb;
    }

    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    void* m_Display = nullptr;
    unsigned long m_Window = 0;
};

// A new interval only changes the argument of the next Present, so the chain pointer must stay the
// same. A new sample count can replace the chain, so the old pointer is not used after the
// eight-sample set-up.
TEST_F(D3D11BackEndSwapChainTest, AVsyncChangeKeepsTheChainAndASampleChangeMakesANewOne)
{
    ASSERT_TRUE(Setup(0, 1));
    ID3D11LayerSwapChain* first = GetD3D11SwapChain();
    ASSERT_NE(first, nullptr);
    const float red[4] = {1, 0, 0, 1};
    EXPECT_EQ(ClearAndPresent(red), 0xFF0000u);
    EXPECT_EQ(first->GetLastSyncInterval(), 0u);

    ASSERT_TRUE(Setup(2, 1));
    EXPECT_EQ(GetD3D11SwapChain(), first) << "reset in place";
    EXPECT_EQ(GetD3D11SyncInterval(), 2);
    const float green[4] = {0, 1, 0, 1};
    EXPECT_EQ(ClearAndPresent(green), 0x00FF00u);
    EXPECT_EQ(first->GetLastSyncInterval(), 2u) << "the next present uses the new interval";
    // Paced by a headset: interval 0.
    EXPECT_TRUE(PresentD3D11SwapChain(true, 1));
    EXPECT_EQ(first->GetLastSyncInterval(), 0u);

    // Eight samples where the format lacks them: the next lower count it has.
    const uint32_t mask = GetD3D11SampleCountMask(GetD3D11Device(), DXGI_FORMAT_R8G8B8A8_UNORM);
    int samples = 0;
    ASSERT_TRUE(Setup(1, 8, &samples));
    EXPECT_EQ(samples, ChooseD3D11SwapChainSamples(8, mask));
    // Only a device with 4 but not 8 samples pins down the exact fallback.
    if ((mask & (1u << 8)) == 0 && (mask & (1u << 4)) != 0)
    {
        EXPECT_EQ(samples, 4);
    }
    EXPECT_EQ(GetD3D11SwapChainSampleCount(), samples);
    D3D11_TEXTURE2D_DESC desc;
    GetD3D11BackBufferTexture()->GetDesc(&desc);
    EXPECT_EQ(int(desc.SampleDesc.Count), samples);
    const float blue[4] = {0, 0, 1, 1};
    EXPECT_EQ(ClearAndPresent(blue), 0x0000FFu) << "the multisampled buffer is resolved and shown";
}

// The issued count is compared with its value at the start, the size with the limit. With a limit
// of 1, three frames issue three queries, and all but the newest must be gone from the queue.
TEST_F(D3D11BackEndSwapChainTest, TheFrameQueueBoundsQueriesAndMinusOneIssuesNone)
{
    ASSERT_TRUE(Setup(0, 1));
    D3D11FrameQueue& queue = GetD3D11FrameQueue();
    const int before = queue.IssuedCount();
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    for (int frame = 0; frame < 3; ++frame)
        ClearAndPresent(grey, -1);
    EXPECT_EQ(queue.IssuedCount(), before) << "no queries with -1";
    EXPECT_EQ(queue.Size(), 0u);
    for (int frame = 0; frame < 3; ++frame)
        ClearAndPresent(grey, 1);
    EXPECT_EQ(queue.IssuedCount(), before + 3);
    EXPECT_LE(queue.Size(), 1u);
    ClearAndPresent(grey, 0);
    EXPECT_EQ(queue.Size(), 0u) << "a limit of 0 waits for each frame";
}

// The views and the depth buffer are released for the resize, so each must be there again
// afterwards and a present must still reach the window.
TEST_F(D3D11BackEndSwapChainTest, ResizeRebuildsTheBackBufferAtTheNewSize)
{
    ASSERT_TRUE(Setup(0, 1));
    ASSERT_TRUE(ResizeD3D11SwapChain(32, 24));
    D3D11_TEXTURE2D_DESC desc;
    GetD3D11BackBufferTexture()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 24u);
    ASSERT_NE(GetD3D11BackBufferDepthView(), nullptr);
    ASSERT_NE(GetD3D11BackBufferView(8), nullptr);
    ASSERT_NE(GetD3D11BackBufferShaderView(), nullptr);
    const float white[4] = {1, 1, 1, 1};
    EXPECT_EQ(ClearAndPresent(white), 0xFFFFFFu);
    EXPECT_FALSE(ResizeD3D11SwapChain(0, 24));
}

// Loss is sticky: once a present reports device removal, later presents fail without reaching the
// chain. The stereo request comes first, while no chain exists, so its refusal must leave nothing
// to present.
TEST_F(D3D11BackEndSwapChainTest, ALostWindowMakesPresentFailAndTheStateInvalid)
{
    D3D11SwapChainRequest stereo;
    stereo.width = stereo.renderWidth = kWidth;
    stereo.height = stereo.renderHeight = kHeight;
    stereo.stereo = true;
    EXPECT_FALSE(SetupD3D11SwapChainOnX11(m_Display, m_Window, stereo, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(PresentD3D11SwapChain(false, 1)) << "no swap chain";
    EXPECT_FALSE(IsD3D11SwapChainStateValid());

    ASSERT_TRUE(Setup(0, 1));
    EXPECT_TRUE(IsD3D11SwapChainStateValid());
    DestroyDxgiXlibWindowForTests(m_Display, m_Window);
    bool presented = true;
    // Up to three tries, so the loss need not show on the first present after the window is gone.
    for (int frame = 0; frame < 3 && presented; ++frame)
        presented = PresentD3D11SwapChain(false, 1);
    EXPECT_FALSE(presented);
    EXPECT_FALSE(IsD3D11SwapChainStateValid()) << "device removal";
    EXPECT_FALSE(PresentD3D11SwapChain(false, 1));
    // The chain pointer is still set here, so the call gets as far as ResizeBuffers, which is
    // expected to fail.
    EXPECT_FALSE(ResizeD3D11SwapChain(32, 24));
}
} // namespace
