// The state machine step over the real animation playables: the graph it
// keeps in step with its states (state mixers of clip playables, pose
// snapshots) as the controller's motion set mixers hold it, and that every
// node it lets go of is freed.

#include "Runtime/Animator/Playables/AnimationStatePlayableAllocator.h"

#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animator/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animator/Playables/AnimationPoseSnapshotPlayable.h"
#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/StateMachine/StateMachineEvaluation.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Runtime/Animator/StateMachine/StateMachineStepForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace state_machine_playables_tests
{
using namespace animator;
using namespace animator::testing;

// Parameter IDs of the shared step fixture under shorter names. SetBool and SetFloat write them,
// and the transitions made with On use them as conditions.
constexpr uint32_t kGo = kStepGo;
constexpr uint32_t kAny = kStepAny;
constexpr uint32_t kFromCurrent = kStepFromCurrent;
constexpr uint32_t kFromNext = kStepFromNext;
constexpr uint32_t kSpeedParam = kStepSpeedParam;
constexpr uint32_t kX = kStepX;
constexpr uint32_t kMirrorParam = kStepMirrorParam;
constexpr uint32_t kCycleParam = kStepCycleParam;

// "mixer[clip:Idle 1, clip:Walk 0]", nested for mixers below; "clip:-"
// for a clip playable without clip, "empty" for an empty input.
std::string StateGraphDescribe(const AnimationPlayable* p)
{
    // Walks the graph depth first and writes each input's weight behind its description. A mixer
    // with one clip at full weight reads "mixer[clip:A 1]".
    std::string text;
    if (const auto* clip = dynamic_cast<const AnimationClipPlayable*>(p))
        text = std::string("clip:") + (clip->GetClip() ? clip->GetClip()->GetName() : "-");
    else if (dynamic_cast<const AnimationPoseSnapshotPlayable*>(p))
        text = "snapshot";
    else if (dynamic_cast<const AnimationMixerPlayable*>(p))
        text = "mixer";
    else
        text = "?";
    // A node without inputs gets no brackets, so a state mixer that holds nothing reads just
    // "mixer". That differs from "empty", which is an input with no node at all.
    if (p->Playable::GetInputCount() == 0)
        return text;
    text += "[";
    for (int i = 0; i < p->Playable::GetInputCount(); ++i)
    {
        if (i)
            text += ", ";
        char weight[32];
        // Four significant digits hide float rounding, so an accumulated 0.6 prints as 0.6 and the
        // shapes can be compared as text. The weight is written for empty inputs too.
        std::snprintf(weight, sizeof(weight), " %.4g", p->Playable::GetInputWeight(i));
        const AnimationPlayable* input = p->GetAnimationInput(i);
        text += (input ? StateGraphDescribe(input) : std::string("empty")) + weight;
    }
    return text + "]";
}

// The controller's side of the step: the graph stays, no messages.
struct StateGraphLiveness final : ControllerLivenessSink
{
    bool IsValid() const override { return true; }
    bool WantsStateMachineMessages() const override { return false; }
    void SendStateMachineMessage(uint32_t, int32_t, int32_t) override {}
};

// The real playables side of the step fixture: nodes live in a counting
// allocator, and every node the step lets go of must be freed.
struct StateMachinePlayablesSide
{
    using Mixer = AnimationPlayable;
    // The node allocator is handed the counting allocator below, which is declared first and so is
    // still there when the node allocator is destroyed.
    StateMachinePlayablesSide() : m_Allocator(m_Nodes) {}
    void CreateMixers(StatePlayable* (&mixers)[2])
    {
        mixers[0] = m_Allocator.CreateMixerPlayable();
        mixers[1] = m_Allocator.CreateMixerPlayable();
    }
    void ReleaseMixers(StatePlayable* (&mixers)[2])
    {
        // Frees each mixer along with whatever is still connected below it. The pointers are
        // cleared so that no stale mixer is left in the fixture's array.
        for (StatePlayable*& mixer : mixers)
        {
            m_Allocator.ReleasePlayableSubtree(mixer);
            mixer = nullptr;
        }
    }
    ControllerLivenessSink* Liveness() { return &m_Liveness; }
    StatePlayableAllocator* Nodes() { return &m_Allocator; }
    // Anything still held at this point is a node that was disconnected from the graph without
    // being freed, since releasing the mixers takes down what is still connected.
    void ExpectNothingHeld() { EXPECT_EQ(m_Nodes.Held(), 0u); }

    CountingAllocator m_Nodes;
    AnimationStatePlayableAllocator m_Allocator;
    StateGraphLiveness m_Liveness;
};

class StateMachinePlayablesTest : public StateMachineStepFixture<StateMachinePlayablesSide>
{
protected:
    std::string Shape() { return StateGraphDescribe(m_Mixer); }
    std::string Describe(StatePlayable* p) { return StateGraphDescribe(static_cast<AnimationPlayable*>(p)); }
    // Live nodes, the two motion set mixers included.
    size_t NodeCount() const { return m_Nodes.Held(); }
};

TEST_F(StateMachinePlayablesTest, TheFirstStepBuildsTheCurrentStateAndMarksItsEntry)
{
    State(0, {On(kGo, 1)}, 1);
    State(1, {}, 2);
    Build();
    Step();
    EXPECT_EQ(Shape(), "mixer[mixer[clip:A 1] 1]");
    // 25 is 1 + 8 + 16, where 1 is the enter message. From the second step on the mask is 28, or 4
    // + 8 + 16: enter is replaced by bit 4, and the two higher bits stay.
    EXPECT_EQ(ClipAt(0).m_MessageMask, 25);
    EXPECT_EQ(Output().m_CurrentStateMessageMask, 25);
    EXPECT_FLOAT_EQ(ClipAt(0).m_LocalTime, 0.1f);
    EXPECT_FLOAT_EQ(ClipAt(0).m_PreviousLocalTime, 0.0f);
    // The path comes from the third argument of State: 1 gives 2001 here, as 3 gives 2003 for C in
    // the goto test.
    EXPECT_EQ(ClipAt(0).m_StateFullPathID, 2001u);
    EXPECT_EQ(ClipAt(0).m_StateMachineMemory, &Memory());
    EXPECT_EQ(Memory().m_MotionSetAutoWeightArray[0], 1.0f);
    EXPECT_TRUE(Output().m_IKOnFeet);
    Step();
    EXPECT_EQ(ClipAt(0).m_MessageMask, 28);
    EXPECT_EQ(Output().m_CurrentStateMessageMask, 28);
    EXPECT_FLOAT_EQ(Memory().m_CurrentStatePreviousTime, 0.2f);
}

TEST_F(StateMachinePlayablesTest, ATriggeredTransitionCrossFadesCompletesAndSwapsOnTheNextStep)
{
    State(0, {On(kGo, 1)}, 1);
    State(1, {}, 2);
    Build();
    Step();
    SetBool(kGo, true);
    Step();
    EXPECT_FALSE(GetBool(kGo)); // consumed
    // The step that starts the transition connects B at weight 0 and time 0. The fade itself moves
    // from the following step on.
    EXPECT_EQ(Shape(), "mixer[mixer[clip:A 1] 1, mixer[clip:B 1] 0]");
    EXPECT_EQ(Output().m_NextStateMessageMask, 25);
    EXPECT_EQ(ClipAt(1).m_MessageMask, 25);
    EXPECT_FLOAT_EQ(ClipAt(1).m_NormalizedTime, 0.0f);
    // A lasts 1 s, the fade 0.25 of it: 0.4 per 0.1 s.
    for (const char* shape :
         {"mixer[mixer[clip:A 1] 0.6, mixer[clip:B 1] 0.4]", "mixer[mixer[clip:A 1] 0.2, mixer[clip:B 1] 0.8]"})
    {
        Step();
        EXPECT_EQ(Shape(), shape);
        EXPECT_EQ(ClipAt(1).m_MessageMask, 28);
    }
    EXPECT_FLOAT_EQ(ClipAt(1).m_NormalizedTime, 0.1f); // B lasts 2 s
    // The fade goes 0.4, 0.8, then past 1 and is held at 1. A is still connected at weight 0,
    // because its clip has to deliver the exit message: mask 26 is 2 + 8 + 16.
    Step();
    EXPECT_EQ(Shape(), "mixer[mixer[clip:A 1] 0, mixer[clip:B 1] 1]");
    EXPECT_EQ(Output().m_CurrentStateMessageMask, 26);
    // The memory already names B as the current state while the graph still has A at input 0.
    // m_RuntimeFlag marks this one step in between, and the next step makes the graph follow.
    EXPECT_EQ(Memory().m_CurrentStateIndex, 1u);
    EXPECT_EQ(Memory().m_ExitStateIndex, 0u);
    EXPECT_FALSE(Memory().m_InTransition);
    EXPECT_TRUE(Memory().m_RuntimeFlag);
    // Two motion set mixers plus a state mixer and a clip playable for both A and B.
    EXPECT_EQ(NodeCount(), 6u);
    Step();
    // B's state mixer moves to input 0 and the second input stays in place without a node. Its
    // leftover weight of 1 has nothing to act on.
    EXPECT_EQ(Shape(), "mixer[mixer[clip:B 1] 1, empty 1]");
    // A's state mixer and clip playable are freed.
    EXPECT_EQ(NodeCount(), 4u);
    EXPECT_FALSE(Memory().m_RuntimeFlag);
    EXPECT_FLOAT_EQ(Memory().m_CurrentStatePreviousTime, 0.2f);
}

TEST_F(StateMachinePlayablesTest, AZeroDurationTransitionCompletesInTheStepThatStartsIt)
{
    // The fourth argument is the fade's length, here 0. The weight must reach 1 at once without
    // dividing by that length, while the graph still waits one step for the swap.
    State(0, {On(kGo, 1, 0, 0.0f)}, 1);
    State(1, {}, 2);
    Build();
    Step();
    SetBool(kGo, true);
    Step();
    EXPECT_EQ(Shape(), "mixer[mixer[clip:A 1] 0, mixer[clip:B 1] 1]");
    EXPECT_EQ(Memory().m_CurrentStateIndex, 1u);
    EXPECT_TRUE(Memory().m_RuntimeFlag);
    Step();
    EXPECT_EQ(Shape(), "mixer[mixer[clip:B 1] 1, empty 1]");
}

TEST_F(StateMachinePlayablesTest, AnExitTimeOfOneFiresWithItsOvershootCarriedIntoTheFadeAndTheNextState)
{
    TransitionSpec spec;
    spec.destination = 1;
    spec.hasExitTime = true;
    spec.exitTime = 1.0f;
    spec.duration = 0.5f;
    State(0, {Transition(m_Blob, spec)}, 1);
    State(1, {}, 2);
    Build();
    // Three steps reach 0.9, just short of the exit time, so nothing may fire yet. The fourth
    // passes 1.0 in the middle of the step.
    for (int i = 0; i < 3; ++i)
        Step(0.3f);
    EXPECT_FALSE(Memory().m_InTransition);
    Step(0.3f); // 0.9 -> 1.2: overshoot 0.2
    ASSERT_TRUE(Memory().m_InTransition);
    // The fade does not start at 0: the 0.2 s beyond the exit are already spent of its 0.5 s,
    // which gives 0.4. Starting at 0 would make timing depend on the step length.
    EXPECT_NEAR(Memory().m_TransitionTime, 0.2f / 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(Memory().m_TransitionStartTime, 1.0f);
    // 0.2 s past the exit (A lasts 1 s) is 0.1 of B's 2 s.
    EXPECT_NEAR(ClipAt(1).m_NormalizedTime, 0.1f, 1e-5f);
    EXPECT_NEAR(ClipAt(1).m_LocalTime, 0.2f, 1e-5f);
    // An ordinary transition leaves no start offset behind in the goto request, where a later goto
    // would pick it up.
    EXPECT_EQ(m_Input->m_GotoStateRequests[0].m_TimeOffset, 0.0f);
    EXPECT_FALSE(Memory().m_ActiveGotoState);
}

struct InterruptionCase
{
    // Passed to On as the interruption source of the transition from A to B, the one that is
    // running when the flags are set.
    int32_t source;
    std::vector<uint32_t> flags;
    bool interrupted;
    // -1 is the any-state list; otherwise it is the index of the state whose list held the
    // transition: 0 for the current state A, 1 for the next state B. Not checked when nothing
    // interrupts.
    int32_t newSource; // list of the interrupting transition
};

TEST_F(StateMachinePlayablesTest, EachInterruptionSourceLetsItsListsInterrupt)
{
    // Source 0 lets nothing in, 1 takes any-state and current, 2 takes any-state and next. Sources
    // 3 and 4 take both states' lists and differ when both flags are set: 3 picks the current
    // state's transition, 4 the next state's. The unknown value 7 acts like 0.
    const InterruptionCase cases[] = {
        {0, {kAny}, false, 0},        {0, {kFromCurrent}, false, 0},
        {0, {kFromNext}, false, 0},   {1, {kAny}, true, -1},
        {1, {kFromCurrent}, true, 0}, {1, {kFromNext}, false, 0},
        {2, {kAny}, true, -1},        {2, {kFromCurrent}, false, 0},
        {2, {kFromNext}, true, 1},    {3, {kFromCurrent, kFromNext}, true, 0},
        {3, {kFromNext}, true, 1},    {4, {kFromCurrent, kFromNext}, true, 1},
        {4, {kFromCurrent}, true, 0}, {7, {kAny}, false, 0},
    };
    for (const InterruptionCase& c : cases)
    {
        Release();
        // The transition on kGo stands first in A's list and is unordered. If it were ordered, the
        // later kFromCurrent transition would rank below it and could not interrupt, whatever the
        // source.
        State(0, {On(kGo, 1, c.source, 0.5f, false), On(kFromCurrent, 2)}, 1);
        State(1, {On(kFromNext, 2)}, 2);
        State(2, {}, 3);
        Build({On(kAny, 2)});
        Step();
        SetBool(kGo, true);
        Step();
        ASSERT_TRUE(Memory().m_InTransition);
        for (uint32_t flag : c.flags)
            SetBool(flag, true);
        Step();
        const std::string row = "source " + std::to_string(c.source) + " flag " + std::to_string(c.flags[0]);
        EXPECT_EQ(Output().m_Interrupted, c.interrupted) << row;
        EXPECT_TRUE(Memory().m_InTransition) << row;
        if (!c.interrupted)
        {
            EXPECT_EQ(Memory().m_NextStateIndex, 1u) << row;
            // Uninterrupted, the fade has advanced 0.1 s of its 0.5 s, which is 0.2.
            EXPECT_EQ(Shape(), "mixer[mixer[clip:A 1] 0.8, mixer[clip:B 1] 0.2]") << row;
            continue;
        }
        // The interrupting transitions all lead to C, so the next state shows that an interruption
        // happened, and the source index below shows which list it came from.
        EXPECT_EQ(Memory().m_NextStateIndex, 2u) << row;
        EXPECT_EQ(Memory().m_TransitionSourceStateIndex, c.newSource) << row;
        EXPECT_TRUE(Memory().m_InInterruptedTransition) << row;
        EXPECT_EQ(Shape(), "mixer[snapshot 1, mixer[clip:C 1] 0]") << row;
        // Both old state playables are freed: two mixers, the snapshot, C.
        EXPECT_EQ(NodeCount(), 5u) << row;
        auto* snapshot = dynamic_cast<AnimationPoseSnapshotPlayable*>(m_Mixer->GetAnimationInput(0));
        ASSERT_NE(snapshot, nullptr) << row;
        // Nothing evaluates the graph in this test, so the snapshot has been connected but has not
        // taken its pose yet.
        EXPECT_TRUE(snapshot->IsCapturePending()) << row;
        // The frozen pose stands in for the current state until the end.
        Step();
        // One step covers 0.1 s of a fade of 0.25 s, a quarter of A's 1 s. The result is the same
        // 0.4 for a transition from B's list, although B lasts 2 s.
        EXPECT_EQ(Shape(), "mixer[snapshot 0.6, mixer[clip:C 1] 0.4]") << row;
        EXPECT_EQ(Memory().m_MotionSetAutoWeightArray[0], 1.0f) << row;
    }
}

TEST_F(StateMachinePlayablesTest, OrderedInterruptionLetsOnlyTransitionsRankedAboveTheActiveOne)
{
    struct Case
    {
        bool interrupterFirst;
        bool ordered;
        bool interrupted;
    };
    // Ranked above the active transition it interrupts, ranked below it does not, and without
    // ordering the rank below does not matter. The interruption source is 1 throughout, so A's own
    // list is open in all three cases.
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{false, false, true}})
    {
        Release();
        TransitionConstant* go = On(kGo, 1, 1, 0.5f, c.ordered);
        TransitionConstant* other = On(kFromCurrent, 2);
        State(0,
              c.interrupterFirst ? std::vector<TransitionConstant*>{other, go}
                                 : std::vector<TransitionConstant*>{go, other},
              1);
        State(1, {}, 2);
        State(2, {}, 3);
        Build();
        Step();
        SetBool(kGo, true);
        Step();
        SetBool(kFromCurrent, true);
        Step();
        EXPECT_EQ(Output().m_Interrupted, c.interrupted) << c.interrupterFirst << c.ordered;
        EXPECT_EQ(Memory().m_NextStateIndex, c.interrupted ? 2u : 1u);
    }
}

TEST_F(StateMachinePlayablesTest, AGotoDuringATransitionFreezesThePoseAndCannotBeInterrupted)
{
    // The running transition allows interruption by any-state and by A's own list, and both have a
    // transition ready. That the flags achieve nothing later is therefore due to the goto.
    State(0, {On(kGo, 1, 1, 0.5f, false), On(kFromCurrent, 1)}, 1);
    State(1, {}, 2);
    State(2, {}, 3);
    Build({On(kAny, 1)});
    Step();
    SetBool(kGo, true);
    Step();
    GotoStateRequest& request = m_Input->m_GotoStateRequests[0];
    request.m_StateID = 2003; // C by full path
    request.m_NormalizedOffset = 0.5f;
    request.m_TransitionDuration = 0.2f;
    request.m_TransitionTime = 0.0f;
    request.m_FixedDuration = true;
    // The request's fields take effect through this flag. The step clears it once it has acted on
    // the request.
    Memory().m_ActiveGotoState = true;
    Step();
    EXPECT_TRUE(Memory().m_InDynamicTransition);
    EXPECT_TRUE(Memory().m_InInterruptedTransition);
    EXPECT_FALSE(Memory().m_ActiveGotoState);
    EXPECT_EQ(Memory().m_NextStateIndex, 2u);
    // The goto replaces a fade that was under way, so it counts as an interruption and the mixed
    // pose of A and B is kept as the starting point.
    EXPECT_TRUE(Output().m_Interrupted);
    // The offset is where C starts playing, half way through its clip, and is independent of the
    // fade's progress.
    EXPECT_FLOAT_EQ(ClipAt(1).m_NormalizedTime, 0.5f);
    // Fixed: 0.1 s of 0.2 s per step.
    EXPECT_NEAR(Memory().m_TransitionTime, 0.5f, 1e-5f);
    SetBool(kAny, true);
    SetBool(kFromCurrent, true);
    Step();
    EXPECT_FALSE(Output().m_Interrupted);
    EXPECT_EQ(Memory().m_NextStateIndex, 2u);
    EXPECT_EQ(Memory().m_CurrentStateIndex, 2u); // completed: 0.5 + 0.5
    // A goto to a state that does not exist waits.
    request.m_StateID = 999;
    Memory().m_ActiveGotoState = true;
    // No transition is running any more, so the any-state transition could start by itself if its
    // flag stayed set. Clearing it leaves the unknown goto as the one thing to observe.
    SetBool(kAny, false);
    Step();
    EXPECT_TRUE(Memory().m_ActiveGotoState);
}

TEST_F(StateMachinePlayablesTest, ALeafWithAnEmptyClipEntryKeepsTheLaterLeavesOnTheirClips)
{
    // The root blends its children 1, 2 and 3 at the thresholds 0, 1 and 2 of kX. With kX at 2 the
    // third leaf gets the full weight and the others none.
    BlendTreeConstant* tree =
        m_Build.Tree({m_Build.Node1D(kX, {1, 2, 3}, {0, 1, 2}), m_Build.Leaf(0), m_Build.Leaf(1), m_Build.Leaf(2)});
    State(0, {}, 1, tree);
    Build();
    // Cleared after Build but before the first step, which is when the clip playables are made.
    m_Clips.m_Table[1] = nullptr;
    SetFloat(kX, 2.0f);
    Step();
    // The empty entry still takes up an input, so C stays at index 2, where its weight is. Leaving
    // the input out would move C to index 1 and give it weight 0.
    EXPECT_EQ(Shape(), "mixer[mixer[clip:A 0, clip:- 0, clip:C 1] 1]");
    EXPECT_EQ(ClipAt(0, 2).m_MessageMask, 25);
    // A leaf at weight 0 gets 128 instead of the entry mask. That value matches no message method,
    // so a clip that does not contribute sends nothing.
    EXPECT_EQ(ClipAt(0, 0).m_MessageMask, 128);
}

TEST_F(StateMachinePlayablesTest, SpeedMirrorAndCycleOffsetReachTheClips)
{
    State(0, {}, 1, nullptr, -2.0f, true, true);
    Build();
    SetFloat(kCycleParam, 1.7f);
    SetBool(kMirrorParam, true);
    Step();
    StateClipPlayableData& clip = ClipAt(0);
    // |speed| 2 over a 1 s clip: 0.2 per 0.1 s; the clip gets the sign.
    EXPECT_FLOAT_EQ(Memory().m_CurrentStatePreviousTime, 0.2f);
    EXPECT_FLOAT_EQ(clip.m_Speed, -2.0f);
    EXPECT_FLOAT_EQ(clip.m_StateSpeed, -2.0f);
    // The 1 s clip at speed 2 takes half a second. The duration uses the speed's magnitude, so it
    // stays positive for a state that plays backwards.
    EXPECT_FLOAT_EQ(Memory().m_CurrentStateDuration, 0.5f);
    EXPECT_TRUE(clip.m_Mirror);
    EXPECT_FLOAT_EQ(clip.m_CycleOffset, 1.5f); // 0.5 for the mirror, 1.7 used as 1
    EXPECT_EQ(clip.m_Loop, 1);
    // A negative speed parameter runs the state backwards; 0 holds it.
    SetFloat(kSpeedParam, -0.5f);
    Step();
    // The modifier -0.5 on the magnitude 2 gives -1 per second, so 0.1 s takes the time from 0.2
    // back to 0.1. The state's own negative sign is left to the clip and does not enter this time.
    EXPECT_NEAR(Memory().m_CurrentStatePreviousTime, 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(Memory().m_CurrentStateSpeedModifier, -0.5f);
    SetFloat(kSpeedParam, 0.0f);
    Step();
    EXPECT_NEAR(Memory().m_CurrentStatePreviousTime, 0.1f, 1e-6f);
    // At speed 0 the length divided by the speed is infinite. The time must stay where it was
    // rather than turn into a value that is not a number.
    EXPECT_TRUE(std::isinf(Memory().m_CurrentStateDuration));
}

TEST_F(StateMachinePlayablesTest, MotionSetsWithoutContentFadeStraightToTheNextStateAndTimingWeightsShareTheLength)
{
    // A plays in motion set 0 only; B plays B in set 0 and C in set 1.
    BlendTreeConstant* a = m_Build.Tree({m_Build.Leaf(0)});
    BlendTreeConstant* b = m_Build.Tree({m_Build.Leaf(1)});
    BlendTreeConstant* c = m_Build.Tree({m_Build.Leaf(2)});
    StateOfSets({a, nullptr}, {On(kGo, 1)}, 1);
    StateOfSets({b, c}, {}, 2);
    Build({}, {}, 0, 2);
    Step();
    EXPECT_EQ(Memory().m_MotionSetAutoWeightArray[0], 1.0f);
    EXPECT_EQ(Memory().m_MotionSetAutoWeightArray[1], 0.0f);
    // A has no tree in set 1, so its state mixer there has no inputs. It is still connected, which
    // keeps the input numbers alike in both motion sets.
    EXPECT_EQ(Describe(m_Mixers[1]), "mixer[mixer 1]");
    SetBool(kGo, true);
    Step();
    EXPECT_EQ(Shape(), "mixer[mixer[clip:A 1] 1, mixer[clip:B 1] 0]");
    // In set 1 there is nothing of A to fade from, so C gets the full weight at once. The gradual
    // part is moved to the motion set's own weight, which follows the blend from 0 to 0.4 on the
    // next step.
    EXPECT_EQ(Describe(m_Mixers[1]), "mixer[mixer 0, mixer[clip:C 1] 1]");
    EXPECT_EQ(Memory().m_MotionSetAutoWeightArray[1], 0.0f); // the blend, 0 at the start
    // Set 1 (timing weight 0.5) overrides half of set 0: 2 * 0.5 + 1 * 0.5.
    EXPECT_FLOAT_EQ(Memory().m_NextStateDuration, 1.5f);
    Step();
    EXPECT_EQ(Shape(), "mixer[mixer[clip:A 1] 0.6, mixer[clip:B 1] 0.4]");
    EXPECT_EQ(Describe(m_Mixers[1]), "mixer[mixer 0, mixer[clip:C 1] 1]");
    EXPECT_FLOAT_EQ(Memory().m_MotionSetAutoWeightArray[1], 0.4f);
}

TEST_F(StateMachinePlayablesTest, AnEmptyStateThatKeepsItsValuesHoldsASnapshot)
{
    // This first argument stands for no clip, and the last one being false makes the state hold
    // the pose instead of leaving its mixer empty. Compare set 1 in the test above, where a
    // missing tree gives a bare mixer.
    State(0xFFFFFFFFu, {}, 1, nullptr, 1.0f, false);
    Build();
    Step();
    // A playable input is appended at weight 1: the held pose plays, and
    // its motion set with it.
    EXPECT_EQ(Shape(), "mixer[mixer[snapshot 1] 1]");
    EXPECT_EQ(Memory().m_MotionSetAutoWeightArray[0], 1.0f);
    auto* state = static_cast<AnimationPlayable*>(StateAt(0));
    auto* snapshot = dynamic_cast<AnimationPoseSnapshotPlayable*>(state->GetAnimationInput(0));
    ASSERT_NE(snapshot, nullptr);
    EXPECT_TRUE(snapshot->IsCapturePending());
}
// The graph the step keeps is the graph that evaluates: A (value 4) fading
// into B (value 8), bound again whenever the step connected new nodes.
TEST_F(StateMachinePlayablesTest, TheStateGraphEvaluatesTheCrossFadeOfItsClips)
{
    // Clips of constant curves; one float value bound to each clip's curve.
    int16_t curve[1] = {0};
    ClipBindingEntry entries[2] = {};
    const float values[2] = {4.0f, 8.0f};
    for (int i = 0; i < 2; ++i)
    {
        AnimationBlobAllocator blob;
        AnimationClip* clip = m_Clips.m_Table[size_t(i)];
        ClipMuscleConstant* constant = BuildMuscleConstant(blob, BuildClip(blob, {}, 0, {}, 0.0f, 0.0f, {values[i]}));
        // The replacement constant has to keep the clip's length, since the fade is a fraction of
        // it. Otherwise the shapes and weights expected below would change.
        constant->m_StopTime = clip->GetMuscleClip()->m_StopTime;
        clip->SetMuscleClip(constant);
        entries[i].clip = clip;
        entries[i].floats = curve;
    }
    ControllerBindingConstant set{};
    set.clipCount = 2;
    set.clips = entries;
    set.floatCount = 1;
    ValueArrayConstant* layout = CreateValueArrayConstant(kFloatType, 1, m_Heap);
    ValueArray* defaults = CreateValueArray(*layout, m_Heap);
    AnimatorEvaluationContext context;
    context.m_ValueConstant = layout;
    context.m_DefaultValues = defaults;
    context.m_AnimationSet = &set;
    PlayableOutput* out = CreatePlayableOutput(*layout, false, false, true, m_Heap);
    AnimationPlayableEvaluationInput input;
    auto evaluate = [&]()
    {
        // New nodes have no bindings yet, so they must get them before the graph is prepared and
        // evaluated. Skipping this when nothing changed is what a real evaluation would do too,
        // and the check after preparing confirms the mark is gone.
        if (m_Mixer->HasInputsChanged())
            m_Mixer->AllocateBindingsRecursive(context);
        m_Mixer->PrepareEvaluation(context, *out);
        EXPECT_FALSE(m_Mixer->HasInputsChanged());
        m_Mixer->Evaluate(context, input, *out);
        return out->m_ValueArray->m_FloatValues[0];
    };

    State(0, {On(kGo, 1)}, 1);
    State(1, {}, 2);
    Build();
    Step();
    EXPECT_FLOAT_EQ(evaluate(), 4.0f);
    SetBool(kGo, true);
    Step();
    // The step that started the transition connected B's nodes, so the graph asks to be bound
    // again. It is not evaluated here, and the next step must not lose the mark, or B would run
    // unbound.
    EXPECT_TRUE(m_Mixer->HasInputsChanged());
    Step();
    ASSERT_EQ(Shape(), "mixer[mixer[clip:A 1] 0.6, mixer[clip:B 1] 0.4]");
    // 0.6 of 4 plus 0.4 of 8 is 5.6.
    EXPECT_NEAR(evaluate(), 0.6f * 4.0f + 0.4f * 8.0f, 1e-5f);
    // Three steps: the first takes the fade to 0.8, the second completes it and the third swaps B
    // to input 0.
    Step();
    Step();
    Step();
    ASSERT_EQ(Shape(), "mixer[mixer[clip:B 1] 1, empty 1]");
    EXPECT_FLOAT_EQ(evaluate(), 8.0f);

    // The output and the default values were made from the layout, so the layout is destroyed
    // last.
    DestroyPlayableOutput(out, m_Heap);
    DestroyValueArray(defaults, m_Heap);
    DestroyValueArrayConstant(layout, m_Heap);
}
} // namespace state_machine_playables_tests
