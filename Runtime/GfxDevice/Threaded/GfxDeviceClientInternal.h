#pragma once
// What the device client's sources share: the matrix it keeps beside the
// view and the projection, and the hand-over of the real device to this
// thread.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

// The built-in view-projection matrix ("quelt_MatrixVP").
constexpr BuiltinShaderMatrixParam kClientMatViewProj = BuiltinShaderMatrixParam(2);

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
