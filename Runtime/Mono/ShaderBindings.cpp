#include "Runtime/Mono/ShaderBindings.h"

#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace ShaderICalls
{
ShaderKeywordSet& GlobalKeywords()
{
    return (g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext()).keywords;
}

int Keyword(ScriptingStringPtr name)
{
    return GetOrCreateShaderKeyword(ICallString(name).AsUTF8().c_str());
}

ScriptingObjectPtr Shader_Find(ScriptingStringPtr name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (mapper == nullptr)
        return nullptr;
    return Scripting::ScriptingWrapperFor(mapper->FindShader(ICallString(name).AsUTF8()));
}

bool Shader_get_isSupported(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<Shader>(self).IsSupported();
}

int Shader_get_maximumLOD(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<Shader>(self).GetMaximumLOD();
}

void Shader_set_maximumLOD(ScriptingObjectPtr self, int lod)
{
    ObjectFromWrapperOrRaise<Shader>(self).SetMaximumLOD(lod);
}

int Shader_get_globalMaximumLOD()
{
    return Shader::GetGlobalMaximumLOD();
}

void Shader_set_globalMaximumLOD(int lod)
{
    Shader::SetGlobalMaximumLOD(lod);
}

void Shader_EnableKeyword(ScriptingStringPtr name)
{
    GlobalKeywords().Enable(Keyword(name));
}

void Shader_DisableKeyword(ScriptingStringPtr name)
{
    GlobalKeywords().Disable(Keyword(name));
}

bool Shader_IsKeywordEnabled(ScriptingStringPtr name)
{
    return GlobalKeywords().IsEnabled(Keyword(name));
}

} // namespace ShaderICalls
