#pragma once
// The Xlib side of the cursor stand-in, which keeps Xcursor's names out of
// every other source. Only the cursor, window and input stand-ins call
// these; each does nothing (or fails) while no window display is open.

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
// Holds the pointer inside the rectangle (root pixels; a size below 1 counts
// as 1, so an empty rectangle holds it at one point): a pointer grab
// confined to an input-only window over it, stacked below every other
// window so that the player's windows keep their events. False when the
// server refused (another client holds the pointer).
bool Confine(int left, int top, int width, int height);
// Ends the hold; nothing when there is none.
void ReleaseConfine();
bool IsConfined();
// Moves the pointer on the screen.
bool Warp(int x, int y);
// Where the server has the pointer (tests).
bool QueryPointer(int& x, int& y);
// The display went away: cursors made on it are gone with it.
void Forget();
} // namespace X11Cursors
