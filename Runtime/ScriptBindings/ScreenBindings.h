#pragma once
// The internal calls of "QueltEngine.Screen": static calls on the global
// screen manager (its base interface; the platform shell installs its own
// screen behind it). Resolution requests wait for the screen manager's next
// frame. Main thread.

#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace ScreenICalls
{
ScriptingArrayPtr get_resolutions();
void get_currentResolution(Resolution* out);
void SetResolution(int width, int height, bool fullscreen, int preferredRefreshRate);
int get_width();
int get_height();
float get_dpi();
bool get_fullScreen();
void set_fullScreen(bool value);
bool get_autorotateToPortrait();
void set_autorotateToPortrait(bool value);
bool get_autorotateToPortraitUpsideDown();
void set_autorotateToPortraitUpsideDown(bool value);
bool get_autorotateToLandscapeLeft();
void set_autorotateToLandscapeLeft(bool value);
bool get_autorotateToLandscapeRight();
void set_autorotateToLandscapeRight(bool value);
int get_orientation();
void set_orientation(int value);
int get_sleepTimeout();
void set_sleepTimeout(int value);
} // namespace ScreenICalls
