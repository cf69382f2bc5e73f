#pragma once
// Loading, setting up, stopping and unloading the managed runtime. The
// player's start-up loads it once, before the engine initialises; nothing
// reloads it. Main thread, with no other thread using the runtime.

#include "Runtime/Core/Utilities/QueltStrArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

// searchPaths: the game's managed assemblies folder first, then the
// runtime's folder; configFolder: the folder holding "mono/config";
// libraryPath: the runtime library's full path (UTF-8). False, with the
// reasons in the fatal error details, when the library is missing, lacks an
// entry point or cannot set up its domain.
bool LoadScriptingRuntime(const QueltStrArray& searchPaths, const char* configFolder, const char* libraryPath);
// Stops the runtime; the table keeps its addresses.
void ShutdownScriptingRuntime();
// Clears the table, releases the library and removes the hooks the load
// installed.
void UnloadScriptingRuntime();

bool IsScriptingRuntimeLoaded();

// The runtime's maker of native entries for managed methods
// (mono_method_get_unmanaged_thunk), or null when the library has none.
typedef void* (*MethodThunkGetter)(MonoMethod* method);
MethodThunkGetter GetMethodThunkGetter();

// The absolute search paths with "/" separators, from set-up to shut-down.
const QueltStrArray* GetPlatformAssemblyFolders();

// The folder the fallback loader joins library names to, copied once by the
// scripting manager.
void SetScriptingRuntimeFolder(const char* folder);

// Scripts' System.Environment.Exit: the runtime's own would stop the runtime
// under the running engine, so the exit code goes to this handler (the
// shell's quit), installed before the runtime loads; without one the exit
// asks the player to quit. The call returns on the main thread, which must
// finish its frame; any other thread that calls it ends there. Any thread.
typedef void (*EnvironmentExitHandler)(int exitCode);
void SetEnvironmentExitHandler(EnvironmentExitHandler handler);

// The runtime's hooks into the engine.
const char* FindPluginCallback(const char* name);
void* FallbackLoadLibrary(const char* name, int flags, char** errorOut, void* userData);
void* FallbackGetSymbol(void* handle, const char* name, char** errorOut, void* userData);
void* FallbackCloseLibrary(void* handle, void* userData);
void OnAbortSignal(int signal);
