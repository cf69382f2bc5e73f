#pragma once
// The Xlib side of the clipboard stand-in: the CLIPBOARD selection in
// UTF8_STRING on the display the windows use. Only Win32Clipboard.cpp calls
// these.

#include <string>

namespace X11Clipboard
{
// Takes the selection on its own connection, which a thread serves; with
// hasText false the selection is held with no text to give. False when the
// server can not be reached or refused.
bool Own(bool hasText, const std::string& utf8);
// Still this process's: no other client took it since.
bool Owns();
// The selection's text from its owner (which may be this process); false
// when nobody owns it, the owner has no UTF8_STRING, gives none within 1 s,
// or gives more than 16 MiB.
bool Fetch(std::string& out);
// Stops the thread and closes its connection; the selection is given up.
void Close();
} // namespace X11Clipboard
