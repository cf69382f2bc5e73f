#pragma once
// What a process knows of itself: its memory regions (from the procfs maps
// file), guarded reads of its own memory, its loaded modules (the dynamic
// loader's list; a module handle is the address its ELF image is mapped
// at), its memory figures and its user. None of these allocates or takes a
// lock of its own, so a crash filter may call them (the module list walks
// the loader's list under the loader's own lock). Any thread.

#include "Compat/Win32/Win32Types.h"

#include <cstddef>

using SIZE_T = size_t;

constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_FREE = 0x10000;
constexpr DWORD MEM_PRIVATE = 0x20000;
constexpr DWORD MEM_IMAGE = 0x1000000;
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_EXECUTE = 0x10;
constexpr DWORD PAGE_EXECUTE_READ = 0x20;
constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;
constexpr LONG ERROR_PARTIAL_COPY = 299;

struct MEMORY_BASIC_INFORMATION
{
    void* BaseAddress;
    void* AllocationBase;
    DWORD AllocationProtect;
    SIZE_T RegionSize;
    DWORD State;
    DWORD Protect;
    DWORD Type;
};

struct MODULEINFO
{
    void* lpBaseOfDll;
    DWORD SizeOfImage;
    void* EntryPoint;
};

struct MEMORYSTATUS
{
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};

// The region holding the address: a mapping (MEM_COMMIT, or MEM_RESERVE
// for an inaccessible one; MEM_IMAGE when a file backs it, whose mapping
// at file offset 0 is the allocation base) or the gap between two
// (MEM_FREE). 0 above the user address space or for a short buffer.
SIZE_T VirtualQuery(const void* address, MEMORY_BASIC_INFORMATION* info, SIZE_T length);

// This process only (the pseudo handle of GetCurrentProcess). Memory that
// cannot be read fails with ERROR_PARTIAL_COPY instead of faulting.
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
BOOL ReadProcessMemory(HANDLE process, const void* address, void* buffer, SIZE_T size, SIZE_T* read);

// Null: the executable. Else the file mapped at file offset 0 at that
// address. Cut to the buffer (then ERROR_INSUFFICIENT_BUFFER and the size),
// 0 with ERROR_MOD_NOT_FOUND for an address that holds no file.
DWORD GetModuleFileNameA(HMODULE module, char* name, DWORD size);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size);
// In the loader's order, the executable first; modules without a mapped
// image (the kernel's shared page has one, but no file) are listed too.
BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded);
// Base, the extent of its loaded segments, and its entry point (null for a
// library without one).
BOOL GetModuleInformation(HANDLE process, HMODULE module, MODULEINFO* info, DWORD bytes);

// Physical memory and swap from the kernel's figures; the user address
// space is the 47-bit one less what the process has mapped.
void GlobalMemoryStatus(MEMORYSTATUS* status);
// The name of the effective user in the password file. size: in, the
// buffer's; out, the characters written with the terminator (or needed).
BOOL GetUserNameA(char* buffer, DWORD* size);
