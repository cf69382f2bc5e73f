#pragma once
// The animator's animation set in memory: per clip a record (the clip, its
// compiled data, its binding record and its curve count), an index table
// and the per-layer output slots; and the set's sampling memory: one clip
// memory per clip with compiled data and one clip output shared by all,
// sized for the largest clip. Made and freed through the caller's
// AnimationAllocator by the thread that binds the animator.

#include <cstdint>

class AnimationAllocator;
class AnimationClip;

namespace animator
{
struct ClipBindingEntry;
struct ClipMemory;
struct ClipMuscleConstant;
struct ClipOutput;
struct PlayableOutput;

struct AnimationSetClip
{
    AnimationClip* m_Clip = nullptr;
    const ClipMuscleConstant* m_Constant = nullptr;
    const ClipBindingEntry* m_Bindings = nullptr;
    uint32_t m_CurveCount = 0;
};

struct AnimationSet
{
    uint32_t m_ClipCount = 0;
    AnimationSetClip* m_Clips = nullptr;
    uint32_t m_IndexCount = 0;
    int32_t* m_Indices = nullptr;
    uint32_t m_OutputCount = 0;
    PlayableOutput** m_Outputs = nullptr;
};

struct AnimationSetMemory
{
    uint32_t m_ClipCount = 0;
    // Null for a clip without compiled data.
    ClipMemory** m_ClipMemories = nullptr;
    ClipOutput* m_SharedOutput = nullptr;
};

// Zeroed clip records, indices -1, null outputs; null without memory.
AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t outputCount, uint32_t indexCount,
                                 AnimationAllocator& allocator);
void DestroyAnimationSet(AnimationSet* set, AnimationAllocator& allocator);
// Curve counts from the records when precomputed, else the clips' own.
AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet& set, bool precomputedCounts,
                                             AnimationAllocator& allocator);
void DestroyAnimationSetMemory(AnimationSetMemory* memory, AnimationAllocator& allocator);
} // namespace animator
