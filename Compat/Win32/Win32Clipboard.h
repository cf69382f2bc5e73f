#pragma once
// The clipboard, movable global memory and the UTF-8 code page
// conversions. While a window display is open the clipboard is the X11
// CLIPBOARD selection in UTF8_STRING: text set here is served to other X
// clients by a thread of its own connection until another client takes the
// selection, and reading asks the selection's owner (1 s at most). Without
// a display the clipboard lives in this process. Only CF_UNICODETEXT
// crosses to X; other formats stay in the process. Main thread, apart from
// the memory calls (any thread).

#include "Compat/Win32/Win32Types.h"

#include <cstddef>

typedef void* HGLOBAL;

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr LONG ERROR_CLIPBOARD_NOT_OPEN = 1418;
constexpr LONG ERROR_NO_UNICODE_TRANSLATION = 1113;

// Blocks over 256 MiB are refused (ERROR_NOT_ENOUGH_MEMORY).
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
size_t GlobalSize(HGLOBAL memory);
// Null on success, the handle when it is not one.
HGLOBAL GlobalFree(HGLOBAL memory);

// FALSE (ERROR_ACCESS_DENIED) while this process holds it open already.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Needs the clipboard open; this process becomes its owner.
BOOL EmptyClipboard();
// The clipboard takes the memory. A text that is not UTF-16 (lone
// surrogates) reaches X clients with U+FFFD in their place.
HANDLE SetClipboardData(UINT format, HANDLE memory);
// The clipboard's memory, valid until it changes or is opened again. A
// selection that is not UTF-8 is read with U+FFFD for each bad sequence;
// one over 16 MiB is no text.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

// CP_UTF8 only, with surrogate pairs for characters above U+FFFF. Bad input
// becomes U+FFFD, or fails (ERROR_NO_UNICODE_TRANSLATION) with
// MB_ERR_INVALID_CHARS. A length of -1 takes the text with its terminator;
// a size of 0 asks for the length needed.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int bytes, LPWSTR out, int outUnits);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int units, char* out, int outBytes,
                        const char* defaultChar, BOOL* usedDefault);

// Tests: ends the clipboard's X connection (as closing the display does).
void CloseClipboardConnectionForTests();
