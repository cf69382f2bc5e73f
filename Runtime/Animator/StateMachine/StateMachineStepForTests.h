/*
 * Builds a small controller from hand-made states, runs single updates over it and checks at the
 * end that the counted heap holds nothing. A test makes its states and transitions first, then
 * calls Build, which turns them into constants, creates the controller's input, memory and
 * workspace, and wires the workspace to the fixture's mixers. From then on the setters, Step and
 * the accessors work on that live memory. States, trees and runtime records come from the counted
 * heap, while transitions and conditions are made in the blob allocator.
 */
#pragma once
// The state machine step fixture of the state machine tests: a controller
// of one layer over one state machine with one motion set, made with the
// record builders and stepped the way the controller playable steps it
// (triggers cleared after the step). The graph side is a mixin: it makes
// the two motion set mixers, is the step's node allocator and liveness
// sink, and releases what it made:
//   using Mixer = ...;                        the type m_Mixer points at
//   void CreateMixers(StatePlayable* (&)[2]);
//   void ReleaseMixers(StatePlayable* (&)[2]);
//   ControllerLivenessSink* Liveness();
//   StatePlayableAllocator* Nodes();
//   void ExpectNothingHeld();                 checked when the test ends

#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/StateMachine/StateMachineEvaluation.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Runtime/Animator/StateMachine/StatePlayables.h"

#include <gtest/gtest.h>

#include <vector>

namespace animator::testing
{
// IDs by which records and tests name the parameters. They are not slots: a value's place in its
// typed array comes from m_Parameters.Find.
enum : uint32_t
{
    kStepGo = 101,
    kStepAny = 102,
    kStepFromCurrent = 103,
    kStepFromNext = 104,
    kStepSpeedParam = 105,
    kStepX = 106,
    kStepMirrorParam = 107,
    kStepCycleParam = 108,
};

// Graph is a dependent base, so its functions are called through this->; without that the compiler
// would not look for them there.
template <class Graph> class StateMachineStepFixture : public ::testing::Test, protected Graph
{
protected:
    // Five of these parameters are bools or triggers, which share one value array. That is the 5
    // used in Build and Step, so another bool or trigger here has to raise it in both.
    StateMachineStepFixture()
        : m_Build(m_Blob), m_Parameters(m_Blob, {{kStepGo, kTriggerType},
                                                 {kStepAny, kBoolType},
                                                 {kStepFromCurrent, kBoolType},
                                                 {kStepFromNext, kBoolType},
                                                 {kStepSpeedParam, kFloatType},
                                                 {kStepX, kFloatType},
                                                 {kStepMirrorParam, kBoolType},
                                                 {kStepCycleParam, kFloatType}})
    {
        m_Clips.Make("A", 1.0f);
        m_Clips.Make("B", 2.0f);
        m_Clips.Make("C", 1.0f);
        // Both state builders name this parameter for the speed. It is set before Build because
        // the controller constant is made from these values.
        m_Parameters.SetFloat(kStepSpeedParam, 1.0f);
    }
    ~StateMachineStepFixture() override
    {
        // Runs while the Graph base still exists, so the mixin can release its nodes and then be
        // asked whether it holds any.
        Release();
        EXPECT_EQ(m_Heap.Held(), 0u);
        this->ExpectNothingHeld();
    }
    // A test may call this early. The lists are cleared and the pointers nulled so that the
    // destructor's second call does not destroy anything twice.
    void Release()
    {
        // Goes from users to what they use: mixers, then runtime blocks, then the controller, its
        // machine and layer, and last the states and trees they were built from.
        this->ReleaseMixers(m_Mixers);
        m_Mixer = nullptr;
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
        // A given tree wins over clip. With no tree and clip 0xFFFFFFFF the state gets a single
        // null tree entry, a state without motion.
        if (!tree && clip != 0xFFFFFFFFu)
        {
            tree = CreateSingleClipBlendTree(clip, m_Heap);
            // Only trees made here are recorded; one passed in by the test is not destroyed
            // through this list.
            m_Trees.push_back(tree);
        }
        StateConstant* s = CreateStateConstant(transitions.data(), uint32_t(transitions.size()), speed, kStepSpeedParam,
                                               true, writeDefaults, mirror, kStepMirrorParam, 0.0f, kStepCycleParam,
                                               &tree, 1, name, 1000 + name, 2000 + name, 0, true, m_Heap);
        // The order of these calls gives the state indices that transition destinations and
        // defaultState use: the first state made is 0.
        m_States.push_back(s);
        return s;
    }
    // One tree (or none) per motion set.
    StateConstant* StateOfSets(std::vector<BlendTreeConstant*> trees, std::vector<TransitionConstant*> transitions,
                               uint32_t name)
    {
        // The number of entries in trees becomes the state's motion set count, and a null entry is
        // a set without motion. Build does not derive its own motionSets argument from it.
        StateConstant* s = CreateStateConstant(transitions.data(), uint32_t(transitions.size()), 1.0f, kStepSpeedParam,
                                               true, true, false, 0, 0.0f, 0, trees.data(), uint32_t(trees.size()),
                                               name, 1000 + name, 2000 + name, 0, true, m_Heap);
        m_States.push_back(s);
        return s;
    }
    // A transition with one mode 1 condition, which passes while the bool or trigger is set.
    // On(kStepGo, 1) leads to the second state made.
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
    // Call it after the last State or StateOfSets, since it hands over the list as it stands. A
    // second call needs a Release first, or the earlier blocks are lost and the heap check fails.
    void Build(std::vector<TransitionConstant*> anyStates = {}, std::vector<SelectorStateConstant*> selectors = {},
               uint32_t defaultState = 0, uint32_t motionSets = 1)
    {
        m_Machine = CreateStateMachineConstant(m_States.data(), uint32_t(m_States.size()), defaultState,
                                               anyStates.data(), uint32_t(anyStates.size()), selectors.data(),
                                               uint32_t(selectors.size()), motionSets, m_Heap);
        m_Layer = CreateLayerConstant(0, 0, m_Heap);
        m_Controller =
            CreateControllerConstant(1, &m_Layer, 1, &m_Machine, m_Parameters.constant, m_Parameters.values, m_Heap);
        m_Input = CreateControllerInput(*m_Controller, m_Heap);
        m_Memory = CreateControllerMemory(*m_Controller, m_Heap);
        m_Workspace = CreateControllerWorkspace(*m_Controller, m_Heap);
        this->CreateMixers(m_Mixers);
        // Only the first motion set's mixer is kept in its concrete type, so StateAt and ClipAt
        // look at set 0.
        m_Mixer = static_cast<typename Graph::Mixer*>(m_Mixers[0]);
        Output().m_MotionSetMixers = m_Mixers;
        StateMachineWorkspace& w = *m_Workspace->m_StateMachineWorkspaces[0];
        w.m_ValueConstant = m_Controller->m_Values.Get();
        // The step marks consumed triggers in the controller workspace's own array, which is where
        // Step reads them back.
        w.m_TriggerConsumed = m_Workspace->m_TriggerConsumed;
        w.m_TriggerConsumedCount = 5;
        m_Steps = 0;
    }
    StateMachineMemory& Memory() { return *m_Memory->m_StateMachineMemory[0]; }
    StateMachineOutput& Output() { return *m_Workspace->m_StateMachineOutputs[0]; }
    ValueArray& Values() { return *m_Memory->m_Values; }
    // The setters change the live values in the controller memory, not the defaults in
    // m_Parameters, so they need Build to have run.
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
        // Points into the controller input, so a request written by one step is still there for
        // the next.
        input.m_GotoStateRequest = &m_Input->m_GotoStateRequests[0];
        // Only the first step after Build counts as a first evaluation.
        input.m_FirstEval = m_Steps == 0 ? 1 : 0;
        input.m_LivenessSink = this->Liveness();
        input.m_LayerIndex = 0;
        input.m_NodeAllocator = this->Nodes();
        return input;
    }
    // One update; m_Stopped tells whether it stopped the machine.
    void Step(float dt = 0.1f)
    {
        // Marks from the previous step must go first, or they would clear a trigger that was set
        // again since.
        for (uint32_t i = 0; i < 5; ++i)
            m_Workspace->m_TriggerConsumed[i] = 0;
        StateMachineInput input = MakeInput(dt);
        EvaluateStateMachine(*m_Machine, input, Output(), Memory(), *m_Workspace->m_StateMachineWorkspaces[0]);
        // Asked of the same input object the evaluation was given, so it has to follow the call.
        m_Stopped = IsStateMachineStopped(input);
        // Triggers are cleared only after the whole evaluation, and only the marked ones: a
        // trigger that no transition took stays set for a later step.
        for (uint32_t i = 0; i < 5; ++i)
            if (m_Workspace->m_TriggerConsumed[i])
                Values().m_BoolValues[i] = false;
        ++m_Steps;
    }
    StatePlayable* StateAt(int32_t input) { return m_Mixer->GetInput(input); }
    // Input and clip must be connected and the node must be a clip playable, as the null results
    // of GetInput and GetClipData are not checked.
    StateClipPlayableData& ClipAt(int32_t input, int32_t clip = 0)
    {
        return *StateAt(input)->GetInput(clip)->GetClipData();
    }

    // Declared ahead of m_Build and m_Parameters because their constructors take it, and members
    // are constructed in declaration order.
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
    typename Graph::Mixer* m_Mixer = nullptr;
    StatePlayable* m_Mixers[2] = {};
    float m_Timing[2] = {1.0f, 0.5f};
    int m_Steps = 0;
    bool m_Stopped = false;
};
} // namespace animator::testing
