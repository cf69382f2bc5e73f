/*
 * Runs the window that a player without graphics uses to receive close requests. Creating one
 * takes a reference on a shared window class, allocates a cell and passes it through
 * CreateWindowExW, whose WM_CREATE ties cell and window together. From then on the window's extra
 * slot points to the cell and the cell holds the window handle. Closing the window ends the player
 * but keeps the cell; DestroyBatchModeWindow frees it and gives the class back.
 */
#include "Runtime/Platform/Windows/BatchModeWindow.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Module.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Platform/Windows/PlayerWinMain.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/Player/PlayerLoop.h"

#include <new>

namespace
{
const char16_t kBatchModeWindowClass[] = u"Quelt.BatchModeWindow";
ATOM gClassAtom = 0;
// One reference for each live cell. The class is registered on the way from 0 to 1 and removed on
// the way back.
int gClassReferences = 0;

// Null with the last error set when the slot cannot be read.
BatchModeWindowCell* ReadCell(HWND window, bool* failed)
{
    // GetWindowLongPtrW returns 0 both for an empty slot and for a failure. Clearing the last
    // error first is what tells them apart.
    SetLastError(0);
    BatchModeWindowCell* cell = reinterpret_cast<BatchModeWindowCell*>(GetWindowLongPtrW(window, 0));
    *failed = cell == nullptr && GetLastError() != 0;
    return cell;
}
} // namespace

bool IsShellVersionSupported()
{
    HMODULE shell = LoadLibraryW(u"shell32.dll");
    if (shell == nullptr)
    {
        AddFatalErrorDetails("Failed to load \"shell32.dll\": %s", GetWindowsErrorText(GetLastError()).c_str());
        return false;
    }
    DLLGETVERSIONPROC getVersion = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(shell, "DllGetVersion"));
    if (getVersion == nullptr)
    {
        AddFatalErrorDetails("\"shell32.dll\" does not export \"DllGetVersion\" function: %s",
                             GetWindowsErrorText(GetLastError()).c_str());
        FreeLibrary(shell);
        return false;
    }
    DLLVERSIONINFO info = {};
    // The structure's size must be filled in before the call, as DllGetVersion uses it to know
    // which version of the structure it was given.
    info.cbSize = sizeof(info);
    const HRESULT result = getVersion(&info);
    if (result < 0)
    {
        AddFatalErrorDetails("Failed to get \"shell32.dll\" version: 0x%.8x.", unsigned(result));
        FreeLibrary(shell);
        return false;
    }
    FreeLibrary(shell);
    return info.dwMajorVersion > 4;
}

// A failure leaves the count at 0, so the caller has nothing to release and the next call tries
// the whole registration again.
bool AcquireBatchModeWindowClass()
{
    if (gClassReferences == 0)
    {
        if (!IsShellVersionSupported())
        {
            AddFatalErrorDetails("Unsupported platform.");
            return false;
        }
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &BatchModeWindowProc;
        // Room for one pointer in each window, at offset 0, where ReadCell looks for the cell.
        windowClass.cbWndExtra = sizeof(void*);
        windowClass.hInstance = GetAppInstanceHandle();
        windowClass.lpszClassName = kBatchModeWindowClass;
        gClassAtom = RegisterClassW(&windowClass);
        if (gClassAtom == 0)
        {
            AddFatalErrorDetails("Failed to register batch mode window class: %s",
                                 GetWindowsErrorText(GetLastError()).c_str());
            return false;
        }
    }
    ++gClassReferences;
    return true;
}

void ReleaseBatchModeWindowClass()
{
    if (gClassReferences == 0)
        return;
    if (--gClassReferences == 0)
    {
        if (!UnregisterClassW(MAKEINTATOM(gClassAtom), GetAppInstanceHandle()))
            printf_console("Failed to unregister batch mode window class: %s\n",
                           GetWindowsErrorText(GetLastError()).c_str());
        gClassAtom = 0;
    }
}

// Takes the class, then the cell, then the window; each failure undoes the earlier steps. On
// success the caller owns the cell and must end it with DestroyBatchModeWindow.
BatchModeWindowCell* CreateBatchModeWindow(const char16_t* title)
{
    if (!AcquireBatchModeWindowClass())
    {
        AddFatalErrorDetails("Failed to create batch mode window.");
        return nullptr;
    }
    BatchModeWindowCell* cell = QUELT_NEW(BatchModeWindowCell, kMemManager)();
    if (cell == nullptr)
    {
        AddFatalErrorDetails("Failed to create batch mode window: Out of memory.");
        ReleaseBatchModeWindowClass();
        return nullptr;
    }
    cell->window = nullptr;
    // WM_CREATE arrives before this call returns and gets the cell from the last argument, so
    // cell->window is already set on success.
    HWND window = CreateWindowExW(0, MAKEINTATOM(gClassAtom), title, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, nullptr, nullptr, GetAppInstanceHandle(), cell);
    if (window == nullptr)
    {
        AddFatalErrorDetails("Failed to create batch mode window: %s", GetWindowsErrorText(GetLastError()).c_str());
        QUELT_DELETE(cell, kMemManager);
        ReleaseBatchModeWindowClass();
        return nullptr;
    }
    return cell;
}

void DestroyBatchModeWindow(BatchModeWindowCell* cell)
{
    if (cell == nullptr)
        return;
    // DestroyWindow runs WM_DESTROY before it returns, and that handler writes to the cell, so the
    // cell is deleted only afterwards. After an earlier close the handle is null and this step is
    // skipped.
    if (cell->window != nullptr && !DestroyWindow(cell->window))
        printf_console("Failed to destroy batch mode window: %s\n", GetWindowsErrorText(GetLastError()).c_str());
    QUELT_DELETE(cell, kMemManager);
    ReleaseBatchModeWindowClass();
}

void CloseBatchModeWindow(BatchModeWindowCell* cell)
{
    // A refused quit leaves the window open and the player running.
    if (!TryQuitPlayer(false))
        return;
    // The quit went ahead and the engine is shut down: the loop must run no
    // more frames, and the final shut-down must not quit a second time.
    gPlayerQuitting = true;
    // Only the window goes here; the cell remains for DestroyBatchModeWindow.
    if (!DestroyWindow(cell->window))
        printf_console("Failed to destroy batch mode window: %s\n", GetWindowsErrorText(GetLastError()).c_str());
}

LRESULT BatchModeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CREATE:
    {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        BatchModeWindowCell* cell = static_cast<BatchModeWindowCell*>(create->lpCreateParams);
        cell->window = window;
        SetLastError(0);
        // Returns the slot's former value, which is 0 in a new window, so a 0 means failure only
        // together with a last error.
        if (SetWindowLongPtrW(window, 0, LONG_PTR(cell)) == 0 && GetLastError() != 0)
        {
            AddFatalErrorDetails("Failed to initialize batch mode window: %s",
                                 GetWindowsErrorText(GetLastError()).c_str());
            // Returning -1 from WM_CREATE cancels the window, and CreateWindowExW then returns
            // null to CreateBatchModeWindow, which deletes the cell.
            return -1;
        }
        return 0;
    }
    case WM_CLOSE:
    {
        bool failed = false;
        BatchModeWindowCell* cell = ReadCell(window, &failed);
        if (failed || cell == nullptr)
        {
            TryQuitPlayer(true);
            ExitWithFatalError("Invalid batch mode window handle.");
        }
        CloseBatchModeWindow(cell);
        return 0;
    }
    case WM_DESTROY:
    {
        bool failed = false;
        BatchModeWindowCell* cell = ReadCell(window, &failed);
        // Unlike WM_CLOSE, an empty slot is accepted here; only a failed read is fatal.
        if (failed)
        {
            TryQuitPlayer(true);
            ExitWithFatalError("Invalid batch mode window handle.");
        }
        // Posts WM_QUIT, which makes GetMessage return 0 and so tells a message loop to end.
        PostQuitMessage(0);
        if (cell)
            cell->window = nullptr;
        // Messages can still follow WM_DESTROY, so the slot is emptied and no longer leads to a
        // cell that may soon be freed.
        SetWindowLongPtrW(window, 0, 0);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
