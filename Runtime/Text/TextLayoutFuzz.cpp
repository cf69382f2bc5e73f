// Arbitrary bytes as a text and its layout settings: the first eight bytes
// pick rich text, alignment, wrap width, height, tab size, pixel snapping
// and overflow; the rest is UTF-16 (unpaired surrogates, tags and all),
// laid out over a bitmap font made here.
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextLayoutBuilder.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
// Built on the first call and kept for the process, so the inputs all share one font.
Font* gFont = nullptr;

Font& FixtureFont()
{
    if (gFont == nullptr)
    {
        gFont = static_cast<Font*>(Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
        gFont->Reset();
        gFont->m_FontSize = 10;
        gFont->m_LineSpacing = 12.0f;
        gFont->m_Ascent = 8.0f;
        gFont->m_Tracking = 1.0f;
        gFont->m_KerningValues[Font::KerningPair('A', 'V')] = -1.5f;
        // Characters 32 to 299 have glyphs and the rest have none, so inputs reach both cases. For
        // 'A' (65) the advance is 65 % 7 + 3.25 = 5.25, and its quad is one unit wider and starts
        // at -0.5, so neighbouring quads overlap.
        for (uint32_t c = 32; c < 300; ++c)
        {
            CharacterInfo r;
            r.index = c;
            r.advance = float(3 + c % 7) + 0.25f;
            r.vert = Rectf(-0.5f, 1.0f, r.advance + 1.0f, -11.0f);
            r.uv = Rectf(0, 0, 0.01f, 0.01f);
            gFont->m_CharacterRects.push_back(r);
        }
        gFont->BuildCharacterLookup();
    }
    return *gFont;
}
} // namespace

// The object system has to be up before the font can be produced. Making the font here keeps that
// work out of the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    FixtureFont();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    TextLayoutSettings s;
    s.richText = (data[0] & 1) != 0;
    s.pixelCorrect = (data[0] & 2) != 0;
    s.verticalOverflow = (data[0] & 4) != 0;
    s.alignByGeometry = (data[0] & 8) != 0;
    s.colorOrder = (data[0] & 16) != 0;
    // Gives -1 to 3, so values outside left, centre and right come up too.
    s.alignment = int(data[1] % 5) - 1;
    // Gives -16 to 239, so zero and negative widths are covered.
    s.maxWidth = float(int(data[2]) - 16);
    s.maxHeight = data[3] == 255 ? 3.4e38f : float(data[3]);
    s.tabSize = int(int8_t(data[4]));
    s.pixelDensity = float(data[5] % 4) + 0.5f;
    s.fontSize = data[6] % 3 == 0 ? 0 : int(data[6]);
    s.sizeScale = float(data[7] % 4 + 1) * 0.5f;
    // An odd last byte is dropped: 13 bytes leave 5 for the text, which makes 2 code units.
    std::vector<uint16_t> text((size - 8) / 2);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = uint16_t(data[8 + 2 * i] | data[9 + 2 * i] << 8);
    // Four vertices a character and four spare, the same sizing as TextMeshGenerator::Generate.
    std::vector<UIVertex> vertices(text.size() * 4 + 4);
    TextLayoutBuilder builder(text.data(), int(text.size()), FixtureFont(), s, vertices.data(), int(vertices.size()));
    builder.Prepare();
    builder.Layout();
    const Rectf bounds = builder.GetBounds();
    if (std::isnan(bounds.width) || builder.GetVerticesWritten() > int(vertices.size()))
        std::abort();
    // Indices are checked against the whole buffer, not against the number of vertices written.
    for (int m = 0; m < builder.GetMaterialCount(); ++m)
        for (uint16_t index : builder.GetIndices(m))
            if (index >= vertices.size())
                std::abort();
    return 0;
}
