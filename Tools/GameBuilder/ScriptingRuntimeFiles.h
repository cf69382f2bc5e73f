#pragma once
// The managed runtime and assemblies a game ships: the runtime library as
// "Mono/x86_64/mono.dll" with its configuration folder "Mono/x86_64/etc",
// and the core library, the framework assemblies and the engine's scripting
// assembly in "Managed".
// Copied from what the build made; any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

// The framework assemblies that a game's scripts compile against besides the
// core library, as Managed/CMakeLists.txt copies them into the build.
inline constexpr const char* kFrameworkAssemblies[] = {"System.dll", "System.Core.dll"};

// False with the reason when a file is missing or cannot be written.
bool CopyScriptingRuntime(const char* dataFolder, QueltStr* error);
// The paths of the copied library and folders inside a data folder.
QueltStr ScriptingRuntimeLibraryPath(const char* dataFolder);
QueltStr ScriptingRuntimeConfigFolder(const char* dataFolder);
QueltStr ManagedFolder(const char* dataFolder);
