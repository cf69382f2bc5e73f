#pragma once
// What the device client's sources share: the hand-over of the real device
// to this thread.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

template <class F> auto GfxDeviceClient::WithRealDevice(F f)
{
    AcquireThreadOwnership();
    struct Release
    {
        GfxDeviceClient* client;
        ~Release() { client->ReleaseThreadOwnership(); }
    } release{this};
    return f(*m_RealDevice);
}
