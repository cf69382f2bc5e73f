#pragma once
// Shader property names as the script bindings see them:
// PropertyNameFromScriptString turns a script's string argument into an
// interned name. Main thread (the thread of the script call).

#include "Runtime/Mono/ICallString.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"

// The invalid name for a null string; plain ASCII up to 255 characters is
// copied on the stack, anything else converted by the managed runtime.
ShaderLang::FastPropertyName PropertyNameFromScriptString(const ICallString& name);
