#pragma once
// The cache of laid-out texts: one entry per distinct text, font and
// settings, holding the text's mesh (layout space, y down), its bounds and
// the cursor position of every character. Entries unused for more than 5
// rendered frames are destroyed by the per-frame ageing; font texture
// rebuilds and single scene loads clear the cache. Entries are owned by the
// cache; callers hold them only for the current frame. Main thread only.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>
#include <vector>

class Font;
class Mesh;
class TextLayoutBuilder;

class TextMeshGenerator
{
public:
    // Null when there is no font to lay out with (no font given and no
    // built-in default); callers skip the draw.
    static TextMeshGenerator* Get(const uint16_t* text, int length, Font* font, int anchor, int alignment,
                                  float wordWrapWidth, float tabSize, float lineSpacing, bool richText,
                                  bool pixelCorrect, ColorRGBA32 color, float pixelDensity, int fontSize,
                                  int fontStyle);

    Vector2f GetTextOffset(const Rectf& rect) const;
    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    int GetCursorIndex(const Rectf& rect, const Vector2f& point) const;

    Mesh* GetMesh() const { return m_Mesh; }
    const Rectf& GetBounds() const { return m_Bounds; }
    Font* GetFont() const;
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }
    int GetFontSize() const { return m_FontSize; }

    ~TextMeshGenerator();

private:
    TextMeshGenerator() = default;
    void Generate();
    void FillMesh(const TextLayoutBuilder& builder, const struct UIVertex* vertices);

    Mesh* m_Mesh = nullptr;
    int m_MeshID = 0;
    PPtr<Font> m_Font;
    Rectf m_Bounds;
    int32_t m_Anchor = 0;
    bool m_PixelCorrect = false;
    float m_WordWrapWidth = 0.0f;
    int32_t m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_RichText = false;
    int32_t m_FontSize = 0;
    float m_PixelDensity = 1.0f;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color;
    std::vector<uint16_t> m_Text;
    std::vector<Vector2f> m_CursorPositions;
    int32_t m_LastUsedFrame = 0;
};

void GarbageCollectTextMeshGenerators();
void ClearTextMeshGeneratorCache();
// Entries in creation order (tests, the benchmark).
const std::vector<TextMeshGenerator*>& GetTextMeshGeneratorCache();
// The default font: the built-in "Arial.ttf", looked up once.
Font* GetDefaultTextFont();
void ResetDefaultTextFontForTests();
