/*
 * Checks how a dynamic font finds, opens and rasterises its faces, using DejaVu files as known
 * input. Fonts get their bytes either from a temporary folder that stands in for the Windows fonts
 * folder or from data embedded in the font object. The system font map is built from that folder,
 * so a test that changes files after a lookup has to reset the map before asking again. Rasterised
 * glyphs are compared byte for byte with a second, independent FreeType rendering, whose pixels
 * are first brought to the same unpadded 8-bit form.
 */
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Text/FontForTests.h"
#include "Tests/Support/LogCapture.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cmath>

#include FT_BITMAP_H

namespace
{
// Global because the observer is a plain function that receives nothing but the key. A test clears
// it before each lookup it wants to inspect.
std::vector<FontFaceKey> gKeys;
void RecordKey(const FontFaceKey& key)
{
    gKeys.push_back(key);
}

class FontEngineTest : public FontTest
{
protected:
    // The observer is removed before the base tears down, so lookups in later tests don't go on
    // adding to gKeys.
    void TearDown() override
    {
        SetFontFaceLookupObserver(nullptr);
        FontTest::TearDown();
    }
    // The convert-case value is what makes a font dynamic, and it has to be set after Reset. The
    // reference stays valid for the test because the fixture owns the object.
    Font& Dynamic(std::vector<QueltStr> names, int size = 16)
    {
        Font* font = Make<Font>();
        font->Reset();
        font->m_ConvertCase = kDynamicFontConvertCase;
        font->m_FontNames = std::move(names);
        font->m_FontSize = size;
        return *font;
    }
    // The font starts without names, so any name found later came from the data. The bytes must be
    // in m_FontData before LoadFontDataFaces runs, since that call opens the faces from them.
    Font& WithData(const char* file, int size = 16)
    {
        Font& font = Dynamic({}, size);
        const std::vector<char> bytes = ReadFontFile(std::string(kDejaVuFolder) + file);
        font.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        font.LoadFontDataFaces();
        return font;
    }
};

// FreeType's own rendering of a character, for comparison.
struct Reference
{
    std::vector<uint8_t> pixels;
    unsigned width = 0, rows = 0;
    int left = 0, top = 0;
    long advance = 0;
};
// Uses its own FreeType library, so nothing cached or configured by the font under test can
// influence the reference. The pixels and metrics are copied out before the face that holds them
// is closed.
Reference RenderWithFreeType(const std::string& path, uint32_t c, int pixels, int flags, FT_Matrix matrix)
{
    Reference out;
    FT_Library library = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
    FT_Set_Transform(face, &matrix, nullptr);
    // The height is in 1/64 points and at 72 dpi a point is a pixel: 16 pixels are passed as 1024.
    // A width of 0 means the same as the height.
    FT_Set_Char_Size(face, 0, pixels * 64, 72, 72);
    EXPECT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, c), flags), 0);
    // FreeType keeps the render mode in bits 16 to 19 of the load flags. FT_LOAD_TARGET_MONO gives
    // 2, the monochrome mode, while FT_LOAD_NO_HINTING gives 0, normal antialiasing.
    FT_Render_Glyph(face->glyph, FT_Render_Mode((flags >> 16) & 15));
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    FT_Bitmap* bitmap = &face->glyph->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        // Monochrome bitmaps pack eight pixels into a byte. The conversion yields one byte per
        // pixel holding 0 or 1, which the loop stretches to 0 or 255 to match the font's coverage
        // values.
        FT_Bitmap_Convert(library, bitmap, &converted, 1);
        for (unsigned i = 0; i < converted.rows * unsigned(converted.pitch); ++i)
            converted.buffer[i] = converted.buffer[i] ? 255 : 0;
        bitmap = &converted;
    }
    out.width = bitmap->width;
    out.rows = bitmap->rows;
    for (unsigned y = 0; y < bitmap->rows; ++y)
        for (unsigned x = 0; x < bitmap->width; ++x)
            out.pixels.push_back(bitmap->buffer[y * unsigned(std::abs(bitmap->pitch)) + x]);
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    // This advance is in 1/64 pixels and is not changed by the transform, unlike the slot's own
    // advance. With the bold matrix the slot's value would come out a quarter too wide.
    out.advance = face->glyph->metrics.horiAdvance;
    // The converted bitmap was allocated through the library, so it is released before the library
    // is. For gray glyphs it is still the empty bitmap from FT_Bitmap_Init, which may be released
    // too.
    FT_Bitmap_Done(library, &converted);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

// Drops the padding at the end of each row, so two images compare equal even when their pitches
// differ.
std::vector<uint8_t> Tight(const uint8_t* rows, unsigned width, unsigned height, int pitch)
{
    std::vector<uint8_t> out;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            out.push_back(rows[int64_t(y) * std::abs(pitch) + x]);
    return out;
}

// Matrix entries are 16.16 fixed point, so 0x10000 is 1.0.
const FT_Matrix kIdentity = {0x10000, 0, 0, 0x10000};

// The fonts folder is empty, so no key matches and the lookup walks its whole sequence. A style
// word in the name becomes a style bit: "Arial Bold" is also tried as "Arial" with 1, or with 3
// when italic (2) is requested.
TEST_F(FontEngineTest, NamesAreLookedUpInTheirKeySequence)
{
    Font& font = Dynamic({"Arial Bold"});
    SetFontFaceLookupObserver(&RecordKey);
    const struct
    {
        int style;
        std::vector<FontFaceKey> first;
    } cases[] = {
        {0, {{"Arial Bold", 0}, {"Arial", 1}, {"Arial", 0}}},
        {2, {{"Arial Bold", 2}, {"Arial Bold", 0}, {"Arial", 3}, {"Arial", 0}}},
    };
    for (const auto& c : cases)
    {
        gKeys.clear();
        EXPECT_EQ(font.m_FaceCache->GetFace(font.m_FontNames, font.m_FallbackFonts, c.style, 'A'), nullptr);
        // Seven fallback families follow the font's own names. Style 0 asks once for each, 3 + 7 =
        // 10 keys; style 2 asks twice for each, 4 + 14 = 18.
        ASSERT_EQ(gKeys.size(), c.first.size() + (c.style != 0 ? 14 : 7));
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_TRUE(gKeys[i] == c.first[i])
                << c.style << " #" << i << " " << gKeys[i].family << " " << gKeys[i].style;
        // Then the fallback families, each with the style and then style 0.
        const size_t at = c.first.size();
        EXPECT_EQ(gKeys[at].family, "Arial");
        EXPECT_EQ(gKeys.back().family, "LastResort");
        EXPECT_EQ(gKeys.back().style, 0);
    }
}

// The file names probe the filter: an upper-case extension is accepted, while "serif.otf.txt" is
// not because its last extension is not a font's.
TEST_F(FontEngineTest, SystemFontsAreFoundByFamilyAndStyleAndBadFilesAreSkipped)
{
    InstallDejaVu("DejaVuSans.ttf", "b-sans.ttf");
    InstallDejaVu("DejaVuSans-Bold.ttf", "a-sans-bold.TTF");
    InstallDejaVu("DejaVuSerif.ttf", "serif.otf.txt");
    // A truncated copy, a FIFO and a file of no font at all.
    std::vector<char> cut = ReadFontFile(std::string(kDejaVuFolder) + "DejaVuSerif.ttf");
    cut.resize(200);
    WriteFontFile(FontsFolder() + "cut.ttf", cut);
    // Opening a FIFO for reading blocks until a writer appears, so a scan that opened this entry
    // would hang the test rather than fail it.
    ASSERT_EQ(mkfifo((FontsFolder() + "pipe.ttf").c_str(), 0600), 0);
    WriteFontFile(FontsFolder() + "text.otf", {'n', 'o'});
    // A bitmap-only font (BDF, which FreeType reads whatever the name).
    const std::string bdf = "STARTFONT 2.1\nFONT -x-Bitmap-Medium-R-Normal--8-80-75-75-C-80-ISO10646-1\n"
                            "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFAMILY_NAME \"Bitmap\"\n"
                            "FONT_ASCENT 8\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\n"
                            "DWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\nENDFONT\n";
    WriteFontFile(FontsFolder() + "bitmap.ttf", std::vector<char>(bdf.begin(), bdf.end()));
    std::vector<QueltStr> names;
    GetSystemFontNames(names);
    // Two of the seven files remain. A bold face is listed as its family plus the style, while the
    // key used to find it holds the bare family and style 1.
    EXPECT_EQ(names, (std::vector<QueltStr>{"DejaVu Sans", "DejaVu Sans Bold"}));
    EXPECT_EQ(std::string(FindSystemFontFile(FontFaceKey("DejaVu Sans", 1)).path.c_str()),
              FontsFolder() + "a-sans-bold.TTF");
    EXPECT_TRUE(FindSystemFontFile(FontFaceKey("DejaVu Serif", 0)).path.empty());
    EXPECT_TRUE(FindSystemFontFile(FontFaceKey("Bitmap", 0)).path.empty());
    ASSERT_EQ(GetSystemFontFolders().size(), 1u);
    EXPECT_EQ(std::string(GetSystemFontFolders()[0].c_str()) + "/", FontsFolder());
}

TEST_F(FontEngineTest, TwoFilesOfOneFamilyAndStyleKeepTheFirstReadUnlessTheSecondIsCanonical)
{
    // DejaVu Sans calls its normal style "Book": not the canonical name.
    InstallDejaVu("DejaVuSans.ttf", "a.ttf");
    InstallDejaVu("DejaVuSans.ttf", "b.ttf");
    EXPECT_EQ(std::string(FindSystemFontFile(FontFaceKey("DejaVu Sans", 0)).path.c_str()), FontsFolder() + "a.ttf");
    EXPECT_TRUE(IsCanonicalStyleName("Regular", 0));
    EXPECT_FALSE(IsCanonicalStyleName("Book", 0));
    EXPECT_TRUE(IsCanonicalStyleName("Bold Italic", 3));
    // The name has to agree with the style bits as well: "Bold" is a standard name, but not for
    // style 0.
    EXPECT_FALSE(IsCanonicalStyleName("Bold", 0));
}

TEST_F(FontEngineTest, TwoNormalStylesOfOneFamilyAreDecidedByTheFileOrder)
{
    const std::vector<char> sans = ReadFontFile(std::string(kDejaVuFolder) + "DejaVuSans.ttf");
    // Renaming touches just the name table, so all these copies still count as style 0 and compete
    // for one entry, whatever their style names say.
    WriteFontFile(FontsFolder() + "1-light.ttf", RenameTrueTypeFont(sans, "Probe Sans", "ExtraLight"));
    WriteFontFile(FontsFolder() + "2-book.ttf", RenameTrueTypeFont(sans, "Probe Sans", "Book"));
    EXPECT_EQ(std::string(FindSystemFontFile(FontFaceKey("Probe Sans", 0)).path.c_str()),
              FontsFolder() + "1-light.ttf");
    // The lookup above has already built the map. Without the reset the rename would go unnoticed
    // and the old path would be returned.
    ResetSystemFontMapForTests();
    std::rename((FontsFolder() + "2-book.ttf").c_str(), (FontsFolder() + "0-book.ttf").c_str());
    EXPECT_EQ(std::string(FindSystemFontFile(FontFaceKey("Probe Sans", 0)).path.c_str()), FontsFolder() + "0-book.ttf");
    // A canonical style name takes the entry whatever the order.
    WriteFontFile(FontsFolder() + "9-regular.ttf", RenameTrueTypeFont(sans, "Probe Sans", "Regular"));
    ResetSystemFontMapForTests();
    EXPECT_EQ(std::string(FindSystemFontFile(FontFaceKey("Probe Sans", 0)).path.c_str()),
              FontsFolder() + "9-regular.ttf");
    std::vector<QueltStr> names;
    GetSystemFontNames(names);
    EXPECT_EQ(names, std::vector<QueltStr>{"Probe Sans"});
}

TEST_F(FontEngineTest, GlyphsEqualFreeTypesOwnRendering)
{
    const std::string path = std::string(kDejaVuFolder) + "DejaVuSans.ttf";
    Font& font = WithData("DejaVuSans.ttf", 16);
    EXPECT_EQ(font.m_FontNames[0], "DejaVu Sans");
    EXPECT_GT(font.m_Ascent, 10.0f);
    // Each row pairs a rendering mode, style and scale with the FreeType flags and matrix expected
    // to give the same pixels. Bold is a horizontal stretch of 1.25 (0x14000), italic a shear of
    // 0.25 (0x4000), and style 3 combines both.
    const struct
    {
        int mode;
        int style;
        float scale;
        int flags;
        FT_Matrix matrix;
    } cases[] = {
        {0, 0, 1.0f, FT_LOAD_NO_HINTING, kIdentity},
        {1, 0, 1.0f, FT_LOAD_DEFAULT, kIdentity},
        {2, 0, 1.0f, FT_LOAD_TARGET_MONO, kIdentity},
        {0, 0, 2.0f, FT_LOAD_NO_HINTING, kIdentity},
        {0, 1, 1.0f, FT_LOAD_NO_HINTING, {0x14000, 0, 0, 0x10000}},
        {0, 2, 1.0f, FT_LOAD_NO_HINTING, {0x10000, 0x4000, 0, 0x10000}},
        {0, 3, 1.0f, FT_LOAD_NO_HINTING, {0x14000, 0x4000, 0, 0x10000}},
    };
    for (const auto& c : cases)
        for (uint32_t ch : {uint32_t('g'), uint32_t('W'), uint32_t(0x00E9)})
        {
            font.m_FontRenderingMode = c.mode;
            unsigned w = 0, h = 0;
            int pitch = 0;
            Rectf vert;
            float advance = 0;
            const uint8_t* rows = font.RasterizeGlyph(w, h, pitch, vert, advance, ch, 0, c.scale, c.style);
            ASSERT_NE(rows, nullptr);
            // Scale multiplies the rendered size: 16 at scale 2 is compared with a 32-pixel glyph.
            const Reference ref = RenderWithFreeType(path, ch, int(16 * c.scale), c.flags, c.matrix);
            ASSERT_EQ(w, ref.width) << c.mode << " " << ch;
            ASSERT_EQ(h, ref.rows);
            EXPECT_EQ(Tight(rows, w, h, pitch), ref.pixels) << c.mode << " " << c.style << " " << ch;
            // The quad is in unscaled units, so a left bearing of 2 pixels at scale 2 is expected
            // as 1. The height is negative because the quad runs down from its top edge.
            EXPECT_EQ(vert.x, float(ref.left) / c.scale);
            EXPECT_EQ(vert.y, float(ref.top) / c.scale);
            EXPECT_EQ(vert.height, -float(h) / c.scale);
            // The advance is rounded to a whole unit after unscaling. For example, 1300 at scale 2
            // is 20.3125 pixels, then 10.16, and gives 10.
            EXPECT_EQ(advance, std::floor(float(ref.advance) / 64.0f / c.scale + 0.5f));
            if (c.mode == 2)
            {
                for (uint8_t v : Tight(rows, w, h, pitch))
                    EXPECT_TRUE(v == 0 || v == 255);
            }
        }
}

TEST_F(FontEngineTest, ScaleTwoDoublesThePixelsNotTheMetrics)
{
    Font& font = WithData("DejaVuSans.ttf", 20);
    unsigned w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    int pitch = 0;
    Rectf v1, v2;
    float a1 = 0, a2 = 0;
    ASSERT_NE(font.RasterizeGlyph(w1, h1, pitch, v1, a1, 'H', 0, 1.0f, 0), nullptr);
    ASSERT_NE(font.RasterizeGlyph(w2, h2, pitch, v2, a2, 'H', 0, 2.0f, 0), nullptr);
    // Bitmap boxes grow outwards to whole pixels, so the doubled size is approximate. If 15 rows
    // became 29, the quad height would go from -15 to -14.5, within the tolerance.
    EXPECT_NEAR(double(w2), 2.0 * w1, 2.0);
    EXPECT_NEAR(double(h2), 2.0 * h1, 2.0);
    EXPECT_NEAR(v2.height, v1.height, 1.0);
    EXPECT_NEAR(a2, a1, 1.0);
}

TEST_F(FontEngineTest, ASpaceHasMetricsButNoBuffer)
{
    Font& font = WithData("DejaVuSans.ttf", 16);
    // The sizes start at 9 so that the zeros below prove they were written. Null by itself
    // therefore doesn't mean the glyph is missing: a space still reports its advance.
    unsigned w = 9, h = 9;
    int pitch = 0;
    Rectf vert;
    float advance = 0;
    EXPECT_EQ(font.RasterizeGlyph(w, h, pitch, vert, advance, ' ', 0, 1.0f, 0), nullptr);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(advance, 5.0f);
    // No face maps it, and there is no built-in font: no glyph.
    EXPECT_EQ(font.RasterizeGlyph(w, h, pitch, vert, advance, 0xE000, 0, 1.0f, 0), nullptr);
}

TEST_F(FontEngineTest, BadEmbeddedDataAndRenderingModesGiveTheirErrors)
{
    LogCapture log;
    Font& font = Dynamic({"Nothing"});
    std::vector<char> bytes = ReadFontFile(std::string(kDejaVuFolder) + "DejaVuSans.ttf");
    bytes.resize(64);
    font.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    font.LoadFontDataFaces();
    EXPECT_TRUE(log.Contains("Failed to load font from memory"));
    EXPECT_TRUE(font.m_FaceCache->IsEmpty());
    // An unknown mode is logged and then treated like mode 0, antialiased without hinting.
    EXPECT_EQ(GetFontLoadFlags(0, 7), FT_LOAD_NO_HINTING);
    EXPECT_TRUE(log.Contains("Unknown font rendering mode."));
    EXPECT_EQ(GetFontLoadFlags(0, 2), FT_LOAD_TARGET_MONO);
}

TEST_F(FontEngineTest, ReadingNewDataClosesTheFacesOverTheOldBytes)
{
    Font& font = WithData("DejaVuSans.ttf");
    ASSERT_FALSE(font.m_FaceCache->IsEmpty());
    // This font carries no embedded data, so reading its stored form replaces the DejaVu bytes
    // with nothing. Faces left open would still refer to the replaced buffer.
    Font& other = Dynamic({"Other"});
    ReadObjectBytes(WriteObjectBytes(other), font);
    EXPECT_TRUE(font.m_FaceCache->IsEmpty());
    EXPECT_TRUE(font.m_FontData.empty());
}

TEST_F(FontEngineTest, EmbeddedBoldDataServesItsFamilyAtBothStyles)
{
    Font& font = WithData("DejaVuSans-Bold.ttf");
    auto& faces = font.m_FaceCache->GetFaces();
    // The bold file is registered under its own style and also under style 0, so a plain request
    // for the family finds it too.
    EXPECT_EQ(faces.count(FontFaceKey("DejaVu Sans", 1)), 1u);
    EXPECT_EQ(faces.count(FontFaceKey("DejaVu Sans", 0)), 1u);
    // A bold face asked for bold gets no stretch: the same pixels as style 0.
    unsigned w0 = 0, h0 = 0, w1 = 0, h1 = 0;
    int p = 0;
    Rectf v;
    float a = 0;
    font.RasterizeGlyph(w0, h0, p, v, a, 'M', 0, 1.0f, 0);
    font.RasterizeGlyph(w1, h1, p, v, a, 'M', 0, 1.0f, 1);
    // A synthetic stretch of 1.25 on top of the real bold face would make the second glyph wider.
    EXPECT_EQ(w0, w1);
}
} // namespace
