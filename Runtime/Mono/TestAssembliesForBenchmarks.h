#pragma once
// For benchmarks that need the engine's and the tests' assemblies loaded by a
// scripting manager, as a game's are. The including target defines
// QUELT_TEST_MANAGED_DIR, the folder the build puts the assemblies in.

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <filesystem>
#include <string>
#include <unistd.h>

// The manager that loaded them, or null when the runtime or a load failed.
// `name` keeps the folder they are loaded from apart from other benchmarks'.
inline MonoManager* LoadTestAssembliesForBenchmark(const char* name)
{
    if (!EnsureTestScriptingRuntime())
        return nullptr;
    EnsureObjectModelForTests();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("quelt-" + std::string(name) + "-benchmark-" + std::to_string(::getpid()));
    fs::create_directories(folder / "Managed");
    for (const char* assembly : {"QueltEngine.dll", "ScriptingTests.dll"})
        fs::copy_file(fs::path(QUELT_TEST_MANAGED_DIR) / assembly, folder / "Managed" / assembly,
                      fs::copy_options::overwrite_existing);
    GetFileSystem()->SetCurrentDirectory(folder.string().c_str());
    MonoManager* manager = static_cast<MonoManager*>(
        Object::Produce(ClassIDType(ClassID(MonoManager)), 0, kMemBaseObject, kCreateObjectDefault));
    manager->SetAssemblyNames({"QueltEngine.dll", "", "ScriptingTests.dll"});
    const bool loaded = manager->ReloadAssembly() == MonoManager::kAssembliesLoaded;
    fs::remove_all(folder);
    return loaded ? manager : nullptr;
}
