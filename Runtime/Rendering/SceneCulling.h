#pragma once
// The culling proper over one camera's renderer groups: the occlusion
// query jobs, the scene culling jobs (blocks of nodes through the layer,
// LOD, box and distance filters), the visible node jobs and the main-thread
// step that joins them and tells renderers and scripts. Scheduling and the
// finalizing step run on the main thread; the jobs on the job system (or at
// once when there is none).

#include "Runtime/Rendering/CullResults.h"

class Camera;

// Blocks a group of count entries is culled in: ceil(count / perBlock),
// at most twice the workers plus 2 and at most 16; 1 without workers.
int CalculateCullingBlockCount(size_t count, size_t perBlock, unsigned workerCount);

void ScheduleOcclusionCullingJobs(CullResults& results, const SceneCullingParameters& params);
void ScheduleSceneCullingJobs(CullResults& results, const SceneCullingParameters& params);
void ScheduleVisibleNodeJobs(CullResults& results, const SceneCullingParameters& params);
// Waits for the culling jobs, invokes the culling callbacks, sends
// OnWillRenderObject and refreshes the visible nodes' transforms.
void FinalizeSceneCulling(CullResults& results, const Camera* camera);
// Everything after the occlusion query: scene culling, visible nodes, the
// finalizing step.
void CullScene(CullResults& results, const Camera* camera);
