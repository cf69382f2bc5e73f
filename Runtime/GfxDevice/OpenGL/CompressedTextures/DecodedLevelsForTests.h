#pragma once
// For the back-ends' tests: what the shared decoders make of each level of
// a chain of block data, as 32-bit RGBA rows packed width x 4 bytes apart,
// to compare with the levels a device holds.

#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/Textures/TextureFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct DecodedLevelForTests
{
    int width;
    int height;
    std::vector<uint8_t> rgba;
};

// Levels from width x height down, each decoded from its place in the
// chain; a level the decoder refuses fails the test and holds zeros.
inline std::vector<DecodedLevelForTests> DecodeLevelsForTests(int format, int width, int height, int mips,
                                                              const std::vector<uint8_t>& chain)
{
    std::vector<DecodedLevelForTests> levels;
    size_t offset = 0;
    for (int level = 0; level < mips; ++level)
    {
        const int w = std::max(1, width >> level), h = std::max(1, height >> level);
        std::vector<uint8_t> decoded;
        int rowBytes = 0;
        const bool made =
            offset <= chain.size() && DecompressTextureImageForUpload(w, h, format, chain.data() + offset,
                                                                      chain.size() - offset, decoded, rowBytes, 0);
        EXPECT_TRUE(made) << "format " << format << " level " << level;
        DecodedLevelForTests out{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 0)};
        // The decoder's rows are max(w, 4) pixels apart.
        const size_t stride = size_t(std::max(w, 4)) * 4;
        if (made && decoded.size() >= stride * size_t(h))
            for (int y = 0; y < h; ++y)
                std::copy_n(decoded.begin() + ptrdiff_t(stride * size_t(y)), size_t(w) * 4,
                            out.rgba.begin() + ptrdiff_t(size_t(y) * size_t(w) * 4));
        levels.push_back(std::move(out));
        offset += size_t(CalculateImageSize(w, h, TextureFormat(format)));
    }
    return levels;
}
