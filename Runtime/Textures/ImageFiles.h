#pragma once
// PNG and JPEG files in memory: decoding into a Texture2D (libpng,
// libjpeg-turbo) and encoding images into file bytes. Image bytes are
// outside input: sizes are checked against what the bytes could expand to
// before anything is allocated, and library errors come back as failures,
// never as an exit. No global state: any thread, on objects the caller owns
// (uploads, which LoadImageIntoTexture does, belong to the main thread).

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Textures/Image.h"

#include <array>
#include <cstddef>
#include <cstdint>

class Texture2D;

// Compression values of LoadImageIntoTexture.
enum
{
    kImageLoadUncompressed = 0,
    kImageLoadDXTDithered = 2, // any other non-zero value: DXT without dithering
};

// Decodes PNG or JPEG bytes into the texture and uploads it. Data that is
// not a whole, readable PNG or JPEG leaves the 8 x 8 question-mark picture in
// the texture (uploaded too) and returns false, as does a texture that
// cannot take the decoded size.
bool LoadImageIntoTexture(Texture2D& texture, const void* data, size_t size, int compression = 0,
                          bool markNonReadable = false);
// The same without the upload.
bool DecodeImageIntoTexture(Texture2D& texture, const void* data, size_t size, int compression, bool markNonReadable);
// One decoder each: true when the file decoded into the texture (as
// uncompressedFormat, or DXT5 with compress, the RGBA32 pixels then left in
// scratch for the caller to compress).
bool LoadJPEGIntoTexture(Texture2D& texture, const void* data, size_t size, bool compress,
                         TextureFormat uncompressedFormat, dynamic_array<uint8_t>& scratch);
bool LoadPNGIntoTexture(Texture2D& texture, const void* data, size_t size, bool compress,
                        TextureFormat uncompressedFormat, dynamic_array<uint8_t>& scratch);

// The 8 x 8 RGB24 question mark, stored rows bottom first (192 bytes).
extern const std::array<uint8_t, 192> kImageFallbackPicture;

// Receives encoded bytes as they are produced.
typedef void ImageWriteFunction(void* target, const void* bytes, size_t count);
// Appends to a dynamic_array<uint8_t>, growing it by at least half.
void AppendBytesToArray(void* array, const void* bytes, size_t count);

// The library drivers: rows are written from the last stored row to the
// first, so that the picture is upright in the file. PNG takes RGB24 or
// RGBA32 pixels, JPEG RGB24. False on a library error.
bool WritePNGImage(const void* pixels, int width, int height, int rowBytes, TextureFormat format,
                   ImageWriteFunction* write, void* target);
bool WriteJPEGImage(const void* pixels, int width, int height, int rowBytes, int quality, ImageWriteFunction* write,
                    void* target);

// The encoders that SetImageFileEncoders installs (the public entry points
// of ImageFileEncoding.h call them): any image format, true when at least
// one byte was produced.
namespace ImageFileCodecs
{
bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& out);
bool EncodeImageToJPG(const ImageReference& image, dynamic_array<uint8_t>& out, int quality);
} // namespace ImageFileCodecs

// Encodes to PNG and writes the file; false when nothing was encoded or the
// write failed.
bool EncodeImageToPNGFile(const ImageReference& image, const char* path);

// Installs the libpng and libjpeg encoders behind EncodeToPNG and
// EncodeToJPG (start-up).
void InstallImageFileEncoders();
