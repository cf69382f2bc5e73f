#pragma once
// The batch-mode window: a never-shown window whose close request runs the
// game's normal quit and whose destruction ends the message loop. The cell
// holds the window's handle while the window exists. Main thread.

#include "Compat/Win32/Win32Window.h"

struct BatchModeWindowCell
{
    HWND window;
};

// Null on failure, with the reason in the fatal error details.
BatchModeWindowCell* CreateBatchModeWindow(const char16_t* title);
// Destroys the window when it still exists, frees the cell and releases the
// class.
void DestroyBatchModeWindow(BatchModeWindowCell* cell);
bool AcquireBatchModeWindowClass();
void ReleaseBatchModeWindowClass();
bool IsShellVersionSupported();
LRESULT BatchModeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void CloseBatchModeWindow(BatchModeWindowCell* cell);
