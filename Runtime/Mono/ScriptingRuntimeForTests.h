#pragma once
// The managed runtime of a test process: loaded once from the stand-in
// library with the test assemblies, and kept until the process ends (the
// runtime cannot start twice in one process).

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Core/SanitizerBuild.h"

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

#if QUELT_TEST_CORE_BINDINGS
// The test executables that load the runtime link the core bindings, whose
// tables the runtime registers as it starts.
void InstallCoreScriptBindings();
void InstallWindForceScriptCall();
#endif

// Loads the runtime and the test assemblies on first use; false when that
// failed (the reasons are in the fatal error details).
inline bool EnsureTestScriptingRuntime()
{
    static const bool loaded = []
    {
#if QUELT_TEST_CORE_BINDINGS
        InstallCoreScriptBindings();
        InstallWindForceScriptCall();
#endif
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

// Collects the managed objects nothing reaches and runs their finalisers
// now. A test process never shuts the runtime down, so without this the
// native values that such objects own (curves, gradients, styles) would
// still be allocated when the process ends.
inline void FinalizeUnreachableTestObjects()
{
    if (!IsScriptingRuntimeLoaded())
        return;
    Scripting::CollectGarbage(Scripting::GetMaxGCGeneration());
    MonoClass* gc = gMono.mono_class_from_name(gMono.mono_get_corlib(), "System", "GC");
    MonoMethod* wait = gc ? gMono.mono_class_get_method_from_name(gc, "WaitForPendingFinalizers", 0) : nullptr;
    if (wait != nullptr)
        gMono.mono_runtime_invoke(wait, nullptr, nullptr, nullptr);
}

inline MonoClass* TestClass(const char* name, const char* nameSpace = "ScriptingTests")
{
    return Scripting::LookupClass("ScriptingTests", nameSpace, name);
}

// Mono cannot run under ThreadSanitizer: its collector stops threads with
// signals and scans their stacks, which the sanitizer's runtime does not
// survive.
#if defined(QUELT_THREAD_SANITIZER)
#define QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME()                                                                         \
    GTEST_SKIP() << "Mono does not run under ThreadSanitizer (signal-based thread suspension)"
#else
#define QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME() ASSERT_TRUE(EnsureTestScriptingRuntime())
#endif

#include "Runtime/Mono/ScriptingMethodInvoker.h"

// Calls a static method of a test class; the result, or null.
inline MonoObject* CallTestMethod(const char* className, const char* methodName,
                                  const ScriptingArguments& arguments = {}, MonoException** exceptionOut = nullptr)
{
    ScriptingMethodInvoker invoker(Scripting::FindMethodByName(TestClass(className), methodName, -1));
    invoker.Arguments() = arguments;
    MonoException* exception = nullptr;
    MonoObject* result = invoker.Invoke(&exception);
    if (exceptionOut)
        *exceptionOut = exception;
    return result;
}

inline std::string TestString(MonoObject* string)
{
    return scripting_cpp_string_for(reinterpret_cast<MonoString*>(string)).c_str();
}

// The "name" field of a ScriptingTests.Tracked.
inline std::string TrackedName(void* tracked)
{
    MonoClassField* field = gMono.mono_class_get_field_from_name(TestClass("Tracked"), "name");
    MonoString* name = nullptr;
    gMono.mono_field_get_value(static_cast<MonoObject*>(tracked), field, &name);
    return scripting_cpp_string_for(name).c_str();
}

#include <dlfcn.h>

// A runtime function the engine's table does not hold, for tests only.
template <typename Function> Function TestRuntimeFunction(const char* name)
{
    void* library = dlopen(QUELT_TEST_MONO_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    Function function = library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
    if (library)
        dlclose(library);
    return function;
}
