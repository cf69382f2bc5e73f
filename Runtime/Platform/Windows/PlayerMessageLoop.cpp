#include "Compat/Win32/Win32Window.h"
#include "Runtime/Platform/Windows/PlayerWinMain.h"
#include "Runtime/Platform/Windows/SingleInstance.h"
#include "Runtime/Player/PlayerLoop.h"

void RunPlayerMessageLoop()
{
    timeBeginPeriod(1);
    MSG message = {};
    bool quit = false;
    while (!quit)
    {
        const bool idle = gPlayerQuitting || GetPlayerPause() == 2;
        // A player that runs no frames waits for its next message.
        if (idle && GetMessageW(&message, nullptr, 0, 0) <= 0)
            break;
        if (idle && message.message != WM_QUIT)
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            continue;
        }
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.message == WM_QUIT)
            {
                quit = true;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (quit || gPlayerQuitting)
            continue;
        // A script asked to quit.
        if (IsQuitRequested() && !gPlayerShutdownDone)
        {
            gPlayerIsRunning = false;
            if (TryQuitPlayer(false))
            {
                gPlayerQuitting = true;
                PostQuitMessage(0);
                continue;
            }
            gPlayerIsRunning = true;
        }
        if (GetPlayerPause() != 2)
            PlayerLoop(gBatchMode, true, nullptr);
    }
    timeEndPeriod(1);
}

LRESULT PlayerMainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (SingleInstanceChecker* checker = GetSingleInstanceCheckerIfCreated())
        if (const UINT answer = checker->AnswerIdentityMessage(message))
            return LRESULT(answer);
    return DefWindowProcW(window, message, wParam, lParam);
}
