// stb_image_write defines helpers of its own: kept in a file alone.
#include "Tests/FirstFrame/ReferenceFrameGL.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

bool WriteReferencePng(const std::string& path, const ReferenceImage& image)
{
    // The encoder gets a bare pointer with no length, so a short buffer would be read past its
    // end; 640 x 480 needs exactly 1228800 bytes.
    if (image.width < 1 || image.height < 1 || image.pixels.size() != size_t(image.width) * size_t(image.height) * 4)
        return false;
    // Rows are tightly packed, top first; stb returns 0 on failure.
    return stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4) != 0;
}
