// The native side of the managed GUIText: the setters change the members
// only; the text is laid out again at its next draw.
#include "Runtime/Text/GUITextBindings.h"

#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"

namespace
{
// Every call that takes a text comes through here. It hands out a reference, so the callers go on
// without a null test of their own.
GUIText& TextOf(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<GUIText>(self);
}

ScriptingStringPtr GUIText_get_text(ScriptingObjectPtr self)
{
    return Scripting::NewManagedString(TextOf(self).m_Text.c_str());
}
void GUIText_set_text(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    // The object is looked up before the string is converted, so a bad self stops the call before
    // any text is touched.
    GUIText& t = TextOf(self);
    t.m_Text = ICallString(text).AsUTF8();
}
ScriptingObjectPtr GUIText_get_material(ScriptingObjectPtr self)
{
    GUIText& t = TextOf(self);
    // No built-in "Font.mat" exists: without one of its own the text
    // starts from its font's (or the default font's) material.
    Quelt::Material* material = t.GetMaterial();
    // Neither the text, its font nor the default font gave a material, so the script gets null.
    if (material == nullptr)
        return nullptr;
    Quelt::Material* instance = Quelt::Material::GetInstantiatedMaterial(material, &t, false);
    // Reading the property can thus change the component. Without storing the instance, the text
    // would go on drawing with the shared material and edits made through the returned wrapper
    // would not show. From then on the text has a material of its own and no longer follows its
    // font's.
    if (instance != material)
        t.SetMaterial(instance);
    return Scripting::ScriptingWrapperFor(instance);
}
void GUIText_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    GUIText& t = TextOf(self);
    // A null here stores id 0, so the text goes back to its font's default material.
    t.SetMaterial(ObjectFromWrapper<Quelt::Material>(material));
}
void GUIText_Internal_GetPixelOffset(ScriptingObjectPtr self, Vector2f* out)
{
    *out = TextOf(self).m_PixelOffset;
}
void GUIText_INTERNAL_CALL_Internal_SetPixelOffset(ScriptingObjectPtr self, const Vector2f* offset)
{
    TextOf(self).m_PixelOffset = *offset;
}
ScriptingObjectPtr GUIText_get_font(ScriptingObjectPtr self)
{
    // Gives the font in use, not the stored reference: a script can receive the default font from
    // a text whose own font is unset. Assigning that result back would pin the default font to
    // this text.
    return Scripting::ScriptingWrapperFor(TextOf(self).GetFont());
}
void GUIText_set_font(ScriptingObjectPtr self, ScriptingObjectPtr font)
{
    GUIText& t = TextOf(self);
    // Only the instance id is taken from the wrapper; the font itself is looked up when the text
    // is next measured or drawn.
    t.m_Font = PPtr<Font>(Scripting::GetInstanceIDFromScriptingWrapper(font));
}
int GUIText_get_alignment(ScriptingObjectPtr self)
{
    return TextOf(self).m_Alignment;
}
void GUIText_set_alignment(ScriptingObjectPtr self, int value)
{
    // The member is a 16-bit serialized field, hence the cast. GUIText::Offsets adds half the
    // width for 1, the full width for 2 and nothing for other values.
    TextOf(self).m_Alignment = int16_t(value);
}
int GUIText_get_anchor(ScriptingObjectPtr self)
{
    return TextOf(self).m_Anchor;
}
void GUIText_set_anchor(ScriptingObjectPtr self, int value)
{
    // Also a 16-bit field. Among its values, 0 is the upper left, 4 the middle centre and 8 the
    // lower right.
    TextOf(self).m_Anchor = int16_t(value);
}

// Makes a getter and setter pair for members whose managed type needs no conversion. Alignment and
// anchor are written out above because they have to be narrowed.
#define GUI_TEXT_MEMBER(name, member, Type)                                                                            \
    Type GUIText_get_##name(ScriptingObjectPtr self)                                                                   \
    {                                                                                                                  \
        return TextOf(self).member;                                                                                    \
    }                                                                                                                  \
    void GUIText_set_##name(ScriptingObjectPtr self, Type value)                                                       \
    {                                                                                                                  \
        TextOf(self).member = value;                                                                                   \
    }
GUI_TEXT_MEMBER(lineSpacing, m_LineSpacing, float)
GUI_TEXT_MEMBER(tabSize, m_TabSize, float)
GUI_TEXT_MEMBER(fontSize, m_FontSize, int)
GUI_TEXT_MEMBER(fontStyle, m_FontStyle, int)
GUI_TEXT_MEMBER(richText, m_RichText, bool)
#undef GUI_TEXT_MEMBER

void GUIText_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out)
{
    // Copied once, so the four channels come from a single lookup. A byte of 255 gives 1.0 and 128
    // gives about 0.502.
    const ColorRGBA32 c = TextOf(self).m_Color;
    *out = ColorRGBAf(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f);
}
void GUIText_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    // Channels are stored as bytes, so a colour read back may differ slightly from the one set:
    // 0.5 has no exact byte and returns as a neighbouring 255th.
    TextOf(self).m_Color.SetFromColorRGBAf(*color);
}

// The part after GUIText_ is both the function's suffix and the registered name, so renaming a
// function here also changes the name that managed code must ask for.
#define GUI_TEXT_CALL(name)                                                                                            \
    {                                                                                                                  \
        "QueltEngine.GUIText::" #name, reinterpret_cast<const void*>(&GUIText_##name)                                  \
    }
// A function above can be reached from managed code only once it has a row here. The order of the
// rows is free, except that the null row must stay last.
const TextInternalCallRow kGUITextInternalCalls[] = {
    GUI_TEXT_CALL(get_text),
    GUI_TEXT_CALL(set_text),
    GUI_TEXT_CALL(get_material),
    GUI_TEXT_CALL(set_material),
    GUI_TEXT_CALL(Internal_GetPixelOffset),
    GUI_TEXT_CALL(INTERNAL_CALL_Internal_SetPixelOffset),
    GUI_TEXT_CALL(get_font),
    GUI_TEXT_CALL(set_font),
    GUI_TEXT_CALL(get_alignment),
    GUI_TEXT_CALL(set_alignment),
    GUI_TEXT_CALL(get_anchor),
    GUI_TEXT_CALL(set_anchor),
    GUI_TEXT_CALL(get_lineSpacing),
    GUI_TEXT_CALL(set_lineSpacing),
    GUI_TEXT_CALL(get_tabSize),
    GUI_TEXT_CALL(set_tabSize),
    GUI_TEXT_CALL(get_fontSize),
    GUI_TEXT_CALL(set_fontSize),
    GUI_TEXT_CALL(get_fontStyle),
    GUI_TEXT_CALL(set_fontStyle),
    GUI_TEXT_CALL(get_richText),
    GUI_TEXT_CALL(set_richText),
    GUI_TEXT_CALL(INTERNAL_get_color),
    GUI_TEXT_CALL(INTERNAL_set_color),
    {nullptr, nullptr},
};
#undef GUI_TEXT_CALL
} // namespace

const TextInternalCallRow* GetGUITextInternalCalls()
{
    return kGUITextInternalCalls;
}

void RegisterGUITextInternalCalls()
{
    // There is no count: the walk ends at the row with a null name, and a row placed after that
    // one would not be registered.
    for (const TextInternalCallRow* row = kGUITextInternalCalls; row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
}
