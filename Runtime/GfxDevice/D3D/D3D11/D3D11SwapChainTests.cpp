/*
 * Checks the Direct3D 11 swap chain by putting known colours in the back buffer, presenting, and
 * reading pixels back from a real X11 window. The first two tests are plain arithmetic on sample
 * counts and letterbox rectangles and need no device. The others go through a fixture that opens a
 * window, then the device, and takes them down in reverse order. Swap chain, back buffer and frame
 * queue are module-level state, so a set-up call has to come before a present and replaces what
 * the previous set-up left. Colours are written as RGBA bytes or floats and read back as 0xRRGGBB.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChain.h"

#include "Compat/DXGI/DXGIXlibSurface.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsCapsForTests.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include "Runtime/Objects/VRDeviceForTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST(D3D11SwapChainSamplesTest, TheRequestFallsToACountTheFormatHas)
{
    // Bit n stands for n samples, so this mask has 1, 2 and 4.
    const uint32_t oneTwoFour = (1u << 1) | (1u << 2) | (1u << 4);
    // Bits 1 to 8 are set, bit 0 is not.
    const uint32_t upToEight = 0x1FEu;
    const struct
    {
        int requested;
        uint32_t mask;
        // A request of 8 against 1, 2 and 4 steps down past 7, 6 and 5 to 4; a request of 3 lands
        // on 2. Requests of 0 and -1 are raised to 1, and an empty mask still gives 1, so the
        // result is usable as a sample count even when the mask says nothing.
        int expected;
    } cases[] = {{8, oneTwoFour, 4}, {8, upToEight, 8}, {3, oneTwoFour, 2}, {4, 1u << 1, 1},
                 {16, upToEight, 8}, {0, upToEight, 1}, {-1, upToEight, 1}, {1, 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ChooseD3D11SwapChainSamples(c.requested, c.mask), c.expected) << c.requested << " " << c.mask;
}

TEST(D3D11SwapChainLetterboxTest, TheRenderSizeIsFittedAndCentredInTheWindow)
{
    // Worked for the first row: 32 x 16 has the ratio 2, so at the full width of 64 the image is
    // 32 high, and the 16 rows left over split into 8 above and 8 below. In the third row 101 - 50
    // leaves 51 columns; half rounded down is 25 on each side, which makes the image 51 wide and
    // not 50. A render size of 0 takes the whole window, so there is no division by zero.
    const struct
    {
        int window[2], render[2];
        D3D11PresentRect expected;
    } cases[] = {
        {{64, 48}, {32, 16}, {0, 8, 64, 32}},            // wider image: bars above and below
        {{100, 50}, {50, 50}, {25, 0, 50, 50}},          // narrower image: bars left and right
        {{101, 50}, {1, 1}, {25, 0, 51, 50}},            // an odd drop: its half rounded down on each side
        {{1920, 1080}, {1280, 720}, {0, 0, 1920, 1080}}, // same ratio
        {{640, 480}, {640, 480}, {0, 0, 640, 480}},
        {{640, 480}, {0, 0}, {0, 0, 640, 480}},
    };
    for (const auto& c : cases)
    {
        const D3D11PresentRect got = ComputeD3D11LetterboxRect(c.window[0], c.window[1], c.render[0], c.render[1]);
        EXPECT_EQ(got.x, c.expected.x) << c.window[0] << "x" << c.window[1] << " " << c.render[0];
        EXPECT_EQ(got.y, c.expected.y) << c.window[0] << "x" << c.window[1] << " " << c.render[0];
        EXPECT_EQ(got.width, c.expected.width) << c.window[0] << "x" << c.window[1] << " " << c.render[0];
        EXPECT_EQ(got.height, c.expected.height) << c.window[0] << "x" << c.window[1] << " " << c.render[0];
    }
}

// The process's device and a window of its own; skips without an X display
// or a Vulkan device.
class D3D11BackEndSwapChainTest : public ::testing::Test
{
protected:
    // A skip here leaves the test body out, but the test framework still runs TearDown, which
    // therefore has to cope with a window or device that was never made.
    void SetUp() override
    {
        // Empties the command line first, so that no switch from an earlier test reaches the
        // device.
        SetupArgv(0, nullptr);
        if (!OpenDxgiXlibWindowForTests(kWidth, kHeight, &m_Display, &m_Window))
            GTEST_SKIP() << "no X display";
        if (!InitializeD3D11())
            GTEST_SKIP() << "no Vulkan device";
    }
    void TearDown() override
    {
        // The device goes before the window, because the swap chain it releases presents into that
        // window.
        CleanupD3D11();
        EXPECT_EQ(GetD3D11SwapChain(), nullptr) << "the cleanup releases the swap chain";
        if (m_Display != nullptr)
            CloseDxgiXlibWindowForTests(m_Display, m_Window);
    }
    // Sets up the chain at the window's size, with the gamma colour space and no full screen or
    // stereo. With the default render size the engine renders straight into the swap-chain buffer;
    // any other size brings in the intermediate. The byte counts are checked without stopping, so
    // the caller still gets the result and decides whether to go on.
    bool Setup(int syncInterval, int samples, int* outSamples = nullptr, int renderWidth = kWidth,
               int renderHeight = kHeight)
    {
        D3D11SwapChainRequest request;
        request.width = kWidth;
        request.height = kHeight;
        request.renderWidth = renderWidth;
        request.renderHeight = renderHeight;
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
        ID3D11RenderTargetView* view = nullptr;
        // OMGetRenderTargets adds a reference to the view it hands out, which the Release below
        // gives back.
        GetD3D11Context()->OMGetRenderTargets(1, &view, nullptr);
        EXPECT_EQ(view, GetD3D11BackBufferView(0)) << "the set-up binds the back buffer";
        // 0xDEAD is a colour that no test here expects, so a missing view or a failed read shows
        // up as a mismatch.
        if (view == nullptr)
            return 0xDEADu;
        GetD3D11Context()->ClearRenderTargetView(view, colour);
        view->Release();
        EXPECT_TRUE(PresentD3D11SwapChain(false, maxQueuedFrames));
        uint32_t rgb = 0xDEADu;
        // The clear fills the whole buffer, so one pixel stands for the frame, even when the
        // buffer is stretched to the window.
        EXPECT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, 7, 7, &rgb));
        return rgb;
    }

    // The ratio is 4:3: a 32 x 16 render size leaves bars, a 16 x 12 one does not.
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    void* m_Display = nullptr;
    unsigned long m_Window = 0;
};

TEST_F(D3D11BackEndSwapChainTest, AVsyncChangeKeepsTheChainAndASampleChangeMakesANewOne)
{
    ASSERT_TRUE(Setup(0, 1));
    // A borrowed pointer, kept to see whether later set-ups hold on to the same chain. It is not
    // used after the request for eight samples, which may replace the chain.
    ID3D11LayerSwapChain* first = GetD3D11SwapChain();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(IsD3D11BackBufferIntermediate()) << "the render size is the window's";
    EXPECT_EQ(GetD3D11SwapChainBufferTexture(), GetD3D11BackBufferTexture());
    // With no intermediate the call returns false, so the empty rectangle and null host do not
    // matter here.
    EXPECT_FALSE(DrawD3D11IntermediateIntoSwapChain(D3D11PresentRect(), nullptr)) << "nothing to draw";
    const float red[4] = {1, 0, 0, 1};
    EXPECT_EQ(ClearAndPresent(red), 0xFF0000u);
    EXPECT_EQ(first->GetLastSyncInterval(), 0u);

    // Only the sync interval differs and the sample count stays 1, which is the condition for a
    // reset in place.
    ASSERT_TRUE(Setup(2, 1));
    EXPECT_EQ(GetD3D11SwapChain(), first) << "reset in place";
    EXPECT_EQ(GetD3D11SyncInterval(), 2);
    const float green[4] = {0, 1, 0, 1};
    EXPECT_EQ(ClearAndPresent(green), 0x00FF00u);
    EXPECT_EQ(first->GetLastSyncInterval(), 2u) << "the next present uses the new interval";
    // Paced by a headset: interval 0.
    EXPECT_TRUE(PresentD3D11SwapChain(true, 1));
    // The paced present overrides the interval of 2 for this call.
    EXPECT_EQ(first->GetLastSyncInterval(), 0u);

    // Eight samples where the format lacks them: the next lower count it has.
    const uint32_t mask = GetD3D11SampleCountMask(GetD3D11Device(), DXGI_FORMAT_R8G8B8A8_UNORM);
    int samples = 0;
    ASSERT_TRUE(Setup(1, 8, &samples));
    // The expected value comes from the device's own mask, so the test holds on any device; the
    // branch below pins the actual number for the common case of 4 samples without 8.
    EXPECT_EQ(samples, ChooseD3D11SwapChainSamples(8, mask));
    if ((mask & (1u << 8)) == 0 && (mask & (1u << 4)) != 0)
    {
        EXPECT_EQ(samples, 4);
    }
    // The render size equals the window's, so the chain itself carries the samples. With an
    // intermediate it would report 1.
    EXPECT_EQ(GetD3D11SwapChainSampleCount(), samples);
    D3D11_TEXTURE2D_DESC desc;
    GetD3D11BackBufferTexture()->GetDesc(&desc);
    EXPECT_EQ(int(desc.SampleDesc.Count), samples);
    const float blue[4] = {0, 0, 1, 1};
    EXPECT_EQ(ClearAndPresent(blue), 0x0000FFu) << "the multisampled buffer is resolved and shown";
}

// A reset in place gives the target the mode first: a window that another
// resized takes the mode's size again, the chain and its buffers kept.
TEST_F(D3D11BackEndSwapChainTest, AResetGivesTheWindowTheModesSize)
{
    ASSERT_TRUE(Setup(0, 1));
    ID3D11LayerSwapChain* first = GetD3D11SwapChain();
    // Changes the window behind the chain's back, so that its size no longer agrees with the 64 x
    // 48 buffers.
    ResizeDxgiXlibWindowForTests(m_Display, m_Window, 40, 30);
    // The interval changes but not the sample count, so the same chain is reset and has to put the
    // window back to 64 x 48 itself.
    ASSERT_TRUE(Setup(1, 1));
    EXPECT_EQ(GetD3D11SwapChain(), first) << "reset in place";
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(GetDxgiXlibWindowSize(m_Display, m_Window, &width, &height));
    EXPECT_EQ(width, uint32_t(kWidth));
    EXPECT_EQ(height, uint32_t(kHeight));
    D3D11_TEXTURE2D_DESC desc;
    GetD3D11BackBufferTexture()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, uint32_t(kWidth));
    const float cyan[4] = {0, 1, 1, 1};
    EXPECT_EQ(ClearAndPresent(cyan), 0x00FFFFu);

    // Null is refused by the chain, and a full-screen target has no mode to change.
    EXPECT_EQ(first->ResizeTarget(nullptr), DXGI_ERROR_INVALID_CALL_VK);
    ASSERT_EQ(first->SetFullscreenState(TRUE, nullptr), S_OK);
    DXGI_MODE_DESC mode;
    std::memset(&mode, 0, sizeof(mode));
    mode.Width = 20;
    mode.Height = 10;
    // Succeeds without doing anything: the 20 x 10 mode is accepted but the window stays 64 wide.
    EXPECT_EQ(first->ResizeTarget(&mode), S_OK);
    ASSERT_TRUE(GetDxgiXlibWindowSize(m_Display, m_Window, &width, &height));
    EXPECT_EQ(width, uint32_t(kWidth)) << "full screen: the window keeps its size";
    // Full screen has to end first, or the next ResizeTarget would leave the window alone as well.
    ASSERT_EQ(first->SetFullscreenState(FALSE, nullptr), S_OK);
    // A zero dimension means keep the current one, so 0 x 10 turns the 64 x 48 window into 64 x
    // 10.
    mode.Width = 0; // the window's width kept
    EXPECT_EQ(first->ResizeTarget(&mode), S_OK);
    ASSERT_TRUE(GetDxgiXlibWindowSize(m_Display, m_Window, &width, &height));
    EXPECT_EQ(width, uint32_t(kWidth));
    EXPECT_EQ(height, 10u);
}

TEST_F(D3D11BackEndSwapChainTest, TheFrameQueueBoundsQueriesAndMinusOneIssuesNone)
{
    ASSERT_TRUE(Setup(0, 1));
    D3D11FrameQueue& queue = GetD3D11FrameQueue();
    // The queue is shared module state, so the issued count is compared with its value at the
    // start and not with zero.
    const int before = queue.IssuedCount();
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    for (int frame = 0; frame < 3; ++frame)
        ClearAndPresent(grey, -1);
    EXPECT_EQ(queue.IssuedCount(), before) << "no queries with -1";
    EXPECT_EQ(queue.Size(), 0u);
    // Each frame issues a query, then the oldest is waited for while more than one is queued:
    // three are issued and at most one stays.
    for (int frame = 0; frame < 3; ++frame)
        ClearAndPresent(grey, 1);
    EXPECT_EQ(queue.IssuedCount(), before + 3);
    EXPECT_LE(queue.Size(), 1u);
    // The query of this frame and any left from the loop above are waited for before the present
    // returns.
    ClearAndPresent(grey, 0);
    EXPECT_EQ(queue.Size(), 0u) << "a limit of 0 waits for each frame";
}

TEST_F(D3D11BackEndSwapChainTest, ResizeRebuildsTheBackBufferAtTheNewSize)
{
    ASSERT_TRUE(Setup(0, 1));
    // Only the buffers shrink; the window stays 64 x 48 and shows them stretched.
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
    // A size of zero is refused. This comes last because a failed resize may release the chain.
    EXPECT_FALSE(ResizeD3D11SwapChain(0, 24));
}

TEST_F(D3D11BackEndSwapChainTest, ALostWindowMakesPresentFailAndTheStateInvalid)
{
    D3D11SwapChainRequest stereo;
    stereo.width = stereo.renderWidth = kWidth;
    stereo.height = stereo.renderHeight = kHeight;
    stereo.stereo = true;
    // Stereo is refused, so no chain exists for the checks that follow. The null outputs are
    // allowed.
    EXPECT_FALSE(SetupD3D11SwapChainOnX11(m_Display, m_Window, stereo, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(PresentD3D11SwapChain(false, 1)) << "no swap chain";
    EXPECT_FALSE(IsD3D11SwapChainStateValid());

    ASSERT_TRUE(Setup(0, 1));
    EXPECT_TRUE(IsD3D11SwapChainStateValid());
    DestroyDxgiXlibWindowForTests(m_Display, m_Window);
    bool presented = true;
    // The loss of the window need not show on the first present, so up to three are tried,
    // stopping at the first that fails.
    for (int frame = 0; frame < 3 && presented; ++frame)
        presented = PresentD3D11SwapChain(false, 1);
    EXPECT_FALSE(presented);
    EXPECT_FALSE(IsD3D11SwapChainStateValid()) << "device removal";
    // The failure lasts: neither a further present nor a resize brings the chain back.
    EXPECT_FALSE(PresentD3D11SwapChain(false, 1));
    EXPECT_FALSE(ResizeD3D11SwapChain(32, 24));
}
// The bound back buffer filled: its top `split` rows `top`, the rest
// `bottom` (RGBA bytes as 32-bit texels).
void FillBackBuffer(int width, int height, int split, uint32_t top, uint32_t bottom)
{
    // Texels are little-endian RGBA, so 0xFF0000FF is opaque red and reads back from the window as
    // 0xFF0000.
    std::vector<uint32_t> texels(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            texels[size_t(row) * size_t(width) + size_t(x)] = row < split ? top : bottom;
    // The null box updates the whole texture, so width and height must be those of the back
    // buffer, and the row pitch is four bytes a texel. UpdateSubresource cannot write multisampled
    // textures, so this helper serves single-sample back buffers only.
    GetD3D11Context()->UpdateSubresource(GetD3D11BackBufferTexture(), 0, nullptr, texels.data(), UINT(width) * 4, 0);
}

TEST_F(D3D11BackEndSwapChainTest, ASmallerRenderSizeIsDrawnIntoTheLetterboxOfTheBlackWindow)
{
    // A render size unlike the window's is what makes the back buffer an intermediate.
    ASSERT_TRUE(Setup(0, 1, nullptr, 32, 16));
    EXPECT_TRUE(IsD3D11BackBufferIntermediate());
    EXPECT_TRUE(IsD3D11BackBufferScaled());
    D3D11_TEXTURE2D_DESC desc;
    GetD3D11BackBufferTexture()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    GetD3D11SwapChainBufferTexture()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, UINT(kWidth)) << "the swap chain has the window's size";
    EXPECT_EQ(desc.Height, UINT(kHeight));
    EXPECT_EQ(GetD3D11ScaleTexture(), nullptr) << "nothing to resolve";
    ID3D11RenderTargetView* bound = nullptr;
    GetD3D11Context()->OMGetRenderTargets(1, &bound, nullptr);
    EXPECT_EQ(bound, GetD3D11BackBufferView(0));
    if (bound != nullptr)
        bound->Release();

    // 32 x 16 in 64 x 48: the image 64 x 32 from row 8, black bars above
    // and below; its upper half red, the lower green.
    FillBackBuffer(32, 16, 8, 0xFF0000FFu, 0xFF00FF00u);
    const D3D11PresentRect letterbox = {0, 8, 64, 32};
    ASSERT_TRUE(PresentD3D11Frame(true, letterbox, false, 1, nullptr));
    // The image covers window rows 8 to 39 at twice its size, so the split at row 8 falls on
    // window row 24. Rows 7 and 40 are the bar rows next to the image, while 12 and 35 stay clear
    // of the split, where bilinear filtering mixes red and green.
    const struct
    {
        int y;
        uint32_t rgb;
    } rows[] = {{2, 0x000000u}, {7, 0x000000u}, {12, 0xFF0000u}, {35, 0x00FF00u}, {40, 0x000000u}, {46, 0x000000u}};
    // The first and last columns are read too, to show that the image reaches both sides of the
    // window.
    for (const auto& row : rows)
        for (int x : {0, 33, 63})
        {
            uint32_t rgb = 0xDEADu;
            EXPECT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, x, row.y, &rgb));
            EXPECT_EQ(rgb, row.rgb) << x << ", " << row.y;
        }
    // The draw makes the swap-chain buffer the target, so without this rebinding the next frame
    // would render past the intermediate.
    GetD3D11Context()->OMGetRenderTargets(1, &bound, nullptr);
    EXPECT_EQ(bound, GetD3D11BackBufferView(0)) << "the back buffer is bound again";
    if (bound != nullptr)
        bound->Release();

    // Smaller buffers keep the render size: 32 x 16 in 32 x 24 from row 4
    // (the 64 x 48 window shows each buffer row twice).
    ASSERT_TRUE(ResizeD3D11SwapChain(32, 24));
    GetD3D11BackBufferTexture()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    FillBackBuffer(32, 16, 8, 0xFFFF0000u, 0xFFFFFFFFu);
    ASSERT_TRUE(PresentD3D11Frame(true, ComputeD3D11LetterboxRect(32, 24, 32, 16), false, 1, nullptr));
    // Window row y shows buffer row y / 2, and the image starts at buffer row 4. Row 12 is buffer
    // row 6, image row 2, in the blue half; row 30 is buffer row 15, image row 11, in the white
    // half; rows 2 and 44 fall in the bars.
    const struct
    {
        int y;
        uint32_t rgb;
    } resized[] = {{2, 0x000000u}, {12, 0x0000FFu}, {30, 0xFFFFFFu}, {44, 0x000000u}};
    uint32_t rgb = 0xDEADu;
    for (const auto& row : resized)
    {
        EXPECT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, 10, row.y, &rgb));
        EXPECT_EQ(rgb, row.rgb) << row.y;
    }

    // Without the draw (the caller had nothing to draw with) the swap-chain
    // buffer is presented as it is.
    FillBackBuffer(32, 16, 8, 0xFF00FF00u, 0xFF00FF00u);
    ASSERT_TRUE(PresentD3D11Frame(false, ComputeD3D11LetterboxRect(32, 24, 32, 16), false, 1, nullptr));
    EXPECT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, 10, 12, &rgb));
    // Still the blue of the frame before: the green stayed in the intermediate.
    EXPECT_EQ(rgb, 0x0000FFu);
}

// The device object's frame end: with the blit pass's channels the
// intermediate of a smaller render size is drawn into the letterbox of the
// window through the device (its states and caches as the blit's host),
// then presented; the device clears its back buffer again and the next
// frame shows it. Without channels the swap-chain buffer goes as it is.
TEST_F(D3D11BackEndSwapChainTest, TheDevicePresentsASmallerRenderSizeInTheLetterbox)
{
    ScopedGraphicsCaps caps;
    // The texture map is process-wide, so the test makes one only if none exists and at the end
    // destroys only its own.
    const bool madeMap = GetTextureIdMap() == nullptr;
    if (madeMap)
        CreateTextureIdMap();
    d3d11::FillGraphicsCapsD3D11(GetGraphicsCaps());
    // Two GPUs in alternate frames: each present moves to the next.
    const char* args[] = {"player", "-force-multigpu", "2"};
    // The switches have to be in place before the device is created for its GPU count to come out
    // as 2.
    SetupArgv(3, args);
    GfxDeviceD3D11* device = GfxDeviceD3D11::Create();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetActiveGPUCount(), 2);
    ASSERT_TRUE(Setup(0, 1, nullptr, 32, 16));
    device->BeginFrame();
    GfxRenderTargetSetup setup;
    setup.color[0] = device->GetBackBufferColorSurface();
    setup.colorCount = 1;
    setup.depth = device->GetBackBufferDepthSurface();
    // Binds the back buffer through the device and not the context, so that the device's own
    // record of its targets is right when it presents and clears.
    device->SetRenderTargets(setup);

    // Default channels are enough: passing a pointer and not null is what lets the intermediate be
    // drawn.
    const ChannelAssigns channels;
    FillBackBuffer(32, 16, 8, 0xFF0000FFu, 0xFF00FF00u);
    device->PresentFrame(&channels);
    EXPECT_TRUE(device->IsValidState());
    // The index starts at 0 and moves on by one with each present, wrapping at 2.
    EXPECT_EQ(device->GetCurrentGPUIndex(), 1);
    const struct
    {
        int y;
        uint32_t rgb;
    } rows[] = {{2, 0x000000u}, {7, 0x000000u}, {12, 0xFF0000u}, {35, 0x00FF00u}, {40, 0x000000u}, {46, 0x000000u}};
    for (const auto& row : rows)
        for (int x : {0, 33, 63})
        {
            uint32_t rgb = 0xDEADu;
            EXPECT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, x, row.y, &rgb));
            EXPECT_EQ(rgb, row.rgb) << x << ", " << row.y;
        }

    // The back buffer is the device's target again: its clear reaches the
    // next letterboxed frame.
    device->Clear(1, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    device->PresentFrame(&channels);
    EXPECT_EQ(device->GetCurrentGPUIndex(), 0);
    // A headset pacing the frames itself keeps the GPU.
    {
        class PacingHeadset : public VRDeviceForTests
        {
        public:
            bool OwnsFrameTiming() const override { return true; }
        } headset;
        // The headset lives only in this block, so it is unregistered before the block ends;
        // otherwise the device would be left with a dangling pointer.
        SetIVRDevice(&headset);
        device->PresentFrame(&channels);
        SetIVRDevice(nullptr);
        EXPECT_EQ(device->GetCurrentGPUIndex(), 0);
        device->PresentFrame(&channels);
        EXPECT_EQ(device->GetCurrentGPUIndex(), 1);
        // Brings the index round to 0 again. The presents in this block redraw the same blue back
        // buffer, which the pixels below rely on.
        device->PresentFrame(&channels);
    }
    uint32_t rgb = 0xDEADu;
    EXPECT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, 20, 20, &rgb));
    EXPECT_EQ(rgb, 0x0000FFu);
    EXPECT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, 20, 3, &rgb));
    EXPECT_EQ(rgb, 0x000000u);

    // No channels: the intermediate is not drawn; the buffer presented
    // holds what it held (the letterbox of the frame before).
    FillBackBuffer(32, 16, 8, 0xFF00FF00u, 0xFF00FF00u);
    device->PresentFrame(nullptr);
    EXPECT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, 20, 20, &rgb));
    // Green would mean that the intermediate had been drawn in spite of the null channels.
    EXPECT_NE(rgb, 0x00FF00u);
    device->EndFrame();
    // The device object goes while the Direct3D device and the texture map still exist; TearDown
    // cleans up the former afterwards. Emptying the arguments keeps the forced GPU count from
    // later tests.
    QUELT_DELETE(device, kMemGfxDevice);
    SetupArgv(0, nullptr);
    if (madeMap)
        DestroyTextureIdMap();
}

TEST_F(D3D11BackEndSwapChainTest, AMultisampledScaledBackBufferIsResolvedIntoTheScaleSurfaceFirst)
{
    const uint32_t mask = GetD3D11SampleCountMask(GetD3D11Device(), DXGI_FORMAT_R8G8B8A8_UNORM);
    if ((mask & (1u << 4)) == 0)
        GTEST_SKIP() << "no 4-sample targets";
    int samples = 0;
    // The four samples go to the 32 x 16 intermediate, and the chain stays at one.
    ASSERT_TRUE(Setup(0, 4, &samples, 32, 16));
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(GetD3D11SwapChainSampleCount(), 1) << "the swap chain of an intermediate has one sample";
    D3D11_TEXTURE2D_DESC desc;
    GetD3D11BackBufferTexture()->GetDesc(&desc);
    EXPECT_EQ(desc.SampleDesc.Count, 4u);
    ASSERT_NE(GetD3D11ScaleTexture(), nullptr);
    GetD3D11ScaleTexture()->GetDesc(&desc);
    EXPECT_EQ(desc.SampleDesc.Count, 1u);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    const float blue[4] = {0, 0, 1, 1};
    // A clear fills the samples directly, which an upload from memory cannot do for a multisampled
    // texture.
    GetD3D11Context()->ClearRenderTargetView(GetD3D11BackBufferView(0), blue);
    // The empty rectangle is replaced by the fitted one, 64 x 32 from row 8, so row 3 is in the
    // bar and row 24 in the image.
    ASSERT_TRUE(PresentD3D11Frame(true, D3D11PresentRect(), false, 1, nullptr)) << "the fitted rectangle";
    uint32_t rgb = 0xDEADu;
    EXPECT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, 20, 3, &rgb));
    EXPECT_EQ(rgb, 0x000000u);
    EXPECT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, 20, 24, &rgb));
    EXPECT_EQ(rgb, 0x0000FFu);
}
TEST_F(D3D11BackEndSwapChainTest, AnSRGBIntermediateKeepsItsBytesThroughThePresent)
{
    // Filled in by hand because the fixture's helper leaves the colour space at gamma.
    D3D11SwapChainRequest request;
    request.width = kWidth;
    request.height = kHeight;
    request.renderWidth = 16;
    request.renderHeight = 12; // the window's ratio: no bars
    request.linear = true;
    request.samples = 1;
    ASSERT_TRUE(SetupD3D11SwapChainOnX11(m_Display, m_Window, request, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetD3D11SwapChainFormat(), DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    ASSERT_TRUE(IsD3D11BackBufferIntermediate());
    EXPECT_NE(GetD3D11BackBufferView(8), nullptr) << "the typeless intermediate has its linear view";
    // Decoded from sRGB when sampled, encoded again when written.
    FillBackBuffer(16, 12, 6, 0xFF204080u, 0xFFC0A060u);
    ASSERT_TRUE(PresentD3D11Frame(true, D3D11PresentRect(), false, 1, nullptr));
    // The 16 x 12 image is shown at four times its size, so window row 4 is texel row 1 in the
    // upper half and row 44 is texel row 11 in the lower. The texel 0xFF204080 holds red 0x80,
    // green 0x40 and blue 0x20.
    const struct
    {
        int y;
        int rgb[3];
    } rows[] = {{4, {0x80, 0x40, 0x20}}, {44, {0x60, 0xA0, 0xC0}}};
    for (const auto& row : rows)
    {
        uint32_t rgb = 0;
        EXPECT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, 30, row.y, &rgb));
        // Shifts of 16, 8 and 0 pick red, green and blue. A step of 1 is allowed for rounding;
        // decoding without encoding again, or the reverse, would be off by far more.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int((rgb >> (16 - 8 * c)) & 0xFFu), row.rgb[c], 1) << row.y << " channel " << c;
    }

    // Rendering straight into the sRGB buffer: no linear view, set up all
    // the same.
    request.renderWidth = kWidth;
    request.renderHeight = kHeight;
    ASSERT_TRUE(SetupD3D11SwapChainOnX11(m_Display, m_Window, request, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(IsD3D11BackBufferIntermediate());
    EXPECT_NE(GetD3D11BackBufferView(0), nullptr);
    EXPECT_EQ(GetD3D11BackBufferView(8), nullptr);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // The linear 0.5 is encoded to a brighter byte on its way out; only the success of the read is
    // checked, not the shade.
    EXPECT_NE(ClearAndPresent(grey), 0xDEADu);
}
} // namespace
