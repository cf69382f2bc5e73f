#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/DrawListCompare.h"

#include <gtest/gtest.h>

namespace
{
PictureImage Flat(int width, int height, uint8_t value)
{
    PictureImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height) * 4, value);
    return image;
}

// A 40 x 40 dark image with a bright square of side 10 whose top left
// corner is at (x, y).
PictureImage Square(int x, int y)
{
    PictureImage image = Flat(40, 40, 0);
    for (int v = y; v < y + 10; ++v)
        for (int u = x; u < x + 10; ++u)
            for (size_t c = 0; c < 3; ++c)
                image.pixels[(size_t(v) * 40 + size_t(u)) * 4 + c] = 200;
    return image;
}
} // namespace

// Geometry drawn up to the radius away from where the reference has its
// silhouette matches; further away, or a wrong colour inside, does not.
TEST(ImageCompare, AwayFromEdgesOnlyPixelsBeyondTheRadiusOfAnEdgeCount)
{
    const PictureImage reference = Square(15, 15);
    // Moved by up to the radius, on either axis or both, it matches; by one
    // more it does not.
    for (const int shift : {-2, -1, 0, 1, 2})
    {
        SCOPED_TRACE(shift);
        EXPECT_EQ(CompareImagesAwayFromEdges(reference, Square(15 + shift, 15), 3, 2).differing, 0u);
        EXPECT_EQ(CompareImagesAwayFromEdges(reference, Square(15, 15 + shift), 3, 2).differing, 0u);
        EXPECT_EQ(CompareImagesAwayFromEdges(reference, Square(15 + shift, 15 - shift), 3, 2).differing, 0u);
    }
    for (const int shift : {-3, 3})
    {
        SCOPED_TRACE(shift);
        EXPECT_GT(CompareImagesAwayFromEdges(reference, Square(15 + shift, 15), 3, 2).differing, 0u);
    }
    PictureImage spotted = reference;
    spotted.pixels[(size_t(20) * 40 + 20) * 4 + 1] = 150;
    EXPECT_EQ(CompareImagesAwayFromEdges(reference, spotted, 3, 2).differing, 1u) << "inside, far from the edge";
    EXPECT_FALSE(CompareImagesAwayFromEdges(reference, Flat(40, 41, 0), 3, 2).Matches(1.0));

    // The square moved by 8: the pixels it left and those it reached, less
    // the bands about both outlines.
    const std::vector<size_t> moved = PixelsThatChangedAwayFromEdges(reference, Square(23, 15), 3, 2);
    // On each side 4 columns of the 6 rows that are 2 from the top and
    // bottom edges.
    EXPECT_EQ(moved.size(), 2u * 4u * 6u);
    EXPECT_TRUE(PixelsThatChangedAwayFromEdges(reference, reference, 3, 2).empty());
}

TEST(ImageCompare, CountsPixelsBeyondTheToleranceInAnyColourChannel)
{
    struct Case
    {
        const char* name;
        int changedPixels;
        size_t channel;
        int delta;
        size_t differing;
        bool matchesHalfPercent;
    };
    // 20 x 20 = 400 pixels: half a percent is two of them.
    const Case cases[] = {
        {"identical", 0, 0, 0, 0, true},
        {"every pixel off by the tolerance", 400, 1, 3, 0, true},
        {"one pixel off by one more", 1, 2, 4, 1, true},
        {"two pixels, blue", 2, 2, -4, 2, true},
        {"three pixels: beyond half a percent", 3, 0, 40, 3, false},
        {"alpha is not compared", 400, 3, 100, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PictureImage reference = Flat(20, 20, 128);
        PictureImage captured = reference;
        for (int i = 0; i < c.changedPixels; ++i)
            captured.pixels[size_t(i) * 4 + c.channel] = uint8_t(128 + c.delta);
        const ImageDifference d = CompareImages(reference, captured, 3);
        EXPECT_TRUE(d.sameSize);
        EXPECT_EQ(d.differing, c.differing);
        EXPECT_EQ(d.Matches(0.005), c.matchesHalfPercent);
    }
}

TEST(ImageCompare, ImagesOfAnotherSizeOrNoPixelsNeverMatch)
{
    const PictureImage reference = Flat(20, 20, 0);
    EXPECT_FALSE(CompareImages(reference, Flat(20, 21, 0), 3).Matches(1.0));
    EXPECT_FALSE(CompareImages(reference, Flat(21, 20, 0), 3).Matches(1.0));
    PictureImage truncated = reference;
    truncated.pixels.resize(10);
    EXPECT_FALSE(CompareImages(reference, truncated, 3).Matches(1.0));
    EXPECT_FALSE(CompareImages(Flat(0, 0, 0), Flat(0, 0, 0), 3).Matches(1.0));
}

// A Direct3D 9 picture stands half a pixel right of the reference, and
// half a pixel below it on the back buffer or above it from a render
// texture: a square moved one pixel that way matches, one moved the other
// way does not, nor a wrong colour inside.
TEST(ImageCompare, AtDirect3D9PixelCentresTheReferenceBlockLeansTheGivenWay)
{
    const PictureImage reference = Square(15, 15);
    const struct
    {
        const char* name;
        Direct3D9PictureRows rows;
        int x, y;
        bool matches;
    } cases[] = {
        {"in place, back buffer", Direct3D9PictureRows::BackBuffer, 15, 15, true},
        {"right and down, back buffer", Direct3D9PictureRows::BackBuffer, 16, 16, true},
        {"right and up, back buffer", Direct3D9PictureRows::BackBuffer, 16, 14, false},
        {"left, back buffer", Direct3D9PictureRows::BackBuffer, 14, 15, false},
        {"in place, render texture", Direct3D9PictureRows::RenderTexture, 15, 15, true},
        {"right and up, render texture", Direct3D9PictureRows::RenderTexture, 16, 14, true},
        {"right and down, render texture", Direct3D9PictureRows::RenderTexture, 16, 16, false},
        {"two right, render texture", Direct3D9PictureRows::RenderTexture, 17, 15, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ImageDifference d = CompareAtDirect3D9PixelCentres(reference, Square(c.x, c.y), 3, c.rows);
        EXPECT_TRUE(d.sameSize);
        EXPECT_EQ(d.differing == 0, c.matches) << d.differing;
    }
    // At the image's edges the block is clamped: a square in a corner matches itself.
    for (const Direct3D9PictureRows rows : {Direct3D9PictureRows::BackBuffer, Direct3D9PictureRows::RenderTexture})
    {
        const PictureImage corner = Square(0, 30);
        EXPECT_EQ(CompareAtDirect3D9PixelCentres(corner, corner, 3, rows).differing, 0u);
        PictureImage spotted = corner;
        spotted.pixels[(size_t(35) * 40 + 5) * 4 + 1] = 150;
        EXPECT_EQ(CompareAtDirect3D9PixelCentres(corner, spotted, 3, rows).differing, 1u) << "inside the square";
    }
    EXPECT_FALSE(
        CompareAtDirect3D9PixelCentres(reference, Flat(40, 41, 0), 3, Direct3D9PictureRows::BackBuffer).Matches(1.0));
}

TEST(PictureCompare, ARectangleOfOneColourPassesWithinTheTolerancePerChannel)
{
    PictureImage image = Flat(8, 6, 100);
    // A 2 x 2 block at (4, 2) is (103, 97, 100): within 3, not within 2.
    for (int y = 2; y < 4; ++y)
        for (int x = 4; x < 6; ++x)
        {
            uint8_t* p = &image.pixels[(size_t(y) * 8 + size_t(x)) * 4];
            p[0] = 103;
            p[1] = 97;
            p[3] = 0;
        }
    EXPECT_TRUE(RectangleHasColour(image, {0, 0, 8, 6}, {100, 100, 100}, 3));
    EXPECT_TRUE(RectangleHasColour(image, {0, 0, 4, 6}, {100, 100, 100}, 0)) << "alpha is not compared";
    const ::testing::AssertionResult off = RectangleHasColour(image, {1, 1, 6, 4}, {100, 100, 100}, 2);
    ASSERT_FALSE(off);
    EXPECT_STREQ(off.message(), "pixel (4, 2) is (103, 97, 100), expected (100, 100, 100) within 2 per channel; "
                                "4 of 24 pixels of the rectangle at (1, 1) of 6 x 4 differ");
}

TEST(PictureCompare, ARectangleOutsideTheImageOrNoImageFailsWithItsReason)
{
    const PictureImage image = Flat(8, 6, 0);
    struct Case
    {
        PictureRect rect;
        const char* message;
    } cases[] = {
        {{6, 0, 3, 1}, "the rectangle at (6, 0) of 3 x 1 does not lie inside the 8 x 6 image"},
        {{-1, 0, 2, 2}, "the rectangle at (-1, 0) of 2 x 2 does not lie inside the 8 x 6 image"},
        {{0, 0, 0, 2}, "the rectangle at (0, 0) of 0 x 2 does not lie inside the 8 x 6 image"},
        {{0, 2147483647, 1, 2}, "the rectangle at (0, 2147483647) of 1 x 2 does not lie inside the 8 x 6 image"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(RectangleHasColour(image, c.rect, {0, 0, 0}, 0).message(), c.message);
    EXPECT_STREQ(RectangleHasColour(PictureImage(), {0, 0, 1, 1}, {0, 0, 0}, 0).message(),
                 "no image to look at for the rectangle at (0, 0) of 1 x 1");
}

#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

// A window of one colour on a private X server reads back as that colour,
// and the comparison names a pixel of the part that is not.
TEST(WindowCapture, AWindowOfOneColourReadsBackAsThatColour)
{
    XvfbDisplay server(200, 150);
    SKIP_WITHOUT_XVFB(server);
    WindowCapture screen(server.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    EXPECT_EQ(screen.FindLargestMappedWindow(), 0ul);
    EXPECT_EQ(screen.CaptureLargestWindow().width, 0) << "no window, no picture";
    Display* display = screen.GetDisplay();
    const unsigned long colour = (0x20ul << 16) | (0x80ul << 8) | 0xC0ul;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 64, 48, 0, 0, colour);
    XMapWindow(display, window);
    XSync(display, False);
    PictureImage image;
    for (int attempt = 0; attempt < 100 && image.width == 0; ++attempt)
    {
        image = screen.CaptureLargestWindow();
        if (image.width == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    EXPECT_TRUE(RectangleHasColour(image, {0, 0, 64, 48}, {0x20, 0x80, 0xC0}, 0));
    const ::testing::AssertionResult off = RectangleHasColour(image, {8, 4, 2, 2}, {0x20, 0x80, 0xC8}, 7);
    EXPECT_STREQ(off.message(), "pixel (8, 4) is (32, 128, 192), expected (32, 128, 200) within 7 per channel; "
                                "4 of 4 pixels of the rectangle at (8, 4) of 2 x 2 differ");
    XDestroyWindow(display, window);
    XSync(display, False);
}

TEST(PixelsAwayFromTest, CountsPixelsPastTheToleranceInAnyChannel)
{
    PictureImage image = Flat(4, 2, 50);
    image.pixels[0 * 4 + 0] = 54; // red 4 away
    image.pixels[1 * 4 + 1] = 53; // green 3 away: within
    image.pixels[5 * 4 + 2] = 46; // blue 4 away
    image.pixels[6 * 4 + 3] = 0;  // alpha is not looked at
    EXPECT_EQ(PixelsAwayFrom(image, PictureColour{50, 50, 50}, 3), 2u);
    EXPECT_EQ(PixelsAwayFrom(image, PictureColour{50, 50, 50}, 4), 0u);
    EXPECT_EQ(PixelsAwayFrom(image, PictureColour{200, 50, 50}, 3), 8u);
}

// Draw lists: equal lists give nothing; the first line where they part is
// named by its frame and index, whether it differs, is missing or is extra.
TEST(DrawListComparison, TheFirstDifferingLineIsNamedWithItsFrameAndIndex)
{
    const std::vector<std::string> base = {"frame=1 draw=0 mesh=Box material=M pass=0",
                                           "frame=2 draw=0 mesh=Box material=M pass=0",
                                           "frame=2 draw=1 mesh=none material=Sky pass=0"};
    struct Case
    {
        std::vector<std::string> actual;
        std::string starts; // empty: equal
    };
    const Case cases[] = {
        {base, ""},
        {{base[0], base[1], "frame=2 draw=1 mesh=none material=Sky pass=1"}, "frame 2, draw 1 differs"},
        {{base[0], "frame=2 draw=0 mesh=Crate material=M pass=0", base[2]}, "frame 2, draw 0 differs"},
        {{base[0], base[1]}, "frame 2, draw 1 is missing"},
        {{base[0], base[1], base[2], "frame=3 draw=0 mesh=Box material=M pass=0"}, "frame 3, draw 0 is extra"},
        {{"garbage", base[1], base[2]}, "frame 1, draw 0 differs"},
    };
    for (const Case& c : cases)
    {
        const std::string message = draw_list::Compare(base, c.actual);
        SCOPED_TRACE(message);
        if (c.starts.empty())
            EXPECT_EQ(message, "");
        else
            EXPECT_EQ(message.compare(0, c.starts.size(), c.starts), 0);
    }
    EXPECT_EQ(draw_list::Compare({"garbage"}, {"other"}).compare(0, 14, "line 1 differs"), 0);
}
