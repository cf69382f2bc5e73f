#pragma once
// Parses a shader text and converts the parsed shader into its runtime form:
// subshaders and passes, default property values, device programs. Resolves
// "usepass" references, drops passes the device can not run and decides the
// "not supported" warning when nothing usable remains. Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderLang/ParsedShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderLangServices.h"

#include <cstddef>

class Shader;
class ShaderErrorList;
class ShaderPropertySheet;

namespace ShaderLang
{
class RuntimeShader;
class SubShader;
class Pass;

// An owned runtime shader, or null when the parse failed, reported an error
// or left nothing to run. The parsed shader (null when the parse failed) is
// handed back for the caller to destroy.
RuntimeShader* ParseShaderAndCreate(const char* text, size_t length, ShaderDependencyList* dependencies, bool baked,
                                    ParsedShader*& outParsed, ShaderErrorList& errors, GfxDeviceRenderer renderer,
                                    const Shader* asset);
RuntimeShader* CreateRuntimeShader(const ParsedShader& parsed, ShaderDependencyList* dependencies, bool baked,
                                   ShaderErrorList& errors, const Shader* asset);
// Always a runtime shader, maybe without subshaders.
RuntimeShader* ConvertParsedShader(const ParsedShader& parsed, ShaderDependencyList* dependencies, bool baked,
                                   ShaderErrorList& errors, const Shader* asset);
// A new sheet (count 1) with the declared properties' default values.
ShaderPropertySheet* BuildDefaultProperties(const ParsedShader& parsed);
SubShader* ConvertParsedSubShader(const ParsedSubShader& parsed, ShaderDependencyList* dependencies, bool baked,
                                  ShaderErrorList& errors, const Shader* asset);
Pass* ConvertParsedPass(const ParsedNormalPass& parsed, ShaderErrorList& errors, const Shader* asset);
Pass* ConvertGrabPass(const ParsedGrabPass& parsed);
// Appends the passes it finds; false when it found none.
bool ResolveUsePass(const QueltStr& reference, SubShader& subShader, ShaderDependencyList* dependencies, bool baked,
                    ShaderErrorList& errors);
void ConvertPassState(const ParsedPassState& parsed, Pass& pass);
} // namespace ShaderLang
