/*
 * Drives the secondary displays through their life: activation with a window and a swap chain,
 * binding, presenting, release for a reset, remaking and the end. The fixture registers the window
 * class and makes the main back buffer's records first, since the displays are bound in its place
 * and give way to it again. The displays and the direct SetD3D9RenderTargets calls share one
 * device, texture store and target state, so the tests read the effect of one on the other through
 * BoundTarget and m_State. Live object counts and scripted Present results show what the display
 * entries do not.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9SecondaryDisplays.h"

#include "Runtime/GfxDevice/D3D/D3D9/D3D9BackBufferFixtureForTests.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9RenderSurfaces.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class D3D9SecondaryDisplaysTest : public D3D9BackBufferTest
{
protected:
    void SetUp() override
    {
        // Named outright, so a SetUp of D3D9BackBufferTest itself would not run; the records are
        // made below instead, once the capability is on.
        D3D9BackEndDeviceTest::SetUp();
        if (m_Device == nullptr)
            return;
        m_SavedRenderToTexture = GetGraphicsCaps().hasRenderToTexture;
        GetGraphicsCaps().hasRenderToTexture = true;
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.lpszClassName = u"QueltWndClass";
        // The displays' windows are of this class, so it has to exist before the first Activate.
        // RegisterClassW returns 0 on failure, which the tests that check m_Atom report.
        m_Atom = RegisterClassW(&windowClass);
        MakeBackBufferRecords();
    }
    void TearDown() override
    {
        if (m_Made)
        {
            // Displays go while the records and the device they are bound through still exist.
            // Windows has to see the class's windows destroyed before UnregisterClassW can
            // succeed. After the reset test this runs a second time, on an empty table.
            m_Displays.DestroyAll(m_Device, m_Store, m_State);
            ReleaseBackBufferRecords();
            UnregisterClassW(u"QueltWndClass", nullptr);
            GetGraphicsCaps().hasRenderToTexture = m_SavedRenderToTexture;
        }
        D3D9BackEndDeviceTest::TearDown();
    }
    // A description that Activate accepts: available, not active, at the top edge (y stays 0).
    static D3D9DisplayDesc Display(int x, int width, int height)
    {
        D3D9DisplayDesc d;
        d.x = x;
        d.width = width;
        d.height = height;
        d.available = true;
        return d;
    }

    D3D9SecondaryDisplays m_Displays;
    bool m_SavedRenderToTexture = false;
    ATOM m_Atom = 0;
};

TEST_F(D3D9SecondaryDisplaysTest, AnActivatedDisplayGetsAWindowAndASwapChainItsCamerasRenderInto)
{
    ASSERT_NE(m_Atom, 0);
    m_Displays.Resize(2);
    HWND window = nullptr;
    ASSERT_TRUE(m_Displays.Activate(m_Device, m_Store, 1, Display(640, 32, 24), 0, nullptr, &window));
    const DisplayTargetD3D9* target = m_Displays.Get(1);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->window, window);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindowVisible(window));
    char title[64] = {};
    ASSERT_TRUE(GetWindowTitleUtf8(window, title, sizeof(title)));
    EXPECT_STREQ(title, "Quelt Secondary Display");
    RECT rect{};
    // The window has no border, so its outer rectangle is the display's own: left 640, right 672,
    // width 32.
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 640);
    EXPECT_EQ(rect.right - rect.left, 32);
    ASSERT_NE(target->swapChain, nullptr);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(target->color.surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 24u);

    // A second activation, an index past the table and an unavailable display fail without a window.
    HWND again = nullptr;
    // The description still says not active, so it is the window already held by entry 1 that
    // refuses this call.
    EXPECT_FALSE(m_Displays.Activate(m_Device, m_Store, 1, Display(640, 32, 24), 0, nullptr, &again));
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(m_Displays.Get(1)->window, window);
    // A table of two has entries 0 and 1; 2 is the first index past it.
    EXPECT_FALSE(m_Displays.Activate(m_Device, m_Store, 2, Display(0, 32, 24), 0, nullptr, &again));
    D3D9DisplayDesc absent = Display(0, 32, 24);
    absent.available = false;
    EXPECT_FALSE(m_Displays.Activate(m_Device, m_Store, 0, absent, 0, nullptr, &again));
    EXPECT_EQ(m_Displays.Get(0)->window, nullptr);

    // Rendering into it binds its back buffer as it is, and the main back buffer's proxies bind it too
    // (its cameras draw into "the back buffer"); display 0, as presenting, binds the main back buffer again.
    ASSERT_TRUE(m_Displays.SetRenderTarget(m_Device, m_Store, m_State, 1));
    EXPECT_EQ(BoundTarget(), target->color.surface);
    // The main back buffer's record stays registered while the display is bound; the display
    // stands in front of it and does not replace it.
    EXPECT_EQ(m_State.realBackColor, &m_RealColor);
    D3DVIEWPORT9 viewport{};
    m_Device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 32u);
    EXPECT_EQ(viewport.Height, 24u);
    RenderSurfaceD3D9Record* back[] = {&m_ColorProxy};
    SetD3D9RenderTargets(m_Device, m_Store, m_State, back, 1, &m_DepthProxy, 0, -1, kD3D9TargetsForceRebind, false);
    EXPECT_EQ(BoundTarget(), target->color.surface);
    EXPECT_EQ(m_State.color[0], &m_ColorProxy);
    EXPECT_TRUE(m_Displays.SetRenderTarget(m_Device, m_Store, m_State, 0)) << "display 0 is the main back buffer";
    EXPECT_EQ(BoundTarget(), m_RealColor.surface);
    SetD3D9RenderTargets(m_Device, m_Store, m_State, back, 1, &m_DepthProxy, 0, -1, kD3D9TargetsForceRebind, false);
    EXPECT_EQ(BoundTarget(), m_RealColor.surface);
    // Display 1 is bound once more so that the present below has a binding to undo.
    ASSERT_TRUE(m_Displays.SetRenderTarget(m_Device, m_Store, m_State, 1));
    bool lost = false;
    // No step function is given here, which the empty default allows.
    m_Displays.PresentAll(m_Device, m_Store, m_State, lost);
    EXPECT_FALSE(lost);
    EXPECT_EQ(BoundTarget(), m_RealColor.surface);
    EXPECT_EQ(m_State.color[0], &m_ColorProxy);

    // A lost present marks the device lost; a lost device presents nothing (the script stays unused).
    // Each present runs the frame queue step, the lost one included; a lost device runs none.
    int queueSteps = 0;
    const auto countStep = [&queueSteps] { ++queueSteps; };
    // One scripted result is enough, since display 1 has the one swap chain of the table.
    ScriptD3D9ResultsForTests(D3D9ScriptedCall::Present, {D3DERR_DEVICELOST});
    m_Displays.PresentAll(m_Device, m_Store, m_State, lost, countStep);
    EXPECT_TRUE(lost);
    EXPECT_EQ(queueSteps, 1);
    // `lost` is still true from the call before, so this result must remain in the script. The
    // direct Present below then receives it, which proves that PresentAll made no call of its own.
    ScriptD3D9ResultsForTests(D3D9ScriptedCall::Present, {D3DERR_DRIVERINTERNALERROR});
    m_Displays.PresentAll(m_Device, m_Store, m_State, lost, countStep);
    EXPECT_EQ(queueSteps, 1);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DRIVERINTERNALERROR);
    ClearD3D9ScriptForTests();
}

// The offscreen cameras leave their render texture bound when display 0 is
// chosen: it stays bound (leaving it resolves its samples), and the proxies
// no longer stand for the display drawn before.
TEST_F(D3D9SecondaryDisplaysTest, DisplayZeroLeavesARenderTextureBoundAndTheProxiesToTheMainBackBuffer)
{
    ASSERT_NE(m_Atom, 0);
    m_Displays.Resize(2);
    HWND window = nullptr;
    ASSERT_TRUE(m_Displays.Activate(m_Device, m_Store, 1, Display(640, 32, 24), 0, nullptr, &window));
    ASSERT_TRUE(m_Displays.SetRenderTarget(m_Device, m_Store, m_State, 1));

    // An 8x8 single-sample colour target that belongs to the test and not to the display table.
    RenderSurfaceD3D9Record target;
    target.textureID = TextureID(9);
    target.width = target.height = 8;
    target.depth = 1;
    target.samples = 1;
    target.dim = kTexDim2D;
    target.colorSurface = true;
    const bool savedFormat = GetGraphicsCaps().supportsRenderTextureFormat[0];
    // Format 0 is declared supported just for the creation. The old value is put back before
    // ASSERT_TRUE, which would leave the test on failure and carry the change into later ones.
    GetGraphicsCaps().supportsRenderTextureFormat[0] = true;
    const bool made = CreateD3D9ColorSurface(m_Device, m_Store, target, 0);
    GetGraphicsCaps().supportsRenderTextureFormat[0] = savedFormat;
    ASSERT_TRUE(made);
    RenderSurfaceD3D9Record* own[] = {&target};
    ASSERT_TRUE(SetD3D9RenderTargets(m_Device, m_Store, m_State, own, 1, nullptr, 0, 0, 0, false));
    EXPECT_TRUE(m_Displays.SetRenderTarget(m_Device, m_Store, m_State, 0));
    EXPECT_EQ(BoundTarget(), target.surface);
    EXPECT_EQ(m_State.color[0], &target);
    // With this pointer null the proxies resolve to the main back buffer, as the forced rebind
    // below confirms.
    EXPECT_EQ(m_State.displayBackColor, nullptr);
    RenderSurfaceD3D9Record* back[] = {&m_ColorProxy};
    SetD3D9RenderTargets(m_Device, m_Store, m_State, back, 1, &m_DepthProxy, 0, -1, kD3D9TargetsForceRebind, false);
    EXPECT_EQ(BoundTarget(), m_RealColor.surface);
    // The record is a local the displays know nothing of, so the test destroys its surface itself,
    // after the main back buffer has taken its place.
    DestroyD3D9RenderSurface(m_Device, m_Store, m_State, target);
}

TEST_F(D3D9SecondaryDisplaysTest, AResetReleasesSwapChainsAndRecoveryRemakesOnlyTheReleasedOnes)
{
    m_Displays.Resize(3);
    ASSERT_TRUE(m_Displays.Activate(m_Device, m_Store, 1, Display(640, 32, 24), 0, nullptr, nullptr));
    ASSERT_TRUE(m_Displays.Activate(m_Device, m_Store, 2, Display(960, 8, 8), 0, nullptr, nullptr));
    // Counted with both displays complete, as the baseline for the release and for the remaking.
    const int live = GetLiveD3D9ObjectCountForTests();
    HWND window = m_Displays.Get(1)->window;
    // Binding display 1 makes the release deal with a swap chain whose back buffer is the current
    // target.
    ASSERT_TRUE(m_Displays.SetRenderTarget(m_Device, m_Store, m_State, 1));

    m_Displays.ReleaseSwapChains(m_Device, m_Store, m_State);
    EXPECT_EQ(m_Displays.Get(1)->swapChain, nullptr);
    EXPECT_EQ(m_Displays.Get(2)->swapChain, nullptr);
    EXPECT_TRUE(IsWindow(window));
    // The bound display gave way to the main back buffer.
    EXPECT_EQ(BoundTarget(), m_RealColor.surface);
    // Two swap chains with their back buffers and two depth surfaces fewer.
    EXPECT_EQ(GetLiveD3D9ObjectCountForTests(), live - 6);

    m_Displays.RecreateSwapChains(m_Device, m_Store, 0);
    // Kept to tell a swap chain that was left alone from one made anew. The remaking is handed no
    // description, so the width of 32 checked below comes from what the entry kept.
    const IDirect3DSwapChain9* remade = m_Displays.Get(1)->swapChain;
    ASSERT_NE(remade, nullptr);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(m_Displays.Get(1)->color.surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(GetLiveD3D9ObjectCountForTests(), live);
    // Recovery again: the swap chains that were not released stay as they are.
    m_Displays.RecreateSwapChains(m_Device, m_Store, 0);
    EXPECT_EQ(m_Displays.Get(1)->swapChain, remade);
    EXPECT_EQ(GetLiveD3D9ObjectCountForTests(), live);

    // Unlike the release before a reset, this takes the windows too and empties the table.
    m_Displays.DestroyAll(m_Device, m_Store, m_State);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(m_Displays.GetCount(), 0u);
}
} // namespace
