#pragma once
// The blit behind ImageReference::BlitImage modes 0 to 2: plain copies,
// integer conversions through the converter table, nearest and bilinear
// scaling through a working format, and the hand-over of half and float
// images to the floating-point path. Any thread, no shared state.

#include "Runtime/Textures/Image.h"

#include <cstdint>

// What a scaled blit did, for checks of its row reuse.
struct BlitStatistics
{
    // Source rows converted into the working format.
    uint64_t convertedSourceRows = 0;
};

// Modes 0 to 2; statistics may be null.
void BlitImageRows(const ImageReference& source, ImageReference& destination, int mode, BlitStatistics* statistics);

// 16.16 start and step of a scaled axis from source to destination size.
struct ScaleAxis
{
    uint32_t start;
    uint32_t step;
};
ScaleAxis ComputeScaleAxis(int mode, int sourceSize, int destinationSize);

// Scaled blits keep positions in 16.16 fixed point in 32 bits.
const int kMaxScaledImageSize = 32767;
// True, after logging an error, when a scaled size is beyond the fixed-point range.
bool RefuseOversizedScaling(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight);
