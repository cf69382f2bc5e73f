/*
 * Owns the buffers, fences and occlusion data of one culling run and releases them in a safe
 * order. InitOcclusionCulling comes before AllocateVisibleLists, which leaves list 0 alone once a
 * visibility result has been made over it. Jobs may still be writing to these buffers, so the
 * destructor joins every fence before it frees anything.
 */
#include "Runtime/Rendering/CullResults.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Rendering/IUmbra.h"
#include "Runtime/Rendering/ShadowCullData.h"

CullResults::CullResults()
    : visibleNodes(kMemTempJobAlloc), willRenderRenderers(kMemTempJobAlloc), shadowCasterCullInfos(kMemTempAlloc),
      lodData(kMemTempAlloc), terrainNodes(kMemTempAlloc), terrainBounds(kMemTempAlloc)
{
    // Array elements cannot be given an allocator in the initializer list, so each list is
    // replaced here.
    for (dynamic_array<BaseRenderer*>& list : renderersByType)
        list = dynamic_array<BaseRenderer*>(kMemTempJobAlloc);
}

CullResults::~CullResults()
{
    WaitForCullingJobs();
    // WaitForCullingJobs does not cover these two fences, and their jobs must also end before the
    // frees below.
    WaitForJobGroupAndClear(sceneCullingFence);
    WaitForJobGroupAndClear(visibleNodeFence);
    // The visibility goes before the lists, since it was created over the buffer of list 0.
    if (occlusionVisibility != nullptr)
        if (IUmbra* umbra = GetIUmbra())
            umbra->DestroyVisibility(occlusionVisibility, false, kMemTempAlloc);
    occlusionVisibility = nullptr;
    for (int i = 0; i < kRendererGroupCount; ++i)
        FreeIndexList(visibleLists[i]);
    for (ShadowCasterCullInfo& info : shadowCasterCullInfos)
    {
        for (IndexList& list : info.m_Casters)
            FreeIndexList(list);
        if (info.m_OcclusionQuery != nullptr)
            if (IUmbra* umbra = GetIUmbra())
                umbra->DestroyShadowCullingData(info.m_OcclusionQuery);
    }
    if (shadowCullData != nullptr)
        QUELT_DELETE(shadowCullData, kMemTempAlloc);
}

void CullResults::InitOcclusionCulling(const OcclusionTome* data)
{
    IUmbra* umbra = GetIUmbra();
    if (data == nullptr || umbra == nullptr)
        return;
    const int staticCount = umbra->GetStaticObjectCount(data);
    FreeIndexList(visibleLists[kStaticRenderers]);
    // A count below zero is treated as zero, which yields a list with a null buffer.
    visibleLists[kStaticRenderers] = AllocateIndexList(size_t(staticCount > 0 ? staticCount : 0));
    occlusionVisibility = umbra->CreateVisibility(data, visibleLists[kStaticRenderers].indices, kMemTempAlloc);
}

void CullResults::AllocateVisibleLists(const RendererCullData* groups)
{
    for (int i = 0; i < kRendererGroupCount; ++i)
    {
        // The visibility result was given this buffer; reallocating it would leave that pointer
        // dangling.
        if (i == kStaticRenderers && occlusionVisibility != nullptr)
            continue;
        FreeIndexList(visibleLists[i]);
        visibleLists[i] = AllocateIndexList(groups[i].count);
    }
}

void CullResults::WaitForCullingJobs()
{
    WaitForJobGroupAndClear(occlusionFence);
    WaitForJobGroupAndClear(objectLightListFence);
    WaitForJobGroupAndClear(shadowCasterCullingFence);
    WaitForShadowCasterCulling();
}

void CullResults::WaitForShadowCasterCulling()
{
    for (ShadowCasterCullInfo& info : shadowCasterCullInfos)
        WaitForJobGroupAndClear(info.m_Fence);
}

IndexList AllocateIndexList(size_t capacity)
{
    // Zero capacity allocates nothing; the list starts at size 0 either way.
    int32_t* buffer =
        capacity > 0 ? static_cast<int32_t*>(QUELT_MALLOC(kMemTempAlloc, capacity * sizeof(int32_t))) : nullptr;
    return IndexList(buffer, 0, int32_t(capacity));
}

void FreeIndexList(IndexList& list)
{
    if (list.indices != nullptr)
        QUELT_FREE(kMemTempAlloc, list.indices);
    // Resetting the list makes a second call harmless.
    list = IndexList();
}

void AllocateGroupLists(const RendererCullData* groups, IndexList* lists)
{
    // Overwrites the entries without freeing them, unlike AllocateVisibleLists, so they must own
    // no buffers on entry.
    for (int i = 0; i < kRendererGroupCount; ++i)
        lists[i] = AllocateIndexList(groups[i].count);
}

int CountNonEmptyRendererGroups(const RendererCullData* groups)
{
    int count = 0;
    for (int i = 0; i < kRendererGroupCount; ++i)
        count += groups[i].count != 0 ? 1 : 0;
    return count;
}
