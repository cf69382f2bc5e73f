#pragma once
// ASCII comparison, editing, splitting, hex encoding and the string hash.
// Free functions without shared state: any thread.

#include "Runtime/Core/Utilities/QueltStrArray.h"

#include <cstddef>
#include <cstdint>

// Case folding maps "A"-"Z" to "a"-"z" and leaves every other byte.
inline char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Differences of the first differing unsigned bytes; 0 when equal.
int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
inline int StrICmp(const QueltStr& a, const QueltStr& b)
{
    return StrICmp(a.c_str(), b.c_str());
}

bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
inline bool BeginsWith(const QueltStr& text, const char* prefix)
{
    return BeginsWith(text.c_str(), prefix);
}
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWith(const QueltStr& text, const char* suffix);
bool PathStartsWithDirectoryNoCase(const char* path, const char* directory);

QueltStr Append(const char* a, const char* b);
QueltStr AppendToString(const QueltStr& s, const char* b);
QueltStr JoinWithSeparator(const QueltStr& a, const char* separator, const QueltStr& b);
QueltStr TrimCharacters(const QueltStr& text, const char* set);

// Appends the non-empty pieces between separators; after maxParts - 1 pieces
// the rest (separators included) is the last piece. maxParts <= 0: no limit.
void SplitString(const QueltStr& text, char separator, QueltStrArray& out, int maxParts = 0);
QueltStrArray SplitCharsBySeparator(const char* text, size_t length, char separator);

// The value of one hex digit of either case; -1 for any other character.
int HexDigitValue(char c);
// Two lowercase hex digits per byte, no terminator.
void BytesToHex(const void* data, size_t count, char* out);
QueltStr BytesToHexString(const void* data, size_t count);
// Reads count pairs of hex digits; other characters give meaningless bytes.
void HexToBytes(const char* chars, size_t count, void* out);

uint32_t ComputeStringHash(const char* text);
