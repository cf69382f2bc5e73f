/*
 * Exercises the loader through its public functions, with plug-in libraries built for the tests, a
 * scratch folder of unusable files, and made-up system libraries backed by callbacks. The fixture
 * creates the folder and restores the working directory that one test changes. Where a failure
 * code matters, the last error is usually cleared first so that a stale code cannot pass for a new
 * one. The registry of system libraries lasts for the whole process, so tests that fill it remove
 * their names again.
 */
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Widens byte by byte, which is right only for ASCII, so the plug-in and scratch paths must be
// ASCII.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::string Backslashes(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

class Win32ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quelt-module-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
        m_PreviousDirectory = previous;
    }
    void TearDown() override
    {
        // Goes back before deleting, or later tests would run in a directory that no longer
        // exists.
        EXPECT_EQ(chdir(m_PreviousDirectory.c_str()), 0);
        // FTW_DEPTH visits the contents before their folder, since remove() fails on a folder that
        // is not empty. FTW_PHYS keeps the walk from following symbolic links out of it.
        nftw(m_Folder.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
    static int RemoveOne(const char* path, const struct stat*, int, FTW*) { return remove(path); }

    std::string m_Folder;
    std::string m_PreviousDirectory;
};

TEST_F(Win32ModuleTest, LoadsALibraryByItsAbsolutePathWithEitherSeparator)
{
    HMODULE module = LoadLibraryW(Wide(QUELT_TEST_PLUGIN_FOO).c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "QueltRenderEvent"), nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));

    // The same library again: the same handle, one more reference.
    HMODULE again = LoadLibraryW(Wide(Backslashes(QUELT_TEST_PLUGIN_FOO)).c_str());
    EXPECT_EQ(again, module);
    // Two loads were counted, so two calls must succeed; the first only lowers the count from 2 to
    // 1.
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(Win32ModuleTest, RefusesWhatIsNoAbsolutePathOfALibraryFile)
{
    // A real library under this name makes the relative cases meaningful: they fail because of how
    // the path is written, not because the file is absent.
    const std::string library = m_Folder + "/Foo.dll";
    std::ifstream in(QUELT_TEST_PLUGIN_FOO, std::ios::binary);
    // The unnamed stream closes at the end of the statement, so the copy is completely written
    // before anything loads it.
    std::ofstream(library, std::ios::binary) << in.rdbuf();
    std::ofstream(m_Folder + "/Text.dll") << "not a library";
    std::ofstream(m_Folder + "/Empty.dll");
    ASSERT_EQ(mkdir((m_Folder + "/Folder.dll").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((m_Folder + "/Pipe.dll").c_str(), 0644), 0);
    // Makes "Foo.dll" and "./Foo.dll" name the copy, as a loader that searched the current folder
    // would find.
    ASSERT_EQ(chdir(m_Folder.c_str()), 0);

    // The error shows which step refused: the path check or stat gives ERROR_MOD_NOT_FOUND, the
    // file type check ERROR_ACCESS_DENIED, and dlopen ERROR_BAD_EXE_FORMAT.
    const struct
    {
        const char* what;
        std::string path;
        DWORD error;
    } cases[] = {
        {"a bare name in the current folder", "Foo.dll", ERROR_MOD_NOT_FOUND},
        {"a relative path", "./Foo.dll", ERROR_MOD_NOT_FOUND},
        {"a relative path with a backslash", ".\\Foo.dll", ERROR_MOD_NOT_FOUND},
        {"a drive path", "C:\\Plugins\\Foo.dll", ERROR_MOD_NOT_FOUND},
        {"an empty name", "", ERROR_MOD_NOT_FOUND},
        {"a missing file", m_Folder + "/Missing.dll", ERROR_MOD_NOT_FOUND},
        {"a folder", m_Folder + "/Folder.dll", ERROR_ACCESS_DENIED},
        {"a FIFO, which must not block", m_Folder + "/Pipe.dll", ERROR_ACCESS_DENIED},
        {"a text file", m_Folder + "/Text.dll", ERROR_BAD_EXE_FORMAT},
        {"an empty file", m_Folder + "/Empty.dll", ERROR_BAD_EXE_FORMAT},
    };
    for (const auto& c : cases)
    {
        // Adds the case's description to a failure message, as the loop reports the same line for
        // each case.
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(Wide(c.path).c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The copy itself loads once it is named by its absolute path.
    HMODULE module = LoadLibraryW(Wide(library).c_str());
    EXPECT_NE(module, nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(Win32ModuleTest, FindsOnlyTheModulesOwnExports)
{
    // The library links the recorder, whose names dlsym would find through it.
    HMODULE module = LoadLibraryW(Wide(QUELT_TEST_PLUGIN_EMPTY).c_str());
    ASSERT_NE(module, nullptr);
    // Shows that lookup works on this handle, so the nulls below come from the check of who owns
    // the symbol.
    EXPECT_NE(GetProcAddress(module, "NoExportsPluginValue"), nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "PluginRecord"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(module, "malloc"), nullptr);
    // A null name falls in the ordinal range, so it is refused before dlsym is reached.
    EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(Win32ModuleTest, RefusesHandlesItDidNotHandOut)
{
    // Its address is a valid pointer but was never put in the loader's map, which is what a stray
    // handle looks like.
    int notAModule = 0;
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(&notAModule));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(&notAModule, "QueltRenderEvent"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    HMODULE module = LoadLibraryW(Wide(QUELT_TEST_PLUGIN_BAR).c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    // Its last reference is gone: the handle is stale now.
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetProcAddress(module, "QueltRenderEvent"), nullptr);
}

TEST_F(Win32ModuleTest, SystemNamesStillWork)
{
    HMODULE shell = LoadLibraryW(u"shell32.dll");
    ASSERT_NE(shell, nullptr);
    EXPECT_NE(GetProcAddress(shell, "DllGetVersion"), nullptr);
    EXPECT_TRUE(FreeLibrary(shell));
    // Needs no FreeLibrary, since a built-in handle carries no count.
    EXPECT_NE(LoadLibraryW(u"USER32.DLL"), nullptr);
    SetLastError(0);
    // Neither built in nor registered, so it is tried as a path and refused for lacking a leading
    // slash.
    EXPECT_EQ(LoadLibraryW(u"kernel32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}
} // namespace

namespace
{
// Only the address is used, as the symbol that the fake library exports.
int gAnswer = 42;
void* TestSystemExports(const char* name)
{
    return std::string(name) == "Answer" ? &gAnswer : nullptr;
}
} // namespace

TEST(Win32SystemModuleTest, AnswersARegisteredNameUntilItIsRemoved)
{
    EXPECT_EQ(LoadLibraryW(u"quelttest.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));

    // Registered in mixed case and loaded in two other spellings; all reach one table entry, whose
    // address is the handle compared below.
    RegisterSystemModule("QueltTest.dll", &TestSystemExports);
    HMODULE module = LoadLibraryW(u"QUELTTEST.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(LoadLibraryW(u"quelttest.dll"), module);
    EXPECT_EQ(GetProcAddress(module, "Answer"), &gAnswer);
    EXPECT_EQ(GetProcAddress(module, "Question"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    // Ordinals are not offered.
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(uintptr_t(1))), nullptr);
    EXPECT_TRUE(FreeLibrary(module));

    // The different case still finds the entry, and the null callback turns it off while its name
    // keeps the slot.
    RegisterSystemModule("quelttest.dll", nullptr);
    EXPECT_EQ(LoadLibraryW(u"quelttest.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    // A handle given out before stays a handle, with nothing behind it.
    EXPECT_EQ(GetProcAddress(module, "Answer"), nullptr);
}

TEST(Win32SystemModuleTest, RefusesNamesTooLongToHold)
{
    // The name has 46 characters and an entry holds 31. Registration returns nothing, so the
    // refusal shows only when the load fails.
    RegisterSystemModule("a-system-library-name-far-too-long-to-hold.dll", &TestSystemExports);
    EXPECT_EQ(LoadLibraryW(u"a-system-library-name-far-too-long-to-hold.dll"), nullptr);
}

namespace
{
std::atomic<int> gLoadCalls{0};
std::atomic<bool> gLoadAnswer{false};
bool TestSystemLoad()
{
    ++gLoadCalls;
    return gLoadAnswer.load();
}
} // namespace

// A module whose libraries cannot be opened is missing, as on a machine
// without it; once they can, it loads. Each load asks again.
TEST(Win32SystemModuleTest, AModuleWhoseLoadFailsIsNotFound)
{
    // Reset here because the globals keep their values if the test is repeated in one process.
    gLoadCalls = 0;
    gLoadAnswer = false;
    RegisterSystemModule("QueltLoadTest.dll", &TestSystemExports, &TestSystemLoad);
    EXPECT_EQ(LoadLibraryW(u"queltloadtest.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(gLoadCalls.load(), 1);

    gLoadAnswer = true;
    HMODULE module = LoadLibraryW(u"QueltLoadTest.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "Answer"), &gAnswer);
    // Two loads made two calls; GetProcAddress in between does not ask the load callback.
    EXPECT_EQ(gLoadCalls.load(), 2);
    EXPECT_TRUE(FreeLibrary(module));
    // Leaves out the third argument, so the entry's load callback is cleared together with its
    // exports.
    RegisterSystemModule("QueltLoadTest.dll", nullptr);
}
