// The native side of the managed TextMesh: each setter goes through the
// component's own, which rebuilds the mesh only for a changed value.
#include "Runtime/Text/TextMeshBindings.h"

#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMesh.h"

namespace
{
// Raises a managed exception when self has no usable native object, so the bindings get a
// reference and do no null checks of their own.
TextMesh& MeshOf(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<TextMesh>(self);
}

ScriptingStringPtr TextMesh_get_text(ScriptingObjectPtr self)
{
    return Scripting::NewManagedString(MeshOf(self).GetText().c_str());
}
void TextMesh_set_text(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    // Resolved before the string is converted, so a bad self raises before any conversion starts.
    TextMesh& mesh = MeshOf(self);
    // The converter is a temporary that ends with this statement; SetText assigns the text to the
    // component's own string.
    mesh.SetText(ICallString(text).AsUTF8());
}
// Returns the font in use, not the stored reference: a component whose own font does not resolve
// reports the default one. Assigning that result back stores the default font explicitly.
ScriptingObjectPtr TextMesh_get_font(ScriptingObjectPtr self)
{
    return Scripting::ScriptingWrapperFor(MeshOf(self).GetFont());
}
void TextMesh_set_font(ScriptingObjectPtr self, ScriptingObjectPtr font)
{
    TextMesh& mesh = MeshOf(self);
    // Only the instance ID is passed on; the font object is not looked up here.
    mesh.SetFont(PPtr<Font>(Scripting::GetInstanceIDFromScriptingWrapper(font)));
}

// The first argument forms the managed-side name and the second picks the component's accessor:
// (fontSize, FontSize, int) makes TextMesh_get_fontSize, which calls GetFontSize, and the matching
// setter.
#define TEXT_MESH_PROPERTY(name, Name, Type)                                                                           \
    Type TextMesh_get_##name(ScriptingObjectPtr self)                                                                  \
    {                                                                                                                  \
        return Type(MeshOf(self).Get##Name());                                                                         \
    }                                                                                                                  \
    void TextMesh_set_##name(ScriptingObjectPtr self, Type value)                                                      \
    {                                                                                                                  \
        MeshOf(self).Set##Name(value);                                                                                 \
    }
// Alignment and anchor take an int here but are stored in 16 bits, so 65536 reads back as 0.
TEXT_MESH_PROPERTY(fontSize, FontSize, int)
TEXT_MESH_PROPERTY(fontStyle, FontStyle, int)
TEXT_MESH_PROPERTY(offsetZ, OffsetZ, float)
TEXT_MESH_PROPERTY(alignment, Alignment, int)
TEXT_MESH_PROPERTY(anchor, Anchor, int)
TEXT_MESH_PROPERTY(characterSize, CharacterSize, float)
TEXT_MESH_PROPERTY(lineSpacing, LineSpacing, float)
TEXT_MESH_PROPERTY(tabSize, TabSize, float)
#undef TEXT_MESH_PROPERTY

bool TextMesh_get_richText(ScriptingObjectPtr self)
{
    return MeshOf(self).GetRichText();
}
void TextMesh_set_richText(ScriptingObjectPtr self, bool value)
{
    MeshOf(self).SetRichText(value);
}
// Colours travel through a pointer to four floats, while the component keeps four bytes. A channel
// set to 0.5 therefore reads back as a near step such as 128 / 255 = 0.502.
void TextMesh_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out)
{
    const ColorRGBA32 c = MeshOf(self).GetColor();
    *out = ColorRGBAf(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f);
}
void TextMesh_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    TextMesh& mesh = MeshOf(self);
    ColorRGBA32 c;
    // Converted before SetColor compares, so a change too small to alter any byte causes no
    // rebuild.
    c.SetFromColorRGBAf(*color);
    mesh.SetColor(c);
}

// The cast drops the function's signature, so nothing here checks that the managed declaration has
// the same parameters; the two must be kept in step by hand.
#define TEXT_MESH_CALL(name)                                                                                           \
    {                                                                                                                  \
        "QueltEngine.TextMesh::" #name, reinterpret_cast<const void*>(&TextMesh_##name)                                \
    }
// A binding can be called from managed code only once it has a row here, so a new property needs
// its getter and setter added.
const TextInternalCallRow kTextMeshInternalCalls[] = {
    TEXT_MESH_CALL(get_text),
    TEXT_MESH_CALL(set_text),
    TEXT_MESH_CALL(get_font),
    TEXT_MESH_CALL(set_font),
    TEXT_MESH_CALL(get_fontSize),
    TEXT_MESH_CALL(set_fontSize),
    TEXT_MESH_CALL(get_fontStyle),
    TEXT_MESH_CALL(set_fontStyle),
    TEXT_MESH_CALL(get_offsetZ),
    TEXT_MESH_CALL(set_offsetZ),
    TEXT_MESH_CALL(get_alignment),
    TEXT_MESH_CALL(set_alignment),
    TEXT_MESH_CALL(get_anchor),
    TEXT_MESH_CALL(set_anchor),
    TEXT_MESH_CALL(get_characterSize),
    TEXT_MESH_CALL(set_characterSize),
    TEXT_MESH_CALL(get_lineSpacing),
    TEXT_MESH_CALL(set_lineSpacing),
    TEXT_MESH_CALL(get_tabSize),
    TEXT_MESH_CALL(set_tabSize),
    TEXT_MESH_CALL(get_richText),
    TEXT_MESH_CALL(set_richText),
    TEXT_MESH_CALL(INTERNAL_get_color),
    TEXT_MESH_CALL(INTERNAL_set_color),
    {nullptr, nullptr},
};
#undef TEXT_MESH_CALL
} // namespace

// The table has static storage, so the pointer stays valid and the caller must not free it.
const TextInternalCallRow* GetTextMeshInternalCalls()
{
    return kTextMeshInternalCalls;
}

void RegisterTextMeshInternalCalls()
{
    // Stops at the first null name; a row placed after the closing one would not be registered.
    for (const TextInternalCallRow* row = kTextMeshInternalCalls; row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
}
