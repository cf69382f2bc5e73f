// The native side of the managed Font and CharacterInfo.
#include "Runtime/Text/FontBindings.h"

#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/TextRenderingScriptingClasses.h"

#include <cstring>

namespace
{
// The managed CharacterInfo, 52 bytes.
struct ManagedCharacterInfo
{
    // Arrays of this struct are copied byte for byte to and from managed memory, so field order
    // and sizes must match the managed side: 4 + 16 + 16 + 4 + 4 + 4 + 1 + 3 = 52.
    int32_t index;
    Rectf uv;
    Rectf vert;
    float advance;
    int32_t size;
    int32_t style;
    // Written as 0 or 1; on the way back a nonzero byte counts as true.
    uint8_t flipped;
    uint8_t padding[3];
};
static_assert(sizeof(ManagedCharacterInfo) == 52, "the managed CharacterInfo is 52 bytes");

// The bindings use the reference without a check of their own, leaving a wrapper with no native
// font to ObjectFromWrapperOrRaise.
Font& Self(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<Font>(self);
}

// A null array gives an empty list. Order and duplicates are kept, because the order of the names
// is the order in which faces are searched.
std::vector<QueltStr> NamesFrom(ScriptingArrayPtr array)
{
    std::vector<QueltStr> names;
    if (array == nullptr)
        return names;
    const int64_t count = Scripting::GetArrayLength(array);
    for (int64_t i = 0; i < count; ++i)
        names.push_back(scripting_cpp_string_for(
            reinterpret_cast<ScriptingStringPtr>(Scripting::GetArrayElementObject(array, size_t(i)))));
    return names;
}

ScriptingArrayPtr ArrayFrom(const std::vector<QueltStr>& names)
{
    // The elements are string references, hence the pointer-sized element.
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().string, sizeof(void*), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        Scripting::SetArrayElementObject(array, i,
                                         reinterpret_cast<ScriptingObjectPtr>(
                                             Scripting::NewManagedStringFromBuffer(names[i].data(), names[i].size())));
    return array;
}

// Can be null, which Font_get_characterInfo answers with a null array.
ScriptingClassPtr CharacterInfoClass()
{
    return GetTextRenderingScriptingClasses().characterInfo;
}

void NotifyTextureRebuilt(Font& font)
{
    // Only a font a script has seen has anyone to tell.
    if (font.GetCachedScriptingObject() == nullptr)
        return;
    // Without a valid managed method the rebuild goes unreported, and that is not an error.
    const ScriptingMethodMono& method = GetTextRenderingScriptingClasses().invokeTextureRebuilt;
    if (method.IsValid())
        CallStaticMethodWithObject(method, &font);
}

ScriptingArrayPtr Font_GetOSInstalledFontNames()
{
    std::vector<QueltStr> names;
    GetSystemFontNames(names);
    return ArrayFrom(names);
}

// The wrapper is bound last, once the font has been reset and named.
void Font_Internal_CreateFont(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Font* font = static_cast<Font*>(Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
    SmartResetObject(*font);
    font->SetName(ICallString(name).AsUTF8().c_str());
    Scripting::BindWrapperToObject(self, font);
}

// A null array of names reaches CreateDynamicFont as an empty list.
void Font_Internal_CreateDynamicFont(ScriptingObjectPtr self, ScriptingArrayPtr names, int size)
{
    Font* font = Font::CreateDynamicFont(NamesFrom(names), size);
    Scripting::BindWrapperToObject(self, font);
}

ScriptingObjectPtr Font_get_material(ScriptingObjectPtr self)
{
    return Scripting::ScriptingWrapperFor(Self(self).m_DefaultMaterial.Get());
}

void Font_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    // Keeps the material's instance ID rather than a pointer; the object is looked up when the
    // getter calls Get().
    Self(self).m_DefaultMaterial = PPtr<Quelt::Material>(Scripting::GetInstanceIDFromScriptingWrapper(material));
}

bool Font_HasCharacter(ScriptingObjectPtr self, uint16_t c)
{
    return Self(self).HasCharacter(c, 0, 0);
}

ScriptingArrayPtr Font_get_fontNames(ScriptingObjectPtr self)
{
    // The list may start with a name no script has set: LoadFontDataFaces puts the family read
    // from the font data in front.
    return ArrayFrom(Self(self).m_FontNames);
}

void Font_set_fontNames(ScriptingObjectPtr self, ScriptingArrayPtr names)
{
    Font& font = Self(self);
    font.SetFontNames(NamesFrom(names));
}

// Returns a copy of the records. A script that edits the array changes nothing in the font until
// it assigns the array back through Font_set_characterInfo.
ScriptingArrayPtr Font_get_characterInfo(ScriptingObjectPtr self)
{
    Font& font = Self(self);
    ScriptingClassPtr klass = CharacterInfoClass();
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(klass, int(sizeof(ManagedCharacterInfo)), font.m_CharacterRects.size());
    for (size_t i = 0; i < font.m_CharacterRects.size(); ++i)
    {
        const CharacterInfo& r = font.m_CharacterRects[i];
        // Zeroed first so that the padding bytes copied into the managed array have a defined
        // value.
        ManagedCharacterInfo info = {};
        info.index = int32_t(r.index);
        info.uv = r.uv;
        info.vert = r.vert;
        info.advance = r.advance;
        info.size = r.size;
        info.style = r.style;
        info.flipped = r.flipped ? 1 : 0;
        std::memcpy(Scripting::GetArrayElementPtr(array, i, sizeof(ManagedCharacterInfo)), &info, sizeof(info));
    }
    return array;
}

// Replaces the whole table; a null or empty array clears it. The new records are built aside and
// moved in together, so the font does not hold a half-converted list.
void Font_set_characterInfo(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    Font& font = Self(self);
    std::vector<CharacterInfo> records;
    const int64_t count = array != nullptr ? Scripting::GetArrayLength(array) : 0;
    for (int64_t i = 0; i < count; ++i)
    {
        ManagedCharacterInfo info;
        std::memcpy(&info, Scripting::GetArrayElementPtr(array, size_t(i), sizeof(ManagedCharacterInfo)), sizeof(info));
        CharacterInfo r;
        r.index = uint32_t(info.index);
        r.uv = info.uv;
        r.vert = info.vert;
        r.advance = info.advance;
        r.size = info.size;
        r.style = info.style;
        r.flipped = info.flipped != 0;
        // The managed struct has no such field, so a round trip through a script resets it to 0.
        r.lastUsedFrame = 0;
        records.push_back(r);
    }
    font.m_CharacterRects = std::move(records);
    // Must follow the assignment, since the lookup has to describe the records just moved in.
    font.BuildCharacterLookup();
}

// The wrapper is resolved before the null test, so a bad font is dealt with even when there is no
// text. Null text requests nothing.
void Font_RequestCharactersInTexture(ScriptingObjectPtr self, ScriptingStringPtr characters, int size, int style)
{
    Font& font = Self(self);
    if (characters == nullptr)
        return;
    const int32_t length = Scripting::GetStringLength(characters);
    // Points at the managed string's own characters, with no copy made; the length counts UTF-16
    // units, so a surrogate pair counts as two.
    const char16_t* text = Scripting::GetStringChars(characters);
    std::vector<TextFormatChange> none;
    // Scale 1 and an empty list of format changes: the whole string is requested at one size and
    // style.
    font.CacheFontForText(reinterpret_cast<const uint16_t*>(text), length, size, 1.0f, style, none);
}

// Answers for a character already in the texture at this size and style, and does not request a
// missing one. On false the caller's struct is left untouched.
bool Font_GetCharacterInfo(ScriptingObjectPtr self, uint16_t c, ManagedCharacterInfo* info, int size, int style)
{
    Font& font = Self(self);
    if (!font.HasCharacterInTexture(c, size, style))
        return false;
    info->index = c;
    info->size = size;
    info->style = style;
    bool flipped = false;
    font.GetCharacterRenderInfo(c, size, style, info->vert, info->uv, flipped);
    info->flipped = flipped ? 1 : 0;
    info->advance = font.GetCharacterWidth(c, size, style);
    return true;
}

bool Font_get_dynamic(ScriptingObjectPtr self)
{
    return Self(self).IsDynamic();
}

int Font_get_ascent(ScriptingObjectPtr self)
{
    // The cast drops the fraction: an ascent of 14.9 is reported as 14. The line height below is
    // cut the same way.
    return int(Self(self).m_Ascent);
}

int Font_get_lineHeight(ScriptingObjectPtr self)
{
    return int(Self(self).m_LineSpacing);
}

int Font_get_fontSize(ScriptingObjectPtr self)
{
    return Self(self).m_FontSize;
}

// Builds the managed name and the function pointer from one word: get_dynamic gives
// "QueltEngine.Font::get_dynamic" and Font_get_dynamic. The cast to a plain pointer drops the
// signature, so the compiler cannot check that parameters agree with the managed declaration.
#define FONT_CALL(name)                                                                                                \
    {                                                                                                                  \
        "QueltEngine.Font::" #name, reinterpret_cast<const void*>(&Font_##name)                                        \
    }
// The null row must stay last, because the registration loop stops at the first null name and
// would miss rows placed after it.
const TextInternalCallRow kFontInternalCalls[] = {
    FONT_CALL(GetOSInstalledFontNames),
    FONT_CALL(Internal_CreateFont),
    FONT_CALL(Internal_CreateDynamicFont),
    FONT_CALL(get_material),
    FONT_CALL(set_material),
    FONT_CALL(HasCharacter),
    FONT_CALL(get_fontNames),
    FONT_CALL(set_fontNames),
    FONT_CALL(get_characterInfo),
    FONT_CALL(set_characterInfo),
    FONT_CALL(RequestCharactersInTexture),
    FONT_CALL(GetCharacterInfo),
    FONT_CALL(get_dynamic),
    FONT_CALL(get_ascent),
    FONT_CALL(get_lineHeight),
    FONT_CALL(get_fontSize),
    {nullptr, nullptr},
};
#undef FONT_CALL
} // namespace

const TextInternalCallRow* GetFontInternalCalls()
{
    return kFontInternalCalls;
}

void RegisterFontInternalCalls()
{
    for (const TextInternalCallRow* row = kFontInternalCalls; row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
    // From here on NotifyTextureRebuilt receives the rebuilds and passes them on for fonts that
    // have a managed wrapper.
    SetFontTextureRebuiltHook(&NotifyTextureRebuilt);
}
