#pragma once
// The camera's side of the LOD selection: before culling, one LODDataArray
// per manager index (zeros where no manager is); when a camera goes, its
// state leaves every manager. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Rendering/CullingParameters.h"

class Camera;

void PrepareCameraLODData(const CullingParameters& cullParameters, const Camera* camera,
                          dynamic_array<LODDataArray>& out);
void RemoveCameraLODData(const Camera* camera);

// The frame's delta time for the animated fades; the player installs it
// (none: 0, so fades switch at once).
typedef float (*LODDeltaTimeFunc)();
void SetLODDeltaTimeFunc(LODDeltaTimeFunc func);
float GetLODDeltaTime();
