#pragma once
// A folder of finished script compiles, keyed by the SHA-256 of everything
// that can change the compiler's output: many tests build the same game's
// scripts against the same engine assembly, and the compiler costs far more
// than the lookup. Only compiles that succeeded are kept, so that errors
// always come from the compiler itself. Entries are written to a temporary
// file and renamed into place, so that processes sharing the folder never
// see half an entry; anything unreadable or damaged is a miss. Any thread.

#include "Tools/GameBuilder/ScriptAssemblyCompiler.h"

#include <string>
#include <string_view>
#include <vector>

struct ScriptCompileInputs
{
    std::string assemblyName;
    const std::vector<ScriptSource>* sources = nullptr;
    // Read whole: the engine's assembly and the framework's.
    std::vector<std::string> referencePaths;
    // By path, size and modification time, and so is every file a wrapper
    // script names (the runtime and the compiler's own assembly).
    std::string compilerPath;
    // As given to the compiler, with the output folder left out: it differs
    // from build to build and does not change the assembly.
    std::vector<std::string> arguments;
};

// The key as 64 hex digits; empty when an input cannot be read, and then
// nothing is cached.
std::string ScriptCompileKey(const ScriptCompileInputs& inputs);

struct CachedScriptCompile
{
    std::string assembly;
    std::string warnings;
};

// False on a miss, which includes a truncated or altered entry.
bool LoadCachedScriptCompile(const std::string& cacheFolder, const std::string& key, CachedScriptCompile* entry);
// Best effort: a folder that cannot be written keeps nothing.
void StoreCachedScriptCompile(const std::string& cacheFolder, const std::string& key, std::string_view assembly,
                              std::string_view warnings);

// The same folder keeps what the builder makes from its own built-in
// sources (the team-made shaders' programs): such an entry's key is the
// kind of entry and its fields, hashed after the builder's build ID, so
// that a rebuilt builder never reads what an older one made. Empty, and
// nothing cached, when the running program carries no build ID.
std::string BuiltInCompileKey(std::string_view kind, const std::vector<std::string_view>& fields);
// The running program's build ID (its linker note) as hex digits; empty
// without one.
const std::string& RunningProgramBuildId();
