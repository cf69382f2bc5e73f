/*
 * Shows frames of the layer's swap chain in a real X11 window and checks them by reading the
 * window's pixels back. The fixture opens one window and one device per test, and the tests make
 * their chains on that pair, clear the chain's buffer through a render-target view and present it.
 * The tests also cover resizing, refused descriptions and a window destroyed under a live chain. A
 * test releases its chain before TearDown, which expects the device's last release to answer 0.
 */
#include "Compat/D3D11/D3D11SwapChain.h"
#include "Compat/DXGI/DXGIXlibSurface.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A device of the layer and a window of its own; skips without an X
// display or a Vulkan device.
class D3D11LayerSwapChainTest : public ::testing::Test
{
protected:
    // The window comes first, so no device is made where there is no display. GTEST_SKIP returns
    // from here, but GoogleTest still runs TearDown; the members therefore start as null and are
    // tested there before they are released.
    void SetUp() override
    {
        if (!OpenDxgiXlibWindowForTests(kWidth, kHeight, &m_Display, &m_Window))
            GTEST_SKIP() << "no X display";
        if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                     &m_Device, nullptr, &m_Context)))
            GTEST_SKIP() << "no Vulkan device";
    }
    // The context goes before the device so that the device's own release is the last one and must
    // answer 0. The window closes after both.
    void TearDown() override
    {
        if (m_Context != nullptr)
            m_Context->Release();
        if (m_Device != nullptr)
        {
            EXPECT_EQ(m_Device->Release(), 0u);
        }
        if (m_Display != nullptr)
            CloseDxgiXlibWindowForTests(m_Display, m_Window);
    }
    static DXGI_SWAP_CHAIN_DESC1 Desc(UINT samples = 1, DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM)
    {
        DXGI_SWAP_CHAIN_DESC1 desc;
        // Zeroing the whole record first gives every field not named below the value 0. The size
        // matches the window's, so a plain present copies without scaling.
        std::memset(&desc, 0, sizeof(desc));
        desc.Width = kWidth;
        desc.Height = kHeight;
        desc.Format = format;
        desc.SampleDesc.Count = samples;
        desc.BufferUsage = 0x30;
        desc.BufferCount = 1;
        desc.Flags = 2;
        return desc;
    }
    // Clears the chain's buffer to `colour`, presents it and answers the
    // window's pixel at (x, y).
    uint32_t ClearPresentAndRead(ID3D11LayerSwapChain* chain, const float* colour, int x = 5, int y = 5)
    {
        ID3D11Texture2D* buffer = nullptr;
        EXPECT_EQ(chain->GetBuffer(0, IidOf<ID3D11Texture2D>(), reinterpret_cast<void**>(&buffer)), S_OK);
        // 0xDEAD is none of the colours the tests expect, so a missing buffer also fails the
        // caller's comparison.
        if (buffer == nullptr)
            return 0xDEADu;
        ID3D11RenderTargetView* view = nullptr;
        EXPECT_EQ(m_Device->CreateRenderTargetView(buffer, nullptr, &view), S_OK);
        if (view != nullptr)
        {
            m_Context->ClearRenderTargetView(view, colour);
            view->Release();
        }
        // View and buffer are both released before the present, which leaves the chain as the only
        // holder. ResizeBuffers depends on that when a test resizes after calling this helper.
        buffer->Release();
        EXPECT_EQ(chain->Present(1, 0), S_OK);
        uint32_t rgb = 0xDEADu;
        EXPECT_TRUE(ReadDxgiXlibPixelForTests(m_Display, m_Window, x, y, &rgb));
        return rgb;
    }

    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;
    void* m_Display = nullptr;
    unsigned long m_Window = 0;
    ID3D11Device* m_Device = nullptr;
    ID3D11DeviceContext* m_Context = nullptr;
};

TEST_F(D3D11LayerSwapChainTest, PresentShowsTheClearedBufferForEachSampleCountAndFormat)
{
    const struct
    {
        UINT samples;
        DXGI_FORMAT format;
    } cases[] = {{1, DXGI_FORMAT_R8G8B8A8_UNORM},
                 {4, DXGI_FORMAT_R8G8B8A8_UNORM},
                 {1, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
                 // Blue first in memory: red still shows red.
                 {1, DXGI_FORMAT_B8G8R8A8_UNORM},
                 {4, DXGI_FORMAT_B8G8R8A8_UNORM},
                 {1, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB}};
    const float colours[2][4] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    // Window pixels read as 0xRRGGBB. The colours use only the channel values 0 and 1, which sRGB
    // encoding leaves unchanged, so the same two expectations serve the UNORM and the sRGB
    // formats.
    const uint32_t shown[2] = {0xFF0000u, 0x0000FFu};
    for (const auto& c : cases)
    {
        ID3D11LayerSwapChain* chain = nullptr;
        const DXGI_SWAP_CHAIN_DESC1 desc = Desc(c.samples, c.format);
        ASSERT_EQ(CreateD3D11LayerSwapChainForWindow(m_Device, m_Display, m_Window, &desc, &chain), S_OK) << c.samples;
        ID3D11Texture2D* buffer = nullptr;
        ASSERT_EQ(chain->GetBuffer(0, IidOf<ID3D11Texture2D>(), reinterpret_cast<void**>(&buffer)), S_OK);
        D3D11_TEXTURE2D_DESC made;
        buffer->GetDesc(&made);
        buffer->Release();
        EXPECT_EQ(made.SampleDesc.Count, c.samples);
        EXPECT_EQ(made.Format, c.format);
        EXPECT_EQ(made.Width, kWidth);
        // Two frames: each present shows that frame's colour (DXGI's three
        // buffers rotate under the one of the layer).
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_EQ(ClearPresentAndRead(chain, colours[frame]), shown[frame])
                << c.samples << " " << c.format << " " << frame;
        // The count must reach 0 here because the next case makes its own chain on the same
        // window.
        EXPECT_EQ(chain->Release(), 0u);
    }
}

TEST_F(D3D11LayerSwapChainTest, ResizeNeedsTheBufferFreeAndGivesANewSize)
{
    ID3D11LayerSwapChain* chain = nullptr;
    const DXGI_SWAP_CHAIN_DESC1 desc = Desc();
    ASSERT_EQ(CreateD3D11LayerSwapChainForWindow(m_Device, m_Display, m_Window, &desc, &chain), S_OK);
    ID3D11Texture2D* buffer = nullptr;
    ASSERT_EQ(chain->GetBuffer(0, IidOf<ID3D11Texture2D>(), reinterpret_cast<void**>(&buffer)), S_OK);
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTargetView(buffer, nullptr, &view), S_OK);
    // Only the caller's reference goes. The view keeps its own on the texture, and that alone has
    // to block the resize.
    buffer->Release();
    // A view still holds the buffer.
    EXPECT_EQ(chain->ResizeBuffers(0, 32, 24, DXGI_FORMAT_UNKNOWN, 2), DXGI_ERROR_INVALID_CALL_VK);
    view->Release();
    // The buffer is free by now, so this refusal can only come from the format.
    EXPECT_EQ(chain->ResizeBuffers(0, 32, 24, DXGI_FORMAT_R16G16B16A16_FLOAT, 2), DXGI_ERROR_INVALID_CALL_VK);
    ASSERT_EQ(chain->ResizeBuffers(0, 32, 24, DXGI_FORMAT_UNKNOWN, 2), S_OK);
    // Into blue first and back: each format's red shows red.
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    for (DXGI_FORMAT format : {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM})
    {
        ASSERT_EQ(chain->ResizeBuffers(0, 32, 24, format, 2), S_OK) << format;
        ASSERT_EQ(chain->GetBuffer(0, IidOf<ID3D11Texture2D>(), reinterpret_cast<void**>(&buffer)), S_OK);
        D3D11_TEXTURE2D_DESC resized;
        buffer->GetDesc(&resized);
        buffer->Release();
        EXPECT_EQ(resized.Format, format);
        // Pixel (60, 40) lies outside a 32 x 24 buffer, so it turns red only if the present
        // stretches the buffer over the 64 x 48 window.
        EXPECT_EQ(ClearPresentAndRead(chain, red, 60, 40), 0xFF0000u) << format;
    }
    ASSERT_EQ(chain->GetBuffer(0, IidOf<ID3D11Texture2D>(), reinterpret_cast<void**>(&buffer)), S_OK);
    D3D11_TEXTURE2D_DESC made;
    buffer->GetDesc(&made);
    buffer->Release();
    EXPECT_EQ(made.Width, 32u);
    EXPECT_EQ(made.Height, 24u);
    // The smaller buffer still fills the window (the copy scales).
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    EXPECT_EQ(ClearPresentAndRead(chain, green, 60, 40), 0x00FF00u);
    // ClearPresentAndRead presents with interval 1, and that value is what the chain must
    // remember.
    EXPECT_EQ(chain->GetLastSyncInterval(), 1u);
    EXPECT_EQ(chain->Release(), 0u);
}

TEST_F(D3D11LayerSwapChainTest, RequestsItCannotMeetAndALostWindowAreErrors)
{
    // Each row breaks one rule and keeps the rest valid: the format, more samples than 8, no
    // samples, width 0, and a buffer count above 3.
    const struct
    {
        UINT samples;
        DXGI_FORMAT format;
        UINT width;
        UINT count;
    } refused[] = {{1, DXGI_FORMAT_R16G16B16A16_FLOAT, kWidth, 1},
                   {16, DXGI_FORMAT_R8G8B8A8_UNORM, kWidth, 1},
                   {0, DXGI_FORMAT_R8G8B8A8_UNORM, kWidth, 1},
                   {1, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 1},
                   {1, DXGI_FORMAT_R8G8B8A8_UNORM, kWidth, 4}};
    for (const auto& c : refused)
    {
        DXGI_SWAP_CHAIN_DESC1 desc = Desc(c.samples, c.format);
        desc.Width = c.width;
        desc.BufferCount = c.count;
        // A non-null start value shows that a refused call writes null to the out pointer.
        ID3D11LayerSwapChain* chain = reinterpret_cast<ID3D11LayerSwapChain*>(1);
        EXPECT_EQ(CreateD3D11LayerSwapChainForWindow(m_Device, m_Display, m_Window, &desc, &chain),
                  DXGI_ERROR_INVALID_CALL_VK)
            << c.samples << " " << c.width << " " << c.count;
        EXPECT_EQ(chain, nullptr);
    }
    ID3D11LayerSwapChain* chain = nullptr;
    const DXGI_SWAP_CHAIN_DESC1 desc = Desc();
    EXPECT_EQ(CreateD3D11LayerSwapChainForWindow(m_Device, m_Display, 0, &desc, &chain), E_FAIL);
    EXPECT_EQ(chain, nullptr);
    ASSERT_EQ(CreateD3D11LayerSwapChainForWindow(m_Device, m_Display, m_Window, &desc, &chain), S_OK);
    // The window closed under the chain: removed, and so it stays.
    DestroyDxgiXlibWindowForTests(m_Display, m_Window);
    // The loss may be noticed only after a present or two, so up to three are tried and the loop
    // stops at the first answer that is not S_OK. From then on both Present and ResizeBuffers must
    // repeat the same error.
    HRESULT first = S_OK;
    for (int i = 0; i < 3 && first == S_OK; ++i)
        first = chain->Present(0, 0);
    EXPECT_EQ(first, DXGI_ERROR_DEVICE_REMOVED_VK);
    EXPECT_EQ(chain->Present(0, 0), DXGI_ERROR_DEVICE_REMOVED_VK);
    EXPECT_EQ(chain->ResizeBuffers(0, 32, 24, DXGI_FORMAT_UNKNOWN, 2), DXGI_ERROR_DEVICE_REMOVED_VK);
    EXPECT_EQ(chain->Release(), 0u);
}
} // namespace
