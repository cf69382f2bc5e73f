/*
 * Finds a material's meta pass, reads its emission flags and prepares the rendered texels for use
 * as albedo or emission input. DilateAndDownsample is the main path: it copies the image into two
 * tightly packed work buffers, lets DilateImagePass alternate between them, then shrinks the
 * latest one with HalveImageInPlace and copies it out. Dilation has to come before halving,
 * because halving averages empty texels in with full weight and would darken the borders of
 * charts.
 */
#include "Runtime/GI/Enlighten/AlbedoImageOperations.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GI/Enlighten/GIFiles.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"

#include <cstring>

int FindMetaPass(const Quelt::Material& material)
{
    const Shader* shader = material.GetShader();
    const ShaderLang::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return -1;
    const int active = runtime->GetActiveSubShaderIndex();
    // The index is checked against the count before it is used, so a shader without a usable
    // active subshader gives -1.
    if (active < 0 || active >= runtime->GetSubShaderCount())
        return -1;
    const ShaderLang::SubShader& subShader = runtime->GetSubShader(active);
    // Searches from the back, so the last of several meta passes wins.
    for (int p = subShader.GetPassCount() - 1; p >= 0; --p)
        if (subShader.GetPass(p)->GetPassType() == ShaderLang::kPassMeta)
            return p;
    return -1;
}

bool IsRealtimeEmissiveFlags(uint32_t flags)
{
    // Bit 4 overrides the others: flags 1 and 3 give true, 5 gives false.
    return (flags & 4) == 0 && (flags & 1) != 0;
}

bool IsBakedEmissiveFlags(uint32_t flags)
{
    return (flags & 4) == 0 && (flags & 2) != 0;
}

bool IsRealtimeEmissive(const Quelt::Material& material)
{
    return IsRealtimeEmissiveFlags(material.GetGlobalIlluminationFlags());
}

bool IsBakedEmissive(const Quelt::Material& material)
{
    return IsBakedEmissiveFlags(material.GetGlobalIlluminationFlags());
}

void ConvertARGBToRGBA(uint8_t* texels, int width, int rows)
{
    if (texels == nullptr || width <= 0 || rows <= 0)
        return;
    const size_t count = size_t(width) * size_t(rows);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* t = texels + i * 4;
        // The first byte is saved because the shift overwrites it before it is needed at the end.
        const uint8_t first = t[0];
        t[0] = t[1];
        t[1] = t[2];
        t[2] = t[3];
        t[3] = first;
    }
}

// Filled texels are copied. An empty one takes the alpha-weighted mean colour of its filled
// neighbours in the 3 x 3 block, limited to its own chart when charts is given. The buffers must
// not overlap: results written during the pass would otherwise count as neighbours and spread
// further than one texel.
void DilateImagePass(const uint8_t* source, uint8_t* destination, int width, int height, const int32_t* charts)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            const uint8_t* texel = source + at * 4;
            if (texel[3] != 0)
            {
                std::memcpy(destination + at * 4, texel, 4);
                continue;
            }
            float weights = 0.0f;
            float sums[3] = {0.0f, 0.0f, 0.0f};
            int counted = 0;
            for (int ny = y - 1; ny <= y + 1; ++ny)
                for (int nx = x - 1; nx <= x + 1; ++nx)
                {
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t n = size_t(ny) * size_t(width) + size_t(nx);
                    const uint8_t* neighbour = source + n * 4;
                    // This also skips the centre texel, whose alpha is 0 here.
                    if (neighbour[3] == 0 || (charts != nullptr && charts[n] != charts[at]))
                        continue;
                    const float a = float(neighbour[3]) / 255.0f;
                    weights += a;
                    for (int c = 0; c < 3; ++c)
                        sums[c] += a * float(neighbour[c]) / 255.0f;
                    ++counted;
                }
            // Nothing is written, so the destination keeps what it held; the caller has to give it
            // defined contents.
            if (counted == 0)
                continue;
            uint8_t* out = destination + at * 4;
            // Colour is divided by the weights, alpha by the number of neighbours. Two opaque
            // neighbours with red 255 and 0 give sums 1 and weights 2: red is int(127.5) = 127 and
            // alpha 255.
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(int(255.0f * sums[c] / weights));
            out[3] = uint8_t(int(255.0f * weights / float(counted)));
        }
}

// Each output texel is the rounded-down mean of a 2 x 2 block, for all four bytes alike. The
// output is packed to the new width: at width 4, texel (1, 1) reads from index 10 on and is
// written to index 3. With an odd size the last column or row is dropped.
void HalveImageInPlace(uint8_t* texels, int width, int height)
{
    const int halfWidth = width / 2, halfHeight = height / 2;
    for (int y = 0; y < halfHeight; ++y)
        for (int x = 0; x < halfWidth; ++x)
        {
            const uint8_t* a = texels + (size_t(2 * y) * size_t(width) + size_t(2 * x)) * 4;
            const uint8_t* b = a + size_t(width) * 4;
            uint8_t* out = texels + (size_t(y) * size_t(halfWidth) + size_t(x)) * 4;
            // Each output texel lies at or before the first texel it reads.
            uint8_t result[4];
            for (int c = 0; c < 4; ++c)
                result[c] = uint8_t((unsigned(a[c]) + a[c + 4] + b[c] + b[c + 4]) >> 2);
            std::memcpy(out, result, 4);
        }
}

bool DilateAndDownsample(const GIImage& image, int downsampleCount, int dilationPasses, uint8_t* out,
                         const GIChartMap* chartMap)
{
    // The limit of 30 keeps the shifts valid for int. A 5 x 4 image can be halved twice, to 1 x 1;
    // a third time would leave no texels and is refused.
    if (image.texels == nullptr || out == nullptr || image.width <= 0 || image.height <= 0 ||
        image.pitch < image.width || downsampleCount < 0 || downsampleCount > 30 ||
        (image.width >> downsampleCount) == 0 || (image.height >> downsampleCount) == 0)
        return false;
    const int width = image.width, height = image.height;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    uint8_t small[2][1996 / 2];
    // Below 2000 for both buffers means at most 996 bytes each, as texels take 4, which fits the
    // 998 of small. This limit and the array size must change together.
    const bool onStack = bytes * 2 < 2000;
    uint8_t* buffers[2];
    if (onStack)
    {
        buffers[0] = small[0];
        buffers[1] = small[1];
    }
    else
    {
        buffers[0] = static_cast<uint8_t*>(QUELT_MALLOC(kMemTempAlloc, bytes));
        buffers[1] = static_cast<uint8_t*>(QUELT_MALLOC(kMemTempAlloc, bytes));
    }
    if (buffers[0] == nullptr || buffers[1] == nullptr)
    {
        if (!onStack)
        {
            QUELT_FREE(kMemTempAlloc, buffers[0]);
            QUELT_FREE(kMemTempAlloc, buffers[1]);
        }
        return false;
    }
    // The first dilation pass leaves texels without usable neighbours unwritten, and the next pass
    // reads them. Zero makes them count as empty.
    std::memset(buffers[1], 0, bytes);
    // Rows are copied one by one to drop the pitch: the later steps take the width as the row
    // length.
    for (int y = 0; y < height; ++y)
        std::memcpy(buffers[0] + size_t(y) * size_t(width) * 4, image.texels + size_t(y) * size_t(image.pitch) * 4,
                    size_t(width) * 4);

    const int32_t* charts = nullptr;
    bool dilate = true;
    if (chartMap != nullptr)
    {
        // The map comes from a file: one of another size would be read past.
        if (chartMap->width != width || chartMap->height != height || chartMap->values == nullptr)
        {
            ErrorString(Format("The GI chart map (%dx%d) does not match the %dx%d albedo image; dilation skipped.",
                               chartMap->width, chartMap->height, width, height)
                            .c_str());
            // Only the dilation is given up; the image is still halved and delivered.
            dilate = false;
        }
        else
            charts = chartMap->values;
    }
    int current = 0;
    for (int pass = 0; dilate && pass < dilationPasses; ++pass)
    {
        // Each pass grows the filled area by one texel, and the index then moves to the buffer
        // just written. With no passes it stays on the copy of the image.
        DilateImagePass(buffers[current], buffers[1 - current], width, height, charts);
        current = 1 - current;
    }
    int w = width, h = height;
    for (int i = 0; i < downsampleCount; ++i)
    {
        // The row length must be the current width, as each halving packs its result; w and h
        // therefore shrink only after the call.
        HalveImageInPlace(buffers[current], w, h);
        w /= 2;
        h /= 2;
    }
    std::memcpy(out, buffers[current], size_t(w) * size_t(h) * 4);
    if (!onStack)
    {
        QUELT_FREE(kMemTempAlloc, buffers[0]);
        QUELT_FREE(kMemTempAlloc, buffers[1]);
    }
    return true;
}
