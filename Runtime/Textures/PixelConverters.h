#pragma once
// Row functions of the blitter: the converters between integer image
// formats, and the chain that runs one row through one or two of them.
// Chosen once per blit, so the inner loops carry no per-pixel format
// branches. The table is constant; a chain belongs to one blit (one thread).

#include "Runtime/Textures/TextureFormat.h"

#include <cstdint>

// One row of work for a converter or a scaling kernel.
struct PixelRowJob
{
    void* destination = nullptr;
    // The upper row for bilinear kernels.
    const void* source = nullptr;
    // The lower row; bilinear kernels only.
    const void* sourceLower = nullptr;
    uint64_t count = 0;
    // Kernels only: 16.16 fixed-point start and step along the row.
    uint32_t position = 0;
    uint32_t step = 0;
    // Bilinear kernels: the low 16 bits are the way from upper to lower row.
    int32_t fraction = 0;
    // Kernels: the last readable source column, where the right neighbour
    // is clamped.
    uint32_t lastColumn = 0;
};

typedef void (*PixelRowFunction)(const PixelRowJob& job);

// The direct converter between two integer formats, or null when the table
// has no entry for the pair.
PixelRowFunction GetIntegerRowConverter(TextureFormat source, TextureFormat destination);

// Converts rows from one format to another in one step, or in two through
// an intermediate format with a scratch row that grows with the rows.
class PixelConverterChain
{
public:
    PixelConverterChain() = default;
    ~PixelConverterChain();
    PixelConverterChain(const PixelConverterChain&) = delete;
    PixelConverterChain& operator=(const PixelConverterChain&) = delete;

    void SetSingle(PixelRowFunction convert);
    void SetTwoSteps(PixelRowFunction first, PixelRowFunction second, int intermediateBytesPerPixel);
    bool IsValid() const { return m_First != nullptr; }

    void Convert(void* destination, const void* source, uint64_t count);

private:
    PixelRowFunction m_First = nullptr;
    PixelRowFunction m_Second = nullptr;
    uint8_t* m_Scratch = nullptr;
    uint64_t m_ScratchPixels = 0;
    int m_IntermediateBytes = 0;
};

// The table's entry for the pair, else the two steps through ARGB32; false
// when neither exists (YUY2 on either side).
bool BuildIntegerConverterChain(PixelConverterChain& chain, TextureFormat source, TextureFormat destination);

// Logs that no converter joins the two formats.
void LogUnsupportedImageConversion(TextureFormat source, TextureFormat destination);
