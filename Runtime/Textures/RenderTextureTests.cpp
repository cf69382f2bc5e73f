/*
 * Checks render textures through their public interface, against a device that records calls,
 * bound targets and the viewport. The first group follows a texture's life: its description,
 * Create with the capability checks, the memory count, the live list and surface map, and Release.
 * The second binds textures and reads back from the device which target, mip level, load actions,
 * viewport and flip resulted, then covers grabs. Several tests do not call Create, because
 * SetActive creates a texture on first use.
 */
#include "Runtime/Textures/RenderTexture.h"

#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/Textures/RenderTextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <functional>
#include <string>

namespace
{
class RenderTextureTest : public RenderTextureDeviceTest
{
protected:
    RecordingRenderSurface* Surface(RenderSurfaceHandle handle)
    {
        return static_cast<RecordingRenderSurface*>(handle.object);
    }
};
} // namespace

// Each row edits a 64 x 64 texture and tells whether Create succeeds, what it logs and which
// description it leaves behind, since Create may correct a description instead of failing.
TEST_F(RenderTextureTest, CreateFollowsTheDeviceCapabilities)
{
    // The sample count is read from the colour surface, so rows that fail carry 0 there; a null
    // message means that nothing may be logged.
    struct Case
    {
        const char* name;
        std::function<void(RenderTexture&)> describe;
        bool created;
        const char* message;
        int width, height, samples, depthFormat;
    };
    const Case cases[] = {
        {"non-power-of-two too large",
         [](RenderTexture& t)
         {
             // Only 300 is above the limit of 256. The size is refused and stays as it was set,
             // not reduced.
             t.SetWidth(300);
             t.SetHeight(200);
         },
         false, "RenderTexture.Create failed: requested size is too large.", 300, 200, 0, 2},
        {"power of two too large shrinks",
         [](RenderTexture& t)
         {
             // Powers of two are brought down to the limit without a message: 1024 ends as 256.
             t.SetWidth(1024);
             t.SetHeight(1024);
         },
         true, nullptr, 256, 256, 1, 2},
        {"8 samples where 4 are allowed", [](RenderTexture& t) { t.SetAntiAliasing(8); }, true, nullptr, 64, 64, 4, 2},
        {"cube maps get one sample",
         [](RenderTexture& t)
         {
             // A 2D texture gets 4 samples for this request; a cube map drops to 1, also without a
             // message.
             t.SetDimension(kTexDimCube);
             t.SetAntiAliasing(8);
         },
         true, nullptr, 64, 64, 1, 2},
        {"cube maps are square",
         [](RenderTexture& t)
         {
             // 64 and 32 are both powers of two, so this row fails on the unequal sides alone.
             t.SetDimension(kTexDimCube);
             t.SetHeight(32);
         },
         false, "cube maps must be power of two and width must match height", 64, 32, 0, 2},
        {"cube maps are a power of two",
         [](RenderTexture& t)
         {
             // The sides are equal here, but 48 is not a power of two: the other half of the same
             // check.
             t.SetDimension(kTexDimCube);
             t.SetWidth(48);
             t.SetHeight(48);
         },
         false, "cube maps must be power of two and width must match height", 48, 48, 0, 2},
        {"native depth without a depth buffer",
         [](RenderTexture& t)
         {
             // A depth texture cannot do without a depth buffer, so format 0 becomes 1 and Create
             // still succeeds. This is the one row with both a message and a surface.
             t.SetColorFormat(kRTFormatDepth);
             t.SetDepthFormat(kDepthFormatNone);
         },
         true, "Changing to a 16 bit depth buffer.", 64, 64, 1, 1},
        {"zero width", [](RenderTexture& t) { t.SetWidth(0); }, false,
         "RenderTexture.Create failed: width & height must be larger than 0", 0, 64, 0, 2},
    };
    for (const Case& c : cases)
    {
        RenderTexture* texture = Make<RenderTexture>();
        texture->SetWidth(64);
        texture->SetHeight(64);
        c.describe(*texture);
        // Capturing starts after the description is edited, so messages from the setters are not
        // counted.
        LogCapture log;
        EXPECT_EQ(texture->Create(), c.created) << c.name;
        EXPECT_EQ(texture->IsCreated(), c.created) << c.name;
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.name;
        }
        else
        {
            EXPECT_EQ(log.Count(), 0u) << c.name;
        }
        EXPECT_EQ(texture->GetWidth(), c.width) << c.name;
        EXPECT_EQ(texture->GetHeight(), c.height) << c.name;
        EXPECT_EQ(texture->GetDepthFormat(), c.depthFormat) << c.name;
        if (c.created)
        {
            // The native depth row comes through here too, so a texture of a depth format also has
            // a valid colour handle.
            EXPECT_EQ(texture->GetColorSurfaceHandle().object->samples, c.samples) << c.name;
        }
    }
}

// The texture ID belongs to the single-sample resolve surface, which is the one to sample from,
// and the 4-sample colour surface carries none. This needs a device without automatic resolve, as
// the fixture sets it up.
TEST_F(RenderTextureTest, MultisampledTexturesResolveIntoTheirOwnSurface)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    texture->SetAntiAliasing(4);
    ASSERT_TRUE(texture->Create());
    ASSERT_TRUE(texture->GetResolvedColorSurfaceHandle().IsValid());
    EXPECT_EQ(texture->GetResolvedColorSurfaceHandle().object->textureID, texture->GetTextureID());
    EXPECT_EQ(texture->GetColorSurfaceHandle().object->textureID, kNoTextureID);
    EXPECT_EQ(texture->GetResolvedColorSurfaceHandle().object->samples, 1);
    EXPECT_EQ(texture->GetColorSurfaceHandle().object->samples, 4);
}

// 3 lies between 1 and 8 but is not a permitted sample count; depth format 3 and colour format 22
// equal their enums' counts and so are the first values past the end. A refused value leaves the
// earlier one in place.
TEST_F(RenderTextureTest, AntiAliasingAndFormatsOutsideTheirRangesAreRefused)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    LogCapture log;
    texture->SetAntiAliasing(3);
    EXPECT_TRUE(log.Contains("Invalid antiAliasing value (must be 1, 2, 4 or 8)"));
    EXPECT_EQ(texture->GetAntiAliasing(), 1);
    texture->SetDepthFormat(3);
    EXPECT_TRUE(log.Contains("Invalid DepthBufferFormat!"));
    EXPECT_EQ(texture->GetDepthFormat(), 2);
    texture->SetColorFormat(22);
    EXPECT_TRUE(log.Contains("Invalid RenderTextureFormat!"));
    EXPECT_EQ(texture->GetColorFormat(), 0);
}

// The surfaces are made from the description, so changing it under them would leave the two out of
// step.
TEST_F(RenderTextureTest, SettersAreRefusedWhileCreatedAndAllowedAfterRelease)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    ASSERT_TRUE(texture->Create());
    struct Case
    {
        std::function<void(RenderTexture&)> set;
        const char* message;
    };
    const Case cases[] = {
        {[](RenderTexture& t) { t.SetWidth(32); }, "Setting width of already created"},
        {[](RenderTexture& t) { t.SetHeight(32); }, "Setting height of already created"},
        {[](RenderTexture& t) { t.SetDimension(kTexDimCube); }, "Setting dimension of already created"},
        {[](RenderTexture& t) { t.SetVolumeDepth(4); }, "Setting volume depth of already created"},
        {[](RenderTexture& t) { t.SetAntiAliasing(2); }, "Setting anti-aliasing of already created"},
        {[](RenderTexture& t) { t.SetMipMap(true); }, "Setting mipmap mode of already created"},
        {[](RenderTexture& t) { t.SetDepthFormat(0); }, "Setting depth format of already created"},
        {[](RenderTexture& t) { t.SetColorFormat(2); }, "Setting color format of already created"},
        {[](RenderTexture& t) { t.SetVR(true); }, "Setting VR mode of already created"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row keeps an earlier setter's message from satisfying a later
        // check.
        LogCapture log;
        c.set(*texture);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_EQ(texture->GetColorFormat(), 0);
    texture->Release();
    EXPECT_FALSE(texture->IsCreated());
    LogCapture log;
    // The texture was created before, yet the call is now accepted silently: what counts is
    // whether surfaces exist at the moment.
    texture->SetWidth(32);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(texture->GetWidth(), 32);
}

TEST_F(RenderTextureTest, MemoryIsAccountedWhileTheSurfacesExistAndComputedIn64Bits)
{
    RenderTexture* texture = MakeRenderTexture(128, 64);
    texture->SetAntiAliasing(2);
    // The statistic belongs to the device, so the test compares differences instead of expecting
    // zero at the start.
    const int64_t before = Device().GetFrameStats().renderTextureBytes;
    ASSERT_TRUE(texture->Create());
    // 128 x 64 x (4 colour + 4 depth) bytes, twice for two samples.
    EXPECT_EQ(texture->GetAccountedMemory(), 128 * 64 * 8 * 2);
    EXPECT_EQ(Device().GetFrameStats().renderTextureBytes - before, 128 * 64 * 8 * 2);
    texture->Release();
    EXPECT_EQ(Device().GetFrameStats().renderTextureBytes, before);
    EXPECT_EQ(texture->GetAccountedMemory(), 0);

    // A 16384 x 16384 float target with a cube's six faces and mips.
    const int64_t large = ComputeRenderTextureMemorySize(16384, 16384, 1, 11, 2, kTexDimCube, true);
    // One face is 2^28 pixels x 16 bytes = 2^32, already more than 32 bits hold. Six faces and a
    // third for mips give 2^35, and depth adds 2^30, counted once and not per face or mip:
    // 35,433,480,192 bytes.
    const int64_t face = int64_t(16384) * 16384 * 16;
    EXPECT_EQ(large, face * 6 + face * 6 / 3 + int64_t(16384) * 16384 * 4);
    // Depth format 1 takes 2 bytes a pixel, so the result is 8192.
    EXPECT_EQ(ComputeRenderTextureMemorySize(64, 64, 1, kRTFormatDepth, 1, kTexDim2D, false), 64 * 64 * 2)
        << "native depth keeps no colour";
}

TEST_F(RenderTextureTest, TheLiveListAndTheSurfaceMapFollowTheTextures)
{
    // Compared with a starting count because the list spans the whole class. A texture joins it
    // when it is made, before it has surfaces.
    const int before = RenderTexture::GetLiveRenderTextureCount();
    RenderTexture* texture = MakeRenderTexture(64, 64);
    EXPECT_EQ(RenderTexture::GetLiveRenderTextureCount(), before + 1);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(RenderTexture::FindBySurface(texture->GetColorSurfaceHandle()), texture);
    EXPECT_EQ(RenderTexture::FindBySurface(texture->GetDepthSurfaceHandle()), texture);
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture);
    // Copied first because the texture gives up its own handle on release; the old value must then
    // find nothing. ReleaseAll frees surfaces, not objects, so the texture pointer stays usable.
    const RenderSurfaceHandle color = texture->GetColorSurfaceHandle();
    RenderTexture::ReleaseAll();
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(RenderTexture::FindBySurface(color), nullptr);
}

// A released surface must not stay bound, so Release logs and puts the back buffer in its place;
// GetActive reports the back buffer as null.
TEST_F(RenderTextureTest, ReleasingTheActiveTextureBindsTheBackBuffer)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    RenderTexture::SetActive(texture);
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
    LogCapture log;
    texture->Release();
    EXPECT_TRUE(log.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    EXPECT_EQ(Device().GetBoundRenderTargets().color[0].object, Device().GetBackBufferColorSurface().object);
}

// A size of 0 is stored as given, as the zero-width row above shows; it is AwakeFromLoad that
// raises sizes below 1 to 1.
TEST_F(RenderTextureTest, StoredRecordsAreClampedOnAwake)
{
    RenderTexture* texture = Make<RenderTexture>();
    texture->SetWidth(-5);
    texture->SetHeight(0);
    texture->SetColorFormat(kRTFormatDepth);
    texture->SetMipMap(true);
    texture->AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(texture->GetWidth(), 1);
    EXPECT_EQ(texture->GetHeight(), 1);
    EXPECT_FALSE(texture->GetMipMap()) << "depth formats have no mips";
    EXPECT_EQ(texture->GetWrapMode(), 1);
}

// ---- Binding ----

TEST_F(RenderTextureTest, BindingFlagsBecomeSetUpFlags)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    // Pairs of binding flags and the set-up flags expected from them. The two sets number their
    // bits differently: 2 becomes 8, 4 becomes 1 and 8 becomes 2, while 16 stays. Flag 1 concerns
    // the viewport and is not passed on, so 31 gives 8 + 1 + 2 + 16 = 27.
    const uint32_t cases[][2] = {{0, 0}, {1, 0}, {2, 8}, {4, 1}, {8, 2}, {16, 16}, {31, 27}};
    for (const auto& c : cases)
    {
        RenderTexture::SetActive(texture, 0, -1, c[0]);
        EXPECT_EQ(Device().GetBoundRenderTargets().flags, c[1]) << c[0];
    }
    // Besides the set-up bits, the two don't-care flags turn into load action 2 for colour and
    // depth.
    RenderTexture::SetActive(texture, 0, -1, 4 | 8);
    EXPECT_EQ(Device().GetBoundRenderTargets().colorLoadAction[0], 2);
    EXPECT_EQ(Device().GetBoundRenderTargets().depthLoadAction, 2);
}

TEST_F(RenderTextureTest, MipLevelsAreClampedToTheChain)
{
    // A 16-pixel chain is 16, 8, 4, 2, 1, so level 4 is the last: 5 is held to 4, and the viewport
    // shrinks to 16 >> 4 = 1.
    RenderTexture* texture = MakeRenderTexture(16, 16);
    texture->SetMipMap(true);
    RenderTexture::SetActive(texture, 5, -1, 0);
    EXPECT_EQ(Device().GetBoundRenderTargets().mipLevel, 4);
    EXPECT_EQ(Device().GetViewport().width, 1);
    // Without mips, level 0 is the whole chain, and the viewport keeps the full size.
    RenderTexture* flat = MakeRenderTexture(16, 16);
    RenderTexture::SetActive(flat, 5, -1, 0);
    EXPECT_EQ(Device().GetBoundRenderTargets().mipLevel, 0);
    EXPECT_EQ(Device().GetViewport().width, 16);
}

TEST_F(RenderTextureTest, UnbindingAMultisampledTextureResolvesIt)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    texture->SetAntiAliasing(4);
    RenderTexture::SetActive(texture);
    // Drops the calls of the first bind, so the counts below belong to the binds that follow.
    Device().ClearCalls();
    RenderTexture::SetActive(texture);
    EXPECT_EQ(Device().CountCalls("ResolveColorSurface"), 0) << "the same surface stays bound";
    // Binding flags 2 + 4 + 8 translate to set-up flags 8 + 1 + 2 = 11. The set-up flag 2 named in
    // the message therefore comes from the depth don't-care flag, not from binding flag 2.
    RenderTexture::SetActive(texture, 0, -1, kRTBindPassFlag8 | kRTBindColorLoadDontCare | kRTBindDepthLoadDontCare);
    EXPECT_EQ(Device().CountCalls("ResolveColorSurface"), 1) << "set-up flag 2 resolves even the same surface";
    Device().ClearCalls();
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(Device().CountCalls("ResolveColorSurface"), 1);
}

TEST_F(RenderTextureTest, APendingLoadActionIsUsedOnce)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    ASSERT_TRUE(texture->Create());
    // The actions are written straight to the surface, where they wait for its next bind. That
    // bind uses the load action and sets it back to 0, so the second bind does not repeat it.
    texture->GetColorSurfaceHandle().object->loadAction = 1;
    texture->GetColorSurfaceHandle().object->storeAction = 1;
    RenderTexture::SetActive(texture);
    EXPECT_EQ(Device().GetBoundRenderTargets().colorLoadAction[0], 1);
    EXPECT_EQ(Device().GetBoundRenderTargets().colorStoreAction[0], 1);
    EXPECT_EQ(texture->GetColorSurfaceHandle().object->loadAction, 0);
    RenderTexture::SetActive(texture);
    EXPECT_EQ(Device().GetBoundRenderTargets().colorLoadAction[0], 0);
}

TEST_F(RenderTextureTest, TheBackBufferViewportComesFromTheRenderingCameraOrTheScreen)
{
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(Device().GetViewport().width, 800);
    EXPECT_EQ(Device().GetViewport().height, 600);
    CurrentCameraInfo camera;
    // The edges are rounded, not the size: x runs from 10.4 to 110.6, so 10 to 111 gives width
    // 101, and y from 20.6 to 71.1, so 21 to 71 gives height 50.
    camera.pixelRect = Rectf(10.4f, 20.6f, 100.2f, 50.5f);
    camera.isRendering = false;
    // The query reads this local at each bind, so a later change of isRendering takes effect
    // without setting the pointer again.
    s_Camera = &camera;
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(Device().GetViewport().width, 800) << "a camera that is not rendering is not asked";
    camera.isRendering = true;
    RenderTexture::SetActive(nullptr);
    const RectInt viewport = Device().GetViewport();
    EXPECT_EQ(viewport.x, 10);
    EXPECT_EQ(viewport.y, 21);
    EXPECT_EQ(viewport.width, 101);
    EXPECT_EQ(viewport.height, 50);
    RenderTexture::SetActive(nullptr, 0, -1, kRTBindKeepViewport);
    EXPECT_EQ(Device().GetViewport().width, 101);
}

TEST_F(RenderTextureTest, TheFlipFollowsTheTargetUnlessCoordinatesStartAtTheBottom)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    RenderTexture::SetActive(texture);
    EXPECT_TRUE(Device().GetInvertProjectionMatrix());
    // Unlike the setters that refuse a created texture, this one is accepted at once and shows at
    // the next bind.
    texture->SetAllowVerticalFlip(false);
    RenderTexture::SetActive(texture);
    EXPECT_FALSE(Device().GetInvertProjectionMatrix());
    // For the back buffer the answer comes from a flag on its own surface, not from a texture's
    // setting.
    Device().GetBackBufferColorSurface().object->flags |= kSurfaceFlagBackBufferFlipped;
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(Device().GetInvertProjectionMatrix());
    // Bottom-up coordinates win over the surface flag, which is still set.
    GetGraphicsCaps().usesBottomUpTexcoords = true;
    RenderTexture::SetActive(nullptr);
    EXPECT_FALSE(Device().GetInvertProjectionMatrix());
}

TEST_F(RenderTextureTest, AVolumeTextureIsRefusedAndLoggedOnce)
{
    // This destroys the device that SetUp installed, so it comes before the texture is made and
    // before Device() is used.
    UseRenderTextureDevice(
        [](GraphicsCaps& c)
        {
            c.has3DTextures = true;
            c.hasRenderTo3D = true;
        });
    RenderTexture* volume = MakeRenderTexture(16, 16);
    volume->SetDimension(kTexDim3D);
    volume->SetVolumeDepth(4);
    LogCapture log;
    Device().ClearCalls();
    RenderTexture::SetActive(volume);
    RenderTexture::SetActive(volume);
    EXPECT_EQ(Device().CountCalls("SetRenderTargets"), 0);
    // Counted by hand, since Contains cannot tell one entry from two; each match adds 1.
    size_t count = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        count += entry.text.find("3D RenderTexture cannot be set as active render target") != std::string::npos;
    EXPECT_EQ(count, 1u);
}

TEST_F(RenderTextureTest, ATextureThatCannotBeCreatedBindsTheBackBuffer)
{
    // Create refuses this size, as the first table shows. Making the object still works; the
    // failure appears when SetActive tries to create the surfaces.
    RenderTexture* texture = MakeRenderTexture(300, 200);
    LogCapture log;
    RenderTexture::SetActive(texture);
    EXPECT_EQ(Device().GetBoundRenderTargets().color[0].object, Device().GetBackBufferColorSurface().object);
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}

TEST_F(RenderTextureTest, GrabPixelsClipsToTheTexture)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    // The request covers x from -10 to 90 and y from 0 to 100; cut to the 64 x 64 texture it
    // becomes 0, 0, 64, 64.
    texture->GrabPixels(-10, 0, 100, 100);
    const std::vector<std::string> grabs = Device().CallTexts("GrabIntoRenderTexture");
    ASSERT_EQ(grabs.size(), 1u);
    // The text starts at a comma because the recorded call has something else before the
    // rectangle.
    EXPECT_NE(grabs[0].find(", 0, 0, 64, 64)"), std::string::npos) << grabs[0];
}

TEST_F(RenderTextureTest, GrabsAreCountedWhileStatisticsAreGathered)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    GfxDeviceStats& stats = Device().GetFrameStats();
    // Of the four grabs below, the two between start and stop count, whatever their size; the one
    // before and the one after do not.
    stats.ResetFrame();
    texture->GrabPixels(0, 0, 64, 64);
    EXPECT_EQ(stats.counters.screenGrabs, 0) << "not gathering";
    Device().StartStatsTimer();
    texture->GrabPixels(0, 0, 64, 64);
    texture->GrabPixels(0, 0, 32, 32);
    Device().StopStatsTimer();
    texture->GrabPixels(0, 0, 64, 64);
    EXPECT_EQ(stats.counters.screenGrabs, 2);
    stats.ResetFrame();
    EXPECT_EQ(stats.counters.screenGrabs, 0) << "a new frame";
}
