#pragma once
// Expansion of "%NAME%" references in text, over the process environment.
// Any thread.

#include "Compat/Win32/Registry.h"

// Writes the text with every "%NAME%" of a variable that is set replaced by
// its value; references to variables that are not set, and a "%" without a
// closing one, stay as they are. Returns the characters the result needs,
// its terminating null included: when that is more than `capacity`, the
// buffer holds nothing usable. 0 for a null source.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD capacity);
