// Feeds arbitrary bytes to an avatar as its stored form: the first byte
// picks the reader (0 native, 1 byte-swapping, 2 tolerant over the avatar's
// own type tree), the rest is the object. A constant that was kept must pass
// the checks; it is then walked the way the evaluation walks it (every
// node's ancestry, its axes, the human's bones and hands, the mappings),
// copied whole and written back.
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/BlobCopy.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>
#include <cstring>

using namespace animator;

namespace
{
float WalkSkeleton(const Skeleton* skeleton)
{
    float sum = 0.0f;
    if (skeleton == nullptr)
        return sum;
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        uint32_t depth = 0;
        for (int32_t n = int32_t(i); n != -1; n = skeleton->m_Node[n].m_ParentId)
            if (++depth > skeleton->m_Count)
                __builtin_trap();
        const int32_t axes = skeleton->m_Node[i].m_AxesId;
        if (axes != -1)
            sum += skeleton->m_AxesArray[axes].m_Length;
        sum += float(skeleton->m_ID[i] & 1);
    }
    return sum;
}

void Use(Avatar& avatar)
{
    const AvatarConstant* constant = avatar.GetAvatarConstant();
    if (constant != nullptr && !ValidateAvatarConstant(*constant).empty())
        __builtin_trap();
    avatar.CheckConsistency();
    if (constant != nullptr)
    {
        if (!ValidateAvatarConstant(*constant).empty())
            __builtin_trap();
        volatile float sum = WalkSkeleton(constant->m_AvatarSkeleton.Get());
        sum = sum + WalkSkeleton(constant->m_RootMotionSkeleton.Get());
        if (const Human* human = constant->m_Human.Get())
        {
            sum = sum + WalkSkeleton(human->m_Skeleton.Get());
            for (int32_t bone : human->m_HumanBoneIndex)
                if (bone != -1)
                    sum = sum + float(human->m_Skeleton->m_Node[bone].m_ParentId);
            for (const Hand* hand : {human->m_LeftHand.Get(), human->m_RightHand.Get()})
                if (hand != nullptr)
                    for (int32_t bone : hand->m_HandBoneIndex)
                        if (bone != -1)
                            sum = sum + float(human->m_Skeleton->m_ID[bone] & 1);
        }
        for (uint32_t i = 0; i < constant->m_HumanSkeletonIndexCount; ++i)
            if (constant->m_HumanSkeletonIndexArray[i] != -1)
                sum = sum + float(constant->m_AvatarSkeleton->m_Node[constant->m_HumanSkeletonIndexArray[i]].m_AxesId);
        AnimationBlobAllocator allocator;
        size_t size = 0;
        const AvatarConstant* copy = CopyBlob(*constant, allocator, &size);
        if (copy == nullptr || !ValidateAvatarConstant(*copy).empty())
            __builtin_trap();
    }
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(avatar, again, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<Avatar>(data, size, Use);
    return 0;
}
