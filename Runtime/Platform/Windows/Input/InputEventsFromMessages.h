#pragma once
// The input event each window message makes, offered to the input event
// queue right after the back-end saw the message. Main thread only.

#include "Compat/Win32/Win32Input.h"

struct InputEvent;

// Fills the record (display 0, no command name); messages that make no
// event leave it as kIgnore.
void MakeInputEventFromMessage(InputEvent& event, UINT message, WPARAM wParam, LPARAM lParam);
// MakeInputEventFromMessage into a local record, queued.
void QueueInputEventFromMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The previous mouse event's position back to (0, 0).
void ResetPreviousMouseEventPosition();
