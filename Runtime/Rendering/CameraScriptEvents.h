#pragma once
// The managed camera events ("FireOnPreCull", "FireOnPreRender",
// "FireOnPostRender") raised by culling and rendering. The scripting runtime
// sits above the rendering core and installs the call at start-up; without
// it the events reach no script. Main thread.

class Camera;

enum CameraScriptEvent
{
    kCameraFireOnPreCull = 0,
    kCameraFireOnPreRender = 1,
    kCameraFireOnPostRender = 2
};

typedef void (*CameraScriptEventFunc)(CameraScriptEvent event, Camera& camera);
// Null removes the call.
void SetCameraScriptEventFunc(CameraScriptEventFunc func);
void FireCameraScriptEvent(CameraScriptEvent event, Camera& camera);
