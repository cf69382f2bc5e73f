#pragma once
// Message boxes and dialogs without a display: a recorder that writes what
// would be shown to the standard error stream and answers OK at once. A
// dialog's procedure gets WM_INITDIALOG, then the OK button's WM_COMMAND;
// the texts it sets on its controls are written as they are set. Main
// thread.

#include "Compat/Win32/Win32Window.h"

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr UINT STM_SETICON = 0x0170;

inline LPCWSTR MAKEINTRESOURCEW(int id)
{
    return reinterpret_cast<LPCWSTR>(uintptr_t(uint16_t(id)));
}
// The system icons and cursors (IDI_ERROR, IDC_ARROW) as resource IDs.
inline LPCWSTR IDI_ERROR_ID()
{
    return MAKEINTRESOURCEW(32513);
}
inline LPCWSTR IDC_ARROW_ID()
{
    return MAKEINTRESOURCEW(32512);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Recorded as MessageBoxA is, but neither allocating nor locking while
// recording is off: a crash report may show it from a signal handler.
// Texts are cut at 2048 units.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC procedure, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL SetDlgItemTextA(HWND dialog, int item, LPCSTR text);
BOOL SetDlgItemTextW(HWND dialog, int item, LPCWSTR text);
LRESULT SendDlgItemMessageW(HWND dialog, int item, UINT message, WPARAM wParam, LPARAM lParam);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);

// What the recorder wrote since recording was last switched on or off
// (in-process tests); nothing is kept while it is off.
void SetDialogRecording(bool enabled);
const char* GetDialogRecording();
