#pragma once
// A folder of the test's own holding the engine and test assemblies under
// "Managed", made the file system's current folder while it lives: the
// scripting manager loads its assemblies from there. Main thread.

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class TestAssemblyFolder
{
public:
    // Named "quelt-<kind>-<process>-<test>", so parallel runs never share one.
    explicit TestAssemblyFolder(const char* kind)
    {
        namespace fs = std::filesystem;
        if (!IsFileSystemCreated())
            CreateFileSystem();
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Folder = fs::temp_directory_path() / ("quelt-" + std::string(kind) + "-" + std::to_string(::getpid()) + "-" +
                                                (test != nullptr ? test->name() : "outside-a-test"));
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "Managed");
        for (const char* name : {"QueltEngine.dll", "ScriptingTests.dll"})
            fs::copy_file(fs::path(QUELT_TEST_MANAGED_DIR) / name, m_Folder / "Managed" / name,
                          fs::copy_options::overwrite_existing);
        m_Previous = GetFileSystem()->GetCurrentDirectory().c_str();
        GetFileSystem()->SetCurrentDirectory(m_Folder.string().c_str());
    }
    ~TestAssemblyFolder()
    {
        GetFileSystem()->SetCurrentDirectory(m_Previous.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    TestAssemblyFolder(const TestAssemblyFolder&) = delete;
    TestAssemblyFolder& operator=(const TestAssemblyFolder&) = delete;

    const std::filesystem::path& Path() const { return m_Folder; }

    // Both assemblies into the manager; false when they did not load.
    static bool Load(MonoManager& manager)
    {
        manager.SetAssemblyNames({"QueltEngine.dll", "", "ScriptingTests.dll"});
        return manager.ReloadAssembly() == MonoManager::kAssembliesLoaded;
    }

private:
    std::filesystem::path m_Folder;
    std::string m_Previous;
};
