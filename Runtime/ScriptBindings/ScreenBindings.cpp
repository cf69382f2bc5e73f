/*
 * Passes the managed Screen class's static calls on to the global screen manager and keeps no
 * state here. Getters report what the screen is now, while size, full screen and orientation
 * setters leave a request that the manager applies later, so a script that sets and reads at once
 * still sees the old value. The four autorotation flags are bits of one mask in the manager.
 */
#include "Runtime/ScriptBindings/ScreenBindings.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <vector>

// get_resolutions writes whole structs into the managed array's storage, so native and managed
// element sizes have to match.
static_assert(sizeof(Resolution) == 12, "Resolution crosses as 12 bytes");

namespace ScreenICalls
{
namespace
{
bool HasOrientation(uint32_t bit)
{
    return (GetScreenManager().GetAllowedOrientations() & bit) != 0;
}
} // namespace

ScriptingArrayPtr get_resolutions()
{
    std::vector<Resolution> list;
    GetScreenManager().GetResolutions(list);
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetCoreScriptingClasses().Resolution, sizeof(Resolution), list.size());
    // The array test in the condition covers a failed allocation: nothing is written, and null
    // goes back to the script.
    for (size_t i = 0; array && i < list.size(); ++i)
        *static_cast<Resolution*>(Scripting::GetArrayElementPtr(array, i, sizeof(Resolution))) = list[i];
    return array;
}

void get_currentResolution(Resolution* out)
{
    *out = GetScreenManager().GetCurrentResolution();
}

void SetResolution(int width, int height, bool fullscreen, int preferredRefreshRate)
{
    // The flag becomes 1 or 0 because the request slot has a third value, -1, for nothing pending.
    GetScreenManager().RequestResolution(width, height, fullscreen ? 1 : 0, preferredRefreshRate);
}

int get_width()
{
    return GetScreenManager().GetWidth();
}

int get_height()
{
    return GetScreenManager().GetHeight();
}

float get_dpi()
{
    return GetScreenManager().GetDPI();
}

bool get_fullScreen()
{
    return GetScreenManager().IsFullscreen();
}

void set_fullScreen(bool value)
{
    ScreenManager& screen = GetScreenManager();
    const int pending = screen.GetRequestedFullscreen();
    // A pending request outweighs the present state. Windowed with a pending 1, setting false
    // compares against true and stores the change; comparing with IsFullscreen alone would drop it
    // and full screen would still come.
    const bool current = pending != -1 ? pending != 0 : screen.IsFullscreen();
    if (current != value)
        screen.SetRequestedFullscreen(value);
}

bool get_autorotateToPortrait()
{
    return HasOrientation(kAutorotatePortrait);
}
void set_autorotateToPortrait(bool value)
{
    GetScreenManager().SetAllowedOrientations(kAutorotatePortrait, value);
}
bool get_autorotateToPortraitUpsideDown()
{
    return HasOrientation(kAutorotatePortraitUpsideDown);
}
void set_autorotateToPortraitUpsideDown(bool value)
{
    GetScreenManager().SetAllowedOrientations(kAutorotatePortraitUpsideDown, value);
}
bool get_autorotateToLandscapeLeft()
{
    return HasOrientation(kAutorotateLandscapeLeft);
}
void set_autorotateToLandscapeLeft(bool value)
{
    GetScreenManager().SetAllowedOrientations(kAutorotateLandscapeLeft, value);
}
bool get_autorotateToLandscapeRight()
{
    return HasOrientation(kAutorotateLandscapeRight);
}
void set_autorotateToLandscapeRight(bool value)
{
    GetScreenManager().SetAllowedOrientations(kAutorotateLandscapeRight, value);
}

int get_orientation()
{
    return GetScreenManager().GetScreenOrientation();
}
void set_orientation(int value)
{
    GetScreenManager().RequestOrientation(value);
}

int get_sleepTimeout()
{
    return GetScreenManager().GetSleepTimeout();
}
void set_sleepTimeout(int value)
{
    GetScreenManager().SetSleepTimeout(value);
}
} // namespace ScreenICalls
