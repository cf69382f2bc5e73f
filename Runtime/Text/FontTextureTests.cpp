/*
 * Checks how a dynamic font packs, resets, grows and uploads its glyph texture. The fixture
 * installs a device that keeps uploaded pixels in memory, and MakeBox can replace the rasteriser
 * with boxes whose size is set in gBoxes. A test sets the box size, makes a font through Dynamic,
 * adds glyphs or requests text, and compares the records, packing state and pixels with values
 * worked out from cell and tile sizes. The boxes and the rebuild counter are globals, so SetUp
 * puts them back before each test.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Text/FontForTests.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"

#include <map>
#include <memory>

namespace
{
// Keeps each texture's level 0 as the device last received it.
class PixelDevice : public RecordingGfxDevice
{
public:
    // cpuImage selects how the font writes glyphs: into the texture's own image, or straight to
    // the device as sub-uploads. maxTexture bounds how far the texture may grow.
    PixelDevice(int maxTexture, bool cpuImage)
        : RecordingGfxDevice(kGfxRendererNull,
                             [=](GraphicsCaps& caps)
                             {
                                 caps.maxTextureSize = maxTexture;
                                 caps.updatesTexturesThroughCpuImage = cpuImage;
                             })
    {
    }
    struct Image
    {
        int width = 0, height = 0;
        std::vector<uint8_t> pixels;
    };
    void UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int lightmapFormat, int colorSpace) override
    {
        RecordingGfxDevice::UploadTexture2D(texture, dim, data, dataSize, width, height, format, mipCount, uploadFlags,
                                            lightmapFormat, colorSpace);
        Image& image = images[texture];
        image.width = width;
        image.height = height;
        // Starts from zeros because data may be null or shorter than the image; what it does not
        // cover stays 0.
        image.pixels.assign(size_t(width) * size_t(height), 0);
        if (data != nullptr)
            std::copy(data, data + std::min(dataSize, image.pixels.size()), image.pixels.begin());
    }
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override
    {
        RecordingGfxDevice::UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format,
                                                   colorSpace);
        subUploads.push_back({x, y, width, height});
        Image& image = images[texture];
        EXPECT_EQ(dataSize, size_t(width) * size_t(height));
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
            {
                ASSERT_LT(x + column, image.width);
                ASSERT_LT(y + row, image.height);
                image.pixels[size_t(y + row) * size_t(image.width) + size_t(x + column)] =
                    data[size_t(row) * size_t(width) + size_t(column)];
            }
    }
    std::map<TextureID, Image> images;
    std::vector<FontPackedRect> subUploads;
};

class ScopedDevice
{
public:
    // Remembers the current device, or null if there is none, for the destructor to put back. It
    // owns neither device, so it has to go before the one it installed.
    explicit ScopedDevice(GfxDevice& device) : m_Previous(IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr)
    {
        SetGfxDevice(&device);
    }
    ~ScopedDevice() { SetGfxDevice(m_Previous); }

private:
    GfxDevice* m_Previous;
};

// Glyphs of a size a test sets, filled with a pattern of their position.
struct BoxGlyphs
{
    unsigned width = 8, height = 12;
    float advance = 7.0f;
    int calls = 0;
    std::vector<uint32_t> blank;
    // Outlives the call to MakeBox, as the font reads the pixels after it returns. The next box
    // overwrites them.
    std::vector<uint8_t> pixels;
};
BoxGlyphs gBoxes;

const uint8_t* MakeBox(Font&, unsigned& w, unsigned& h, int& pitch, Rectf& vert, float& advance, uint32_t c, int, float,
                       int)
{
    ++gBoxes.calls;
    if (std::find(gBoxes.blank.begin(), gBoxes.blank.end(), c) != gBoxes.blank.end())
    {
        w = h = 0;
        advance = 0;
        return nullptr;
    }
    w = gBoxes.width;
    h = gBoxes.height;
    pitch = int(w);
    vert = Rectf(1, float(h), float(w), -float(h));
    advance = gBoxes.advance;
    gBoxes.pixels.resize(size_t(w) * h);
    // The value depends on position and character, modulo 256, so a shifted or rotated copy can be
    // told from the right one.
    for (size_t i = 0; i < gBoxes.pixels.size(); ++i)
        gBoxes.pixels[i] = uint8_t(i + c);
    return gBoxes.pixels.data();
}

int gRebuilt = 0;
void CountRebuilt(Font&)
{
    ++gRebuilt;
}

class FontTextureTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        gBoxes = BoxGlyphs();
        gRebuilt = 0;
        SetFontTextureRebuiltHook(&CountRebuilt);
        Use(4096, false);
    }
    void TearDown() override
    {
        SetFontGlyphSourceForTests(nullptr);
        SetFontTextureRebuiltHook(nullptr);
        // The base teardown runs while the device is still installed; then the scope goes before
        // the device it points to.
        FontTest::TearDown();
        m_Scope.reset();
        m_Device.reset();
    }
    void Use(int maxTexture, bool cpuImage)
    {
        // The old device puts its capabilities back when it goes: first.
        m_Scope.reset();
        // Assigning over the old device would build the new one first, and the old one would then
        // undo the new capabilities as it goes.
        m_Device.reset();
        m_Device = std::make_unique<PixelDevice>(maxTexture, cpuImage);
        m_Scope = std::make_unique<ScopedDevice>(*m_Device);
    }
    // The texture is set before ResetCachedTexture, which fails without one. On the direct path
    // that reset uploads the zeros, so subUploads has one entry before the first glyph. Without
    // boxes the glyph source stays null and the real rasteriser runs.
    Font& Dynamic(int size = 16, bool boxes = true)
    {
        if (boxes)
            SetFontGlyphSourceForTests(&MakeBox);
        Font* font = Make<Font>();
        font->Reset();
        font->SetName("Dyn");
        Texture2D* texture = Make<Texture2D>();
        font->m_ConvertCase = kDynamicFontConvertCase;
        font->m_FontSize = size;
        font->m_FontNames = {"DejaVu Sans"};
        font->m_Texture = PPtr<Texture>(texture->GetInstanceID());
        EXPECT_TRUE(font->ResetCachedTexture());
        return *font;
    }
    static bool Request(Font& font, const std::u16string& text, int size = 0, int style = 0)
    {
        std::vector<TextFormatChange> none;
        return font.CacheFontForText(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), size, 1.0f,
                                     style, none);
    }
    static Rectf UV(Font& font, uint32_t c, int size = 0)
    {
        Rectf vert, uv;
        bool flipped = false;
        font.GetCharacterRenderInfo(c, size, 0, vert, uv, flipped);
        return uv;
    }

    std::unique_ptr<PixelDevice> m_Device;
    std::unique_ptr<ScopedDevice> m_Scope;
};

// A 100-pixel box takes a cell of 101, so one fits in a 128-pixel tile and four fill the 256 x 256
// texture. The fifth glyph finds no tile left.
TEST_F(FontTextureTest, ASize16FontFillsFourTilesInOrder)
{
    gBoxes.width = gBoxes.height = 100;
    Font& font = Dynamic(16);
    EXPECT_EQ(font.m_PackingTileSize, 128u);
    const int expected[][2] = {{0, 0}, {128, 0}, {0, 128}, {128, 128}};
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(font.AddCharacterToTexture('A' + uint32_t(i), 0, 1.0f, 0)) << i;
        const Rectf uv = UV(font, 'A' + uint32_t(i));
        // Multiplying by the texture's 256 gives pixels. y is the glyph's bottom edge, hence the
        // added 100 and the negative height.
        EXPECT_EQ(uv.x * 256.0f, float(expected[i][0])) << i;
        EXPECT_EQ(uv.y * 256.0f, float(expected[i][1] + 100)) << i;
        EXPECT_EQ(uv.height * 256.0f, -100.0f);
    }
    EXPECT_EQ(font.m_PackingTileIndex, 3u);
    EXPECT_FALSE(font.AddCharacterToTexture('E', 0, 1.0f, 0));
}

TEST_F(FontTextureTest, WideGlyphsAreStoredRotated)
{
    Font& font = Dynamic();
    gBoxes.width = 20;
    gBoxes.height = 10;
    ASSERT_TRUE(font.AddCharacterToTexture('W', 0, 1.0f, 0));
    const std::vector<uint8_t> source = gBoxes.pixels;
    ASSERT_EQ(m_Device->subUploads.size(), 2u);
    const FontPackedRect up = m_Device->subUploads.back();
    EXPECT_EQ(up.width, 10);
    EXPECT_EQ(up.height, 20);
    Rectf vert, uv;
    bool flipped = false;
    font.GetCharacterRenderInfo('W', 0, 0, vert, uv, flipped);
    EXPECT_TRUE(flipped);
    const PixelDevice::Image& image = m_Device->images.begin()->second;
    // Pixel (x, y) of the 20 x 10 box belongs in row 19 - x, column 9 - y of the stored one. The
    // 256 is the texture's width.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(image.pixels[size_t(up.y + (20 - 1 - x)) * 256 + size_t(up.x + (10 - 1 - y))],
                      source[size_t(y) * 20 + size_t(x)]);
    gBoxes.width = gBoxes.height = 10;
    ASSERT_TRUE(font.AddCharacterToTexture('S', 0, 1.0f, 0));
    font.GetCharacterRenderInfo('S', 0, 0, vert, uv, flipped);
    EXPECT_FALSE(flipped);
}

TEST_F(FontTextureTest, CellsKeepTheirSpacingAndSlideTowardsTheCorner)
{
    Font& font = Dynamic();
    ASSERT_TRUE(font.AddCharacterToTexture('a', 0, 1.0f, 0));
    ASSERT_EQ(font.m_PackedRects.size(), 1u);
    EXPECT_EQ(font.m_PackedRects[0].x, 0);
    EXPECT_EQ(font.m_PackedRects[0].width, 9);
    EXPECT_EQ(font.m_PackedRects[0].height, 13);
    std::vector<std::pair<int, int>> candidates;
    for (const FontPackingPoint& p : font.m_PackingCandidates)
        candidates.push_back({p.x, p.y});
    // The origin is used up; in its place stand the points right of and below the 9 x 13 cell.
    EXPECT_EQ(candidates, (std::vector<std::pair<int, int>>{{9, 0}, {0, 13}}));

    // Leaves (5, 0) as the single candidate, with the cursor set again after the clear. The cell
    // slides left to 1, since the packer does not try 0.
    font.ResetPackingState();
    font.m_PackingCandidates.clear();
    font.m_PackingCursor = font.m_PackingCandidates.insert(FontPackingPoint{5, 0}).first;
    ASSERT_TRUE(font.AddCharacterToTexture('b', 0, 1.0f, 0));
    EXPECT_EQ(font.m_PackedRects.back().x, 1);

    // Padding grows the glyph's boxes on every side.
    font.m_CharacterPadding = 2;
    // Padding 2 adds 4 to both sizes: width 8 becomes 12, height -12 becomes -16, and x moves from
    // 1 to -1. The uv width is 12 too, as it leaves the spacing out.
    ASSERT_TRUE(font.AddCharacterToTexture('c', 0, 1.0f, 0));
    Rectf vert, uv;
    bool flipped = false;
    font.GetCharacterRenderInfo('c', 0, 0, vert, uv, flipped);
    EXPECT_EQ(vert.x, -1.0f);
    EXPECT_EQ(vert.width, 12.0f);
    EXPECT_EQ(vert.height, -16.0f);
    EXPECT_EQ(uv.width * 256.0f, 12.0f);
}

// A stored padding or spacing near 2^31 overflowed the cell's size, and a
// negative padding wrote the glyph before the texture's first pixel: each is
// replaced by its nearest bound with one message, and the glyph still packs
// (or is refused as too large) without harm.
TEST_F(FontTextureTest, StoredPaddingAndSpacingOutOfRangeAreBoundedWithAMessage)
{
    // A value bounded to 4096 makes the cell larger than the 128-pixel tile, so those cases do not
    // pack; one bounded to 0 does.
    struct Case
    {
        int32_t padding, spacing;
        int32_t expectPadding, expectSpacing;
        const char* message;
        bool packs;
    } cases[] = {
        {2, 1, 2, 1, nullptr, true},
        {2147483000, 1, 4096, 1,
         "Font Dyn has a character padding of 2147483000; it must lie in [0, 4096], so 4096 is used", false},
        {0, 2147483647, 0, 4096,
         "Font Dyn has a character spacing of 2147483647; it must lie in [0, 4096], so 4096 is used", false},
        {-5, 1, 0, 1, "Font Dyn has a character padding of -5; it must lie in [0, 4096], so 0 is used", true},
        {1, -2147483647 - 1, 1, 0,
         "Font Dyn has a character spacing of -2147483648; it must lie in [0, 4096], so 0 is used", true},
    };
    for (const Case& c : cases)
    {
        Font& font = Dynamic(16);
        font.m_CharacterPadding = c.padding;
        font.m_CharacterSpacing = c.spacing;
        LogCapture log;
        EXPECT_EQ(font.AddCharacterToTexture('A', 0, 1.0f, 0), c.packs) << c.padding << " " << c.spacing;
        // The first call wrote the bounded value back to the font, so this one adds no message.
        EXPECT_EQ(font.AddCharacterToTexture('B', 0, 1.0f, 0), c.packs) << c.padding << " " << c.spacing;
        EXPECT_EQ(font.m_CharacterPadding, c.expectPadding);
        EXPECT_EQ(font.m_CharacterSpacing, c.expectSpacing);
        EXPECT_EQ(log.Count(), c.message != nullptr ? 1u : 0u) << c.padding << " " << c.spacing;
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
        }
        for (const FontPackedRect& r : font.m_PackedRects)
        {
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(int64_t(r.x) + r.width, int64_t(font.m_PackingTileSize));
        }
    }
}

TEST_F(FontTextureTest, RequestsAreNormalisedAndControlCharactersSkipped)
{
    Font& font = Dynamic(16);
    // The tab never reaches the glyph source, so one call is counted. Size 600 is cut to 500.
    ASSERT_TRUE(Request(font, u"\tA", 600));
    EXPECT_EQ(gBoxes.calls, 1);
    ASSERT_EQ(font.m_CharacterRects.size(), 1u);
    EXPECT_EQ(font.m_CharacterRects[0].size, 500);
    ASSERT_TRUE(Request(font, u"B", 16));
    EXPECT_EQ(font.m_CharacterRects[1].size, 0);
    EXPECT_TRUE(font.HasCharacterInTexture('B', 0, 0));
    // Rich-text sizes and styles choose the glyphs.
    std::u16string text = u"<size=30><b>C</b></size>";
    std::vector<TextFormatChange> changes;
    ParseRichTextTags(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), changes);
    ASSERT_TRUE(
        font.CacheFontForText(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, 1.0f, 0, changes));
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(font.HasCharacterInTexture('C', 30, 1));
    // The letters of the tags themselves are skipped, not cached.
    EXPECT_FALSE(font.HasCharacterInTexture('s', 30, 1));
}

TEST_F(FontTextureTest, AnUnproducibleASCIIGlyphIsPackedOnce)
{
    Font& font = Dynamic();
    gBoxes.blank = {'Z'};
    // The first request records the empty glyph, so the second finds it and does not rasterise it
    // again.
    ASSERT_TRUE(Request(font, u"Z"));
    ASSERT_TRUE(Request(font, u"Z"));
    EXPECT_EQ(gBoxes.calls, 1);
    EXPECT_EQ(font.m_CharacterRects.size(), 1u);
}

TEST_F(FontTextureTest, CharacterIndexAtOffsetMeasuresWhatItCached)
{
    Font& font = Dynamic();
    const std::u16string text = u"abc";
    // Nothing was requested beforehand, so the call has to cache the glyphs itself. At 7 units
    // each, offset 10 lies between 7 and 14 and gives 1; 99 is past the end at 21 and gives the
    // length, 3.
    EXPECT_EQ(font.GetCharacterIndexAtOffset(reinterpret_cast<const uint16_t*>(text.data()), 3, 10.0f, 30, 0), 1);
    EXPECT_EQ(font.GetCharacterIndexAtOffset(reinterpret_cast<const uint16_t*>(text.data()), 3, 99.0f, 30, 0), 3);
}

// 60 x 60 glyphs: four to a 128-pixel tile, sixteen to a 256 x 256 texture.
std::u16string Letters(char16_t first, int count)
{
    std::u16string out;
    for (int i = 0; i < count; ++i)
        out.push_back(char16_t(first + i));
    return out;
}

TEST_F(FontTextureTest, AFullTextureIsResetAndTheFrameRequestedAgain)
{
    gBoxes.width = gBoxes.height = 60;
    Font& font = Dynamic(16);
    NextFrame();
    // Cells of 61 go two by two into each of the four 128-pixel tiles, so 16 letters fill the
    // texture exactly without a rebuild.
    ASSERT_TRUE(Request(font, Letters(u'A', 16)));
    EXPECT_EQ(font.m_CharacterRects.size(), 16u);
    EXPECT_EQ(gRebuilt, 0);
    // Next frame, two new characters: they and the frame's (none) are few,
    // so the texture is emptied but not grown.
    NextFrame();
    // The x finds no room. Two wanted characters do not exceed 0.8 * 16 = 12.8, so the size stays.
    ASSERT_TRUE(Request(font, u"xy"));
    EXPECT_EQ(font.m_TexWidth, 256u);
    EXPECT_EQ(font.m_TexHeight, 256u);
    EXPECT_EQ(font.m_CharacterRects.size(), 2u);
    EXPECT_FALSE(font.HasCharacterInTexture('A', 0, 0));
    EXPECT_EQ(gRebuilt, 1);
    // Same frame, many more: the used ones and the text exceed 0.8 of what
    // the texture held, so it grows, and the frame's glyphs come back.
    ASSERT_TRUE(Request(font, Letters(u'a', 20)));
    EXPECT_EQ(font.m_TexWidth, 256u);
    EXPECT_EQ(font.m_TexHeight, 512u);
    EXPECT_TRUE(font.HasCharacterInTexture('x', 0, 0));
    EXPECT_TRUE(font.HasCharacterInTexture('a', 0, 0));
    EXPECT_TRUE(font.HasCharacterInTexture('t', 0, 0));
    EXPECT_EQ(gRebuilt, 2);
    EXPECT_EQ(m_Device->images.begin()->second.height, 512);
}

TEST_F(FontTextureTest, GrowingPastTheDeviceMaximumFailsWithTheMessage)
{
    Use(512, false);
    gBoxes.width = gBoxes.height = 60;
    Font& font = Dynamic(16);
    NextFrame();
    LogCapture log;
    // Room goes from 16 to 32 to 64 glyphs as the texture grows to 512 x 512, which is still too
    // little. The next step, 512 x 1024, exceeds the limit.
    EXPECT_FALSE(Request(font, Letters(u'0', 100)));
    EXPECT_TRUE(log.Contains("Failed to update dynamic font (Dyn) texture; all the needed characters do not fit onto "
                             "a single texture (max size 512). Try using less text or a smaller font size."));
    EXPECT_EQ(font.m_TexWidth, 512u);
    EXPECT_EQ(font.m_TexHeight, 512u);
    // The records were dropped before the size was checked, so none survive the failure.
    EXPECT_TRUE(font.m_CharacterRects.empty());
}

TEST_F(FontTextureTest, BothUploadPathsLeaveTheSamePixels)
{
    std::vector<uint8_t> pixels[2];
    // Path 0 uploads each glyph on its own; path 1 writes into the texture's image and uploads
    // that whole, so it makes no sub-uploads.
    for (int path = 0; path < 2; ++path)
    {
        Use(4096, path == 1);
        Font& font = Dynamic(24, false);
        const std::vector<char> data = ReadFontFile(std::string(kDejaVuFolder) + "DejaVuSans.ttf");
        font.m_FontData.assign(data.data(), data.data() + data.size());
        font.LoadFontDataFaces();
        ASSERT_TRUE(Request(font, u"Hello, World! gjq"));
        ASSERT_TRUE(Request(font, u"Bold", 0, 1));
        EXPECT_EQ(m_Device->subUploads.empty(), path == 1);
        ASSERT_EQ(m_Device->images.size(), 1u);
        pixels[path] = m_Device->images.begin()->second.pixels;
        size_t lit = 0;
        for (uint8_t v : pixels[path])
            lit += v != 0;
        // Two blank textures would also be equal, so a fair number of pixels must be set.
        EXPECT_GT(lit, 200u);
    }
    EXPECT_EQ(pixels[0], pixels[1]);
}

// A device reset may lose what the device held of a font texture. The reset
// callbacks run before the reset, when an upload would be lost as well, so
// the text update of the next frame empties the texture, uploads it again and
// makes every text ask again, which brings the same pixels back; once.
TEST_F(FontTextureTest, ADeviceResetRebuildsTheTexturesAtTheNextTextUpdate)
{
    SetupTextRenderingModule();
    Font& font = Dynamic(16);
    NextFrame();
    ASSERT_TRUE(Request(font, u"AB"));
    ASSERT_EQ(m_Device->images.size(), 1u);
    std::vector<uint8_t>& onDevice = m_Device->images.begin()->second.pixels;
    const std::vector<uint8_t> before = onDevice;
    const size_t uploadsBefore = m_Device->subUploads.size();

    m_Device->ResetDynamicResources();
    // Overwrites the device's copy as a loss would; without a rebuild it could not match the
    // earlier pixels.
    std::fill(onDevice.begin(), onDevice.end(), uint8_t(0xEE));
    EXPECT_TRUE(font.HasCharacterInTexture('A', 0, 0)) << "rebuilt before the device is back";
    NextFrame();
    // This update resets the font's texture, which uploads zeros and forgets the glyphs.
    // Requesting the same text then packs them in the same places.
    gPlayerLoopCallbacks.TextRenderingUpdate();
    EXPECT_FALSE(font.HasCharacterInTexture('A', 0, 0));
    EXPECT_GT(m_Device->subUploads.size(), uploadsBefore);
    ASSERT_TRUE(Request(font, u"AB"));
    EXPECT_EQ(m_Device->images.begin()->second.pixels, before);

    // A further update without a new device reset leaves the glyphs in place.
    NextFrame();
    gPlayerLoopCallbacks.TextRenderingUpdate();
    EXPECT_TRUE(font.HasCharacterInTexture('A', 0, 0));

    // Without the module a reset leaves the fonts alone.
    CleanupTextRenderingModule();
    // The module is set up again after this reset, so the update that follows has nothing to act
    // on.
    m_Device->ResetDynamicResources();
    SetupTextRenderingModule();
    gPlayerLoopCallbacks.TextRenderingUpdate();
    EXPECT_TRUE(font.HasCharacterInTexture('A', 0, 0));
    CleanupTextRenderingModule();
}

TEST_F(FontTextureTest, StaticFontsAndFontsWithoutATextureDoNothing)
{
    Font* font = Make<Font>();
    font->Reset();
    // Three entries, so that the emptied list shows the release on the early return for a static
    // font.
    std::vector<TextFormatChange> changes(3);
    const uint16_t a = 'a';
    EXPECT_TRUE(font->CacheFontForText(&a, 1, 0, 1.0f, 0, changes));
    EXPECT_TRUE(changes.empty());
    font->m_ConvertCase = kDynamicFontConvertCase;
    // The font is dynamic now, but without a texture the reset fails, and the request with it.
    EXPECT_FALSE(font->CacheFontForText(&a, 1, 0, 1.0f, 0, changes));
    // GrowTexture passes 0 when a text used the font's own size alone; 0 has to come back as 0 for
    // the tile to keep its size.
    EXPECT_EQ(NextPowerOfTwo(0), 0u);
    EXPECT_EQ(NextPowerOfTwo(1), 1u);
    EXPECT_EQ(NextPowerOfTwo(129), 256u);
}
} // namespace
