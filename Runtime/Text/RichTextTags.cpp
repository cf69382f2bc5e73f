/*
 * Finds rich-text tags in UTF-16 text and turns them into a flat list of format changes, which are
 * later replayed on a stack of formats. Parsing matches a tag, reads its value or attributes and
 * records where it starts and how many code units it covers. The list is all or nothing: if the
 * tags do not nest properly, it is emptied. To use it, start from InitTextFormatStack and apply
 * the changes in text order, since an opening change pushes a format and a closing one pops it.
 */
#include "Runtime/Text/RichTextTags.h"

#include "Runtime/Core/Math/ColorNames.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
// The position in this table is the tag's number everywhere: the flags table, the enum and the
// cases 6 to 9 for quad attributes all depend on this order.
const char* const kTagNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
const int kTagCount = int(sizeof(kTagNames) / sizeof(kTagNames[0]));
const int32_t kTagFlags[kTagCount] = {
    kFormatBold, kFormatItalic, kFormatColor, kFormatSize, kFormatMaterial, kFormatImage, 0, 0, 0, 0};
enum
{
    kTagB,
    kTagI,
    kTagColor,
    kTagSize,
    kTagMaterial,
    kTagQuad,
};

// Only A to Z are changed, so <B> and <b> match the same entry.
char Fold(uint16_t unit)
{
    char c = char(unit & 0xFF);
    if (c >= 'A' && c <= 'Z')
        c = char(c + 32);
    return c;
}

// The length of the table name at `at` when it matches there, else 0.
int MatchName(const uint16_t* text, int count, int at, int tag)
{
    const char* name = kTagNames[tag];
    int n = 0;
    // This is a prefix match: "bold" matches "b" with length 1. Callers must look at the unit
    // after the name to tell a tag from a longer word.
    for (; name[n] != 0; ++n)
        if (at + n >= count || Fold(text[at + n]) != name[n])
            return 0;
    return n;
}

std::string ToString(const std::vector<char>& value)
{
    return std::string(value.begin(), value.end());
}
} // namespace

// Returns the tag's table index, or -1. On a match, position moves to the unit just after the
// name, so "<size=20>" at 0 leaves it at 5, on the '='. Without a match position is unchanged,
// though closing may have been written.
int MatchRichTextTag(const uint16_t* text, int count, int& position, bool& closing)
{
    int at = position;
    // A '<' in the last place cannot start a tag, and ruling it out here makes the read after the
    // increment stay within the text.
    if (at >= count - 1 || text[at] != '<')
        return -1;
    ++at;
    closing = text[at] == '/';
    if (closing)
        ++at;
    for (int tag = 0; tag < kTagCount; ++tag)
    {
        const int length = MatchName(text, count, at, tag);
        if (length == 0)
            continue;
        const int after = at + length;
        if (after >= count)
            continue;
        const uint16_t next = text[after];
        // Closing tags take no value, so "</color=red>" is not a tag. A blank after the name is
        // accepted for quad alone, whose attributes follow it.
        if ((next == '=' && !closing) || (next == ' ' && tag == kTagQuad) || next == '>')
        {
            position = after;
            return tag;
        }
    }
    return -1;
}

// Leaves position on the unit that ended the value, or at count when the text ran out. Without an
// '=' the value is empty and position stays put.
std::vector<char> ReadRichTextTagValue(const uint16_t* text, int count, int& position, bool stopAtBlanks)
{
    std::vector<char> value;
    if (position >= count || text[position] != '=')
        return value;
    ++position;
    while (position < count && text[position] != '>' && !(stopAtBlanks && text[position] == ' '))
        value.push_back(char(text[position++] & 0xFF));
    // One pair of matching quotes is dropped, so 'red' in quotes becomes red. A value of just two
    // quotes is kept as it is.
    if (value.size() > 2 && (value.front() == '\'' || value.front() == '"') && value.front() == value.back())
        value = std::vector<char>(value.begin() + 1, value.end() - 1);
    return value;
}

void ParseQuadTagAttributes(const uint16_t* text, int count, int& position, TextFormatChange& record)
{
    while (position < count && text[position] != '>')
    {
        int tag = -1, length = 0;
        // Stops at the first name followed by '=', before length is overwritten, so length still
        // belongs to the tag found.
        for (int t = 0; t < kTagCount && tag < 0; ++t)
        {
            length = MatchName(text, count, position, t);
            if (length != 0 && position + length < count && text[position + length] == '=')
                tag = t;
        }
        // Blanks and unknown words are passed one unit at a time. Each round moves position
        // forward, which is what ends the loop.
        if (tag < 0)
        {
            ++position;
            continue;
        }
        // Puts position on the '=', where the value reader expects it.
        position += length;
        const std::string value = ToString(ReadRichTextTagValue(text, count, position, true));
        switch (tag)
        {
        case kTagColor:
            record.flags |= kFormatColor;
            if (!ParseHtmlColor(value, record.color))
                record.color = ColorRGBA32(255, 255, 255, 255);
            break;
        case kTagSize:
            record.flags |= kFormatSize;
            record.size = std::atoi(value.c_str());
            break;
        case kTagMaterial:
            record.flags |= kFormatMaterial;
            record.material = std::atoi(value.c_str());
            break;
        case 6:
        case 7:
        case 8:
        case 9:
        {
            // In table order: width is tag 8, so index 2 picks imageWidth. Text that is not a
            // number leaves the target as it was.
            float* target[] = {&record.imageX, &record.imageY, &record.imageWidth, &record.imageHeight};
            std::sscanf(value.c_str(), "%f", target[tag - 6]);
            break;
        }
        default:
            break;
        }
    }
}

// Each closer must match the latest tag still open. In <b><i></b></i> the closing b meets an open
// i and the check fails, as it does when a tag is left open at the end.
bool ValidateRichTextNesting(const std::vector<TextFormatChange>& changes)
{
    std::vector<int32_t> open;
    for (const TextFormatChange& change : changes)
    {
        if ((change.flags & kFormatClosing) == 0)
        {
            open.push_back(change.flags);
            continue;
        }
        if (open.empty() || open.back() != (change.flags & ~kFormatClosing))
            return false;
        open.pop_back();
    }
    return open.empty();
}

void ParseRichTextTags(const uint16_t* text, int count, std::vector<TextFormatChange>& out)
{
    out.clear();
    for (int i = 0; i < count; ++i)
    {
        // A copy, so that a failed match leaves i alone and the next unit is tried.
        int position = i;
        bool closing = false;
        const int tag = MatchRichTextTag(text, count, position, closing);
        if (tag < 0)
            continue;
        TextFormatChange record;
        record.start = i;
        record.flags = kTagFlags[tag] | (closing ? kFormatClosing : 0);
        if (!closing)
        {
            if (tag == kTagColor)
            {
                const std::string value = ToString(ReadRichTextTagValue(text, count, position, false));
                if (!ParseHtmlColor(value, record.color))
                    record.color = ColorRGBA32(255, 255, 255, 255);
            }
            else if (tag == kTagSize || tag == kTagMaterial)
            {
                const int value = std::atoi(ToString(ReadRichTextTagValue(text, count, position, false)).c_str());
                (tag == kTagSize ? record.size : record.material) = value;
            }
            else if (tag == kTagQuad)
            {
                ParseQuadTagAttributes(text, count, position, record);
            }
        }
        // A tag that runs to the end of the text covers its last character.
        if (position >= count)
            position = count - 1;
        // Counts the closing '>': "<b>" at 0 ends at position 2 and has length 3.
        record.length = position - record.start + 1;
        out.push_back(record);
        if (tag == kTagQuad)
        {
            // A quad has no closing tag in the text, so it gets one of length zero. Copying the
            // record keeps the flags its attributes added, without which the nesting check would
            // not pair the two.
            TextFormatChange closer = record;
            closer.length = 0;
            closer.flags |= kFormatClosing;
            out.push_back(closer);
        }
        // Resumes on the tag's last unit; the loop's increment then steps past it.
        i = position;
    }
    if (!ValidateRichTextNesting(out))
        out.clear();
}

std::vector<TextFormat> InitTextFormatStack(const ColorRGBA32& color, int size, int style)
{
    TextFormat first;
    first.style = style;
    first.color = color;
    first.size = size;
    return std::vector<TextFormat>(1, first);
}

// For a list that passed the nesting check, each pop removes what its opener pushed, so the base
// format stays at the bottom.
void ApplyTextFormatChange(std::vector<TextFormat>& stack, const TextFormatChange& change)
{
    if (change.flags & kFormatClosing)
    {
        if (!stack.empty())
            stack.pop_back();
        return;
    }
    TextFormat next = stack.empty() ? TextFormat() : stack.back();
    // Styles add up, so bold inside italic gives both. The flags go into style unchanged, so their
    // values must be the style bits themselves. Colour, size and material replace the inherited
    // value instead.
    next.style |= change.flags & (kFormatBold | kFormatItalic);
    if (change.flags & kFormatColor)
        next.color = change.color;
    if (change.flags & kFormatSize)
        next.size = change.size;
    if (change.flags & kFormatMaterial)
        next.material = change.material;
    // Pushed even when nothing differs from the format below, since the matching closer will pop
    // one entry regardless.
    stack.push_back(next);
}
