#pragma once
// The Xlib side of the cursor stand-in, which keeps Xcursor's names out of
// every other source. Only Win32Cursor.cpp calls these; each does nothing
// (or fails) while no window display is open.

#include <cstdint>
#include <vector>

namespace X11Cursors
{
// pixels: width x height of 0xAARRGGBB, top row first, straight alpha.
// 0 when the server refused.
unsigned long Create(const uint32_t* pixels, int width, int height, int hotspotX, int hotspotY);
void Free(unsigned long cursor);
// An invisible cursor of the connection, made once.
unsigned long Blank();
// cursor 0: the parent's (the server's default) again.
void Define(unsigned long window, unsigned long cursor);
bool ReadShown(unsigned long window, int x, int y, int& width, int& height, int& hotspotX, int& hotspotY,
               std::vector<uint32_t>& pixels);
// The display went away: cursors made on it are gone with it.
void Forget();
} // namespace X11Cursors
