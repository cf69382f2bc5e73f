#pragma once
// The calling thread's last error, as the Windows calls leave it.

#include "Compat/Win32/Win32Types.h"

DWORD GetLastError();
void SetLastError(DWORD error);
