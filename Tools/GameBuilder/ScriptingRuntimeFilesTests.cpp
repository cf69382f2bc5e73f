/*
 * Checks the shipped runtime twice: first that the expected files arrive in a fresh folder and can
 * be copied over again, then that a real runtime starts from that layout alone. The second case
 * feeds the path functions' results to the loader, so a path that differs from where the copy went
 * fails here.
 */
#include "Tools/GameBuilder/ScriptingRuntimeFiles.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ScriptingRuntimeFiles, AGameShipsTheRuntimeAndTheEngineAssembly)
{
    TestFolder folder;
    QueltStr error;
    ASSERT_TRUE(CopyScriptingRuntime(folder.Path().c_str(), &error)) << error.c_str();
    const std::string data = folder.Path();
    // The nested files below etc show that the folder is copied with its subfolders.
    for (const std::string relative :
         {"Mono/x86_64/mono.dll", "Mono/x86_64/etc/mono/config", "Mono/x86_64/etc/mono/4.5/machine.config",
          "Managed/mscorlib.dll", "Managed/QueltEngine.dll", "Managed/System.dll", "Managed/System.Core.dll"})
        EXPECT_TRUE(std::filesystem::is_regular_file(data + "/" + relative)) << relative;
    // A second copy over the first succeeds.
    EXPECT_TRUE(CopyScriptingRuntime(folder.Path().c_str(), &error)) << error.c_str();
}

TEST(ScriptingRuntimeFiles, TheRuntimeLoadsFromAGamesLayout)
{
#if defined(QUELT_THREAD_SANITIZER)
    GTEST_SKIP() << "Mono does not run under ThreadSanitizer (signal-based thread suspension)";
#endif
    if (IsScriptingRuntimeLoaded())
        GTEST_SKIP() << "a runtime is loaded in this process; run this case alone";
    TestFolder folder;
    QueltStr error;
    ASSERT_TRUE(CopyScriptingRuntime(folder.Path().c_str(), &error)) << error.c_str();
    const char* data = folder.Path().c_str();
    QueltStrArray searchPaths;
    searchPaths.push_back(ManagedFolder(data));
    searchPaths.push_back(QueltStr(data) + "/Mono/x86_64");
    ASSERT_TRUE(LoadScriptingRuntime(searchPaths, ScriptingRuntimeConfigFolder(data).c_str(),
                                     ScriptingRuntimeLibraryPath(data).c_str()));
    // The domain comes from the running runtime, so the load above has to succeed first.
    MonoAssembly* engine =
        gMono.mono_domain_assembly_open(gMono.mono_domain_get(), (ManagedFolder(data) + "/QueltEngine.dll").c_str());
    ASSERT_NE(engine, nullptr);
    // Finding a class shows that the image's metadata can be read, beyond the file having opened.
    EXPECT_NE(gMono.mono_class_from_name(gMono.mono_assembly_get_image(engine), "QueltEngine", "StackTraceUtility"),
              nullptr);
}

// Mono keeps runtime-lifetime allocations it never frees; the leak check at
// exit would report them in every process that starts it.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its unmangled name, hence the C linkage; the pattern
    // after "leak:" is matched against the function, source file and module names in a leak's
    // stack.
    return "leak:libmonosgen-2.0.so\n";
}
