#pragma once
// GUI styles: a background texture with unstretched borders and a content of
// text and image laid out inside the padding, tinted by the display state's
// colours; the state a control is drawn in; measuring; the label, button and
// toggle controls. Text goes through the text rendering module. Main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"

#include <cstdint>
#include <string>

class GUIDisplayState;
class Font;
class TextMeshGenerator;

struct GUIContent
{
    std::u16string text;
    std::u16string tooltip;
    int32_t image = 0;
};

struct GUIStyleState
{
    int32_t background = 0;
    ColorRGBAf textColor = ColorRGBAf(0, 0, 0, 1);
    bool HasBackground() const;
};

struct RectOffset
{
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// Where a style draws; the module's own goes to the device, tests record.
// Texture 0 is the built-in white texture.
class GUIDrawOperations
{
public:
    virtual ~GUIDrawOperations() {}
    virtual void DrawTexture(const Rectf& rect, int32_t texture, const RectOffset& borders, ColorRGBA32 color) = 0;
    virtual void DrawText(const Rectf& textRect, TextMeshGenerator& generator, Font* font) = 0;
};
GUIDrawOperations& GetGUIDrawOperations();
// Null restores the device's.
void SetGUIDrawOperations(GUIDrawOperations* operations);

class GUIStyle
{
public:
    std::string m_Name;
    GUIStyleState m_States[8];
    RectOffset m_Border, m_Margin, m_Padding, m_Overflow;
    int32_t m_Font = 0;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset;
    Vector2f clipOffset;
    float m_FixedWidth = 0.0f, m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

    enum
    {
        kNormal,
        kHover,
        kActive,
        kFocused,
        kOnNormal,
        kOnHover,
        kOnActive,
        kOnFocused
    };

    Font* GetCurrentFont() const;
    const GUIStyleState& GetStyleState(const GUIDisplayState& state, bool hover, bool active, bool on,
                                       bool focus) const;
    void Draw(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
              bool focus) const;
    void DrawBackground(GUIDisplayState& state, const Rectf& rect, const GUIStyleState& styleState) const;
    void DrawContent(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                     const GUIStyleState& styleState) const;
    void DrawControl(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int id, bool on) const;
    TextMeshGenerator* GetTextMesh(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                                   ColorRGBA32 color) const;
    TextMeshGenerator* GetTextMeshForMeasure(const GUIDisplayState& state, const Rectf& rect,
                                             const GUIContent& content) const;

    struct ContentRects
    {
        Rectf image, text;
        float width, height;
    };
    static ContentRects CalcContentRects(const Rectf& p, Vector2f& imageSize, const Vector2f& textSize,
                                         int imagePosition, int alignment, const Vector2f& offset);

    float GetLineHeight() const;
    Vector2f CalcSize(const GUIDisplayState& state, const GUIContent& content,
                      const Vector2f& constraints = Vector2f()) const;
    float CalcHeight(const GUIDisplayState& state, const GUIContent& content, float width) const;
    void CalcMinMaxWidth(const GUIDisplayState& state, const GUIContent& content, float& minimum,
                         float& maximum) const;
    Vector2f GetCursorPixelPosition(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                                    int index) const;
    int GetCursorStringIndex(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                             const Vector2f& point) const;
    void DrawCursor(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int index,
                    const ColorRGBAf& cursorColor) const;
    void DrawTextSelection(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int first, int last,
                           const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;
    void DrawWithTextSelection(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, bool hover,
                               bool active, bool on, bool focus, bool composition, int first, int last,
                               const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;

    Rectf ContentRect(const Rectf& r) const
    {
        return Rectf(r.x + m_Padding.left, r.y + m_Padding.top, r.width - m_Padding.left - m_Padding.right,
                     r.height - m_Padding.top - m_Padding.bottom);
    }
};

// The button's hint for its control ID.
const int kGUIButtonHint = 2001146706;

void GUILabel(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
bool GUIButtonBehaviour(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style,
                        int id);
bool GUIButton(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
bool GUIToggleBehaviour(GUIDisplayState& state, const Rectf& rect, bool value, const GUIContent& content,
                        const GUIStyle& style, int id);

// The script-set default font (0 for none).
void SetDefaultGUIFont(int32_t font);
Font* GetDefaultGUIFont();
