/*
 * Packs small known textures into atlases on a recording graphics device and checks the atlas
 * size, format, returned rectangles and copied bytes. The fixture builds inputs of one flat colour
 * or one repeated block byte, so a single sampled byte shows which texture landed where. Most
 * tests go through PackTextureAtlasSimple; the last one drives AtlasNode directly and so has to
 * free the tree itself. Where two equal textures could go in either order, the tests read the
 * placement from the rectangles before looking at the bytes.
 */
#include "Runtime/Textures/TextureAtlas.h"

#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class TextureAtlasTest : public TextureDeviceTest
{
protected:
    // Makes an RGBA32 texture and clears it through a view of image 0, level 0; the other levels
    // of a texture with mips are not written here.
    Texture2D* Filled(int width, int height, ColorRGBA32 color, int flags = 0)
    {
        Texture2D* texture = MakeTexture(width, height, kTexFormatRGBA32, flags);
        ImageReference view;
        EXPECT_TRUE(texture->GetWriteImageReference(&view, 0, 0));
        view.ClearImage(color);
        return texture;
    }
    // A DXT texture whose every block holds the byte `mark` throughout.
    Texture2D* Blocks(int size, TextureFormat format, uint8_t mark)
    {
        Texture2D* texture = MakeTexture(size, size, format);
        // The fill covers the whole raw size, so each block is the same 8 or 16 bytes and can be
        // recognised at whatever place it is copied to.
        memset(texture->GetWritableImageData(0), mark, size_t(texture->GetRawImageDataSize()));
        return texture;
    }
    // The pointer outlives the local view, so it is good only while the atlas keeps its pixel
    // storage. Only formats with a pixel size make sense here: for DXT the size is 0 and x would
    // have no effect.
    static const uint8_t* AtlasPixel(Texture2D& atlas, int x, int y)
    {
        ImageReference view;
        atlas.GetWriteImageReference(&view, 0, 0);
        return view.GetRowPtr(y) + x * GetTextureFormatBytesPerPixel(view.GetFormat());
    }
};

bool SameRect(const Rectf& a, const Rectf& b)
{
    // Exact comparison works because the expected edges are fractions such as 0.5, which floats
    // hold without rounding.
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
} // namespace

TEST_F(TextureAtlasTest, TwoSquaresSitSideBySideInTheSmallestAtlas)
{
    Texture2D* red = Filled(256, 256, ColorRGBA32(255, 0, 0, 255));
    Texture2D* blue = Filled(256, 256, ColorRGBA32(0, 0, 255, 255));
    Texture2D* atlas = Make<Texture2D>();
    Texture2D* inputs[] = {red, blue};
    Rectf rects[2];
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 2, inputs, rects, 0, false, false));
    // 2 x 65536 pixels have a square root of about 362, rounded up to 512 wide; 131072 / 512 gives
    // 256 high.
    EXPECT_EQ(atlas->GetDataWidth(), 512);
    EXPECT_EQ(atlas->GetDataHeight(), 256);
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
    const Rectf left(0, 0, 0.5f, 1), right(0.5f, 0, 0.5f, 1);
    // Either order is accepted, since the inputs have equal size.
    ASSERT_TRUE((SameRect(rects[0], left) && SameRect(rects[1], right)) ||
                (SameRect(rects[0], right) && SameRect(rects[1], left)));
    // Each texture's pixels are where its rectangle says (ARGB32 atlas).
    const int redX = rects[0].x == 0 ? 10 : 300, blueX = redX == 10 ? 300 : 10;
    // ARGB32 stores A, R, G, B in bytes 0 to 3, so byte 1 is red and byte 3 is blue. Columns 10
    // and 300 lie inside the left and right halves, split at 256.
    EXPECT_EQ(AtlasPixel(*atlas, redX, 100)[1], 255);
    EXPECT_EQ(AtlasPixel(*atlas, redX, 100)[3], 0);
    EXPECT_EQ(AtlasPixel(*atlas, blueX, 100)[3], 255);
    EXPECT_EQ(AtlasPixel(*atlas, blueX, 100)[1], 0);
}

TEST_F(TextureAtlasTest, RepeatsArePackedOnceAndNullsGetEmptyRectangles)
{
    Texture2D* a = Filled(32, 32, ColorRGBA32(1, 2, 3, 4));
    Texture2D* b = Filled(16, 16, ColorRGBA32(5, 6, 7, 8));
    Texture2D* atlas = Make<Texture2D>();
    // One texture stands at places 0, 2 and 4 with a null between, so the rectangles must follow
    // the input order and not the order of the distinct textures.
    Texture2D* inputs[] = {a, nullptr, a, b, a};
    Rectf rects[5];
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 5, inputs, rects, 0, false, false));
    EXPECT_TRUE(SameRect(rects[0], rects[2]));
    EXPECT_TRUE(SameRect(rects[0], rects[4]));
    EXPECT_TRUE(SameRect(rects[1], Rectf(0, 0, 0, 0)));
    EXPECT_FALSE(SameRect(rects[0], rects[3]));
    // 1024 + 256 pixels: the square root 35 rounds up to 64 wide, and
    // 1280 / 64 = 20 up to 32 high.
    EXPECT_EQ(atlas->GetDataWidth() * atlas->GetDataHeight(), 64 * 32);
}

TEST_F(TextureAtlasTest, DXTTexturesAreCopiedAsBlocks)
{
    Texture2D* one = Blocks(8, kTexFormatDXT1, 0x11);
    Texture2D* two = Blocks(8, kTexFormatDXT1, 0x22);
    Texture2D* atlas = Make<Texture2D>();
    Texture2D* inputs[] = {one, two};
    Rectf rects[2];
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 2, inputs, rects, 0, false, false));
    ASSERT_EQ(atlas->GetTextureFormat(), kTexFormatDXT1);
    // 128 pixels in all: the square root 11.3 rounds up to 16 wide, and 128 / 16 is 8 high, giving
    // 4 x 2 blocks.
    ASSERT_EQ(atlas->GetDataWidth(), 16);
    ASSERT_EQ(atlas->GetDataHeight(), 8);
    // Block rows of 4 blocks x 8 bytes; the left texture fills blocks 0-1 of
    // both rows.
    const uint8_t* bytes = atlas->GetImageData(0);
    const uint8_t leftMark = rects[0].x == 0 ? 0x11 : 0x22, rightMark = leftMark == 0x11 ? 0x22 : 0x11;
    for (int row = 0; row < 2; ++row)
        for (int block = 0; block < 4; ++block)
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(bytes[(row * 4 + block) * 8 + i], block < 2 ? leftMark : rightMark) << row << " " << block;

    // One DXT5 among them: a DXT5 atlas, the DXT1 blocks opaque.
    Texture2D* five = Blocks(8, kTexFormatDXT5, 0x55);
    Texture2D* mixed[] = {one, five};
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 2, mixed, rects, 0, false, false));
    ASSERT_EQ(atlas->GetTextureFormat(), kTexFormatDXT5);
    // DXT5 blocks take 16 bytes, so a texture on the right starts two blocks, or 32 bytes, into
    // the first row.
    const uint8_t* converted = atlas->GetImageData(0) + (rects[0].x == 0 ? 0 : 2 * 16);
    // A DXT5 block begins with 8 alpha bytes; all 0xFF means equal end points and index 7
    // throughout, which decodes to 255. The DXT1 colour block follows unchanged.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(converted[i], 0xFF);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(converted[i], 0x11);
}

TEST_F(TextureAtlasTest, WideTexturesAreHalvedAndLeaveTheBlockPath)
{
    Texture2D* wide = Blocks(4096, kTexFormatDXT1, 0x33);
    Texture2D* atlas = Make<Texture2D>();
    Texture2D* inputs[] = {wide};
    Rectf rects[1];
    // 4096 is halved twice to reach the maximum of 1024. The result is ARGB32 although the only
    // input is DXT1.
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 1024, 1, inputs, rects, 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 1024);
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_TRUE(SameRect(rects[0], Rectf(0, 0, 1, 1)));
}

TEST_F(TextureAtlasTest, TooLargeTexturesShrinkToThreeQuartersUntilTheyFit)
{
    // A maximum below 8 counts as 8; four 8 x 8 fit there only at 4 x 4
    // (8 -> 6 -> 4).
    std::vector<Texture2D*> inputs;
    for (int i = 0; i < 4; ++i)
        inputs.push_back(Filled(8, 8, ColorRGBA32(uint8_t(i * 60), 0, 0, 255)));
    Texture2D* atlas = Make<Texture2D>();
    Rectf rects[4];
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2, 4, inputs.data(), rects, 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 8);
    EXPECT_EQ(atlas->GetDataHeight(), 8);
    for (const Rectf& r : rects)
    {
        // Each 4 x 4 texture covers half of the 8 x 8 atlas along both axes.
        EXPECT_EQ(r.width, 0.5f);
        EXPECT_EQ(r.height, 0.5f);
    }
    // Five 4 x 4 never shrink: after 100 rounds the packing fails, quietly.
    inputs.clear();
    for (int i = 0; i < 5; ++i)
        inputs.push_back(Filled(4, 4, ColorRGBA32(0, 0, 0, 255)));
    // Five 4 x 4 textures need 80 pixels and the atlas has 64. They share one colour, so the
    // failure also depends on repeats being recognised by object, not by content.
    Rectf five[5];
    LogCapture log;
    EXPECT_FALSE(PackTextureAtlasSimple(atlas, 8, 5, inputs.data(), five, 0, false, false));
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(TextureAtlasTest, TheUploadedAtlasMadeUnreadableIsKeptForReloads)
{
    // The input has mip levels, and the last check expects the atlas to have them too.
    Texture2D* a = Filled(16, 16, ColorRGBA32(9, 9, 9, 255), kTextureInitMipMap);
    Texture2D* atlas = Make<Texture2D>();
    Texture2D* inputs[] = {a};
    Rectf rects[1];
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 1, inputs, rects, 0, true, true));
    EXPECT_TRUE(atlas->GetIsUploaded());
    EXPECT_FALSE(atlas->GetIsReadable());
    // Its pixels are gone from the CPU: a reload must not drop it.
    EXPECT_TRUE(atlas->GetIsUnreloadable());
    EXPECT_TRUE(atlas->HasMipMap());
}

TEST_F(TextureAtlasTest, NodesSplitAlongTheLongerLeftoverAndAlignBlocks)
{
    AtlasNode root{nullptr, nullptr, 0, 0, 64, 32, false};
    // The 30 x 30 rectangle leaves 34 columns to the right and 2 rows below, so the larger free
    // part is on the right and begins at 30 + 1 = 31.
    AtlasNode* first = root.Insert(30, 30, 1, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, 0);
    EXPECT_EQ(first->y, 0);
    // The right part starts after the padding.
    AtlasNode* second = root.Insert(30, 30, 1, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->x, 31);
    // A height of 40 cannot fit in a root 32 high, whatever is still free.
    EXPECT_EQ(root.Insert(40, 40, 0, false), nullptr);
    // The root is on the stack; only the nodes below it need freeing.
    root.FreeChildren();

    AtlasNode aligned{nullptr, nullptr, 0, 0, 64, 16, false};
    ASSERT_NE(aligned.Insert(6, 16, 0, true), nullptr);
    AtlasNode* next = aligned.Insert(6, 16, 0, true);
    ASSERT_NE(next, nullptr);
    // With alignment the width 6 is taken as 8, so the next rectangle begins on a 4 x 4 block
    // edge.
    EXPECT_EQ(next->x, 8);
    aligned.FreeChildren();
}
