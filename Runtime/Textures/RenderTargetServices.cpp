/*
 * Forwards each request to a function pointer held in a file-level variable, testing for null
 * first so that callers work before anything is installed; installing again replaces the earlier
 * pointer.
 */
#include "Runtime/Textures/RenderTargetServices.h"

#include <cmath>

namespace
{
CurrentCameraQuery gCameraQuery = nullptr;
ScreenSizeQuery gScreenQuery = nullptr;
RenderSurfaceDestroyedNotice gSurfaceNotice = nullptr;
} // namespace

void SetCurrentCameraQuery(CurrentCameraQuery query)
{
    gCameraQuery = query;
}
void SetScreenSizeQuery(ScreenSizeQuery query)
{
    gScreenQuery = query;
}
void SetRenderSurfaceDestroyedNotice(RenderSurfaceDestroyedNotice notice)
{
    gSurfaceNotice = notice;
}

bool GetCurrentCameraInfo(CurrentCameraInfo& out)
{
    return gCameraQuery != nullptr && gCameraQuery(out);
}

void GetScreenSize(int& width, int& height)
{
    // Zeroed first so both outputs are defined when no query is installed.
    width = 0;
    height = 0;
    if (gScreenQuery != nullptr)
        gScreenQuery(width, height);
}

void NotifyRenderSurfaceDestroyed(RenderSurfaceHandle surface, RenderTexture* texture)
{
    if (gSurfaceNotice != nullptr)
        gSurfaceNotice(surface, texture);
}

RectInt RoundRectToInt(const Rectf& rect)
{
    RectInt out;
    out.x = int(std::floor(rect.x + 0.5f));
    out.y = int(std::floor(rect.y + 0.5f));
    // With x 10.4 and width 5.3, x becomes 10, the far edge 16 and the width 6.
    out.width = int(rect.x + rect.width + 0.5f) - out.x;
    out.height = int(rect.y + rect.height + 0.5f) - out.y;
    return out;
}
