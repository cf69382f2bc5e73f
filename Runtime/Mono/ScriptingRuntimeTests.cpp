/*
 * Tests the runtime's loader from both ends: failed loads must leave an empty entry-point table
 * and exact error details, and a good load must fill the table, record the search folders and
 * install the hooks. The failure cases need a process with no runtime in it, while the others
 * share one runtime loaded on first use. The case that stops that runtime must run alone, since it
 * cannot start again. The fallback library loader is tested without any runtime.
 */
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/Core/Allocator/UTF16String.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Serialization/PreloadManagerServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// A failed load must start from a process where no runtime runs: each case
// is its own ctest process.
class FailedLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (IsScriptingRuntimeLoaded())
            GTEST_SKIP() << "a runtime is loaded in this process; run this case alone";
        // The details accumulate, and the cases compare them from the first character, so text
        // left by an earlier failure would break the match.
        FreeFatalErrorDetails();
    }
    void TearDown() override { FreeFatalErrorDetails(); }

    static bool EverySlotIsNull()
    {
        // Goes through the public accessor, which gives null for a bad slot too; the loop stays
        // within the table's range so that a null means an empty slot.
        for (int slot = 0; slot < kMonoEntryPointCount; ++slot)
            if (GetMonoEntryPointSlot(slot))
                return false;
        return true;
    }
};
} // namespace

TEST(ScriptingRuntimeTable, NamesFollowSlotOrder)
{
    // Checks the first, one middle and the last name. An entry added or removed ahead of slot 24
    // shifts the middle one and shows up here.
    EXPECT_STREQ(GetMonoEntryPointName(0), "mono_thread_suspend_all_other_threads");
    EXPECT_STREQ(GetMonoEntryPointName(24), "mono_runtime_invoke");
    EXPECT_STREQ(GetMonoEntryPointName(kMonoEntryPointCount - 1), "mono_trace_set_mask_string");
    EXPECT_EQ(GetMonoEntryPointName(kMonoEntryPointCount), nullptr);
    EXPECT_EQ(GetMonoEntryPointName(-1), nullptr);
}

TEST_F(FailedLoad, AMissingLibraryIsReported)
{
    const std::string path = "/nonexistent/folder/mono.dll";
    EXPECT_FALSE(LoadScriptingRuntime(TestSearchPaths(), "/etc", path.c_str()));
    const std::string details = GetFatalErrorDetails().c_str();
    // Error 2 is ENOENT, taken from stat because dlopen gives no error number. Only the start is
    // compared, as the loader appends dlopen's own wording after it.
    EXPECT_EQ(details.find("Unable to load mono library from \"" + path + "\" (error = 2)."), 0u) << details;
    EXPECT_FALSE(IsScriptingRuntimeLoaded());
    EXPECT_TRUE(EverySlotIsNull());
}

TEST_F(FailedLoad, AFileThatIsNoLibraryIsReported)
{
    char folder[] = "/tmp/quelt_mono_XXXXXX";
    // A fresh folder for each run, so the path cannot clash with a file that is already there.
    ASSERT_TRUE(mkdtemp(folder));
    const std::string path = std::string(folder) + "/mono.dll";
    std::ofstream(path) << "not a library\n";
    EXPECT_FALSE(LoadScriptingRuntime(TestSearchPaths(), "/etc", path.c_str()));
    const std::string details = GetFatalErrorDetails().c_str();
    // The file exists, so stat succeeds and the loader falls back to ENOEXEC, which is 8.
    EXPECT_EQ(details.find("Unable to load mono library from \"" + path + "\" (error = 8)."), 0u) << details;
    EXPECT_FALSE(IsScriptingRuntimeLoaded());
    std::remove(path.c_str());
    rmdir(folder);
}

TEST_F(FailedLoad, EveryMissingEntryPointIsReportedInTableOrder)
{
    EXPECT_FALSE(LoadScriptingRuntime(TestSearchPaths(), "/etc", QUELT_TEST_MONO_WITHOUT_THREE));
    // The loader looks up every name before it gives up, so one run lists all three. The whole
    // text is compared: entries are separated by a line break, with none after the last.
    EXPECT_EQ(std::string(GetFatalErrorDetails().c_str()), "mono: function mono_thread_pool_cleanup not found\r\n"
                                                           "mono: function mono_class_get_name not found\r\n"
                                                           "mono: function mono_trace_set_mask_string not found");
    EXPECT_FALSE(IsScriptingRuntimeLoaded());
    // The other slots had been filled by then; the failed load has to clear them again.
    EXPECT_TRUE(EverySlotIsNull());
}

TEST(ScriptingRuntime, TheRealLibraryFillsEverySlot)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    for (int slot = 0; slot < kMonoEntryPointCount; ++slot)
        EXPECT_NE(GetMonoEntryPointSlot(slot), nullptr) << GetMonoEntryPointName(slot);
    // The process-wide names are the runtime's functions, never the table's
    // slots: the table is not exported.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "mono_runtime_invoke"), reinterpret_cast<void*>(gMono.mono_runtime_invoke));
    // The lookup by process-wide name works because the loader opens the library with RTLD_GLOBAL.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "mono_class_get_userdata"), reinterpret_cast<void*>(gMono.mono_class_get_userdata));
    ASSERT_NE(gMono.mono_get_root_domain(), nullptr);
    // The loader creates just the root domain, and the thread that did so stays in it.
    EXPECT_EQ(gMono.mono_domain_get(), gMono.mono_get_root_domain());
    EXPECT_NE(gMono.mono_thread_current(), nullptr);
}

// The runtime library is opened with dlopen: thread-locals of its own in
// dynamic TLS are blocks whose bounds the leak checker guesses, and can guess
// wrong, at the exit of every process that loaded it. In the static TLS area
// (the linker marks the library STATIC_TLS) nothing is guessed.
TEST(ScriptingRuntime, TheLibraryKeepsItsThreadLocalsInStaticTLS)
{
    std::ifstream file(QUELT_TEST_MONO_LIBRARY, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof(header));
    ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
    // The program header table must end inside the file before any of it is copied. With 64-byte
    // file headers and nine entries of 56 bytes, it ends at byte 568.
    ASSERT_LE(header.e_phoff + size_t(header.e_phnum) * sizeof(Elf64_Phdr), bytes.size());
    bool hasTLS = false;
    Elf64_Xword flags = 0;
    for (int i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment;
        // Copied out rather than cast, since a byte buffer promises no alignment for the
        // structure.
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof(Elf64_Phdr), sizeof(segment));
        hasTLS = hasTLS || segment.p_type == PT_TLS;
        if (segment.p_type != PT_DYNAMIC)
            continue;
        ASSERT_LE(segment.p_offset + segment.p_filesz, bytes.size());
        // Stops before an incomplete entry. With 16-byte entries and a 40-byte segment, it reads
        // at 0 and 16 and ends at 32, because 48 is past the end.
        for (size_t at = 0; at + sizeof(Elf64_Dyn) <= segment.p_filesz; at += sizeof(Elf64_Dyn))
        {
            Elf64_Dyn entry;
            std::memcpy(&entry, bytes.data() + segment.p_offset + at, sizeof(entry));
            // A library without this entry leaves the flags at 0, which counts as not static.
            if (entry.d_tag == DT_FLAGS)
                flags = entry.d_un.d_val;
        }
    }
    // A library with no thread-locals has nothing to place and passes whatever its flags say.
    if (hasTLS)
    {
        EXPECT_NE(flags & DF_STATIC_TLS, 0u) << QUELT_TEST_MONO_LIBRARY << " has thread-locals in dynamic TLS";
    }
}

TEST(ScriptingRuntime, SetUpRecordsAbsoluteAssemblyFolders)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    const QueltStrArray* folders = GetPlatformAssemblyFolders();
    ASSERT_NE(folders, nullptr);
    const QueltStrArray paths = TestSearchPaths();
    ASSERT_EQ(folders->size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
    {
        EXPECT_EQ((*folders)[i].front(), '/');
        // Equality holds only if the test paths are already absolute and normalised, since set-up
        // rewrites each one that way and keeps their order.
        EXPECT_EQ((*folders)[i], paths[i]);
    }
}

TEST(ScriptingRuntime, LoadInstallsTheHooksAndUnloadRemovesThem)
{
#if defined(QUELT_THREAD_SANITIZER)
    GTEST_SKIP() << "Mono does not run under ThreadSanitizer (signal-based thread suspension)";
#endif
    // Later cases in the same process would find the runtime stopped, with no way to start it
    // again.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() != 1)
        GTEST_SKIP() << "stops the process's runtime; run this case alone";
    ASSERT_TRUE(EnsureTestScriptingRuntime());
    UTF16String text("hooked");
    MonoString* managed = text.GetMonoString();
    ASSERT_NE(managed, nullptr);
    UTF16String borrowed;
    borrowed.BorrowMonoString(managed);
    // The length comes back through the installed string functions, which read it from the managed
    // object: six units for "hooked".
    EXPECT_EQ(borrowed.GetLength(), 6);
    EXPECT_NE(GetPreloadScripting().GetCurrentDomain(), nullptr);

    ShutdownScriptingRuntime();
    // The shut-down frees the folder list, but the table and hooks last until the unload, which is
    // why the two are checked in turn.
    EXPECT_EQ(GetPlatformAssemblyFolders(), nullptr);
    UnloadScriptingRuntime();
    EXPECT_FALSE(IsScriptingRuntimeLoaded());
    EXPECT_EQ(GetPreloadScripting().GetCurrentDomain(), nullptr);
    // With the string functions removed there is nothing to make a managed string with, so the
    // result is null instead of a call into the released library.
    EXPECT_EQ(UTF16String("after").GetMonoString(), nullptr);
    for (int slot = 0; slot < kMonoEntryPointCount; ++slot)
        EXPECT_EQ(GetMonoEntryPointSlot(slot), nullptr);
}

TEST(ScriptingRuntimeFallback, AbsoluteNamesAreDeclinedAndFailuresAreQuietWithoutErrorSlot)
{
    SetScriptingRuntimeFolder("/nonexistent");
    // Declined for its leading slash before dlopen is tried, so the result is the same whether or
    // not the file exists.
    EXPECT_EQ(FallbackLoadLibrary("/usr/lib/x86_64-linux-gnu/libz.so.1", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(FallbackLoadLibrary("libmissing.so", 0, nullptr, nullptr), nullptr);
    char* error = nullptr;
    EXPECT_EQ(FallbackLoadLibrary("libmissing.so", 0, &error, nullptr), nullptr);
    // The error slot only decides whether a failure is printed; the loader never writes to it.
    EXPECT_EQ(error, nullptr);
    SetScriptingRuntimeFolder("/usr/lib/x86_64-linux-gnu");
    // Flags of 0 ask for neither lazy nor local loading, so the library is bound at once and its
    // symbols are global.
    void* handle = FallbackLoadLibrary("libz.so.1", 0, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(FallbackGetSymbol(handle, "crc32", nullptr, nullptr), nullptr);
    EXPECT_EQ(FallbackGetSymbol(handle, "no_such_symbol", nullptr, nullptr), nullptr);
    EXPECT_EQ(FallbackCloseLibrary(handle, nullptr), nullptr);
    // Null is stored as an empty folder, so later cases do not inherit this one's path.
    SetScriptingRuntimeFolder(nullptr);
}

// Mono keeps runtime-lifetime allocations it never frees; the leak check at
// exit would report them in every process that starts it.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its name. The pattern drops reports whose allocation
    // stack passes through the named library.
    return "leak:libmonosgen-2.0.so\n";
}
