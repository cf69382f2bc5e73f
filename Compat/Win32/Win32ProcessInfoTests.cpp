/*
 * Checks the process queries against the real process: memory mapped for the purpose, the running
 * executable, a library loaded at run time and the system's own user record. A fixture supplies
 * one accessible page between two inaccessible ones, so region limits and failing reads are known
 * exactly. Expected values come from independent sources such as readlink, dlinfo, realpath and
 * getpwuid. Several checks preset the last error or an output value, so a result left over from
 * earlier cannot pass.
 */
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32ProcessInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
// Three pages in a row: no access, read and write, no access. The differing protections keep the
// middle page a mapping of its own, one page long.
class GuardedMapping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Page = size_t(getpagesize());
        m_Base = static_cast<char*>(mmap(nullptr, 3 * m_Page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(m_Base, MAP_FAILED);
        // Opens up the middle page only; the outer two stay as guards.
        ASSERT_EQ(mprotect(m_Base + m_Page, m_Page, PROT_READ | PROT_WRITE), 0);
    }
    // Covers all three pages even when a test has already unmapped the last one; munmap accepts a
    // range with a hole.
    void TearDown() override { munmap(m_Base, 3 * m_Page); }
    char* Readable() const { return m_Base + m_Page; }

    size_t m_Page = 0;
    char* m_Base = nullptr;
};

TEST_F(GuardedMapping, VirtualQueryTellsCommittedReservedAndFreeRegions)
{
    MEMORY_BASIC_INFORMATION info;
    // An address inside the page shows that the base is rounded down.
    ASSERT_EQ(VirtualQuery(Readable() + 100, &info, sizeof(info)), sizeof(info));
    EXPECT_EQ(info.BaseAddress, Readable());
    EXPECT_EQ(info.RegionSize, m_Page);
    EXPECT_EQ(info.State, MEM_COMMIT);
    EXPECT_EQ(info.Protect, PAGE_READWRITE);
    EXPECT_EQ(info.Type, MEM_PRIVATE);

    // The last guard page is mapped but inaccessible, which counts as reserved.
    ASSERT_EQ(VirtualQuery(m_Base + 2 * m_Page + 1, &info, sizeof(info)), sizeof(info));
    EXPECT_EQ(info.State, MEM_RESERVE);

    // Turns the last guard page into a real gap, so the same address now has to be free.
    munmap(m_Base + 2 * m_Page, m_Page);
    ASSERT_EQ(VirtualQuery(m_Base + 2 * m_Page, &info, sizeof(info)), sizeof(info));
    EXPECT_EQ(info.State, MEM_FREE);
    EXPECT_EQ(info.AllocationBase, nullptr);

    // Beyond the user address space, or a short buffer: nothing.
    EXPECT_EQ(VirtualQuery(reinterpret_cast<void*>(~uintptr_t(0) - 4096), &info, sizeof(info)), 0u);
    // One byte short of the structure is already refused.
    EXPECT_EQ(VirtualQuery(Readable(), &info, sizeof(info) - 1), 0u);
}

TEST_F(GuardedMapping, ReadingWhatCannotBeReadFailsWithoutAFault)
{
    std::memcpy(Readable(), "readable", 8);
    char buffer[16] = {};
    // A value no read here returns, so the checks show that it is overwritten on success and on
    // failure.
    SIZE_T read = 99;
    EXPECT_TRUE(ReadProcessMemory(GetCurrentProcess(), Readable(), buffer, 8, &read));
    EXPECT_EQ(read, 8u);
    EXPECT_EQ(std::string(buffer, 8), "readable");

    SetLastError(0);
    // The first guard page: no byte of it can be read.
    EXPECT_FALSE(ReadProcessMemory(GetCurrentProcess(), m_Base, buffer, 4, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PARTIAL_COPY));
    // Starting readable, running into the guard page.
    EXPECT_FALSE(ReadProcessMemory(GetCurrentProcess(), Readable() + m_Page - 2, buffer, 4, &read));
    // Nothing is mapped at address zero, so null fails like other unreadable memory.
    EXPECT_FALSE(ReadProcessMemory(GetCurrentProcess(), nullptr, buffer, 1, &read));
    // Only this process.
    EXPECT_FALSE(ReadProcessMemory(reinterpret_cast<HANDLE>(1), Readable(), buffer, 1, &read));
}

TEST_F(GuardedMapping, AnonymousMemoryHoldsNoModule)
{
    char name[64];
    SetLastError(0);
    // The page does start a mapping, so the lookup finds it and refuses it for having no file
    // behind it.
    EXPECT_EQ(GetModuleFileNameA(static_cast<HMODULE>(Readable()), name, sizeof(name)), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

// The expected path, taken straight from the kernel's link. The zeroed array supplies the
// terminator that readlink leaves out.
std::string OwnExecutablePath()
{
    char path[4096] = {};
    EXPECT_GT(readlink("/proc/self/exe", path, sizeof(path) - 1), 0);
    return path;
}

TEST(Win32ProcessInfo, ModuleNamesOfTheExecutableAndALibrary)
{
    const std::string executable = OwnExecutablePath();
    char name[4096];
    EXPECT_EQ(GetModuleFileNameA(nullptr, name, sizeof(name)), executable.size());
    EXPECT_EQ(name, executable);
    // Cut to the buffer, terminated.
    char small[8];
    SetLastError(0);
    // Eight bytes hold 7 characters and the terminator, and the return value is the buffer size.
    // This needs an executable path of at least 8 characters.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), sizeof(small));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), executable.substr(0, 7));

    void* library = dlopen(QUELT_TEST_PLUGIN_FOO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    void* symbol = dlsym(library, "QueltRenderEvent");
    ASSERT_NE(symbol, nullptr);
    // The loader's own record gives the expected base. l_addr is the load offset, which equals the
    // image start when the lowest segment is linked at address 0.
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(library, RTLD_DI_LINKMAP, &map), 0);

    // The code's region belongs to the image mapped at the library's base.
    MEMORY_BASIC_INFORMATION info;
    // The symbol is in an executable mapping, not in the first one of the file, so this follows
    // the image back to its base.
    ASSERT_EQ(VirtualQuery(symbol, &info, sizeof(info)), sizeof(info));
    EXPECT_EQ(info.Type, MEM_IMAGE);
    EXPECT_EQ(info.State, MEM_COMMIT);
    EXPECT_EQ(info.Protect, PAGE_EXECUTE_READ);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info.AllocationBase), map->l_addr);
    char16_t wide[4096];
    const DWORD units = GetModuleFileNameW(static_cast<HMODULE>(info.AllocationBase), wide, 4096);
    ASSERT_GT(units, 0u);
    // The maps file shows the path with links resolved, so the expected one is resolved as well.
    // The comparison widens it byte by byte, which is right for ASCII paths only.
    char resolved[4096];
    ASSERT_NE(realpath(QUELT_TEST_PLUGIN_FOO, resolved), nullptr);
    EXPECT_EQ(std::u16string(wide, units), std::u16string(resolved, resolved + std::strlen(resolved)));

    // Listed, the executable first, with the extent of its image.
    DWORD needed = 0;
    // The first call asks only for the size; the second gets a few spare entries and the list is
    // then trimmed to what was reported.
    ASSERT_TRUE(EnumProcessModules(GetCurrentProcess(), nullptr, 0, &needed));
    std::vector<HMODULE> modules(needed / sizeof(HMODULE) + 4);
    ASSERT_TRUE(
        EnumProcessModules(GetCurrentProcess(), modules.data(), DWORD(modules.size() * sizeof(HMODULE)), &needed));
    modules.resize(needed / sizeof(HMODULE));
    ASSERT_FALSE(modules.empty());
    ASSERT_GT(GetModuleFileNameA(modules[0], name, sizeof(name)), 0u);
    EXPECT_EQ(name, executable);
    HMODULE base = reinterpret_cast<HMODULE>(map->l_addr);
    EXPECT_NE(std::find(modules.begin(), modules.end(), base), modules.end());
    MODULEINFO moduleInfo;
    ASSERT_TRUE(GetModuleInformation(GetCurrentProcess(), base, &moduleInfo, sizeof(moduleInfo)));
    EXPECT_EQ(moduleInfo.lpBaseOfDll, base);
    EXPECT_GT(reinterpret_cast<uintptr_t>(symbol), map->l_addr);
    EXPECT_LT(reinterpret_cast<uintptr_t>(symbol), map->l_addr + moduleInfo.SizeOfImage);
    // An address inside the image but past its base is not a module handle.
    EXPECT_FALSE(GetModuleInformation(GetCurrentProcess(), reinterpret_cast<HMODULE>(map->l_addr + 4096), &moduleInfo,
                                      sizeof(moduleInfo)));
    // Comes after the last use of map, which belongs to the loader and may go away with the
    // library.
    dlclose(library);
}

TEST(Win32ProcessInfo, UserAndMemoryFigures)
{
    // A uid without a user record gives null here, and the name checks are then skipped.
    const passwd* user = getpwuid(geteuid());
    char name[256];
    DWORD size = sizeof(name);
    if (user != nullptr)
    {
        ASSERT_TRUE(GetUserNameA(name, &size));
        EXPECT_EQ(std::string(name), user->pw_name);
        EXPECT_EQ(size, std::strlen(user->pw_name) + 1);
        // Room for the terminator alone: the call must fail and put the size needed in its place.
        DWORD tooSmall = 1;
        EXPECT_FALSE(GetUserNameA(name, &tooSmall));
        EXPECT_EQ(tooSmall, std::strlen(user->pw_name) + 1);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    }

    MEMORYSTATUS status;
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwLength, sizeof(status));
    EXPECT_GT(status.dwTotalPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    // The page file total includes physical memory, so without swap the two are equal.
    EXPECT_GE(status.dwTotalPageFile, status.dwTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    // Strictly less, because a running process has at least its own image mapped.
    EXPECT_LT(status.dwAvailVirtual, status.dwTotalVirtual);
}
} // namespace
