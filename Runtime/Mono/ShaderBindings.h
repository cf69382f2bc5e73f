#pragma once
// The internal calls of the script classes "QueltEngine.Shader",
// "QueltEngine.ShaderVariantCollection" and its nested "ShaderVariant",
// registered from the generated tables. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

struct ColorRGBAf;
class Matrix4x4f;

// A script's property name as its interned name ID; -1 for a null string.
int ScriptingStringToPropertyName(ScriptingStringPtr name);

namespace ShaderICalls
{
ScriptingObjectPtr Shader_Find(ScriptingStringPtr name);
ScriptingObjectPtr Shader_FindBuiltin(ScriptingStringPtr name);
int Shader_get_globalMaximumLOD();
void Shader_set_globalMaximumLOD(int lod);
int Shader_get_maximumLOD(ScriptingObjectPtr self);
void Shader_set_maximumLOD(ScriptingObjectPtr self, int lod);
bool Shader_get_isSupported(ScriptingObjectPtr self);
int Shader_get_renderQueue(ScriptingObjectPtr self);
int Shader_get_disableBatching(ScriptingObjectPtr self);
int Shader_PropertyToID(ScriptingStringPtr name);
void Shader_EnableKeyword(ScriptingStringPtr name);
void Shader_DisableKeyword(ScriptingStringPtr name);
bool Shader_IsKeywordEnabled(ScriptingStringPtr name);
void Shader_SetGlobalFloat(int nameID, float value);
void Shader_INTERNAL_CALL_SetGlobalColor(int nameID, const ColorRGBAf* color);
void Shader_INTERNAL_CALL_SetGlobalMatrix(int nameID, const Matrix4x4f* matrix);
void Shader_SetGlobalTexture(int nameID, ScriptingObjectPtr texture);
void Shader_WarmupAllShaders();
void Shader_SetGlobalTexGenMode(ScriptingStringPtr name, int mode);
void Shader_SetGlobalTextureMatrixName(ScriptingStringPtr name, ScriptingStringPtr matrixName);
} // namespace ShaderICalls

// The variant collection's calls check their self object like every other
// binding; the native collection itself is not in this player yet, so a
// script's new collection has none and its calls raise the null reference.
namespace ShaderVariantCollectionICalls
{
void ShaderVariant_Internal_CheckVariant(ScriptingObjectPtr shader, int passType, ScriptingArrayPtr keywords);
void Internal_Create(ScriptingObjectPtr self);
int get_shaderCount(ScriptingObjectPtr self);
int get_variantCount(ScriptingObjectPtr self);
bool AddInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int passType, ScriptingArrayPtr keywords);
bool RemoveInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int passType, ScriptingArrayPtr keywords);
bool ContainsInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int passType, ScriptingArrayPtr keywords);
void Clear(ScriptingObjectPtr self);
bool get_isWarmedUp(ScriptingObjectPtr self);
void WarmUp(ScriptingObjectPtr self);
} // namespace ShaderVariantCollectionICalls
