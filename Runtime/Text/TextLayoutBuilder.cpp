/*
 * Turns a text into quads, one per character, in a single pass with a moving cursor. Prepare must
 * run before Layout, because it parses the tags, caches the glyphs and sizes the arrays that
 * Layout indexes by character. Glyphs and images are written at the cursor first and tested
 * against the width afterwards, so a wrap moves quads that already exist. A line is aligned and
 * lowered when it ends, since its extent and height are not known sooner. Character i owns
 * vertices 4i to 4i+3 and entry i of the cursor, advance and line height arrays, so wraps,
 * alignment and cuts can work on character ranges.
 */
#include "Runtime/Text/TextLayoutBuilder.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cmath>

TextLayoutBuilder::TextLayoutBuilder(const uint16_t* text, int length, Font& font, const TextLayoutSettings& settings,
                                     UIVertex* vertices, int vertexCapacity)
    : m_Text(text, text + std::max(length, 0)), m_Font(font), m_Settings(settings), m_Vertices(vertices),
      m_VertexCapacity(std::max(vertexCapacity, 0))
{
    const int size = m_Settings.fontSize != 0 ? m_Settings.fontSize : m_Font.m_FontSize;
    // Rounds half up: size 15 at scale 1.5 is 22.5 and becomes 23.
    m_EffectiveSize = int(std::floor(float(size) * m_Settings.sizeScale + 0.5f));
    m_FormatStack = InitTextFormatStack(m_Settings.color, m_EffectiveSize, m_Settings.fontStyle);
}

// Rounds in device pixels, halves upwards: at density 2 a length of 12.6 becomes floor(25.7) / 2 =
// 12.5.
float TextLayoutBuilder::SnapToPixel(float v) const
{
    if (!m_Settings.pixelCorrect)
        return v;
    const float density = m_Settings.pixelDensity;
    return std::floor(v * density + 0.5f) / density;
}

// Scales the font's line spacing by the ratio of sizes: size 20 in a font of size 10 and spacing
// 12 gives 24. A zero on either side yields the plain spacing, which also avoids dividing by zero.
float TextLayoutBuilder::LineHeightForSize(int size) const
{
    if (size != 0 && m_Font.m_FontSize != 0)
        return float(std::min(size, kMaxDynamicFontSize)) * m_Font.m_LineSpacing / float(m_Font.m_FontSize);
    return m_Font.m_LineSpacing;
}

ColorRGBA32 TextLayoutBuilder::VertexColor(const ColorRGBA32& c) const
{
    if (m_Settings.colorOrder && GetGraphicsCaps().reversedVertexColorByteOrder)
        return ColorRGBA32(c.b, c.g, c.r, c.a);
    return c;
}

bool TextLayoutBuilder::Prepare()
{
    const int length = int(m_Text.size());
    if (m_Settings.richText)
        ParseRichTextTags(m_Text.data(), length, m_Changes);
    int largestMaterial = 0;
    for (TextFormatChange& change : m_Changes)
    {
        if (change.flags & kFormatSize)
        {
            // A tag size of 0 falls back to the effective size. That one already contains
            // sizeScale, so the factor appears in this branch alone.
            if (change.size != 0)
                change.size = int(float(change.size) * m_Settings.sizeTagScale * m_Settings.sizeScale);
            else
                change.size = int(float(m_EffectiveSize) * m_Settings.sizeTagScale);
        }
        if (change.flags & (kFormatMaterial | kFormatImage))
        {
            if (change.material < 0 || change.material >= kMaxTextMaterials)
            {
                WarningString(Format("Only %d materials are allowed per TextMesh.", kMaxTextMaterials).c_str());
                // The material picks one of the kMaxTextMaterials index lists, so it has to be in
                // range before Layout uses it.
                change.material = 0;
            }
            largestMaterial = std::max(largestMaterial, change.material);
        }
    }
    m_MaterialCount = largestMaterial + 1;

    {
        // The previous value is put back afterwards, not simply false, so a caller that had set
        // the flag keeps it.
        const bool saved = GetDisableImmediateDestruction();
        SetDisableImmediateDestruction(true);
        const uint16_t space = ' ';
        std::vector<TextFormatChange> none;
        m_Font.CacheFontForText(&space, 1, m_EffectiveSize, m_Settings.pixelDensity, m_Settings.fontStyle, none);
        // Layout still walks m_Changes, so the font gets a copy and nothing it does to the list
        // can reach the original.
        std::vector<TextFormatChange> copy = m_Changes;
        m_Font.CacheFontForText(m_Text.data(), length, m_EffectiveSize, m_Settings.pixelDensity, m_Settings.fontStyle,
                                copy);
        SetDisableImmediateDestruction(saved);
    }

    m_SpaceWidth = m_Font.GetCharacterWidth(' ', m_EffectiveSize, m_Settings.fontStyle);
    // A blank without width would collapse the tab stops; with 4 and a tab size of 4 they lie 16
    // apart.
    if (m_SpaceWidth == 0.0f)
        m_SpaceWidth = 4.0f;
    // A tab of no spaces would divide by zero at the tab stop: one space.
    const int tabSize = m_Settings.tabSize > 0 ? m_Settings.tabSize : 1;
    m_TabWidth = std::max(int(float(tabSize) * m_SpaceWidth), 1);

    m_BaseLineHeight = LineHeightForSize(m_EffectiveSize);
    m_LineHeight = m_BaseLineHeight;
    m_ExtraLineSpacing = (m_Settings.lineSpacing - 1.0f) * m_BaseLineHeight;

    m_CharLineHeights.clear();
    m_CursorX = m_CursorY = 0.0f;

    // Four vertices are held back for the closing line break, so a buffer of 12 takes two
    // characters.
    m_CharacterCount = std::max(std::min(length, (m_VertexCapacity - 4) / 4), 0);
    if (m_CharacterCount * 4 + 4 > 65535)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_CharacterCount = kMaxLayoutCharacters;
    }
    // Zero-filled: a tab's and an image's entries are defined below, never stale.
    m_CursorPositions.assign(size_t(m_CharacterCount) + 1, Vector2f(0.0f, 0.0f));
    m_Advances.assign(size_t(m_CharacterCount) + 1, 0.0f);
    m_CharLineHeights.reserve(size_t(m_CharacterCount) + 1);
    m_WritePosition = 0;

    // Tests the base height of the first line. A false result does not stop Layout from running,
    // as m_Fits carries it into the final answer.
    m_Fits = SnapToPixel(m_BaseLineHeight) <= m_Settings.maxHeight;
    return m_Fits;
}

bool TextLayoutBuilder::Layout()
{
    if (m_VertexCapacity < 4)
        return false;
    // Runs one step past the last character, and that step acts as a line break (10). It closes
    // the last line through BreakLine, so even empty text gets a line record, a cursor entry and a
    // quad.
    for (int i = 0; i <= m_CharacterCount; ++i)
    {
        // Takes i by reference and moves it past tag text, so the character must be read after
        // this call.
        if (!ApplyFormatChanges(i))
            return false;
        if (i > m_CharacterCount)
            break;
        const uint16_t ch = i < m_CharacterCount ? m_Text[size_t(i)] : uint16_t(10);
        // Stored before kerning is applied: a glyph kerned by -2 at cursor 5 has its entry at 5
        // but its quad at 3.
        m_CursorPositions[size_t(i)] = Vector2f(m_CursorX, m_CursorY);
        switch (ch)
        {
        case 9:
            if (!AppendTab(i))
                return false;
            break;
        case 10:
            if (!BreakLine(i))
                return m_Fits && i == m_CharacterCount;
            break;
        case 32:
            AppendSpace(i);
            break;
        default:
            if (!AppendGlyph(i, ch))
                return false;
            break;
        }
    }
    return m_Fits;
}

// The corners run clockwise from the top left, and AlignLine counts on vertex 1 being a right-hand
// one. Position, colour and uv0 are written, while the other vertex fields keep what the caller's
// buffer held. The colour comes from the top of the format stack, so the character's format
// changes must be applied first.
void TextLayoutBuilder::WriteQuad(int i, const Vector2f& tl, const Vector2f& tr, const Vector2f& br, const Vector2f& bl,
                                  const Vector2f& uvTl, const Vector2f& uvTr, const Vector2f& uvBr,
                                  const Vector2f& uvBl)
{
    const int at = 4 * i;
    if (at + 4 > m_VertexCapacity)
        return;
    const ColorRGBA32 color = VertexColor(Top().color);
    const Vector2f positions[4] = {tl, tr, br, bl};
    const Vector2f uvs[4] = {uvTl, uvTr, uvBr, uvBl};
    for (int k = 0; k < 4; ++k)
    {
        UIVertex& v = m_Vertices[at + k];
        v.position = Vector3f(positions[k].x, positions[k].y, 0.0f);
        v.color = color;
        v.uv0 = uvs[k];
    }
    m_WritePosition = std::max(m_WritePosition, at + 4);
}

// Blanks out a character with a quad of no area, which keeps the 4i numbering intact for the
// characters after it.
void TextLayoutBuilder::WriteDegenerate(int i)
{
    const Vector2f c(m_CursorX, m_CursorY), zero(0.0f, 0.0f);
    WriteQuad(i, c, c, c, c, zero, zero, zero, zero);
}

// Character 1 gives 5, 6, 4 and 6, 7, 4. The narrowing to 16 bits loses nothing because Prepare
// caps the character count.
void TextLayoutBuilder::AddIndices(int i, int material)
{
    const uint16_t base = uint16_t(4 * i);
    std::vector<uint16_t>& list = m_Indices[material];
    const uint16_t quad[6] = {uint16_t(base + 1), uint16_t(base + 2), base,
                              uint16_t(base + 2), uint16_t(base + 3), base};
    list.insert(list.end(), quad, quad + 6);
}

// Consumes the changes that start at or before i and steps i over their tag text. An opening image
// tag draws its quad in the tag's first character, and the remaining tag characters become
// degenerate. Returns false when the image forced a wrap that had no room below.
bool TextLayoutBuilder::ApplyFormatChanges(int& i)
{
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].start <= i &&
           m_Changes[m_NextChange].start < m_CharacterCount)
    {
        const TextFormatChange& change = m_Changes[m_NextChange++];
        const int end = i + change.length;
        ApplyTextFormatChange(m_FormatStack, change);
        if ((change.flags & kFormatImage) != 0 && (change.flags & kFormatClosing) == 0 && i < m_CharacterCount)
        {
            const TextFormat& top = Top();
            float s = SnapToPixel(float(top.size));
            if (s == 0.0f)
                s = SnapToPixel(m_Font.m_FontSize != 0 ? float(m_Font.m_FontSize) : m_Font.m_Ascent);
            // With size 10 and ascent 8 the baseline lies 2 below the cursor, so an image 20 tall
            // spans -18 to 2 until LowerCharacters moves the line.
            const float baseline = SnapToPixel(float(m_Font.m_FontSize) - m_Font.m_Ascent) + m_CursorY;
            // The stack keeps size, colour and material; the rectangle is the tag's own.
            const float ix = change.imageX, iy = change.imageY, iw = change.imageWidth, ih = change.imageHeight;
            // The width follows from the tag's aspect ratio: 0.5 by 1 at size 20 is 10 wide. A
            // zero height gives no width instead of a division by zero.
            const float w = ih != 0.0f ? SnapToPixel(iw / ih * s) : 0.0f;
            const float x = m_CursorX;
            // The image's character sits where the cursor stood before it.
            m_CursorPositions[size_t(i)] = Vector2f(m_CursorX, m_CursorY);
            WriteQuad(i, Vector2f(x, baseline - s), Vector2f(x + w, baseline - s), Vector2f(x + w, baseline),
                      Vector2f(x, baseline), Vector2f(ix, iy + ih), Vector2f(ix + iw, iy + ih), Vector2f(ix + iw, iy),
                      Vector2f(ix, iy));
            AddIndices(i, std::clamp(top.material, 0, kMaxTextMaterials - 1));
            const int ts = int(s);
            const float h = ts != 0 && m_Font.m_FontSize != 0 ? float(std::min(ts, kMaxDynamicFontSize)) *
                                                                    m_Font.m_LineSpacing / float(m_Font.m_FontSize)
                                                              : m_Font.m_LineSpacing;
            m_LineHeight = std::max(m_LineHeight, h);
            m_CharLineHeights.push_back(h);
            m_Advances[size_t(i)] = w;
            // The first item after blanks opens a new word. This must precede the width test, or
            // WrapLine would also carry down the word before the blanks.
            if (m_SpaceRun > 0)
            {
                m_SpaceRun = 0;
                m_WordStart = i;
                m_WordStartX = m_CursorX;
            }
            if (m_Settings.maxWidth > 0.0f && m_CursorX + w > m_Settings.maxWidth)
            {
                if (!WrapLine(i))
                    return false;
            }
            ++i;
            // The next glyph then looks up a pair with 0 and is not kerned against the letter in
            // front of the image.
            m_PreviousChar = 0;
            m_LineWidth += w;
            m_WordWidth += w;
            m_CursorX += w;
        }
        while (i < end && i < m_CharacterCount)
        {
            WriteDegenerate(i);
            m_CharLineHeights.push_back(0.0f);
            m_CursorPositions[size_t(i)] = Vector2f(m_CursorX, m_CursorY);
            m_Advances[size_t(i)] = 0.0f;
            ++i;
        }
    }
    // This entry belongs to the character i now stands on. With the pushes above, the array holds
    // one entry per character, which AppendGlyph and WrapLine need when they index it.
    m_CharLineHeights.push_back(LineHeightForSize(Top().size));
    return true;
}

bool TextLayoutBuilder::AppendGlyph(int i, uint16_t ch)
{
    const TextFormat& top = Top();
    Rectf vert, uv;
    bool flipped = false;
    m_Font.GetCharacterRenderInfo(ch, top.size, top.style, vert, uv, flipped);
    const float a = SnapToPixel(m_Font.GetCharacterWidth(ch, top.size, top.style));
    m_Advances[size_t(i)] = a;
    // A glyph without width gets a flat quad as wide as its advance, so alignment by geometry
    // still sees its extent.
    if (vert.width == 0.0f)
    {
        vert.width = a;
        vert.height = 0.0f;
    }
    // Font rectangles have y up and layout has y down: y 0 with height -10 becomes top 0 and
    // bottom 10.
    const float topY = SnapToPixel(-vert.y);
    const float bottomY = SnapToPixel(-(vert.y + vert.height));
    const float left = SnapToPixel(vert.x);
    const float right = SnapToPixel(vert.x + vert.width);

    // Scaled by the fractional ratio of sizes; a font without a size has no
    // reference for its kerning values.
    if (!m_Font.m_KerningValues.empty() && m_PreviousChar != -1 && m_Font.m_FontSize != 0)
    {
        const auto found = m_Font.m_KerningValues.find(Font::KerningPair(uint16_t(m_PreviousChar), ch));
        if (found != m_Font.m_KerningValues.end())
        {
            float k = found->second;
            if (m_EffectiveSize != 0)
                k *= float(top.size) / float(m_Font.m_FontSize);
            k = SnapToPixel(k);
            m_CursorX += k;
            m_LineWidth += k;
            m_WordWidth += k;
        }
    }

    const float X = m_CursorX, Y = m_CursorY;
    const Vector2f uvTr(uv.x + uv.width, uv.y + uv.height), uvBl(uv.x, uv.y);
    Vector2f uvTl(uv.x, uv.y + uv.height), uvBr(uv.x + uv.width, uv.y);
    // Exchanging these two opposite corners transposes the glyph's texture rectangle.
    if (flipped)
        std::swap(uvTl, uvBr);
    WriteQuad(i, Vector2f(X + left, Y + topY), Vector2f(X + right, Y + topY), Vector2f(X + right, Y + bottomY),
              Vector2f(X + left, Y + bottomY), uvTl, uvTr, uvBr, uvBl);
    AddIndices(i, std::clamp(top.material, 0, kMaxTextMaterials - 1));

    m_LineHeight = std::max(m_LineHeight, m_CharLineHeights[size_t(i)]);
    if (m_SpaceRun > 0)
    {
        m_SpaceRun = 0;
        m_WordStart = i;
        m_WordStartX = m_CursorX;
    }
    // The comparison is strict, so at width 30 a glyph of 5 at cursor 25 stays on the line.
    if (m_Settings.maxWidth > 0.0f && a + m_CursorX > m_Settings.maxWidth)
    {
        if (!WrapLine(i))
            return false;
    }
    m_PreviousChar = ch;
    m_LineWidth += a;
    m_WordWidth += a;
    m_CursorX += a;
    return true;
}

// Blanks are not tested against the width, so a run of them may extend past maxWidth; the next
// glyph causes the wrap.
void TextLayoutBuilder::AppendSpace(int i)
{
    const TextFormat& top = Top();
    const float w = SnapToPixel(m_Font.GetCharacterWidth(' ', top.size, top.style));
    const Vector2f a(m_CursorX, m_CursorY), b(m_CursorX + w, m_CursorY), zero(0.0f, 0.0f);
    WriteQuad(i, a, b, b, a, zero, zero, zero, zero);
    m_Advances[size_t(i)] = w;
    // Marks the character before the first blank of the run, so a wrapped line is aligned without
    // its trailing blanks.
    if (m_SpaceRun == 0)
        m_LastBreak = i - 1;
    ++m_SpaceRun;
    m_WordWidth = 0.0f;
    m_CursorX += w;
    m_LineWidth += w;
}

bool TextLayoutBuilder::AppendTab(int i)
{
    if (m_SpaceRun == 0)
        m_LastBreak = i;
    ++m_SpaceRun;
    // The added 1 makes a cursor that is already on a stop move on: with tab width 20, cursor 20
    // jumps to 40.
    const int n = int(std::floor(m_CursorX / float(m_TabWidth))) + 1;
    const float stop = SnapToPixel(float(m_TabWidth) * float(n));
    // The tab's advance is the distance it jumps.
    m_Advances[size_t(i)] = stop - m_CursorX;
    m_CursorX = m_LineWidth = stop;
    WriteDegenerate(i);
    m_WordWidth = 0.0f;
    if (m_Settings.maxWidth > 0.0f && m_Settings.maxWidth < float(int64_t(m_TabWidth) * n))
        return WrapLine(i);
    return true;
}

// Moves a finished line's quads down to suit its height and leaves the cursors alone. A dynamic
// font moves by the scaled ascent, other fonts by the excess over the base height: 24 against 12
// gives 12. The finite check covers a line spacing of zero.
void TextLayoutBuilder::LowerCharacters(int first, int through, float lineHeight)
{
    const float shift = m_Font.IsDynamic() ? SnapToPixel(lineHeight / m_Font.m_LineSpacing * m_Font.m_Ascent)
                                           : lineHeight - m_BaseLineHeight;
    if (shift != 0.0f && std::isfinite(shift))
        OffsetTextVertices(first, through, 0.0f, shift, false);
}

void TextLayoutBuilder::CutBack(int character)
{
    m_WritePosition = std::min(m_WritePosition, 4 * character);
    m_CursorPositions.resize(size_t(character));
    m_Advances.resize(size_t(character));
    m_CharLineHeights.resize(size_t(character), 0.0f);
}

// Ends the line at character i, a line break or the end of the text. The break's own quad is
// written first so that the range moves below include it.
bool TextLayoutBuilder::BreakLine(int i)
{
    WriteDegenerate(i);
    m_Advances[size_t(i)] = 0.0f;
    // The break is left out of the measured extent but moves with the line, so its cursor entry
    // stays at the line's end.
    AlignLine(m_LineStart, i - 1, i);
    LowerCharacters(m_LineStart, i, m_LineHeight);
    m_Lines.push_back(TextLineInfo{m_LineStart, int32_t(m_LineHeight), m_CursorY});
    m_WidestLine = std::max(m_WidestLine, m_LineWidth);
    // The extra spacing is not part of the fit test, as it only separates this line from the next.
    if (m_CursorY + SnapToPixel(m_LineHeight) <= m_Settings.maxHeight || m_Settings.verticalOverflow)
    {
        m_CursorX = 0.0f;
        m_CursorY += SnapToPixel(m_LineHeight) + SnapToPixel(m_ExtraLineSpacing);
        m_LineHeight = m_BaseLineHeight;
        m_LineWidth = 0.0f;
        m_SpaceRun = 0;
        m_LineStart = m_WordStart = m_LastBreak = i + 1;
        return true;
    }
    CutBack(m_LineStart);
    return false;
}

// Ends the line before the current word and moves that word, up to character i, to the start of
// the next line. Character i must already have its quad, cursor entry and line height. Returns
// false when the new line has no room, after cutting the word off.
bool TextLayoutBuilder::WrapLine(int i)
{
    // The word fills the line from its start, so it is split and character i alone moves down. At
    // width 25, "abcdefgh" splits before "f".
    if (m_WordStart == m_LineStart)
    {
        m_WordWidth = 0.0f;
        m_WordStartX = m_CursorX;
        m_WordStart = i;
        m_LastBreak = i - 1;
        m_Fits = false;
    }
    // Height of the line without the moved word. Starting from the first character gives a value
    // even when the wrap happens there and the loop has nothing to visit.
    float h = m_CharLineHeights[size_t(m_LineStart)];
    for (int k = m_LineStart; k < m_WordStart; ++k)
        h = k == m_LineStart ? m_CharLineHeights[size_t(k)] : std::max(h, m_CharLineHeights[size_t(k)]);
    m_LineHeight = m_BaseLineHeight;
    for (int k = m_WordStart; k <= i && k < int(m_CharLineHeights.size()); ++k)
        m_LineHeight = std::max(m_LineHeight, m_CharLineHeights[size_t(k)]);

    LowerCharacters(m_LineStart, m_WordStart - 1, h);
    m_Lines.push_back(TextLineInfo{m_LineStart, int32_t(h), m_CursorY});
    AlignLine(m_LineStart, m_LastBreak, m_WordStart - 1);
    m_WidestLine = std::max(m_WidestLine, m_WordStartX);

    const float advance = SnapToPixel(h) + SnapToPixel(m_ExtraLineSpacing);
    m_CursorY += advance;
    const bool fitsHeight = m_CursorY + SnapToPixel(m_LineHeight) <= m_Settings.maxHeight;
    if (!fitsHeight)
        m_Fits = false;
    if (fitsHeight || m_Settings.verticalOverflow)
    {
        OffsetTextVertices(m_WordStart, i, -m_WordStartX, advance, true);
        m_LineWidth = m_WordWidth;
        m_LineStart = m_LastBreak = m_WordStart;
        m_CursorX -= m_WordStartX;
        m_WordStartX = 0.0f;
        return true;
    }
    CutBack(m_WordStart);
    return false;
}

// Shifts the line so that its left edge, centre or right edge lands on x = 0. The extent is
// measured from first to last, while everything up to through moves along. Other alignment values
// and empty lines stay put.
void TextLayoutBuilder::AlignLine(int first, int last, int through)
{
    if (last < first || m_Settings.alignment < 0 || m_Settings.alignment > 2)
        return;
    float left, right;
    if (m_Settings.alignByGeometry)
    {
        left = m_Vertices[4 * first].position.x;
        right = m_Vertices[4 * last + 1].position.x;
    }
    else
    {
        left = m_CursorPositions[size_t(first)].x;
        right = m_CursorPositions[size_t(last)].x + m_Advances[size_t(last)];
    }
    const float d = m_Settings.alignment == 0 ? left : m_Settings.alignment == 1 ? (left + right) * 0.5f : right;
    const float dx = -SnapToPixel(d);
    if (dx != 0.0f)
        OffsetTextVertices(first, through, dx, 0.0f, true);
}

// Quads beyond m_WritePosition have not been written and are skipped, so callers must write a quad
// before moving it.
void TextLayoutBuilder::OffsetTextVertices(int first, int through, float dx, float dy, bool cursorsToo)
{
    for (int k = std::max(first, 0); k <= through; ++k)
    {
        if (4 * k + 4 <= m_WritePosition)
            for (int v = 0; v < 4; ++v)
            {
                m_Vertices[4 * k + v].position.x += dx;
                m_Vertices[4 * k + v].position.y += dy;
            }
        if (cursorsToo && k < int(m_CursorPositions.size()))
        {
            m_CursorPositions[size_t(k)].x += dx;
            m_CursorPositions[size_t(k)].y += dy;
        }
    }
}

Rectf TextLayoutBuilder::GetBounds() const
{
    // BreakLine adds the extra spacing below the last line too, and it is taken off again here.
    const float height = m_CursorY - SnapToPixel(m_ExtraLineSpacing);
    const float w = SnapToPixel(m_WidestLine);
    switch (m_Settings.alignment)
    {
    case 0:
        return Rectf(0.0f, 0.0f, w, height);
    case 1:
        return Rectf(-SnapToPixel(m_WidestLine * 0.5f), 0.0f, w, height);
    case 2:
        return Rectf(-w, 0.0f, w, height);
    default:
        return Rectf(0.0f, 0.0f, 0.0f, height);
    }
}
