#pragma once
// The internal calls of the script class "QueltEngine.Shader", registered
// from the generated tables. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

namespace ShaderICalls
{
ScriptingObjectPtr Shader_Find(ScriptingStringPtr name);
bool Shader_get_isSupported(ScriptingObjectPtr self);
int Shader_get_maximumLOD(ScriptingObjectPtr self);
void Shader_set_maximumLOD(ScriptingObjectPtr self, int lod);
int Shader_get_globalMaximumLOD();
void Shader_set_globalMaximumLOD(int lod);
void Shader_EnableKeyword(ScriptingStringPtr name);
void Shader_DisableKeyword(ScriptingStringPtr name);
bool Shader_IsKeywordEnabled(ScriptingStringPtr name);
} // namespace ShaderICalls
