/*
 * Checks the Direct3D 12 swap chain from the bottom layer up by rendering into it and reading
 * pixels back from an X11 window. The first fixture drives the DXGI swap chain itself with the
 * core's command list; the second puts a D3D12SwapChain under a graphics device; the third, built
 * on the second, goes through the screen code's mode switch and resize. A fixture opens a 64x48
 * window in SetUp and skips the test when there is no display. A typical test makes or switches
 * the chain, binds the back buffer's surfaces, clears or draws, presents, finishes rendering and
 * compares one pixel with the expected 0xRRGGBB value. Window and chain are resized separately,
 * the window first.
 */
#include "Compat/DXGI/DXGISwapChainVulkan.h"
#include "Compat/DXGI/DXGIXlibSurface.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"
#include "Runtime/GfxDevice/D3D12/D3D12GfxDeviceFixtureForTests.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"

#include <cstring>
#include <memory>

namespace d3d12_swap_chain_tests
{
// Works without a graphics device: the test makes chains on m_Queue itself, takes their buffers
// and has to tell the core's state tracking about them.
class D3D12SwapChainTest : public D3D12CoreTest
{
protected:
    void SetUp() override
    {
        D3D12CoreTest::SetUp();
        // An ASSERT in the base SetUp leaves only that function, so without this check the code
        // would go on and open a window with no device or core behind it.
        if (HasFatalFailure())
            return;
        // Skipping here leaves out the test's body, but TearDown still runs, which is why it looks
        // at m_Display first.
        if (!OpenDxgiXlibWindowForTests(kWidth, kHeight, &m_Display, &m_Window))
            GTEST_SKIP() << "no X display";
    }
    void TearDown() override
    {
        // Still null when the base SetUp failed before a window could be opened. The window goes
        // before the core and the runtime, in the reverse of the order they were made.
        if (m_Display != nullptr)
            CloseDxgiXlibWindowForTests(m_Display, m_Window);
        D3D12CoreTest::TearDown();
    }
    // A request the swap chain accepts as it stands. The test of refused requests changes one
    // field of it at a time, so a refusal can be put down to that field.
    DXGI_SWAP_CHAIN_DESC1 Desc(DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM) const
    {
        DXGI_SWAP_CHAIN_DESC1 desc;
        // Zeroes the fields not set below, such as the sample quality and the stereo flag.
        std::memset(&desc, 0, sizeof(desc));
        desc.Width = kWidth;
        desc.Height = kHeight;
        desc.Format = format;
        desc.SampleDesc.Count = 1;
        desc.BufferUsage = 0x30;
        // The tests count on three: the index goes 0, 1, 2 and back to 0, and a request for two
        // buffers is refused.
        desc.BufferCount = 3;
        desc.SwapEffect = 3;
        desc.Flags = 2;
        return desc;
    }
    // Clears the buffer through the core's list and leaves it ready to present.
    void ClearBuffer(ID3D12Resource* buffer, const float* colour, DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM)
    {
        std::unique_ptr<D3D12DescriptorHeapBlock> rtvs(
            D3D12DescriptorHeapBlock::Create(m_Device, 1, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, false));
        D3D12_RENDER_TARGET_VIEW_DESC view;
        std::memset(&view, 0, sizeof(view));
        // The view takes the format the chain was made with, so that red lands in the right byte
        // whether red or blue comes first in memory.
        view.Format = format;
        view.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
        m_Device->CreateRenderTargetView(buffer, &view, rtvs->Cpu(0));
        D3D12CommandListContext* context = m_Core->CurrentContext();
        // The clear needs the buffer in the render target state and the present needs it in the
        // common state, so the list goes there and back. The state before is the one the test gave
        // with SetResourceState.
        context->RequireResourceState(buffer, kD3D12StateRenderTarget);
        context->GetCommandList()->ClearRenderTargetView(rtvs->Cpu(0), colour, 0, nullptr);
        context->RequireResourceState(buffer, kD3D12StateCommon);
        // The caller presents as soon as this returns, so the recorded clear must have been handed
        // over by then.
        m_Core->FinishRendering();
    }

    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;
    void* m_Display = nullptr;
    unsigned long m_Window = 0;
};

TEST_F(D3D12SwapChainTest, APresentShowsTheClearedBufferAndThreePresentsComeBackToTheFirst)
{
    // Red first or blue first in memory: red shows red on the window.
    for (DXGI_FORMAT format : {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM})
    {
        IDXGISwapChain3* chain = nullptr;
        const DXGI_SWAP_CHAIN_DESC1 desc = Desc(format);
        // The second format makes a new chain over the same window, which relies on the first
        // chain being fully released at the end of its round.
        ASSERT_EQ(CreateDxgiVulkanSwapChainForWindow(m_Queue, m_Display, m_Window, &desc, &chain), S_OK) << format;
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->GetCurrentBackBufferIndex(), 0u);
        ID3D12Resource* buffers[3] = {};
        for (UINT i = 0; i < 3; ++i)
        {
            // GetBuffer gives out a reference, which the loop at the end of the round gives back.
            ASSERT_EQ(chain->GetBuffer(i, IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&buffers[i])), S_OK);
            // The core did not make these buffers, so their starting state has to be registered
            // before ClearBuffer can ask for another one.
            m_Core->SetResourceState(buffers[i], kD3D12StateCommon);
        }
        const float colours[3][4] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
        // What the window should show, as 0xRRGGBB whatever the order of the buffer's bytes. A
        // frame shown from the wrong buffer gives another colour than its own.
        const uint32_t shown[3] = {0xFF0000u, 0x00FF00u, 0x0000FFu};
        for (UINT frame = 0; frame < 3; ++frame)
        {
            const UINT index = chain->GetCurrentBackBufferIndex();
            EXPECT_EQ(index, frame);
            ClearBuffer(buffers[index], colours[frame], format);
            ASSERT_EQ(chain->Present1(1, 0, nullptr), S_OK);
            uint32_t rgb = 0;
            ASSERT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, 10, 10, &rgb));
            EXPECT_EQ(rgb, shown[frame]) << format << " " << frame;
        }
        EXPECT_EQ(chain->GetCurrentBackBufferIndex(), 0u) << "three buffers";
        for (ID3D12Resource* buffer : buffers)
        {
            // Forgotten before the release, so that the tracking keeps no entry for a dead
            // pointer; a buffer of the next round could be made at the same address.
            m_Core->ForgetResourceState(buffer);
            buffer->Release();
        }
        // Release returns the references left. Zero shows that neither the buffers nor the core
        // still hold the chain.
        EXPECT_EQ(chain->Release(), 0u);
    }
}

TEST_F(D3D12SwapChainTest, RequestsItCannotMeetAreInvalidCalls)
{
    // Each case departs from Desc() in one field: two buffers, a half float format, four samples,
    // then a width of zero.
    const struct
    {
        UINT count;
        DXGI_FORMAT format;
        UINT samples;
        UINT width;
    } cases[] = {{2, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 64},
                 {3, DXGI_FORMAT_R16G16B16A16_FLOAT, 1, 64},
                 {3, DXGI_FORMAT_R8G8B8A8_UNORM, 4, 64},
                 {3, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0}};
    for (const auto& c : cases)
    {
        DXGI_SWAP_CHAIN_DESC1 desc = Desc();
        desc.BufferCount = c.count;
        desc.Format = c.format;
        desc.SampleDesc.Count = c.samples;
        desc.Width = c.width;
        // Starts as a non-null value that is never dereferenced, so the null found afterwards
        // proves that the failing call wrote the pointer.
        IDXGISwapChain3* chain = reinterpret_cast<IDXGISwapChain3*>(uintptr_t(1));
        EXPECT_EQ(CreateDxgiVulkanSwapChainForWindow(m_Queue, m_Display, m_Window, &desc, &chain),
                  DXGI_ERROR_INVALID_CALL_VK);
        EXPECT_EQ(chain, nullptr);
    }
    // No window: nothing is made.
    IDXGISwapChain3* chain = nullptr;
    const DXGI_SWAP_CHAIN_DESC1 desc = Desc();
    // The description is a good one here, so the missing window is what fails, and with E_FAIL
    // rather than the invalid call code of the cases above.
    EXPECT_EQ(CreateDxgiVulkanSwapChainForWindow(m_Queue, m_Display, 0, &desc, &chain), E_FAIL);
    EXPECT_EQ(chain, nullptr);
}
} // namespace d3d12_swap_chain_tests

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D12/D3D12SwapChain.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"

namespace d3d12_swap_chain_tests
{
// Tests the swap chain as the graphics device uses it. A test makes a chain and hands it over with
// AttachSwapChain; it does not delete the chain itself, also after attaching null.
class D3D12DeviceSwapChainTest : public D3D12GfxDeviceTest
{
protected:
    void SetUp() override
    {
        D3D12GfxDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!OpenDxgiXlibWindowForTests(kWidth, kHeight, &m_Display, &m_Window))
            GTEST_SKIP() << "no X display";
    }
    void TearDown() override
    {
        // The device goes first, since a chain that a test left attached still presents to this
        // window.
        m_Gfx.reset();
        if (m_Display != nullptr)
            CloseDxgiXlibWindowForTests(m_Display, m_Window);
        D3D12GfxDeviceTest::TearDown();
    }

    // The resize tests halve both sides to 32x24, so they should stay even.
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;
    void* m_Display = nullptr;
    unsigned long m_Window = 0;
};

// Runs four frames over three buffers, so the last one comes back to a buffer that has been
// presented before.
TEST_F(D3D12DeviceSwapChainTest, EachPresentShowsTheFrameClearedIntoTheBackBuffer)
{
    D3D12SwapChain* chain = D3D12SwapChain::Create(*m_Gfx, m_Display, m_Window, kWidth, kHeight, 1);
    ASSERT_NE(chain, nullptr);
    m_Gfx->AttachSwapChain(chain);
    EXPECT_EQ(m_Gfx->GetBackBufferColorSurface().object, chain->ColorSurface().object);
    EXPECT_EQ(m_Gfx->GetBackBufferColorSurface().object->backBuffer, 1);
    // The fourth colour differs from the first: both frames use buffer 0, and a stale picture
    // would show red where yellow is expected.
    const ColorRGBAf colours[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    const uint32_t shown[4] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u};
    for (int frame = 0; frame < 4; ++frame)
    {
        // Frames 0 to 3 find the indices 0, 1, 2 and 0; the fourth present then moves on to 1,
        // which is checked after the loop.
        EXPECT_EQ(chain->CurrentIndex(), uint32_t(frame % 3));
        GfxRenderTargetSetup setup;
        setup.color[0] = m_Gfx->GetBackBufferColorSurface();
        setup.depth = m_Gfx->GetBackBufferDepthSurface();
        setup.colorCount = 1;
        m_Gfx->SetRenderTargets(setup);
        m_Gfx->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        m_Gfx->Clear(7, colours[frame], 1.0f, 0);
        m_Gfx->PresentBuffers();
        m_Gfx->FinishRendering();
        uint32_t rgb = 0;
        ASSERT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, 5, 40, &rgb));
        EXPECT_EQ(rgb, shown[frame]) << frame;
    }
    EXPECT_EQ(chain->CurrentIndex(), 1u) << "four presents of three buffers";
    // Unbinds the chain's surfaces before they lose their resources with the detach.
    m_Gfx->SetRenderTargets(GfxRenderTargetSetup());
    // Detached, the placeholders are the back buffer again.
    m_Gfx->AttachSwapChain(nullptr);
    EXPECT_NE(m_Gfx->GetBackBufferColorSurface().object, nullptr);
    // A width of zero marks the placeholder: the surface object is there, but has nothing to
    // render into.
    EXPECT_EQ(m_Gfx->GetBackBufferColorSurface().object->width, 0);
}

// The back buffer's surfaces are the same objects before, with and after a
// swap chain (the threaded client copied their handles when it was made):
// with it they have its size and resources, after it none again.
TEST_F(D3D12DeviceSwapChainTest, TheBackBufferSurfacesStayTheSameObjectsAcrossASwapChain)
{
    // Taken before there is a chain, and compared by object pointer from here on. Code that copied
    // such a handle early would render into nothing if attaching swapped the objects.
    const RenderSurfaceHandle color = m_Gfx->GetBackBufferColorSurface();
    const RenderSurfaceHandle depth = m_Gfx->GetBackBufferDepthSurface();
    ASSERT_TRUE(color.IsValid() && depth.IsValid());
    D3D12SwapChain* chain = D3D12SwapChain::Create(*m_Gfx, m_Display, m_Window, kWidth, kHeight, 1);
    ASSERT_NE(chain, nullptr);
    m_Gfx->AttachSwapChain(chain);
    EXPECT_EQ(m_Gfx->GetBackBufferColorSurface().object, color.object);
    EXPECT_EQ(m_Gfx->GetBackBufferDepthSurface().object, depth.object);
    for (const RenderSurfaceHandle& surface : {color, depth})
    {
        EXPECT_EQ(surface.object->width, int(kWidth));
        EXPECT_EQ(surface.object->height, int(kHeight));
        // The same object now has a texture behind it, so the old handles can be rendered to
        // without being fetched again.
        EXPECT_NE(static_cast<D3D12RenderSurface*>(surface.object)->resource, nullptr);
    }
    m_Gfx->AttachSwapChain(nullptr);
    EXPECT_EQ(m_Gfx->GetBackBufferColorSurface().object, color.object);
    EXPECT_EQ(m_Gfx->GetBackBufferDepthSurface().object, depth.object);
    for (const RenderSurfaceHandle& surface : {color, depth})
    {
        EXPECT_EQ(surface.object->width, 0);
        EXPECT_EQ(static_cast<D3D12RenderSurface*>(surface.object)->resource, nullptr);
    }
}

// A resize to the current size makes nothing again; a new size gets new
// buffers and depth, the same surfaces with the new size, and the window
// shows what is cleared into them.
TEST_F(D3D12DeviceSwapChainTest, AResizeMakesTheBuffersAgainOnlyForANewSize)
{
    D3D12SwapChain* chain = D3D12SwapChain::Create(*m_Gfx, m_Display, m_Window, kWidth, kHeight, 1);
    ASSERT_NE(chain, nullptr);
    m_Gfx->AttachSwapChain(chain);
    // Good for the whole test, as a resize changes the surface's size and resource but not the
    // object. Its width therefore reads as the old size before Resize and the new one after.
    D3D12RenderSurface* color = static_cast<D3D12RenderSurface*>(chain->ColorSurface().object);
    ID3D12Resource* before = chain->Buffer(0);
    // False means that nothing was made again, and the unchanged buffer pointer below confirms it.
    EXPECT_FALSE(chain->Resize(kWidth, kHeight));
    EXPECT_EQ(chain->Buffer(0), before);
    for (int round = 0; round < 2; ++round)
    {
        // Bound before the resize: the next clear binds the new buffer.
        GfxRenderTargetSetup setup;
        setup.color[0] = m_Gfx->GetBackBufferColorSurface();
        setup.depth = m_Gfx->GetBackBufferDepthSurface();
        setup.colorCount = 1;
        m_Gfx->SetRenderTargets(setup);
        // Round 0 shrinks 64x48 to 32x24 and round 1 grows it back, so both directions are
        // covered.
        const uint32_t width = round == 0 ? kWidth / 2 : kWidth, height = round == 0 ? kHeight / 2 : kHeight;
        m_Gfx->SetViewport(RectT<int>(0, 0, color->width, color->height));
        // Leaves work on the old buffers just before they are replaced. Red also gives the old
        // contents a colour that the green check below would catch.
        m_Gfx->Clear(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        // The window gets its new size first, so that the chain is made again for a window that
        // already matches.
        ResizeDxgiXlibWindowForTests(m_Display, m_Window, width, height);
        ASSERT_TRUE(chain->Resize(width, height));
        EXPECT_EQ(chain->ColorSurface().object, color);
        EXPECT_EQ(color->width, int(width));
        EXPECT_EQ(chain->DepthSurface().object->height, int(height));
        EXPECT_EQ(color->resource->GetDesc().Width, width);
        // The back buffer's viewport is flipped within its new height.
        m_Gfx->SetViewport(RectT<int>(0, 0, int(width), int(height)));
        // The render targets are not set again after the resize: this clear goes through the
        // binding made with the old buffers.
        m_Gfx->Clear(7, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        m_Gfx->PresentBuffers();
        m_Gfx->FinishRendering();
        uint32_t rgb = 0;
        // Reads near the bottom right corner, at (30, 22) and then (62, 46). The second lies
        // outside a 32x24 buffer, so it can be green only if the buffers really grew.
        ASSERT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, int(width) - 2, int(height) - 2, &rgb));
        EXPECT_EQ(rgb, 0x00FF00u) << round;
    }
    m_Gfx->SetRenderTargets(GfxRenderTargetSetup());
    m_Gfx->AttachSwapChain(nullptr);
}

// A viewport left at the old, larger size after a resize reaches past the
// new buffers: the clear is cut to their edges (past them the driver wrote
// beyond the images and corrupted the heap), and shows all over the window.
TEST_F(D3D12DeviceSwapChainTest, AClearPastTheEdgesOfAResizedBufferIsCutToThem)
{
    D3D12SwapChain* chain = D3D12SwapChain::Create(*m_Gfx, m_Display, m_Window, kWidth, kHeight, 1);
    ASSERT_NE(chain, nullptr);
    m_Gfx->AttachSwapChain(chain);
    GfxRenderTargetSetup setup;
    setup.color[0] = m_Gfx->GetBackBufferColorSurface();
    setup.depth = m_Gfx->GetBackBufferDepthSurface();
    setup.colorCount = 1;
    m_Gfx->SetRenderTargets(setup);
    // Half of the 64x48 buffer, set and cleared before the resize, so that the later viewport is a
    // real change from 32x24 to 64x48.
    m_Gfx->SetViewport(RectT<int>(0, 0, int(kWidth / 2), int(kHeight / 2)));
    m_Gfx->Clear(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    ResizeDxgiXlibWindowForTests(m_Display, m_Window, kWidth / 2, kHeight / 2);
    ASSERT_TRUE(chain->Resize(kWidth / 2, kHeight / 2));
    // Twice as wide and high as the 32x24 buffers that are bound now.
    m_Gfx->SetViewport(RectT<int>(0, 0, int(kWidth), int(kHeight)));
    m_Gfx->Clear(7, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    m_Gfx->PresentBuffers();
    m_Gfx->FinishRendering();
    // The last pixels are (31, 23). All four corners are read, since a clear that was shifted
    // instead of cut would miss an edge.
    const int right = int(kWidth / 2) - 1, bottom = int(kHeight / 2) - 1;
    const int corners[4][2] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}};
    for (const auto& corner : corners)
    {
        uint32_t rgb = 0;
        ASSERT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, corner[0], corner[1], &rgb));
        EXPECT_EQ(rgb, 0x0000FFu) << corner[0] << "," << corner[1];
    }
    m_Gfx->SetRenderTargets(GfxRenderTargetSetup());
    m_Gfx->AttachSwapChain(nullptr);
}
} // namespace d3d12_swap_chain_tests

namespace d3d12_swap_chain_tests
{
TEST_F(D3D12DeviceSwapChainTest, AWindowClosedUnderTheSwapChainIsReportedOnceAndNothingBreaks)
{
    D3D12SwapChain* chain = D3D12SwapChain::Create(*m_Gfx, m_Display, m_Window, kWidth, kHeight, 1);
    ASSERT_NE(chain, nullptr);
    m_Gfx->AttachSwapChain(chain);
    // One present that works, so that the failure reported later comes from the window's end and
    // not from a chain that never worked.
    m_Gfx->PresentBuffers();
    DestroyDxgiXlibWindowForTests(m_Display, m_Window);
    // Three frames fail to reach the window, yet rendering into the back buffer goes on and one
    // message is allowed.
    for (int frame = 0; frame < 3; ++frame)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = m_Gfx->GetBackBufferColorSurface();
        setup.colorCount = 1;
        m_Gfx->SetRenderTargets(setup);
        m_Gfx->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        m_Gfx->Clear(1, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        m_Gfx->PresentBuffers();
    }
    // Printed gives everything since SetUp, not just what is new, so the search below covers the
    // whole test.
    const std::string printed = Printed();
    const size_t first = printed.find("d3d12: swapchain present failed (887a0005).\n");
    EXPECT_NE(first, std::string::npos) << printed;
    // Starts one character past the first match, so any hit is a second report.
    EXPECT_EQ(printed.find("d3d12: swapchain present failed", first + 1), std::string::npos) << "once";
    EXPECT_TRUE(chain->IsLost());
    // The chain stays attached; it goes with the device in TearDown.
    m_Gfx->SetRenderTargets(GfxRenderTargetSetup());
}
} // namespace d3d12_swap_chain_tests

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <string>
#include <vector>

namespace d3d12_swap_chain_tests
{
// Assembles the source to a DXBC container and passes it to the device behind a five byte prefix,
// so the container starts at byte 5. A failed assembly is only recorded, as an ASSERT cannot be
// used in a function that returns a value.
GpuProgram* MakeWindowProgram(GfxDeviceD3D12& device, int type, const char* source)
{
    std::vector<uint8_t> container;
    std::string error;
    EXPECT_TRUE(AssembleDxbc("window", source, &container, &error)) << error;
    std::vector<uint8_t> blob = {1, 0, 0, 0, 0};
    blob.insert(blob.end(), container.begin(), container.end());
    CreateGpuProgramOutput output;
    // The length goes in through the output struct. The blob is binary with zero bytes near its
    // start, so it could not be measured as a string.
    output.sourceLength = blob.size();
    return device.CreateGpuProgram(type, reinterpret_cast<const char*>(blob.data()), output);
}

TEST_F(D3D12DeviceSwapChainTest, ATriangleDrawnIntoTheBackBufferIsWhatTheWindowShows)
{
    D3D12SwapChain* chain = D3D12SwapChain::Create(*m_Gfx, m_Display, m_Window, kWidth, kHeight, 1);
    ASSERT_NE(chain, nullptr);
    m_Gfx->AttachSwapChain(chain);
    GpuProgram* vertex = MakeWindowProgram(*m_Gfx, 16, kDxbcVertexColorVertexProgram);
    GpuProgram* pixel = MakeWindowProgram(*m_Gfx, 18, kDxbcVertexColorPixelProgram);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    // Indexed by stage: the vertex program sits at 1 and the pixel program at 2, and the other
    // stages have none.
    GpuProgram* programs[kGfxStageCount] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
    m_Gfx->SetShadersThreadable(programs, nullptr, nullptr);
    GfxRasterState noCulling;
    // Without culling the result does not depend on the triangle's winding, which a flipped
    // viewport would turn round.
    noCulling.cullMode = 0;
    m_Gfx->SetRasterState(m_Gfx->CreateRasterState(noCulling));
    ChannelLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    // The first four floats of a vertex are its position and the next four, from byte 16, its
    // colour. That makes 8 floats or 32 bytes, the stride given to the stream below.
    layout.channels[0] = {0, 0, 0, 4};
    layout.channels[2] = {0, 16, 0, 4};
    // Clip space: y up, the top of the window at +1.
    const float vertices[3][8] = {{-0.8f, -0.7f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 1.0f},
                                  {0.05f, 0.8f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 1.0f},
                                  {0.75f, -0.55f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 1.0f}};
    GfxBuffer* buffer = m_Gfx->CreateVertexBuffer();
    m_Gfx->UpdateBuffer(buffer, kGfxBufferUsageStatic, 0, sizeof(vertices), vertices, 0);
    GfxRenderTargetSetup setup;
    setup.color[0] = m_Gfx->GetBackBufferColorSurface();
    setup.colorCount = 1;
    m_Gfx->SetRenderTargets(setup);
    m_Gfx->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
    // A background that is neither black nor the triangle's colour, so an uncovered pixel can be
    // told from one that was never written.
    m_Gfx->Clear(1, ColorRGBAf(0.25f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    VertexStreamSource stream;
    stream.buffer = buffer;
    stream.stride = 32;
    DrawBuffersRange range;
    range.vertexCount = 3;
    m_Gfx->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Gfx->GetVertexDeclaration(layout), ChannelAssigns());
    m_Gfx->PresentBuffers();
    m_Gfx->FinishRendering();
    uint32_t centre = 0, corner = 0, apex = 0;
    ASSERT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, kWidth / 2, kHeight / 2, &centre));
    ASSERT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, 1, 1, &corner));
    // Just below the top vertex, at (0.05, 0.8): the triangle's tip.
    ASSERT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, 33, 7, &apex));
    // The colour's green of 0.5 is 127.5 of 255 and is stored as 128, or 0x80; its blue of 1 is
    // 0xFF.
    EXPECT_EQ(centre, 0x0080FFu);
    // Pixel (33, 7) has its centre at about (0.05, 0.69) in clip space, under the tip at 0.8. Were
    // the picture upside down, the same pixel would lie just outside the triangle's slanted base
    // and show the background.
    EXPECT_EQ(apex, 0x0080FFu) << "the window's top row is clip space's top";
    // The background's red of 0.25 is 63.75 of 255, stored as 64 or 0x40.
    EXPECT_EQ(corner, 0x400000u);
    m_Gfx->SetRenderTargets(GfxRenderTargetSetup());
    m_Gfx->DeleteBuffer(buffer);
    m_Gfx->DestroyGpuProgram(vertex);
    m_Gfx->DestroyGpuProgram(pixel);
}
} // namespace d3d12_swap_chain_tests

#include "Runtime/GfxDevice/D3D12/D3D12SwapChainMode.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/RenderTexture.h"

namespace d3d12_swap_chain_tests
{
// The screen code's calls: the device, the window and the mode.
class D3D12SwapChainModeTest : public D3D12DeviceSwapChainTest
{
protected:
    void SetUp() override
    {
        D3D12DeviceSwapChainTest::SetUp();
        // TearDown writes m_Caps back whatever happened, so it has to be taken on every path, also
        // when the base SetUp skipped the test. An early return above this line would put empty
        // caps in place of the global ones.
        m_Caps = GetGraphicsCaps();
        // The back buffer's format takes 1 and 4 samples, as lavapipe's.
        for (int& mask : GetGraphicsCaps().supportedMSAASampleCounts)
            mask = (1 << 1) | (1 << 4);
    }
    void TearDown() override
    {
        // The caps are global, so the changed sample masks would otherwise reach the tests that
        // follow.
        GetGraphicsCaps() = m_Caps;
        D3D12DeviceSwapChainTest::TearDown();
    }
    struct Results
    {
        // Values that no switch should answer, so a result that was not written stands out.
        int color = -1, front = -1, depth = -1, samples = -1;
    };
    // Uses one size for both the mode and the buffers, with a sync interval of 1 and no stereo.
    // The device is not passed: the switch finds the current one, which has to be m_Gfx.
    bool Switch(unsigned long window, int width, int height, bool fullscreen, int antiAliasing, Results& out)
    {
        return CreateOrResizeD3D12SwapChainOnX11(m_Display, window, width, height, width, height, 60, fullscreen, false,
                                                 1, antiAliasing, &out.color, &out.front, &out.depth, &out.samples);
    }
    // Clears the back buffer, presents it and answers what the window shows
    // near its bottom right corner.
    uint32_t ClearAndShow(const ColorRGBAf& colour)
    {
        // The size comes from the surface rather than from the fixture, so the same helper serves
        // after a switch or resize.
        RenderSurfaceBase* color = m_Gfx->GetBackBufferColorSurface().object;
        GfxRenderTargetSetup setup;
        setup.color[0] = m_Gfx->GetBackBufferColorSurface();
        setup.depth = m_Gfx->GetBackBufferDepthSurface();
        setup.colorCount = 1;
        m_Gfx->SetRenderTargets(setup);
        m_Gfx->SetViewport(RectT<int>(0, 0, color->width, color->height));
        m_Gfx->Clear(7, colour, 1.0f, 0);
        m_Gfx->PresentBuffers();
        m_Gfx->FinishRendering();
        // Nothing of the back buffer stays bound, so the caller may switch the mode next.
        m_Gfx->SetRenderTargets(GfxRenderTargetSetup());
        uint32_t rgb = 0;
        // If the read fails, rgb stays 0; no caller expects black, so its own comparison fails as
        // well.
        EXPECT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, color->width - 2, color->height - 2, &rgb));
        return rgb;
    }

    GraphicsCaps m_Caps;
};

// The first switch makes the swap chain and the device presents through it;
// a later one keeps it and sets the new mode: size, full screen state and
// the sample count the anti-aliasing lowers to.
TEST_F(D3D12SwapChainModeTest, TheFirstSwitchMakesTheSwapChainAndLaterOnesSetItsMode)
{
    Results results;
    ASSERT_TRUE(Switch(m_Window, kWidth, kHeight, false, 0, results));
    D3D12SwapChain* chain = m_Gfx->SwapChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(m_Gfx->GetBackBufferColorSurface().object, chain->ColorSurface().object);
    EXPECT_EQ(results.color, 4);
    EXPECT_EQ(results.front, 4);
    EXPECT_EQ(results.depth, 4);
    EXPECT_EQ(results.samples, 1);
    EXPECT_FALSE(chain->IsFullscreen());
    EXPECT_EQ(ClearAndShow(ColorRGBAf(1, 0, 0, 1)), 0xFF0000u);

    // The masks allow 1 and 4 samples, so a request for 8 is lowered to 4 and one for 2 to 1. The
    // last mode keeps the size of the one before and changes only the sample count, which must be
    // enough to make the surfaces again.
    const struct
    {
        int width, height;
        bool fullscreen;
        int antiAliasing, samples;
    } modes[] = {{kWidth / 2, kHeight / 2, true, 8, 4}, {kWidth, kHeight, false, 2, 1}, {kWidth, kHeight, false, 4, 4}};
    for (const auto& mode : modes)
    {
        SCOPED_TRACE(testing::Message() << mode.width << "x" << mode.height << " aa " << mode.antiAliasing);
        // Stands in for the screen code, which sizes the window before it asks for the mode.
        ResizeDxgiXlibWindowForTests(m_Display, m_Window, uint32_t(mode.width), uint32_t(mode.height));
        ASSERT_TRUE(Switch(m_Window, mode.width, mode.height, mode.fullscreen, mode.antiAliasing, results));
        EXPECT_EQ(m_Gfx->SwapChain(), chain);
        EXPECT_EQ(results.samples, mode.samples);
        EXPECT_EQ(chain->IsFullscreen(), mode.fullscreen);
        RenderSurfaceBase* color = chain->ColorSurface().object;
        EXPECT_EQ(color->width, mode.width);
        EXPECT_EQ(color->samples, mode.samples);
        // Colour and depth are bound together, so their sample counts have to agree.
        EXPECT_EQ(chain->DepthSurface().object->samples, mode.samples);
        // The chain's own buffers follow the mode's size even when the engine renders into a
        // multisampled texture.
        EXPECT_EQ(chain->Buffer(0)->GetDesc().Width, uint64_t(mode.width));
        EXPECT_EQ(ClearAndShow(ColorRGBAf(0, 1, 0, 1)), 0x00FF00u);
    }
    EXPECT_EQ(Printed().find("d3d12: could not"), std::string::npos);
}

// With 4 samples the engine renders into a 4-sample texture, resolved into
// the current buffer before it is presented; the next buffer then takes the
// resolve surface's place and the multisampled texture stays.
TEST_F(D3D12SwapChainModeTest, AMultisampledFrameIsResolvedIntoTheCurrentBuffer)
{
    Results results;
    ASSERT_TRUE(Switch(m_Window, kWidth, kHeight, false, 4, results));
    D3D12SwapChain* chain = m_Gfx->SwapChain();
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->SampleCount(), 4);
    D3D12RenderSurface* color = static_cast<D3D12RenderSurface*>(chain->ColorSurface().object);
    // The surface that stands for the chain's current buffer. The engine draws into the colour
    // surface and the present resolves from there to here.
    D3D12RenderSurface* resolve = static_cast<D3D12RenderSurface*>(chain->ResolveSurface().object);
    ID3D12Resource* texture = color->resource;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDesc().SampleDesc.Count, 4u);
    // A typeless texture can be viewed both as plain UNORM and as sRGB, so the colour space can
    // change without a new texture.
    EXPECT_EQ(texture->GetDesc().Format, DXGI_FORMAT_R8G8B8A8_TYPELESS);
    EXPECT_EQ(static_cast<D3D12RenderSurface*>(chain->DepthSurface().object)->resource->GetDesc().SampleDesc.Count, 4u);
    const ColorRGBAf colours[4] = {{0, 0, 1, 1}, {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
    const uint32_t shown[4] = {0x0000FFu, 0xFFFF00u, 0xFF00FFu, 0x00FFFFu};
    // The test does not rely on a fresh chain starting at buffer 0. From 0, four presents end at
    // (0 + 4) % 3 = 1.
    const uint32_t first = chain->CurrentIndex();
    for (int frame = 0; frame < 4; ++frame)
    {
        // Checked before each frame: the resolve target has moved on to the buffer that is now
        // current, while the texture drawn into is still the first one.
        EXPECT_EQ(resolve->resource, chain->Buffer(chain->CurrentIndex())) << frame;
        EXPECT_EQ(color->resource, texture) << frame;
        EXPECT_EQ(ClearAndShow(colours[frame]), shown[frame]) << frame;
    }
    EXPECT_EQ(chain->CurrentIndex(), (first + 4) % 3);
}

// The colour space decides the back buffer's sRGB flag; a resize to the
// size it has refreshes the flag and makes nothing again.
TEST_F(D3D12SwapChainModeTest, AResizeToTheCurrentSizeOnlyRefreshesTheSRGBFlags)
{
    Results results;
    ASSERT_TRUE(Switch(m_Window, kWidth, kHeight, false, 0, results));
    D3D12SwapChain* chain = m_Gfx->SwapChain();
    ASSERT_NE(chain, nullptr);
    // Sets the flag by hand, so that the resize below has something to clear; otherwise the check
    // after it would prove nothing.
    chain->SetLinear(true);
    EXPECT_NE(chain->ColorSurface().object->flags & kSurfaceFlagSRGB, 0u);
    ID3D12Resource* before = chain->Buffer(0);
    // Without player settings the colour space is not linear.
    ResizeD3D12SwapChain(kWidth, kHeight);
    EXPECT_EQ(chain->ColorSurface().object->flags & kSurfaceFlagSRGB, 0u);
    EXPECT_EQ(chain->Buffer(0), before);
    // Only the width changes, to 32x48: one side that differs is enough for new buffers.
    ResizeDxgiXlibWindowForTests(m_Display, m_Window, kWidth / 2, kHeight);
    ResizeD3D12SwapChain(kWidth / 2, kHeight);
    EXPECT_EQ(chain->ColorSurface().object->width, int(kWidth / 2));
    EXPECT_EQ(ClearAndShow(ColorRGBAf(1, 0, 0, 1)), 0xFF0000u);
}

// A swap chain that cannot be made is reported, answers false and is not
// kept: the device keeps its placeholders. A mode switch whose buffers
// cannot be had answers false too, where it once answered true.
TEST_F(D3D12SwapChainModeTest, ASwitchThatFailsAnswersFalse)
{
    // The starting values differ from the 4 colour bytes and 0 samples expected below, which shows
    // that a failed switch still writes its results.
    int color = 0, front = 0, depth = 0, samples = -1;
    RenderSurfaceBase* placeholder = m_Gfx->GetBackBufferColorSurface().object;
    EXPECT_FALSE(CreateOrResizeD3D12SwapChain(nullptr, kWidth, kHeight, kWidth, kHeight, 60, false, false, 1, 0, &color,
                                              &front, &depth, &samples));
    EXPECT_EQ(color, 4);
    EXPECT_EQ(samples, 0);
    Results results;
    // A zero X11 window gets as far as creating the swap chain and fails there, with the E_FAIL
    // seen in the first fixture's test and printed as 0x80004005.
    EXPECT_FALSE(Switch(0, kWidth, kHeight, false, 0, results));
    EXPECT_FALSE(Switch(m_Window, 0, kHeight, false, 0, results));
    EXPECT_EQ(m_Gfx->SwapChain(), nullptr);
    EXPECT_EQ(m_Gfx->GetBackBufferColorSurface().object, placeholder);
    const std::string printed = Printed();
    EXPECT_NE(printed.find("d3d12: the window has no X11 window for the swap chain.\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("d3d12: could not create the swap chain (0x80004005).\n"), std::string::npos) << printed;
    // The 0x48 is a size and not a hexadecimal number: width 0 by height 48, from the third failed
    // switch.
    EXPECT_NE(printed.find("d3d12: no swap chain of 0x48.\n"), std::string::npos) << printed;

    // The failed attempts leave nothing behind that would stop a good switch on the same device.
    ASSERT_TRUE(Switch(m_Window, kWidth, kHeight, false, 0, results));
    DestroyDxgiXlibWindowForTests(m_Display, m_Window);
    // The chain exists by now, so this fails in setting the mode rather than in making the chain.
    // The chain stays attached and is marked lost.
    EXPECT_FALSE(Switch(m_Window, kWidth / 2, kHeight / 2, false, 0, results));
    EXPECT_NE(Printed().find("d3d12: could not set the swap chain to 32x24 with 1 samples.\n"), std::string::npos);
    // Lost, it presents nothing and frames go on.
    EXPECT_TRUE(m_Gfx->SwapChain()->IsLost());
    m_Gfx->PresentBuffers();
    m_Gfx->FinishRendering();
}
} // namespace d3d12_swap_chain_tests
