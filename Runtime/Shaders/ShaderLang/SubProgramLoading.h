#pragma once
// Turns parsed sub-programs into runtime ones: the text form, or the
// compiled record of the shader asset that a "gpuprogramindex" points at,
// with their device parameters and channel bindings. Main thread, while the
// asset's unpacked sub-program blob exists.

#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderLang/ParsedShader.h"

#include <vector>

class Shader;

namespace ShaderLang
{
class Program;
class SubProgram;

// True when the device can run programs of the type.
bool IsProgramTypeUsable(int programType, const Shader* asset);
// A runtime sub-program, or null when the device can not run its type.
SubProgram* CreateSubProgram(const ParsedSubProgram& parsed, PropertyNamesSet& names, const Shader* asset);
// The program of one stage slot, holding one reference for the caller.
Program* ConvertParsedProgram(int slot, const ParsedProgram& parsed, int gpuProgramID, PropertyNamesSet& names,
                              const Shader* asset);
void AddProgramParameters(GpuProgramParameters& params, const std::vector<ParsedMatrixParam>& matrices,
                          const std::vector<ParsedVectorParam>& vectors, int constantBuffer, PropertyNamesSet& names);
} // namespace ShaderLang
