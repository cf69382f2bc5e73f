/*
 * Pins down the stored form of GUIStyle byte by byte and checks that each way of transferring it
 * agrees with that form. Styles are written and read back in both byte orders, described as a type
 * tree, read tolerantly from older and current layouts, and remapped with a recording functor. The
 * last test damages the name's length to see how a read copes. Where a test has to tell a stored
 * value from an untouched one, it picks values that differ from the defaults.
 */
#include "Runtime/Mono/Serialization/GUIStyle.h"

#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace TransferTesting;

namespace
{
// Builds expected data by appending the raw bytes of each value in the machine's own order. It
// adds no padding, so tests spell out alignment bytes themselves. The argument's type decides the
// size, hence the explicit casts at the calls.
struct ByteList
{
    std::vector<uint8_t> bytes;
    template <class T> ByteList& Add(T value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
        return *this;
    }
    // A stored reference takes 12 bytes: the file ID and an eight-byte path ID, here zero.
    ByteList& Reference(int32_t fileID) { return Add(fileID).Add(int64_t(0)); }
};

// The style as it was stored before it knew rich text.
struct StyleWithoutRichText
{
    // True, unlike the default in GUIStyle, so finding it set after a read proves that it came
    // from the data.
    bool m_WordWrap = true;
    static const char* GetTypeString() { return "GUIStyle"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_WordWrap, "m_WordWrap");
    }
};

// Records each ID and its flags in the order of the visits, and returns an ID that is easy to tell
// from the old one.
class AddOneHundred : public GenerateIDFunctor
{
public:
    int32_t MapInstanceID(int32_t oldInstanceID, uint32_t metaFlags) override
    {
        seen.push_back(oldInstanceID);
        flags.push_back(metaFlags);
        return oldInstanceID + 100;
    }
    std::vector<int32_t> seen;
    std::vector<uint32_t> flags;
};
} // namespace

// The total is 4 for the empty name's length, 8 * 28 = 224 for the states, 64 for the offsets, 12
// for the font, 12 for size, style and alignment, 4 for two flags and padding, 24 for clipping
// through fixed height, and 4 for the stretch flags and padding.
TEST(GUIStyle, DefaultStyleTakes348Bytes)
{
    GUIStyle style;
    ByteList expected;
    expected.Add(int32_t(0));
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        expected.Reference(0).Add(0.0f).Add(0.0f).Add(0.0f).Add(1.0f);
    for (int i = 0; i < GUIStyle::kOffsetCount * 4; ++i)
        expected.Add(int32_t(0));
    expected.Reference(0).Add(int32_t(0)).Add(int32_t(0)).Add(int32_t(0));
    // Word wrap off, rich text on, then two zero bytes of alignment.
    expected.Add(uint8_t(0)).Add(uint8_t(1)).Add(uint16_t(0));
    expected.Add(int32_t(0)).Add(int32_t(0)).Add(0.0f).Add(0.0f).Add(0.0f).Add(0.0f);
    expected.Add(uint8_t(1)).Add(uint8_t(0)).Add(uint16_t(0));
    ASSERT_EQ(expected.bytes.size(), 348u);
    EXPECT_EQ(ToVector(WriteField<false>(style)), expected.bytes);
}

TEST(GUIStyle, FontSizeAndStyleFollowTheFontWhenStored)
{
    GUIStyle style;
    style.m_Name = "Box";
    style.m_Hover.m_Background = 7;
    style.m_Padding.m_Top = 3;
    style.m_Font = 9;
    style.m_FontSize = 14;
    style.m_FontStyle = 2;
    style.m_Alignment = 4;
    // Set away from zero so that the zero found after reading shows the field was left out.
    style.m_ClipOffset = Vector2f(5, 5);
    dynamic_array<uint8_t> bytes = WriteField<false>(style);
    // Name: count 3, "Box", one padding byte.
    EXPECT_EQ(bytes.size(), 348u + 4u);
    int32_t afterFont[3];
    // Skips the name (4 + 3 + 1 = 8), the states (224), the offsets (64) and the font reference
    // (12), which lands on byte 308, where the font size begins.
    std::memcpy(afterFont, bytes.data() + 8 + 8 * 28 + 64 + 12, 12);
    EXPECT_EQ(afterFont[0], 14);
    EXPECT_EQ(afterFont[1], 2);
    EXPECT_EQ(afterFont[2], 4);

    for (int swapped = 0; swapped < 2; ++swapped)
    {
        dynamic_array<uint8_t> data = swapped ? WriteField<true>(style) : WriteField<false>(style);
        GUIStyle back;
        if (swapped)
            ReadField<true>(data, back);
        else
            ReadField<false>(data, back);
        EXPECT_EQ(back.m_Name, "Box");
        EXPECT_EQ(back.m_Hover.m_Background, 7);
        EXPECT_EQ(back.m_Padding.m_Top, 3);
        EXPECT_EQ(back.m_Font, 9);
        EXPECT_EQ(back.m_FontSize, 14);
        EXPECT_EQ(back.m_FontStyle, 2);
        EXPECT_EQ(back.m_Alignment, 4);
        EXPECT_TRUE(back.m_RichText);
        // Never stored.
        EXPECT_EQ(back.m_ClipOffset.x, 0.0f);
    }
}

TEST(GUIStyle, TypeTree)
{
    GUIStyle style;
    TypeTree tree;
    BuildFieldTree(tree, style);
    auto node = [&](const char* path) { return FindChildByPath(tree.Root(), path); };
    EXPECT_STREQ(node("value").Type(), "GUIStyle");
    EXPECT_EQ(node("value").GetNode().m_Version, 1);
    EXPECT_STREQ(node("value.m_Name").Type(), "string");
    EXPECT_NE(node("value.m_Name").GetNode().m_MetaFlag & kAlignAfterFlag, 0u);
    // The character array carries its own alignment flag, apart from the one on the string above
    // it, which comes from the Align call in Transfer.
    EXPECT_EQ(node("value.m_Name.Array").GetNode().m_MetaFlag, uint32_t(kAlignAfterFlag | kHideInEditorMask));
    EXPECT_STREQ(node("value.m_OnFocused").Type(), "GUIStyleState");
    EXPECT_STREQ(node("value.m_Normal.m_Background").Type(), "PPtr<Texture2D>");
    EXPECT_EQ(node("value.m_Normal.m_Background.m_PathID").GetNode().m_ByteSize, 8);
    EXPECT_STREQ(node("value.m_Normal.m_TextColor").Type(), "ColorRGBA");
    EXPECT_STREQ(node("value.m_Overflow").Type(), "RectOffset");
    EXPECT_EQ(node("value.m_Overflow.m_Bottom").GetNode().m_ByteSize, 4);
    EXPECT_STREQ(node("value.m_Font").Type(), "PPtr<Font>");
    EXPECT_EQ(node("value.m_WordWrap").GetNode().m_ByteSize, 1);
    // No flag here: one Align call covers both booleans and marks only the second.
    EXPECT_EQ(node("value.m_WordWrap").GetNode().m_MetaFlag, 0u);
    EXPECT_EQ(node("value.m_RichText").GetNode().m_MetaFlag, uint32_t(kAlignAfterFlag));
    EXPECT_EQ(node("value.m_StretchHeight").GetNode().m_MetaFlag, uint32_t(kAlignAfterFlag));
    EXPECT_STREQ(node("value.m_ContentOffset").Type(), "Vector2f");
    EXPECT_TRUE(node("value.m_ClipOffset").IsNull());
    // The font's size follows the font.
    EXPECT_STREQ(node("value.m_Font").Next().Name(), "m_FontSize");
}

TEST(GUIStyle, TolerantReadKeepsDefaultsOfMissingMembers)
{
    StyleWithoutRichText old;
    TypeTree tree;
    BuildFieldTree(tree, old);
    // The stream holds just the word-wrap field, so the tree built from the old type is what tells
    // the reader which members exist.
    dynamic_array<uint8_t> bytes = WriteField<false>(old);
    GUIStyle style;
    SafeReadField(tree, bytes, style);
    EXPECT_TRUE(style.m_WordWrap);
    // Absent from the data, so these keep the values the constructor gave them.
    EXPECT_TRUE(style.m_RichText);
    EXPECT_TRUE(style.m_StretchWidth);
    EXPECT_EQ(style.m_Normal.m_TextColor.a, 1.0f);
}

TEST(GUIStyle, TolerantReadOfItsOwnForm)
{
    GUIStyle style;
    style.m_Name = "Label";
    style.m_Active.m_TextColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.0f);
    // A negative value shows that the sign survives the tolerant read.
    style.m_Margin.m_Right = -2;
    style.m_RichText = false;
    style.m_ContentOffset = Vector2f(1.5f, 2.5f);
    style.m_FixedHeight = 20.0f;
    TypeTree tree;
    BuildFieldTree(tree, style);
    for (int swapped = 0; swapped < 2; ++swapped)
    {
        dynamic_array<uint8_t> bytes = swapped ? WriteField<true>(style) : WriteField<false>(style);
        GUIStyle back;
        // The same tree describes both byte orders; the flag alone tells the reader to swap.
        SafeReadField(tree, bytes, back, swapped ? uint32_t(kSwapEndianess) : 0u);
        EXPECT_EQ(back.m_Name, "Label");
        EXPECT_EQ(back.m_Active.m_TextColor.g, 0.25f);
        EXPECT_EQ(back.m_Margin.m_Right, -2);
        EXPECT_FALSE(back.m_RichText);
        EXPECT_EQ(back.m_ContentOffset.y, 2.5f);
        EXPECT_EQ(back.m_FixedHeight, 20.0f);
    }
}

TEST(GUIStyle, RemapVisitsBackgroundsThenFont)
{
    // The functor is called in both modes, but the IDs it returns reach the style only when
    // writesBack is true.
    for (bool writesBack : {false, true})
    {
        GUIStyle style;
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
            style.GetState(i).m_Background = i + 1;
        style.m_Font = 50;
        AddOneHundred functor;
        RemapPPtrTransfer remap(0, writesBack);
        remap.SetGenerateIDFunctor(&functor);
        // The pushed flag should arrive with each of the nine references, the eight backgrounds
        // and the font.
        remap.PushMetaFlag(0x800);
        style.TransferRemap(remap);
        remap.PopMetaFlag();
        EXPECT_EQ(functor.seen, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 50}));
        EXPECT_EQ(functor.flags, std::vector<uint32_t>(9, 0x800u));
        // Background 1 becomes 1 + 100 = 101 when written back and stays 1 otherwise.
        EXPECT_EQ(style.m_Normal.m_Background, writesBack ? 101 : 1);
        EXPECT_EQ(style.m_Font, writesBack ? 150 : 50);
    }
}

TEST(GUIStyle, NameLengthsPastTheDataReadAsEmpty)
{
    GUIStyle style;
    style.m_Name = "Box";
    const dynamic_array<uint8_t> written = WriteField<false>(style);
    // 344 bytes follow the length: one more is one past the end.
    for (int32_t length : {-1, 0x7FFFFFFF, int32_t(written.size() - 4 + 1)})
    {
        dynamic_array<uint8_t> bytes = written;
        // The name comes first in the stream, so its length is the first four bytes. Each round
        // starts from a fresh copy, leaving the rest of the data intact.
        std::memcpy(bytes.data(), &length, 4);
        LogCapture log;
        GUIStyle back;
        // Starts non-empty, so an empty name afterwards shows that the failed read cleared it
        // instead of leaving the old text.
        back.m_Name = "kept?";
        const ReadOutcome outcome = ReadField<false>(bytes, back);
        EXPECT_TRUE(outcome.outOfBounds) << length;
        EXPECT_TRUE(back.m_Name.empty()) << length;
    }
}
