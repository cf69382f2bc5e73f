/*
 * Builds image files in memory from a layout struct and computes, from the same layout, the pixels
 * a decoder should return, so that tests need no stored pictures. MakePNG fills its rows from
 * Sample or from a palette index, and ExpectedRGBA evaluates the same formulas again for one
 * pixel, so both must be given the same layout. MakeJPEG and BlockColor pair up in the same way,
 * with flat blocks because JPEG is lossy. MakePNG and MakeJPEG answer a library error with an
 * empty vector, while MakePNGHeaderOnly assembles its bytes by hand.
 */
#pragma once
// Tests: PNG and JPEG files made straight through libpng and libjpeg (not
// through the engine's writers), each pixel a known function of its place,
// so that a decoder and the engine's encoder cannot agree on a mistake.
// Rows are given top first, as in the file.

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace ImageFilesForTests
{
typedef std::vector<uint8_t> Bytes;

struct PNGLayout
{
    int width = 5, height = 3;
    int colorType = PNG_COLOR_TYPE_RGB; // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    bool transparency = false; // a tRNS chunk (palette: alpha per entry)
    // Must not exceed 2^bitDepth, since indices run up to paletteSize - 1 and a larger one would
    // spill out of its bits: 4 at most for 2-bit pixels.
    int paletteSize = 6;
    // PNG_FILTER_* bits the writer may choose from; 0: libpng's own choice.
    int filters = 0;
    // Non-zero: every sample gets a hashed offset too, so that neighbours
    // differ by more than a constant step.
    unsigned noise = 0;
};

// The sample of channel c at (x, y), below 2^bitDepth.
inline unsigned Sample(int x, int y, int c, int bitDepth, unsigned noise = 0)
{
    const unsigned max = (1u << bitDepth) - 1u;
    unsigned hash = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u) ^ (unsigned(c) * 83492791u);
    hash = (hash ^ (hash >> 13)) * noise;
    // The remainder keeps the value within the bit depth. Without noise the hash term is 0, so
    // channel 0 at (1, 0) gives 37 + 11 = 48 at 8 bits and 48 % 4 = 0 at 2 bits.
    return (unsigned(x) * 37u + unsigned(y) * 101u + unsigned(c) * 53u + 11u + (hash >> 7)) % (max + 1u);
}

inline int Channels(int colorType)
{
    switch (colorType)
    {
    case PNG_COLOR_TYPE_GRAY:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1; // palette index
    }
}

inline void AppendPNG(png_structp png, png_bytep data, png_size_t length)
{
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Given to libpng in place of a null pointer, for which it would install its stdio flush and take
// the vector for a FILE.
inline void FlushNothing(png_structp) {}

// The palette entry i: colour and (with transparency) alpha.
inline png_color PaletteColor(int i)
{
    return png_color{png_byte(40 * i + 5), png_byte(255 - 30 * i), png_byte(17 * i * i % 256)};
}
inline png_byte PaletteAlpha(int i)
{
    // Falls by 45 an entry, from 255 for entry 0 to 30 for entry 5; entry 6 would wrap.
    return png_byte(255 - 45 * i);
}

// The transparent grey or RGB value of a tRNS chunk for those types.
inline png_color_16 TransparentValue(const PNGLayout& layout)
{
    // Takes the colour of pixel (0, 0) without noise, so that a layout without noise has at least
    // one matching pixel. At 8 bits the grey key is 11 and the RGB key 11, 64, 117. libpng uses
    // gray or the three colours depending on the colour type, so both are filled.
    png_color_16 value{};
    value.gray = png_uint_16(Sample(0, 0, 0, layout.bitDepth));
    value.red = png_uint_16(Sample(0, 0, 0, layout.bitDepth));
    value.green = png_uint_16(Sample(0, 0, 1, layout.bitDepth));
    value.blue = png_uint_16(Sample(0, 0, 2, layout.bitDepth));
    return value;
}

inline Bytes MakePNG(const PNGLayout& layout)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::vector<png_byte>> rows(size_t(layout.height));
    const int channels = Channels(layout.colorType);
    // Rounds up to whole bytes: 11 one-bit samples take (11 + 7) / 8 = 2 bytes.
    const size_t rowBytes = (size_t(layout.width) * channels * layout.bitDepth + 7) / 8;
    for (int y = 0; y < layout.height; ++y)
    {
        std::vector<png_byte>& row = rows[size_t(y)];
        row.assign(rowBytes, 0);
        for (int x = 0; x < layout.width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                // The palette index ignores the noise. ExpectedRGBA repeats this expression, and
                // the two must change together.
                unsigned v = layout.colorType == PNG_COLOR_TYPE_PALETTE
                                 ? unsigned((x + 2 * y) % layout.paletteSize)
                                 : Sample(x, y, c, layout.bitDepth, layout.noise);
                const size_t sampleIndex = size_t(x) * channels + c;
                if (layout.bitDepth == 16)
                {
                    row[sampleIndex * 2] = png_byte(v >> 8);
                    row[sampleIndex * 2 + 1] = png_byte(v);
                }
                else if (layout.bitDepth == 8)
                    row[sampleIndex] = png_byte(v);
                else
                {
                    const size_t bit = sampleIndex * layout.bitDepth;
                    // The leftmost sample takes the highest bits of its byte. At 2 bits, sample 5
                    // starts at bit 10, so it goes into byte 1, shifted left by 8 - 2 - 2 = 4. The
                    // OR relies on the row having been zeroed.
                    row[bit / 8] |= png_byte(v << (8 - layout.bitDepth - bit % 8));
                }
            }
    }
    // libpng was given no error handler, so its default one jumps back here; the jump has to be
    // set before the calls below that can fail.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, &AppendPNG, &FlushNothing);
    png_set_IHDR(png, info, png_uint_32(layout.width), png_uint_32(layout.height), layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (layout.filters != 0)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, layout.filters);
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    png_color_16 transparent = TransparentValue(layout);
    if (layout.colorType == PNG_COLOR_TYPE_PALETTE)
    {
        for (int i = 0; i < layout.paletteSize; ++i)
        {
            palette.push_back(PaletteColor(i));
            alphas.push_back(PaletteAlpha(i));
        }
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (layout.transparency)
            png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    else if (layout.transparency)
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (std::vector<png_byte>& row : rows)
        pointers.push_back(row.data());
    // Takes whole rows even for Adam7, where libpng picks the pixels of each pass out of them
    // itself.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The RGBA a decoder that expands to 8 bits should give for (x, y).
inline void ExpectedRGBA(const PNGLayout& layout, int x, int y, uint8_t rgba[4])
{
    // Scales so that the largest sample becomes 255: 3 * 85 at 2 bits, 15 * 17 at 4. A 16-bit
    // sample keeps its high byte, without rounding.
    auto to8 = [&](unsigned v) -> uint8_t
    {
        switch (layout.bitDepth)
        {
        case 1:
            return uint8_t(v * 255);
        case 2:
            return uint8_t(v * 85);
        case 4:
            return uint8_t(v * 17);
        case 16:
            return uint8_t(v >> 8);
        default:
            return uint8_t(v);
        }
    };
    if (layout.colorType == PNG_COLOR_TYPE_PALETTE)
    {
        const int i = (x + 2 * y) % layout.paletteSize;
        const png_color c = PaletteColor(i);
        rgba[0] = c.red;
        rgba[1] = c.green;
        rgba[2] = c.blue;
        rgba[3] = layout.transparency ? PaletteAlpha(i) : 255;
        return;
    }
    const int channels = Channels(layout.colorType);
    unsigned s[4];
    for (int c = 0; c < channels; ++c)
        s[c] = Sample(x, y, c, layout.bitDepth, layout.noise);
    const bool grey = layout.colorType == PNG_COLOR_TYPE_GRAY || layout.colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    rgba[0] = to8(s[0]);
    // In grey-alpha files s[1] is the alpha and in plain grey ones it is not set, so grey takes
    // its three colours from s[0].
    rgba[1] = grey ? to8(s[0]) : to8(s[1]);
    rgba[2] = grey ? to8(s[0]) : to8(s[2]);
    rgba[3] = 255;
    if (layout.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        rgba[3] = to8(s[1]);
    else if (layout.colorType == PNG_COLOR_TYPE_RGB_ALPHA)
        rgba[3] = to8(s[3]);
    else if (layout.transparency)
    {
        const png_color_16 t = TransparentValue(layout);
        // Compares samples before to8 narrows them, because the tRNS key is at the file's own
        // depth.
        const bool match = grey ? s[0] == t.gray : (s[0] == t.red && s[1] == t.green && s[2] == t.blue);
        rgba[3] = match ? 0 : 255;
    }
}

struct JPEGLayout
{
    int width = 32, height = 16;
    bool grey = false;
    bool progressive = false;
    int quality = 95;
};

// Flat 8 x 8 quadrants: the colour of block (bx, by), top row of blocks
// first.
inline void BlockColor(int bx, int by, uint8_t rgb[3])
{
    // Fits a byte up to bx = 3 (200), the last block of the default width; bx = 4 wraps from 260
    // to 4.
    rgb[0] = uint8_t(bx * 60 + 20);
    rgb[1] = uint8_t(by * 90 + 30);
    rgb[2] = uint8_t(200 - bx * 40);
}

struct JPEGErrorJump
{
    // Has to stay first: the error handler gets a pointer to this member and casts it to the whole
    // struct.
    jpeg_error_mgr base;
    jmp_buf jump;
};

inline Bytes MakeJPEG(const JPEGLayout& layout)
{
    jpeg_compress_struct info;
    JPEGErrorJump error;
    info.err = jpeg_std_error(&error.base);
    // libjpeg's standard handler ends the process; this one goes back to the setjmp in MakeJPEG.
    error.base.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<JPEGErrorJump*>(c->err)->jump, 1); };
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> row(size_t(layout.width) * 3);
    if (setjmp(error.jump))
    {
        jpeg_destroy_compress(&info);
        free(buffer);
        return Bytes();
    }
    jpeg_create_compress(&info);
    // Starting from a null buffer, libjpeg allocates its own and may replace it as the file grows,
    // so buffer and size are final after jpeg_finish_compress, and freeing is left to this
    // function.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(layout.width);
    info.image_height = JDIMENSION(layout.height);
    info.input_components = layout.grey ? 1 : 3;
    info.in_color_space = layout.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, layout.quality, TRUE);
    if (layout.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < layout.height; ++y)
    {
        for (int x = 0; x < layout.width; ++x)
        {
            uint8_t rgb[3];
            BlockColor(x / 8, y / 8, rgb);
            if (layout.grey)
                row[size_t(x)] = rgb[1];
            else
                memcpy(&row[size_t(x) * 3], rgb, 3);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

// A PNG signature and IHDR of any size, an empty IDAT and IEND: a header
// that claims what the bytes cannot hold.
inline Bytes MakePNGHeaderOnly(uint32_t width, uint32_t height)
{
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto put32 = [&](uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(v >> s));
    };
    // Marks the start of the IHDR chunk so that its CRC can skip the length field: 4 bytes of type
    // and 13 of data make the 17 below.
    const size_t start = out.size();
    put32(13);
    out.insert(out.end(), {'I', 'H', 'D', 'R'});
    put32(width);
    put32(height);
    out.insert(out.end(), {8, 6, 0, 0, 0});
    put32(uint32_t(crc32(0, out.data() + start + 4, 17)));
    for (const char* type : {"IDAT", "IEND"})
    {
        put32(0);
        out.insert(out.end(), type, type + 4);
        put32(uint32_t(crc32(0, out.data() + out.size() - 4, 4)));
    }
    // Whatever size is claimed, the file has 8 + 25 + 12 + 12 = 57 bytes.
    return out;
}
} // namespace ImageFilesForTests
