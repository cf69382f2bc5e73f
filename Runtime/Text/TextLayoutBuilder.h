#pragma once
// The one text layout of the engine: a UTF-16 text, a font and settings in,
// one quad per character, index lists per material, cursor positions and
// advances per character, line records and the covered rectangle out.
// Layout space: x right, y down, the first line's top at y = 0. A builder
// serves one run on its caller's stack (construct, Prepare, Layout, read,
// destroy); it owns neither the font nor the vertex buffer. Main thread only.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Text/RichTextTags.h"

#include <cstdint>
#include <vector>

class Font;

struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(UIVertex) == 60, "the scripting vertex is 60 bytes");

struct TextLineInfo
{
    int32_t startCharIdx;
    int32_t height;
    float topY;
};
static_assert(sizeof(TextLineInfo) == 12, "the scripting line record is 12 bytes");

const int kMaxTextMaterials = 8;
// 4 x (16382 + 1) vertices keep every index within 16 bits.
const int kMaxLayoutCharacters = 16382;

struct TextLayoutSettings
{
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int fontSize = 0;
    float sizeTagScale = 1.0f;
    float maxWidth = 0.0f;
    float maxHeight = 3.402823466e+38f;
    bool richText = false;
    int fontStyle = 0;
    float lineSpacing = 1.0f;
    int alignment = 0;
    int tabSize = 4;
    bool pixelCorrect = false;
    float pixelDensity = 1.0f;
    float sizeScale = 1.0f;
    bool colorOrder = false;
    bool verticalOverflow = false;
    bool alignByGeometry = false;
};

class TextLayoutBuilder
{
public:
    TextLayoutBuilder(const uint16_t* text, int length, Font& font, const TextLayoutSettings& settings,
                      UIVertex* vertices, int vertexCapacity);
    ~TextLayoutBuilder() = default;
    TextLayoutBuilder(const TextLayoutBuilder&) = delete;
    TextLayoutBuilder& operator=(const TextLayoutBuilder&) = delete;

    // Tags, glyph caching, metrics and array sizes; whether the first line
    // fits the maximum height.
    bool Prepare();
    // False when a word was broken inside itself, a line was dropped or the
    // text is taller than the maximum height.
    bool Layout();
    Rectf GetBounds() const;

    float SnapToPixel(float v) const;

    // Outputs.
    int GetCharacterCount() const { return m_CharacterCount; }
    int GetVerticesWritten() const { return m_WritePosition; }
    int GetMaterialCount() const { return m_MaterialCount; }
    const std::vector<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const std::vector<float>& GetAdvances() const { return m_Advances; }
    const std::vector<TextLineInfo>& GetLines() const { return m_Lines; }
    float GetWidestLine() const { return m_WidestLine; }
    float GetCurrentLineHeight() const { return m_LineHeight; }
    // The index list of material 0 reserved up front (the caller's scratch).
    void ReserveIndices(int count) { m_Indices[0].reserve(size_t(count)); }

private:
    bool ApplyFormatChanges(int& i);
    bool AppendGlyph(int i, uint16_t ch);
    void AppendSpace(int i);
    bool AppendTab(int i);
    bool BreakLine(int i);
    bool WrapLine(int i);
    void AlignLine(int first, int last, int through);
    void OffsetTextVertices(int first, int through, float dx, float dy, bool cursorsToo);
    void LowerCharacters(int first, int through, float lineHeight);
    void CutBack(int character);
    void WriteQuad(int i, const Vector2f& tl, const Vector2f& tr, const Vector2f& br, const Vector2f& bl,
                   const Vector2f& uvTl, const Vector2f& uvTr, const Vector2f& uvBr, const Vector2f& uvBl);
    void WriteDegenerate(int i);
    void AddIndices(int i, int material);
    ColorRGBA32 VertexColor(const ColorRGBA32& c) const;
    float LineHeightForSize(int size) const;
    const TextFormat& Top() const { return m_FormatStack.back(); }

    std::vector<uint16_t> m_Text;
    Font& m_Font;
    TextLayoutSettings m_Settings;
    UIVertex* m_Vertices;
    int m_VertexCapacity;

    std::vector<TextFormatChange> m_Changes;
    size_t m_NextChange = 0;
    std::vector<uint16_t> m_Indices[kMaxTextMaterials];
    int m_MaterialCount = 1;
    int m_EffectiveSize = 0;
    int m_CharacterCount = 0;
    float m_CursorX = 0.0f, m_CursorY = 0.0f;
    int m_PreviousChar = -1;
    int m_LineStart = 0;
    int m_WordStart = 0;
    float m_WordStartX = 0.0f;
    int m_LastBreak = -1;
    int m_SpaceRun = 0;
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_LineHeight = 0.0f;
    float m_BaseLineHeight = 0.0f;
    float m_ExtraLineSpacing = 0.0f;
    float m_WidestLine = 0.0f;
    float m_SpaceWidth = 0.0f;
    int m_TabWidth = 0;
    std::vector<TextFormat> m_FormatStack;
    bool m_Fits = true;
    int m_WritePosition = 0;
    std::vector<Vector2f> m_CursorPositions;
    std::vector<float> m_Advances;
    std::vector<float> m_CharLineHeights;
    std::vector<TextLineInfo> m_Lines;
};
