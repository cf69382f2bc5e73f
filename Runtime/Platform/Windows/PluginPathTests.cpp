/*
 * Runs the native plug-in search over a table of folder layouts. Each case builds a data folder of
 * its own, loads a plug-in by name through the installed search function, then compares the
 * returned path, the module handle, the plug-in count and the lines recorded by the plug-in
 * itself.
 */
#include "Runtime/Platform/Windows/SingleInstance.h"

#include "Runtime/Player/NativePlugins/NativePlugins.h"
#include "Runtime/Player/NativePlugins/TestPlugins/TestPluginsForTests.h"
#include "Runtime/Player/Services/INativePluginLoader.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

namespace
{
// The plug-in search over the data folder of the current case.
std::string gDataFolder;
// The loader passes only the plug-in's name, so the folder comes from gDataFolder, which each case
// must set before it loads.
QueltStr SearchDataFolder(const QueltStr& name)
{
    return GetPluginPathIn(QueltStr(gDataFolder.c_str()), name);
}

struct SearchCase
{
    const char* what;
    std::vector<std::string> folders; // below the data folder, made in order
    std::vector<std::string> plugins; // copies of Foo.dll, below the data folder
    const char* name;
    const char* loaded; // below the data folder; null when nothing loads and the name comes back
};

TEST(PluginPath, NativePluginsLoadFromPluginsOrItsX86_64Folder)
{
    PluginRecorder recorder;
    ASSERT_TRUE(recorder.IsReady()) << dlerror();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    const SearchCase cases[] = {
        {"the x86_64 folder's file wins",
         {"Plugins", "Plugins/x86_64"},
         {"Plugins/Foo.dll", "Plugins/x86_64/Foo.dll"},
         "Foo",
         "Plugins/x86_64/Foo.dll"},
        {"without an x86_64 folder, the one in Plugins", {"Plugins"}, {"Plugins/Foo.dll"}, "Foo", "Plugins/Foo.dll"},
        {"an x86_64 folder without the file hides the one in Plugins",
         {"Plugins", "Plugins/x86_64"},
         {"Plugins/Foo.dll"},
         "Foo",
         nullptr},
        {"the extension is always appended", {"Plugins"}, {"Plugins/Foo.dll"}, "Foo.dll", nullptr},
        {"no Plugins folder", {}, {}, "Foo", nullptr},
    };
    for (const SearchCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        PluginTestFolder folder;
        gDataFolder = folder.Path();
        for (const std::string& f : c.folders)
            folder.MakeFolder(f);
        for (const std::string& p : c.plugins)
            folder.Copy(QUELT_TEST_PLUGIN_FOO, p);
        // Drops what the previous case loaded, so the count starts from zero and "Foo" is searched
        // for again in the new folder.
        ReleaseNativePlugins();
        InstallNativePluginLoader(&SearchDataFolder);
        // Cleared after the release, so that the first line recorded below comes from this case's
        // load.
        recorder.Clear();

        HMODULE module = nullptr;
        const std::string path = FindAndLoadNativePlugin(c.name, &module);
        if (c.loaded == nullptr)
        {
            // For "Foo.dll" the file looked for is "Foo.dll.dll", which no case creates, so the
            // name comes back unchanged.
            EXPECT_EQ(path, c.name);
            EXPECT_EQ(module, nullptr);
            EXPECT_EQ(GetNativePluginCount(), 0);
            EXPECT_TRUE(recorder.Lines().empty());
            continue;
        }
        EXPECT_EQ(path, folder / c.loaded);
        // That very file is the one loaded.
        void* expected = dlopen((folder / c.loaded).c_str(), RTLD_NOW | RTLD_NOLOAD);
        // RTLD_NOLOAD yields a handle only for a library that is already loaded, and the same
        // library gives the same handle. The successful call also adds a reference, which dlclose
        // takes back.
        EXPECT_NE(expected, nullptr);
        EXPECT_EQ(module, expected);
        if (expected)
            dlclose(expected);
        EXPECT_EQ(GetNativePluginCount(), 1);
        const std::vector<std::string> lines = recorder.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind("Foo Load ", 0), 0u);
    }
    ReleaseNativePlugins();
    SetNativePluginLoader(nullptr);
}
} // namespace
