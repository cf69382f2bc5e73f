#pragma once
// Named mutexes that other processes of the same user see, and the desktop
// of a thread. A named mutex is a lock file in the per-user runtime folder:
// each open handle holds a shared lock on it, so a creator that cannot take
// the exclusive lock knows another handle exists (ERROR_ALREADY_EXISTS). Any
// thread.

#include "Compat/Win32/Win32Types.h"

struct SECURITY_ATTRIBUTES;

constexpr int UOI_NAME = 2;

// Null with ERROR_ACCESS_DENIED when the runtime folder cannot be used.
// Unnamed with inheritable attributes: a mutex other processes can wait on
// (Win32SharedMemory.h).
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCSTR name);
// Unnamed events only (a name gives ERROR_INVALID_PARAMETER); nothing here
// waits on them yet.
HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
// A mutex, an event, a file (Win32Files.h), a file mapping or shareable
// mutex (Win32SharedMemory.h) or a HID device file (Win32HidDevices.h).
BOOL CloseHandle(HANDLE handle);

DWORD GetCurrentThreadId();
// One desktop per display: its name is the X display ("$DISPLAY") or
// "Default" without one.
HDESK GetThreadDesktop(DWORD threadId);
// UOI_NAME only. With a buffer too small (or none): FALSE, the size needed
// and ERROR_INSUFFICIENT_BUFFER.
BOOL GetUserObjectInformationA(HANDLE object, int index, void* buffer, DWORD length, DWORD* lengthNeeded);
