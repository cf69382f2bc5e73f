/*
 * Decides which cameras draw in a frame and in what order, and holds back camera changes made
 * while they draw. RenderAllCameras runs the off-screen pass, then one pass per active display;
 * each pass sets the inside flag, walks its depth-sorted list, clears the flag and then applies
 * the queued adds and removes. Cameras are kept as instance IDs and resolved at each use, so an ID
 * whose camera is gone is skipped. The free functions at the end connect the manager to the render
 * textures, the shadow map pool and the device's clean-up.
 */
#include "Runtime/Rendering/RenderManager.h"

#include "Runtime/Rendering/RendererScene.h"

#include "Runtime/GfxDevice/GfxDeviceCleanupCallbacks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTargetServices.h"

#include <algorithm>

namespace
{
RenderManager gRenderManager;
CameraRenderStepFunc gCameraRenderStep = nullptr;
ReflectionProbeUpdateFunc gReflectionProbeUpdate = nullptr;

// The cast checks no type, so the lists and the current camera must hold camera IDs; 0 stands for
// no camera.
Camera* ResolveCamera(int32_t instanceID)
{
    return static_cast<Camera*>(PPtrBase::Dereference(instanceID));
}

// Removes every occurrence and keeps the order of the rest, so the depth sorting survives; an
// absent ID changes nothing.
void Drop(RenderManager::CameraList& list, int32_t id)
{
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

bool IsEnabledAndActive(const Camera& camera)
{
    return camera.GetEnabled() && camera.IsActive();
}

// Render flag 2: set the viewport and bind the target.
const int kRenderManagerFlags = 2;

// Accepts null and disabled cameras, which simply draw nothing, so callers can pass whatever an ID
// resolved to.
void CullAndRender(Camera* camera)
{
    CullResults results;
    if (camera != nullptr && IsEnabledAndActive(*camera))
    {
        camera->Cull(results);
        // Culling may have disabled it (OnPreCull, a visibility message).
        if (IsEnabledAndActive(*camera))
            camera->Render(results, kRenderManagerFlags);
    }
    // Outside the condition, so the jobs are also waited for when culling disabled the camera; the
    // results are a local and must not go away before them.
    results.WaitForCullingJobs();
}
} // namespace

RenderManager& GetRenderManager()
{
    return gRenderManager;
}

void SetCameraRenderStep(CameraRenderStepFunc func)
{
    gCameraRenderStep = func;
}

CameraRenderStepFunc GetCameraRenderStep()
{
    return gCameraRenderStep;
}

void SetReflectionProbeUpdate(ReflectionProbeUpdateFunc func)
{
    gReflectionProbeUpdate = func;
}

Camera* RenderManager::GetCurrentCamera() const
{
    return ResolveCamera(m_CurrentCamera);
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

// Also re-sorts a camera already listed: it is dropped from both lists first, so a changed depth
// or target texture gives it a new place without a duplicate.
void RenderManager::AddCamera(Camera* camera)
{
    const int32_t id = camera->GetInstanceID();
    if (m_InsideRenderOrCull)
    {
        // The later request wins: a removal queued earlier in the pass is cancelled. An ID queued
        // twice does no harm, since applying it drops the earlier entry.
        Drop(m_CamerasToRemove, id);
        m_CamerasToAdd.push_back(id);
        return;
    }
    Drop(m_CamerasToAdd, id);
    Drop(m_CamerasToRemove, id);
    Drop(m_Cameras, id);
    Drop(m_OffscreenCameras, id);

    CameraList& target = camera->GetTargetTexture() != nullptr ? m_OffscreenCameras : m_Cameras;
    // Before the first deeper camera, so equal depths keep their order of adding.
    auto position = std::find_if(target.begin(), target.end(),
                                 [&](int32_t other)
                                 {
                                     // An ID that no longer resolves is passed over. With depths 0
                                     // and 1 listed, a new camera of depth 0 goes between them.
                                     const Camera* otherCamera = ResolveCamera(other);
                                     return otherCamera != nullptr && otherCamera->GetDepth() > camera->GetDepth();
                                 });
    target.insert(position, id);
}

void RenderManager::RemoveCamera(Camera* camera)
{
    const int32_t id = camera->GetInstanceID();
    Drop(m_CamerasToAdd, id);
    Drop(m_CamerasToRemove, id);
    // While rendering, the lists stay untouched because the passes walk them by index; erasing an
    // entry would shift the next camera into a place already passed.
    if (m_InsideRenderOrCull)
        m_CamerasToRemove.push_back(id);
    else
    {
        Drop(m_Cameras, id);
        Drop(m_OffscreenCameras, id);
    }
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_Cameras.empty() ? 0 : m_Cameras.front();
}

void RenderManager::AddRemoveCamerasDelayed()
{
    CameraList toRemove;
    // Swapped into a local because RemoveCamera edits the queue itself, which would upset a loop
    // over the member. The inside flag must already be false, or the calls would only queue the
    // changes again.
    toRemove.swap(m_CamerasToRemove);
    for (int32_t id : toRemove)
        if (Camera* camera = ResolveCamera(id))
            RemoveCamera(camera);
        else
        {
            // A destroyed camera leaves the lists by its ID.
            Drop(m_Cameras, id);
            Drop(m_OffscreenCameras, id);
        }
    CameraList toAdd;
    toAdd.swap(m_CamerasToAdd);
    for (int32_t id : toAdd)
        if (Camera* camera = ResolveCamera(id))
            AddCamera(camera);
}

void RenderManager::RenderOffscreenCameras()
{
    m_InsideRenderOrCull = true;
    // By index: the list stays as it is while inside rendering.
    for (size_t i = 0; i < m_OffscreenCameras.size(); ++i)
    {
        Camera* camera = ResolveCamera(m_OffscreenCameras[i]);
        // An unresolved ID makes 0 current, so nobody sees the previous camera as the one
        // rendering now.
        m_CurrentCamera = camera != nullptr ? m_OffscreenCameras[i] : 0;
        CullAndRender(camera);
    }
    // Runs with the inside flag still set, so cameras added or removed by the update are queued
    // too.
    if (gReflectionProbeUpdate != nullptr)
        gReflectionProbeUpdate();
    m_InsideRenderOrCull = false;
    AddRemoveCamerasDelayed();
}

void RenderManager::RenderCameras(int displayIndex)
{
    m_InsideRenderOrCull = true;
    const IRenderScreen& screen = GetRenderScreen();
    for (size_t i = 0; i < m_Cameras.size(); ++i)
    {
        Camera* camera = ResolveCamera(m_Cameras[i]);
        // Skipped cameras leave the current camera as it was. After the pass it remains the last
        // one drawn, unless a queued removal takes that one out.
        if (camera == nullptr || camera->GetTargetDisplay() != displayIndex || !screen.IsDisplayActive(displayIndex))
            continue;
        // New occlusion data takes effect at the next on-screen camera;
        // removals refused while culling ran are applied after it.
        GetRendererScene().ApplyOcclusionDataIfChanged();
        m_CurrentCamera = m_Cameras[i];
        // Stereo cameras do their own culling and drawing in RenderStereo and bypass
        // CullAndRender.
        if (IsEnabledAndActive(*camera) && camera->GetStereoEnabled())
            camera->RenderStereo(kRenderManagerFlags);
        else
            CullAndRender(camera);
        GetRendererScene().ApplyPendingRemovals();
    }
    m_InsideRenderOrCull = false;
    AddRemoveCamerasDelayed();
}

void RenderManager::WindowSizeHasChanged()
{
    for (int32_t id : m_Cameras)
        if (Camera* camera = ResolveCamera(id))
            camera->WindowSizeHasChanged();
}

// Goes to the off-screen list, whose cameras have a target texture and so may be drawing into the
// lost surface.
void RenderManager::OnRenderSurfaceDestroyed(RenderSurfaceBase* surface, RenderTexture* texture)
{
    for (int32_t id : m_OffscreenCameras)
        if (Camera* camera = ResolveCamera(id))
            camera->OnRenderSurfaceDestroyed(surface, texture);
}

void RenderManager::AddRenderObject(RenderObject* object, int renderQueue)
{
    // A multimap inserts after the entries of an equal key.
    m_RenderObjects.insert(RenderObjectMap::value_type(renderQueue, object));
}

// The map is keyed by queue, so finding an object takes a full scan. One added under several
// queues loses all its entries.
void RenderManager::RemoveRenderObject(RenderObject* object)
{
    for (auto it = m_RenderObjects.begin(); it != m_RenderObjects.end();)
        it = it->second == object ? m_RenderObjects.erase(it) : std::next(it);
}

void RenderManager::InvokeOnRenderObject()
{
    // The nodes are moved, not copied: append empties the main list into this one, and push_back
    // takes each node out again. Behaviours added during a call join the main list and wait for
    // the next invocation, so the loop ends.
    List<OnRenderObjectNode> pending;
    pending.append(m_OnRenderObjects);
    // Each behaviour goes back before its call, so one that unlinks itself
    // during the call simply leaves the main list.
    while (!pending.empty())
    {
        OnRenderObjectNode& node = pending.front();
        m_OnRenderObjects.push_back(node);
        node.CallOnRenderObject();
    }
}

void RenderManager::ClearCamerasIntermediateRenderers()
{
    for (int32_t id : m_OffscreenCameras)
        if (Camera* camera = ResolveCamera(id))
            camera->ClearIntermediateRenderers(0);
    for (int32_t id : m_Cameras)
        if (Camera* camera = ResolveCamera(id))
            camera->ClearIntermediateRenderers(0);
}

void RenderManager::OnDeviceCleanup()
{
    ClearCamerasIntermediateRenderers();
}

namespace
{
// Answers false and leaves the output untouched when there is no current camera.
bool QueryCurrentCamera(CurrentCameraInfo& out)
{
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return false;
    out.pixelRect = camera->GetCameraRect(true);
    out.screenViewport = RoundRectToInt(out.pixelRect);
    out.isRendering = camera->IsCurrentlyRendering();
    return true;
}

void SurfaceDestroyed(RenderSurfaceHandle surface, RenderTexture* texture)
{
    GetRenderManager().OnRenderSurfaceDestroyed(surface.object, texture);
}

void DeviceCleanup()
{
    GetRenderManager().OnDeviceCleanup();
}

void ReleaseShadowMap(RenderTexture* texture)
{
    // Without a pool nothing is released here.
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->ReleaseTempBuffer(texture);
}
} // namespace

void InstallCameraRenderTargetServices()
{
    SetCurrentCameraQuery(&QueryCurrentCamera);
    SetRenderSurfaceDestroyedNotice(&SurfaceDestroyed);
    SetShadowMapReleaseFunc(&ReleaseShadowMap);
    // Once, however often the shell installs; a full list logs and refuses.
    CallbackArray& cleanup = GetGfxDeviceCleanupCallbacks();
    if (!cleanup.IsRegistered(&DeviceCleanup))
        cleanup.Register(&DeviceCleanup);
}

void UninstallCameraRenderTargetServices()
{
    GetGfxDeviceCleanupCallbacks().Unregister(&DeviceCleanup);
}

void RenderAllCameras()
{
    RenderManager& manager = GetRenderManager();
    // Off-screen cameras go first, so on-screen ones can use this frame's target textures.
    manager.RenderOffscreenCameras();
    const IRenderScreen& screen = GetRenderScreen();
    const int displayCount = screen.GetDisplayCount();
    for (int display = 0; display < displayCount; ++display)
        if (screen.IsDisplayActive(display))
            manager.RenderCameras(display);
}
