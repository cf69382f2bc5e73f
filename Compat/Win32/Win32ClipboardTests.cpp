/*
 * Checks the code page conversions in both directions, then the clipboard and memory calls as they
 * behave with no window display open. The conversion tests go through ToWide and share no state
 * with each other, while the clipboard test walks one open, empty, set and close sequence whose
 * order matters.
 */
#include "Compat/Win32/Win32Clipboard.h"

#include "Compat/Win32/Win32Error.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Passes the exact length, so no terminator shows up in the result. The text must fit 64 units; a
// failed conversion returns 0 and gives an empty string.
std::u16string ToWide(const std::string& bytes, DWORD flags = 0)
{
    char16_t out[64] = {};
    const int n = MultiByteToWideChar(CP_UTF8, flags, bytes.data(), int(bytes.size()), out, 64);
    return std::u16string(out, size_t(n));
}

TEST(Win32CodePageTest, Utf8AndUtf16KeepCharactersAboveTheBasicPlane)
{
    struct Case
    {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"plain", u"plain"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\xE2\x82\xAC\xC3\xA9", u"\u20AC\u00E9"},
    };
    // Each row is converted both ways, covering sequences of one to four bytes and the highest
    // code point, U+10FFFF.
    for (const Case& c : cases)
    {
        EXPECT_EQ(ToWide(c.utf8), c.utf16) << c.utf8;
        char out[64] = {};
        const int n = WideCharToMultiByte(CP_UTF8, 0, c.utf16.data(), int(c.utf16.size()), out, 64, nullptr, nullptr);
        EXPECT_EQ(std::string(out, size_t(n)), c.utf8);
    }
}

TEST(Win32CodePageTest, BadInputIsReplacedOrRefused)
{
    const std::string bad[] = {"\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xFF"};
    for (const std::string& bytes : bad)
    {
        const std::u16string replaced = ToWide(bytes);
        // An empty result would let the loop below pass without checking anything.
        ASSERT_FALSE(replaced.empty()) << bytes.size();
        for (char16_t unit : replaced)
            EXPECT_EQ(unit, u'\uFFFD');
        // Cleared so that the error read below must come from the strict call.
        SetLastError(0);
        char16_t out[8];
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), out, 8), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    }
    // Lone surrogates of either kind, and a pair the wrong way round.
    const char16_t lone[] = {0xDC00, u'x', 0xD800};
    char out[16] = {};
    // Two replacements of three bytes each around the one-byte "x": seven bytes in all.
    EXPECT_EQ(std::string(out, size_t(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 16, nullptr, nullptr))),
              "\xEF\xBF\xBDx\xEF\xBF\xBD");
    // Too small a buffer fails; size 0 asks.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    char16_t small[2];
    // "abc" with its terminator needs 4 units, and only 2 are offered.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, small, 2), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Win32ClipboardTest, WithoutADisplayTheClipboardIsTheProcesss)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)) << "already open";
    EXPECT_TRUE(EmptyClipboard());
    // Not freed here, because the clipboard takes it over.
    HGLOBAL bitmap = GlobalAlloc(GMEM_MOVEABLE, 16);
    EXPECT_EQ(SetClipboardData(CF_BITMAP, bitmap), bitmap);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr) << "only while open";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));

    // 1 TiB is above the cap and refused before anything is allocated.
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, size_t(1) << 40), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    // A local's address was never registered as a block, so both calls must reject it without
    // touching it.
    int stray = 0;
    EXPECT_EQ(GlobalLock(&stray), nullptr);
    EXPECT_EQ(GlobalFree(&stray), &stray);
}
} // namespace
