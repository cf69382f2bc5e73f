/*
 * Declares the native side of the material's internal calls as free functions, with the script
 * object's wrapper as the first parameter. Mono calls such functions by the managed declaration
 * and does not check the native signature, so a change to parameters or return type must be made
 * on both sides together.
 */
#pragma once
// The internal calls of the script class "QueltEngine.Material", registered
// from the generated tables. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

// Only pointers to these types appear below, so forward declarations are enough and the math
// headers stay out of this one.
struct ColorRGBAf;
struct Vector2f;
struct Vector4f;
class Matrix4x4f;

namespace MaterialICalls
{
// The three create calls expect a self that has no native material yet; the other calls need one
// that is already bound.
void Material_Internal_CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shaderWrapper);
void Material_Internal_CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr sourceWrapper);
void Material_Internal_CreateWithString(ScriptingObjectPtr self, ScriptingStringPtr contents);
ScriptingObjectPtr Material_get_shader(ScriptingObjectPtr self);
void Material_set_shader(ScriptingObjectPtr self, ScriptingObjectPtr shader);
// Properties travel as name IDs (Shader.PropertyToID).
void Material_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int nameID, const ColorRGBAf* color);
// The result is written through the last parameter, which must point to storage the caller owns.
void Material_INTERNAL_CALL_GetColor(ScriptingObjectPtr self, int nameID, ColorRGBAf* color);
void Material_SetFloat(ScriptingObjectPtr self, int nameID, float value);
float Material_GetFloat(ScriptingObjectPtr self, int nameID);
void Material_INTERNAL_CALL_SetMatrix(ScriptingObjectPtr self, int nameID, const Matrix4x4f* matrix);
void Material_INTERNAL_CALL_GetMatrix(ScriptingObjectPtr self, int nameID, Matrix4x4f* matrix);
// The texture may be null here, and is passed on as a null pointer.
void Material_SetTexture(ScriptingObjectPtr self, int nameID, ScriptingObjectPtr texture);
ScriptingObjectPtr Material_GetTexture(ScriptingObjectPtr self, int nameID);
bool Material_HasProperty(ScriptingObjectPtr self, int nameID);
// Placement calls name their property by string.
void Material_Internal_GetTextureScaleAndOffset(ScriptingObjectPtr self, ScriptingStringPtr name, Vector4f* out);
// Changes the offset alone and keeps the current scale.
void Material_INTERNAL_CALL_SetTextureOffset(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector2f* offset);
void Material_INTERNAL_CALL_SetTextureScale(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector2f* scale);
ScriptingStringPtr Material_GetTag(ScriptingObjectPtr self, ScriptingStringPtr tag, bool searchFallbacks,
                                   ScriptingStringPtr defaultValue);
void Material_SetOverrideTag(ScriptingObjectPtr self, ScriptingStringPtr tag, ScriptingStringPtr value);
// Writes into self, so self must already exist as a material of its own.
void Material_Lerp(ScriptingObjectPtr self, ScriptingObjectPtr start, ScriptingObjectPtr end, float t);
int Material_get_passCount(ScriptingObjectPtr self);
// Reads the actual queue while the setter writes the custom one, so a value read need not be one
// that was set.
int Material_get_renderQueue(ScriptingObjectPtr self);
void Material_set_renderQueue(ScriptingObjectPtr self, int queue);
void Material_CopyPropertiesFromMaterial(ScriptingObjectPtr self, ScriptingObjectPtr other);
void Material_EnableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword);
void Material_DisableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword);
bool Material_IsKeywordEnabled(ScriptingObjectPtr self, ScriptingStringPtr keyword);
ScriptingArrayPtr Material_get_shaderKeywords(ScriptingObjectPtr self);
// Hands over a whole list of names in one call, whereas the enable and disable calls take a single
// keyword.
void Material_set_shaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr keywords);
int Material_get_globalIlluminationFlags(ScriptingObjectPtr self);
void Material_set_globalIlluminationFlags(ScriptingObjectPtr self, int flags);
} // namespace MaterialICalls
