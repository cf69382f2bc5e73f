/*
 * Tests the starting state of a new set, then the sampling memory built from it with and without
 * precomputed curve counts, and finally that all memory went back to the heap.
 */
#include "Runtime/Animator/Playables/AnimationSetMemory.h"

#include "Runtime/Animator/Evaluation/ClipSampling.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"

#include <gtest/gtest.h>

namespace animation_set_memory_tests
{
using namespace animator;
using namespace animator::testing;

TEST(AnimationSetMemory, TheSetStartsEmptyAndTheMemoryCoversEveryCompiledClip)
{
    CountingAllocator heap;
    AnimationBlobAllocator blob;
    // Two compiled clips of one and three constant curves, one without data.
    ClipMuscleConstant* one = BuildMuscleConstant(blob, BuildClip(blob, {}, 0, {}, 0.0f, 0.0f, {1.0f}));
    ClipMuscleConstant* three = BuildMuscleConstant(blob, BuildClip(blob, {}, 0, {}, 0.0f, 0.0f, {1.0f, 2.0f, 3.0f}));

    AnimationSet* set = CreateAnimationSet(3, 2, 4, heap);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_ClipCount, 3u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(set->m_Indices[i], -1);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(set->m_Outputs[i], nullptr);
    EXPECT_EQ(set->m_Clips[2].m_Constant, nullptr);
    set->m_Clips[0].m_Constant = one;
    set->m_Clips[1].m_Constant = three;
    // The recorded counts differ from the clips' own 1 and 3, so that the two modes give different
    // sizes: the largest is 3 from the clips and 5 from the records.
    set->m_Clips[0].m_CurveCount = 5;
    set->m_Clips[1].m_CurveCount = 2;

    struct Case
    {
        bool precomputed;
        uint32_t shared;
    };
    for (const Case& c : {Case{false, 3u}, Case{true, 5u}})
    {
        AnimationSetMemory* memory = CreateAnimationSetMemory(*set, c.precomputed, heap);
        ASSERT_NE(memory, nullptr);
        EXPECT_NE(memory->m_ClipMemories[0], nullptr);
        EXPECT_NE(memory->m_ClipMemories[1], nullptr);
        // The third clip has no compiled data, so its entry stays null while the others keep their
        // places.
        EXPECT_EQ(memory->m_ClipMemories[2], nullptr);
        EXPECT_EQ(memory->m_SharedOutput->m_Count, c.shared) << c.precomputed;
        // A precomputed count below the clip's own never samples past the
        // shared output.
        EvaluateClip(*three->m_Clip, 0.0f, *memory->m_ClipMemories[1], *memory->m_SharedOutput);
        // The first constant curve of the second clip is 1 in both modes, even when its memory was
        // made for 2 curves instead of 3.
        EXPECT_FLOAT_EQ(memory->m_SharedOutput->m_Values[0], 1.0f);
        DestroyAnimationSetMemory(memory, heap);
    }
    DestroyAnimationSet(set, heap);
    EXPECT_EQ(heap.Held(), 0u);
}
} // namespace animation_set_memory_tests
