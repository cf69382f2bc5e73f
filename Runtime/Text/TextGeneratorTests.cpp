#include "Runtime/Text/FontForTests.h"
#include "Runtime/Text/TextGenerator.h"
#include "Tests/Support/LogCapture.h"

#include <string>

namespace
{
std::vector<int> gTriedSizes;
void RecordSize(int size)
{
    gTriedSizes.push_back(size);
}

// A bitmap font of size 10 whose line height grows with the size asked for
// (12 at 10): best fit searches over the height alone.
class TextGeneratorTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        gTriedSizes.clear();
        SetTextGeneratorSizeObserverForTests(&RecordSize);
        m_Font = Make<Font>();
        FillMonospaceTestFont(*m_Font);
    }
    void TearDown() override
    {
        SetTextGeneratorSizeObserverForTests(nullptr);
        FontTest::TearDown();
    }
    Font* m_Font = nullptr;
};

TEST_F(TextGeneratorTest, BestFitHalvesTheRangeAndKeepsTheLargestSizeThatFits)
{
    struct Case
    {
        float height;
        int fontSize, minSize, maxSize;
        int vertical, horizontal;
        std::vector<int> tried;
        int used;
    } cases[] = {
        // 1.2 x size must round to at most the height.
        {15, 14, 10, 40, 0, 1, {14, 12, 13, 12}, 12},
        {5, 14, 10, 40, 0, 1, {14, 12, 11, 10}, 10},
        {100, 14, 10, 40, 0, 1, {14, 27, 34, 37, 39, 40, 40}, 40},
        // Both overflows: best fit is ignored and the size not clamped.
        {15, 50, 10, 40, 1, 1, {50}, 50},
    };
    for (const Case& c : cases)
    {
        gTriedSizes.clear();
        NativeTextGenerator g;
        TextGenerationInputs in;
        in.fontSize = c.fontSize;
        in.bestFit = true;
        in.minSize = c.minSize;
        in.maxSize = c.maxSize;
        in.verticalOverflow = c.vertical;
        in.horizontalOverflow = c.horizontal;
        in.extents = Vector2f(200, c.height);
        LogCapture log; // the bitmap font refuses the size overrides
        PopulateTextGenerator(g, "fit", m_Font, in);
        EXPECT_TRUE(g.populated);
        EXPECT_EQ(gTriedSizes, c.tried) << c.height;
        EXPECT_EQ(g.fontSizeUsedForBestFit, c.used) << c.height;
    }
}

TEST_F(TextGeneratorTest, AnchorAndPivotPlaceTheTextYUp)
{
    m_Font->m_LineSpacing = 20.0f;
    NativeTextGenerator g;
    TextGenerationInputs in;
    in.anchor = 4;
    in.pivot = Vector2f(0.5f, 0.5f);
    in.extents = Vector2f(100, 100);
    PopulateTextGenerator(g, "ab", m_Font, in);
    ASSERT_TRUE(g.populated);
    // round(40) - 50: the line spans y from 10 down to -10.
    ASSERT_EQ(g.lines.size(), 1u);
    EXPECT_NEAR(g.lines[0].topY, 10.0f, 1e-3f);
    EXPECT_EQ(g.lines[0].height, 20);
    // Centred: "ab" is 10 wide, x from -5.
    ASSERT_EQ(g.characters.size(), 3u);
    EXPECT_NEAR(g.characters[0].cursorPos.x, -5.0f, 1e-3f);
    EXPECT_NEAR(g.characters[0].cursorPos.y, 10.0f, 1e-3f);
    EXPECT_EQ(g.characters[1].charWidth, 5.0f);
    EXPECT_EQ(g.vertexCount, 12);
    ASSERT_EQ(g.vertices.size(), 12u);
    EXPECT_NEAR(g.vertices[0].position.x, -5.0f, 1e-3f);
    EXPECT_NEAR(g.vertices[0].position.y, 10.0f, 1e-3f);
    EXPECT_NEAR(g.vertices[3].position.y, 0.0f, 1e-3f);
    // Fields the layout does not write hold the default vertex.
    EXPECT_EQ(g.vertices[0].normal.z, -1.0f);
    EXPECT_EQ(g.vertices[0].tangent.w, -1.0f);
}

TEST_F(TextGeneratorTest, OverflowModesAndBounds)
{
    struct Case
    {
        int anchor, vertical, horizontal;
        bool updateBounds;
        Vector2f extents;
        float rectX, rectY, topY;
        size_t lines;
    } cases[] = {
        // A line taller than a truncating rectangle (nothing is laid out):
        // anchor 7 placed as 1.
        {7, 0, 0, false, Vector2f(100, 10), 100.0001f, 10.0001f, 5.0f, 0},
        {1, 0, 0, false, Vector2f(100, 10), 100.0001f, 10.0001f, 5.0f, 0},
        {6, 0, 0, false, Vector2f(100, 10), 100.0001f, 10.0001f, 5.0f, 0},
        // Horizontal overflow with update bounds: the laid-out width.
        {0, 0, 1, true, Vector2f(5, 100), 15.0f, 100.0001f, 50.0f, 1},
        // Vertical overflow with update bounds: the laid-out height.
        {0, 1, 1, true, Vector2f(5, 5), 15.0f, 12.0f, 6.0f, 1},
        // Wrapping in a narrow rectangle: three lines.
        {0, 1, 0, true, Vector2f(5, 5), 5.0001f, 36.0f, 18.0f, 3},
    };
    for (const Case& c : cases)
    {
        NativeTextGenerator g;
        TextGenerationInputs in;
        in.anchor = c.anchor;
        in.verticalOverflow = c.vertical;
        in.horizontalOverflow = c.horizontal;
        in.updateBounds = c.updateBounds;
        in.extents = c.extents;
        in.pivot = Vector2f(0.5f, 0.5f);
        PopulateTextGenerator(g, "abc", m_Font, in);
        EXPECT_TRUE(g.populated);
        EXPECT_FLOAT_EQ(g.rectExtents.x, c.rectX) << c.anchor << " " << c.horizontal;
        EXPECT_FLOAT_EQ(g.rectExtents.y, c.rectY) << c.anchor << " " << c.vertical;
        ASSERT_EQ(g.characters.size(), 4u);
        EXPECT_NEAR(g.characters[0].cursorPos.y, c.topY, 1e-3f) << c.anchor << " " << c.vertical << c.horizontal;
        ASSERT_EQ(g.lines.size(), c.lines) << c.anchor;
        if (c.lines != 0)
        {
            EXPECT_NEAR(g.lines[0].topY, c.topY, 1e-3f);
        }
    }
}

TEST_F(TextGeneratorTest, EmptyTextAndNoFont)
{
    NativeTextGenerator g;
    TextGenerationInputs in;
    in.extents = Vector2f(100, 100);
    PopulateTextGenerator(g, "", m_Font, in);
    EXPECT_TRUE(g.populated);
    EXPECT_EQ(g.characters.size(), 1u);
    EXPECT_EQ(g.lines.size(), 1u);
    EXPECT_EQ(g.vertexCount, 4);

    PopulateTextGenerator(g, "abc", m_Font, in);
    ASSERT_EQ(g.vertexCount, 16);
    // A population without a font leaves nothing of the last one behind.
    PopulateTextGenerator(g, "abc", nullptr, in);
    EXPECT_FALSE(g.populated);
    EXPECT_TRUE(g.vertices.empty());
    EXPECT_TRUE(g.characters.empty());
    EXPECT_TRUE(g.lines.empty());
    EXPECT_EQ(g.vertexCount, 0);
}

TEST_F(TextGeneratorTest, LongAndMultiByteTexts)
{
    LogCapture log;
    NativeTextGenerator g;
    TextGenerationInputs in;
    in.extents = Vector2f(1e6f, 1e6f);
    in.horizontalOverflow = 1;
    in.verticalOverflow = 1;
    PopulateTextGenerator(g, std::string(100000, 'a'), m_Font, in);
    EXPECT_TRUE(log.Contains("String too long for TextMeshGenerator. Cutting off characters."));
    EXPECT_EQ(g.vertexCount, 65532);
    // Two-byte UTF-8 characters are one code unit each.
    PopulateTextGenerator(g,
                          "a\xC3\xA9"
                          "b",
                          m_Font, in);
    EXPECT_EQ(g.characters.size(), 4u);
}
} // namespace
