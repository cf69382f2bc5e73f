#pragma once
// RenderManager: which cameras render and in which order. Enabled cameras
// sit in two lists sorted by depth, on-screen and off-screen (those with a
// target texture); changes made while a pass renders are queued and applied
// after it. It also keeps the current camera, the custom render objects the
// render loops draw at their queue, and the script behaviours that receive
// OnRenderObject after each camera. One instance; main thread only.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Rendering/OnRenderObjectNode.h"

#include <cstdint>
#include <map>
#include <vector>

class Camera;
class CullResults;
class RenderNodeQueue;
class ShaderPassContext;
struct RenderSurfaceBase;
class RenderTexture;

// Something drawn by the render loops at its render queue (halos,
// projectors).
class RenderObject
{
public:
    virtual ~RenderObject() {}
    virtual void AddToRenderNodeQueue(RenderNodeQueue& queue, int argument) = 0;
    virtual void RenderRenderObject(const CullResults& results, ShaderPassContext& context) = 0;
};

class RenderManager
{
public:
    typedef std::vector<int32_t> CameraList;
    typedef std::multimap<int, RenderObject*> RenderObjectMap;

    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void AddRemoveCamerasDelayed();

    void RenderOffscreenCameras();
    void RenderCameras(int displayIndex);

    void WindowSizeHasChanged();
    void OnRenderSurfaceDestroyed(RenderSurfaceBase* surface, RenderTexture* texture);

    void AddRenderObject(RenderObject* object, int renderQueue);
    void RemoveRenderObject(RenderObject* object);
    const RenderObjectMap& GetRenderObjects() const { return m_RenderObjects; }

    // A behaviour enabled later is called first; a node in another list
    // leaves it.
    void AddOnRenderObject(OnRenderObjectNode& node) { m_OnRenderObjects.push_front(node); }
    void InvokeOnRenderObject();

    void ClearCamerasIntermediateRenderers();
    void OnDeviceCleanup();

    Camera* GetCurrentCamera() const;
    int32_t GetCurrentCameraID() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera);

    const CameraList& GetOnscreenCameras() const { return m_Cameras; }
    const CameraList& GetOffscreenCameras() const { return m_OffscreenCameras; }
    bool IsInsideRendering() const { return m_InsideRenderOrCull; }

private:
    int32_t m_CurrentCamera = 0;
    CameraList m_Cameras;
    CameraList m_OffscreenCameras;
    CameraList m_CamerasToAdd;
    CameraList m_CamerasToRemove;
    bool m_InsideRenderOrCull = false;
    RenderObjectMap m_RenderObjects;
    List<OnRenderObjectNode> m_OnRenderObjects;
};

RenderManager& GetRenderManager();

// Tells the render textures who renders now and whom to tell when their
// surfaces go, lets shadow maps go back to the pool, and has the device's
// clean-up drop the cameras' intermediate renderers; the shell calls it at
// start-up with the screen, and the uninstall at shut-down.
void InstallCameraRenderTargetServices();
void UninstallCameraRenderTargetServices();

// Renders the whole frame's cameras: off-screen ones, then each active
// display's; the player loop calls it in place of its own camera step.
void RenderAllCameras();

// A step that runs in place of a camera's render loop (tests that watch
// which cameras render); none by default.
typedef void (*CameraRenderStepFunc)(Camera& camera, CullResults& results);
void SetCameraRenderStep(CameraRenderStepFunc func);
CameraRenderStepFunc GetCameraRenderStep();

// The reflection probe manager's update between the two passes; none yet.
typedef void (*ReflectionProbeUpdateFunc)();
void SetReflectionProbeUpdate(ReflectionProbeUpdateFunc func);
