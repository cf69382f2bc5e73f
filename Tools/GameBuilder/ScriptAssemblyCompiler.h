#pragma once
// Compiles a game's C# scripts into an assembly of its "Managed" folder with
// Debian's Mono C# compiler, against the engine's scripting assembly that
// lies there already. The compiler is run directly (no shell) with a fixed
// argument list, on copies of the sources in a folder of its own below the
// managed folder, each at the relative path the description gave it: the
// compiler reads nothing the builder did not read itself, and its messages
// name the files as the description does ("Scripts/Broken.cs(3,5): ...").
// When QUELT_SCRIPT_COMPILE_CACHE names a folder, a compile whose inputs
// match an earlier successful one takes that one's assembly and warnings
// from there instead of running the compiler (ScriptCompileCache.h).
// Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <string>
#include <vector>

struct ScriptSource
{
    // Relative, without "..": the path the description gives.
    std::string path;
    std::string text;
};

// Against the core library, the framework assemblies and the engine's
// assembly. False with the reason (and the compiler's output) when it fails
// on an error; warnings alone do not fail it, and come back in `warnings`.
bool CompileScriptAssembly(const std::vector<ScriptSource>& sources, const char* managedFolder,
                           const char* assemblyName, QueltStr* error, std::string* warnings = nullptr);
