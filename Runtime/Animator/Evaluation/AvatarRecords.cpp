/*
 * Creates and destroys the records an avatar is evaluated with: its constant, input, memory,
 * workspace and output. Each record is built by placement new in memory from the caller's
 * allocator, and a failed allocation of the record gives null. What goes into it depends on the
 * avatar, above all on whether it has a human with skeleton nodes. The destroy functions free the
 * owned parts before the record and must get the allocator that made them.
 */
#include "Runtime/Animator/Evaluation/AvatarRecords.h"

#include "Runtime/Animator/Evaluation/PlayableOutput.h"
#include "Runtime/Serialization/Transfer/AnimationAllocator.h"

#include <cstring>
#include <new>

namespace animator
{
namespace
{
// Zero entries give null without an allocation, so null can mean either an empty array or a failed
// allocation. The entries start as zero.
int32_t* AllocateIndexArray(uint32_t count, AnimationAllocator& allocator)
{
    if (count == 0)
        return nullptr;
    void* raw = allocator.Allocate(sizeof(int32_t) * size_t(count), 4);
    if (raw)
        std::memset(raw, 0, sizeof(int32_t) * size_t(count));
    return static_cast<int32_t*>(raw);
}
} // namespace

// A human alone is not enough: it must have a skeleton with at least one node. Code that goes on
// to read m_Human->m_Skeleton relies on this test.
bool AvatarHasHuman(const AvatarConstant& c)
{
    const Human* human = c.m_Human.Get();
    return human && human->m_Skeleton.Get() && human->m_Skeleton->m_Count > 0;
}

AvatarInput* CreateAvatarInput(const AvatarConstant&, AnimationAllocator& allocator)
{
    void* raw = allocator.Allocate(sizeof(AvatarInput), 4);
    return raw ? new (raw) AvatarInput : nullptr;
}

AvatarMemory* CreateAvatarMemory(const AvatarConstant&, AnimationAllocator& allocator)
{
    void* raw = allocator.Allocate(sizeof(AvatarMemory), 16);
    if (!raw)
        return nullptr;
    AvatarMemory* m = new (raw) AvatarMemory;
    m->m_Pivot = {0.0f, 0.0f, 0.0f, 0.0f};
    m->m_PivotWeight = 0.5f;
    // Marks the memory as not evaluated yet.
    m->m_FirstEval = true;
    m->m_SkeletonPoseOutputReady = false;
    return m;
}

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& c, AnimationAllocator& allocator)
{
    void* raw = allocator.Allocate(sizeof(AvatarWorkspace), 16);
    if (!raw)
        return nullptr;
    AvatarWorkspace* w = new (raw) AvatarWorkspace;
    // The three poses are made only when there is an avatar skeleton beside the human one;
    // otherwise the record is returned without them.
    if (AvatarHasHuman(c) && c.m_AvatarSkeleton.Get())
    {
        // The poses are sized by the human's skeleton, not by the avatar's.
        const Skeleton& s = *c.m_Human->m_Skeleton;
        w->m_HumanSkeletonPoseLocal = CreateSkeletonPose(s, allocator);
        w->m_HumanSkeletonPoseGlobal = CreateSkeletonPose(s, allocator);
        w->m_HumanSkeletonPoseTemp = CreateSkeletonPose(s, allocator);
    }
    return w;
}

void DestroyAvatarWorkspace(AvatarWorkspace* w, AnimationAllocator& allocator)
{
    if (!w)
        return;
    // Freed before the record, because the pointers are read from it.
    DestroyOffsetArrayBlob(w->m_HumanSkeletonPoseTemp, allocator);
    DestroyOffsetArrayBlob(w->m_HumanSkeletonPoseGlobal, allocator);
    DestroyOffsetArrayBlob(w->m_HumanSkeletonPoseLocal, allocator);
    allocator.Deallocate(w);
}

// The flag skeletonPose picks one of two results: a pose, made only for an avatar with a human, or
// an array of matrices. Without skeleton nodes neither is made. With the flag set and no human
// there is no matrix array either.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& c, bool skeletonPose, bool rootMotion,
                                 AnimationAllocator& allocator)
{
    void* raw = allocator.Allocate(sizeof(AvatarOutput), 8);
    if (!raw)
        return nullptr;
    AvatarOutput* o = new (raw) AvatarOutput;
    const Skeleton* avatarSkeleton = c.m_AvatarSkeleton.Get();
    const bool hasNodes = avatarSkeleton && avatarSkeleton->m_Count > 0;
    if (skeletonPose)
    {
        if (c.m_Human.Get() && hasNodes)
            o->m_SkeletonPose = CreateSkeletonPose(*avatarSkeleton, allocator);
    }
    else if (hasNodes)
        o->m_SkeletonMatrixPose = CreateSkeletonMatrixArray(*avatarSkeleton, allocator);
    // Motion output is needed by a human, by a root motion bone or on the caller's request; any
    // one is enough. An index of -1 means no such bone.
    if (c.m_Human.Get() || c.m_RootMotionBoneIndex != -1 || rootMotion)
        o->m_MotionOutput = CreateMotionOutput(allocator);
    // Asks only for a human, not for skeleton nodes as AvatarHasHuman does, so a human with an
    // empty skeleton still gets both poses.
    if (c.m_Human.Get())
    {
        o->m_HumanPoseBase = CreateHumanPose(allocator);
        o->m_HumanPose = CreateHumanPose(allocator);
    }
    return o;
}

void DestroyAvatarOutput(AvatarOutput* o, AnimationAllocator& allocator)
{
    if (!o)
        return;
    // CreateAvatarOutput makes neither the value array nor its mask, but the output owns whatever
    // is put there later, so both must come from this allocator.
    DestroyValueArray(o->m_ValueArray, allocator);
    DestroyValueArrayMask(o->m_ValueArrayMask, allocator);
    DestroyOffsetArrayBlob(o->m_SkeletonPose, allocator);
    DestroyOffsetArrayBlob(o->m_SkeletonMatrixPose, allocator);
    allocator.Deallocate(o->m_MotionOutput);
    allocator.Deallocate(o->m_HumanPose);
    allocator.Deallocate(o->m_HumanPoseBase);
    allocator.Deallocate(o);
}

// The skeletons, poses and human passed in stay the caller's to free: DestroyAvatarConstant
// releases only the index arrays made here and the record. A human with nodes gets maps in both
// directions; otherwise a root motion skeleton with a bone index gets a single map.
AvatarConstant* CreateAvatarConstant(Skeleton* avatarSkeleton, SkeletonPose* avatarSkeletonPose,
                                     SkeletonPose* defaultPose, Human* human, Skeleton* rootMotionSkeleton,
                                     int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
                                     AnimationAllocator& allocator)
{
    void* raw = allocator.Allocate(sizeof(AvatarConstant), 16);
    if (!raw)
        return nullptr;
    AvatarConstant* c = new (raw) AvatarConstant;
    c->m_AvatarSkeleton.Set(avatarSkeleton);
    c->m_AvatarSkeletonPose.Set(avatarSkeletonPose);
    c->m_DefaultPose.Set(defaultPose);
    c->m_Human.Set(human);
    c->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    c->m_RootMotionBoneIndex = rootMotionBoneIndex;
    c->m_RootMotionBoneX = rootMotionBoneX;
    // Reads m_Human from the record, so it must come after the Set calls above.
    if (AvatarHasHuman(*c))
    {
        const Skeleton& humanSkeleton = *human->m_Skeleton;
        c->m_HumanSkeletonIndexCount = humanSkeleton.m_Count;
        int32_t* indices = AllocateIndexArray(humanSkeleton.m_Count, allocator);
        c->m_HumanSkeletonIndexArray.Set(indices);
        // The map has one entry for each human node. Without an avatar skeleton each entry becomes
        // -1, since the zeros from the allocation would read as node 0.
        if (indices && avatarSkeleton)
            BuildSkeletonIndexMap(indices, humanSkeleton, *avatarSkeleton);
        else if (indices)
            for (uint32_t i = 0; i < humanSkeleton.m_Count; ++i)
                indices[i] = -1;
        // The reverse map has one entry for each avatar node. With no avatar skeleton the count is
        // 0 and no array is allocated.
        const uint32_t reverseCount = avatarSkeleton ? avatarSkeleton->m_Count : 0;
        c->m_HumanSkeletonReverseIndexCount = reverseCount;
        int32_t* reverse = AllocateIndexArray(reverseCount, allocator);
        c->m_HumanSkeletonReverseIndexArray.Set(reverse);
        // The reverse map is derived from the forward one, so it is built second and only when
        // both arrays exist.
        if (reverse && indices)
            BuildReverseIndexMap(reverse, indices, humanSkeleton.m_Count, reverseCount);
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton)
    {
        // Sized by the root motion skeleton, and filled with -1 in the same way when there is no
        // avatar skeleton to map to.
        c->m_RootMotionSkeletonIndexCount = rootMotionSkeleton->m_Count;
        int32_t* indices = AllocateIndexArray(rootMotionSkeleton->m_Count, allocator);
        c->m_RootMotionSkeletonIndexArray.Set(indices);
        if (indices && avatarSkeleton)
            BuildSkeletonIndexMap(indices, *rootMotionSkeleton, *avatarSkeleton);
        else if (indices)
            for (uint32_t i = 0; i < rootMotionSkeleton->m_Count; ++i)
                indices[i] = -1;
    }
    return c;
}

void DestroyAvatarConstant(AvatarConstant* c, AnimationAllocator& allocator)
{
    if (!c)
        return;
    // An array is null when its branch was not taken, its count was zero or its allocation failed.
    if (c->m_HumanSkeletonIndexArray.Get())
        allocator.Deallocate(c->m_HumanSkeletonIndexArray.Get());
    if (c->m_HumanSkeletonReverseIndexArray.Get())
        allocator.Deallocate(c->m_HumanSkeletonReverseIndexArray.Get());
    if (c->m_RootMotionSkeletonIndexArray.Get())
        allocator.Deallocate(c->m_RootMotionSkeletonIndexArray.Get());
    // Comes last, since the array pointers are read from the record.
    allocator.Deallocate(c);
}
} // namespace animator
