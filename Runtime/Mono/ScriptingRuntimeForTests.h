#pragma once
// The managed runtime of a test process: loaded once from the stand-in
// library with the test assemblies, and kept until the process ends (the
// runtime cannot start twice in one process).

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <gtest/gtest.h>

#include <string>

inline QueltStrArray TestSearchPaths()
{
    QueltStrArray paths;
    paths.push_back(QUELT_TEST_MANAGED_DIR);
    std::string library = QUELT_TEST_MONO_LIBRARY;
    paths.push_back(QueltStr(library.substr(0, library.rfind('/')).c_str()));
    return paths;
}

// Loads the runtime and the test assemblies on first use; false when that
// failed (the reasons are in the fatal error details).
inline bool EnsureTestScriptingRuntime()
{
    static const bool loaded = [] {
        if (!IsScriptingRuntimeLoaded() &&
            !LoadScriptingRuntime(TestSearchPaths(), QUELT_TEST_MONO_CONFIG_DIR, QUELT_TEST_MONO_LIBRARY))
            return false;
        MonoDomain* domain = gMono.mono_domain_get();
        for (const char* name : {"QueltEngine.dll", "ScriptingTests.dll"})
        {
            const std::string path = std::string(QUELT_TEST_MANAGED_DIR) + "/" + name;
            if (!gMono.mono_domain_assembly_open(domain, path.c_str()))
                return false;
        }
        return true;
    }();
    return loaded;
}

inline MonoClass* TestClass(const char* name, const char* nameSpace = "ScriptingTests")
{
    return Scripting::LookupClass("ScriptingTests", nameSpace, name);
}

// Mono cannot run under ThreadSanitizer: its collector stops threads with
// signals and scans their stacks, which the sanitizer's runtime does not
// survive.
#if defined(__SANITIZE_THREAD__)
#define QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME()                                                                         \
    GTEST_SKIP() << "Mono does not run under ThreadSanitizer (signal-based thread suspension)"
#else
#define QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME() ASSERT_TRUE(EnsureTestScriptingRuntime())
#endif
