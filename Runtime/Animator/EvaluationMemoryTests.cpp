/*
 * Checks the bytes that blob copies of the evaluation records produce: the order of the blocks,
 * their padding and what is left out. Each test fills a record, turns it into a blob with CopyBlob
 * or BlobBytes, and compares offsets and values with the layout fixed in the header. Source arrays
 * come from an allocator that lives as long as the record pointing to them.
 */
#include "Runtime/Animator/AnimatorBlocksForTests.h"
#include "Runtime/Animator/EvaluationMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace animator;

namespace
{
using namespace AnimatorTesting;

// Distance in bytes from the start of the blob, so expectations do not depend on where the copy
// was allocated.
ptrdiff_t OffsetIn(const void* base, const void* p)
{
    return static_cast<const uint8_t*>(p) - static_cast<const uint8_t*>(base);
}

TEST(EvaluationMemory, AControllerMemoryIsCopiedInItsBlobOrder)
{
    AnimationBlobAllocator source;
    StateMachineMemory first;
    FillArray<float>(first.m_MotionSetAutoWeightArray, first.m_MotionSetCount, source, {0.25f, 0.75f});
    first.m_CurrentStateIndex = 3;
    first.m_TransitionIndex = -1;
    first.m_InTransition = true;
    first.m_RuntimeFlag = true;
    StateMachineMemory second;
    FillArray<float>(second.m_MotionSetAutoWeightArray, second.m_MotionSetCount, source, {1.0f});
    second.m_TransitionIndex = 4;
    second.m_TransitionSourceStateIndex = 2;
    ValueArray values;
    FillArray<float>(values.m_FloatValues, values.m_FloatCount, source, {5.0f});
    ControllerMemory memory;
    // The wrapper works on the record's own pointer and count, so Resize also sets
    // m_StateMachineCount to 2.
    OffsetPtrArrayRef<OffsetPtr<StateMachineMemory>, uint32_t> slots(memory.m_StateMachineMemory,
                                                                     memory.m_StateMachineCount, &source);
    slots.Resize(2);
    // The slots point at locals of this test, which is fine because CopyBlob follows the pointers
    // while they are still alive.
    slots[0] = &first;
    slots[1] = &second;
    memory.m_Values = &values;
    memory.m_FirstEval = 1;

    AnimationBlobAllocator destination;
    size_t size = 0;
    const ControllerMemory* copy = CopyBlob(memory, destination, &size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);
    // The record, the two pointer slots, each state machine memory with its
    // weights, then the value array with its floats.
    EXPECT_EQ(OffsetIn(copy, copy->m_StateMachineMemory.Get()), 48);
    const StateMachineMemory* a = copy->m_StateMachineMemory[0].Get();
    const StateMachineMemory* b = copy->m_StateMachineMemory[1].Get();
    EXPECT_EQ(OffsetIn(copy, a), 64);
    EXPECT_EQ(OffsetIn(copy, a->m_MotionSetAutoWeightArray.Get()), 160);
    EXPECT_EQ(OffsetIn(copy, b), 168);
    EXPECT_EQ(OffsetIn(copy, b->m_MotionSetAutoWeightArray.Get()), 264);
    EXPECT_EQ(OffsetIn(copy, copy->m_Values.Get()), 272);
    EXPECT_EQ(OffsetIn(copy, copy->m_Values->m_FloatValues.Get()), 368);
    EXPECT_EQ(size, 372u);
    EXPECT_TRUE(copy->m_LayerWeights.IsNull());
    EXPECT_EQ(copy->m_FirstEval, 1u);
    EXPECT_EQ(a->m_CurrentStateIndex, 3u);
    EXPECT_EQ(a->m_TransitionIndex, -1);
    EXPECT_TRUE(a->m_InTransition);
    EXPECT_FALSE(a->m_RuntimeFlag) << "the evaluation's own flag is not copied";
    EXPECT_EQ(a->m_MotionSetAutoWeightArray[1], 0.75f);
    EXPECT_EQ(b->m_TransitionSourceStateIndex, 2);
    EXPECT_EQ(copy->m_Values->m_FloatValues[0], 5.0f);
}

TEST(EvaluationMemory, AValueArrayKeepsFlagsAsBytesAndVectorsAt16ByteBoundaries)
{
    AnimationBlobAllocator source;
    ValueArray values;
    FillArray<bool>(values.m_BoolValues, values.m_BoolCount, source, {true, false, true});
    FillArray<float4>(values.m_PositionValues, values.m_PositionCount, source, {float4(1, 2, 3, 4)});
    const std::vector<uint8_t> blob = BlobBytes(values);
    // The 96-byte record is followed by three bools at 96 to 98, then padding up to 112, where the
    // 16-byte position starts.
    ASSERT_EQ(blob.size(), 96u + 16 + 16);
    EXPECT_EQ(blob[96], 1);
    EXPECT_EQ(blob[97], 0);
    EXPECT_EQ(blob[98], 1);
    float position[4];
    std::memcpy(position, &blob[112], 16);
    EXPECT_EQ(position[3], 4.0f);
    int64_t intPointer = -1;
    // Byte 24 is where m_IntValues lies: after the bool pair's 16 bytes and the int count with its
    // padding.
    std::memcpy(&intPointer, &blob[24], 8);
    EXPECT_EQ(intPointer, 0) << "an empty array is a null pointer";
}

TEST(EvaluationMemory, AnAvatarMemoryCopyIsTheSourceAnywhere)
{
    AvatarMemory memory;
    memory.m_LeftFootX.t = float4(0.1f, 0.0f, 0.2f, 0.0f);
    memory.m_Pivot = float4(0, 1, 0, 0);
    memory.m_SkeletonPoseOutputReady = true;
    const AvatarMemory fresh;
    EXPECT_EQ(fresh.m_PivotWeight, 0.5f);
    EXPECT_TRUE(fresh.m_FirstEval);
    EXPECT_FALSE(fresh.m_SkeletonPoseOutputReady);

    const std::vector<uint8_t> blob = BlobBytes(memory);
    ASSERT_EQ(blob.size(), 176u);
    // The last bool is at offset 165, so 166 bytes hold members. The remaining ten are padding,
    // whose content in the source is not defined.
    EXPECT_EQ(std::memcmp(blob.data(), &memory, 166), 0);
    alignas(16) uint8_t elsewhere[176 + 16];
    // An offset of 16 in a 16-aligned buffer gives a new address that still meets the record's
    // alignment.
    std::memcpy(elsewhere + 16, blob.data(), blob.size());
    const AvatarMemory& moved = *reinterpret_cast<const AvatarMemory*>(elsewhere + 16);
    EXPECT_EQ(moved.m_LeftFootX, memory.m_LeftFootX);
    EXPECT_TRUE(moved.m_SkeletonPoseOutputReady);
    EXPECT_TRUE(moved.m_FirstEval);
}
} // namespace
