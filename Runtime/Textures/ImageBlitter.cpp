/*
 * Writes one image view into another, converting and scaling as needed. BlitImage sends filtered
 * mode to the resampler and the other modes to BlitImageRows, which copies equal formats, passes
 * half and float images to their own path, converts unscaled integer images row by row and scales
 * the rest. Scaling runs one kernel call per destination row in a working format; source rows are
 * converted on the way in, and results on the way out, only where a format differs from it.
 */
#include "Runtime/Textures/ImageBlitter.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/FloatPixelConversion.h"
#include "Runtime/Textures/ImageResampling.h"
#include "Runtime/Textures/ImageScalingKernels.h"

#include <algorithm>
#include <cstring>

namespace
{
// Working formats of bilinear scaling, in order of preference.
constexpr TextureFormat kBilinearWorkingFormats[] = {
    kTexFormatARGB32, kTexFormatABGR32, kTexFormatBGRA32,   kTexFormatRGBA32,   kTexFormatRGB24,
    kTexFormatBGR24,  kTexFormatRGB565, kTexFormatARGB4444, kTexFormatRGBA4444, kTexFormatAlpha8,
};

void CopyImageRows(const ImageReference& source, ImageReference& destination)
{
    // Both views must share a format, as the byte count uses the source's pixel size alone. Only
    // the overlap is written: a 4x4 source into a 2x8 view moves two pixels in each of four rows.
    const int rows = std::min(source.GetHeight(), destination.GetHeight());
    const size_t bytes =
        size_t(std::min(source.GetWidth(), destination.GetWidth())) * GetTextureFormatBytesPerPixel(source.GetFormat());
    // Views into one image may overlap.
    for (int y = 0; y < rows; ++y)
        std::memmove(destination.GetRowPtr(y), source.GetRowPtr(y), bytes);
}

void ConvertImageRows(const ImageReference& source, ImageReference& destination)
{
    PixelConverterChain chain;
    if (!BuildIntegerConverterChain(chain, source.GetFormat(), destination.GetFormat()))
    {
        // Nothing has been written at this point, so a refused pair leaves the destination as it
        // was.
        LogUnsupportedImageConversion(source.GetFormat(), destination.GetFormat());
        return;
    }
    const int rows = std::min(source.GetHeight(), destination.GetHeight());
    const uint64_t count = uint64_t(std::min(source.GetWidth(), destination.GetWidth()));
    for (int y = 0; y < rows; ++y)
        chain.Convert(destination.GetRowPtr(y), source.GetRowPtr(y), count);
}

TextureFormat ChooseScalingWorkingFormat(TextureFormat s, TextureFormat d, int mode, int sourceWidth,
                                         int destinationWidth)
{
    if (s == d)
        return s;
    // Nearest moves whole pixels, so the choice just decides which side gets converted, and the
    // narrower rows are less work. Height plays no part: 8x3 to 3x8 counts as shrinking.
    if (mode == ImageReference::kBlitNearest)
        return destinationWidth < sourceWidth ? s : d;
    // The first listed format that matches either side wins: RGB565 to RGB24 works in RGB24,
    // RGB565 to ARGB4444 in RGB565.
    for (TextureFormat w : kBilinearWorkingFormats)
        if (w == s || w == d)
            return w;
    return kTexFormatNone;
}

// Source rows in the working format: the source's own rows when it is in
// that format, else rows converted into one or two buffers, each kept for as
// long as the destination rows still need it.
class WorkingSourceRows
{
public:
    WorkingSourceRows(const ImageReference& source, PixelConverterChain* chain, uint8_t* buffers[2], int bufferCount,
                      BlitStatistics* statistics)
        : m_Source(source), m_Chain(chain), m_BufferCount(bufferCount), m_Statistics(statistics)
    {
        m_Buffers[0] = buffers[0];
        m_Buffers[1] = buffers[1];
    }

    // Row `row`, without evicting the buffer that holds `keep`.
    const uint8_t* Get(int row, int keep)
    {
        if (!m_Chain)
            return m_Source.GetRowPtr(row);
        for (int b = 0; b < m_BufferCount; ++b)
            if (m_Rows[b] == row)
                return m_Buffers[b];
        // Moving from rows 0 and 1 to rows 1 and 2 finds row 1 in buffer 1 and overwrites buffer
        // 0. Without the check, loading the lower row could overwrite the upper one, whose pointer
        // the job already holds.
        const int b = m_BufferCount == 2 && m_Rows[0] == keep ? 1 : 0;
        m_Chain->Convert(m_Buffers[b], m_Source.GetRowPtr(row), uint64_t(m_Source.GetWidth()));
        m_Rows[b] = row;
        if (m_Statistics)
            ++m_Statistics->convertedSourceRows;
        return m_Buffers[b];
    }

private:
    const ImageReference& m_Source;
    PixelConverterChain* m_Chain;
    uint8_t* m_Buffers[2];
    // -1 marks an empty buffer, as no real row has that index.
    int m_Rows[2] = {-1, -1};
    int m_BufferCount;
    BlitStatistics* m_Statistics;
};

void ScaleIntegerImage(const ImageReference& source, ImageReference& destination, int mode, BlitStatistics* statistics)
{
    const TextureFormat s = source.GetFormat(), d = destination.GetFormat();
    const int sw = source.GetWidth(), sh = source.GetHeight();
    const int dw = destination.GetWidth(), dh = destination.GetHeight();
    // Packed 4:2:2 pixels share their chroma: no kernel scales them.
    if (s == kTexFormatYUY2 || d == kTexFormatYUY2)
    {
        LogUnsupportedImageConversion(s, d);
        return;
    }
    if (RefuseOversizedScaling(sw, sh, dw, dh))
        return;
    TextureFormat working = ChooseScalingWorkingFormat(s, d, mode, sw, dw);
    PixelRowFunction kernel = nullptr;
    // Nearest kernels are chosen by pixel size alone, bilinear ones by format, since blending has
    // to treat each channel separately.
    if (working != kTexFormatNone)
        kernel = mode == ImageReference::kBlitNearest ? GetNearestScalingKernel(GetTextureFormatBytesPerPixel(working))
                                                      : GetBilinearScalingKernel(working);
    if (!kernel)
    {
        working = kTexFormatARGB32;
        kernel = mode == ImageReference::kBlitNearest ? GetNearestScalingKernel(4)
                                                      : GetBilinearScalingKernel(kTexFormatARGB32);
    }

    PixelConverterChain sourceChain, destinationChain;
    const bool convertSource = s != working;
    const bool convertDestination = d != working;
    // Both chains are built before the allocation and the first write, so a refused pair has
    // nothing to free or undo.
    if ((convertSource && !BuildIntegerConverterChain(sourceChain, s, working)) ||
        (convertDestination && !BuildIntegerConverterChain(destinationChain, working, d)))
    {
        LogUnsupportedImageConversion(s, d);
        return;
    }

    // All row buffers in one block, allocated once for the blit.
    const int sourceBufferCount = convertSource ? (mode == ImageReference::kBlitBilinear ? 2 : 1) : 0;
    const int bufferCount = sourceBufferCount + (convertDestination ? 1 : 0);
    // RGB24 5x7 to RGBA32 9x4, bilinear, needs two source buffers of (9 + 1) x 4 = 40 bytes, 80 in
    // all.
    const size_t bufferBytes = size_t(std::max(sw, dw) + 1) * GetTextureFormatBytesPerPixel(working);
    uint8_t* block =
        bufferCount ? static_cast<uint8_t*>(QUELT_MALLOC(kMemTempAlloc, bufferBytes * bufferCount)) : nullptr;
    // With fewer than two source buffers the second pointer may be the destination buffer or the
    // end of the block; the buffer count keeps it from being used.
    uint8_t* sourceBuffers[2] = {block, block ? block + bufferBytes : nullptr};
    uint8_t* destinationBuffer = convertDestination ? block + bufferBytes * sourceBufferCount : nullptr;
    WorkingSourceRows rows(source, convertSource ? &sourceChain : nullptr, sourceBuffers, sourceBufferCount,
                           statistics);

    const ScaleAxis h = ComputeScaleAxis(mode, sw, dw);
    const ScaleAxis v = ComputeScaleAxis(mode, sh, dh);
    PixelRowJob job;
    job.count = uint64_t(dw);
    job.position = h.start;
    job.step = h.step;
    job.lastColumn = uint32_t(sw - 1);
    uint32_t ypos = v.start;
    for (int y = 0; y < dh; ++y, ypos += v.step)
    {
        // The high 16 bits of the position are the row, the low 16 the fraction: 0x28000 is 2.5,
        // so rows 2 and 3 with fraction 32768. On the last row both indices are equal.
        const int upper = std::min(int(ypos >> 16), sh - 1);
        const int lower = std::min(upper + 1, sh - 1);
        job.source = rows.Get(upper, lower);
        if (mode == ImageReference::kBlitBilinear)
            job.sourceLower = rows.Get(lower, upper);
        job.fraction = int32_t(ypos & 0xFFFFu);
        job.destination = convertDestination ? destinationBuffer : destination.GetRowPtr(y);
        kernel(job);
        if (convertDestination)
            destinationChain.Convert(destination.GetRowPtr(y), destinationBuffer, uint64_t(dw));
    }
    free_alloc_internal(block, kMemTempAlloc);
}
} // namespace

ScaleAxis ComputeScaleAxis(int mode, int sourceSize, int destinationSize)
{
    const uint64_t source = uint64_t(sourceSize) << 16;
    if (mode == ImageReference::kBlitNearest)
    {
        // Starting half a step in samples the middle of each covered span: 4 to 2 has step 2.0 and
        // start 1.0, which picks pixels 1 and 3.
        const uint32_t step = uint32_t(source / uint64_t(destinationSize));
        return {step / 2, step};
    }
    if (destinationSize < sourceSize)
    {
        // Bilinear positions count from pixel centres, hence the half pixel taken off: 4 to 2
        // samples at 0.5 and 2.5. The subtraction cannot wrap, as a shrinking step is at least
        // 65536.
        const uint32_t step = uint32_t(source / uint64_t(destinationSize));
        return {step / 2 - 32768u, step};
    }
    // The first and last destination pixels sit on the first and last
    // source pixels.
    const uint64_t intervals = uint64_t(std::max(destinationSize - 1, 1));
    // Rounding down keeps the last position from passing the last source pixel: 4 to 8 gives
    // 196608 / 7 = 28086, and seven steps reach 196602, just short of 3.0.
    return {0u, uint32_t((source - 65536u) / intervals)};
}

bool RefuseOversizedScaling(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight)
{
    if (std::max(std::max(sourceWidth, sourceHeight), std::max(destinationWidth, destinationHeight)) <=
        kMaxScaledImageSize)
        return false;
    ErrorString("Scaling images of 32768 pixels or more in either direction is not supported");
    return true;
}

void BlitImageRows(const ImageReference& source, ImageReference& destination, int mode, BlitStatistics* statistics)
{
    if (!source.HasPixels() || !destination.HasPixels() || mode < ImageReference::kBlitCopy ||
        mode > ImageReference::kBlitBilinear)
        return;
    const bool scaling =
        (source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight()) &&
        (mode == ImageReference::kBlitNearest || mode == ImageReference::kBlitBilinear);
    // Tested before the float check, so equal formats are copied bit for bit, half, float and YUY2
    // included.
    if (source.GetFormat() == destination.GetFormat() && !scaling)
    {
        CopyImageRows(source, destination);
        return;
    }
    if (IsFloatOrHalfTextureFormat(source.GetFormat()) || IsFloatOrHalfTextureFormat(destination.GetFormat()))
    {
        // The mode is not passed on, so nearest and bilinear take the same route here.
        BlitFloatImage(source, destination, scaling);
        return;
    }
    if (!scaling)
        ConvertImageRows(source, destination);
    else
        ScaleIntegerImage(source, destination, mode, statistics);
}

void ImageReference::BlitImage(const ImageReference& source, BlitMode mode)
{
    if (!m_Image || !source.m_Image || mode < kBlitCopy || mode > kBlitFiltered)
        return;
    // BlitImageRows ignores modes above bilinear, so filtered mode has to branch off here.
    if (mode == kBlitFiltered)
        ResampleImageFiltered(source, *this);
    else
        BlitImageRows(source, *this, mode, nullptr);
}
