/*
 * Carries calls that managed code makes on a material over to the native Material. A typical call
 * resolves the wrapper through Self, turns a name ID or managed string into the form the engine
 * takes, and forwards it. Results go back as plain values, through out pointers, or as managed
 * strings and arrays. The create calls run the other way: they make a native material first, then
 * tie it to the waiting wrapper through Bind. No state is held here between calls.
 */
#include "Runtime/Mono/MaterialBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cstring>

using Quelt::Material;
using ShaderLang::FastPropertyName;

namespace MaterialICalls
{
// Gives a reference, so callers use the result without a null test. The create calls must not use
// it on their own self, which has no native material until Bind has run.
Material& Self(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<Material>(self);
}

// The UTF-8 text is a temporary that lives until the end of the full expression, so the pointer
// from c_str() is valid only while the constructor runs. A null name arrives as empty text.
FastPropertyName PropertyName(ScriptingStringPtr name)
{
    return FastPropertyName(ICallString(name).AsUTF8().c_str());
}

// Stores the number directly as the index, with no string lookup, so the ID must come from the
// same property name table the engine uses.
FastPropertyName NameFromID(int nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name;
}

// A script-made material gets its wrapper as the one the script holds.
void Bind(ScriptingObjectPtr self, Material* material)
{
    // When creation yields null, self stays unbound and nothing is reported from here.
    if (material != nullptr)
        Scripting::BindWrapperToObject(self, material);
}

// The shader is tested like a self object.
void Material_Internal_CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shaderWrapper)
{
    Shader& shader = ObjectFromWrapperOrRaise<Shader>(shaderWrapper);
    Bind(self, Material::CreateMaterial(shader, 0));
}

void Material_Internal_CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr sourceWrapper)
{
    // The source is resolved before anything is created, and its type picks the CreateMaterial
    // overload that takes a material rather than a shader.
    Material& source = ObjectFromWrapperOrRaise<Material>(sourceWrapper);
    Bind(self, Material::CreateMaterial(source, 0));
}

void Material_Internal_CreateWithString(ScriptingObjectPtr self, ScriptingStringPtr contents)
{
    // Null contents are passed on as empty text, and text stops at its first zero character. The
    // result may be null, which Bind accepts.
    Material* material = Material::CreateMaterialFromString(ICallString(contents).AsUTF8(), 0);
    Bind(self, material);
}

ScriptingObjectPtr Material_get_shader(ScriptingObjectPtr self)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetShader());
}

void Material_set_shader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    Material& material = Self(self);
    // Unlike the create call, this passes a pointer, so a null shader is left for SetShader to
    // deal with.
    material.SetShader(ObjectFromWrapper<Shader>(shader));
}

void Material_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int nameID, const ColorRGBAf* color)
{
    Self(self).SetColor(NameFromID(nameID), *color);
}

void Material_INTERNAL_CALL_GetColor(ScriptingObjectPtr self, int nameID, ColorRGBAf* color)
{
    *color = Self(self).GetColor(NameFromID(nameID));
}

void Material_SetFloat(ScriptingObjectPtr self, int nameID, float value)
{
    Self(self).SetFloat(NameFromID(nameID), value);
}

float Material_GetFloat(ScriptingObjectPtr self, int nameID)
{
    return Self(self).GetFloat(NameFromID(nameID));
}

// The managed matrix has the engine's column order.
void Material_INTERNAL_CALL_SetMatrix(ScriptingObjectPtr self, int nameID, const Matrix4x4f* matrix)
{
    Self(self).SetMatrix(NameFromID(nameID), *matrix);
}

void Material_INTERNAL_CALL_GetMatrix(ScriptingObjectPtr self, int nameID, Matrix4x4f* matrix)
{
    *matrix = Self(self).GetMatrix(NameFromID(nameID));
}

void Material_SetTexture(ScriptingObjectPtr self, int nameID, ScriptingObjectPtr texture)
{
    // Resolving self in its own statement fixes the order: self comes before the texture, whatever
    // order the compiler evaluates arguments in. The other setters with wrapper or string
    // arguments do the same.
    Material& material = Self(self);
    material.SetTexture(NameFromID(nameID), ObjectFromWrapper<Texture>(texture));
}

ScriptingObjectPtr Material_GetTexture(ScriptingObjectPtr self, int nameID)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetTexture(NameFromID(nameID)));
}

bool Material_HasProperty(ScriptingObjectPtr self, int nameID)
{
    return Self(self).HasProperty(NameFromID(nameID));
}

// Scale x, scale y, offset x, offset y.
void Material_Internal_GetTextureScaleAndOffset(ScriptingObjectPtr self, ScriptingStringPtr name, Vector4f* out)
{
    Material& material = Self(self);
    *out = material.GetTextureScaleAndOffset(PropertyName(name));
}

// Scale and offset are stored together, so one half is changed by reading both and writing both
// back. With old values (2, 3, 0.5, 0) and a new offset of (0.25, 0.75), the material gets scale
// (2, 3) and offset (0.25, 0.75).
void Material_INTERNAL_CALL_SetTextureOffset(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector2f* offset)
{
    Material& material = Self(self);
    const FastPropertyName property = PropertyName(name);
    const Vector4f old = material.GetTextureScaleAndOffset(property);
    material.SetTextureScaleAndOffset(property, Vector2f(old.x, old.y), *offset);
}

void Material_INTERNAL_CALL_SetTextureScale(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector2f* scale)
{
    Material& material = Self(self);
    const FastPropertyName property = PropertyName(name);
    const Vector4f old = material.GetTextureScaleAndOffset(property);
    // The mirror of the offset call: z and w hold the old offset and go back unchanged. Swapping
    // the pairs would write the offset as the scale.
    material.SetTextureScaleAndOffset(property, *scale, Vector2f(old.z, old.w));
}

ScriptingStringPtr Material_GetTag(ScriptingObjectPtr self, ScriptingStringPtr tag, bool searchFallbacks,
                                   ScriptingStringPtr defaultValue)
{
    Material& material = Self(self);
    // A null default becomes empty text before the call, so GetTag sees no difference between null
    // and "".
    const QueltStr value =
        material.GetTag(ICallString(tag).AsUTF8(), searchFallbacks, ICallString(defaultValue).AsUTF8());
    return Scripting::NewManagedStringFromEngineString(value);
}

void Material_SetOverrideTag(ScriptingObjectPtr self, ScriptingStringPtr tag, ScriptingStringPtr value)
{
    Material& material = Self(self);
    material.SetOverrideTag(ICallString(tag).AsUTF8(), ICallString(value).AsUTF8());
}

// The order of the three lookups decides which bad wrapper is met first. The blend is written to
// self; start and end are only handed over as inputs.
void Material_Lerp(ScriptingObjectPtr self, ScriptingObjectPtr start, ScriptingObjectPtr end, float t)
{
    // Start, end, then self.
    Material& from = ObjectFromWrapperOrRaise<Material>(start);
    Material& to = ObjectFromWrapperOrRaise<Material>(end);
    Material& material = Self(self);
    material.Lerp(from, to, t);
}

int Material_get_passCount(ScriptingObjectPtr self)
{
    return Self(self).GetPassCount();
}

int Material_get_renderQueue(ScriptingObjectPtr self)
{
    return Self(self).GetActualRenderQueue();
}

void Material_set_renderQueue(ScriptingObjectPtr self, int queue)
{
    Self(self).SetCustomRenderQueue(queue);
}

void Material_CopyPropertiesFromMaterial(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // A missing source is told before self is looked at.
    Material* source = ObjectFromWrapper<Material>(other);
    // With a null source the call logs and returns, so self is left unchanged, and even a bad self
    // goes unnoticed.
    if (source == nullptr)
    {
        ErrorString("Trying to copy properties from null material.");
        return;
    }
    Self(self).CopyPropertiesFromMaterial(*source);
}

void Material_EnableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    Material& material = Self(self);
    material.EnableKeyword(ICallString(keyword).AsUTF8());
}

void Material_DisableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    Material& material = Self(self);
    material.DisableKeyword(ICallString(keyword).AsUTF8());
}

bool Material_IsKeywordEnabled(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    Material& material = Self(self);
    return material.IsKeywordEnabled(ICallString(keyword).AsUTF8());
}

ScriptingArrayPtr Material_get_shaderKeywords(ScriptingObjectPtr self)
{
    Material& material = Self(self);
    // Held in a local so that the array length and the loop work from one list, even though the
    // loop allocates managed strings as it goes.
    const QueltStrArray names = material.GetShaderKeywordNames();
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().string, sizeof(void*), names.size());
    // Each slot takes a string reference, which is why the array was made with pointer-sized
    // elements. With no keywords the loop is skipped and an empty array, not null, is returned.
    for (size_t i = 0; i < names.size(); ++i)
        Scripting::SetArrayElementObject(
            array, i, reinterpret_cast<ScriptingObjectPtr>(Scripting::NewManagedStringFromEngineString(names[i])));
    return array;
}

void Material_set_shaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr keywords)
{
    Material& material = Self(self);
    QueltStrArray names;
    // Signed, so a count of zero or less skips the loop, and SetShaderKeywordNames then gets an
    // empty list.
    const int64_t count = Scripting::GetArrayLengthSafe(keywords);
    for (int64_t i = 0; i < count; ++i)
    {
        // Null entries are dropped but empty strings are kept: {"A", null, ""} gives the two names
        // "A" and "".
        ScriptingObjectPtr element = Scripting::GetArrayElementObject(keywords, size_t(i));
        // A null entry names no keyword.
        if (element != nullptr)
            names.push_back(ICallString(reinterpret_cast<ScriptingStringPtr>(element)).AsUTF8());
    }
    material.SetShaderKeywordNames(names);
}

int Material_get_globalIlluminationFlags(ScriptingObjectPtr self)
{
    return int(Self(self).GetGlobalIlluminationFlags());
}

void Material_set_globalIlluminationFlags(ScriptingObjectPtr self, int flags)
{
    // The cast keeps the bits, so -1 from script arrives as 4294967295. No bits are masked off
    // here.
    Self(self).SetGlobalIlluminationFlags(uint32_t(flags));
}

} // namespace MaterialICalls
