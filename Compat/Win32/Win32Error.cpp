/*
 * Keeps one last-error value per thread, which starts at zero.
 */
#include "Compat/Win32/Win32Error.h"

namespace
{
thread_local DWORD t_LastError = 0;
}

DWORD GetLastError()
{
    return t_LastError;
}

void SetLastError(DWORD error)
{
    t_LastError = error;
}
