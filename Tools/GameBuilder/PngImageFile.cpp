/*
 * Moves images between PNG bytes and 8-bit RGBA through libpng, with memory on both ends.
 * ReadPngImageFile loads a file and passes it to DecodePngImage. That function owns the libpng
 * structs and buffers, while DecodeInto makes the calls that may fail. EncodePngImage and
 * EncodeFrom split the work the same way. A libpng fault runs through RecordError, which keeps the
 * message in an ErrorText and jumps back to the setjmp of the inner function, so whatever needs a
 * destructor has to stay in the outer one.
 */
#include "Tools/GameBuilder/PngImageFile.h"

#include "Tools/GameBuilder/InputFile.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace
{
// Deflate packs at most about 1032 bytes into one; a PNG whose pixels need
// more than this many times its size can not hold them.
constexpr uint64_t kMaxInflation = 1100;
// 268,435,456 bytes. ReadPngImageFile hands this bound to the file reader and also prints it in
// the "larger than" error.
constexpr uint64_t kMaxPngFileBytes = uint64_t(256) << 20;

// A read cursor over bytes it does not own, so they must outlive the decode. offset stays at or
// below size. maxPixelBytes just rides along for DecodeInto.
struct MemoryInput
{
    const uint8_t* bytes;
    size_t size;
    size_t offset;
    uint64_t maxPixelBytes;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    MemoryInput* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding to offset, so a huge length can not wrap: with
    // size 100 and offset 90, a length of 20 fails against 10. png_error does not return, so the
    // copy below is not reached.
    if (length > input->size - input->offset)
        png_error(png, "the file ends early");
    memcpy(out, input->bytes + input->offset, length);
    input->offset += length;
}

// Lives in the frame of the outer function, so the message outlasts the jump.
struct ErrorText
{
    std::string text;
};

// libpng requires that an error handler not return, hence the jump. The text is copied first
// because the message may sit in a frame the jump discards.
void RecordError(png_structp png, png_const_charp message)
{
    static_cast<ErrorText*>(png_get_error_ptr(png))->text = message;
    png_longjmp(png, 1);
}

// Without a handler libpng would print its warnings to stderr.
void IgnoreWarning(png_structp, png_const_charp) {}

void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Has to be passed although it does nothing: given no flush function, libpng falls back on one
// that takes the io pointer for a FILE.
void FlushNothing(png_structp) {}

// libpng unwinds with longjmp: nothing with a destructor lives in the frame
// that calls setjmp.
bool DecodeInto(png_structp png, png_infop info, MemoryInput& input, RgbaImage& image, std::vector<png_bytep>& rows,
                std::string& fault)
{
    // Returns 0 at first and comes back non-zero when RecordError jumps. fault is then still
    // empty, which tells DecodePngImage to use libpng's message.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &input, &ReadFromMemory);
    // Must precede png_read_info, which raises the error for a side over 16384.
    png_set_user_limits(png, kMaxPngImageSide, kMaxPngImageSide);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if ((uint64_t(width) * height * 4) > kMaxInflation * uint64_t(input.size) + 4096)
    {
        fault = "its size (" + std::to_string(width) + " x " + std::to_string(height) +
                ") needs more pixels than the file can hold";
        return false;
    }
    // The caller's own bound: 4096 x 4096 needs 67,108,864 bytes.
    if (uint64_t(width) * height * 4 > input.maxPixelBytes)
    {
        fault = "its size (" + std::to_string(width) + " x " + std::to_string(height) +
                ") is too large: its pixels take " + std::to_string(uint64_t(width) * height * 4) +
                " bytes, more than the " + std::to_string(input.maxPixelBytes) + " the builder decodes";
        return false;
    }
    // Taken before the conversions are set up, so it is the type stored in the file.
    const int colorType = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    png_set_expand(png);
    // Gives opaque alpha to pixels that have none; those with alpha keep theirs.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the conversions to info, so the row size read next is that of the output.
    png_read_update_info(png, info);
    // Each row gets a slot of width x 4 bytes below; a longer converted row would run past it.
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
    {
        fault = "its pixels do not convert to 8-bit RGBA";
        return false;
    }
    image.width = int(width);
    image.height = int(height);
    image.pixels.assign(size_t(width) * height * 4, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.pixels.data() + size_t(y) * width * 4;
    png_read_image(png, rows.data());
    // Reads on through the closing chunk, so a file cut off after its pixels still fails.
    png_read_end(png, nullptr);
    return true;
}

bool EncodeFrom(png_structp png, png_infop info, const RgbaImage& image, PngEncodeChannels channels,
                std::vector<uint8_t>& rowBytes, std::vector<uint8_t>& out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, &AppendToVector, &FlushNothing);
    // The enum value serves twice: it picks the colour type here and counts the bytes per pixel
    // below.
    const int colorType = channels == kPngGray  ? PNG_COLOR_TYPE_GRAY
                          : channels == kPngRGB ? PNG_COLOR_TYPE_RGB
                                                : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    rowBytes.resize(size_t(image.width) * channels);
    for (int y = 0; y < image.height; ++y)
    {
        // Copies the leading channels of each pixel: for RGB, pixel 2 goes from source bytes 8 to
        // 10 into row bytes 6 to 8.
        const uint8_t* source = image.pixels.data() + size_t(y) * image.width * 4;
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < int(channels); ++c)
                rowBytes[size_t(x) * channels + c] = source[size_t(x) * 4 + c];
        png_write_row(png, rowBytes.data());
    }
    png_write_end(png, nullptr);
    return true;
}
} // namespace

bool DecodePngImage(const uint8_t* bytes, size_t size, RgbaImage& image, std::string* error, uint64_t maxPixelBytes)
{
    image = RgbaImage();
    // The size test comes first because the signature check reads 8 bytes.
    if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0)
    {
        if (error)
            *error = "not a PNG file";
        return false;
    }
    ErrorText errorText;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errorText, &RecordError, &IgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    MemoryInput input{bytes, size, 0, maxPixelBytes};
    std::vector<png_bytep> rows;
    std::string fault;
    const bool decoded = info != nullptr && DecodeInto(png, info, input, image, rows, fault);
    // Reached after success and failure alike, and also when either struct could not be created.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (decoded)
        return true;
    // A fault in the middle of the rows leaves the image partly filled, so the caller gets an
    // empty one.
    image = RgbaImage();
    if (error)
        *error = "not a readable PNG file: " + (fault.empty() ? errorText.text : fault);
    return false;
}

bool ReadPngImageFile(const char* path, RgbaImage& image, std::string* error, uint64_t maxPixelBytes)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    const InputFileStatus status = ReadInputFile(path, kMaxPngFileBytes, bytes);
    if (status == kInputFileOK)
        return DecodePngImage(bytes.data(), bytes.size(), image, error, maxPixelBytes);
    // DecodePngImage empties the image itself; a failed read does not get that far.
    image = RgbaImage();
    if (error)
        *error = (status == kInputFileMissing      ? std::string("no such file")
                  : status == kInputFileNotRegular ? std::string("not a regular file")
                  : status == kInputFileTooLarge   ? "larger than " + std::to_string(kMaxPngFileBytes) + " bytes"
                                                   : std::string("can not be read")) +
                 ": " + path;
    return false;
}

bool EncodePngImage(const RgbaImage& image, PngEncodeChannels channels, std::vector<uint8_t>& out)
{
    out.clear();
    // The row loop trusts this size and would read past the pixels if they were fewer.
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * image.height * 4)
        return false;
    ErrorText errorText;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errorText, &RecordError, &IgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> rowBytes;
    // After a failure out may hold the bytes written so far, so the result must be looked at
    // first.
    const bool encoded = info != nullptr && EncodeFrom(png, info, image, channels, rowBytes, out);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return encoded;
}
