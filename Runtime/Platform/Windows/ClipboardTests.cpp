#include "Runtime/Platform/Windows/Clipboard.h"

#include "Compat/Win32/Win32Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Puts raw bytes on the clipboard as CF_UNICODETEXT, as another program may.
void PutRaw(const void* bytes, size_t size)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (size != 0)
        std::memcpy(GlobalLock(memory), bytes, size), GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

size_t UnitsOnClipboard(std::u16string& text)
{
    text.clear();
    if (!OpenClipboard(nullptr))
        return 0;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const size_t size = data ? GlobalSize(data) : 0;
    const char16_t* p = data ? static_cast<const char16_t*>(GlobalLock(data)) : nullptr;
    for (size_t i = 0; p && i < size / 2; ++i)
        text.push_back(p[i]);
    if (p)
        GlobalUnlock(data);
    CloseClipboard();
    return size / 2;
}

TEST(ClipboardTextTest, TextRoundTripsWithCharactersAboveTheBasicPlane)
{
    const char* texts[] = {"plain", "\xF0\x9F\x98\x80 smile", "\xE2\x82\xAC\xC3\xA9", ""};
    for (const char* text : texts)
    {
        SetClipboardText(text);
        EXPECT_EQ(GetClipboardText(), text);
    }
    // The empty text is a single zero character on the clipboard.
    std::u16string units;
    SetClipboardText("");
    EXPECT_EQ(UnitsOnClipboard(units), 1u);
    EXPECT_EQ(units, std::u16string(1, u'\0'));
    // The smile is a surrogate pair there.
    SetClipboardText("\xF0\x9F\x98\x80");
    UnitsOnClipboard(units);
    EXPECT_EQ(units.substr(0, 2), u"\U0001F600");
}

TEST(ClipboardTextTest, BadTextIsReadSafely)
{
    // Up to the first zero.
    const char16_t withZero[] = u"ab\0cd";
    PutRaw(withZero, sizeof(withZero));
    EXPECT_EQ(GetClipboardText(), "ab");
    // No terminator at all, and an odd byte: read to the block's end only.
    const char16_t unterminated[] = {u'x', u'y'};
    PutRaw(unterminated, sizeof(unterminated));
    EXPECT_EQ(GetClipboardText(), "xy");
    PutRaw("z\0q", 3);
    EXPECT_EQ(GetClipboardText(), "z");
    // Not UTF-16: a lone surrogate reads as U+FFFD.
    const char16_t lone[] = {u'a', char16_t(0xDE00), 0};
    PutRaw(lone, sizeof(lone));
    EXPECT_EQ(GetClipboardText(), "a\xEF\xBF\xBD");
    // An empty block and a clipboard with only a bitmap: no text.
    PutRaw(nullptr, 0);
    EXPECT_EQ(GetClipboardText(), "");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, GlobalAlloc(GMEM_MOVEABLE, 4));
    CloseClipboard();
    EXPECT_EQ(GetClipboardText(), "");
    // Not UTF-8 on the way in: an empty text goes on.
    SetClipboardText("ok\xC0\xAF");
    std::u16string units;
    EXPECT_EQ(UnitsOnClipboard(units), 5u) << "the block keeps its size: two units a byte and one";
    EXPECT_EQ(units[0], u'\0');
    EXPECT_EQ(GetClipboardText(), "");
}

TEST(ClipboardTextTest, AClipboardHeldOpenIsLeftAlone)
{
    SetClipboardText("before");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(GetClipboardText(), "");
    SetClipboardText("during");
    CloseClipboard();
    EXPECT_EQ(GetClipboardText(), "before");
}
} // namespace
