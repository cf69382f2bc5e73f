#pragma once
// Compiles a game's C# scripts into an assembly of its "Managed" folder with
// Debian's Mono C# compiler, against the engine's scripting assembly that
// lies there already. The compiler is run directly (no shell) with a fixed
// argument list. Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <vector>

// False with the reason (and the compiler's output) when it fails.
bool CompileScriptAssembly(const std::vector<QueltStr>& sources, const char* managedFolder, const char* assemblyName,
                           QueltStr* error);
