/*
 * Tests the pool's reuse, matching, ageing, viewport sizes, refusals and clean-up. Most tests
 * borrow through Get, which fixes the depth and colour formats and leaves size, anti-aliasing,
 * read/write mode and flags to vary. Each test has its own pool, so creation counts start at zero;
 * the last one uses the installed pool instead. Alive looks up an instance ID, so a test can ask
 * about a destroyed texture without touching its pointer.
 */
#include "Runtime/Textures/RenderBufferManager.h"

#include "Runtime/Shaders/ActiveColorSpaceForTests.h"
#include "Runtime/Textures/RenderTextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class RenderBufferManagerTest : public RenderTextureDeviceTest
{
protected:
    void TearDown() override
    {
        // Must come before the base tear-down, so that the textures go while the fixture's set-up
        // still stands.
        m_Pool.Cleanup();
        RenderTextureDeviceTest::TearDown();
    }
    RenderTexture* Get(int width, int height, int antiAliasing = 1, int readWrite = kRTReadWriteLinear,
                       uint32_t flags = 0)
    {
        return m_Pool.GetTempBuffer(width, height, kDepthFormat24, kRTFormatARGB32, flags, readWrite, antiAliasing);
    }
    static bool Alive(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }

    RenderBufferManager m_Pool;
};
} // namespace

TEST_F(RenderBufferManagerTest, AReleasedTextureComesBackOldestFirst)
{
    RenderTexture* first = Get(64, 64);
    RenderTexture* second = Get(64, 64);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, second);
    EXPECT_EQ(first->GetHideFlags(), 61);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1 64x64");
    EXPECT_TRUE(first->IsCreated());
    m_Pool.ReleaseTempBuffer(first);
    m_Pool.ReleaseTempBuffer(second);
    // Both free textures match, so the order of these two results shows that the search starts
    // with the oldest release.
    EXPECT_EQ(Get(64, 64), first);
    EXPECT_EQ(Get(64, 64), second);
    EXPECT_EQ(m_Pool.GetCreationCount(), 2u);
}

TEST_F(RenderBufferManagerTest, ADifferentDescriptionIsNeverReused)
{
    ScopedActiveColorSpace linear(kLinearColorSpace);
    RenderTexture* texture = Get(64, 64, 2, kRTReadWriteLinear);
    m_Pool.ReleaseTempBuffer(texture);
    // Each mismatched request creates a texture and leaves the original free, which is why the
    // last line can still get it back.
    EXPECT_NE(Get(64, 64, 4, kRTReadWriteLinear), texture) << "anti-aliasing differs";
    EXPECT_NE(Get(64, 64, 2, kRTReadWriteSRGB), texture) << "sRGB differs";
    EXPECT_NE(Get(64, 32, 2, kRTReadWriteLinear), texture) << "size differs";
    EXPECT_EQ(Get(64, 64, 2, kRTReadWriteLinear), texture);
}

TEST_F(RenderBufferManagerTest, AFreeTextureIsDestroyedByTheSixteenthCollection)
{
    RenderTexture* texture = Get(32, 32);
    const int id = texture->GetInstanceID();
    m_Pool.ReleaseTempBuffer(texture);
    // These collections see ages 1 to 15, and none exceeds the limit of 15; the one after the loop
    // sees 16.
    for (int frame = 1; frame <= 15; ++frame)
    {
        m_Pool.GarbageCollect(15);
        ASSERT_TRUE(Alive(id)) << frame;
    }
    m_Pool.GarbageCollect(15);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(m_Pool.GetFreeCount(), 0u);

    RenderTexture* other = Get(32, 32);
    const int otherID = other->GetInstanceID();
    m_Pool.ReleaseTempBuffer(other);
    // The texture has age 1 in this collection, which is already more than 0.
    m_Pool.GarbageCollect(0);
    EXPECT_FALSE(Alive(otherID)) << "a collection of 0 destroys every free texture";
}

TEST_F(RenderBufferManagerTest, ViewportSizesComeFromTheCurrentCamera)
{
    EXPECT_EQ(Get(-2, -2), nullptr) << "no camera";
    CurrentCameraInfo camera;
    camera.screenViewport = RectInt(0, 0, 1280, 720);
    s_Camera = &camera;
    RenderTexture* half = Get(-2, -2);
    ASSERT_NE(half, nullptr);
    // The viewport is divided by the negated size: 1280 / 2 and 720 / 2.
    EXPECT_EQ(half->GetWidth(), 640);
    EXPECT_EQ(half->GetHeight(), 360);
    RenderTexture* full = Get(0, 100);
    EXPECT_EQ(full->GetWidth(), 1280);
    EXPECT_EQ(full->GetHeight(), 720) << "a positive size beside a viewport one is replaced too";
}

TEST_F(RenderBufferManagerTest, InvalidRequestsGiveNull)
{
    // A camera is present so that the cube request with sizes of -1 is refused for being a cube
    // and not for want of a viewport.
    CurrentCameraInfo camera;
    camera.screenViewport = RectInt(0, 0, 256, 256);
    s_Camera = &camera;
    LogCapture log;
    // Both sides are powers of two, but a cube's faces must be square.
    EXPECT_EQ(Get(256, 128, 1, kRTReadWriteLinear, kRTCubemap), nullptr);
    EXPECT_EQ(Get(-1, -1, 1, kRTReadWriteLinear, kRTCubemap), nullptr);
    EXPECT_EQ(Get(64, 64, 3), nullptr);
    // 16 is a power of two but above the limit of 8, while 3 is within the limit but no power of
    // two.
    EXPECT_EQ(Get(64, 64, 16), nullptr);
    // Refusals are silent: the null result is the only sign the caller gets.
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_NE(Get(64, 64, 1, kRTReadWriteLinear, kRTCubemap), nullptr);
}

TEST_F(RenderBufferManagerTest, ReleasingATextureThePoolDidNotHandOutIsAnError)
{
    RenderTexture* own = MakeRenderTexture(64, 64);
    LogCapture log;
    m_Pool.ReleaseTempBuffer(own);
    EXPECT_TRUE(log.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    EXPECT_EQ(m_Pool.GetFreeCount(), 0u);
    RenderTexture* pooled = Get(64, 64);
    m_Pool.ReleaseTempBuffer(pooled);
    // Cleared so that the message checked next can only come from the second release.
    log.Clear();
    m_Pool.ReleaseTempBuffer(pooled);
    EXPECT_TRUE(log.Contains("Attempting to release RenderTexture")) << "twice";
    // The refused release added no second entry for the same texture.
    EXPECT_EQ(m_Pool.GetFreeCount(), 1u);
    m_Pool.ReleaseTempBuffer(nullptr);
}

TEST_F(RenderBufferManagerTest, ScriptTexturesAreMadeLazilyAndDiscardedWhenReused)
{
    RenderTexture* texture = Get(64, 64, 1, kRTReadWriteLinear, kRTCreatedFromScript);
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_TRUE(texture->GetCreatedFromScript());
    // The pool left the surface to be made later, so the test creates it here to have contents
    // that reuse can discard.
    ASSERT_TRUE(texture->Create());
    // Differs from the value the pool sets, so the last check proves that reuse resets the
    // settings.
    texture->SetWrapMode(0);
    m_Pool.ReleaseTempBuffer(texture);
    Device().ClearCalls();
    EXPECT_EQ(Get(64, 64, 1, kRTReadWriteLinear, kRTCreatedFromScript), texture);
    EXPECT_EQ(Device().CountCalls("DiscardContents"), 2);
    EXPECT_EQ(texture->GetWrapMode(), 1);
}

TEST_F(RenderBufferManagerTest, CleanupDestroysTakenAndFreeTextures)
{
    // Only IDs are kept for the checks, because the pointers dangle after Cleanup.
    const int taken = Get(16, 16)->GetInstanceID();
    RenderTexture* released = Get(32, 32);
    const int free = released->GetInstanceID();
    m_Pool.ReleaseTempBuffer(released);
    m_Pool.Cleanup();
    EXPECT_FALSE(Alive(taken));
    EXPECT_FALSE(Alive(free));
    EXPECT_EQ(m_Pool.GetTakenCount(), 0u);
}

TEST_F(RenderBufferManagerTest, ReleasingTheInstalledPoolDestroysItsTextures)
{
    // CreateRenderBufferManager would keep a pool that is already installed, and the release below
    // would then destroy textures this test does not own.
    if (GetRenderBufferManager() != nullptr)
        GTEST_SKIP() << "another pool is installed";
    CreateRenderBufferManager();
    RenderBufferManager& pool = *GetRenderBufferManager();
    const int taken =
        pool.GetTempBuffer(16, 16, kDepthFormat24, kRTFormatARGB32, 0, kRTReadWriteLinear, 1)->GetInstanceID();
    RenderTexture* released = pool.GetTempBuffer(32, 32, kDepthFormat24, kRTFormatARGB32, 0, kRTReadWriteLinear, 1);
    const int free = released->GetInstanceID();
    pool.ReleaseTempBuffer(released);
    // Read once both textures exist, so the release must lower it by exactly two: the taken one
    // and the free one.
    const int live = RenderTexture::GetLiveRenderTextureCount();
    // The pool reference dangles from here on; the checks below use only IDs and global counts.
    ReleaseRenderBufferManager();
    EXPECT_EQ(GetRenderBufferManager(), nullptr);
    EXPECT_FALSE(Alive(taken));
    EXPECT_FALSE(Alive(free));
    EXPECT_EQ(RenderTexture::GetLiveRenderTextureCount(), live - 2);
}
