/*
 * Hands the script calls on displays to the current display table, after narrowing the script's
 * pointer-sized index to an int.
 */
#include "Runtime/ScriptBindings/DisplayBindings.h"

#include "Runtime/Player/Services/IDisplayTable.h"

#include <climits>

namespace
{
// An index no int holds names no display.
int DisplayIndex(intptr_t display)
{
    // A bare cast could turn a huge index into a real display: 1 << 32 has only zeros in its low
    // 32 bits and would come out as 0.
    return display >= 0 && display <= INT_MAX ? int(display) : -1;
}
} // namespace

namespace DisplayICalls
{
// Both sizes are the size the display renders at.
void GetSystemExtImpl(intptr_t display, int* width, int* height)
{
    GetDisplayTable().GetDisplayExtent(DisplayIndex(display), width, height);
}
void GetRenderingExtImpl(intptr_t display, int* width, int* height)
{
    GetDisplayTable().GetDisplayExtent(DisplayIndex(display), width, height);
}
// This call and the next ignore their arguments and never reach the table.
void GetRenderingBuffersImpl(intptr_t, void*, void*) {}
void SetRenderingResolutionImpl(intptr_t, int, int) {}
void ActivateDisplayImpl(intptr_t display, int width, int height, int refreshRate)
{
    GetDisplayTable().ActivateDisplay(DisplayIndex(display), width, height, refreshRate);
}
bool SetParamsImpl(intptr_t display, int width, int height, int x, int y)
{
    GetDisplayTable().SetDisplayParams(DisplayIndex(display), width, height, x, y);
    // SetDisplayParams returns nothing to report, so the answer is false whatever the table did.
    return false;
}
int RelativeMouseAtImpl(int x, int y, int* relativeX, int* relativeY)
{
    return GetDisplayTable().DisplayRelativeMouseAt(x, y, relativeX, relativeY);
}
} // namespace DisplayICalls
