#pragma once
// The system clipboard as UTF-8 text (UTF-16 on the clipboard). Reading
// gives an empty text when there is no text or the clipboard is held by
// another program; writing leaves it unchanged then. No state of its own;
// main thread.

#include "Runtime/Core/Utilities/QueltStr.h"

QueltStr GetClipboardText();
void SetClipboardText(const QueltStr& text);
