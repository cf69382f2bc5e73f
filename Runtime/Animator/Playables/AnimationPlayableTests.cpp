/*
 * Tests the helpers that close and clear an output, and the life of a small playable tree. The
 * first test feeds hand-filled outputs through FinishOutput and then ClearOutput. The second joins
 * mixers and a clip through AnimationStatePlayableAllocator, then binds, cuts, rejoins and
 * destroys them. Its nodes come from a counting allocator of their own, so a node that is leaked
 * or freed too early shows up in Held.
 */
#include "Runtime/Animator/Playables/AnimationPlayable.h"

#include "Runtime/Animator/Evaluation/MotionOutput.h"
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animator/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animator/Playables/AnimationStatePlayableAllocator.h"
#include "Runtime/Animator/Playables/PlayablesForTests.h"

#include <gtest/gtest.h>

namespace animation_playable_tests
{
using namespace animator;
using namespace animator::testing;

using OutputHelpersTest = PlayablesTest;

// Slot 0 is written and must keep 5. Slot 1 holds 6 but is marked unwritten, so it must end as
// kDefault1.
TEST_F(OutputHelpersTest, FinishOutputFillsUnwrittenValuesAndTurnsMotionIntoVelocities)
{
    struct Case
    {
        const char* what;
        float deltaTime;
        bool velocityGiven;
        // Expected for velocity.x and angularVelocity.y alike, since both start at 2: 2 / 0.5 = 4
        // over the step, 0 rather than a division by a zero step, and 2 untouched when velocities
        // are given.
        float velocityX;
    };
    const Case cases[] = {
        {"over the step", 0.5f, false, 4.0f},
        {"zero step", 0.0f, false, 0.0f},
        {"velocities given", 0.5f, true, 2.0f},
    };
    m_Context.m_RootMotion = true;
    for (const Case& c : cases)
    {
        PlayableOutput* out = CreatePlayableOutput(*m_Layout, true, false, true, m_Heap);
        SetValue(*out, 0, 5.0f, true);
        SetValue(*out, 1, 6.0f, false);
        out->m_MotionOutput->velocity = float4(2.0f, 0.0f, 0.0f, 0.0f);
        out->m_MotionOutput->angularVelocity = float4(0.0f, 2.0f, 0.0f, 0.0f);
        AnimationPlayableEvaluationInput input;
        input.m_DeltaTime = c.deltaTime;
        input.m_VelocityGiven = c.velocityGiven;
        FinishOutput(m_Context, input, *out);
        EXPECT_FLOAT_EQ(Value(*out, 0), 5.0f) << c.what;
        EXPECT_FLOAT_EQ(Value(*out, 1), kDefault1) << c.what;
        EXPECT_FLOAT_EQ(out->m_MotionOutput->deltaTime, c.deltaTime) << c.what;
        EXPECT_FLOAT_EQ(out->m_MotionOutput->velocity.x, c.velocityX) << c.what;
        EXPECT_FLOAT_EQ(out->m_MotionOutput->angularVelocity.y, c.velocityX) << c.what;

        // Clearing must drop slot 0's written mark as well as the motion that FinishOutput just
        // left.
        ClearOutput(m_Context, *out);
        EXPECT_FALSE(Written(*out, 0)) << c.what;
        EXPECT_FLOAT_EQ(out->m_MotionOutput->velocity.x, 0.0f) << c.what;
        DestroyPlayableOutput(out, m_Heap);
    }
}

using PlayableTreeTest = PlayablesTest;

TEST_F(PlayableTreeTest, AllocatorMadeTreesBindReleaseAndDestroyDepthFirst)
{
    CountingAllocator nodes;
    AnimationStatePlayableAllocator allocator(nodes);
    auto* root = static_cast<AnimationPlayable*>(allocator.CreateMixerPlayable());
    auto* state = static_cast<AnimationPlayable*>(allocator.CreateMixerPlayable());
    auto* clip = static_cast<AnimationClipPlayable*>(allocator.CreateClipPlayable(Constant(2.0f)));
    // With -1 for both ports the source uses its output 0 and the destination gains an input, so
    // state becomes root's input 0.
    ASSERT_TRUE(allocator.ConnectPlayables(clip, state, -1, -1));
    ASSERT_TRUE(allocator.ConnectPlayables(state, root, -1, -1));
    // A source already feeding a playable, or a taken input, is refused
    // without touching either side.
    auto* other = static_cast<AnimationPlayable*>(allocator.CreateMixerPlayable());
    EXPECT_FALSE(allocator.ConnectPlayables(clip, other, -1, -1));
    EXPECT_FALSE(allocator.ConnectPlayables(other, root, -1, 0));
    EXPECT_EQ(other->Playable::GetInputCount(), 0);
    EXPECT_EQ(root->GetAnimationInput(0), state);
    // The mark must survive connecting, as it tells the owner that new nodes still need bindings.
    EXPECT_TRUE(root->HasInputsChanged());

    root->AllocateBindingsRecursive(m_Context);
    EXPECT_TRUE(clip->AreBindingsAllocated());
    EXPECT_NE(clip->GetClipConstant(), nullptr);
    AnimationClipList clips;
    root->CollectClips(clips);
    EXPECT_EQ(clips.size(), 1u);

    // Cutting the state off the root leaves both whole.
    allocator.DisconnectPlayableInput(root, 0);
    EXPECT_EQ(root->GetAnimationInput(0), nullptr);
    EXPECT_EQ(state->GetOutputTarget(0), nullptr);
    // Input 0 can be named again because disconnecting empties the slot without removing it.
    ASSERT_TRUE(allocator.ConnectPlayables(state, root, -1, 0));

    // The subtree is still connected here, so destroying it must also clear root's input.
    allocator.ReleasePlayableSubtree(state);
    EXPECT_EQ(root->GetAnimationInput(0), nullptr);
    // Four nodes were made; state and clip are gone, root and other remain.
    EXPECT_EQ(nodes.Held(), 2u);
    allocator.ReleasePlayableSubtree(root);
    allocator.ReleasePlayableSubtree(other);
    EXPECT_EQ(nodes.Held(), 0u);
}
} // namespace animation_playable_tests
