/*
 * Builds the inputs and the expected outputs that tests of the animator's blocks compare.
 * MakeSampleConstant links a set of blocks in the caller's allocator, with FillArray for the
 * counted arrays, and the result lives as long as that allocator does. BlobBytes flattens a block
 * and what it points at into one vector, so two separately built constants can be compared byte by
 * byte. StreamBytes spells out a serialized stream by hand through chained calls, independent of
 * the writers being tested.
 */
#pragma once
// Test helpers for the animator's blocks: a sample avatar constant with
// every kind of member filled, the blob bytes that compare two constants,
// and a builder of expected stream bytes.

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/BlobCopy.h"
#include "Runtime/Serialization/Transfer/OffsetPtrTransfer.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace AnimatorTesting
{
using namespace animator;
// Equal vectors mean equal contents wherever the two blocks live, because a blob stores its
// pointers as offsets and not as addresses. The bytes are copied out of the temporary container so
// that the result can outlive it.
template <class T> std::vector<uint8_t> BlobBytes(const T& block)
{
    BlobWrite::container blob(kMemTempAlloc);
    WriteBlockBlob(block, blob);
    return std::vector<uint8_t>(blob.begin(), blob.end());
}

// The array reference is bound to both the pointer and the count, so the one Resize sets the two
// together. The storage comes from the allocator, which must outlive the array.
template <class T>
void FillArray(OffsetPtr<T>& array, uint32_t& count, AnimationAllocator& allocator, std::initializer_list<T> values)
{
    OffsetPtrArrayRef<T, uint32_t> entries(array, count, &allocator);
    entries.Resize(values.size());
    size_t i = 0;
    for (const T& v : values)
        entries[i++] = v;
}

// Three avatar nodes (root, child, grandchild) with two axes; with a human
// of two nodes mapped onto nodes 1 and 2, one handle and one collider; the
// root-motion bone at node 0 with a one-node skeleton.
inline AvatarConstant* MakeSampleConstant(AnimationBlobAllocator& allocator, bool withHuman = true)
{
    AvatarConstant* c = NewBlobBlock<AvatarConstant>(&allocator);
    Skeleton* skeleton = CreateSkeleton(3, 2, allocator);
    // Parents come before their children, and -1 marks a root or a node without axes. Node 0 uses
    // axes entry 0 and node 1 uses entry 1, the one given values other than the defaults.
    skeleton->m_Node[0] = Node{-1, 0};
    skeleton->m_Node[1] = Node{0, 1};
    skeleton->m_Node[2] = Node{1, -1};
    skeleton->m_ID[0] = 11;
    skeleton->m_ID[1] = 22;
    skeleton->m_ID[2] = 33;
    skeleton->m_AxesArray[1].m_Length = 2.5f;
    skeleton->m_AxesArray[1].m_Type = 1;
    skeleton->m_AxesArray[1].m_Limit.m_Min = float4(-0.5f, -1.0f, -1.5f, 0.0f);
    c->m_AvatarSkeleton = skeleton;
    SkeletonPose* pose = CreateSkeletonPose(3, allocator);
    pose->m_X[1].t = float4(1.0f, 2.0f, 3.0f, 0.0f);
    pose->m_X[2].q = float4(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    c->m_AvatarSkeletonPose = pose;
    SkeletonPose* defaultPose = CreateSkeletonPose(3, allocator);
    defaultPose->m_X[0].s = float4(2.0f, 2.0f, 2.0f, 1.0f);
    c->m_DefaultPose = defaultPose;
    FillArray<uint32_t>(c->m_SkeletonNameIDArray, c->m_SkeletonNameIDCount, allocator, {101u, 202u, 303u});
    if (withHuman)
    {
        Human* human = NewBlobBlock<Human>(&allocator);
        Skeleton* humanSkeleton = CreateSkeleton(2, 0, allocator);
        humanSkeleton->m_Node[1].m_ParentId = 0;
        humanSkeleton->m_ID[0] = 22;
        humanSkeleton->m_ID[1] = 33;
        human->m_Skeleton = humanSkeleton;
        human->m_SkeletonPose = CreateSkeletonPose(2, allocator);
        Hand* left = NewBlobBlock<Hand>(&allocator);
        left->m_HandBoneIndex[3] = 1;
        human->m_LeftHand = left;
        human->m_RightHand = NewBlobBlock<Hand>(&allocator);
        Handle handle;
        handle.m_ParentHumanIndex = 7;
        handle.m_ID = 4;
        FillArray<Handle>(human->m_Handles, human->m_HandlesCount, allocator, {handle});
        Collider collider;
        collider.m_Type = 2;
        collider.m_MaxLimitZ = 45.0f;
        FillArray<Collider>(human->m_ColliderArray, human->m_ColliderCount, allocator, {collider});
        // Bone entries index the two-node human skeleton, so 0 and 1 are the nodes they can name;
        // entries not set here keep -1.
        human->m_HumanBoneIndex[0] = 0;
        human->m_HumanBoneIndex[7] = 1;
        human->m_ColliderIndex[0] = 0;
        human->m_Scale = 1.5f;
        human->m_HasLeftHand = true;
        human->m_HasTDoF = true;
        c->m_Human = human;
        // Human node 0 maps to avatar node 1 and human node 1 to avatar node 2. The reverse array
        // has one entry per avatar node and starts with -1 because avatar node 0 has no human
        // node.
        FillArray<int32_t>(c->m_HumanSkeletonIndexArray, c->m_HumanSkeletonIndexCount, allocator, {1, 2});
        FillArray<int32_t>(c->m_HumanSkeletonReverseIndexArray, c->m_HumanSkeletonReverseIndexCount, allocator,
                           {-1, 0, 1});
    }
    c->m_RootMotionBoneIndex = 0;
    c->m_RootMotionBoneX.t = float4(0.0f, 1.0f, 0.0f, 0.0f);
    c->m_RootMotionSkeleton = CreateSkeleton(1, 0, allocator);
    c->m_RootMotionSkeleton->m_ID[0] = 11;
    c->m_RootMotionSkeletonPose = CreateSkeletonPose(1, allocator);
    FillArray<int32_t>(c->m_RootMotionSkeletonIndexArray, c->m_RootMotionSkeletonIndexCount, allocator, {0});
    return c;
}

// Expected stream bytes, little-endian or big-endian, built value by value.
class StreamBytes
{
public:
    explicit StreamBytes(bool bigEndian = false) : m_Big(bigEndian) {}
    StreamBytes& U32(uint32_t v)
    {
        // The shift picks the byte for position i: 25 gives 25, 0, 0, 0 in little-endian order and
        // 0, 0, 0, 25 in big-endian order, whatever the host's own order is.
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(uint8_t(v >> (m_Big ? 8 * (3 - i) : 8 * i)));
        return *this;
    }
    StreamBytes& I32(int32_t v) { return U32(uint32_t(v)); }
    StreamBytes& F32(float v)
    {
        // Copies the bit pattern instead of converting the number, so 1.0f becomes 0x3F800000 and
        // not 1.
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    StreamBytes& F4(float x, float y, float z, float w) { return F32(x).F32(y).F32(z).F32(w); }
    StreamBytes& Identity() { return F4(0, 0, 0, 0).F4(0, 0, 0, 1).F4(1, 1, 1, 1); }
    StreamBytes& Byte(uint8_t v)
    {
        m_Bytes.push_back(v);
        return *this;
    }
    StreamBytes& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    StreamBytes& Repeat(size_t n, int32_t v)
    {
        for (size_t i = 0; i < n; ++i)
            I32(v);
        return *this;
    }
    const std::vector<uint8_t>& Get() const { return m_Bytes; }

private:
    bool m_Big;
    std::vector<uint8_t> m_Bytes;
};
} // namespace AnimatorTesting
