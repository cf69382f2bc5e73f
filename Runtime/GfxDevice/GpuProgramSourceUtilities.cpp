/*
 * Splits shader source into the bodies of its "#ifdef symbol" blocks and the text around them, and
 * recognises uniform names that stand for arrays.
 */
#include "Runtime/GfxDevice/GpuProgramSourceUtilities.h"

#include <cstring>

namespace
{
bool IsDirectiveSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// The next "#ifdef symbol" followed by whitespace at or after from.
size_t FindDirective(const QueltStr& text, const QueltStr& directive, size_t from)
{
    for (size_t at = text.find(directive, from); at != QueltStr::npos; at = text.find(directive, at + 1))
    {
        const size_t after = at + directive.size();
        // The whitespace keeps a search for FOO from matching "#ifdef FOOBAR". A directive that
        // ends the text does not count.
        if (after < text.size() && IsDirectiveSpace(text[after]))
            return at;
    }
    return QueltStr::npos;
}
} // namespace

// Bodies are joined in order: for symbol X, "a#ifdef X b#endif c" returns " b" and leaves "a c" as
// the rest.
QueltStr ExtractPreprocessorBlock(const QueltStr& text, const char* symbol, QueltStr* outRest)
{
    QueltStr directive = "#ifdef ";
    directive += symbol;
    QueltStr result, rest;
    size_t copiedUpTo = 0;
    for (size_t at = FindDirective(text, directive, 0); at != QueltStr::npos;
         at = FindDirective(text, directive, copiedUpTo))
    {
        rest.append(text, copiedUpTo, at - copiedUpTo);
        const size_t bodyStart = at + directive.size();
        // Each "#if" before the next "#endif" opens a level.
        size_t scan = bodyStart;
        size_t bodyEnd = text.size();
        size_t blockEnd = text.size();
        for (int depth = 1; depth > 0;)
        {
            const size_t nextIf = text.find("#if", scan);
            const size_t nextEndif = text.find("#endif", scan);
            if (nextEndif == QueltStr::npos)
                break; // Unterminated: the block runs to the end.
            if (nextIf != QueltStr::npos && nextIf < nextEndif)
            {
                ++depth;
                // "#if" also matches the start of "#ifdef" and "#ifndef", so those nest too.
                scan = nextIf + 3;
                continue;
            }
            if (--depth == 0)
            {
                bodyEnd = nextEndif;
                blockEnd = nextEndif + 6;
            }
            scan = nextEndif + 6;
        }
        result.append(text, bodyStart, bodyEnd - bodyStart);
        copiedUpTo = blockEnd;
    }
    if (outRest != nullptr)
    {
        // Adds the tail after the last block, or the whole text when none matched.
        rest.append(text, copiedUpTo, QueltStr::npos);
        *outRest = rest;
    }
    return result;
}

bool IsArrayElementZeroName(const char* name, size_t length, int arraySize, bool& outIsElementZero)
{
    // Length 4 asks for at least one character before the suffix: "a[0]" counts, "[0]" alone does
    // not.
    outIsElementZero = length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    return arraySize > 1 || outIsElementZero;
}
