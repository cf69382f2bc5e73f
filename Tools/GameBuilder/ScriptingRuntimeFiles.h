#pragma once
// The managed runtime and assemblies a game ships: the runtime library as
// "Mono/x86_64/mono.dll" with its configuration folder "Mono/x86_64/etc",
// and the core library and the engine's scripting assembly in "Managed".
// Copied from what the build made; any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

// False with the reason when a file is missing or cannot be written.
bool CopyScriptingRuntime(const char* dataFolder, QueltStr* error);
// The paths of the copied library and folders inside a data folder.
QueltStr ScriptingRuntimeLibraryPath(const char* dataFolder);
QueltStr ScriptingRuntimeConfigFolder(const char* dataFolder);
QueltStr ManagedFolder(const char* dataFolder);
