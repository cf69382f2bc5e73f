/*
 * Finds the visible nodes of each renderer group and turns them into the records that drawing
 * reads, with light lists when lights are culled. The work goes through occlusion query, scene
 * culling and visible node stages, chained by the fences in CullResults, and with no job queue or
 * little work the same job functions run in place. The job data points at the results and
 * parameters, which must stay alive and in place until the fences are done. CullScene does not
 * start the occlusion query, so ScheduleOcclusionCullingJobs has to be called before it.
 * FinalizeSceneCulling is where the calling thread waits, runs callbacks and drops renderers that
 * scripts destroyed.
 */
#include "Runtime/Rendering/SceneCulling.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Rendering/CameraLightCulling.h"
#include "Runtime/Core/Jobs/JobBlocks.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ObjectLightLists.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Rendering/CullingFilters.h"
#include "Runtime/Rendering/IUmbra.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Rendering/RendererScene.h"

#include <algorithm>
#include <vector>

namespace
{
// Sizes the per-block arrays and also packs group and block into one job index, so no block count
// may exceed it.
const int kMaxCullingBlocks = 16;
const int kOcclusionJobCount = 6;
// The number of nodes a block aims for: 257 nodes ask for two blocks. Once the block count hits
// its limits, blocks grow larger than this.
const size_t kSceneCullingBlockSize = 256;
const size_t kVisibleNodeBlockSize = 500;

// Without a job system the work runs here and now.
void ForEachDependsOn(JobGroupID& fence, JobForEachFunc func, void* data, unsigned count, JobGroupID dependency,
                      JobCompletionFunc completion)
{
    if (JobQueueExists())
    {
        ScheduleJobForEachDependsOn(fence, func, data, count, dependency, completion);
        return;
    }
    // The dependency needs no wait here: without a queue, the earlier stages ran to their end when
    // they were scheduled.
    for (unsigned i = 0; i < count; ++i)
        func(data, i);
    // Must come last, since the completion functions in use here free the data.
    if (completion != nullptr)
        completion(data);
}

// The single-job counterpart of ForEachDependsOn. When the function runs in place, the fence is
// left untouched.
void JobDependsOn(JobGroupID& fence, JobFunc func, void* data, JobGroupID dependency)
{
    if (JobQueueExists())
        ScheduleJobDependsOn(fence, func, data, dependency);
    else
        func(data);
}

// ---- Occlusion query ----

struct OcclusionJobData
{
    CullResults* results = nullptr;
    IUmbra* umbra = nullptr;
    OcclusionQueryParameters query;
    int debugValue = 0;
    int jobCount = 1;
    // Entry 0 is the visibility owned by the results; the others are created for this query and
    // destroyed by the combine job.
    OcclusionVisibility* visibility[kOcclusionJobCount] = {};
    // One flag per job, so the jobs record failure without sharing a variable.
    bool failed[kOcclusionJobCount] = {};
};

// Runs one share of the query, writing only the visibility and flag of its own index. A missing
// visibility counts as a failure, and the test comes first so that it is never dereferenced.
void OcclusionQueryJob(void* userData, unsigned index)
{
    OcclusionJobData& data = *static_cast<OcclusionJobData*>(userData);
    data.failed[index] = data.visibility[index] == nullptr ||
                         data.umbra->QueryPortalVisibility(*data.visibility[index], data.query, data.debugValue,
                                                           int(index), data.jobCount);
}

// Runs once after all the shares and settles whether occlusion is used. One failed share discards
// the whole query, because merging the rest would lose the objects only that share could have
// found.
void OcclusionCombineJob(void* userData)
{
    OcclusionJobData* data = static_cast<OcclusionJobData*>(userData);
    CullResults& results = *data->results;
    bool failed = false;
    for (int i = 0; i < data->jobCount; ++i)
        failed = failed || data->failed[i];
    // A failed query leaves the static group to the frustum.
    if (failed)
        results.useOcclusionCulling = false;
    else
        data->umbra->CombineVisibilities(results.visibleLists[kStaticRenderers], data->query.tome, data->visibility,
                                         data->jobCount);
    // Starts at 1 because entry 0 belongs to the results and is still needed to tell that a query
    // was made.
    for (int i = 1; i < data->jobCount; ++i)
        if (data->visibility[i] != nullptr)
            data->umbra->DestroyVisibility(data->visibility[i], true, kMemTempJobAlloc);
    QUELT_DELETE(data, kMemTempJobAlloc);
}

// ---- Scene culling ----

struct SceneCullingJobData
{
    CullResults* results = nullptr;
    const SceneCullingParameters* params = nullptr;
    IUmbra* umbra = nullptr;
    int group = 0;
    int blockCount = 1;
    size_t blockSize = 0;
    // The number of survivors in each block, written by that block's job and read by the combine
    // job.
    int32_t blockSizes[kMaxCullingBlocks] = {};
};

// The flag it reads may be cleared by the occlusion combine job, so the answer counts only after
// the occlusion fence is done. The block jobs and their combine job both ask here and so take the
// same path.
bool UsesOcclusionForGroup(const SceneCullingJobData& data)
{
    return data.group == kStaticRenderers && data.results->useOcclusionCulling &&
           data.results->occlusionVisibility != nullptr && data.umbra != nullptr;
}

// Culls one block of a group and writes the survivors into the shared index list, beginning at the
// block's own first slot. With 600 nodes in 3 blocks of 200, block 1 tests nodes 200 to 399 and
// writes from slot 200, so blocks need no lock. The list needs room for as many indices as the
// group has nodes.
void SceneCullingJob(void* userData, unsigned block)
{
    SceneCullingJobData& data = *static_cast<SceneCullingJobData*>(userData);
    // The query has already filled the list, and writing here would destroy its result.
    if (UsesOcclusionForGroup(data))
        return;
    const RendererCullData& group = data.params->renderers[data.group];
    const size_t first = size_t(block) * data.blockSize;
    const size_t end = std::min(first + data.blockSize, group.count);
    // Also keeps the unsigned end - first below from wrapping when a block would begin past the
    // group's end.
    if (first >= end)
    {
        data.blockSizes[block] = 0;
        return;
    }
    IndexList& list = data.results->visibleLists[data.group];
    // A view into the shared list that starts empty, so the survivors land straight in their final
    // storage.
    IndexList slice(list.indices + first, 0, int32_t(end - first));
    CullNodeRangeByLayerPlanesAndDistance(*data.params, group.nodes, group.bounds, int(first), int(end), slice);
    if (data.params->customCull != nullptr)
        data.params->customCull(group.nodes, group.bounds, slice, data.params->customCullUserData);
    // Read after the custom filter, so that whatever it takes out is dropped too.
    data.blockSizes[block] = slice.size;
}

// Runs once after a group's blocks and is what makes the list's size valid, so readers have to
// wait for the culling fence.
void SceneCullingCombineJob(void* userData)
{
    SceneCullingJobData* data = static_cast<SceneCullingJobData*>(userData);
    const RendererCullData& group = data->params->renderers[data->group];
    IndexList& list = data->results->visibleLists[data->group];
    if (UsesOcclusionForGroup(*data))
    {
        // The occlusion module's object list already holds the visible
        // static indices; the box tests it did stand for the planes.
        FilterIndexListByLayerLODAndDistance(*data->params, group.nodes, group.bounds, list);
    }
    else
    {
        // Closes the gaps between the slices. With blocks of 200 and 150, 120 and 40 survivors,
        // block 1 moves from slot 200 to 150, block 2 from 400 to 270, and the size ends at 310.
        // The target never lies past the source, so a forward copy copes with the overlap.
        int32_t size = 0;
        for (int b = 0; b < data->blockCount; ++b)
        {
            const int32_t* src = list.indices + size_t(b) * data->blockSize;
            // Block 0, and those after full blocks, are already in place; std::copy does not allow
            // a target that begins at its own source.
            if (list.indices + size != src)
                std::copy(src, src + data->blockSizes[b], list.indices + size);
            size += data->blockSizes[b];
        }
        list.size = size;
    }
    // The combine job is the last user of the data, so it frees it.
    QUELT_DELETE(data, kMemTempJobAlloc);
}

// ---- Visible nodes ----

struct VisibleNodeJobData
{
    CullResults* results = nullptr;
    const SceneCullingParameters* params = nullptr;
    // Taken once before the block jobs, so that they and the combine job judge each renderer
    // alike.
    bool typeHasCallbacks[kRendererTypeListCount] = {};
    // Where each group begins in visibleNodes and in outputs, which are laid out the same way.
    size_t groupOffset[kRendererGroupCount] = {};
    int blockCount[kRendererGroupCount] = {};
    size_t blockSize[kRendererGroupCount] = {};
    int32_t outputCount[kRendererGroupCount][kMaxCullingBlocks] = {};
    // The nodes that need a message or a callback, per block slice.
    int32_t* outputs = nullptr;
};

// Decides whether a node goes into the short output list. The range check comes before the lookup
// because a type outside the table has no callback list.
bool NeedsVisibleNodeOutput(const VisibleNodeJobData& data, const SceneNode& node)
{
    const int type = node.renderer->GetRendererType();
    return node.needsWillRenderObject || (type >= 0 && type < kRendererTypeListCount && data.typeHasCallbacks[type]);
}

// Sizes the output once the culling is done, since the list sizes are unknown before that. The
// arrays must have their final size before the block jobs take pointers into them. Groups with 300
// and 50 visible nodes get the offsets 0 and 300.
void PrepareVisibleNodesJob(void* userData)
{
    VisibleNodeJobData& data = *static_cast<VisibleNodeJobData*>(userData);
    CullResults& results = *data.results;
    const unsigned workers = GetJobQueueThreadCount();
    size_t total = 0;
    for (int g = 0; g < kRendererGroupCount; ++g)
    {
        data.groupOffset[g] = total;
        const size_t size = size_t(results.visibleLists[g].size);
        total += size;
        // An empty group gets no blocks, and the same check on the next line avoids dividing by
        // zero.
        data.blockCount[g] = size == 0 ? 0 : CalculateCullingBlockCount(size, kVisibleNodeBlockSize, workers);
        data.blockSize[g] = size == 0 ? 0 : (size + size_t(data.blockCount[g]) - 1) / size_t(data.blockCount[g]);
    }
    results.visibleNodes.resize_initialized(total);
    data.outputs = total > 0 ? static_cast<int32_t*>(QUELT_MALLOC(kMemTempJobAlloc, total * sizeof(int32_t))) : nullptr;
    for (int type = 0; type < kRendererTypeListCount; ++type)
        data.typeHasCallbacks[type] = GlobalCallbacks::Get().willRenderRenderers[type].GetNumRegistered() != 0;
}

// Builds the records for one block of one group. The index packs both: 18 is group 1, block 2. The
// jobs are scheduled before the block counts are known, so every possible index is run and the
// unused ones return at once.
void VisibleNodeBlockJob(void* userData, unsigned index)
{
    VisibleNodeJobData& data = *static_cast<VisibleNodeJobData*>(userData);
    const int g = int(index) / kMaxCullingBlocks, b = int(index) % kMaxCullingBlocks;
    if (b >= data.blockCount[g])
        return;
    const IndexList& list = data.results->visibleLists[g];
    const RendererCullData& group = data.params->renderers[g];
    const size_t first = size_t(b) * data.blockSize[g];
    const size_t end = std::min(first + data.blockSize[g], size_t(list.size));
    // Starts at the same position as the block's nodes, so there is room even if every node needs
    // an output, and slices never overlap.
    int32_t* out = data.outputs + data.groupOffset[g] + first;
    int32_t outCount = 0;
    VisibleNode* nodes = data.results->visibleNodes.data() + data.groupOffset[g];
    for (size_t pos = first; pos < end; ++pos)
    {
        // The position in the visible list picks the record to fill, while the value found there
        // picks the scene node.
        const int32_t nodeIndex = list.indices[pos];
        const SceneNode& node = group.nodes[nodeIndex];
        if (NeedsVisibleNodeOutput(data, node))
            out[outCount++] = nodeIndex;
        VisibleNode& visible = nodes[pos];
        // Provisional: FinalizeSceneCulling takes the transform info again after the callbacks.
        visible.transformInfo = node.renderer->GetTransformInfoDoNotUpdate();
        visible.renderer = node.renderer;
        visible.lodFade = GetLODFade(*data.params, node);
    }
    data.outputCount[g][b] = outCount;
}

// Gathers the outputs of all blocks on one thread, as the push_back calls need. It walks groups
// and blocks in order, so the lists keep the visible order whichever job finished first.
void VisibleNodeCombineJob(void* userData)
{
    VisibleNodeJobData* data = static_cast<VisibleNodeJobData*>(userData);
    CullResults& results = *data->results;
    for (int g = 0; g < kRendererGroupCount; ++g)
    {
        const RendererCullData& group = data->params->renderers[g];
        for (int b = 0; b < data->blockCount[g]; ++b)
        {
            const int32_t* out = data->outputs + data->groupOffset[g] + size_t(b) * data->blockSize[g];
            for (int32_t k = 0; k < data->outputCount[g][b]; ++k)
            {
                const SceneNode& node = group.nodes[out[k]];
                if (node.needsWillRenderObject)
                    results.willRenderRenderers.push_back(node.renderer);
                const int type = node.renderer->GetRendererType();
                // Asked again because the output does not say why a node was listed; a node can go
                // into both lists.
                if (type >= 0 && type < kRendererTypeListCount && data->typeHasCallbacks[type])
                    results.renderersByType[type].push_back(node.renderer);
            }
        }
    }
    // Nothing was allocated if no node was visible.
    if (data->outputs != nullptr)
        QUELT_FREE(kMemTempJobAlloc, data->outputs);
    QUELT_DELETE(data, kMemTempJobAlloc);
}

// Renderers of scene groups are components with instance IDs; the one-frame
// intermediate renderers are not.
int32_t RendererInstanceID(BaseRenderer* renderer)
{
    const Renderer* component = dynamic_cast<const Renderer*>(renderer);
    return component != nullptr ? component->GetInstanceID() : 0;
}
} // namespace

// The smallest of three limits: enough blocks for the count, twice the workers plus two, and the
// array size. 1000 items at 256 each with 4 workers give min(4, 10, 16) = 4; 10000 with 3 workers
// give min(40, 8, 16) = 8. Only a count of zero gives zero, so callers with items may divide by
// the result.
int CalculateCullingBlockCount(size_t count, size_t perBlock, unsigned workerCount)
{
    if (count == 0)
        return 0;
    if (workerCount == 0)
        return 1;
    const size_t byCount = (count + perBlock - 1) / perBlock;
    const size_t byWorkers = size_t(workerCount) * 2 + 2;
    return int(std::min({byCount, byWorkers, size_t(kMaxCullingBlocks)}));
}

// Starts the query that later decides the static group's visibility. If it cannot run, clearing
// the flag sends that group through the ordinary plane tests instead.
void ScheduleOcclusionCullingJobs(CullResults& results, const SceneCullingParameters& params)
{
    IUmbra* umbra = GetIUmbra();
    if (!results.useOcclusionCulling || results.occlusionVisibility == nullptr || umbra == nullptr)
    {
        results.useOcclusionCulling = false;
        return;
    }
    OcclusionJobData* data = QUELT_NEW(OcclusionJobData, kMemTempJobAlloc)();
    data->results = &results;
    data->umbra = umbra;
    data->query.planes = params.cullingPlanes;
    data->query.planeCount = params.cullingPlaneCount;
    data->query.worldToClip = params.worldToClip;
    data->query.cameraPosition = params.position;
    data->query.tome = params.occlusionData;
    data->query.portalState = params.portalState;
    data->query.debugOutput = params.occlusionDebug;
    data->debugValue = params.occlusionDebugValue;
    // Both conditions lead to a single job: fewer than three workers, or a debug output, which all
    // jobs would otherwise share through the one query.
    data->jobCount = GetJobQueueThreadCount() < 3 || params.occlusionDebug != nullptr ? 1 : kOcclusionJobCount;
    data->visibility[0] = results.occlusionVisibility;
    for (int i = 1; i < data->jobCount; ++i)
        data->visibility[i] = umbra->CreateVisibility(params.occlusionData, nullptr, kMemTempJobAlloc);
    results.occlusionJobCount = data->jobCount;
    ForEachDependsOn(results.occlusionFence, &OcclusionQueryJob, data, unsigned(data->jobCount), JobGroupID(),
                     &OcclusionCombineJob);
}

// Schedules the culling of each group that has nodes, or runs it in place when it is small. Every
// group gets its own job data, which its combine job frees.
void ScheduleSceneCullingJobs(CullResults& results, const SceneCullingParameters& params)
{
    IUmbra* umbra = GetIUmbra();
    const unsigned workers = GetJobQueueThreadCount();
    const bool queue = JobQueueExists();
    // A group of a handful of nodes is culled here, once the occlusion
    // query it may read is done.
    const bool occlusionDone = IsJobGroupDone(results.occlusionFence);
    auto runsHere = [&](const RendererCullData& group)
    { return !queue || (occlusionDone && IsTooSmallForJobs(group.count)); };
    int scheduled = 0;
    for (int g = 0; g < kRendererGroupCount; ++g)
        if (params.renderers[g].count != 0 && !runsHere(params.renderers[g]))
            ++scheduled;
    // The list is created for exactly the number of groups that will be added to it.
    if (scheduled > 0)
        CreateJobFenceList(results.sceneCullingFence, unsigned(scheduled));
    for (int g = 0; g < kRendererGroupCount; ++g)
    {
        const RendererCullData& group = params.renderers[g];
        // Written for empty groups too, so that no count from an earlier use remains.
        results.sceneCullingBlocks[g] = 0;
        if (group.count == 0)
            continue;
        SceneCullingJobData* data = QUELT_NEW(SceneCullingJobData, kMemTempJobAlloc)();
        data->results = &results;
        data->params = &params;
        data->umbra = umbra;
        data->group = g;
        // The occlusion decision is known only after its jobs: the static
        // group runs as one block either way.
        // (The query's own flag may still be written by its combine job.)
        const bool occlusionGroup =
            g == kStaticRenderers && params.occlusionData != nullptr && results.occlusionVisibility != nullptr;
        data->blockCount =
            occlusionGroup ? 1 : CalculateCullingBlockCount(group.count, kSceneCullingBlockSize, workers);
        // Rounded up so that the blocks cover the whole group. The static group's single block
        // spans all its nodes, which is what the plane tests need if the query fails.
        data->blockSize = (group.count + size_t(data->blockCount) - 1) / size_t(data->blockCount);
        // Copied out before the jobs start, since the combine job may have freed the data by the
        // time scheduling returns.
        results.sceneCullingBlocks[g] = data->blockCount;
        if (!runsHere(group))
            AddJobForEachToFenceList(results.sceneCullingFence, &SceneCullingJob, data, unsigned(data->blockCount),
                                     results.occlusionFence, &SceneCullingCombineJob);
        else
        {
            // The same order as the jobs keep: all blocks first, then the combine step, which
            // frees the data.
            for (int b = 0; b < data->blockCount; ++b)
                SceneCullingJob(data, unsigned(b));
            SceneCullingCombineJob(data);
        }
    }
    if (scheduled > 0)
        ScheduleJobFenceListWaiter(results.sceneCullingFence);
}

// Builds the visible node records after the culling, in place if there are few. Every path ends in
// the combine job, which frees the data.
void ScheduleVisibleNodeJobs(CullResults& results, const SceneCullingParameters& params)
{
    VisibleNodeJobData* data = QUELT_NEW(VisibleNodeJobData, kMemTempJobAlloc)();
    data->results = &results;
    data->params = &params;
    const unsigned blockJobs = kRendererGroupCount * kMaxCullingBlocks;
    // A handful of visible nodes, already culled, is built here (the list
    // sizes are read only once no culling job writes them).
    bool runHere = !JobQueueExists();
    // An unfinished fence means the list sizes may still change, so the count is skipped and jobs
    // are used.
    if (!runHere && IsJobGroupDone(results.sceneCullingFence))
    {
        size_t visible = 0;
        for (int g = 0; g < kRendererGroupCount; ++g)
            visible += size_t(results.visibleLists[g].size);
        runHere = IsTooSmallForJobs(visible);
    }
    if (runHere)
    {
        PrepareVisibleNodesJob(data);
        for (unsigned i = 0; i < blockJobs; ++i)
            VisibleNodeBlockJob(data, i);
        VisibleNodeCombineJob(data);
        return;
    }
    // Only links the two steps. The visible node fence depends on it, so waiting for that one
    // covers both.
    JobGroupID prepared;
    JobDependsOn(prepared, &PrepareVisibleNodesJob, data, results.sceneCullingFence);
    ForEachDependsOn(results.visibleNodeFence, &VisibleNodeBlockJob, data, blockJobs, prepared, &VisibleNodeCombineJob);
}

// Waits for the culling, then runs the callbacks and messages that may move or destroy renderers,
// and leaves visibleNodes ready for drawing. A node whose renderer was destroyed by a message
// stays in the array with a null renderer, so positions do not shift.
void FinalizeSceneCulling(CullResults& results, const Camera* camera)
{
    // The callback below is handed the visible lists, so they have to be complete first.
    WaitForJobGroupAndClear(results.sceneCullingFence);
    // From here scripts may change or destroy renderers that the caster
    // jobs read.
    results.WaitForShadowCasterCulling();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.cullingFinished.Invoke(results.visibleLists, results.sceneCullParameters.renderers);
    // The combine job behind this fence fills renderersByType and willRenderRenderers, which are
    // read next.
    WaitForJobGroupAndClear(results.visibleNodeFence);
    for (int type = 0; type < kRendererTypeListCount; ++type)
    {
        dynamic_array<BaseRenderer*>& list = results.renderersByType[type];
        if (!list.empty())
            callbacks.willRenderRenderers[type].Invoke(list.data(), uint64_t(list.size()), camera);
    }

    dynamic_array<VisibleNode>& visible = results.visibleNodes;
    if (!results.willRenderRenderers.empty())
    {
        // A script may destroy any renderer from the message: the node keeps
        // it until the removal is applied, so remember who is who.
        std::vector<int32_t> ids(visible.size());
        for (size_t i = 0; i < visible.size(); ++i)
            ids[i] = RendererInstanceID(visible[i].renderer);
        // A second set of IDs is needed because a message may destroy a renderer further down the
        // list, and its pointer could then no longer be used.
        std::vector<int32_t> willRenderIDs(results.willRenderRenderers.size());
        for (size_t i = 0; i < willRenderIDs.size(); ++i)
            willRenderIDs[i] = RendererInstanceID(results.willRenderRenderers[i]);
        RendererScene& scene = GetRendererScene();
        // Keeps nodes from being added or removed during the messages, so the indices in the
        // visible lists still name the same nodes afterwards.
        scene.SetRefuseAddRemove(true);
        for (size_t i = 0; i < willRenderIDs.size(); ++i)
        {
            // Looked up right before each message, since an earlier one may have destroyed the
            // object. ID 0 marks an intermediate renderer, which gets no message.
            Object* object = willRenderIDs[i] != 0 ? Object::IDToPointer(willRenderIDs[i]) : nullptr;
            if (Quelt::Component* component = dynamic_cast<Quelt::Component*>(object))
                component->SendMessage(kOnWillRenderObject);
        }
        scene.SetRefuseAddRemove(false);
        // Drop the destroyed ones from this frame and from their waiting nodes.
        const size_t staticCount = scene.GetStaticObjectCount();
        // Runs on across the groups, matching the order in which the records were laid out. It
        // advances in the loop header, so the continue below does not upset it.
        size_t pos = 0;
        for (int g = 0; g < kRendererGroupCount; ++g)
        {
            const IndexList& list = results.visibleLists[g];
            for (int32_t k = 0; k < list.size; ++k, ++pos)
            {
                // ID 0 has no object to look up and must not be taken for a destroyed renderer.
                if (ids[pos] == 0 || Object::IDToPointer(ids[pos]) != nullptr)
                    continue;
                visible[pos].renderer = nullptr;
                if (g == kStaticRenderers || g == kDynamicRenderers)
                {
                    // Scene handles count the static nodes first, while the dynamic list counts
                    // from zero. With 100 static nodes, dynamic index 5 is handle 105.
                    const size_t handle = size_t(list.indices[k]) + (g == kDynamicRenderers ? staticCount : 0);
                    if (handle < scene.GetNodeCount())
                        scene.GetNode(int(handle)).renderer = nullptr;
                }
            }
        }
    }

    // Renderers moved by the messages are drawn where they now are.
    for (VisibleNode& node : visible)
    {
        if (node.renderer == nullptr)
            continue;
        node.transformInfo = node.renderer->GetTransformInfo();
    }
}

// Describes each visible node for the light list jobs, one entry per node in the same order. It
// needs the final records, so it runs after FinalizeSceneCulling.
static void ScheduleCulledObjectLightLists(CullResults& results)
{
    const dynamic_array<VisibleNode>& visible = results.visibleNodes;
    results.lightListRenderers.resize_initialized(visible.size());
    for (size_t i = 0; i < visible.size(); ++i)
    {
        LightListRenderer& r = results.lightListRenderers[i];
        // Gives the fields that are skipped for a destroyed renderer their default values.
        r = LightListRenderer();
        const VisibleNode& node = visible[i];
        r.worldAABB = node.transformInfo.worldAABB;
        r.localAABB = node.transformInfo.localAABB;
        r.worldMatrix = node.transformInfo.worldMatrix;
        r.transformType = node.transformInfo.transformType;
        // A renderer destroyed by a script's message is drawn by no loop.
        r.needsForwardLights = node.renderer != nullptr;
        // The entry stays, so that the light lists keep the numbering of visibleNodes.
        if (node.renderer == nullptr)
            continue;
        r.layer = node.renderer->GetLayer();
        r.staticLightmapIndex = node.renderer->GetLightmapIndices().index[kStaticLightmap];
        r.realtimeLightmapIndex = node.renderer->GetLightmapIndices().index[kDynamicLightmap];
        r.lightProbeUsage = node.renderer->GetLightProbeUsage();
        // Every path draws forward on this player (the deferred loops fall
        // back to it), so every renderer takes its lights.
    }
    ObjectLightListsInput input;
    input.renderers = results.lightListRenderers.data();
    input.rendererCount = results.lightListRenderers.size();
    input.lights = &results.activeLights;
    input.renderPath = results.sceneCullParameters.renderPath;
    // Without lightmap settings or probes, the two probe flags keep the defaults of the input
    // struct.
    if (LightmapSettings* lightmaps = GetLightmapSettingsPtr())
        if (LightProbes* probes = lightmaps->GetLightProbes())
        {
            input.probesHaveTetrahedra = probes->GetCellCount() > 0;
            input.probesHavePositions = probes->GetProbeCount() > 0;
        }
    // The input points into the results, so lightListRenderers must not be resized or released
    // until the light list fence is done.
    ScheduleObjectLightLists(results.objectLightListFence, input, results.objectLightLists);
}

// Runs the culling of one camera. On return the visible nodes are final, but the object light
// lists may still be in work and need a wait on their own fence.
void CullScene(CullResults& results, const Camera* camera)
{
    ScheduleSceneCullingJobs(results, results.sceneCullParameters);
    ScheduleVisibleNodeJobs(results, results.sceneCullParameters);
    // Done between scheduling and waiting, so the lights are culled while the scene jobs may still
    // be running.
    if (results.sceneCullParameters.cullLights)
        CullLights(results.sceneCullParameters, results);
    FinalizeSceneCulling(results, camera);
    // Comes last because it reads both the active lights and the nodes left after the scripts'
    // messages.
    if (results.sceneCullParameters.cullLights)
        ScheduleCulledObjectLightLists(results);
}
