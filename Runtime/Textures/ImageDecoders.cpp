#include "Runtime/Textures/ImageDecoders.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <jpeglib.h>
#include <libdeflate.h>
#include <png.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    m_Start = m_Cursor != nullptr ? m_Cursor->next : nullptr;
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
    if (pixels != nullptr && DecodePlain(pixels, rowBytes, flipVertically, format))
    {
        Destroy();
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

// ---- PNG: the plain case --------------------------------------------------

namespace
{
uint32_t ReadBigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool IsChunkLetter(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Above this a chunk after the image data goes to libpng, whose own limit
// for it is larger.
const uint32_t kPlainTrailingChunkLimit = 1u << 20;
// The most inflated rows the plain path holds at once (a 4096 x 4096 RGBA
// picture's).
const size_t kPlainRowsLimit = size_t(4096) * (4096 * 4 + 1);

// The bytes of a pixel row, unfiltered in place against the row above it
// (prior: the row before's unfiltered bytes, zero above the first). Bpp is
// the bytes of a pixel. False for a filter type that is none of the five.
template <int Bpp> bool UnfilterRowScalar(int type, uint8_t* row, const uint8_t* prior, size_t length)
{
    switch (type)
    {
    case 0:
        return true;
    case 1:
        for (size_t i = Bpp; i < length; ++i)
            row[i] = uint8_t(row[i] + row[i - Bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < length; ++i)
            row[i] = uint8_t(row[i] + prior[i]);
        return true;
    case 3:
        for (size_t i = 0; i < Bpp && i < length; ++i)
            row[i] = uint8_t(row[i] + (prior[i] >> 1));
        for (size_t i = Bpp; i < length; ++i)
            row[i] = uint8_t(row[i] + ((unsigned(row[i - Bpp]) + unsigned(prior[i])) >> 1));
        return true;
    case 4:
        for (size_t i = 0; i < Bpp && i < length; ++i)
            row[i] = uint8_t(row[i] + prior[i]); // a and c are 0: the predictor is b
        for (size_t i = Bpp; i < length; ++i)
        {
            const int a = row[i - Bpp], b = prior[i], c = prior[i - Bpp];
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int predictor = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
            row[i] = uint8_t(row[i] + predictor);
        }
        return true;
    default:
        return false;
    }
}

#if defined(__SSE2__)
__m128i LoadPixel(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
void StorePixel(uint8_t* p, __m128i v)
{
    const int32_t w = _mm_cvtsi128_si32(v);
    std::memcpy(p, &w, 4);
}

// Four bytes a pixel: a pixel at a time in a register, the row above
// sixteen bytes at a time for the Up filter.
bool UnfilterRow4(int type, uint8_t* row, const uint8_t* prior, size_t length)
{
    const __m128i zero = _mm_setzero_si128();
    switch (type)
    {
    case 0:
        return true;
    case 1:
    {
        __m128i a = zero;
        for (size_t i = 0; i < length; i += 4)
        {
            a = _mm_add_epi8(LoadPixel(row + i), a);
            StorePixel(row + i, a);
        }
        return true;
    }
    case 2:
    {
        size_t i = 0;
        for (; i + 16 <= length; i += 16)
        {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
        }
        for (; i < length; ++i)
            row[i] = uint8_t(row[i] + prior[i]);
        return true;
    }
    case 3:
    {
        // (a + b) >> 1 without a carry: the rounded-up average less the
        // low bit the two do not share.
        const __m128i one = _mm_set1_epi8(1);
        __m128i a = zero;
        for (size_t i = 0; i < length; i += 4)
        {
            const __m128i b = LoadPixel(prior + i);
            const __m128i average = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
            a = _mm_add_epi8(LoadPixel(row + i), average);
            StorePixel(row + i, a);
        }
        return true;
    }
    case 4:
    {
        // In 16-bit lanes: pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|;
        // a unless pb or pc is smaller, then b unless pc is smaller still.
        __m128i a = zero, c = zero;
        for (size_t i = 0; i < length; i += 4)
        {
            const __m128i b = _mm_unpacklo_epi8(LoadPixel(prior + i), zero);
            const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
            const __m128i abc = _mm_add_epi16(bc, ac);
            __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
            const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
            const __m128i pc = _mm_max_epi16(abc, _mm_sub_epi16(zero, abc));
            const __m128i takeB = _mm_cmpgt_epi16(pa, pb);
            __m128i predictor = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, a));
            pa = _mm_min_epi16(pa, pb);
            const __m128i takeC = _mm_cmpgt_epi16(pa, pc);
            predictor = _mm_or_si128(_mm_and_si128(takeC, c), _mm_andnot_si128(takeC, predictor));
            const __m128i x = _mm_add_epi8(LoadPixel(row + i), _mm_packus_epi16(predictor, zero));
            StorePixel(row + i, x);
            a = _mm_unpacklo_epi8(x, zero);
            c = b;
        }
        return true;
    }
    default:
        return false;
    }
}
#endif

bool UnfilterRow(int type, uint8_t* row, const uint8_t* prior, size_t length, int channels)
{
    if (channels == 4)
    {
#if defined(__SSE2__)
        return UnfilterRow4(type, row, prior, length);
#else
        return UnfilterRowScalar<4>(type, row, prior, length);
#endif
    }
    return UnfilterRowScalar<3>(type, row, prior, length);
}

// One unfiltered row of RGB or RGBA bytes into the destination's order,
// alpha 255 where the file has none.
void ConvertRow(const uint8_t* source, uint8_t* out, uint32_t width, int channels, TextureFormat format)
{
    if (channels == 4)
    {
        uint32_t x = 0;
#if defined(__SSE2__)
        // As little-endian words: ARGB turns RGBA left by a byte; BGRA
        // swaps the first and third bytes.
        const __m128i keepGA = _mm_set1_epi32(int32_t(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
        for (; x + 4 <= width; x += 4)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x * 4));
            __m128i w = v;
            if (format == kTexFormatARGB32)
                w = _mm_or_si128(_mm_slli_epi32(v, 8), _mm_srli_epi32(v, 24));
            else if (format == kTexFormatBGRA32)
                w = _mm_or_si128(_mm_or_si128(_mm_and_si128(v, keepGA), _mm_slli_epi32(_mm_and_si128(v, low), 16)),
                                 _mm_and_si128(_mm_srli_epi32(v, 16), low));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), w);
        }
#endif
        for (; x < width; ++x)
        {
            const uint8_t* s = source + x * 4;
            uint8_t* o = out + x * 4;
            const uint8_t r = s[0], g = s[1], b = s[2], a = s[3];
            if (format == kTexFormatARGB32)
                o[0] = a, o[1] = r, o[2] = g, o[3] = b;
            else if (format == kTexFormatBGRA32)
                o[0] = b, o[1] = g, o[2] = r, o[3] = a;
            else
                o[0] = r, o[1] = g, o[2] = b, o[3] = a;
        }
        return;
    }
    for (uint32_t x = 0; x < width; ++x)
    {
        const uint8_t* s = source + x * 3;
        uint8_t* o = out + x * 4;
        const uint8_t r = s[0], g = s[1], b = s[2];
        if (format == kTexFormatARGB32)
            o[0] = 0xFF, o[1] = r, o[2] = g, o[3] = b;
        else if (format == kTexFormatBGRA32)
            o[0] = b, o[1] = g, o[2] = r, o[3] = 0xFF;
        else
            o[0] = r, o[1] = g, o[2] = b, o[3] = 0xFF;
    }
}

// The image data of a plain PNG read from memory, from the first IDAT
// chunk's data on: the chunks' data inflated at once by libdeflate (which
// copies a match a word at a time and checks the stream's checksum), then a
// row at a time into the destination. Anything but the plain case (a chunk
// cut short or out of its limits, a critical chunk after the data, the
// stream ending early or late or with a checksum that differs, a bad filter
// type) gives false, and libpng then goes on from where it stopped, the
// cursor unmoved, and decides.
class PlainPNGRows
{
public:
    PlainPNGRows(const uint8_t* data, const uint8_t* end, uint32_t firstLength, size_t chunkLimit)
        : m_Next(data), m_End(end), m_FirstLength(firstLength), m_ChunkLimit(chunkLimit)
    {
    }
    ~PlainPNGRows()
    {
        if (m_Decompressor != nullptr)
            libdeflate_free_decompressor(m_Decompressor);
        free(m_Joined);
        free(m_Rows);
    }

    bool Decode(uint32_t width, uint32_t height, int channels, uint8_t* pixels, int rowBytes, bool flip,
                TextureFormat format)
    {
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (!GatherImageData(data, size))
            return false;
        const size_t length = size_t(width) * size_t(channels);
        const size_t imageBytes = size_t(height) * (length + 1);
        // Deflate makes at most 1032 bytes of one; rows past that, or past
        // the bound of the memory held beside the texture's, go to libpng,
        // which needs no more than two rows.
        if (imageBytes > kPlainRowsLimit || imageBytes / 1032 > size + 1)
            return false;
        // The rows and, past them, a zero row: the one above the first.
        m_Rows = static_cast<uint8_t*>(malloc(imageBytes + length + 1));
        m_Decompressor = libdeflate_alloc_decompressor();
        if (m_Rows == nullptr || m_Decompressor == nullptr)
            return false;
        std::memset(m_Rows + imageBytes, 0, length + 1);
        // The stream must fill the rows exactly and end in the last chunk's
        // last byte: a byte past the rows is data libpng would have to judge.
        size_t taken = 0, produced = 0;
        if (libdeflate_zlib_decompress_ex(m_Decompressor, data, size, m_Rows, imageBytes, &taken, &produced) !=
                LIBDEFLATE_SUCCESS ||
            taken != size || produced != imageBytes)
            return false;
        const uint8_t* prior = m_Rows + imageBytes;
        for (uint32_t y = 0; y < height; ++y)
        {
            uint8_t* current = m_Rows + size_t(y) * (length + 1);
            if (current[0] > 4 || !UnfilterRow(current[0], current + 1, prior + 1, length, channels))
                return false;
            const uint32_t to = flip ? height - 1 - y : y;
            ConvertRow(current + 1, pixels + size_t(to) * size_t(rowBytes), width, channels, format);
            prior = current;
        }
        return Finish();
    }

private:
    // The next chunk's header at m_Next, less the CRC before it; false if
    // cut short.
    bool ReadChunkHeader(uint32_t& length, const uint8_t*& type)
    {
        if (size_t(m_End - m_Next) < 12)
            return false;
        length = ReadBigEndian32(m_Next + 4);
        type = m_Next + 8;
        m_Next += 12;
        return length <= 0x7FFFFFFFu && IsChunkLetter(type[0]) && IsChunkLetter(type[1]) && IsChunkLetter(type[2]) &&
               IsChunkLetter(type[3]);
    }
    bool FitsChunkLimits(uint32_t length) const { return length <= m_ChunkLimit && length <= size_t(m_End - m_Next); }
    // The data of the first IDAT chunk and of every IDAT chunk right after
    // it: in place when there is one, else joined. m_Next is left at the
    // CRC of the last.
    bool GatherImageData(const uint8_t*& data, size_t& size)
    {
        if (!FitsChunkLimits(m_FirstLength))
            return false;
        data = m_Next;
        size = m_FirstLength;
        m_Next += m_FirstLength;
        size_t capacity = 0;
        for (;;)
        {
            if (size_t(m_End - m_Next) < 12 || std::memcmp(m_Next + 8, "IDAT", 4) != 0)
                return true;
            uint32_t length;
            const uint8_t* type;
            if (!ReadChunkHeader(length, type) || !FitsChunkLimits(length))
                return false;
            if (m_Joined == nullptr || size + length > capacity)
            {
                // The joined data never exceeds the file's rest.
                capacity = std::max(size + length, 2 * capacity);
                uint8_t* grown = static_cast<uint8_t*>(realloc(m_Joined, capacity));
                if (grown == nullptr)
                    return false;
                if (m_Joined == nullptr)
                    std::memcpy(grown, data, size);
                m_Joined = grown;
                data = m_Joined;
            }
            std::memcpy(m_Joined + size, m_Next, length);
            size += length;
            m_Next += length;
        }
    }
    // Only ancillary chunks come between the data and IEND.
    bool Finish()
    {
        for (;;)
        {
            uint32_t length;
            const uint8_t* type;
            if (!ReadChunkHeader(length, type))
                return false;
            if (std::memcmp(type, "IEND", 4) == 0)
                return length == 0 && size_t(m_End - m_Next) >= 4;
            // Ancillary chunks have a small first letter.
            if ((type[0] & 0x20) == 0 || length > kPlainTrailingChunkLimit || length > size_t(m_End - m_Next))
                return false;
            m_Next += length;
        }
    }

    const uint8_t* m_Next;
    const uint8_t* m_End;
    uint32_t m_FirstLength;
    size_t m_ChunkLimit;
    libdeflate_decompressor* m_Decompressor = nullptr;
    uint8_t* m_Joined = nullptr;
    uint8_t* m_Rows = nullptr;
};
} // namespace

bool PNGImageDecoder::DecodePlain(uint8_t* pixels, int rowBytes, bool flipVertically, TextureFormat format)
{
    if (m_StrictCRC || m_Read != &ReadFromMemory || m_Cursor == nullptr || m_Start == nullptr)
        return false;
    if (format != kTexFormatARGB32 && format != kTexFormatRGBA32 && format != kTexFormatBGRA32)
        return false;
    // These getters report no errors.
    png_structp png = static_cast<png_structp>(m_Png);
    png_infop info = static_cast<png_infop>(m_Info);
    const int colorType = png_get_color_type(png, info);
    double fileGamma = 0.0;
    if (png_get_bit_depth(png, info) != 8 || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
        (colorType != PNG_COLOR_TYPE_RGB && colorType != PNG_COLOR_TYPE_RGB_ALPHA) ||
        png_get_valid(png, info, PNG_INFO_tRNS) != 0 || png_get_gAMA(png, info, &fileGamma) != 0)
        return false;
    if (rowBytes < 0 || size_t(rowBytes) < size_t(m_Width) * 4)
        return false;
    // libpng has read up to the first IDAT chunk's header.
    const uint8_t* data = m_Cursor->next;
    if (size_t(data - m_Start) < 8 || std::memcmp(data - 4, "IDAT", 4) != 0)
        return false;
    const int channels = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
    // No IDAT chunk may hold more than the rows and deflate's least
    // overhead for them (libpng allows somewhat more).
    const size_t imageBytes = size_t(m_Height) * (size_t(m_Width) * size_t(channels) + 1);
    const size_t chunkLimit = imageBytes + 6 + 5 * (imageBytes / 32566 + 1);
    PlainPNGRows rows(data, data + m_Cursor->left, ReadBigEndian32(data - 8), chunkLimit);
    return rows.Decode(m_Width, m_Height, channels, pixels, rowBytes, flipVertically, format);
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
