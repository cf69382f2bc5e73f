#include "Runtime/Textures/ImageDecoders.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

// libpng and libjpeg report errors by long jumps. The functions that set a
// recovery point keep no objects with destructors alive across it.

size_t ReadFromMemory(MemoryReadCursor& cursor, void* destination, size_t count)
{
    const size_t n = count < cursor.left ? count : cursor.left;
    if (n != 0)
        memcpy(destination, cursor.next, n);
    cursor.next += n;
    cursor.left -= n;
    return n;
}

bool ImageDecoder::PlausibleSize(uint64_t width, uint64_t height, uint64_t pixelsPerByte) const
{
    if (width == 0 || height == 0 || width > uint64_t(kMaxDecodedImageSize) || height > uint64_t(kMaxDecodedImageSize))
        return false;
    return width * height <= uint64_t(m_SourceSize) * pixelsPerByte;
}

// ---- PNG ------------------------------------------------------------------

namespace
{
// Deflate expands at most about 1032 times, and a 1-bit pixel is an eighth
// of a byte: no PNG holds more pixels than this per byte of file.
const uint64_t kPNGPixelsPerByte = 8 * 1040;

void IgnorePNGWarning(png_structp, png_const_charp) {}

void ReadPNGFromDecoder(png_structp png, png_bytep data, png_size_t length)
{
    ImageDecoder* decoder = static_cast<ImageDecoder*>(png_get_io_ptr(png));
    if (decoder->m_Read(*decoder->m_Cursor, data, length) < length)
        png_error(png, "Read Error");
}
} // namespace

PNGImageDecoder::~PNGImageDecoder()
{
    Destroy();
}

void PNGImageDecoder::Destroy()
{
    if (m_Png == nullptr)
        return;
    png_structp png = static_cast<png_structp>(m_Png);
    png_infop info = static_cast<png_infop>(m_Info);
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
}

void PNGImageDecoder::Open()
{
    m_SourceSize = m_Cursor != nullptr ? m_Cursor->left : 0;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &IgnorePNGWarning);
    if (png == nullptr)
    {
        Fail();
        return;
    }
    m_Png = png;
    png_infop info = png_create_info_struct(png);
    m_Info = info;
    if (info == nullptr)
    {
        Destroy();
        Fail();
        return;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        Destroy();
        Fail();
        return;
    }
    png_set_read_fn(png, this, &ReadPNGFromDecoder);
    if (!m_StrictCRC)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!PlausibleSize(width, height, kPNGPixelsPerByte))
        png_error(png, "Implausible image size");
    m_Width = width;
    m_Height = height;
}

void PNGImageDecoder::Decode(uint8_t* pixels, int rowBytes, bool flipVertically, TextureFormat format)
{
    if (m_Png == nullptr || m_Error)
    {
        Fail();
        return;
    }
    png_structp png = static_cast<png_structp>(m_Png);
    png_infop info = static_cast<png_infop>(m_Info);
    // Allocated before the recovery point, freed after it either way.
    png_bytepp rows = static_cast<png_bytepp>(malloc(sizeof(png_bytep) * m_Height));
    if (rows == nullptr || pixels == nullptr)
    {
        free(rows);
        Destroy();
        Fail();
        return;
    }
    for (uint32_t i = 0; i < m_Height; ++i)
        rows[i] = pixels + size_t(flipVertically ? m_Height - 1 - i : i) * size_t(rowBytes);
    if (setjmp(png_jmpbuf(png)))
    {
        free(rows);
        Destroy();
        Fail();
        return;
    }
    const int colorType = png_get_color_type(png, info);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    switch (format)
    {
    case kTexFormatBGRA32:
        png_set_bgr(png);
        [[fallthrough]];
    case kTexFormatRGBA32:
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        break;
    case kTexFormatARGB32:
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
        png_set_swap_alpha(png);
        break;
    default:
        png_error(png, "Unsupported destination format");
    }
    png_set_strip_16(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma = 0.0;
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Whatever the transforms made, the rows must be the four bytes a pixel
    // the destination holds.
    if (png_get_rowbytes(png, info) != size_t(m_Width) * 4 || size_t(rowBytes) < size_t(m_Width) * 4)
        png_error(png, "Unexpected row layout");
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    free(rows);
    Destroy();
}

// ---- JPEG -----------------------------------------------------------------

namespace
{
// A DC code and an end-of-block code of one bit each, or one bit a block in
// a progressive first scan: at most 512 pixels per byte; twice that leaves
// room for the markers' rounding.
const uint64_t kJPEGPixelsPerByte = 1024;
const size_t kJPEGSourceBufferSize = 65536;

struct JPEGErrorManager
{
    jpeg_error_mgr base;
    jmp_buf recovery;
};

struct JPEGSource
{
    jpeg_source_mgr base;
    ImageDecoder* decoder;
    JOCTET buffer[kJPEGSourceBufferSize + 2];
};

void ExitJPEGError(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    printf_console("%s\n", message);
    longjmp(reinterpret_cast<JPEGErrorManager*>(info->err)->recovery, 1);
}

void OutputJPEGMessage(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    printf_console("%s\n", message);
}

void InitJPEGSource(j_decompress_ptr) {}

void TermJPEGSource(j_decompress_ptr) {}

boolean FillJPEGSource(j_decompress_ptr info)
{
    JPEGSource* source = reinterpret_cast<JPEGSource*>(info->src);
    ImageDecoder* decoder = source->decoder;
    size_t n = decoder->m_Read(*decoder->m_Cursor, source->buffer, kJPEGSourceBufferSize);
    // The end of the data: an end-of-image marker, so that the library
    // finishes what it has.
    if (n < kJPEGSourceBufferSize)
    {
        source->buffer[n++] = 0xFF;
        source->buffer[n++] = JPEG_EOI;
    }
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = n;
    return TRUE;
}

void SkipJPEGSource(j_decompress_ptr info, long count)
{
    JPEGSource* source = reinterpret_cast<JPEGSource*>(info->src);
    if (count <= 0)
        return;
    while (count > long(source->base.bytes_in_buffer))
    {
        count -= long(source->base.bytes_in_buffer);
        FillJPEGSource(info);
    }
    source->base.next_input_byte += count;
    source->base.bytes_in_buffer -= size_t(count);
}
} // namespace

struct JPEGImageDecoder::State
{
    jpeg_decompress_struct info;
    JPEGErrorManager error;
    JPEGSource source;
    bool created = false;
};

JPEGImageDecoder::JPEGImageDecoder() : m_State(new State()) {}

JPEGImageDecoder::~JPEGImageDecoder()
{
    Destroy();
    delete m_State;
}

void JPEGImageDecoder::Destroy()
{
    if (m_State->created)
        jpeg_destroy_decompress(&m_State->info);
    m_State->created = false;
}

void JPEGImageDecoder::Open()
{
    m_SourceSize = m_Cursor != nullptr ? m_Cursor->left : 0;
    m_State->info.err = jpeg_std_error(&m_State->error.base);
    m_State->error.base.error_exit = &ExitJPEGError;
    m_State->error.base.output_message = &OutputJPEGMessage;
    if (setjmp(m_State->error.recovery))
    {
        Destroy();
        Fail();
        return;
    }
    jpeg_create_decompress(&m_State->info);
    m_State->created = true;
    m_State->source.decoder = this;
    m_State->source.base.init_source = &InitJPEGSource;
    m_State->source.base.fill_input_buffer = &FillJPEGSource;
    m_State->source.base.skip_input_data = &SkipJPEGSource;
    m_State->source.base.resync_to_restart = &jpeg_resync_to_restart;
    m_State->source.base.term_source = &TermJPEGSource;
    m_State->source.base.next_input_byte = nullptr;
    m_State->source.base.bytes_in_buffer = 0;
    m_State->info.src = &m_State->source.base;
    const int header = jpeg_read_header(&m_State->info, TRUE);
    if (header != JPEG_HEADER_OK || m_State->info.image_height == 0 ||
        !PlausibleSize(m_State->info.image_width, m_State->info.image_height, kJPEGPixelsPerByte))
    {
        Destroy();
        Fail();
        return;
    }
    m_Width = m_State->info.image_width;
    m_Height = m_State->info.image_height;
}

void JPEGImageDecoder::Decode(uint8_t* pixels, int rowBytes, bool flipVertically, TextureFormat format)
{
    if (!m_State->created || m_Error || pixels == nullptr)
    {
        Destroy();
        Fail();
        return;
    }
    if (setjmp(m_State->error.recovery))
    {
        Destroy();
        Fail();
        return;
    }
    int components = 3;
    switch (format)
    {
    case kTexFormatRGB24:
        m_State->info.out_color_space = JCS_RGB;
        break;
    case kTexFormatRGBA32:
        m_State->info.out_color_space = JCS_EXT_RGBA;
        components = 4;
        break;
    case kTexFormatARGB32:
        m_State->info.out_color_space = JCS_EXT_ARGB;
        components = 4;
        break;
    case kTexFormatBGR24:
        m_State->info.out_color_space = JCS_EXT_BGR;
        break;
    case kTexFormatBGRA32:
        m_State->info.out_color_space = JCS_EXT_BGRA;
        components = 4;
        break;
    default:
        Destroy();
        Fail();
        return;
    }
    if (!jpeg_start_decompress(&m_State->info))
    {
        Destroy();
        Fail();
        return;
    }
    if (m_State->info.output_width != m_Width || m_State->info.output_height != m_Height ||
        m_State->info.output_components != components || size_t(rowBytes) < size_t(m_Width) * size_t(components))
    {
        Destroy();
        Fail();
        return;
    }
    while (m_State->info.output_scanline < m_State->info.output_height)
    {
        const JDIMENSION n = m_State->info.output_scanline;
        JSAMPROW row = pixels + size_t(flipVertically ? m_Height - 1 - n : n) * size_t(rowBytes);
        jpeg_read_scanlines(&m_State->info, &row, 1);
    }
    jpeg_finish_decompress(&m_State->info);
    Destroy();
}
