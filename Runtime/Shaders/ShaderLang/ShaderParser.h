#pragma once
// The grammar of the shader description language: ParseShaderText turns one
// shader text into a ParsedShader. There is no error recovery: the first
// token the grammar can not take reports "Parse error: syntax error" at its
// line and the parse fails. Main thread only: the parse state, the scanner
// and the current shader name are process-wide.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderLang/ParsedShader.h"

#include <cstddef>

class ShaderErrorList;

// A new ParsedShader (free it with DestroyParsedShader), or null when the
// grammar rejects the text. Messages stay in the error list either way.
ParsedShader* ParseShaderText(const char* text, size_t length, GfxDeviceRenderer renderer, ShaderErrorList& errors);

// Adds "Parse error: " and the message as an error at the current line of
// the parse in progress.
void ReportShaderParseError(const char* message);

// Whether a sub-program named for graphics APIs belongs to another one than
// the renderer's.
bool SkipSubProgramForRenderer(GfxDeviceRenderer renderer, const char* apiNames);

namespace ShaderLang
{
// The name the last parse declared; the shader asset sets it while it builds
// a runtime shader, and messages print it.
const QueltStr& GetCurrentShaderName();
void SetCurrentShaderName(const QueltStr& name);
// The pass whose programs are being made from a parse (its name, else its
// light mode), for the programs' messages; empty outside a pass.
const QueltStr& GetCurrentPassName();
void SetCurrentPassName(const QueltStr& name);
} // namespace ShaderLang
