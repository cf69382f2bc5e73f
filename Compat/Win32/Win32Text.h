#pragma once
// The system's error texts and the command line as Windows hands them out.

#include "Compat/Win32/Win32Types.h"

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD LANG_USER_DEFAULT = 0x400;

// FORMAT_MESSAGE_FROM_SYSTEM with FORMAT_MESSAGE_ALLOCATE_BUFFER only: the
// system's text of the code (ending in CR LF) in a buffer for LocalFree, and
// its length; 0 for a code without text.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     void* arguments);
void* LocalFree(void* memory);

// The process's command line, set once at start-up from its arguments
// (SetCommandLineFromArguments); CommandLineToArgvW splits it again.
void SetCommandLineFromArguments(int argc, const char* const* argv);
LPWSTR GetCommandLineW();
// The split arguments in one block for LocalFree; null for a null line.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);

// The runtime's argument count and strings (Windows' __argc and __argv), as
// the entry point received them; SetCommandLineFromArguments keeps them.
int GetProcessArgumentCount();
const char* const* GetProcessArguments();
