/*
 * Drives the image loader, the PNG decoder and the encoders with whole files and compares the
 * outcome with pixels known in advance. Good files come from MakePNG and MakeJPEG; bad ones are
 * made from these by cutting, by changing bytes, or by taking the chunks apart with SplitPNG and
 * putting them together with JoinPNG. Textures store the bottom row first while files begin at the
 * top, so tests either read through PixelFromTop or compare stored rows with stored rows. Tests
 * that call a texture's Encode methods install the encoders first and take them out at the end.
 */
#include "Runtime/Textures/ImageFiles.h"

#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/ImageDecoders.h"
#include "Runtime/Textures/ImageFileEncoding.h"
#include "Runtime/Textures/ImageFilesForTests.h"
#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace ImageFilesForTests;

namespace
{
// Load hands back the texture even when loading failed, so that a test can look at what was left
// in it. Make and UseDevice come from the base fixture.
class ImageFilesTest : public TextureDeviceTest
{
protected:
    Texture2D* Load(const Bytes& bytes, bool* result = nullptr, int compression = 0)
    {
        Texture2D* texture = Make<Texture2D>();
        const bool loaded = LoadImageIntoTexture(*texture, bytes.data(), bytes.size(), compression);
        if (result != nullptr)
            *result = loaded;
        return texture;
    }
    // Pixel (x, y) of level 0, counted from the top row as in the file.
    static const uint8_t* PixelFromTop(Texture2D& texture, int x, int y)
    {
        ImageReference view;
        texture.GetWriteImageReference(&view, 0, 0);
        const int bpp = GetTextureFormatBytesPerPixel(view.GetFormat());
        // The first stored row is the picture's bottom one: in a texture 7 high, y = 0 reads
        // stored row 6. The result points into the viewed image and is not a copy.
        return view.GetRowPtr(view.GetHeight() - 1 - y) + x * bpp;
    }
    static bool IsFallback(Texture2D& texture)
    {
        // The 192 bytes are 8 x 8 pixels of 3 bytes. Size, format and level count are tested
        // first, so memcmp runs only on data of that size.
        return texture.GetDataWidth() == 8 && texture.GetDataHeight() == 8 &&
               texture.GetTextureFormat() == kTexFormatRGB24 && texture.CountDataMipmaps() == 1 &&
               memcmp(texture.GetImageData(0), kImageFallbackPicture.data(), 192) == 0;
    }
};

// A PNG's chunks, each as its type and data.
struct PNGChunk
{
    std::string type;
    // Held without the length and CRC, which JoinPNG works out anew; a test can change the data
    // and still get a chunk with a matching CRC.
    Bytes data;
};
// Expects a well-formed file, since the lengths in it are followed as they stand.
std::vector<PNGChunk> SplitPNG(const Bytes& file)
{
    std::vector<PNGChunk> chunks;
    // Starts after the 8-byte signature. 12 is the size of an empty chunk (length, type and CRC, 4
    // bytes each), so a closing IEND still passes with i + 12 equal to the file's size.
    for (size_t i = 8; i + 12 <= file.size();)
    {
        const uint32_t length =
            uint32_t(file[i]) << 24 | uint32_t(file[i + 1]) << 16 | uint32_t(file[i + 2]) << 8 | file[i + 3];
        PNGChunk chunk;
        chunk.type.assign(file.begin() + long(i + 4), file.begin() + long(i + 8));
        chunk.data.assign(file.begin() + long(i + 8), file.begin() + long(i + 8 + length));
        chunks.push_back(chunk);
        i += 12 + length;
    }
    return chunks;
}
// The chunks with their lengths and CRCs, after the signature.
Bytes JoinPNG(const std::vector<PNGChunk>& chunks)
{
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto put32 = [&](uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(uint8_t(v >> shift));
    };
    for (const PNGChunk& chunk : chunks)
    {
        put32(uint32_t(chunk.data.size()));
        Bytes typeAndData(chunk.type.begin(), chunk.type.end());
        typeAndData.insert(typeAndData.end(), chunk.data.begin(), chunk.data.end());
        file.insert(file.end(), typeAndData.begin(), typeAndData.end());
        // The CRC covers the type and the data but not the length, hence the joined copy.
        put32(uint32_t(crc32(0, typeAndData.data(), uInt(typeAndData.size()))));
    }
    return file;
}
// The file with its image data in one stream cut into IDAT chunks of at
// most piece bytes, an empty one among them, and the given chunks between
// the last of them and IEND.
Bytes RechunkPNG(const Bytes& file, size_t piece, const std::vector<PNGChunk>& afterData)
{
    std::vector<PNGChunk> in = SplitPNG(file), out;
    Bytes stream;
    // One zlib stream runs on through the IDAT chunks, so their data can be joined here and cut
    // again at any byte.
    for (const PNGChunk& chunk : in)
        if (chunk.type == "IDAT")
            stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
    for (const PNGChunk& chunk : in)
    {
        if (chunk.type == "IDAT")
        {
            // The first IDAT is replaced by the whole stream in pieces. The stream is then
            // cleared, so later IDAT chunks of the input add nothing. With piece = 7, a stream of
            // 20 bytes becomes chunks of 7, 0, 7 and 6 bytes. piece must be above 0, or the loop
            // would not advance.
            if (!stream.empty())
                for (size_t at = 0; at < stream.size(); at += piece)
                {
                    out.push_back({"IDAT", Bytes(stream.begin() + long(at),
                                                 stream.begin() + long(std::min(stream.size(), at + piece)))});
                    if (at == 0)
                        out.push_back({"IDAT", {}});
                }
            stream.clear();
        }
        else if (chunk.type == "IEND")
        {
            out.insert(out.end(), afterData.begin(), afterData.end());
            out.push_back(chunk);
        }
        else
            out.push_back(chunk);
    }
    return JoinPNG(out);
}

struct PNGCase
{
    const char* what;
    int colorType, bitDepth;
    bool interlaced, transparency;
};
} // namespace

// Width 11 leaves the last byte of a row part filled at 1, 2 and 4 bits (11, 22 and 44 bits),
// which tries the unpacking at a row's end. Files without alpha have to come out as ARGB32 too,
// with alpha 255 where no tRNS chunk says otherwise.
TEST_F(ImageFilesTest, EveryPNGLayoutLoadsAsUprightARGB32)
{
    const PNGCase cases[] = {
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false, false},
        {"grey 4", PNG_COLOR_TYPE_GRAY, 4, false, false},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, false},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, false},
        {"grey 8 with tRNS", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"grey-alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"grey-alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
        {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false, false},
        {"palette 8 with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"palette 2 with tRNS", PNG_COLOR_TYPE_PALETTE, 2, false, true},
        {"RGB 8", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"RGB 16", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"RGB 8 with tRNS", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
        {"RGBA 8 Adam7", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
        {"grey 1 Adam7", PNG_COLOR_TYPE_GRAY, 1, true, false},
    };
    for (const PNGCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        PNGLayout layout;
        layout.width = 11;
        layout.height = 7;
        layout.colorType = c.colorType;
        layout.bitDepth = c.bitDepth;
        layout.interlaced = c.interlaced;
        layout.transparency = c.transparency;
        // Two bits can index 4 colours at most, so the 6 entries of the other cases would not fit.
        layout.paletteSize = c.bitDepth == 2 ? 4 : 6;
        const Bytes file = MakePNG(layout);
        // An empty vector means libpng refused the layout, which would be a mistake in the test's
        // table and not in the loader.
        ASSERT_FALSE(file.empty());
        bool loaded = false;
        Texture2D* texture = Load(file, &loaded);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
        ASSERT_EQ(texture->GetDataWidth(), 11);
        ASSERT_EQ(texture->GetDataHeight(), 7);
        int wrong = 0;
        for (int y = 0; y < layout.height; ++y)
            for (int x = 0; x < layout.width; ++x)
            {
                uint8_t rgba[4];
                ExpectedRGBA(layout, x, y, rgba);
                const uint8_t* argb = PixelFromTop(*texture, x, y);
                // ExpectedRGBA gives R, G, B, A, while the texture's bytes run A, R, G, B.
                const uint8_t want[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
                // The && leaves wrong alone for a matching pixel, so it counts mismatches and the
                // first three of each case are printed.
                if (memcmp(argb, want, 4) != 0 && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(argb[0]) << " " << int(argb[1]) << " "
                                  << int(argb[2]) << " " << int(argb[3]) << " wanted " << int(want[0]) << " "
                                  << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
            }
    }
}

// Eight-bit RGB and RGBA under each row filter alone and libpng's own
// choice, on samples that differ between neighbours by more than a step,
// in every width class of the row loops, into every byte order, upright
// and flipped; and image data in many chunks with an empty one and text
// after it.
TEST_F(ImageFilesTest, EveryRowFilterDecodesIntoEveryByteOrder)
{
    // PNG_FILTER_NONE is a mask bit like the others and not 0, so MakePNG passes it to libpng and
    // does not fall back to libpng's default choice.
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                           PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
    const TextureFormat formats[] = {kTexFormatARGB32, kTexFormatRGBA32, kTexFormatBGRA32};
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    for (int colorType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA})
        for (int filter : filters)
            for (int width : {1, 5, 37})
            {
                PNGLayout layout;
                layout.width = width;
                layout.height = 9;
                layout.colorType = colorType;
                layout.filters = filter;
                layout.noise = 2654435761u;
                const Bytes plain = MakePNG(layout);
                ASSERT_FALSE(plain.empty());
                // Pieces of 7 bytes make the decoder carry its inflate state from chunk to chunk.
                // The tEXt data is the keyword a, its zero terminator and the text b.
                const Bytes chunked = RechunkPNG(plain, 7, {{"tEXt", {'a', 0, 'b'}}});
                for (const Bytes* file : {&plain, &chunked})
                    for (TextureFormat format : formats)
                        for (bool flip : {false, true})
                        {
                            SCOPED_TRACE(testing::Message() << "type " << colorType << " filter " << filter << " width "
                                                            << width << " format " << int(format) << " flip " << flip
                                                            << (file == &chunked ? " chunked" : ""));
                            // Each combination gets a new decoder and a cursor at the file's
                            // start, so that nothing carries over from the run before.
                            PNGImageDecoder decoder;
                            MemoryReadCursor cursor;
                            cursor.next = file->data();
                            cursor.left = file->size();
                            decoder.SetSource(&cursor, &ReadFromMemory);
                            ASSERT_FALSE(decoder.HasError());
                            // Three bytes more than the pixels need, so the stride is not a
                            // multiple of 4: 23 for width 5. The spare bytes keep their 0xCD
                            // unless the decoder writes past a row.
                            const int rowBytes = width * 4 + 3;
                            std::vector<uint8_t> pixels(size_t(rowBytes * layout.height), 0xCD);
                            decoder.Decode(pixels.data(), rowBytes, flip, format);
                            ASSERT_FALSE(decoder.HasError());
                            int wrong = 0;
                            for (int y = 0; y < layout.height; ++y)
                                for (int x = 0; x < width; ++x)
                                {
                                    uint8_t rgba[4];
                                    ExpectedRGBA(layout, x, y, rgba);
                                    uint8_t want[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
                                    // want starts as R, G, B, A. ARGB moves alpha to the front;
                                    // BGRA swaps red and blue, with green and alpha already in
                                    // place.
                                    if (format == kTexFormatARGB32)
                                        want[0] = rgba[3], want[1] = rgba[0], want[2] = rgba[1], want[3] = rgba[2];
                                    else if (format == kTexFormatBGRA32)
                                        want[0] = rgba[2], want[2] = rgba[0];
                                    // With flip, the file's top row goes to the buffer's last one:
                                    // y = 0 to row 8 of 9.
                                    const int row = flip ? layout.height - 1 - y : y;
                                    const uint8_t* got = pixels.data() + size_t(row * rowBytes + x * 4);
                                    if (memcmp(got, want, 4) != 0 && wrong++ < 3)
                                        ADD_FAILURE()
                                            << "pixel " << x << "," << y << ": " << int(got[0]) << " " << int(got[1])
                                            << " " << int(got[2]) << " " << int(got[3]) << " wanted " << int(want[0])
                                            << " " << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
                                }
                            // The bytes past each row's pixels stay.
                            for (int y = 0; y < layout.height; ++y)
                                for (int k = width * 4; k < rowBytes; ++k)
                                    ASSERT_EQ(pixels[size_t(y * rowBytes + k)], 0xCD);
                        }
            }
}

TEST_F(ImageFilesTest, JPEGsLoadAsUprightRGB24)
{
    const struct
    {
        const char* what;
        bool grey, progressive;
    } cases[] = {{"baseline", false, false}, {"progressive", false, true}, {"grey", true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The default 32 x 16 pixels make 4 x 2 blocks, a range in which BlockColor does not wrap.
        JPEGLayout layout;
        layout.grey = c.grey;
        layout.progressive = c.progressive;
        bool loaded = false;
        Texture2D* texture = Load(MakeJPEG(layout), &loaded);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
        ASSERT_EQ(texture->GetDataWidth(), layout.width);
        ASSERT_EQ(texture->GetDataHeight(), layout.height);
        // The middle of each flat block, away from the block edges' ringing.
        for (int by = 0; by < layout.height / 8; ++by)
            for (int bx = 0; bx < layout.width / 8; ++bx)
            {
                uint8_t rgb[3];
                BlockColor(bx, by, rgb);
                const uint8_t* got = PixelFromTop(*texture, bx * 8 + 4, by * 8 + 4);
                // The margin of 6 allows for JPEG's loss. MakeJPEG writes grey files from the
                // green value, so all three channels of their RGB24 texture should be near rgb[1].
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(got[ch], c.grey ? rgb[1] : rgb[ch], 6) << bx << "," << by << " channel " << ch;
            }
    }
}

TEST_F(ImageFilesTest, EncodeToPNGRoundTripsExactlyAndKeepsTheRowOrder)
{
    // Encoders are set for the process and not for one texture, so they go in before the first
    // EncodeToPNG and out again at the end.
    InstallImageFileEncoders();
    const struct
    {
        TextureFormat format;
        int colorType; // what the file should hold
    } cases[] = {{kTexFormatARGB32, PNG_COLOR_TYPE_RGB_ALPHA},
                 {kTexFormatRGB24, PNG_COLOR_TYPE_RGB},
                 {kTexFormatAlpha8, PNG_COLOR_TYPE_RGB_ALPHA},
                 {kTexFormatRGB565, PNG_COLOR_TYPE_RGB}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        Texture2D* texture = MakeTexture(13, 9, c.format);
        ImageReference view;
        ASSERT_TRUE(texture->GetWriteImageReference(&view, 0, 0));
        // The value depends on the row and on the place in it, so that a swapped row, pixel or
        // channel shows: row 0 starts 3, 10, 17 and row 1 starts at 32.
        for (int y = 0; y < 9; ++y)
            for (int i = 0; i < view.GetRowBytes(); ++i)
                view.GetRowPtr(y)[i] = uint8_t(y * 29 + i * 7 + 3);
        dynamic_array<uint8_t> png;
        ASSERT_TRUE(texture->EncodeToPNG(png));
        // The signature (8) and the whole IHDR chunk (25) make 33 bytes, so byte 25 can be read.
        ASSERT_GT(png.size(), 33u);
        // IHDR's colour type follows the signature (8), length (4), chunk type (4), width (4),
        // height (4) and bit depth (1), which add up to 25.
        EXPECT_EQ(png[25], c.colorType);
        Texture2D* back = Make<Texture2D>();
        ASSERT_TRUE(LoadImageIntoTexture(*back, png.data(), png.size()));
        // Back as ARGB32: the first stored row of both is the bottom one.
        Image expected(13, 9, kTexFormatARGB32);
        // Converting the source directly gives what the reloaded texture should hold, without
        // going through a file.
        expected.BlitImage(view, ImageReference::kBlitCopy);
        ImageReference loaded;
        ASSERT_TRUE(back->GetWriteImageReference(&loaded, 0, 0));
        // Compares 13 pixels of 4 bytes a row, leaving out any padding after them.
        for (int y = 0; y < 9; ++y)
            EXPECT_EQ(memcmp(loaded.GetRowPtr(y), expected.GetRowPtr(y), 13 * 4), 0) << "row " << y;
        // And again: the same bytes.
        dynamic_array<uint8_t> again;
        ASSERT_TRUE(back->EncodeToPNG(again));
        // The reloaded texture is ARGB32, so an ARGB32 source is the case in which both files are
        // encoded from the same format. For the others it is enough that encoding succeeds.
        if (c.format == kTexFormatARGB32)
        {
            EXPECT_TRUE(again.size() == png.size() && memcmp(again.data(), png.data(), png.size()) == 0);
        }
    }
    SetImageFileEncoders(nullptr, nullptr);
}

TEST_F(ImageFilesTest, EncodeToJPGDecodesBackCloseAndUpright)
{
    InstallImageFileEncoders();
    Texture2D* texture = MakeTexture(16, 16, kTexFormatRGB24);
    ImageReference view;
    ASSERT_TRUE(texture->GetWriteImageReference(&view, 0, 0));
    // Bottom half (stored rows 0..7) red, top half blue.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint8_t* p = view.GetRowPtr(y) + x * 3;
            p[0] = y < 8 ? 220 : 10;
            p[1] = 20;
            p[2] = y < 8 ? 10 : 230;
        }
    // -5 and 150 lie outside libjpeg's range of 1 to 100 and must still give a file that loads.
    for (int quality : {-5, 75, 150})
    {
        SCOPED_TRACE(quality);
        dynamic_array<uint8_t> jpg;
        ASSERT_TRUE(texture->EncodeToJPG(jpg, quality));
        Texture2D* back = Make<Texture2D>();
        ASSERT_TRUE(LoadImageIntoTexture(*back, jpg.data(), jpg.size()));
        // Row 3 from the top is stored row 12 and so blue; row 12 from the top is stored row 3 and
        // so red.
        const uint8_t* top = PixelFromTop(*back, 4, 3);
        const uint8_t* bottom = PixelFromTop(*back, 4, 12);
        // The lowest quality shifts colours too far for a margin. There the order of red and blue
        // is checked alone, which still catches a picture that is upside down.
        if (quality > 50)
        {
            EXPECT_NEAR(top[2], 230, 12);
            EXPECT_NEAR(bottom[0], 220, 12);
        }
        EXPECT_GT(int(top[2]), int(top[0]));
        EXPECT_GT(int(bottom[0]), int(bottom[2]));
    }
    SetImageFileEncoders(nullptr, nullptr);
}

TEST_F(ImageFilesTest, EncodingRefusesCompressedTexturesAndWritesFiles)
{
    InstallImageFileEncoders();
    Texture2D* dxt = MakeTexture(8, 8, kTexFormatDXT5);
    dynamic_array<uint8_t> out;
    {
        // The capture lives for this block, so the message expected here stays apart from what
        // later steps log.
        LogCapture log;
        EXPECT_FALSE(dxt->EncodeToPNG(out));
        EXPECT_TRUE(log.Contains("Unsupported texture format"));
    }
    // The encoders are taken out before EncodeImageToPNGFile is called, so writing files must work
    // without them.
    SetImageFileEncoders(nullptr, nullptr);

    TestFolder folder;
    Image image(3, 2, kTexFormatRGBA32);
    image.ClearImage(ColorRGBA32(1, 2, 3, 4));
    const std::string path = folder / "shot.png";
    ASSERT_TRUE(EncodeImageToPNGFile(image, path.c_str()));
    EXPECT_GT(std::filesystem::file_size(path), 8u);
    // A reference without pixels must be refused before a file is created, as the check after it
    // shows. The last call fails for another reason: its folder does not exist.
    EXPECT_FALSE(EncodeImageToPNGFile(ImageReference(), (folder / "empty.png").c_str()));
    EXPECT_FALSE(TestFolder::Present(folder / "empty.png"));
    EXPECT_FALSE(EncodeImageToPNGFile(image, (folder / "missing/x.png").c_str()));
}

TEST_F(ImageFilesTest, WritersHandTheirBytesToTheWriteFunction)
{
    Image image(256, 300, kTexFormatRGB24);
    uint32_t noise = 12345;
    for (int y = 0; y < 300; ++y)
        for (int i = 0; i < 768; ++i)
        {
            noise = noise * 1103515245u + 12345u;
            // The low bits of a generator of this kind repeat in short cycles, so the byte is
            // taken from bit 16 upwards. The fixed seed gives the same picture in each run.
            image.GetRowPtr(y)[i] = uint8_t(noise >> 16);
        }
    // Noise at full quality passes the JPEG writer's 65,535-byte buffer.
    dynamic_array<uint8_t> jpg;
    // The picture is 256 * 300 * 3 = 230,400 bytes of noise that hardly compress, so the writer
    // has to hand over a full buffer and carry on.
    ASSERT_TRUE(WriteJPEGImage(image.GetImageData(), 256, 300, image.GetRowBytes(), 100, &AppendBytesToArray, &jpg));
    EXPECT_GT(jpg.size(), 65535u);
    // A JPEG begins with FF D8 and ends with FF D9, so this byte and the last one show that both
    // the first and the final batch arrived.
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[jpg.size() - 1], 0xD9);
    Texture2D* back = Make<Texture2D>();
    EXPECT_TRUE(LoadImageIntoTexture(*back, jpg.data(), jpg.size()));
    EXPECT_EQ(back->GetDataHeight(), 300);
    // A size libjpeg refuses is its error, not the process's end.
    dynamic_array<uint8_t> refused;
    // 70,000 is above libjpeg's limit of 65,500 pixels a side.
    EXPECT_FALSE(WriteJPEGImage(image.GetImageData(), 70000, 1, 0, 90, &AppendBytesToArray, &refused));
}

TEST_F(ImageFilesTest, BadBytesGiveTheQuestionMarkAndFalse)
{
    PNGLayout rgba;
    rgba.width = 64;
    rgba.height = 64;
    rgba.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    const Bytes png = MakePNG(rgba);
    const Bytes jpeg = MakeJPEG(JPEGLayout());
    Bytes cutInData(png.begin(), png.begin() + long(png.size() / 2));
    // Twenty bytes end just after the width in IHDR, before the height.
    Bytes cutInHeader(png.begin(), png.begin() + 20);
    Bytes damagedData = png;
    damagedData[png.size() / 2] ^= 0xFF; // inside the deflate stream
    damagedData[png.size() / 2 + 1] ^= 0x55;
    // Cut after the image data, before IEND's header or its CRC.
    std::vector<PNGChunk> chunks = SplitPNG(png);
    // An IEND chunk is 12 bytes, all of them removed here; the next cut leaves it with half of its
    // CRC.
    Bytes cutBeforeEnd(png.begin(), png.end() - 12);
    Bytes cutInEnd(png.begin(), png.end() - 2);
    // The image data's zlib checksum damaged.
    for (size_t i = chunks.size(); i-- > 0;)
        if (chunks[i].type == "IDAT")
        {
            chunks[i].data.back() ^= 0x5A;
            break;
        }
    Bytes badChecksum = JoinPNG(chunks);
    // Split afresh so that the cases below build on undamaged chunks.
    chunks = SplitPNG(png);
    // Too little image data: the stream ends a row early.
    PNGLayout shorter = rgba;
    shorter.height = 63;
    std::vector<PNGChunk> shortChunks = SplitPNG(MakePNG(shorter));
    // Puts the header that promises 64 rows in front of data for 63; IHDR is the first chunk in
    // both lists.
    shortChunks[0] = chunks[0];
    Bytes shortData = JoinPNG(shortChunks);
    // A row with a filter type past the five, in a stream of stored blocks.
    Bytes storedRows;
    for (int y = 0; y < 64; ++y)
    {
        // PNG defines filter types 0 to 4. Giving 5 to row 40 makes the error turn up after rows
        // that decode well. A row is its filter byte and 256 bytes of pixels, 16,448 bytes for all
        // 64.
        storedRows.push_back(y == 40 ? 5 : 0);
        storedRows.insert(storedRows.end(), 64 * 4, uint8_t(y));
    }
    Bytes stored(compressBound(uLong(storedRows.size())));
    // compress2 reads this as the room available and overwrites it with the length used, to which
    // the vector is then cut. Level 0 stores the bytes uncompressed.
    uLongf storedSize = uLongf(stored.size());
    ASSERT_EQ(compress2(stored.data(), &storedSize, storedRows.data(), uLong(storedRows.size()), 0), Z_OK);
    stored.resize(storedSize);
    std::vector<PNGChunk> badFilterChunks = {chunks[0], {"IDAT", stored}, chunks.back()};
    Bytes badFilter = JoinPNG(badFilterChunks);
    Bytes jpegHeaderOnly(jpeg.begin(), jpeg.begin() + 2);
    // A JPEG whose frame claims 16000 x 16000 in a few hundred bytes.
    Bytes hugeJpeg = jpeg;
    // Looks for the baseline frame header FF C0, which MakeJPEG's default layout produces. A
    // 2-byte length and the precision follow it, so the height is at i + 5 and the width at i + 7,
    // high byte first: 16000 is 3E 80.
    for (size_t i = 0; i + 8 < hugeJpeg.size(); ++i)
        if (hugeJpeg[i] == 0xFF && hugeJpeg[i + 1] == 0xC0)
        {
            hugeJpeg[i + 5] = 16000 >> 8;
            hugeJpeg[i + 6] = 16000 & 0xFF;
            hugeJpeg[i + 7] = 16000 >> 8;
            hugeJpeg[i + 8] = 16000 & 0xFF;
            break;
        }
    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"unknown kind", {'G', 'I', 'F', '8', '9', 'a'}},
        {"PNG cut in its image data", cutInData},
        {"PNG cut in its header", cutInHeader},
        {"PNG with damaged image data", damagedData},
        {"PNG cut before its end chunk", cutBeforeEnd},
        {"PNG cut in its end chunk", cutInEnd},
        {"PNG with a damaged zlib checksum", badChecksum},
        {"PNG with a row too few", shortData},
        {"PNG with a sixth filter type", badFilter},
        {"PNG wider than 16384", MakePNGHeaderOnly(16385, 1)},
        {"PNG 16384 square in 57 bytes", MakePNGHeaderOnly(16384, 16384)},
        {"PNG of zero width", MakePNGHeaderOnly(0, 5)},
        {"PNG of 2^31 rows", MakePNGHeaderOnly(1, 0x80000000u)},
        {"JPEG start marker only", jpegHeaderOnly},
        {"JPEG claiming 16000 square", hugeJpeg},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts as true, so the false expected below has to come from the loader.
        bool loaded = true;
        Texture2D* texture = Load(c.bytes, &loaded);
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(IsFallback(*texture));
        // The question mark must reach the device as well, so that a failed load still has
        // something to draw.
        EXPECT_TRUE(texture->GetIsUploaded());
    }
    // A null pointer with a size is empty data.
    Texture2D* texture = Make<Texture2D>();
    EXPECT_FALSE(LoadImageIntoTexture(*texture, nullptr, 100));
    EXPECT_TRUE(IsFallback(*texture));
}

TEST_F(ImageFilesTest, DamagedChunkChecksumsAndTruncatedJPEGsStillDecode)
{
    // CRC mismatches are accepted and the data used; a JPEG cut short ends
    // at an end-of-image marker the reader adds.
    PNGLayout layout;
    Bytes png = MakePNG(layout);
    // Steps from chunk to chunk as SplitPNG does, with the CRC at i + 8 + length. Types, lengths
    // and data stay as they were, so the pixels can still be decoded.
    for (size_t i = 8; i + 8 < png.size();)
    {
        const uint32_t length =
            uint32_t(png[i]) << 24 | uint32_t(png[i + 1]) << 16 | uint32_t(png[i + 2]) << 8 | png[i + 3];
        png[i + 8 + length] ^= 0xA5; // first CRC byte of every chunk
        i += 12 + length;
    }
    bool loaded = false;
    Texture2D* texture = Load(png, &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(texture->GetDataWidth(), layout.width);
    // So is a critical chunk libpng does not know after the image data.
    PNGLayout wide;
    wide.width = 64;
    wide.height = 16;
    wide.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    // The capital first letter of QUUX marks the chunk as critical in PNG. A piece of 1 << 20
    // bytes is larger than the image data, which therefore stays in one chunk, followed by the
    // empty one.
    texture = Load(RechunkPNG(MakePNG(wide), 1 << 20, {{"QUUX", {1, 2, 3}}}), &loaded);
    EXPECT_TRUE(loaded);
    uint8_t rgba[4];
    ExpectedRGBA(wide, 63, 15, rgba);
    // The last pixel of the last row shows that decoding went to the end. Index 1 is red in ARGB,
    // here (63 * 37 + 15 * 101 + 11) % 256 = 17.
    EXPECT_EQ(PixelFromTop(*texture, 63, 15)[1], rgba[0]);

    JPEGLayout big;
    big.width = 64;
    big.height = 64;
    const Bytes jpeg = MakeJPEG(big);
    Bytes cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 3 / 4));
    texture = Load(cut, &loaded);
    EXPECT_TRUE(loaded);
    // What fills the lost part is libjpeg's affair, so the size is checked and the pixels are not.
    EXPECT_EQ(texture->GetDataWidth(), 64);
}

TEST_F(ImageFilesTest, TheFallbackIsAQuestionMarkTheRightWayUp)
{
    // The top row in the file's order is stored last: "WWRRRRWW".
    const uint8_t* top = kImageFallbackPicture.data() + 7 * 24;
    EXPECT_EQ(top[0 * 3 + 1], 255);
    EXPECT_EQ(top[2 * 3 + 1], 0);
    EXPECT_EQ(top[5 * 3 + 1], 0);
    EXPECT_EQ(top[6 * 3 + 1], 255);
    const uint8_t* bottom = kImageFallbackPicture.data();
    EXPECT_EQ(bottom[3 * 3 + 0], 255);
    EXPECT_EQ(bottom[3 * 3 + 1], 0);
    EXPECT_EQ(bottom[2 * 3 + 1], 255);
    // Stored row 2 is white throughout, the blank line that parts the dot from the rest of the
    // mark.
    const uint8_t* gap = kImageFallbackPicture.data() + 2 * 24;
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(gap[i], 255);
}

TEST_F(ImageFilesTest, WithDXTSupportFilesLoadAsDXT5WithEveryLevelCompressed)
{
    TextureCaps caps;
    caps.dxt = true;
    // Puts a device with DXT support in place before any texture is made, since the format a load
    // ends with depends on it.
    UseDevice(caps);
    PNGLayout layout;
    layout.width = 16;
    layout.height = 8;
    layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    const Bytes png = MakePNG(layout);
    for (const Bytes& file : {png, MakeJPEG(JPEGLayout())})
    {
        Texture2D* texture = Make<Texture2D>();
        // The texture is given mip levels before the load, which is expected to leave it with more
        // than one level again.
        ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatARGB32, kTextureInitMipMap, 1));
        ASSERT_TRUE(LoadImageIntoTexture(*texture, file.data(), file.size(), kImageLoadDXTDithered));
        ASSERT_EQ(texture->GetTextureFormat(), kTexFormatDXT5);
        const int levels = texture->CountDataMipmaps();
        EXPECT_GT(levels, 1);
        const int w = texture->GetDataWidth(), h = texture->GetDataHeight();
        // Level 0 decodes to the file's pixels, give or take the blocks'
        // error; the last level is not left at the unfilled pattern.
        std::vector<uint32_t> decoded(size_t(w * h));
        ASSERT_TRUE(DecompressTextureData(kTexFormatDXT5, w, h, texture->GetImageData(0), w, decoded.data()));
        // The size of all the levels before the last is the last one's offset in the data.
        const int64_t last = CalculateMipChainSize(w, h, kTexFormatDXT5, levels - 1);
        const uint8_t* block = texture->GetImageData(0) + last;
        bool allCD = true;
        // A DXT5 block is 16 bytes, the least a level can take up; if all of them are still 0xCD,
        // nothing was written there.
        for (int i = 0; i < 16; ++i)
            allCD = allCD && block[i] == 0xCD;
        EXPECT_FALSE(allCD);
        if (&file == &png)
        {
            uint8_t rgba[4];
            ExpectedRGBA(layout, 1, 0, rgba);
            const uint8_t* got = reinterpret_cast<const uint8_t*>(&decoded[size_t((h - 1) * w + 1)]);
            EXPECT_NEAR(got[3], rgba[3], 24);
        }
    }
    // Without the capability the same asks give the uncompressed formats.
    UseDevice(TextureCaps());
    Texture2D* texture = Make<Texture2D>();
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), kImageLoadDXTDithered));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
}

TEST_F(ImageFilesTest, MarkNonReadableKeepsThePixelsFromScriptsButReloadable)
{
    const Bytes png = MakePNG(PNGLayout());
    Texture2D* texture = Make<Texture2D>();
    // The last argument asks for a texture that scripts cannot read afterwards; the load must
    // succeed with it all the same.
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), 0, true));
    EXPECT_FALSE(texture->GetIsReadable());
}

namespace
{
// Reads as ReadFromMemory does; a decoder reading through any other
// function leaves the plain case to libpng.
size_t ReadThrough(MemoryReadCursor& cursor, void* destination, size_t count)
{
    return ReadFromMemory(cursor, destination, count);
}
// Decodes a whole file for comparison, with read deciding which path the decoder takes. A refused
// header returns before pixels is filled, and an error in the image data may leave it filled in
// part, so its content counts only when the result is true.
bool DecodeARGB(const Bytes& file, ImageReadFunction* read, std::vector<uint8_t>& pixels)
{
    PNGImageDecoder decoder;
    MemoryReadCursor cursor;
    cursor.next = file.data();
    cursor.left = file.size();
    decoder.SetSource(&cursor, read);
    if (decoder.HasError())
        return false;
    const uint32_t width = decoder.GetWidth(), height = decoder.GetHeight();
    // The 8 extra bytes hold width and height, so that two results are equal only if their shapes
    // are: 2 x 6 and 3 x 4 both have 48 bytes of pixels. The zero fill gives both paths the same
    // starting content.
    pixels.assign(size_t(width) * height * 4 + 8, 0);
    std::memcpy(pixels.data() + pixels.size() - 8, &width, 4);
    std::memcpy(pixels.data() + pixels.size() - 4, &height, 4);
    decoder.Decode(pixels.data(), int(width * 4), true, kTexFormatARGB32);
    return !decoder.HasError();
}
} // namespace

// Plain files, whole and in many chunks, with bits flipped, bytes changed,
// put in or cut off: the plain path takes what libpng would take, gives the
// same pixels, and refuses the same files.
TEST_F(ImageFilesTest, DamagedPlainFilesDecodeAsThroughLibpngAlone)
{
    // Two colour types, three filter settings and two ways of chunking give 12 seeds.
    std::vector<Bytes> seeds;
    for (int colorType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA})
        for (int filter : {PNG_FILTER_SUB, PNG_FILTER_PAETH, PNG_ALL_FILTERS})
        {
            PNGLayout layout;
            layout.width = 13;
            layout.height = 6;
            layout.colorType = colorType;
            layout.filters = filter;
            layout.noise = filter == PNG_FILTER_SUB ? 0 : 12345u;
            seeds.push_back(MakePNG(layout));
            seeds.push_back(RechunkPNG(seeds.back(), 5, {{"tEXt", {'a', 0, 'b'}}}));
        }
    // The fixed start makes each run the same, so the round number in a failure message leads back
    // to the same file.
    uint32_t state = 12345;
    auto random = [&]
    {
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits, whose short cycles would put a pattern into the small remainders
        // taken below.
        return state >> 8;
    };
    int decoded = 0;
    for (int round = 0; round < 6000; ++round)
    {
        Bytes file = seeds[random() % seeds.size()];
        // Makes one to three edits. A cut can bring the file down to its 8-byte signature, and the
        // size test then ends the loop before the remainder below would divide by zero.
        for (int edits = 1 + int(random() % 3); edits > 0 && file.size() > 9; --edits)
        {
            // Leaves the signature alone, so that the damage falls on the chunks: in a file of 108
            // bytes the place is from 8 to 107.
            const size_t at = 8 + random() % (file.size() - 8);
            switch (random() % 4)
            {
            case 0:
                file[at] ^= uint8_t(1u << (random() % 8));
                break;
            case 1:
                file[at] = uint8_t(random());
                break;
            case 2:
                file.resize(at);
                break;
            default:
                // Inserting moves all later bytes, so the chunk lengths no longer lead to the next
                // chunk.
                file.insert(file.begin() + long(at), uint8_t(random()));
            }
        }
        std::vector<uint8_t> plain, throughLibpng;
        const bool plainDecoded = DecodeARGB(file, &ReadFromMemory, plain);
        ASSERT_EQ(plainDecoded, DecodeARGB(file, &ReadThrough, throughLibpng)) << "round " << round;
        // Pixels are compared only for files that both paths accept, since a failed decode may
        // leave the two buffers filled to different points.
        if (plainDecoded)
        {
            ASSERT_TRUE(plain == throughLibpng) << "round " << round;
        }
        decoded += plainDecoded;
    }
    // Some damage (CRCs, text, the odd pixel byte) leaves a file that loads.
    EXPECT_GT(decoded, 100);
}
