#pragma once
// Reading a PNG the player wrote (a screenshot) as a picture, for the tests
// that link libpng.

#include "Tests/Support/Pictures/PictureImage.h"

#include <png.h>

#include <string>

// The PNG as RGBA, top row first; empty when it does not decode.
inline PictureImage DecodePicturePng(const std::string& path)
{
    PictureImage image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return image;
    png.format = PNG_FORMAT_RGBA;
    image.width = int(png.width);
    image.height = int(png.height);
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr))
        return PictureImage();
    return image;
}
