#pragma once
// Named file mappings on the page file, and mutexes that another process
// can wait on, over POSIX shared memory. Every object belongs to the user
// alone: its name holds the effective user ID ("/quelt-<uid>-..."), it is
// made with mode 0600, and an existing object of another owner, or one that
// group or others may open, is refused (ERROR_ACCESS_DENIED) rather than
// used. Any thread.
//
// A shareable mutex is a process-shared, robust, recursive pthread mutex in
// a shared memory object of its own. Its handle is a plain 64-bit value
// (tagged so that it is never a pointer) that another process of the same
// user may write down and wait on: the object it names is opened and
// checked (owner, mode, size, tag) at that process's first wait, and any
// value that names no such object fails the wait with ERROR_INVALID_HANDLE,
// never touching memory the value points at. A mutex whose owner died is
// handed to the next waiter with WAIT_ABANDONED, as on Windows.

#include "Compat/Win32/Win32ProcessInfo.h"
#include "Compat/Win32/Win32Types.h"

#include <cstdint>

struct SECURITY_ATTRIBUTES
{
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
// Mappings larger than this are refused (ERROR_NOT_ENOUGH_MEMORY).
constexpr uint64_t kMaxFileMappingBytes = 256u << 20;

// Page-file mappings only: file is INVALID_HANDLE_VALUE_ID() and protect
// PAGE_READWRITE (else ERROR_INVALID_PARAMETER), a name is required, and
// the "Local\" prefix is the only namespace. An existing mapping of the name
// is opened (ERROR_ALREADY_EXISTS) whatever size it has; its views check it.
// The security attributes' descriptor is not read: the object is the
// user's alone either way.
HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES* attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name);
// Offset 0 only; 0 bytes maps the whole object. A view larger than the
// object's present size is refused (ERROR_ACCESS_DENIED), so that no access
// through it can fault.
void* MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(const void* view);
// Whether the handle came from CreateFileMappingA (CloseHandle closes it;
// the creator's close removes the name).
bool IsFileMappingHandle(HANDLE handle);
BOOL CloseFileMappingHandle(HANDLE handle);

// An unnamed shareable mutex, not owned unless initialOwner; what
// CreateMutexA makes when its attributes ask for an inheritable handle.
HANDLE CreateShareableMutex(BOOL initialOwner);
bool IsShareableMutexHandle(HANDLE handle);
// The creator's close removes the object; another process's close forgets
// what its waits opened.
BOOL CloseShareableMutexHandle(HANDLE handle);

// Shareable mutexes only. WAIT_OBJECT_0 or WAIT_ABANDONED with the mutex
// held (recursively, as on Windows), WAIT_TIMEOUT after the time-out in
// milliseconds (INFINITE waits for ever), WAIT_FAILED with the last error
// for any other handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// FALSE with ERROR_NOT_OWNER when the calling thread does not hold it.
BOOL ReleaseMutex(HANDLE handle);
