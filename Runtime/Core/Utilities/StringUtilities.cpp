/*
 * Compares, joins, trims and splits byte strings and converts between bytes and hex text.
 * Case-insensitive functions fold both sides with the same ASCII helper, and the path and suffix
 * tests build on the simpler comparisons. Raw-pointer functions do no null checks and, unless they
 * take a length, need zero-terminated text. Both splitters drop empty pieces.
 */
#include "Runtime/Core/Utilities/StringUtilities.h"

#include "Runtime/Core/Utilities/StringHash32.h"

#include <cstring>

int StrCmp(const char* a, const char* b)
{
    // Comparing as unsigned makes bytes from 0x80 up sort after ASCII, whether or not plain char
    // is signed.
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    // Checking one side for zero is enough: if the other text ends first, the bytes differ and the
    // loop stops.
    while (*x && *x == *y)
    {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const unsigned char x = static_cast<unsigned char>(ToLowerAscii(*a));
        const unsigned char y = static_cast<unsigned char>(ToLowerAscii(*b));
        // Equal bytes that are zero mean both texts ended together, and the difference returned is
        // then 0.
        if (x != y || x == 0)
            return static_cast<int>(x) - static_cast<int>(y);
    }
}

bool BeginsWith(const char* text, const char* prefix)
{
    // A text shorter than the prefix fails at its own terminator, so nothing beyond it is read. An
    // empty prefix matches everything.
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix)
            return false;
    return true;
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (ToLowerAscii(*text) != ToLowerAscii(*prefix))
            return false;
    return true;
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    // Without this check the start of the tail would lie before the text.
    if (textLength < suffixLength)
        return false;
    // The comparison runs to the terminators, so both texts must end with a zero at exactly the
    // lengths given.
    return std::strcmp(text + textLength - suffixLength, suffix) == 0;
}

bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    return StrICmp(text + textLength - suffixLength, suffix) == 0;
}

bool EndsWith(const QueltStr& text, const char* suffix)
{
    return EndsWith(text.c_str(), text.size(), suffix, std::strlen(suffix));
}

bool PathStartsWithDirectoryNoCase(const char* path, const char* directory)
{
    const size_t dirLength = std::strlen(directory);
    if (dirLength == 0)
        return true;
    const size_t pathLength = std::strlen(path);
    if (pathLength < dirLength)
        return false;
    if (!BeginsWithCaseInsensitive(path, directory))
        return false;
    // The match must end at a directory boundary: "a/b" contains "a/b" and "a/b/c" but not "a/bc".
    // A directory that already ends in a slash supplies the boundary itself. Its last character
    // can be read because the empty directory returned earlier.
    return pathLength == dirLength || path[dirLength] == '/' || directory[dirLength - 1] == '/';
}

QueltStr Append(const char* a, const char* b)
{
    const size_t la = std::strlen(a);
    const size_t lb = std::strlen(b);
    QueltStr result;
    result.reserve(la + lb);
    result.append(a, la);
    result.append(b, lb);
    return result;
}

QueltStr AppendToString(const QueltStr& s, const char* b)
{
    QueltStr result;
    result.reserve(s.size() + std::strlen(b));
    result += s;
    result += b;
    return result;
}

QueltStr JoinWithSeparator(const QueltStr& a, const char* separator, const QueltStr& b)
{
    // With one side empty the result is just the other side, without a stray separator.
    if (a.empty() || b.empty())
        return a + b;
    QueltStr result = a;
    result += separator;
    result += b;
    return result;
}

QueltStr TrimCharacters(const QueltStr& text, const char* set)
{
    const size_t first = text.find_first_not_of(set);
    // Nothing is left to keep when the text is empty or consists only of characters from the set.
    if (first == QueltStr::npos)
        return QueltStr();
    const size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

void SplitString(const QueltStr& text, char separator, QueltStrArray& out, int maxParts)
{
    size_t start = 0;
    int pieces = 0;
    while (start < text.size())
    {
        // The last permitted piece takes the whole rest, separators included: "a,b,c" with a limit
        // of 2 gives "a" and "b,c". Zero or a negative limit means no limit. Pieces are added to
        // the caller's array, which is not cleared, and only those found by this call count.
        if (maxParts > 0 && pieces == maxParts - 1)
        {
            out.push_back(text.substr(start));
            return;
        }
        size_t end = text.find(separator, start);
        if (end == QueltStr::npos)
            end = text.size();
        if (end > start)
        {
            out.push_back(text.substr(start, end - start));
            ++pieces;
        }
        start = end + 1;
    }
}

QueltStrArray SplitCharsBySeparator(const char* text, size_t length, char separator)
{
    QueltStrArray result;
    size_t start = 0;
    // The extra turn at i == length closes the last piece. The end is tested first, so
    // text[length] is not read.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == separator)
        {
            if (i > start)
                result.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    return result;
}

void BytesToHex(const void* data, size_t count, char* out)
{
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < count; ++i)
    {
        // High nibble first, so 0x3f becomes "3f". The output needs room for 2 * count characters,
        // and no terminator is written.
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
}

QueltStr BytesToHexString(const void* data, size_t count)
{
    // The string gets its full size first because the digits are written straight into its
    // storage.
    QueltStr result(2 * count, '\0');
    BytesToHex(data, count, result.data());
    return result;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void HexToBytes(const char* chars, size_t count, void* out)
{
    unsigned char* bytes = static_cast<unsigned char*>(out);
    for (size_t i = 0; i < count; ++i)
    {
        // Not rejected: a non-digit gives a meaningless byte, as callers accept.
        const int high = HexDigitValue(chars[2 * i]);
        const int low = HexDigitValue(chars[2 * i + 1]);
        // A non-digit contributes its low four bits, so 'g' (0x67) counts as 7 and the value still
        // fits a nibble.
        const unsigned h = high < 0 ? static_cast<unsigned char>(chars[2 * i]) & 15u : unsigned(high);
        const unsigned l = low < 0 ? static_cast<unsigned char>(chars[2 * i + 1]) & 15u : unsigned(low);
        bytes[i] = static_cast<unsigned char>(h << 4 | l);
    }
}

uint32_t ComputeStringHash(const char* text)
{
    // The same hash as the 32-bit string hash (sign-extended bytes, then the
    // finishing mix).
    return ComputeStringHash32(text);
}
