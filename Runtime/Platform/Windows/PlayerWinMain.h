#pragma once
// The player process: the entry point, start-up, the run and shut-down, with
// the process flags the window procedures and the message loop share. Main
// thread only; the flags have no lock.

#include "Compat/Win32/Win32Types.h"

#include <locale>

extern bool gPlayerIsRunning;
extern bool gPlayerQuitting;
extern bool gPlayerShutdownDone;
extern bool gBatchMode;
extern bool gPlayerHasFocus;
extern HWND gMainWindow;

int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand);
// 0 after a normal run or a quiet single-instance end, 1 when another
// instance was found with the settings' single-instance option. Fatal
// start-up failures end the process with exit code 1.
int PlayerWinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand);

// Once each.
void PlayerEarlyInitialize();
void PlayerFinalCleanup();
// Makes sure the graphics device is gone; quits first when no quit was
// accepted yet. Runs to completion once.
void FinishPlayerShutdown();

// The numeric category of the global locale becomes "C" (numbers use "."
// whatever the user's settings); returns the locale that was global.
std::locale SetNumericLocaleToC();
void RestoreLocale(const std::locale& previous);
