/*
 * Paints the built-in skin's textures as small flat squares and fills the managed instance behind
 * the skin behaviour with a font and styles. The two halves meet in the texture names: one table
 * gives a file name its colour, the other names the same files as state backgrounds. Dressing runs
 * in a fixed order: find the parts among the builtins, link the script, create the instance, then
 * write the font and styles into it. Textures are referred to by instance ID, so they must exist,
 * under their row names, before the dressing starts.
 */
#include "Tools/GameBuilder/GUISkinAsset.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/GameBuilder/PngImageFile.h"
#include "Tools/GameBuilder/ScriptClassCatalog.h"

#include <cstring>
#include <map>

namespace
{
// sizeof counts the terminating zero, so users of the prefix subtract one: 9 characters are cut
// and "GameSkin/box.png" becomes "box.png".
const char kGUISkinPrefix[] = "GameSkin/";
const char kGUISkinRow[] = "GameSkin/GameSkin.guiskin";

struct GUISkinImageRow
{
    const char* name;
    GUISkinColour colour;
};
// Names stand without the prefix and are matched whole, case included. A name missing here is no
// error, it gets the fallback colour.
const GUISkinImageRow kGUISkinImages[] = {
    {"box.png", {60, 60, 60}},           {"button.png", {100, 100, 100}},        {"button hover.png", {120, 120, 120}},
    {"button active.png", {40, 40, 40}}, {"button on.png", {80, 80, 110}},       {"button on hover.png", {90, 90, 120}},
    {"toggle.png", {100, 100, 100}},     {"toggle hover.png", {120, 120, 120}},  {"toggle active.png", {40, 40, 40}},
    {"toggle on.png", {80, 80, 110}},    {"toggle on hover.png", {90, 90, 120}}, {"toggle on active.png", {60, 60, 90}},
    {"textfield.png", {30, 30, 30}},     {"textfield hover.png", {40, 40, 40}},  {"textfield on.png", {35, 35, 45}},
    {"window.png", {50, 50, 70}},        {"window on.png", {50, 50, 70}},
};
const GUISkinColour kGUISkinOtherColour = {128, 128, 128};
const int kGUISkinImageSide = 8;

// A name shorter than the prefix simply compares unequal. The skin's own row shares the prefix and
// has to be ruled out by name, or it would be painted as a texture.
bool GUISkinIsTextureRow(const std::string& rowName)
{
    return rowName.compare(0, sizeof(kGUISkinPrefix) - 1, kGUISkinPrefix) == 0 && rowName != kGUISkinRow;
}

// A style's states by index (normal, hover, active, focused, then the "on"
// four): the texture's row name, empty for none.
struct GUISkinStyleRow
{
    const char* field;
    const char* name;
    // Names are without the prefix, as in the map they are looked up in. An unused state needs ""
    // and not null, because its first character is read.
    const char* states[GUIStyle::kStateCount];
    RectOffset border, margin, padding;
    int alignment;
    float text; // grey of every state's text colour
    bool wordWrap;
    int clipping;
    Vector2f contentOffset;
};
// States go by position: for the text field, index 3 (focused) and index 4 (the first "on" state)
// both show "textfield on.png", while index 2 (active) has no texture.
const GUISkinStyleRow kGUISkinStyles[] = {
    {"m_box",
     "box",
     {"box.png", "", "", "", "", "", "", ""},
     {6, 6, 6, 6},
     {4, 4, 4, 4},
     {4, 4, 4, 4},
     1,
     0.8f,
     false,
     0,
     Vector2f(0, 0)},
    {"m_button",
     "button",
     {"button.png", "button hover.png", "button active.png", "", "button on.png", "button on hover.png", "", ""},
     {6, 6, 6, 6},
     {4, 4, 4, 4},
     {6, 6, 3, 3},
     4,
     0.9f,
     false,
     0,
     Vector2f(0, 0)},
    {"m_label",
     "label",
     {"", "", "", "", "", "", "", ""},
     {0, 0, 0, 0},
     {4, 4, 4, 4},
     {2, 2, 3, 3},
     0,
     0.9f,
     true,
     0,
     Vector2f(0, 0)},
    {"m_toggle",
     "toggle",
     {"toggle.png", "toggle hover.png", "toggle active.png", "", "toggle on.png", "toggle on hover.png",
      "toggle on active.png", ""},
     {14, 0, 14, 0},
     {4, 4, 4, 4},
     {15, 0, 3, 0},
     0,
     0.89f,
     false,
     0,
     Vector2f(0, 0)},
    {"m_textField",
     "textfield",
     {"textfield.png", "textfield hover.png", "", "textfield on.png", "textfield on.png", "", "", ""},
     {3, 3, 3, 3},
     {4, 4, 4, 4},
     {3, 3, 3, 3},
     0,
     0.8f,
     false,
     1,
     Vector2f(0, 0)},
    {"m_window",
     "window",
     {"window.png", "", "", "", "window on.png", "", "", ""},
     {8, 8, 18, 8},
     {0, 0, 0, 0},
     {8, 8, 20, 8},
     1,
     0.9f,
     false,
     0,
     Vector2f(0, -18)},
};

// Reads the reference straight out of the object's memory, so the object must not be null, the
// field must be an instance field of a reference type, and the offset must count from the start of
// the object.
ScriptingObjectPtr GUISkinFieldObject(ScriptingObjectPtr object, MonoClassField* field)
{
    return *reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<char*>(object) + Scripting::GetFieldOffset(field));
}
} // namespace

// Black also stands for "no skin texture", so a caller that must tell the two apart checks the
// name first, as the image maker does.
GUISkinColour GUISkinImageColour(const std::string& rowName)
{
    if (!GUISkinIsTextureRow(rowName))
        return GUISkinColour();
    const std::string file = rowName.substr(sizeof(kGUISkinPrefix) - 1);
    for (const GUISkinImageRow& row : kGUISkinImages)
        if (file == row.name)
            return row.colour;
    return kGUISkinOtherColour;
}

// The image is left untouched when the name is refused. Otherwise it holds 8 x 8 pixels of 4
// bytes, 256 bytes in all.
bool MakeGUISkinImage(const std::string& rowName, RgbaImage& image)
{
    if (!GUISkinIsTextureRow(rowName))
        return false;
    const GUISkinColour c = GUISkinImageColour(rowName);
    image.width = image.height = kGUISkinImageSide;
    image.pixels.resize(size_t(kGUISkinImageSide) * kGUISkinImageSide * 4);
    for (size_t i = 0; i < image.pixels.size(); i += 4)
    {
        image.pixels[i] = uint8_t(c.r);
        image.pixels[i + 1] = uint8_t(c.g);
        image.pixels[i + 2] = uint8_t(c.b);
        image.pixels[i + 3] = 255;
    }
    return true;
}

// Works as far as it can: once the instance exists, a missing font, style or texture turns the
// result false but the remaining styles are still filled.
bool DressBuiltinGUISkin(const std::vector<Object*>& builtins, ScriptClassCatalog& scripts)
{
    MonoBehaviour* skin = nullptr;
    MonoScript* script = nullptr;
    Font* font = nullptr;
    // Keyed by file name without the prefix, so that a style row's state name can be looked up as
    // it stands.
    std::map<std::string, int32_t> textures;
    for (Object* object : builtins)
    {
        const std::string name = object->GetName();
        if (object->GetClassID() == ClassID(MonoBehaviour) && name == kGUISkinRow)
            skin = static_cast<MonoBehaviour*>(object);
        else if (object->GetClassID() == ClassID(MonoScript) && name == "GUISkin")
            script = static_cast<MonoScript*>(object);
        else if (object->GetClassID() == ClassID(Font) && name == "Arial.ttf")
            font = static_cast<Font*>(object);
        else if (object->GetClassID() == ClassID(Texture2D) && GUISkinIsTextureRow(name))
            textures[name.substr(sizeof(kGUISkinPrefix) - 1)] = object->GetInstanceID();
    }
    if (skin == nullptr || script == nullptr)
        return false;
    script->SetNames("GUISkin", "QueltEngine", "QueltEngine.dll");
    skin->SetScript(PPtr<MonoScript>(script->GetInstanceID()));
    ScriptingObjectPtr instance =
        static_cast<ScriptingObjectPtr>(scripts.CreateEngineInstance(*skin, "QueltEngine", "GUISkin", kGUISkinRow));
    if (instance == nullptr)
    {
        // Only a skin that stores its fields names its script: a reader
        // would look for fields a bare behaviour does not have.
        skin->SetScript(PPtr<MonoScript>());
        return false;
    }
    ScriptingClassPtr klass = Scripting::GetObjectClass(instance);
    // Mono takes the object itself as the value of a reference field, not the address of a
    // variable holding it.
    if (font != nullptr)
        if (MonoClassField* field = Scripting::FindFieldByName(klass, "m_Font"))
            gMono.mono_field_set_value(instance, field, Scripting::ScriptingWrapperFor(font));
    bool complete = font != nullptr;
    for (const GUISkinStyleRow& row : kGUISkinStyles)
    {
        MonoClassField* field = Scripting::FindFieldByName(klass, row.field);
        // The style objects must already sit in the instance's fields. Their native side is
        // overwritten in place, and none is created here, so an empty field counts as a missing
        // style.
        ScriptingObjectPtr styleObject = field != nullptr ? GUISkinFieldObject(instance, field) : nullptr;
        GUIStyle* style =
            styleObject != nullptr ? static_cast<GUIStyle*>(Scripting::GetNativeHandlePtr(styleObject)) : nullptr;
        if (style == nullptr)
        {
            complete = false;
            continue;
        }
        *style = GUIStyle();
        style->m_Name = row.name;
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
        {
            GUIStyleState& state = style->GetState(i);
            // Set before the texture check, since states without a background still need their
            // text colour.
            state.m_TextColor = ColorRGBAf(row.text, row.text, row.text, 1.0f);
            if (row.states[i][0] == 0)
                continue;
            auto found = textures.find(row.states[i]);
            if (found != textures.end())
                state.m_Background = found->second;
            else
                complete = false;
        }
        style->m_Border = row.border;
        style->m_Margin = row.margin;
        style->m_Padding = row.padding;
        style->m_Alignment = row.alignment;
        style->m_WordWrap = row.wordWrap;
        style->m_TextClipping = row.clipping;
        style->m_ContentOffset = row.contentOffset;
    }
    return complete;
}
