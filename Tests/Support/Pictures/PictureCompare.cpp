/*
 * Compares decoded pictures pixel by pixel for the tests and reports numbers or a gtest result,
 * leaving the verdict to the caller. The whole-image comparisons share one path: count the
 * reference's pixels, return early unless both sizes and both buffer lengths agree, then keep the
 * largest channel difference and the number of pixels beyond the tolerance. They differ in what
 * they forgive: nothing, pixels near a colour edge, or a shift of half a pixel. Pixels are four
 * bytes each, row by row from the top, and the fourth byte is never read. No state is kept between
 * calls.
 */
#include "Tests/Support/Pictures/PictureCompare.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

ImageDifference CompareImages(const PictureImage& reference, const PictureImage& captured, int tolerance)
{
    ImageDifference d;
    // A negative size is raised to 0 before the cast, since it would otherwise wrap to a huge
    // count.
    d.pixels = size_t(std::max(reference.width, 0)) * size_t(std::max(reference.height, 0));
    // The buffer lengths are checked as well as the sizes because the loop below indexes both
    // buffers directly. On a mismatch differing stays 0, so only sameSize tells the caller that
    // nothing was compared.
    d.sameSize = reference.width == captured.width && reference.height == captured.height &&
                 reference.pixels.size() == d.pixels * 4 && captured.pixels.size() == d.pixels * 4;
    if (!d.sameSize)
        return d;
    for (size_t i = 0; i < d.pixels; ++i)
    {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(reference.pixels[i * 4 + c]) - int(captured.pixels[i * 4 + c])));
        // A pixel counts once, by its worst channel: (100, 100, 100) against (103, 97, 100) gives
        // 3, which a tolerance of 3 accepts and 2 does not. The largest difference is recorded
        // even when it is within the tolerance.
        d.largest = std::max(d.largest, worst);
        if (worst > tolerance)
            ++d.differing;
    }
    return d;
}

namespace
{
int ChannelDifference(const uint8_t* a, const uint8_t* b)
{
    int worst = 0;
    for (size_t c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
    return worst;
}

// Per pixel: whether a pixel of another colour (beyond the tolerance) lies
// within the radius in x and in y, so that the pixel is that near an edge.
std::vector<bool> NearEdges(const PictureImage& image, int tolerance, int radius)
{
    // The caller has to check the layout first, as the pixels are read here without a look at the
    // buffer's length.
    const int w = image.width, h = image.height;
    std::vector<bool> edge(size_t(w) * size_t(h), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint8_t* p = image.At(x, y);
            bool near = false;
            // The square is cut at the image's borders, so a border is no edge in itself. With
            // radius 2, a bright square over columns 15 to 24 marks columns 13 to 16 and 23 to 26
            // along its sides, leaving 17 to 22 to be compared inside. Both loops stop at the
            // first differing pixel.
            for (int v = std::max(y - radius, 0); !near && v <= std::min(y + radius, h - 1); ++v)
                for (int u = std::max(x - radius, 0); !near && u <= std::min(x + radius, w - 1); ++u)
                    near = ChannelDifference(p, image.At(u, v)) > tolerance;
            edge[size_t(y) * size_t(w) + size_t(x)] = near;
        }
    return edge;
}

bool SameLayout(const PictureImage& a, const PictureImage& b)
{
    const size_t pixels = size_t(std::max(a.width, 0)) * size_t(std::max(a.height, 0));
    return a.width == b.width && a.height == b.height && a.pixels.size() == pixels * 4 && b.pixels.size() == pixels * 4;
}
} // namespace

ImageDifference CompareImagesAwayFromEdges(const PictureImage& reference, const PictureImage& captured, int tolerance,
                                           int edgeRadius)
{
    ImageDifference d;
    d.pixels = size_t(std::max(reference.width, 0)) * size_t(std::max(reference.height, 0));
    d.sameSize = SameLayout(reference, captured);
    if (!d.sameSize)
        return d;
    const std::vector<bool> edge = NearEdges(reference, tolerance, edgeRadius);
    for (size_t i = 0; i < d.pixels; ++i)
    {
        // Skipped pixels still belong to d.pixels, so the share that Matches allows is one of the
        // whole image and not of the pixels compared.
        if (edge[i])
            continue;
        const int worst = ChannelDifference(&reference.pixels[i * 4], &captured.pixels[i * 4]);
        d.largest = std::max(d.largest, worst);
        if (worst > tolerance)
            ++d.differing;
    }
    return d;
}

// The answer holds ascending indices, y * width + x. It is also empty when the layouts differ, so
// a caller expecting no change has to know that the sizes agree.
std::vector<size_t> PixelsThatChangedAwayFromEdges(const PictureImage& a, const PictureImage& b, int tolerance,
                                                   int edgeRadius)
{
    std::vector<size_t> changed;
    if (!SameLayout(a, b))
        return changed;
    const std::vector<bool> edgeA = NearEdges(a, tolerance, edgeRadius);
    const std::vector<bool> edgeB = NearEdges(b, tolerance, edgeRadius);
    // Both masks are needed: a moved shape has one outline in each picture, and either could cover
    // a pixel that the other leaves clear.
    for (size_t i = 0; i < edgeA.size(); ++i)
        if (!edgeA[i] && !edgeB[i] && ChannelDifference(&a.pixels[i * 4], &b.pixels[i * 4]) > tolerance)
            changed.push_back(i);
    return changed;
}

::testing::AssertionResult RectangleHasColour(const PictureImage& image, const PictureRect& rect,
                                              const PictureColour& expected, int tolerance)
{
    std::ostringstream where;
    where << "the rectangle at (" << rect.x << ", " << rect.y << ") of " << rect.width << " x " << rect.height;
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * size_t(image.height) * 4)
        return ::testing::AssertionFailure() << "no image to look at for " << where.str();
    // Subtracting the rectangle's size from the image's avoids the overflow that y + height would
    // have with y = 2147483647. The positive sizes tested first keep the subtraction itself in
    // range.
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
            // Every pixel that is off is counted, but only the first in row order is kept for the
            // message.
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

// A pixel off in several channels counts once, and an image without width or height gives 0.
size_t PixelsAwayFrom(const PictureImage& image, const PictureColour& colour, int tolerance)
{
    size_t count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const uint8_t* p = image.At(x, y);
            if (std::abs(p[0] - colour.r) > tolerance || std::abs(p[1] - colour.g) > tolerance ||
                std::abs(p[2] - colour.b) > tolerance)
                ++count;
        }
    return count;
}

ImageDifference CompareAtDirect3D9PixelCentres(const PictureImage& reference, const PictureImage& captured,
                                               int tolerance, Direct3D9PictureRows rows)
{
    ImageDifference difference;
    difference.sameSize = SameLayout(reference, captured);
    difference.pixels = size_t(std::max(reference.width, 0)) * size_t(std::max(reference.height, 0));
    if (!difference.sameSize)
        return difference;
    // The block's second row is y - 1 for the back buffer and y + 1 for a render texture.
    const int rowStep = rows == Direct3D9PictureRows::BackBuffer ? -1 : 1;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x)
        {
            bool differs = false;
            for (int channel = 0; channel < 3; ++channel)
            {
                // The range starts inverted, so the first of the four samples sets both ends. Each
                // channel has a range of its own.
                int low = 255, high = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                    {
                        const int row = std::clamp(y + rowStep * dy, 0, reference.height - 1);
                        const int value = reference.At(std::max(0, x - dx), row)[channel];
                        low = std::min(low, value);
                        high = std::max(high, value);
                    }
                const int value = captured.At(x, y)[channel];
                // Zero or negative inside the range, else the distance to its nearer end: for a
                // range of 0 to 200, a value of 150 gives -50 and 204 gives 4. Along an edge any
                // blend of the two sides therefore passes, while in a flat area the range is a
                // single value and the test is as strict as a plain comparison.
                const int off = std::max(low - value, value - high);
                difference.largest = std::max(difference.largest, off);
                differs |= off > tolerance;
            }
            difference.differing += differs ? 1 : 0;
        }
    return difference;
}
