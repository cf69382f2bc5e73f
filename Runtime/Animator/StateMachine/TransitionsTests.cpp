/*
 * Checks transition firing and selector resolution by calling the functions directly on hand-made
 * records, without a full state machine step. The fixture wires one workspace, input, memory and
 * goto request to a small parameter set and a fake graph that records messages and can destroy
 * itself. RunList sends a list through EvaluateTransitionList, and the tests then read what was
 * left in memory, request, output and consumed marks. That state carries over between calls within
 * a test, so some tests reset the memory to be idle again.
 */
#include "Runtime/Animator/StateMachine/Transitions.h"

#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Tests/Support/Animator/FakePlayableGraph.h"

#include <gtest/gtest.h>

namespace
{
using namespace animator;
using namespace animator::testing;

// Parameter IDs. The condition table uses 99 as one that does not exist.
enum : uint32_t
{
    kSpeed = 1,
    kCount = 2,
    kFlag = 3,
    kJump = 4,
    kOther = 5,
};

class TransitionsTest : public ::testing::Test
{
protected:
    TransitionsTest()
        : m_Parameters(m_Blob, {{kSpeed, kFloatType},
                                {kCount, kIntType},
                                {kFlag, kBoolType},
                                {kJump, kTriggerType},
                                {kOther, kTriggerType}})
    {
        m_Workspace.m_ValueConstant = m_Parameters.constant;
        m_Workspace.m_TriggerConsumed = m_Consumed;
        // One mark for each of kFlag, kJump and kOther: bools and triggers share an index range,
        // so the plain bool counts too.
        m_Workspace.m_TriggerConsumedCount = 3;
        m_Input.m_Values = m_Parameters.values;
        m_Input.m_GotoStateRequest = &m_Request;
        m_Input.m_LivenessSink = &m_Graph;
        // A value other than 0 lets the selector test see that the layer index reaches the
        // message.
        m_Input.m_LayerIndex = 2;
        m_Input.m_NodeAllocator = &m_Graph;
        // Makes the step from overshoot to time visible: 0.1 of this state becomes 0.2. Resetting
        // m_Memory drops this value.
        m_Memory.m_CurrentStateDuration = 2.0f;
    }
    // Two states and the given selectors.
    StateMachineConstant* Machine(std::vector<SelectorStateConstant*> selectors = {})
    {
        StateMachineConstant* m = NewIn<StateMachineConstant>(m_Blob);
        PointersIn(m_Blob, m->m_StateConstantArray, m->m_StateConstantCount,
                   std::vector<StateConstant*>{NewIn<StateConstant>(m_Blob), NewIn<StateConstant>(m_Blob)});
        PointersIn(m_Blob, m->m_SelectorStateConstantArray, m->m_SelectorStateConstantCount, selectors);
        return m;
    }
    // The source state is always 0. A call that starts a transition leaves m_InTransition set, so
    // the next call counts as an interruption unless m_Memory is reset.
    bool RunList(const StateMachineConstant& machine, const std::vector<TransitionConstant*>& transitions,
                 float previous = 0.0f, float current = 0.1f)
    {
        std::vector<OffsetPtr<TransitionConstant>> list(transitions.size());
        for (size_t i = 0; i < list.size(); ++i)
            list[i].Set(transitions[i]);
        // The window takes the current time before the previous one, the reverse of this
        // function's parameters.
        ExitTimeWindow window{m_Parameters.values, current, previous};
        return EvaluateTransitionList(list.data(), uint32_t(list.size()), window, m_Result, m_Parameters.constant,
                                      machine, m_Input, m_Output, m_Memory, m_Workspace, 0);
    }

    // Comes first because m_Parameters is constructed from it.
    AnimationBlobAllocator m_Blob;
    Parameters m_Parameters;
    FakePlayableGraph m_Graph;
    uint8_t m_Consumed[3] = {};
    StateMachineWorkspace m_Workspace;
    StateMachineInput m_Input;
    StateMachineOutput m_Output;
    StateMachineMemory m_Memory;
    GotoStateRequest m_Request;
    TransitionResult m_Result;
};

// Each row is one mode against one parameter. kJump is left unset, so mode 1 fails on it and mode
// 2 passes.
TEST_F(TransitionsTest, ConditionsTestTheirParameterByModeAndType)
{
    m_Parameters.SetFloat(kSpeed, 0.5f);
    m_Parameters.SetInt(kCount, 3);
    m_Parameters.SetBool(kFlag, true);
    struct Case
    {
        uint32_t mode, parameter;
        float threshold;
        bool expected;
    };
    // The less obvious rows: a bool fails numeric modes even against -1, a float fails mode 6 at
    // exactly its own value, and with a NaN threshold only "not equal" passes. Modes 0, 5 and 8
    // and the unknown parameter 99 fail.
    const Case cases[] = {
        {1, kFlag, 0, true},      {2, kFlag, 0, false},     {1, kJump, 0, false},     {2, kJump, 0, true},
        {3, kFlag, -1, false},    {3, kSpeed, 0.25f, true}, {3, kSpeed, 0.5f, false}, {4, kSpeed, 0.75f, true},
        {6, kSpeed, 0.5f, false}, {1, kSpeed, 0, false},    {3, kCount, 2.5f, true},  {4, kCount, 2.5f, false},
        {6, kCount, 3, true},     {7, kCount, 3, false},    {7, kCount, NAN, true},   {3, kCount, NAN, false},
        {5, kFlag, 0, false},     {8, kFlag, 0, false},     {0, kFlag, 0, false},     {1, 99, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvaluateCondition(*Condition(m_Blob, c.mode, c.parameter, c.threshold), m_Parameters.constant,
                                    m_Parameters.values),
                  c.expected)
            << "mode " << c.mode << " parameter " << c.parameter << " threshold " << c.threshold;
}

// The same result object serves every row, so this also relies on EvaluateTransition resetting the
// overshoot when it does not fire.
TEST_F(TransitionsTest, ExitTimesFireInTheirWindowWithTheOvershoot)
{
    struct Case
    {
        float exitTime, previous, current;
        bool fired;
        float overshoot;
    };
    // For 0.5 with 1.4 to 1.6 the fractions are 0.4 and 0.6, so it fires 0.1 late. The last row
    // starts exactly on its exit time and misses, because the window excludes its start.
    const Case cases[] = {
        {1.0f, 0.95f, 1.05f, true, 0.05f}, // (-0.05, 0.05] misses, (0.95, 1.05] hits
        {0.5f, 0.2f, 0.5f, true, 0.0f},    {0.5f, 0.2f, 0.49f, false, 0.0f},
        {0.5f, 1.4f, 1.6f, true, 0.1f},                                     // every cycle of a looping state
        {0.25f, 0.9f, 1.3f, true, 0.05f},                                   // across the wrap
        {2.5f, 2.4f, 2.6f, true, 0.1f},    {2.5f, 3.4f, 3.6f, false, 0.0f}, // once only
        {2.5f, 2.5f, 2.6f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        TransitionSpec spec;
        spec.hasExitTime = true;
        spec.exitTime = c.exitTime;
        EvaluateTransition(*Transition(m_Blob, spec), {m_Parameters.values, c.current, c.previous}, m_Result,
                           m_Parameters.constant);
        EXPECT_EQ(m_Result.m_Fired, c.fired) << c.exitTime << " " << c.previous << " -> " << c.current;
        // The overshoot comes from subtracting fractions in float, so it is compared with a
        // tolerance.
        EXPECT_NEAR(m_Result.m_Overshoot, c.overshoot, 1e-5f) << c.exitTime << " " << c.previous;
    }
    // Neither exit time nor conditions: never.
    EvaluateTransition(*Transition(m_Blob, {}), {m_Parameters.values, 5.0f, 0.0f}, m_Result, m_Parameters.constant);
    EXPECT_FALSE(m_Result.m_Fired);
    // An exit time and a failing condition: not fired.
    TransitionSpec gated;
    gated.hasExitTime = true;
    gated.exitTime = 0.5f;
    gated.conditions = {Condition(m_Blob, 1, kFlag)};
    // The window does contain 0.5; only the unset kFlag holds the transition back.
    EvaluateTransition(*Transition(m_Blob, gated), {m_Parameters.values, 0.6f, 0.4f}, m_Result, m_Parameters.constant);
    EXPECT_FALSE(m_Result.m_Fired);
}

// Runs a blocked transition alone, then ahead of one that fires without consuming, then ahead of
// one that consumes.
TEST_F(TransitionsTest, ATriggerIsConsumedOnlyByTheTransitionThatFires)
{
    StateMachineConstant* machine = Machine();
    m_Parameters.SetBool(kJump, true);
    TransitionSpec blocked;
    blocked.destination = 1;
    // The trigger condition passes and the speed condition does not, so a mark made while
    // conditions are still being tested would show up here.
    blocked.conditions = {Condition(m_Blob, 1, kJump), Condition(m_Blob, 3, kSpeed, 10.0f)};
    TransitionSpec notIf;
    notIf.destination = 1;
    // kOther is unset, so this condition passes.
    notIf.conditions = {Condition(m_Blob, 2, kOther)};
    // Nothing fires: nothing consumed.
    EXPECT_FALSE(RunList(*machine, {Transition(m_Blob, blocked)}));
    EXPECT_EQ(m_Consumed[0], 0);
    // Mode 2 fires but consumes nothing.
    EXPECT_TRUE(RunList(*machine, {Transition(m_Blob, blocked), Transition(m_Blob, notIf)}));
    EXPECT_EQ(m_Consumed[0] + m_Consumed[1] + m_Consumed[2], 0);
    // The position in the list, where the blocked transition is 0.
    EXPECT_EQ(m_Memory.m_TransitionIndex, 1);

    // Back to idle after the start above, so the next run is not an interruption. The marks need
    // no reset, as none was made.
    m_Memory = StateMachineMemory();
    TransitionSpec fires;
    fires.destination = 1;
    fires.conditions = {Condition(m_Blob, 1, kJump)};
    EXPECT_TRUE(RunList(*machine, {Transition(m_Blob, blocked), Transition(m_Blob, fires)}));
    const uint32_t slot = m_Parameters.Find(kJump).m_Index;
    EXPECT_EQ(m_Consumed[slot], 1);
    EXPECT_TRUE(m_Parameters.GetBool(kJump)); // cleared later by the controller
}

// Follows one start through memory, request, output and result.
TEST_F(TransitionsTest, AFiredTransitionStartsWithItsFieldsAndTheDestinationOffset)
{
    StateMachineConstant* machine = Machine();
    TransitionSpec spec;
    spec.destination = 1;
    spec.hasExitTime = true;
    spec.exitTime = 0.5f;
    spec.duration = 0.3f;
    spec.offset = 0.2f;
    spec.fixed = true;
    // A leftover ID, to show that the start replaces it with 0.
    m_Request.m_StateID = 77;
    // The first entry has neither conditions nor exit time and cannot fire, so the second one
    // starts, at index 1. Exit 0.5 in the window 0.4 to 0.6 leaves an overshoot of 0.1.
    ASSERT_TRUE(RunList(*machine, {Transition(m_Blob, {}), Transition(m_Blob, spec)}, 0.4f, 0.6f));
    EXPECT_TRUE(m_Memory.m_InTransition);
    EXPECT_FALSE(m_Memory.m_InInterruptedTransition);
    EXPECT_EQ(m_Memory.m_NextStateIndex, 1u);
    EXPECT_EQ(m_Memory.m_TransitionIndex, 1);
    EXPECT_EQ(m_Memory.m_TransitionSourceStateIndex, 0);
    // Just the base value, since the destination is a state and no selector adds a bit.
    EXPECT_EQ(m_Memory.m_TransitionType, 1u);
    EXPECT_FLOAT_EQ(m_Memory.m_TransitionDuration, 0.3f);
    EXPECT_FLOAT_EQ(m_Memory.m_TransitionOffset, 0.2f);
    // The exit time, not the 0.6 at which the update ended.
    EXPECT_FLOAT_EQ(m_Memory.m_TransitionStartTime, 0.5f);
    EXPECT_TRUE(m_Memory.m_FixedTransition);
    EXPECT_TRUE(m_Memory.m_ActiveGotoState);
    EXPECT_EQ(m_Request.m_StateID, 0);
    EXPECT_FLOAT_EQ(m_Request.m_NormalizedOffset, 0.2f);
    // Overshoot 0.1 times the state duration of 2 set in the constructor.
    EXPECT_NEAR(m_Request.m_TimeOffset, 0.1f * 2.0f, 1e-5f);
    EXPECT_EQ(m_Output.m_NextStateMessageMask, 25);
    EXPECT_NEAR(m_Result.m_Overshoot, 0.1f, 1e-5f);
}

// The fresh memory has state 0 as current, so destination 0 is a transition to itself.
TEST_F(TransitionsTest, ATransitionToItsOwnStateNeedsTheFlagWhileIdle)
{
    StateMachineConstant* machine = Machine();
    TransitionSpec self;
    self.destination = 0;
    self.conditions = {Condition(m_Blob, 1, kFlag)};
    m_Parameters.SetBool(kFlag, true);
    EXPECT_FALSE(RunList(*machine, {Transition(m_Blob, self)}));
    // Within a transition the self check is skipped, so the same record now fires and is noted as
    // an interruption.
    m_Memory.m_InTransition = true;
    EXPECT_TRUE(RunList(*machine, {Transition(m_Blob, self)}));
    EXPECT_TRUE(m_Memory.m_InInterruptedTransition);
    // Idle again, so this time it is the flag on the transition that lets it fire.
    m_Memory = StateMachineMemory();
    self.toSelf = true;
    EXPECT_TRUE(RunList(*machine, {Transition(m_Blob, self)}));
}

// Follows the same two selectors with different parameter values, so each call shows another way
// for the chain to end.
TEST_F(TransitionsTest, SelectorsLeadToAStateSendTheirMessagesAndEndInStateZero)
{
    m_Parameters.SetBool(kFlag, true);
    m_Parameters.SetBool(kJump, true);
    // 30000: entry -> 30001 when jump; 30001: exit -> state 1 when flag is off, else nothing.
    SelectorStateConstant* entry = Selector(m_Blob, true, 500, {{30001, {Condition(m_Blob, 1, kJump)}}});
    SelectorStateConstant* exit = Selector(m_Blob, false, 600, {{1, {Condition(m_Blob, 2, kFlag)}}});
    StateMachineConstant* machine = Machine({entry, exit});
    // kJump leads from the entry to the exit selector, where kFlag is on and the only transition
    // fails, so the result is state 0.
    EXPECT_EQ(ResolveDestinationState(*machine, m_Parameters.constant, m_Parameters.values, 30000, m_Input, m_Memory,
                                      m_Workspace),
              0u);
    // Entry 2 and exit 4 together. The 1 is missing because EvaluateTransitionList adds it, and
    // the resolver is called directly here.
    EXPECT_EQ(m_Memory.m_TransitionType, 6u);
    ASSERT_EQ(m_Graph.m_Messages.size(), 2u);
    EXPECT_EQ(m_Graph.m_Messages[0].fullPathID, 500u);
    EXPECT_EQ(m_Graph.m_Messages[0].mask, 32);
    EXPECT_EQ(m_Graph.m_Messages[0].layer, 2);
    EXPECT_EQ(m_Graph.m_Messages[1].mask, 64);
    // Consumed at the first selector, even though the chain found no state after it.
    EXPECT_EQ(m_Consumed[m_Parameters.Find(kJump).m_Index], 1);

    // The exit selector's transition now passes. kJump still leads there, since consuming only
    // marked it and left its value set.
    m_Parameters.SetBool(kFlag, false);
    EXPECT_EQ(ResolveDestinationState(*machine, m_Parameters.constant, m_Parameters.values, 30000, m_Input, m_Memory,
                                      m_Workspace),
              1u);
    EXPECT_EQ(ResolveDestinationState(*machine, m_Parameters.constant, m_Parameters.values, 0xFFFFFFFFu, m_Input,
                                      m_Memory, m_Workspace),
              0u);
    // Without wanting messages none is sent.
    m_Graph.m_Messages.clear();
    m_Graph.m_WantsMessages = false;
    // The same route as before and the same state: the messages do not affect which transitions
    // are taken.
    EXPECT_EQ(ResolveDestinationState(*machine, m_Parameters.constant, m_Parameters.values, 30000, m_Input, m_Memory,
                                      m_Workspace),
              1u);
    EXPECT_TRUE(m_Graph.m_Messages.empty());
}

// Neither transition has conditions, so both always pass and lead back to each other. Only the
// step limit, the selector count of 2, ends the loop.
TEST_F(TransitionsTest, ASelectorCycleEndsInStateZero)
{
    SelectorStateConstant* a = Selector(m_Blob, true, 1, {{30001, {}}});
    SelectorStateConstant* b = Selector(m_Blob, false, 2, {{30000, {}}});
    StateMachineConstant* machine = Machine({a, b});
    EXPECT_EQ(ResolveDestinationState(*machine, m_Parameters.constant, m_Parameters.values, 30000, m_Input, m_Memory,
                                      m_Workspace),
              0u);
    EXPECT_EQ(m_Graph.m_Messages.size(), 2u); // each selector visited once
}

// The entry selector's message destroys the graph in the middle of a start, after the transition
// has fired but before its fields are written.
TEST_F(TransitionsTest, AMessageThatDestroysTheGraphStopsTheStart)
{
    SelectorStateConstant* entry = Selector(m_Blob, true, 500, {{1, {}}});
    StateMachineConstant* machine = Machine({entry});
    m_Graph.m_DestroyOnMessage = true;
    TransitionSpec spec;
    spec.destination = 30000;
    // kFlag is unset, so the transition fires and the selector is reached.
    spec.conditions = {Condition(m_Blob, 2, kFlag)};
    EXPECT_FALSE(RunList(*machine, {Transition(m_Blob, spec)}));
    EXPECT_EQ(m_Memory.m_TransitionIndex, -1); // left as far as it got
    // The output was not touched either: a completed start would have written 25.
    EXPECT_EQ(m_Output.m_NextStateMessageMask, 128);
    EXPECT_EQ(m_Graph.m_Messages.size(), 1u);
    // Counts uses of the fake graph after it was destroyed, so no further message or node call may
    // follow.
    EXPECT_EQ(m_Graph.m_TouchedAfterDestroy, 0);
}
} // namespace
