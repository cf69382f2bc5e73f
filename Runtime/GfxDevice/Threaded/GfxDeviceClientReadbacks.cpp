// The device client's readbacks: screenshots, images and grabs, each waiting
// for the worker.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <cstdint>

bool GfxDeviceClient::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    if (!m_Serialize)
        return m_RealDevice->CaptureScreenshot(x, y, width, height, rgba32);
    bool result = false;
    WriteCommand(kGfxCmd_CaptureScreenshot);
    struct
    {
        int32_t rect[4];
        void* destination;
        void* result;
    } record = {{x, y, width, height}, rgba32, &result};
    WriteBlock(&record, sizeof(record), 8);
    if (!SubmitAndWait())
        return false;
    return result;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    if (!m_Serialize)
        return m_RealDevice->ReadbackImage(image, x, y, width, height, destX, destY);
    bool result = false;
    WriteCommand(kGfxCmd_ReadbackImage);
    struct
    {
        void* image;
        int32_t args[6];
        void* result;
    } record = {&image, {x, y, width, height, destX, destY}, &result};
    WriteBlock(&record, sizeof(record), 8);
    if (!SubmitAndWait())
        return false;
    return result;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y,
                                            int width, int height)
{
    if (!m_Serialize)
        return m_RealDevice->GrabIntoRenderTexture(RenderSurfaceHandle(RealSurface(color)),
                                                   RenderSurfaceHandle(RealSurface(depth)), x, y, width, height);
    WriteCommand(kGfxCmd_GrabIntoRenderTexture);
    struct
    {
        void* color;
        void* depth;
        int32_t args[4];
    } record = {color.object, depth.object, {x, y, width, height}};
    WriteBlock(&record, sizeof(record), 8);
    Publish();
}

void GfxDeviceClient::BeforeDrawCall()
{
    if (!m_Stats.IsTimerRunning())
        return;
    for (RenderSurfaceHandle& surface : m_ActiveColorSurfaces)
        if (surface.IsValid())
            AsClientSurface(surface)->restoreState = 2;
    if (m_ActiveDepthSurface.IsValid())
        AsClientSurface(m_ActiveDepthSurface)->restoreState = 2;
}
