#pragma once
// The opening both deferred loops share: the opaque list sorted on jobs
// with its identity order, the shadow fade and ambient, the camera target
// made and the light-layer stencil map. The sort runs on while the caller
// does its own set-up; wait on sortFence before reading the list.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/DeferredHelperPasses.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cstddef>

struct DeferredLoopSetup
{
    DeferredLoopSetup() : order(kMemTempAlloc) {}

    dynamic_array<int> order;
    JobGroupID sortFence;
    Vector4f fade;
    RenderTexture* cameraTarget = nullptr;
    LightLayerStencilMap map;
};

// compare(a, b, frontToBack) is the loop's own opaque order.
template <class Compare>
void BeginDeferredLoop(Camera& camera, RenderObjectDataList& objects, Compare compare, DeferredLoopSetup& out)
{
    out.order.resize_uninitialized(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        out.order[i] = int(i);
    ParallelSortRenderObjects(objects.data(), objects.data() + objects.size(), objects.size(),
                              camera.GetShouldUseOpaqueDepthSorting(), out.sortFence, compare);
    out.fade = SetDeferredFadeAndAmbient(camera);
    out.cameraTarget = camera.GetCurrentTargetTexture();
    if (out.cameraTarget != nullptr)
        out.cameraTarget->Create();
    BuildLightLayerStencilMap(out.map);
}
