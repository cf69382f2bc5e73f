#pragma once
// The comparisons of the tests that check what draws. A whole image
// against a reference: the pixels where red, green or blue differ by more
// than the tolerance. A rectangle against one colour: the first pixel that
// differs is named in the failure. Alpha is never compared: a window's
// pixels have none.

#include "Tests/Support/Pictures/PictureImage.h"

#include <gtest/gtest.h>

#include <vector>

struct ImageDifference
{
    bool sameSize = false;
    size_t pixels = 0;    // all pixels of the reference
    size_t differing = 0; // beyond the tolerance in some channel
    int largest = 0;      // the largest channel difference seen

    // Within the tolerance on all but that share of the pixels.
    bool Matches(double allowedShare) const
    {
        return sameSize && pixels > 0 && double(differing) <= allowedShare * double(pixels);
    }
};

ImageDifference CompareImages(const PictureImage& reference, const PictureImage& captured, int tolerance);

// As CompareImages, but a pixel within edgeRadius pixels (in x and in y) of
// a colour edge of the reference (two pixels of that square differing by
// more than the tolerance) is not compared: geometry that stands within that
// many pixels of its silhouette matches.
ImageDifference CompareImagesAwayFromEdges(const PictureImage& reference, const PictureImage& captured, int tolerance,
                                           int edgeRadius);

// The pixels away from the edges of both images (as above) where a and b
// differ beyond the tolerance: where the geometry moved.
std::vector<size_t> PixelsThatChangedAwayFromEdges(const PictureImage& a, const PictureImage& b, int tolerance,
                                                   int edgeRadius);

// Direct3D 9 rasterizes with its pixel centres at whole coordinates: a
// perspective scene stands half a pixel right of a reference drawn at half
// coordinates, and half a pixel below it on the back buffer or above it
// from a render texture (which the engine fills upside down on Direct3D and
// shows upright).
enum class Direct3D9PictureRows
{
    BackBuffer,
    RenderTexture,
};

// Compared at those centres: a pixel matches when each channel lies within
// the tolerance of the range the reference's 2 x 2 block around the centre
// spans (its pixel, the one left of it, and the two above them on the back
// buffer or below them from a render texture; clamped at the image's
// edges).
ImageDifference CompareAtDirect3D9PixelCentres(const PictureImage& reference, const PictureImage& captured,
                                               int tolerance, Direct3D9PictureRows rows);

struct PictureRect
{
    int x = 0; // from the left
    int y = 0; // from the top
    int width = 0;
    int height = 0;
};

struct PictureColour
{
    int r = 0;
    int g = 0;
    int b = 0;
};

// Every pixel of the rectangle within the tolerance of the colour in each
// of red, green and blue. The failure names the first pixel that is not,
// its colour, how many of the rectangle's pixels are off, and a rectangle
// that does not lie inside the image.
::testing::AssertionResult RectangleHasColour(const PictureImage& image, const PictureRect& rect,
                                              const PictureColour& expected, int tolerance);

// How many pixels lie further than the tolerance from the colour in one of
// red, green and blue: how much of a picture shows something drawn.
size_t PixelsAwayFrom(const PictureImage& image, const PictureColour& colour, int tolerance);
