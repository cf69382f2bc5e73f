#pragma once
// The internal calls of the script class "QueltEngine.Material", registered
// from the generated tables. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

struct ColorRGBAf;
struct Vector2f;
class Matrix4x4f;

namespace MaterialICalls
{
void Material_Internal_CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shaderWrapper);
void Material_Internal_CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr sourceWrapper);
void Material_Internal_CreateWithString(ScriptingObjectPtr self, ScriptingStringPtr contents);
ScriptingObjectPtr Material_get_shader(ScriptingObjectPtr self);
void Material_set_shader(ScriptingObjectPtr self, ScriptingObjectPtr shader);
void Material_SetColor(ScriptingObjectPtr self, ScriptingStringPtr name, const ColorRGBAf* color);
void Material_GetColor(ScriptingObjectPtr self, ScriptingStringPtr name, ColorRGBAf* color);
void Material_SetTexture(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr texture);
ScriptingObjectPtr Material_GetTexture(ScriptingObjectPtr self, ScriptingStringPtr name);
void Material_SetTextureScale(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector2f* scale);
void Material_GetTextureScale(ScriptingObjectPtr self, ScriptingStringPtr name, Vector2f* scale);
void Material_SetTextureOffset(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector2f* offset);
void Material_GetTextureOffset(ScriptingObjectPtr self, ScriptingStringPtr name, Vector2f* offset);
void Material_SetMatrix(ScriptingObjectPtr self, ScriptingStringPtr name, const Matrix4x4f* matrix);
void Material_GetMatrix(ScriptingObjectPtr self, ScriptingStringPtr name, Matrix4x4f* matrix);
void Material_SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value);
float Material_GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name);
bool Material_HasProperty(ScriptingObjectPtr self, ScriptingStringPtr name);
ScriptingStringPtr Material_GetTag(ScriptingObjectPtr self, ScriptingStringPtr tag, bool searchFallbacks, ScriptingStringPtr defaultValue);
void Material_SetOverrideTag(ScriptingObjectPtr self, ScriptingStringPtr tag, ScriptingStringPtr value);
void Material_Lerp(ScriptingObjectPtr self, ScriptingObjectPtr start, ScriptingObjectPtr end, float t);
int Material_get_passCount(ScriptingObjectPtr self);
int Material_get_renderQueue(ScriptingObjectPtr self);
void Material_set_renderQueue(ScriptingObjectPtr self, int queue);
void Material_CopyPropertiesFromMaterial(ScriptingObjectPtr self, ScriptingObjectPtr other);
void Material_EnableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword);
void Material_DisableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword);
bool Material_IsKeywordEnabled(ScriptingObjectPtr self, ScriptingStringPtr keyword);
ScriptingArrayPtr Material_get_shaderKeywords(ScriptingObjectPtr self);
void Material_set_shaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr keywords);
int Material_get_globalIlluminationFlags(ScriptingObjectPtr self);
void Material_set_globalIlluminationFlags(ScriptingObjectPtr self, int flags);
} // namespace MaterialICalls
