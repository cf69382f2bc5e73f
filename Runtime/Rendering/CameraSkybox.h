#pragma once
// The skybox a camera clears with: the camera's Skybox component or the
// scene's render settings, which sit in modules above the cameras and
// install the lookup and the draw here. Without them there is no skybox
// material. Main thread.

class Camera;

struct CameraSkyboxHooks
{
    // True when the camera has a skybox material to draw.
    bool (*hasMaterial)(const Camera& camera) = nullptr;
    void (*draw)(Camera& camera) = nullptr;
};

// Null hooks put the "no skybox" answer back.
void SetCameraSkyboxHooks(const CameraSkyboxHooks& hooks);
const CameraSkyboxHooks& GetCameraSkyboxHooks();

// Scripts' clear with the skybox: nothing without a camera or a skybox
// material; otherwise the camera's skybox projection and view, depth and
// stencil cleared when asked, then the skybox drawn.
void ClearWithSkybox(bool clearDepth, Camera* camera);
