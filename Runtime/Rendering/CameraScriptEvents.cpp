/*
 * Forwards camera events through one replaceable function pointer and drops them while that
 * pointer is null.
 */
#include "Runtime/Rendering/CameraScriptEvents.h"

namespace
{
CameraScriptEventFunc gCameraScriptEvent = nullptr;
}

void SetCameraScriptEventFunc(CameraScriptEventFunc func)
{
    gCameraScriptEvent = func;
}

void FireCameraScriptEvent(CameraScriptEvent event, Camera& camera)
{
    if (gCameraScriptEvent != nullptr)
        gCameraScriptEvent(event, camera);
}
