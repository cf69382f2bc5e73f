#pragma once
// What the recorder of Win32Dialog.cpp asks of the template dialogs of
// Win32Controls.cpp, so that its calls work on both kinds. Main thread.

#include "Compat/Win32/Win32Types.h"

bool IsTemplateDialog(HWND dialog);
// False for a window that is no template dialog.
bool EndTemplateDialog(HWND dialog, INT_PTR result);
LRESULT SendTemplateDialogItemMessageW(HWND dialog, int item, UINT message, WPARAM wParam, LPARAM lParam);
