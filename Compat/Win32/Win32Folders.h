#pragma once
// The Windows folder of the stand-in: a settable folder whose "Fonts"
// subfolder holds the system fonts (see the README for adding fonts).
// Default "$XDG_DATA_HOME/quelt/Windows" (else "~/.local/share/quelt/Windows").
// Main thread; tests set their own folder.

#include "Compat/Win32/Win32Types.h"

#include <string>

// Copies the folder (UTF-16, no trailing separator) with its terminator when
// it fits in `size` characters and returns its length; else returns the
// size needed including the terminator. 0 when no folder can be named.
UINT GetWindowsDirectoryW(WCHAR* buffer, UINT size);

// Empty puts the default back.
void SetWindowsDirectoryFolder(const std::string& folder);
std::string GetWindowsDirectoryFolder();
