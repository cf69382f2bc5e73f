#pragma once
// The launcher's "Input" page: the game's key and joystick axes, rebound by
// a key press or a joystick move that a prompt dialog waits for, applied to
// the input manager at once and stored as "__Input" preferences, which the
// next shown launcher applies again. Main thread, inside the launcher.

#include "Compat/Win32/Win32Controls.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <vector>

class InputAxis;

INT_PTR InputPromptDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The list of the input page (page: the page window).
void FillInputList(HWND page);
void LoadInputBindings();
int CountInputRows();
InputAxis* GetInputRowAxis(int row, bool& negativeSide);
QueltStr GetKeyDisplayName(int code);
// True when a joystick axis moved (key captures give their key and false);
// the outputs stay -1 when nothing was captured.
bool CaptureInputBinding(HWND window, int row, int& key, int& joystick, int& axis);
bool FindMovedJoystickAxis(const std::vector<std::vector<float>>& baseline,
                           const std::vector<std::vector<float>>& current, int& joystick, int& axis);
void EditInputBinding(HWND window, HWND list, int row, bool secondaryColumn);
