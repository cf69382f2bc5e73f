#pragma once
// The input method manager's calls, over one input context per window that
// tests fill: its composition and result strings, open status and
// conversion mode. No input method runs here. Main thread.

#include "Compat/Win32/Win32Window.h"

#include <string>

struct HIMC__;
typedef HIMC__* HIMC;

constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
constexpr UINT WM_IME_COMPOSITION = 0x010F;
constexpr UINT WM_IME_NOTIFY = 0x0282;
constexpr UINT WM_IME_REQUEST = 0x0288;
constexpr DWORD GCS_COMPSTR = 0x0008;
constexpr DWORD GCS_RESULTSTR = 0x0800;
constexpr DWORD IACE_DEFAULT = 0x0010;
constexpr DWORD SCS_SETSTR = 0x0009;
constexpr DWORD IME_CMODE_NATIVE = 0x0001;
constexpr WPARAM IMN_SETCONVERSIONMODE = 0x0006;
constexpr WPARAM IMR_QUERYCHARPOSITION = 0x0006;
constexpr LONG IMM_ERROR_NODATA = -1;

struct IMECHARPOSITION
{
    DWORD dwSize;
    DWORD dwCharPos;
    POINT pt;
    UINT cLineHeight;
    RECT rcDocument;
};

// Null until the window has a context (ImmAssociateContextEx gives it one).
HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
BOOL ImmAssociateContextEx(HWND window, HIMC context, DWORD flags);
// Byte length with a null buffer; else copies at most bufferBytes.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bufferBytes);
BOOL ImmSetCompositionStringW(HIMC context, DWORD index, const void* comp, DWORD compBytes, const void* read,
                              DWORD readBytes);
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
BOOL ImmGetOpenStatus(HIMC context);
BOOL ImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence);

// Tests: the window's context (made when missing) with these strings.
void SetImeStringsForTests(HWND window, const std::u16string& composition, const std::u16string& result,
                           DWORD conversion = 0);
// Tests: every context gone.
void ResetImeForTests();
