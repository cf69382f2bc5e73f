#pragma once
// Interned shader property names as the script bindings see them. The shader
// layer installs the name table; until it does every name is the invalid
// one. PropertyNameFromScriptString turns a script's string argument into
// such a name. Main thread (the thread of the script call).

#include "Runtime/Mono/ICallString.h"

namespace ShaderLang
{
struct FastPropertyName
{
    // -1: the invalid name.
    int index = -1;

    // Resolves the name through the installed table (built-in names to their
    // flagged ids, others interned once).
    void Init(const char* name);
    bool IsValid() const { return index != -1; }
};

// The shader layer's table: the id of a name, interning it when new.
typedef int (*PropertyNameTableFunction)(const char* name);
// Null removes it; returns the previous one.
PropertyNameTableFunction SetPropertyNameTable(PropertyNameTableFunction table);
} // namespace ShaderLang

// The invalid name for a null string; plain ASCII up to 255 characters is
// copied on the stack, anything else converted by the managed runtime.
ShaderLang::FastPropertyName PropertyNameFromScriptString(const ICallString& name);
