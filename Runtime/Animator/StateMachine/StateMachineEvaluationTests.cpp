#include "Runtime/Animator/StateMachine/StateMachineEvaluation.h"

#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Tests/Support/Animator/FakePlayableGraph.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using namespace animator;
using namespace animator::testing;
using Log = std::vector<std::string>;

enum : uint32_t
{
    kGo = 101,
    kAny = 102,
    kFromCurrent = 103,
    kFromNext = 104,
    kSpeedParam = 105,
    kX = 106,
    kMirrorParam = 107,
    kCycleParam = 108,
};

// A controller of one layer over one state machine with one motion set,
// made with the record builders, stepped over the fake graph the way the
// controller playable steps it (triggers cleared after the step).
class StateMachineStepTest : public ::testing::Test
{
protected:
    StateMachineStepTest()
        : m_Build(m_Blob),
          m_Parameters(m_Blob, {{kGo, kTriggerType}, {kAny, kBoolType}, {kFromCurrent, kBoolType},
                                {kFromNext, kBoolType}, {kSpeedParam, kFloatType}, {kX, kFloatType},
                                {kMirrorParam, kBoolType}, {kCycleParam, kFloatType}})
    {
        m_Clips.Make("A", 1.0f);
        m_Clips.Make("B", 2.0f);
        m_Clips.Make("C", 1.0f);
        m_Parameters.SetFloat(kSpeedParam, 1.0f);
    }
    ~StateMachineStepTest() override
    {
        Release();
        EXPECT_EQ(m_Heap.Held(), 0u);
    }
    void Release()
    {
        DestroyControllerInput(m_Input, m_Heap);
        DestroyControllerMemory(m_Memory, m_Heap);
        DestroyControllerWorkspace(m_Workspace, m_Heap);
        DestroyControllerConstant(m_Controller, m_Heap);
        DestroyStateMachineConstant(m_Machine, m_Heap);
        m_Heap.Deallocate(m_Layer);
        for (StateConstant* s : m_States)
            DestroyStateConstant(s, m_Heap);
        for (BlendTreeConstant* t : m_Trees)
            DestroySingleClipBlendTree(t, m_Heap);
        m_States.clear();
        m_Trees.clear();
        m_Input = nullptr;
        m_Memory = nullptr;
        m_Workspace = nullptr;
        m_Controller = nullptr;
        m_Machine = nullptr;
        m_Layer = nullptr;
    }
    // A state playing clip `clip` (or the given tree); IDs name, 1000 +
    // name (path), 2000 + name (full path).
    StateConstant* State(uint32_t clip, std::vector<TransitionConstant*> transitions, uint32_t name,
                         BlendTreeConstant* tree = nullptr, float speed = 1.0f, bool writeDefaults = true,
                         bool mirror = false)
    {
        if (!tree && clip != 0xFFFFFFFFu)
        {
            tree = CreateSingleClipBlendTree(clip, m_Heap);
            m_Trees.push_back(tree);
        }
        StateConstant* s = CreateStateConstant(transitions.data(), uint32_t(transitions.size()), speed, kSpeedParam,
                                               true, writeDefaults, mirror, kMirrorParam, 0.0f, kCycleParam, &tree, 1,
                                               name, 1000 + name, 2000 + name, 0, true, m_Heap);
        m_States.push_back(s);
        return s;
    }
    TransitionConstant* On(uint32_t parameter, uint32_t destination, int32_t source = 0, float duration = 0.25f,
                           bool ordered = true)
    {
        TransitionSpec spec;
        spec.destination = destination;
        spec.conditions = {Condition(m_Blob, 1, parameter)};
        spec.duration = duration;
        spec.interruptionSource = source;
        spec.ordered = ordered;
        return Transition(m_Blob, spec);
    }
    void Build(std::vector<TransitionConstant*> anyStates = {}, std::vector<SelectorStateConstant*> selectors = {},
               uint32_t defaultState = 0)
    {
        m_Machine = CreateStateMachineConstant(m_States.data(), uint32_t(m_States.size()), defaultState,
                                               anyStates.data(), uint32_t(anyStates.size()), selectors.data(),
                                               uint32_t(selectors.size()), 1, m_Heap);
        m_Layer = CreateLayerConstant(0, 0, m_Heap);
        m_Controller = CreateControllerConstant(1, &m_Layer, 1, &m_Machine, m_Parameters.constant,
                                                m_Parameters.values, m_Heap);
        m_Input = CreateControllerInput(*m_Controller, m_Heap);
        m_Memory = CreateControllerMemory(*m_Controller, m_Heap);
        m_Workspace = CreateControllerWorkspace(*m_Controller, m_Heap);
        m_Graph = std::make_unique<FakePlayableGraph>();
        m_Mixer = m_Graph->NewMixer();
        Output().m_MotionSetMixers = &m_Mixer;
        StateMachineWorkspace& w = *m_Workspace->m_StateMachineWorkspaces[0];
        w.m_ValueConstant = m_Controller->m_Values.Get();
        w.m_TriggerConsumed = m_Workspace->m_TriggerConsumed;
        w.m_TriggerConsumedCount = 5;
        m_Steps = 0;
    }
    StateMachineMemory& Memory() { return *m_Memory->m_StateMachineMemory[0]; }
    StateMachineOutput& Output() { return *m_Workspace->m_StateMachineOutputs[0]; }
    ValueArray& Values() { return *m_Memory->m_Values; }
    void SetBool(uint32_t id, bool v) { Values().m_BoolValues[m_Parameters.Find(id).m_Index] = v; }
    bool GetBool(uint32_t id) { return Values().m_BoolValues[m_Parameters.Find(id).m_Index]; }
    void SetFloat(uint32_t id, float v) { Values().m_FloatValues[m_Parameters.Find(id).m_Index] = v; }
    StateMachineInput MakeInput(float dt)
    {
        StateMachineInput input;
        input.m_DeltaTime = dt;
        input.m_ClipTable = m_Clips.Table();
        input.m_Speed = 1.0f;
        input.m_Values = m_Memory->m_Values.Get();
        input.m_MotionSetTimingWeightArray = m_Timing;
        input.m_GotoStateRequest = &m_Input->m_GotoStateRequests[0];
        input.m_FirstEval = m_Steps == 0 ? 1 : 0;
        input.m_LivenessSink = m_Graph.get();
        input.m_LayerIndex = 0;
        input.m_NodeAllocator = m_Graph.get();
        return input;
    }
    // One update; the operations it made on the graph.
    Log Step(float dt = 0.1f)
    {
        for (uint32_t i = 0; i < 5; ++i)
            m_Workspace->m_TriggerConsumed[i] = 0;
        StateMachineInput input = MakeInput(dt);
        EvaluateStateMachine(*m_Machine, input, Output(), Memory(), *m_Workspace->m_StateMachineWorkspaces[0]);
        m_Stopped = IsStateMachineStopped(input);
        for (uint32_t i = 0; i < 5; ++i)
            if (m_Workspace->m_TriggerConsumed[i])
                Values().m_BoolValues[i] = false;
        ++m_Steps;
        return m_Graph->TakeLog();
    }
    std::string Shape() { return m_Graph->Describe(m_Mixer); }
    StatePlayable* StateAt(int32_t input) { return m_Mixer->GetInput(input); }
    StateClipPlayableData& ClipAt(int32_t input, int32_t clip = 0)
    {
        return *StateAt(input)->GetInput(clip)->GetClipData();
    }

    AnimationBlobAllocator m_Blob;
    CountingAllocator m_Heap;
    TreeBuilder m_Build;
    Parameters m_Parameters;
    TestClips m_Clips;
    std::vector<StateConstant*> m_States;
    std::vector<BlendTreeConstant*> m_Trees;
    StateMachineConstant* m_Machine = nullptr;
    LayerConstant* m_Layer = nullptr;
    ControllerConstant* m_Controller = nullptr;
    ControllerInput* m_Input = nullptr;
    ControllerMemory* m_Memory = nullptr;
    ControllerWorkspace* m_Workspace = nullptr;
    std::unique_ptr<FakePlayableGraph> m_Graph;
    StatePlayable* m_Mixer = nullptr;
    float m_Timing[1] = {1.0f};
    int m_Steps = 0;
    bool m_Stopped = false;
};

TEST_F(StateMachineStepTest, TheFirstStepBuildsTheCurrentStateAndMarksItsEntry)
{
    State(0, {On(kGo, 1)}, 1);
    State(1, {}, 2);
    Build();
    EXPECT_EQ(Step(), (Log{"connect clip:A -> mixer[0]", "connect mixer -> mixer[0]"}));
    EXPECT_EQ(Shape(), "mixer[mixer[clip:A 1] 1]");
    EXPECT_EQ(ClipAt(0).m_MessageMask, 25);
    EXPECT_EQ(Output().m_CurrentStateMessageMask, 25);
    EXPECT_FLOAT_EQ(ClipAt(0).m_LocalTime, 0.1f);
    EXPECT_FLOAT_EQ(ClipAt(0).m_PreviousLocalTime, 0.0f);
    EXPECT_EQ(ClipAt(0).m_StateFullPathID, 2001u);
    EXPECT_EQ(ClipAt(0).m_StateMachineMemory, &Memory());
    EXPECT_EQ(Memory().m_MotionSetAutoWeightArray[0], 1.0f);
    EXPECT_TRUE(Output().m_IKOnFeet);
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(ClipAt(0).m_MessageMask, 28);
    EXPECT_EQ(Output().m_CurrentStateMessageMask, 28);
    EXPECT_FLOAT_EQ(Memory().m_CurrentStatePreviousTime, 0.2f);
}

TEST_F(StateMachineStepTest, ATriggeredTransitionCrossFadesCompletesAndSwapsOnTheNextStep)
{
    State(0, {On(kGo, 1)}, 1);
    State(1, {}, 2);
    Build();
    Step();
    SetBool(kGo, true);
    EXPECT_EQ(Step(), (Log{"connect clip:B -> mixer[0]", "connect mixer -> mixer[1]"}));
    EXPECT_FALSE(GetBool(kGo)); // consumed
    EXPECT_EQ(Shape(), "mixer[mixer[clip:A 1] 1, mixer[clip:B 1] 0]");
    EXPECT_EQ(Output().m_NextStateMessageMask, 25);
    EXPECT_EQ(ClipAt(1).m_MessageMask, 25);
    EXPECT_FLOAT_EQ(ClipAt(1).m_NormalizedTime, 0.0f);
    // A lasts 1 s, the fade 0.25 of it: 0.4 per 0.1 s.
    for (const char* shape : {"mixer[mixer[clip:A 1] 0.6, mixer[clip:B 1] 0.4]",
                              "mixer[mixer[clip:A 1] 0.2, mixer[clip:B 1] 0.8]"})
    {
        EXPECT_EQ(Step(), Log{});
        EXPECT_EQ(Shape(), shape);
        EXPECT_EQ(ClipAt(1).m_MessageMask, 28);
    }
    EXPECT_FLOAT_EQ(ClipAt(1).m_NormalizedTime, 0.1f); // B lasts 2 s
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(Shape(), "mixer[mixer[clip:A 1] 0, mixer[clip:B 1] 1]");
    EXPECT_EQ(Output().m_CurrentStateMessageMask, 26);
    EXPECT_EQ(Memory().m_CurrentStateIndex, 1u);
    EXPECT_EQ(Memory().m_ExitStateIndex, 0u);
    EXPECT_FALSE(Memory().m_InTransition);
    EXPECT_TRUE(Memory().m_RuntimeFlag);
    EXPECT_EQ(Step(), (Log{"disconnect mixer[0] (mixer)", "release mixer", "disconnect mixer[1] (mixer)",
                           "connect mixer -> mixer[0]"}));
    EXPECT_EQ(Shape(), "mixer[mixer[clip:B 1] 1, empty 1]");
    EXPECT_FALSE(Memory().m_RuntimeFlag);
    EXPECT_FLOAT_EQ(Memory().m_CurrentStatePreviousTime, 0.2f);
}

TEST_F(StateMachineStepTest, AZeroDurationTransitionCompletesInTheStepThatStartsIt)
{
    State(0, {On(kGo, 1, 0, 0.0f)}, 1);
    State(1, {}, 2);
    Build();
    Step();
    SetBool(kGo, true);
    EXPECT_EQ(Step(), (Log{"connect clip:B -> mixer[0]", "connect mixer -> mixer[1]"}));
    EXPECT_EQ(Shape(), "mixer[mixer[clip:A 1] 0, mixer[clip:B 1] 1]");
    EXPECT_EQ(Memory().m_CurrentStateIndex, 1u);
    EXPECT_TRUE(Memory().m_RuntimeFlag);
    EXPECT_EQ(Step().size(), 4u);
    EXPECT_EQ(Shape(), "mixer[mixer[clip:B 1] 1, empty 1]");
}

TEST_F(StateMachineStepTest, AnExitTimeOfOneFiresWithItsOvershootCarriedIntoTheFadeAndTheNextState)
{
    TransitionSpec spec;
    spec.destination = 1;
    spec.hasExitTime = true;
    spec.exitTime = 1.0f;
    spec.duration = 0.5f;
    State(0, {Transition(m_Blob, spec)}, 1);
    State(1, {}, 2);
    Build();
    for (int i = 0; i < 3; ++i)
        Step(0.3f);
    EXPECT_FALSE(Memory().m_InTransition);
    Step(0.3f); // 0.9 -> 1.2: overshoot 0.2
    ASSERT_TRUE(Memory().m_InTransition);
    EXPECT_NEAR(Memory().m_TransitionTime, 0.2f / 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(Memory().m_TransitionStartTime, 1.0f);
    // 0.2 s past the exit (A lasts 1 s) is 0.1 of B's 2 s.
    EXPECT_NEAR(ClipAt(1).m_NormalizedTime, 0.1f, 1e-5f);
    EXPECT_NEAR(ClipAt(1).m_LocalTime, 0.2f, 1e-5f);
    EXPECT_EQ(m_Input->m_GotoStateRequests[0].m_TimeOffset, 0.0f);
    EXPECT_FALSE(Memory().m_ActiveGotoState);
}

struct InterruptionCase
{
    int32_t source;
    std::vector<uint32_t> flags;
    bool interrupted;
    int32_t newSource; // list of the interrupting transition
};

TEST_F(StateMachineStepTest, EachInterruptionSourceLetsItsListsInterrupt)
{
    const InterruptionCase cases[] = {
        {0, {kAny}, false, 0},
        {0, {kFromCurrent}, false, 0},
        {0, {kFromNext}, false, 0},
        {1, {kAny}, true, -1},
        {1, {kFromCurrent}, true, 0},
        {1, {kFromNext}, false, 0},
        {2, {kAny}, true, -1},
        {2, {kFromCurrent}, false, 0},
        {2, {kFromNext}, true, 1},
        {3, {kFromCurrent, kFromNext}, true, 0},
        {3, {kFromNext}, true, 1},
        {4, {kFromCurrent, kFromNext}, true, 1},
        {4, {kFromCurrent}, true, 0},
        {7, {kAny}, false, 0},
    };
    for (const InterruptionCase& c : cases)
    {
        Release();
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
        const Log log = Step();
        const std::string row = "source " + std::to_string(c.source) + " flag " + std::to_string(c.flags[0]);
        EXPECT_EQ(Output().m_Interrupted, c.interrupted) << row;
        EXPECT_TRUE(Memory().m_InTransition) << row;
        if (!c.interrupted)
        {
            EXPECT_EQ(log, Log{}) << row;
            EXPECT_EQ(Memory().m_NextStateIndex, 1u) << row;
            EXPECT_EQ(Shape(), "mixer[mixer[clip:A 1] 0.8, mixer[clip:B 1] 0.2]") << row;
            continue;
        }
        EXPECT_EQ(Memory().m_NextStateIndex, 2u) << row;
        EXPECT_EQ(Memory().m_TransitionSourceStateIndex, c.newSource) << row;
        EXPECT_TRUE(Memory().m_InInterruptedTransition) << row;
        EXPECT_EQ(log, (Log{"disconnect mixer[0] (mixer)", "release mixer", "connect snapshot -> mixer[0]",
                            "disconnect mixer[1] (mixer)", "release mixer", "connect clip:C -> mixer[0]",
                            "connect mixer -> mixer[1]"}))
            << row;
        EXPECT_EQ(Shape(), "mixer[snapshot 1, mixer[clip:C 1] 0]") << row;
        // The frozen pose stands in for the current state until the end.
        EXPECT_EQ(Step(), Log{}) << row;
        EXPECT_EQ(Shape(), "mixer[snapshot 0.6, mixer[clip:C 1] 0.4]") << row;
        EXPECT_EQ(Memory().m_MotionSetAutoWeightArray[0], 1.0f) << row;
    }
}

TEST_F(StateMachineStepTest, OrderedInterruptionLetsOnlyTransitionsRankedAboveTheActiveOne)
{
    struct Case
    {
        bool interrupterFirst;
        bool ordered;
        bool interrupted;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{false, false, true}})
    {
        Release();
        TransitionConstant* go = On(kGo, 1, 1, 0.5f, c.ordered);
        TransitionConstant* other = On(kFromCurrent, 2);
        State(0, c.interrupterFirst ? std::vector<TransitionConstant*>{other, go} : std::vector<TransitionConstant*>{go, other},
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

TEST_F(StateMachineStepTest, AGotoDuringATransitionFreezesThePoseAndCannotBeInterrupted)
{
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
    Memory().m_ActiveGotoState = true;
    EXPECT_EQ(Step(), (Log{"disconnect mixer[0] (mixer)", "release mixer", "connect snapshot -> mixer[0]",
                           "disconnect mixer[1] (mixer)", "release mixer", "connect clip:C -> mixer[0]",
                           "connect mixer -> mixer[1]"}));
    EXPECT_TRUE(Memory().m_InDynamicTransition);
    EXPECT_TRUE(Memory().m_InInterruptedTransition);
    EXPECT_FALSE(Memory().m_ActiveGotoState);
    EXPECT_EQ(Memory().m_NextStateIndex, 2u);
    EXPECT_TRUE(Output().m_Interrupted);
    EXPECT_FLOAT_EQ(ClipAt(1).m_NormalizedTime, 0.5f);
    // Fixed: 0.1 s of 0.2 s per step.
    EXPECT_NEAR(Memory().m_TransitionTime, 0.5f, 1e-5f);
    SetBool(kAny, true);
    SetBool(kFromCurrent, true);
    EXPECT_EQ(Step(), Log{});
    EXPECT_FALSE(Output().m_Interrupted);
    EXPECT_EQ(Memory().m_NextStateIndex, 2u);
    EXPECT_EQ(Memory().m_CurrentStateIndex, 2u); // completed: 0.5 + 0.5
    // A goto to a state that does not exist waits.
    request.m_StateID = 999;
    Memory().m_ActiveGotoState = true;
    SetBool(kAny, false);
    Step();
    EXPECT_TRUE(Memory().m_ActiveGotoState);
}

TEST_F(StateMachineStepTest, AMessageThatDestroysTheGraphStopsTheStepAtOnce)
{
    SelectorStateConstant* entry = Selector(m_Blob, true, 700, {{1, {}}});
    State(0, {On(kGo, 30000)}, 1);
    State(1, {}, 2);
    Build({}, {entry});
    Step();
    m_Graph->m_DestroyOnMessage = true;
    SetBool(kGo, true);
    Step();
    EXPECT_TRUE(m_Stopped);
    EXPECT_EQ(m_Graph->m_Messages.size(), 1u);
    EXPECT_EQ(m_Graph->m_Messages[0].mask, 32);
    EXPECT_EQ(m_Graph->m_TouchedAfterDestroy, 0);
    EXPECT_EQ(m_Graph->NodeCount(), 0u);
    EXPECT_EQ(Memory().m_TransitionIndex, -1);
}

TEST_F(StateMachineStepTest, AGraphDestroyedByAnyNodeOperationIsNotTouchedAgain)
{
    int stopped = 0;
    for (int n = 1; n <= 12; ++n)
    {
        Release();
        State(0, {On(kGo, 1, 1, 0.5f, false), On(kFromCurrent, 2)}, 1);
        State(1, {}, 2);
        State(2, {}, 3);
        Build();
        Step();
        SetBool(kGo, true);
        Step();
        SetBool(kFromCurrent, true);
        m_Graph->DestroyAtOperation(n);
        Step();
        EXPECT_EQ(m_Graph->m_TouchedAfterDestroy, 0) << n;
        stopped += m_Stopped ? 1 : 0;
    }
    // The interrupting step makes ten node operations (seven links and
    // three creations); a later count finds the graph whole.
    EXPECT_EQ(stopped, 10);
}

TEST_F(StateMachineStepTest, AnUnusableMachineStopsItsLayerWithOneError)
{
    struct Case
    {
        const char* what;
        uint32_t defaultState;
        uint32_t destination;
        uint32_t clip;
    };
    const Case cases[] = {{"default state", 5, 1, 0}, {"destination", 0, 7, 0}, {"selector", 0, 30002, 0},
                          {"clip", 0, 1, 9}};
    for (const Case& c : cases)
    {
        Release();
        State(c.clip, {On(kGo, c.destination)}, 1);
        State(1, {}, 2);
        Build({}, {}, c.defaultState);
        LogCapture log;
        EXPECT_EQ(Step(), Log{}) << c.what;
        Step();
        EXPECT_EQ(log.Count(), 1u) << c.what;
        EXPECT_TRUE(log.Contains("The state machine of layer 0")) << c.what;
        EXPECT_EQ(Memory().m_MotionSetAutoWeightArray[0], 0.0f) << c.what;
        EXPECT_EQ(m_Mixer->GetInputCount(), 0) << c.what;
    }
}

TEST_F(StateMachineStepTest, ALeafWithAnEmptyClipEntryKeepsTheLaterLeavesOnTheirClips)
{
    BlendTreeConstant* tree = m_Build.Tree({m_Build.Node1D(kX, {1, 2, 3}, {0, 1, 2}), m_Build.Leaf(0),
                                            m_Build.Leaf(1), m_Build.Leaf(2)});
    State(0, {}, 1, tree);
    Build();
    m_Clips.m_Table[1] = nullptr;
    SetFloat(kX, 2.0f);
    EXPECT_EQ(Step(), (Log{"connect clip:A -> mixer[0]", "connect clip:- -> mixer[1]", "connect clip:C -> mixer[2]",
                           "connect mixer -> mixer[0]"}));
    EXPECT_EQ(Shape(), "mixer[mixer[clip:A 0, clip:- 0, clip:C 1] 1]");
    EXPECT_EQ(ClipAt(0, 2).m_MessageMask, 25);
    EXPECT_EQ(ClipAt(0, 0).m_MessageMask, 128);
}

TEST_F(StateMachineStepTest, AMachineWithoutStatesTouchesNothing)
{
    Build();
    Memory().m_MotionSetAutoWeightArray[0] = 0.5f;
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(Memory().m_MotionSetAutoWeightArray[0], 0.0f);
    EXPECT_EQ(m_Mixer->GetInputCount(), 0);
}

TEST_F(StateMachineStepTest, SpeedMirrorAndCycleOffsetReachTheClips)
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
    EXPECT_FLOAT_EQ(Memory().m_CurrentStateDuration, 0.5f);
    EXPECT_TRUE(clip.m_Mirror);
    EXPECT_FLOAT_EQ(clip.m_CycleOffset, 1.5f); // 0.5 for the mirror, 1.7 used as 1
    EXPECT_EQ(clip.m_Loop, 1);
    // A negative speed parameter runs the state backwards; 0 holds it.
    SetFloat(kSpeedParam, -0.5f);
    Step();
    EXPECT_NEAR(Memory().m_CurrentStatePreviousTime, 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(Memory().m_CurrentStateSpeedModifier, -0.5f);
    SetFloat(kSpeedParam, 0.0f);
    Step();
    EXPECT_NEAR(Memory().m_CurrentStatePreviousTime, 0.1f, 1e-6f);
    EXPECT_TRUE(std::isinf(Memory().m_CurrentStateDuration));
}

TEST_F(StateMachineStepTest, AnEmptyStateThatKeepsItsValuesHoldsASnapshot)
{
    State(0xFFFFFFFFu, {}, 1, nullptr, 1.0f, false);
    Build();
    EXPECT_EQ(Step(), (Log{"connect mixer -> mixer[0]", "connect snapshot -> mixer[0]"}));
    EXPECT_EQ(Shape(), "mixer[mixer[snapshot 0] 1]");
    EXPECT_EQ(Memory().m_MotionSetAutoWeightArray[0], 0.0f);
}
} // namespace
