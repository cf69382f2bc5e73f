/*
 * Builds the paths of the scripting runtime below a game's data folder and copies the built files
 * there. CopyScriptingRuntime takes its destinations from the same path functions a caller uses to
 * load the runtime, so both sides agree on the layout. Copying stops at the first failure, and the
 * files copied before it stay in place.
 */
#include "Tools/GameBuilder/ScriptingRuntimeFiles.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

QueltStr ScriptingRuntimeLibraryPath(const char* dataFolder)
{
    return QueltStr(dataFolder) + "/Mono/x86_64/mono.dll";
}

QueltStr ScriptingRuntimeConfigFolder(const char* dataFolder)
{
    return QueltStr(dataFolder) + "/Mono/x86_64/etc";
}

QueltStr ManagedFolder(const char* dataFolder)
{
    return QueltStr(dataFolder) + "/Managed";
}

bool CopyScriptingRuntime(const char* dataFolder, QueltStr* error)
{
    const fs::path managedBuild = QUELT_BUILT_MANAGED_DIR;
    struct Copy
    {
        fs::path from;
        QueltStr to;
    };
    std::vector<Copy> copies = {
        {QUELT_BUILT_MONO_LIBRARY, ScriptingRuntimeLibraryPath(dataFolder)},
        {QUELT_BUILT_MONO_ETC_DIR, ScriptingRuntimeConfigFolder(dataFolder)},
        {managedBuild / "mscorlib.dll", ManagedFolder(dataFolder) + "/mscorlib.dll"},
        {managedBuild / "QueltEngine.dll", ManagedFolder(dataFolder) + "/QueltEngine.dll"},
    };
    for (const char* assembly : kFrameworkAssemblies)
        copies.push_back({managedBuild / assembly, ManagedFolder(dataFolder) + "/" + assembly});
    for (const Copy& copy : copies)
    {
        // The error_code overloads put a failure here instead of throwing, which is how the reason
        // reaches the caller.
        std::error_code failure;
        const fs::path to(copy.to.c_str());
        // An existing folder is no failure, so copies that share a parent can each ask for it.
        fs::create_directories(to.parent_path(), failure);
        if (!failure)
            fs::copy(copy.from, to,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                         fs::copy_options::copy_symlinks,
                     failure);
        if (failure)
        {
            if (error)
                *error = QueltStr("Could not copy ") + copy.from.string().c_str() + " to " + copy.to + ": " +
                         failure.message().c_str();
            return false;
        }
    }
    return true;
}
