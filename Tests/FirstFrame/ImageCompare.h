#pragma once
// How close a captured frame is to the reference: the pixels where any of
// red, green or blue differs by more than the tolerance. Alpha is left out:
// a window's pixels have none.

#include "Tests/FirstFrame/ReferenceFrameGL.h"

#include <cstdlib>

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

inline ImageDifference CompareImages(const ReferenceImage& reference, const ReferenceImage& captured, int tolerance)
{
    ImageDifference d;
    d.pixels = size_t(reference.width) * size_t(reference.height);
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
