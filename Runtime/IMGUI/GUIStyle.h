#pragma once
// GUI styles: a background texture with unstretched borders and a content of
// text and image laid out inside the padding, tinted by the display state's
// colours; the state a control is drawn in; measuring; the label, button and
// toggle controls. Text goes through the text rendering module. Main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"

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
