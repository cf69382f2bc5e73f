#pragma once
// What render texture binding and the temporary pool read of the layers
// above them: the camera that is rendering now, the screen size, and the
// notice that a render surface went away. The camera and the shell install
// these at start-up; without them there is no camera, a 0 x 0 screen and
// nobody to tell. Main thread.

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class RenderTexture;

struct CurrentCameraInfo
{
    // The camera's integer screen viewport.
    RectInt screenViewport;
    // Its pixel rectangle, before rounding.
    Rectf pixelRect;
    bool isRendering = false;
};

// False when there is no current camera.
typedef bool (*CurrentCameraQuery)(CurrentCameraInfo& out);
typedef void (*ScreenSizeQuery)(int& width, int& height);
typedef void (*RenderSurfaceDestroyedNotice)(RenderSurfaceHandle surface, RenderTexture* texture);

void SetCurrentCameraQuery(CurrentCameraQuery query);
void SetScreenSizeQuery(ScreenSizeQuery query);
void SetRenderSurfaceDestroyedNotice(RenderSurfaceDestroyedNotice notice);

bool GetCurrentCameraInfo(CurrentCameraInfo& out);
void GetScreenSize(int& width, int& height);
void NotifyRenderSurfaceDestroyed(RenderSurfaceHandle surface, RenderTexture* texture);

// x and y rounded to nearest; width and height as the rounded far edges
// less the rounded near ones.
RectInt RoundRectToInt(const Rectf& rect);
