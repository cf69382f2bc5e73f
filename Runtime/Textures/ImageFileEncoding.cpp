/*
 * Keeps two encoder function pointers in atomics and forwards each encode call through them, so
 * callers need not name the image libraries. A null pointer makes the call return false.
 */
#include "Runtime/Textures/ImageFileEncoding.h"

#include <atomic>

namespace
{
std::atomic<ImageToPNGFunction*> gPNG{nullptr};
std::atomic<ImageToJPGFunction*> gJPG{nullptr};
} // namespace

void SetImageFileEncoders(ImageToPNGFunction* png, ImageToJPGFunction* jpg)
{
    // Pairs with the acquire loads below: a thread that sees the pointer also sees what was
    // written before installation.
    gPNG.store(png, std::memory_order_release);
    gJPG.store(jpg, std::memory_order_release);
}

bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& out)
{
    ImageToPNGFunction* png = gPNG.load(std::memory_order_acquire);
    return png != nullptr && png(image, out);
}

bool EncodeImageToJPG(const ImageReference& image, dynamic_array<uint8_t>& out, int quality)
{
    ImageToJPGFunction* jpg = gJPG.load(std::memory_order_acquire);
    return jpg != nullptr && jpg(image, out, quality);
}
