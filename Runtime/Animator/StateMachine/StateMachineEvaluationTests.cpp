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
// controller playable steps it (triggers cleared after the step). The fake
// records every node operation and can destroy the graph at any of them;
// the step over the real playables is tested with the playables.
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
    // One tree (or none) per motion set.
    StateConstant* StateOfSets(std::vector<BlendTreeConstant*> trees, std::vector<TransitionConstant*> transitions,
                               uint32_t name)
    {
        StateConstant* s = CreateStateConstant(transitions.data(), uint32_t(transitions.size()), 1.0f, kSpeedParam,
                                               true, true, false, 0, 0.0f, 0, trees.data(), uint32_t(trees.size()),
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
               uint32_t defaultState = 0, uint32_t motionSets = 1)
    {
        m_Machine = CreateStateMachineConstant(m_States.data(), uint32_t(m_States.size()), defaultState,
                                               anyStates.data(), uint32_t(anyStates.size()), selectors.data(),
                                               uint32_t(selectors.size()), motionSets, m_Heap);
        m_Layer = CreateLayerConstant(0, 0, m_Heap);
        m_Controller = CreateControllerConstant(1, &m_Layer, 1, &m_Machine, m_Parameters.constant,
                                                m_Parameters.values, m_Heap);
        m_Input = CreateControllerInput(*m_Controller, m_Heap);
        m_Memory = CreateControllerMemory(*m_Controller, m_Heap);
        m_Workspace = CreateControllerWorkspace(*m_Controller, m_Heap);
        m_Graph = std::make_unique<FakePlayableGraph>();
        m_Mixer = m_Graph->NewMixer();
        m_Mixers[0] = m_Mixer;
        m_Mixers[1] = m_Graph->NewMixer();
        Output().m_MotionSetMixers = m_Mixers;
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
    StatePlayable* m_Mixers[2] = {};
    float m_Timing[2] = {1.0f, 0.5f};
    int m_Steps = 0;
    bool m_Stopped = false;
};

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

TEST_F(StateMachineStepTest, AMachineWithoutStatesTouchesNothing)
{
    Build();
    Memory().m_MotionSetAutoWeightArray[0] = 0.5f;
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(Memory().m_MotionSetAutoWeightArray[0], 0.0f);
    EXPECT_EQ(m_Mixer->GetInputCount(), 0);
}
} // namespace
