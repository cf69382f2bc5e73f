#pragma once
// The system's error texts and the command line as Windows hands them out.

#include "Compat/Win32/Win32Types.h"

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD LANG_USER_DEFAULT = 0x400;

// FORMAT_MESSAGE_FROM_SYSTEM with FORMAT_MESSAGE_ALLOCATE_BUFFER only: the
// system's text of the code (ending in CR LF) in a buffer for LocalFree, and
// its length; 0 for a code without text.
// FORMAT_MESSAGE_FROM_STRING with FORMAT_MESSAGE_ALLOCATE_BUFFER: the
// template at `source` with its inserts "%1" to "%99" (each "%n!fmt!" with a
// printf conversion of s, S, c, d, i, u, x, X or o and its flags, width and
// precision; "!s!" when none is given) filled from `arguments`, a va_list*
// whose values come in insert-number order; "%%", "%!", "%.", "% ", "%n"
// (CR LF), "%r", "%t" and "%0" (end) as the system reads them. An insert
// number of 100 or more, or a conversion outside those, is
// ERROR_INVALID_PARAMETER.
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
