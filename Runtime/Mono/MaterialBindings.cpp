#include "Runtime/Mono/MaterialBindings.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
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
Material& Self(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<Material>(self);
}

FastPropertyName PropertyName(ScriptingStringPtr name)
{
    return FastPropertyName(ICallString(name).AsUTF8().c_str());
}

// A script-made material gets its wrapper as the one the script holds.
void Bind(ScriptingObjectPtr self, Material* material)
{
    if (material != nullptr)
        Scripting::BindWrapperToObject(self, material);
}

void Material_Internal_CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shaderWrapper)
{
    Shader* shader = ObjectFromWrapper<Shader>(shaderWrapper);
    // No shader draws with the error shader, as a material without one does.
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    if (shader == nullptr)
        Scripting::RaiseArgumentNullException("shader");
    Bind(self, Material::CreateMaterial(*shader, 0));
}

void Material_Internal_CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr sourceWrapper)
{
    Material* source = ObjectFromWrapper<Material>(sourceWrapper);
    if (source == nullptr)
        Scripting::RaiseArgumentNullException("source");
    Bind(self, Material::CreateMaterial(*source, 0));
}

void Material_Internal_CreateWithString(ScriptingObjectPtr self, ScriptingStringPtr contents)
{
    Material* material = Material::CreateMaterialFromString(ICallString(contents).AsUTF8(), 0);
    Bind(self, material);
}

ScriptingObjectPtr Material_get_shader(ScriptingObjectPtr self)
{
    return Scripting::ScriptingWrapperForInstanceID(Self(self).GetShaderPPtr().GetInstanceID());
}

void Material_set_shader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    Material& material = Self(self);
    material.SetShader(ObjectFromWrapper<Shader>(shader));
}

void Material_SetColor(ScriptingObjectPtr self, ScriptingStringPtr name, const ColorRGBAf* color)
{
    Material& material = Self(self);
    material.SetColor(PropertyName(name), *color);
}

void Material_GetColor(ScriptingObjectPtr self, ScriptingStringPtr name, ColorRGBAf* color)
{
    Material& material = Self(self);
    *color = material.GetColor(PropertyName(name));
}

void Material_SetTexture(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr texture)
{
    Material& material = Self(self);
    material.SetTexture(PropertyName(name), ObjectFromWrapper<Texture>(texture));
}

ScriptingObjectPtr Material_GetTexture(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Material& material = Self(self);
    return Scripting::ScriptingWrapperFor(material.GetTexture(PropertyName(name)));
}

// Components 0-1 of a placement are the scale, 2-3 the offset.
void SetPlacement(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector2f* value, int first)
{
    Material& material = Self(self);
    const FastPropertyName property = PropertyName(name);
    material.SetTextureScaleAndOffsetIndexed(property, first, value->x);
    material.SetTextureScaleAndOffsetIndexed(property, first + 1, value->y);
}

void GetPlacement(ScriptingObjectPtr self, ScriptingStringPtr name, Vector2f* value, int first)
{
    Material& material = Self(self);
    const Vector4f placement = material.GetTextureScaleAndOffset(PropertyName(name));
    const float components[4] = {placement.x, placement.y, placement.z, placement.w};
    *value = Vector2f(components[first], components[first + 1]);
}

void Material_SetTextureScale(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector2f* scale)
{
    SetPlacement(self, name, scale, 0);
}
void Material_GetTextureScale(ScriptingObjectPtr self, ScriptingStringPtr name, Vector2f* scale)
{
    GetPlacement(self, name, scale, 0);
}
void Material_SetTextureOffset(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector2f* offset)
{
    SetPlacement(self, name, offset, 2);
}
void Material_GetTextureOffset(ScriptingObjectPtr self, ScriptingStringPtr name, Vector2f* offset)
{
    GetPlacement(self, name, offset, 2);
}

// The managed matrix has the engine's column order.
void Material_SetMatrix(ScriptingObjectPtr self, ScriptingStringPtr name, const Matrix4x4f* matrix)
{
    Material& material = Self(self);
    material.SetMatrix(PropertyName(name), *matrix);
}

void Material_GetMatrix(ScriptingObjectPtr self, ScriptingStringPtr name, Matrix4x4f* matrix)
{
    Material& material = Self(self);
    *matrix = material.GetMatrix(PropertyName(name));
}

void Material_SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    Material& material = Self(self);
    material.SetFloat(PropertyName(name), value);
}

float Material_GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Material& material = Self(self);
    return material.GetFloat(PropertyName(name));
}

bool Material_HasProperty(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Material& material = Self(self);
    return material.HasProperty(PropertyName(name));
}

ScriptingStringPtr Material_GetTag(ScriptingObjectPtr self, ScriptingStringPtr tag, bool searchFallbacks,
                                   ScriptingStringPtr defaultValue)
{
    Material& material = Self(self);
    const QueltStr value =
        material.GetTag(ICallString(tag).AsUTF8(), searchFallbacks, ICallString(defaultValue).AsUTF8());
    return Scripting::NewManagedStringFromEngineString(value);
}

void Material_SetOverrideTag(ScriptingObjectPtr self, ScriptingStringPtr tag, ScriptingStringPtr value)
{
    Material& material = Self(self);
    material.SetOverrideTag(ICallString(tag).AsUTF8(), ICallString(value).AsUTF8());
}

void Material_Lerp(ScriptingObjectPtr self, ScriptingObjectPtr start, ScriptingObjectPtr end, float t)
{
    Material& material = Self(self);
    Material& from = ObjectFromWrapperOrRaise<Material>(start);
    Material& to = ObjectFromWrapperOrRaise<Material>(end);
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
    Material& material = Self(self);
    Material& source = ObjectFromWrapperOrRaise<Material>(other);
    material.CopyPropertiesFromMaterial(source);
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
    const QueltStrArray names = material.GetShaderKeywordNames();
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().string, sizeof(void*), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        Scripting::SetArrayElementObject(
            array, i, reinterpret_cast<ScriptingObjectPtr>(Scripting::NewManagedStringFromEngineString(names[i])));
    return array;
}

void Material_set_shaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr keywords)
{
    Material& material = Self(self);
    QueltStrArray names;
    const int64_t count = Scripting::GetArrayLengthSafe(keywords);
    for (int64_t i = 0; i < count; ++i)
    {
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
    Self(self).SetGlobalIlluminationFlags(uint32_t(flags));
}

} // namespace MaterialICalls
