/*
 * Checks the messages and their precedence in ValidateRenderBuffers, then the hand-over of load
 * and store options in SetRenderTargetsWithFlags. The first test needs no device, since validation
 * just compares pointers and backBuffer values. The second binds on a recording device and
 * compares the recorded setup with the surfaces afterwards.
 */
#include "Runtime/GfxDevice/ScriptRenderTargets.h"

#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Everything but backBuffer is zero, as that is the one field the validation reads.
RenderSurfaceBase Surface(bool backBuffer)
{
    RenderSurfaceBase surface = {};
    surface.backBuffer = backBuffer ? 1 : 0;
    return surface;
}

TEST(ScriptRenderTargetsTest, ArgumentChecksInOrder)
{
    RenderSurfaceBase rt = Surface(false), rt2 = Surface(false), screen = Surface(true), screenDepth = Surface(true);
    const char* const kEmpty = "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
    const char* const kBadDepth = "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
    const char* const kBadColor = "Graphics.SetRenderTarget called with bad color RenderBuffer.";
    const char* const kMixed = "Graphics.SetRenderTarget called with the color RenderBuffer array having both "
                               "from-RT and from-Screen RenderBuffers.";
    const char* const kScreenColor =
        "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture";
    const char* const kScreenDepth =
        "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture";
    struct Case
    {
        // The vector's size is passed as the count, so the empty row tests a count of 0.
        std::vector<const RenderSurfaceBase*> colors;
        const RenderSurfaceBase* depth;
        const char* expected;
    } cases[] = {
        {{}, &rt2, kEmpty},
        {{&rt}, nullptr, kBadDepth},
        {{nullptr}, &rt2, kBadColor},
        {{&rt, &screen}, &rt2, kMixed},
        // Each buffer is checked whole before the next: buffer 0 already
        // disagrees with the depth buffer.
        {{&rt, &screen}, &screenDepth, kScreenDepth},
        {{&screen}, &rt2, kScreenColor},
        {{&rt}, &screenDepth, kScreenDepth},
        {{&rt, &rt2}, &rt2, nullptr},
        {{&screen}, &screenDepth, nullptr},
    };
    for (const Case& c : cases)
    {
        const char* message = ValidateRenderBuffers(int(c.colors.size()), c.colors.data(), c.depth);
        // Null means the buffers are accepted. It is mapped to "ok" because a std::string cannot
        // be built from a null pointer.
        EXPECT_EQ(std::string(message ? message : "ok"), std::string(c.expected ? c.expected : "ok"));
    }
    // Only the first 8 colour buffers are looked at.
    std::vector<const RenderSurfaceBase*> nine(8, &rt);
    nine.push_back(nullptr);
    EXPECT_EQ(ValidateRenderBuffers(9, nine.data(), &rt2), nullptr);
}

TEST(ScriptRenderTargetsTest, SetRenderTargetsTakesOverTheSurfacesUseFlags)
{
    RecordingGfxDevice device;
    RenderSurfaceBase colors[9] = {};
    RenderSurfaceBase* pointers[9];
    // Every surface gets its own values, loads 1 to 9 and stores 10 to 18, so a mixed-up slot or
    // option shows. Slot 7 must therefore report load 8, and slot 0 store 10.
    for (int i = 0; i < 9; ++i)
    {
        colors[i].loadAction = uint8_t(i + 1);
        colors[i].storeAction = uint8_t(10 + i);
        pointers[i] = &colors[i];
    }
    RenderSurfaceBase depth = {};
    depth.loadAction = 2;
    depth.storeAction = 1;
    SetRenderTargetsWithFlags(device, 9, pointers, &depth, 1, 3, 0x4);
    const GfxRenderTargetSetup& bound = device.GetBoundRenderTargets();
    EXPECT_EQ(bound.colorCount, 8) << "the first 8";
    EXPECT_EQ(bound.colorLoadAction[7], 8);
    EXPECT_EQ(bound.colorStoreAction[0], 10);
    EXPECT_EQ(bound.depthLoadAction, 2);
    EXPECT_EQ(bound.depthStoreAction, 1);
    EXPECT_EQ(bound.mipLevel, 1);
    EXPECT_EQ(bound.cubemapFace, 3);
    EXPECT_EQ(bound.flags, 0x4u);
    EXPECT_EQ(colors[0].loadAction, 0) << "cleared in the surface";
    EXPECT_EQ(depth.storeAction, 0);
    // It was never bound, so its option must still be there for a later bind.
    EXPECT_EQ(colors[8].loadAction, 9) << "the ninth is not touched";
}
} // namespace
