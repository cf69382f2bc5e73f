#include "Tests/Support/Pictures/PictureCompare.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

ImageDifference CompareImages(const PictureImage& reference, const PictureImage& captured, int tolerance)
{
    ImageDifference d;
    d.pixels = size_t(std::max(reference.width, 0)) * size_t(std::max(reference.height, 0));
    d.sameSize = reference.width == captured.width && reference.height == captured.height &&
                 reference.pixels.size() == d.pixels * 4 && captured.pixels.size() == d.pixels * 4;
    if (!d.sameSize)
        return d;
    for (size_t i = 0; i < d.pixels; ++i)
    {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(reference.pixels[i * 4 + c]) - int(captured.pixels[i * 4 + c])));
        d.largest = std::max(d.largest, worst);
        if (worst > tolerance)
            ++d.differing;
    }
    return d;
}

::testing::AssertionResult RectangleHasColour(const PictureImage& image, const PictureRect& rect,
                                              const PictureColour& expected, int tolerance)
{
    std::ostringstream where;
    where << "the rectangle at (" << rect.x << ", " << rect.y << ") of " << rect.width << " x " << rect.height;
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * size_t(image.height) * 4)
        return ::testing::AssertionFailure() << "no image to look at for " << where.str();
    if (rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0 || rect.x > image.width - rect.width ||
        rect.y > image.height - rect.height)
        return ::testing::AssertionFailure()
               << where.str() << " does not lie inside the " << image.width << " x " << image.height << " image";
    size_t off = 0;
    int firstX = -1, firstY = -1;
    PictureColour first;
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        for (int x = rect.x; x < rect.x + rect.width; ++x)
        {
            const uint8_t* p = image.At(x, y);
            if (std::abs(p[0] - expected.r) <= tolerance && std::abs(p[1] - expected.g) <= tolerance &&
                std::abs(p[2] - expected.b) <= tolerance)
                continue;
            if (off++ == 0)
            {
                firstX = x;
                firstY = y;
                first = PictureColour{p[0], p[1], p[2]};
            }
        }
    if (off == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << firstX << ", " << firstY << ") is (" << first.r << ", "
                                         << first.g << ", " << first.b << "), expected (" << expected.r << ", "
                                         << expected.g << ", " << expected.b << ") within " << tolerance
                                         << " per channel; " << off << " of "
                                         << size_t(rect.width) * size_t(rect.height) << " pixels of " << where.str()
                                         << " differ";
}
