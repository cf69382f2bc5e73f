/*
 * Runs the step against a fake graph that logs node operations and can vanish at a message or at a
 * chosen operation. The tests check that a vanished graph is left alone, that an unusable machine
 * reports itself once, and that a machine without states only clears its auto weights.
 */
#include "Runtime/Animator/StateMachine/StateMachineEvaluation.h"

#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Runtime/Animator/StateMachine/StateMachineStepForTests.h"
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

constexpr uint32_t kGo = kStepGo;
constexpr uint32_t kFromCurrent = kStepFromCurrent;

// The fake graph side of the step fixture: it records every node
// operation and can destroy the graph at any of them; the step over the
// real playables is tested with the playables.
struct StateMachineFakeGraphSide
{
    using Mixer = StatePlayable;
    void CreateMixers(StatePlayable* (&mixers)[2])
    {
        m_Graph = std::make_unique<FakePlayableGraph>();
        mixers[0] = m_Graph->NewMixer();
        mixers[1] = m_Graph->NewMixer();
    }
    // The graph owns its nodes; the next one replaces it.
    void ReleaseMixers(StatePlayable* (&mixers)[2]) { mixers[0] = mixers[1] = nullptr; }
    // One object serves as liveness sink and node allocator, so destroying the graph is what the
    // step's liveness test sees.
    ControllerLivenessSink* Liveness() { return m_Graph.get(); }
    StatePlayableAllocator* Nodes() { return m_Graph.get(); }
    void ExpectNothingHeld() {}
    std::unique_ptr<FakePlayableGraph> m_Graph;
};

class StateMachineStepTest : public StateMachineStepFixture<StateMachineFakeGraphSide>
{
protected:
    // One update; the operations it made on the graph.
    Log Step(float dt = 0.1f)
    {
        // The qualified name is needed because this Step hides the fixture's; unqualified, it
        // would call itself.
        StateMachineStepFixture::Step(dt);
        return m_Graph->TakeLog();
    }
    std::string Shape() { return m_Graph->Describe(m_Mixer); }
};

TEST_F(StateMachineStepTest, AMessageThatDestroysTheGraphStopsTheStepAtOnce)
{
    SelectorStateConstant* entry = Selector(m_Blob, true, 700, {{1, {}}});
    State(0, {On(kGo, 30000)}, 1);
    State(1, {}, 2);
    Build({}, {entry});
    Step();
    // Set after a first step has settled state 0, so the destruction falls into the step that
    // takes the transition.
    m_Graph->m_DestroyOnMessage = true;
    SetBool(kGo, true);
    Step();
    EXPECT_TRUE(m_Stopped);
    EXPECT_EQ(m_Graph->m_Messages.size(), 1u);
    EXPECT_EQ(m_Graph->m_Messages[0].mask, 32);
    EXPECT_EQ(m_Graph->m_TouchedAfterDestroy, 0);
    EXPECT_EQ(m_Graph->NodeCount(), 0u);
    // The index is still -1 because the step returned before a transition was recorded.
    EXPECT_EQ(Memory().m_TransitionIndex, -1);
}

TEST_F(StateMachineStepTest, AGraphDestroyedByAnyNodeOperationIsNotTouchedAgain)
{
    int stopped = 0;
    // Runs past the ten operations on purpose: at 11 and 12 the step completes, which shows that
    // ten is the full count.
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
        // Armed only now, with the fade from state 0 to 1 running, so that counting starts at the
        // step in which the transition to state 2 interrupts it.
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
    // States 0 and 1 exist, and each case breaks a single index while the others stay valid.
    const Case cases[] = {
        {"default state", 5, 1, 0}, {"destination", 0, 7, 0}, {"selector", 0, 30002, 0}, {"clip", 0, 1, 9}};
    for (const Case& c : cases)
    {
        Release();
        State(c.clip, {On(kGo, c.destination)}, 1);
        State(1, {}, 2);
        Build({}, {}, c.defaultState);
        LogCapture log;
        EXPECT_EQ(Step(), Log{}) << c.what;
        // The second step runs under the same log capture, so a count of 1 proves that the verdict
        // is remembered and not reported again.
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
    // Starts from a nonzero value, so the 0 expected below must have been written by the step.
    Memory().m_MotionSetAutoWeightArray[0] = 0.5f;
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(Memory().m_MotionSetAutoWeightArray[0], 0.0f);
    EXPECT_EQ(m_Mixer->GetInputCount(), 0);
}
} // namespace
