/*
 * Checks screen capture end to end against a faked screen of 8 by 6 pixels. The fixture replaces
 * the device's screen read with a function that stamps its own position and a running read number
 * into the pixels, so a test can tell from the result which read produced a pixel and where it
 * came from. Requests go in through the shared pending record, are taken by the player loop's call
 * and finish on the writer thread, so a test must wait for the writer before it looks at the file
 * or the log. The cases cover tile interleaving, a custom tile renderer, plain captures, a read
 * that fills nothing, and failures.
 */
#include "Runtime/Textures/Screenshots.h"

#include "Runtime/Rendering/CameraPassesForTests.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Runtime/Textures/ImageFiles.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
class ScreenshotsTest : public CameraPassTest
{
protected:
    void SetUp() override
    {
        CameraPassTest::SetUp();
        m_Screen.width = 8;
        m_Screen.height = 6;
        m_Screen.displays = {{8, 6}};
        // Each read of the screen is one tile: its pixels say where they are
        // and which read made them.
        m_Recording->capture = [this](int, int, int width, int height, uint8_t* rgba)
        {
            // At 8 by 6 the largest stamps are 7 x 16 = 112 and 5 x 16 = 80, so the position fits
            // a byte without wrapping.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    uint8_t* p = rgba + (size_t(y) * width + x) * 4;
                    p[0] = uint8_t(x * 16);
                    p[1] = uint8_t(y * 16);
                    p[2] = uint8_t(m_Reads);
                    // An alpha other than 255 lets the file test tell an opaque result of decoding
                    // from an alpha carried over from the screen.
                    p[3] = 200;
                }
            // The count runs on across captures until a test resets it, which is why a second
            // capture in the same test sees higher numbers.
            ++m_Reads;
            return true;
        };
    }
    void TearDown() override
    {
        // The wait comes first so that no write is still running while the base fixture is taken
        // down. The pending record is global, so it is reset too: a test that stopped early would
        // otherwise leave its request to the next one.
        WaitForScreenshotWriter();
        GetPendingScreenshot() = PendingScreenshot();
        CameraPassTest::TearDown();
    }
    int m_Reads = 0;
};
} // namespace

TEST_F(ScreenshotsTest, SuperSizeFourInterleavesSixteenTilesAndTheFileDecodesBack)
{
    // Half a viewport and a non-zero mip bias are values that a reset to defaults would not bring
    // back, so the checks after the capture show that the earlier state itself returned.
    m_Camera->SetNormalizedViewportRect(RectT<float>(0.0f, 0.0f, 0.5f, 1.0f));
    const Matrix4x4f projection = m_Camera->GetProjectionMatrix();
    Texture2D* texture = Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatARGB32, kTextureInitMipMap, 1));
    texture->SetMipMapBias(0.25f);

    std::unique_ptr<Image> image = CaptureScreenImage(4);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetWidth(), 32);
    ASSERT_EQ(image->GetHeight(), 24);
    EXPECT_EQ(m_Reads, 16);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x)
                {
                    // Pixel (x, y) of tile (i, j) lands at column x * 4 + j and row y * 4 + i. For
                    // x = 2, y = 1, i = 1, j = 3 that is column 11, row 5, and the blue byte must
                    // be 1 * 4 + 3 = 7, because tiles are read row by row with j running fastest.
                    const uint8_t* p = image->GetRowPtr(y * 4 + i) + (x * 4 + j) * 4;
                    ASSERT_EQ(p[0], x * 16);
                    ASSERT_EQ(p[1], y * 16);
                    ASSERT_EQ(p[2], i * 4 + j) << "tile " << i << "," << j;
                }
    // Everything the tiles shifted is back.
    EXPECT_EQ(texture->GetMipMapBias(), 0.25f);
    EXPECT_EQ(m_Camera->GetNormalizedViewportRect(), RectT<float>(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_TRUE(std::equal(projection.GetPtr(), projection.GetPtr() + 16, m_Camera->GetProjectionMatrix().GetPtr()));
    int anisoMin = 0, anisoMax = 0;
    TextureSettings::GetAnisoLimits(anisoMin, anisoMax);
    EXPECT_NE(anisoMin, 16);

    // Through the player loop's call and the writer thread into a PNG.
    TestFolder folder;
    GetPendingScreenshot().path = (folder / "shot.png").c_str();
    GetPendingScreenshot().superSize = 4;
    GetPendingScreenshot().pending = true;
    TakePendingScreenshot();
    EXPECT_FALSE(GetPendingScreenshot().pending);
    // The file is complete only after this wait; reading it earlier would race with the writer
    // thread.
    WaitForScreenshotWriter();
    const std::string bytes = TestFolder::ReadText(folder / "shot.png");
    // A PNG's signature and header chunk take 8 + 25 = 33 bytes, so the colour type at byte 25 can
    // be read once this holds.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes[25], 2) << "RGB, no alpha";
    Texture2D* back = Make<Texture2D>();
    ASSERT_TRUE(LoadImageIntoTexture(*back, bytes.data(), bytes.size()));
    ASSERT_EQ(back->GetDataWidth(), 32);
    ImageReference loaded;
    ASSERT_TRUE(back->GetWriteImageReference(&loaded, 0, 0));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
        {
            // The loaded texture has alpha first while the captured image has it last, hence the
            // shifted indices. Alpha is 255 because the file stores none.
            const uint8_t* argb = loaded.GetRowPtr(y) + x * 4;
            // The second run's reads are numbered on from 16.
            const uint8_t* want = image->GetRowPtr(y) + x * 4;
            ASSERT_EQ(argb[0], 255);
            ASSERT_EQ(argb[1], want[0]);
            ASSERT_EQ(argb[2], want[1]);
            ASSERT_EQ(argb[3], uint8_t(want[2] + 16));
        }
}

namespace
{
// A tile renderer is a plain function pointer without a context argument, so its count has to live
// outside the fixture.
int gTiles = 0;
void CountTile()
{
    ++gTiles;
}
} // namespace

TEST_F(ScreenshotsTest, AnInstalledTileRendererDrawsEachTile)
{
    gTiles = 0;
    SetScreenshotTileRenderer(&CountTile);
    std::unique_ptr<Image> image = CaptureScreenImage(3);
    // Put back before the first assertion: a failing ASSERT leaves the test at once and would keep
    // the counter installed for later tests.
    SetScreenshotTileRenderer(nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(gTiles, 9);
    EXPECT_EQ(m_Reads, 9);
    EXPECT_EQ(image->GetWidth(), 24);
}

TEST_F(ScreenshotsTest, PlainCapturesReadTheScreenOnce)
{
    for (int superSize : {0, 1})
    {
        m_Reads = 0;
        std::unique_ptr<Image> image = CaptureScreenImage(superSize);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetWidth(), 8);
        EXPECT_EQ(image->GetHeight(), 6);
        EXPECT_EQ(image->GetFormat(), kTexFormatRGBA32);
        EXPECT_EQ(m_Reads, 1);
    }
}

// As the null device does: the read succeeds and leaves the buffer as it was.
// The heap's blocks of the images' sizes held other bytes just before.
TEST_F(ScreenshotsTest, AReadThatWritesNothingGivesABlackPictureNotOldMemory)
{
    m_Recording->capture = [](int, int, int, int, uint8_t*) { return true; };
    for (int superSize : {0, 3})
    {
        SCOPED_TRACE(superSize);
        for (int width : {8, 8 * superSize})
            for (int height : {6, 6 * superSize})
            {
                std::unique_ptr<Image> old(new Image(width, height, kTexFormatRGBA32));
                // With super size 0 some of these sizes are 0, and such an image has no pixels to
                // fill.
                if (old->HasPixels())
                    std::memset(old->GetImageData(), 0xAB, size_t(old->GetRowBytes()) * size_t(height));
            }
        std::unique_ptr<Image> image = CaptureScreenImage(superSize);
        ASSERT_TRUE(image);
        const uint8_t* pixels = image->GetImageData();
        const size_t bytes = size_t(image->GetRowBytes()) * size_t(image->GetHeight());
        EXPECT_EQ(std::count(pixels, pixels + bytes, uint8_t(0)), std::ptrdiff_t(bytes));
    }
}

TEST_F(ScreenshotsTest, FailuresAreLoggedAndTheRequestDropped)
{
    TestFolder folder;
    struct
    {
        const char* what;
        int width, height, superSize;
        bool readable;
        std::string path;
        const char* error;
    } cases[] = {
        {"the screen cannot be read", 8, 6, 0, false, folder / "a.png", "Failed to capture screen shot"},
        // 16384 x 16 by 16384 x 16 x 4 bytes: 2^40, past 32 bits and any memory.
        {"super size 16 of a large screen", 16384, 16384, 16, true, folder / "b.png", "Failed to capture screen shot"},
        {"no folder for the file", 8, 6, 0, true, folder / "missing/c.png", "Failed to store screen shot"},
    };
    // Kept because the first case replaces the read with null, and the later cases need the
    // working one again.
    const auto capture = m_Recording->capture;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Screen.width = c.width;
        m_Screen.height = c.height;
        m_Recording->capture = c.readable ? capture : nullptr;
        m_Reads = 0;
        LogCapture log;
        GetPendingScreenshot().path = c.path.c_str();
        GetPendingScreenshot().superSize = c.superSize;
        GetPendingScreenshot().pending = true;
        TakePendingScreenshot();
        // The store failure is reported from the writer thread, so the log is complete only after
        // the wait.
        WaitForScreenshotWriter();
        EXPECT_TRUE(log.Contains(c.error));
        EXPECT_FALSE(GetPendingScreenshot().pending);
        EXPECT_FALSE(TestFolder::Present(c.path));
        if (c.superSize > 1)
        {
            // The oversized image has to be refused before the first tile is read, not after
            // drawing part of the set.
            EXPECT_EQ(m_Reads, 0);
        }
        // Nothing pending: nothing happens.
        log.Clear();
        TakePendingScreenshot();
        EXPECT_EQ(log.Count(), 0u);
    }
}
