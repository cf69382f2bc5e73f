/*
 * Lays a text out with TextLayoutBuilder and turns the result into the vertices, character records
 * and line records of a NativeTextGenerator. PopulateTextGenerator scales the rectangle and font
 * sizes, then runs the layout once, or repeatedly under best fit until the size range closes. The
 * last builder supplies the bounds, from which ComputeTextAnchorOffset derives one shift for the
 * whole text. Layout positions run downwards, so each y is negated after the shift.
 */
#include "Runtime/Text/TextGenerator.h"

#include "Runtime/Core/Allocator/UTF16String.h"
#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
TextGeneratorSizeObserver* gSizeObserver = nullptr;

UIVertex DefaultVertex()
{
    UIVertex v;
    v.position = Vector3f(0, 0, 0);
    v.normal = Vector3f(0, 0, -1);
    v.color = ColorRGBA32(255, 255, 255, 255);
    v.uv0 = Vector2f(0, 0);
    v.uv1 = Vector2f(0, 0);
    v.tangent = Vector4f(1, 0, 0, -1);
    return v;
}

// Halves round up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
float RoundIf(float v, bool round)
{
    return round && v != 0.0f ? std::floor(v + 0.5f) : v;
}

// Rounds down, so 15 at scale 1.5 gives 22. The product is taken in double and bounded before the
// cast, because converting an out-of-range value to int is undefined.
int PixelSize(int value, float scale)
{
    const double v = std::floor(double(value) * double(scale));
    // Written as a negated less-than so that NaN also ends at the maximum.
    if (!(v < double(kMaxDynamicFontSize)))
        return kMaxDynamicFontSize;
    return v < double(std::numeric_limits<int>::min()) ? std::numeric_limits<int>::min() : int(v);
}
} // namespace

void SetTextGeneratorSizeObserverForTests(TextGeneratorSizeObserver* observer)
{
    gSizeObserver = observer;
}

void ResetUIVertexBuffer(std::vector<UIVertex>& vertices, int n)
{
    // Four vertices for each of n characters and four more: 3 characters need 16. The default
    // vertex goes only into elements that resize adds.
    vertices.resize(size_t(std::max(n, 0)) * 4 + 4, DefaultVertex());
}

Vector3f ComputeTextAnchorOffset(const Vector2f& extents, float freeHeight, int anchor, const Vector2f& pivot,
                                 bool round)
{
    // Anchors count row by row from the top left, so 7 is column 1, row 2. A value outside 0 to 8
    // acts as 0.
    const int column = anchor >= 0 && anchor <= 8 ? anchor % 3 : 0;
    const int row = anchor >= 0 && anchor <= 8 ? anchor / 3 : 0;
    float x = column == 1 ? extents.x * 0.5f : column == 2 ? extents.x : 0.0f;
    float y = row == 1 ? freeHeight * 0.5f : row == 2 ? freeHeight : 0.0f;
    x = RoundIf(x, round);
    y = RoundIf(y, round);
    x -= extents.x * pivot.x;
    // With y still downwards, extents of 100 by 100, 80 free, anchor 4 and a centred pivot give 40
    // - 50 = -10, which the caller flips to 10. The pivot part is not rounded.
    y -= (1.0f - pivot.y) * extents.y;
    return Vector3f(x, y, 0.0f);
}

void PopulateTextGenerator(NativeTextGenerator& generator, const std::string& text, Font* font,
                           const TextGenerationInputs& in)
{
    generator.populated = false;
    if (font == nullptr)
    {
        // No stale arrays for the list calls to hand out.
        generator.vertices.clear();
        generator.characters.clear();
        generator.lines.clear();
        generator.vertexCount = 0;
        return;
    }
    int anchor = in.anchor;
    const int column = anchor >= 0 && anchor <= 8 ? anchor % 3 : 0;
    const int alignment = column;

    // The margin stays in the rectangle from here on: 100 at scale 1 is reported as 100.0001 in
    // rectExtents.
    const float width = in.scaleFactor * in.extents.x + 0.0001f;
    const float height = in.scaleFactor * in.extents.y + 0.0001f;
    const float maxWidth = in.horizontalOverflow == 1 ? std::numeric_limits<float>::max() : width;
    const float maxHeight = in.verticalOverflow == 1 ? std::numeric_limits<float>::max() : height;
    // With both directions overflowing there is no limit to fit against, so the requested size is
    // used without clamping.
    const bool bestFit = in.bestFit && !(in.verticalOverflow == 1 && in.horizontalOverflow == 1);

    int start = PixelSize(in.fontSize, in.scaleFactor);
    int lower = PixelSize(in.minSize, in.scaleFactor);
    int upper = PixelSize(std::max(in.minSize, in.maxSize), in.scaleFactor);
    if (bestFit)
        start = std::clamp(start, lower, std::max(lower, upper));
    int current = start;

    UTF16String utf16(text.c_str());
    const uint16_t* chars = reinterpret_cast<const uint16_t*>(utf16.GetText());
    const int length = utf16.GetLength();

    std::unique_ptr<TextLayoutBuilder> builder;
    // Best fit is a binary search that starts at the requested size. With range 10 to 40, start 14
    // and room for 12, it tries 14, 12, 13 and 12 again. The exit test comes after the layout, so
    // the builder left over always holds the final size, even when the minimum does not fit.
    for (;;)
    {
        // The UTF-8 length bounds the UTF-16 one; past the layout's limit it cuts.
        ResetUIVertexBuffer(generator.vertices, int(std::min<size_t>(text.size(), size_t(kMaxLayoutCharacters) + 1)));
        TextLayoutSettings s;
        s.color = in.color;
        s.fontSize = start;
        s.sizeTagScale = in.scaleFactor;
        s.maxWidth = maxWidth;
        s.maxHeight = maxHeight;
        s.richText = in.richText;
        s.fontStyle = in.fontStyle;
        s.lineSpacing = in.lineSpacing;
        s.alignment = alignment;
        s.tabSize = 4;
        s.pixelCorrect = true;
        s.pixelDensity = 1.0f;
        // The base size stays at start in every pass and only this ratio changes, such as 12 / 14.
        // A start of 0 would divide by zero.
        s.sizeScale = start != 0 ? float(current) / float(start) : 1.0f;
        s.colorOrder = in.colorOrder;
        // The overflow mode itself reaches the layout through maxHeight; this flag carries
        // generateOutOfBounds.
        s.verticalOverflow = in.generateOutOfBounds;
        s.alignByGeometry = in.alignByGeometry;
        if (gSizeObserver != nullptr)
            gSizeObserver(current);
        builder = std::make_unique<TextLayoutBuilder>(chars, length, *font, s, generator.vertices.data(),
                                                      int(generator.vertices.size()));
        bool fits = builder->Prepare();
        if (fits)
            fits = builder->Layout();
        if (!bestFit || lower >= upper)
            break;
        if (fits)
            lower = current;
        else
            upper = current - 1;
        builder.reset();
        // The midpoint rounds up. Rounded down, a range of 12 to 13 would try 12 for ever once 12
        // fits.
        current = lower + (upper - lower + 1) / 2;
    }
    generator.fontSizeUsedForBestFit = current;

    // A line taller than the limit moves a middle or bottom anchor to the top row of its column: 7
    // becomes 1.
    if (builder->GetCurrentLineHeight() > maxHeight && anchor >= 3 && anchor <= 8)
        anchor = column;

    const Rectf bounds = builder->GetBounds();
    Vector2f extents(width, height);
    if (in.updateBounds)
    {
        if (in.verticalOverflow == 1)
            extents.y = bounds.height;
        if (in.horizontalOverflow == 1)
            extents.x = bounds.width;
    }
    generator.rectExtents = extents;
    const Vector3f offset = ComputeTextAnchorOffset(extents, extents.y - bounds.height, anchor, in.pivot, true);

    const int written = builder->GetVerticesWritten();
    // Drops the unwritten tail, so the loop shifts only vertices the layout produced.
    generator.vertices.resize(size_t(written));
    for (UIVertex& v : generator.vertices)
    {
        v.position.x += offset.x;
        v.position.y = -(v.position.y + offset.y);
    }
    const std::vector<Vector2f>& cursors = builder->GetCursorPositions();
    const std::vector<float>& advances = builder->GetAdvances();
    generator.characters.resize(cursors.size());
    // There can be more cursor positions than characters: "ab" gives 3 records. One without an
    // advance gets width 0.
    for (size_t i = 0; i < cursors.size(); ++i)
        generator.characters[i] = UICharInfo{Vector2f(cursors[i].x + offset.x, -(cursors[i].y + offset.y)),
                                             i < advances.size() ? advances[i] : 0.0f};
    const std::vector<TextLineInfo>& lines = builder->GetLines();
    generator.lines.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        generator.lines[i] = UILineInfo{lines[i].startCharIdx, lines[i].height, -(lines[i].topY + offset.y)};
    generator.vertexCount = written;
    // Set last, once all the arrays and counts agree.
    generator.populated = true;
}
