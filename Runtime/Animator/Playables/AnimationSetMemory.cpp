/*
 * Builds and frees the arrays behind an animation set and the sampling memory made from it.
 * CreateAnimationSet comes first and its clip records are filled by the caller, because
 * CreateAnimationSetMemory reads them to decide which clips get memory and how large the shared
 * output must be. Each destroy function has to get the allocator used for creation.
 */
#include "Runtime/Animator/Playables/AnimationSetMemory.h"

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Animator/Evaluation/ClipSampling.h"
#include "Runtime/Serialization/Transfer/AnimationAllocator.h"

#include <new>

namespace animator
{

namespace
{
// Returns null for a zero count without raising failed, so null alone does not mean failure. The
// flag is only ever set, never reset, which lets one flag cover several calls in a row. Elements
// are value-initialised: pointers start null and integers 0.
template <class T> T* AnimationSetArray(uint32_t count, AnimationAllocator& allocator, bool& failed)
{
    if (count == 0)
        return nullptr;
    void* raw = allocator.Allocate(sizeof(T) * count, alignof(T) < 8 ? 8 : alignof(T));
    if (!raw)
    {
        failed = true;
        return nullptr;
    }
    T* array = static_cast<T*>(raw);
    for (uint32_t i = 0; i < count; ++i)
        new (array + i) T();
    return array;
}

// A record without compiled data counts 0 curves unless the counts are precomputed, in which case
// the stored number is taken as it is.
uint32_t AnimationSetCurveCount(const AnimationSetClip& record, bool precomputed)
{
    if (precomputed)
        return record.m_CurveCount;
    const Clip* clip = record.m_Constant ? record.m_Constant->m_Clip.Get() : nullptr;
    return clip ? ClipCurveCount(*clip) : 0u;
}
} // namespace

AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t outputCount, uint32_t indexCount,
                                 AnimationAllocator& allocator)
{
    void* raw = allocator.Allocate(sizeof(AnimationSet), 8);
    if (!raw)
        return nullptr;
    AnimationSet* set = new (raw) AnimationSet;
    bool failed = false;
    set->m_Clips = AnimationSetArray<AnimationSetClip>(clipCount, allocator, failed);
    set->m_Indices = AnimationSetArray<int32_t>(indexCount, allocator, failed);
    set->m_Outputs = AnimationSetArray<PlayableOutput*>(outputCount, allocator, failed);
    if (failed)
    {
        DestroyAnimationSet(set, allocator);
        return nullptr;
    }
    // Counts are set only once all the arrays exist, so a count never describes a missing array.
    set->m_ClipCount = clipCount;
    set->m_IndexCount = indexCount;
    set->m_OutputCount = outputCount;
    for (uint32_t i = 0; i < indexCount; ++i)
        set->m_Indices[i] = -1;
    return set;
}

// Frees only the set's own arrays; the clips, compiled data, bindings and outputs they point at
// are not touched.
void DestroyAnimationSet(AnimationSet* set, AnimationAllocator& allocator)
{
    if (!set)
        return;
    allocator.Deallocate(set->m_Clips);
    allocator.Deallocate(set->m_Indices);
    allocator.Deallocate(set->m_Outputs);
    allocator.Deallocate(set);
}

AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet& set, bool precomputedCounts,
                                             AnimationAllocator& allocator)
{
    void* raw = allocator.Allocate(sizeof(AnimationSetMemory), 8);
    if (!raw)
        return nullptr;
    AnimationSetMemory* memory = new (raw) AnimationSetMemory;
    bool failed = false;
    memory->m_ClipMemories = AnimationSetArray<ClipMemory*>(set.m_ClipCount, allocator, failed);
    if (failed)
    {
        // m_ClipCount is still 0 here, so the destroy loop does not walk the array that could not
        // be allocated.
        DestroyAnimationSetMemory(memory, allocator);
        return nullptr;
    }
    memory->m_ClipCount = set.m_ClipCount;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < set.m_ClipCount; ++i)
    {
        const AnimationSetClip& record = set.m_Clips[i];
        const Clip* clip = record.m_Constant ? record.m_Constant->m_Clip.Get() : nullptr;
        if (!clip)
            continue;
        const uint32_t count = AnimationSetCurveCount(record, precomputedCounts);
        memory->m_ClipMemories[i] = CreateClipMemory(count, *clip, allocator);
        // Clips share one output, so it must fit the largest count: own counts of 1 and 3 give 3,
        // precomputed counts of 5 and 2 give 5.
        if (count > largest)
            largest = count;
    }
    memory->m_SharedOutput = CreateClipOutputOfSize(largest, allocator);
    return memory;
}

void DestroyAnimationSetMemory(AnimationSetMemory* memory, AnimationAllocator& allocator)
{
    if (!memory)
        return;
    // The clip memories go before the array that holds their pointers.
    for (uint32_t i = 0; i < memory->m_ClipCount; ++i)
        DestroyClipMemory(memory->m_ClipMemories[i], allocator);
    allocator.Deallocate(memory->m_ClipMemories);
    DestroyClipOutput(memory->m_SharedOutput, allocator);
    allocator.Deallocate(memory);
}
} // namespace animator
