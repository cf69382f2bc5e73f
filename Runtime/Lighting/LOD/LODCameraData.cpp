/*
 * Carries a camera's culling view to the LOD group managers and brings back the masks and fades
 * that culling reads, in an array indexed by manager. The frame time comes through an installed
 * function and drives the animated fades; a departing camera is dropped from the managers the same
 * collection finds.
 */
#include "Runtime/Lighting/LOD/LODCameraData.h"

#include "Runtime/Lighting/LOD/LODGroupManager.h"

namespace
{
LODDeltaTimeFunc gDeltaTime = nullptr;
}

void SetLODDeltaTimeFunc(LODDeltaTimeFunc func)
{
    gDeltaTime = func;
}

float GetLODDeltaTime()
{
    return gDeltaTime != nullptr ? gDeltaTime() : 0.0f;
}

void PrepareCameraLODData(const CullingParameters& cullParameters, const Camera* camera,
                          dynamic_array<LODDataArray>& out)
{
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    CollectLODGroupManagers(camera, managers, false);
    LODParameters parameters;
    parameters.isOrthographic = cullParameters.isOrthographic;
    parameters.cameraPosition = cullParameters.position;
    parameters.fieldOfView = cullParameters.fieldOfView;
    parameters.orthographicSize = cullParameters.orthographicSize;
    const float deltaTime = GetLODDeltaTime();
    out.resize_initialized(managers.size(), LODDataArray());
    for (size_t i = 0; i < managers.size(); ++i)
    {
        if (managers[i] == nullptr)
            continue;
        // The result points into the camera's state, so the state is refreshed first: the sweep
        // below deletes states by age.
        out[i] = managers[i]->GetCameraLODData(parameters, camera, deltaTime);
        managers[i]->RemoveUnusedCameraData();
    }
}

void RemoveCameraLODData(const Camera* camera)
{
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    CollectLODGroupManagers(camera, managers, false);
    for (LODGroupManager* manager : managers)
        if (manager != nullptr)
            manager->RemoveCamera(camera);
}
