#pragma once
// An 8-bit RGBA image, top row first, as the screen shows it: what the
// picture tests capture, draw as references and compare.

#include <cstddef>
#include <cstdint>
#include <vector>

struct PictureImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};
