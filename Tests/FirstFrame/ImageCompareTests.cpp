/*
 * Checks CompareImages and Matches on small flat pictures: a table of edits fixes when a pixel
 * counts as differing and when the allowed share is exceeded, and a second test holds that images
 * of unequal size, short data or no pixels are refused even at a share of 1.0.
 */
#include "Tests/FirstFrame/ImageCompare.h"

#include <gtest/gtest.h>

namespace
{
ReferenceImage Flat(int width, int height, uint8_t value)
{
    ReferenceImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height) * 4, value);
    return image;
}
} // namespace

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
        const ReferenceImage reference = Flat(20, 20, 128);
        ReferenceImage captured = reference;
        // Changes one byte in each of the first pixels: with channel 2, pixel 1's byte is 1 * 4 +
        // 2 = 6. The base of 128 leaves room for the deltas here, from 124 up to 228, so no byte
        // wraps.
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
    const ReferenceImage reference = Flat(20, 20, 0);
    EXPECT_FALSE(CompareImages(reference, Flat(20, 21, 0), 3).Matches(1.0));
    EXPECT_FALSE(CompareImages(reference, Flat(21, 20, 0), 3).Matches(1.0));
    // Width and height still agree, but 10 bytes stand where 20 * 20 * 4 = 1600 belong, so it is
    // the buffer length that must refuse it.
    ReferenceImage truncated = reference;
    truncated.pixels.resize(10);
    EXPECT_FALSE(CompareImages(reference, truncated, 3).Matches(1.0));
    EXPECT_FALSE(CompareImages(Flat(0, 0, 0), Flat(0, 0, 0), 3).Matches(1.0));
}
