// Encoding images into PNG and JPEG bytes.
#include "Runtime/Textures/ImageFiles.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Runtime/Textures/ImageFileEncoding.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

void AppendBytesToArray(void* target, const void* bytes, size_t count)
{
    dynamic_array<uint8_t>& array = *static_cast<dynamic_array<uint8_t>*>(target);
    const size_t old = array.size();
    const size_t needed = old + count;
    // With a full capacity of 4096 and 100 bytes to add, this reserves max(4196, 6144) = 6144, so
    // the many small writes of an encoder do not each reallocate.
    if (needed > array.capacity())
        array.reserve(std::max(needed, array.capacity() + array.capacity() / 2));
    array.resize_uninitialized(needed);
    // An empty write may carry a null pointer, which memcpy must not get even for zero bytes.
    if (count != 0)
        memcpy(array.data() + old, bytes, count);
}

// ---- PNG ------------------------------------------------------------------

namespace
{
struct PNGWriteTarget
{
    ImageWriteFunction* write;
    void* target;
};

// Called by libpng for each piece of output; the io pointer is the PNGWriteTarget that
// WritePNGImage registered.
void WritePNGBytes(png_structp png, png_bytep data, png_size_t length)
{
    PNGWriteTarget* target = static_cast<PNGWriteTarget*>(png_get_io_ptr(png));
    target->write(target->target, data, length);
}

// Does nothing because the bytes have already been handed on. It must still be passed: for a null
// flush function libpng falls back to its own, which takes the io pointer for a FILE.
void FlushPNG(png_structp) {}
} // namespace

bool WritePNGImage(const void* pixels, int width, int height, int rowBytes, TextureFormat format,
                   ImageWriteFunction* write, void* target)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    // With null error handlers libpng prints its message and jumps to png_jmpbuf, which is set
    // below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng keeps the address of this local, so it has to stay alive until the write struct is
    // destroyed.
    PNGWriteTarget io = {write, target};
    // An error in a later libpng call lands here. png and info are not changed between setjmp and
    // such a jump, so both still hold valid values. Bytes already passed to write stay with the
    // target.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &io, &WritePNGBytes, &FlushPNG);
    // Level 1 is zlib's fastest: encoding time is favoured over file size.
    png_set_compression_level(png, 1);
    // Anything but RGB24 is taken as four bytes per pixel in R, G, B, A order; callers convert
    // other layouts first.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 format == kTexFormatRGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const uint8_t* base = static_cast<const uint8_t*>(pixels);
    for (int y = height - 1; y >= 0; --y)
        png_write_row(png, const_cast<png_bytep>(base + size_t(y) * size_t(rowBytes)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- JPEG -----------------------------------------------------------------

namespace
{
// The allocation, the refills and the count of pending bytes all rely on this one size.
const size_t kJPEGOutputBufferSize = 65535;

// base must stay the first member: libjpeg knows only the jpeg_error_mgr, and ExitJPEGWriteError
// casts that pointer back to the whole struct.
struct JPEGWriteErrorManager
{
    jpeg_error_mgr base;
    jmp_buf recovery;
};

// Also cast back from its first member, base. pending carries the size of the last, partly filled
// buffer from TermJPEGDestination to RunJPEGCompression.
struct JPEGDestination
{
    jpeg_destination_mgr base;
    JOCTET* buffer;
    size_t pending;
    ImageWriteFunction* write;
    void* target;
};

// Replaces libjpeg's default handler, which ends the process. libjpeg does not expect error_exit
// to return, so control leaves by the jump to the setjmp in RunJPEGCompression.
void ExitJPEGWriteError(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    printf_console("%s\n", message);
    longjmp(reinterpret_cast<JPEGWriteErrorManager*>(info->err)->recovery, 1);
}

void InitJPEGDestination(j_compress_ptr info)
{
    JPEGDestination* dest = reinterpret_cast<JPEGDestination*>(info->dest);
    dest->base.next_output_byte = dest->buffer;
    dest->base.free_in_buffer = kJPEGOutputBufferSize;
}

// libjpeg calls this when the buffer is full, and the two fields in base need not be current then,
// so the whole buffer is written whatever they say. TRUE means there is room again; FALSE would
// suspend compression.
boolean EmptyJPEGDestination(j_compress_ptr info)
{
    JPEGDestination* dest = reinterpret_cast<JPEGDestination*>(info->dest);
    dest->write(dest->target, dest->buffer, kJPEGOutputBufferSize);
    dest->base.next_output_byte = dest->buffer;
    dest->base.free_in_buffer = kJPEGOutputBufferSize;
    return TRUE;
}

// Called from jpeg_finish_compress. With 65000 bytes still free, 65535 - 65000 = 535 are left to
// write.
void TermJPEGDestination(j_compress_ptr info)
{
    JPEGDestination* dest = reinterpret_cast<JPEGDestination*>(info->dest);
    dest->pending = kJPEGOutputBufferSize - dest->base.free_in_buffer;
}

// Everything the recovery point must reach, outside its function's frame.
struct JPEGCompression
{
    jpeg_compress_struct info;
    JPEGWriteErrorManager error;
    JPEGDestination destination;
};

// Works on a struct the caller allocated, because locals changed after setjmp have no defined
// value once longjmp returns. The caller must have set info.err and the buffer, write and target
// of the destination.
bool RunJPEGCompression(JPEGCompression& c, const uint8_t* pixels, int width, int height, int rowBytes, int quality)
{
    if (setjmp(c.error.recovery))
    {
        jpeg_destroy_compress(&c.info);
        return false;
    }
    // Clears the struct apart from a few fields such as err, so dest and the image fields can only
    // be set after it.
    jpeg_create_compress(&c.info);
    c.destination.base.init_destination = &InitJPEGDestination;
    c.destination.base.empty_output_buffer = &EmptyJPEGDestination;
    c.destination.base.term_destination = &TermJPEGDestination;
    c.info.dest = &c.destination.base;
    c.info.image_width = JDIMENSION(width);
    c.info.image_height = JDIMENSION(height);
    c.info.input_components = 3;
    c.info.in_color_space = JCS_RGB;
    // Picks the file's colour space from in_color_space, which must therefore be set already. It
    // also sets a default quality, so jpeg_set_quality has to follow.
    jpeg_set_defaults(&c.info);
    // libjpeg clamps quality to 1 to 100. FALSE lets very low qualities use quantization values
    // above 255, beyond baseline JPEG.
    jpeg_set_quality(&c.info, quality, FALSE);
    jpeg_start_compress(&c.info, TRUE);
    for (int y = height - 1; y >= 0; --y)
    {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(y) * size_t(rowBytes));
        jpeg_write_scanlines(&c.info, &row, 1);
    }
    // Flushes the last coded data and runs TermJPEGDestination, so pending is valid only from here
    // on.
    jpeg_finish_compress(&c.info);
    if (c.destination.pending != 0)
        c.destination.write(c.destination.target, c.destination.buffer, c.destination.pending);
    jpeg_destroy_compress(&c.info);
    return true;
}
} // namespace

bool WriteJPEGImage(const void* pixels, int width, int height, int rowBytes, int quality, ImageWriteFunction* write,
                    void* target)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    // Both blocks are owned here, outside the function that longjmp returns to, so one pair of
    // frees serves success, library error and a failed allocation alike.
    JPEGCompression* c = static_cast<JPEGCompression*>(calloc(1, sizeof(JPEGCompression)));
    JOCTET* buffer = static_cast<JOCTET*>(malloc(kJPEGOutputBufferSize));
    bool result = false;
    if (c != nullptr && buffer != nullptr)
    {
        // Fills in all the default handlers, so error_exit must be replaced after it, and before
        // any libjpeg call that could fail.
        c->info.err = jpeg_std_error(&c->error.base);
        c->error.base.error_exit = &ExitJPEGWriteError;
        c->destination.buffer = buffer;
        c->destination.write = write;
        c->destination.target = target;
        result = RunJPEGCompression(*c, static_cast<const uint8_t*>(pixels), width, height, rowBytes, quality);
    }
    free(buffer);
    free(c);
    return result;
}

// ---- Images ---------------------------------------------------------------

namespace ImageFileCodecs
{
bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& out)
{
    if (!image.HasPixels())
        return false;
    // PNG output keeps alpha only if the format has it: ARGB32 becomes RGBA32, while an image
    // already in the chosen layout is written without a copy.
    const TextureFormat layout = HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
    Image converted;
    const ImageReference* source = &image;
    if (image.GetFormat() != layout)
    {
        converted.Reformat(image.GetWidth(), image.GetHeight(), layout);
        converted.BlitImage(image, ImageReference::kBlitCopy);
        source = &converted;
    }
    out.reserve(out.size() + 4096);
    // out may already hold bytes, which are kept: the file is appended, and success means that the
    // array grew. After a failure a partial file may remain behind them.
    const size_t before = out.size();
    const bool written = WritePNGImage(source->GetImageData(), source->GetWidth(), source->GetHeight(),
                                       source->GetRowBytes(), layout, &AppendBytesToArray, &out);
    return written && out.size() > before;
}

bool EncodeImageToJPG(const ImageReference& image, dynamic_array<uint8_t>& out, int quality)
{
    if (!image.HasPixels())
        return false;
    // JPEG stores no alpha, so every other format is first converted to RGB24.
    Image converted;
    const ImageReference* source = &image;
    if (image.GetFormat() != kTexFormatRGB24)
    {
        converted.Reformat(image.GetWidth(), image.GetHeight(), kTexFormatRGB24);
        converted.BlitImage(image, ImageReference::kBlitCopy);
        source = &converted;
    }
    const size_t before = out.size();
    const bool written = WriteJPEGImage(source->GetImageData(), source->GetWidth(), source->GetHeight(),
                                        source->GetRowBytes(), quality, &AppendBytesToArray, &out);
    return written && out.size() > before;
}
} // namespace ImageFileCodecs

bool EncodeImageToPNGFile(const ImageReference& image, const char* path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!ImageFileCodecs::EncodeImageToPNG(image, bytes) || bytes.empty())
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}

void InstallImageFileEncoders()
{
    // The qualifier matters: the unqualified names are the entry points that call through these
    // pointers, and installing those would make them call themselves forever.
    SetImageFileEncoders(&ImageFileCodecs::EncodeImageToPNG, &ImageFileCodecs::EncodeImageToJPG);
}
