#pragma once
// System settings the GUI's text fields read.

// Caret blinks per second: 1000 over the system's caret blink time in
// milliseconds (+infinity for a blink time of 0).
float GetGUICursorFlashSpeed();
