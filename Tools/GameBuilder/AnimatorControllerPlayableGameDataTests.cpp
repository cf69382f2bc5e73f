// A controller written by the builder and loaded back, run by a controller
// playable through PrepareFrame: the internal graph and its weights, the
// state machines over the real playables, parameters with their result
// codes and log lines, layers, state, transition and clip queries, goto
// requests, compaction and restore.

#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Controller/AnimatorOverrideController.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/DescribedAssetsTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace controller_playable_game_data_tests
{
using namespace animator;

// States, layers and parameters are named to the playable by this CRC-32. The hash of "Move" and
// that of the full path "Base Layer.Move" are different numbers, and HasState accepts either.
uint32_t Hash(const char* name)
{
    return ComputeStringCRC32(name);
}

// Two layers with a state machine each, a layer synced to the first, a 1D
// blend tree, a trigger that both state machines test, and a parameter that
// a clip's curve drives.
const char* kControllerPlayableAssets = R"([
  {"name": "Idle", "class": "AnimationClip", "curves": []},
  {"name": "Walk", "class": "AnimationClip", "curves": []},
  {"name": "Run", "class": "AnimationClip", "curves": []},
  {"name": "Wave", "class": "AnimationClip", "curves": []},
  {"name": "Drive", "class": "AnimationClip", "curves": [],
   "muscleClip": {"stopTime": 1, "constant": [0.25]}},
  {"name": "Locomotion", "class": "AnimatorController",
   "parameters": [{"name": "Speed", "type": "float"}, {"name": "Jump", "type": "trigger"},
                  {"name": "Go", "type": "bool"}, {"name": "Count", "type": "int", "default": 3},
                  {"name": "Blend", "type": "float", "default": 0.5}],
   "layers": [
     {"name": "Base Layer", "defaultState": "Idle",
      "states": [{"name": "Idle", "clip": "Idle", "loop": true},
                 {"name": "Move", "loop": true, "blendTree": {"parameter": "Speed",
                    "children": [{"clip": "Walk", "threshold": 0}, {"clip": "Run", "threshold": 1}]}},
                 {"name": "Leap", "clip": "Drive"}],
      "transitions": [
        {"from": "Idle", "to": "Move", "duration": 0.5,
         "conditions": [{"parameter": "Speed", "mode": "greater", "threshold": 0.1}]},
        {"from": "any", "to": "Leap", "duration": 0,
         "conditions": [{"parameter": "Jump", "mode": "if"}, {"parameter": "Go", "mode": "if"}]}]},
     {"name": "Upper", "weight": 0.5,
      "states": [{"name": "Rest", "clip": "Wave"}, {"name": "Hop", "clip": "Wave"}],
      "transitions": [{"from": "Rest", "to": "Hop", "duration": 0,
                       "conditions": [{"parameter": "Jump", "mode": "if"}]}]},
     {"name": "Synced", "weight": 1, "syncedLayer": "Base Layer", "timing": true,
      "motions": [{"state": "Idle", "clip": "Wave"}]}]}
])";
// These match the one-based places of Drive and Locomotion in the asset list above, so putting
// another asset before them means checking both numbers.
constexpr int64_t kDriveClipLocalID = 5;
constexpr int64_t kControllerLocalID = 6;

// Keeps the order of the entries and drops trailing newlines, so a test can compare the whole log
// with a plain list of lines. An empty result means nothing was logged.
std::vector<std::string> LogLines(const LogCapture& log)
{
    std::vector<std::string> lines;
    for (const LogCapture::Entry& e : log.Entries())
    {
        std::string text = e.text;
        // The empty check comes first because back() on an empty string is undefined, which a text
        // of nothing but newlines would reach.
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

// Owns one playable per test and keeps the frame clock that drives it. A test calls
// LoadController, then MakePlayable, then Frame as often as it needs.
class ControllerPlayableTest : public DescribedAssetsTest
{
protected:
    void SetUp() override
    {
        DescribedAssetsTest::SetUp();
        // The hooks are shared by the whole process. The old value is read before the install, or
        // TearDown would put back the installed hooks instead of the earlier ones.
        m_HooksBefore = GetAnimationSetBindingsHooks();
        InstallAnimationSetBindingsHooks();
    }
    void TearDown() override
    {
        // Undoes the set-up in reverse: the playable goes while the hooks are still installed and
        // before the base fixture tears down the assets it refers to.
        DestroyPlayable();
        SetAnimationSetBindingsHooks(m_HooksBefore);
        DescribedAssetsTest::TearDown();
    }

    // Builds and loads the controller; false with a message on failure.
    AnimatorController* LoadController()
    {
        const std::string error = Build(kControllerPlayableAssets);
        // EXPECT only records a failure and does not leave the function, and ASSERT cannot be used
        // where a value is returned. Hence the explicit null returns, which each caller turns into
        // a stop with ASSERT_NE.
        EXPECT_EQ(error, "");
        if (!error.empty())
            return nullptr;
        // The clip's one curve drives the parameter "Blend" (the builder
        // writes no generic bindings); bound when the controller awakes.
        AnimationClip* drive = Load<AnimationClip>(kDriveClipLocalID);
        EXPECT_NE(drive, nullptr);
        if (!drive)
            return nullptr;
        GenericBinding blend;
        blend.attribute = Hash("Blend");
        blend.classID = 95;
        drive->GetBindingConstant().genericBindings.push_back(blend);
        // Loaded only after the binding has been added to the clip. In the other order the
        // controller would awake without a curve on "Blend", and the tests that expect the
        // parameter to be curve-driven would fail.
        m_Controller = Load<AnimatorController>(kControllerLocalID);
        EXPECT_NE(m_Controller, nullptr);
        return m_Controller;
    }
    // The fixture keeps the pointer and the caller gets a reference that is good until
    // DestroyPlayable. A test that wants a second playable through this method destroys the first
    // one before, since the pointer is simply overwritten.
    AnimatorControllerPlayable& MakePlayable(RuntimeAnimatorController* controller)
    {
        m_Playable = AnimationPlayable::Create<AnimatorControllerPlayable>(m_Allocator);
        m_Playable->SetAnimatorController(controller);
        return *m_Playable;
    }
    void DestroyPlayable()
    {
        // The null check and the reset below let a test destroy its playable early; the call from
        // TearDown then does nothing.
        if (!m_Playable)
            return;
        m_Playable->ReleaseRecursive();
        m_Playable->DestroyRecursive(m_Allocator);
        m_Playable = nullptr;
    }
    // One director frame of dt seconds.
    void Frame(float dt = 0.1f)
    {
        // The counter moves on with each call, even for a dt of 0. The frame spans previousTime to
        // currentTime: from a clock at 0, two default calls cover 0 to 0.1 and then 0.1 to 0.2.
        m_Frame.frameCounter++;
        m_Frame.previousTime = m_Frame.currentTime;
        m_Frame.currentTime += dt;
        m_Playable->PrepareFrame(m_Frame);
    }
    // Needs a playable whose controller has been set, as the layer mixer is dereferenced without a
    // check.
    AnimationLayerMixerPlayable& LayerMixer() { return *m_Playable->GetLayerMixer(); }
    float LayerInputWeight(int layer) { return LayerMixer().GetInputWeight(layer); }
    // Asks for slot 0, the current state. Slot 1 is the next state during a transition and slot 2
    // the state that was left. The cast lets the stored name compare with the unsigned result of
    // Hash.
    uint32_t CurrentState(int layer)
    {
        AnimatorStateInfo info;
        EXPECT_TRUE(m_Playable->GetAnimatorStateInfo(layer, 0, info));
        return uint32_t(info.m_Name);
    }
    bool GetBool(const char* name)
    {
        // Starts as true so that a false result must have been written by the call. The code 1
        // also checks that the parameter exists and can be read as a bool.
        bool value = true;
        EXPECT_EQ(m_Playable->GetBool(Hash(name), value), 1);
        return value;
    }

    const AnimationSetBindingsHooks* m_HooksBefore = nullptr;
    // Used for both creating and destroying the playables, so it has to outlive them; TearDown
    // runs before the members are destroyed.
    AnimationPlayableAllocator m_Allocator;
    AnimatorController* m_Controller = nullptr;
    AnimatorControllerPlayable* m_Playable = nullptr;
    // Carries on from frame to frame within a test. A test that starts over with a new playable
    // resets it by hand.
    DirectorFrameState m_Frame;
};

TEST_F(ControllerPlayableTest, TheInternalGraphHasOneTwoInputMixerPerLayerUnderTheLayerMixer)
{
    ASSERT_NE(LoadController(), nullptr);
    AnimatorControllerPlayable& playable = MakePlayable(m_Controller);
    ASSERT_TRUE(playable.IsInitialized());
    EXPECT_EQ(playable.GetLayerCount(), 3);
    ASSERT_EQ(playable.GetInputCount(), 1);
    ASSERT_NE(playable.GetLayerMixer(), nullptr);
    // The shape is a chain: the playable's single input is the layer mixer, which has one input
    // per layer, and each of those is a mixer with a slot for the current and one for the next
    // state. The slots stay empty until a frame fills them.
    EXPECT_EQ(LayerMixer().GetInputCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        AnimationPlayable* mixer = playable.GetLayerPlayable(i);
        ASSERT_NE(mixer, nullptr);
        EXPECT_EQ(mixer->GetInputCount(), 2);
        EXPECT_EQ(mixer->GetInputSource(0), nullptr);
        EXPECT_EQ(mixer->GetInputSource(1), nullptr);
    }
    EXPECT_FALSE(playable.GetInputsChangedFlag());

    // Setting the same controller again keeps everything.
    ControllerMemory* state = playable.GetRuntimeState();
    // The runtime state is compared by address, so allocating it anew would be noticed even if its
    // contents came out the same.
    playable.SetAnimatorController(m_Controller);
    EXPECT_EQ(playable.GetRuntimeState(), state);
    // Swapping to an override of the same controller keeps the parameters
    // and the states, and rebuilds only the graph.
    ASSERT_EQ(playable.SetFloat(Hash("Speed"), 0.75f), 1);
    // Speed 0.75 is over the 0.1 threshold, so Idle starts fading to Move. The fade of 0.5 is
    // still running after two frames of 0.1, which gives the swap a half-finished transition to
    // preserve.
    Frame();
    Frame();
    ASSERT_TRUE(playable.IsInTransition(0));
    // Produced by the test itself and not loaded through the fixture, so the test also has to
    // destroy it.
    AnimatorOverrideController* override = static_cast<AnimatorOverrideController*>(
        Object::Produce(ClassID(AnimatorOverrideController), 0, kMemBaseObject, kCreateObjectDefault));
    override->SetController(m_Controller);
    playable.SwapAnimatorController(override);
    EXPECT_EQ(playable.GetAnimatorController(), override);
    EXPECT_EQ(playable.GetRuntimeState(), state);
    EXPECT_TRUE(playable.IsInTransition(0));
    float speed = 0.0f;
    EXPECT_EQ(playable.GetFloat(Hash("Speed"), speed), 1);
    EXPECT_EQ(speed, 0.75f);
    ASSERT_NE(playable.GetLayerMixer(), nullptr);
    EXPECT_EQ(LayerMixer().GetInputCount(), 3);
    // The state machine memory survived the swap but the state playables did not: the slot is
    // empty although the transition is still running.
    EXPECT_EQ(playable.GetLayerPlayable(0)->GetInputSource(0), nullptr);
    // The next frame builds the state playables again and goes on.
    Frame();
    EXPECT_NE(playable.GetLayerPlayable(0)->GetInputSource(0), nullptr);
    // The playable has the override as its controller, so it is destroyed first. Left to TearDown,
    // it would go after the override.
    DestroyPlayable();
    DestroySingleObject(override);
}

TEST_F(ControllerPlayableTest, PrepareFrameRunsTheStateMachinesAndWeighsTheLayers)
{
    ASSERT_NE(LoadController(), nullptr);
    AnimatorControllerPlayable& playable = MakePlayable(m_Controller);
    // Layer 0 mixes at 1 whatever its stored weight.
    playable.SetLayerWeight(0, 0.25f);
    // The stage goes to 1 with the first frame that has time in it, and to 2 only when
    // AdvanceActivationStage is called.
    EXPECT_EQ(playable.GetActivationStage(), 0);
    Frame();
    EXPECT_EQ(playable.GetActivationStage(), 1);
    playable.AdvanceActivationStage();
    EXPECT_EQ(playable.GetActivationStage(), 2);

    EXPECT_EQ(LayerInputWeight(0), 1.0f);
    // The weight comes from the asset, where Upper is given 0.5; no call has set it yet.
    EXPECT_EQ(LayerInputWeight(1), 0.5f);
    // The synced layer plays Idle's own motion at its weight.
    EXPECT_EQ(LayerInputWeight(2), 1.0f);
    EXPECT_EQ(CurrentState(0), Hash("Idle"));
    EXPECT_EQ(CurrentState(1), Hash("Rest"));
    // Each layer's state playable sits at input 0 of its mixer.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(playable.GetLayerPlayable(i)->GetInputSource(0), nullptr) << i;

    // A negative weight leaves the previous one in place.
    playable.SetLayerWeight(1, -1.0f);
    Frame();
    EXPECT_EQ(LayerInputWeight(1), 0.5f);
    // Neither weight reaches the mixer inputs on its own in this test: the values are read after
    // the next frame has passed them on.
    playable.SetLayerWeight(1, 0.3f);
    playable.SetLayerWeight(2, 0.6f);
    Frame();
    EXPECT_FLOAT_EQ(LayerInputWeight(1), 0.3f);
    EXPECT_FLOAT_EQ(LayerInputWeight(2), 0.6f);

    // Move has no motion on the synced layer: its weight goes to 0 once the
    // cross-fade is over.
    ASSERT_EQ(playable.SetFloat(Hash("Speed"), 0.5f), 1);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(CurrentState(0), Hash("Move"));
    EXPECT_EQ(LayerInputWeight(2), 0.0f);

    // A frame of no time leaves the stage of a fresh playable at 0.
    DestroyPlayable();
    AnimatorControllerPlayable& still = MakePlayable(m_Controller);
    // The clock is reset so that the new playable does not start with the time of the old one.
    // With a dt of 0, previousTime and currentTime are then equal.
    m_Frame = DirectorFrameState();
    Frame(0.0f);
    EXPECT_EQ(still.GetActivationStage(), 0);
}

// Jump is tested by two state machines: "Upper" needs it alone, "Base Layer" needs it together
// with Go. That makes it possible to pick which of them consumes the trigger.
TEST_F(ControllerPlayableTest, ATriggerConsumedByOneStateMachineReadsFalseForAll)
{
    ASSERT_NE(LoadController(), nullptr);
    AnimatorControllerPlayable& playable = MakePlayable(m_Controller);
    Frame();
    // Only the second state machine fires on Jump alone; the first, which
    // ran before it, also sees it cleared afterwards.
    ASSERT_EQ(playable.SetTrigger(Hash("Jump")), 1);
    EXPECT_TRUE(GetBool("Jump"));
    Frame();
    EXPECT_FALSE(GetBool("Jump"));
    EXPECT_EQ(CurrentState(0), Hash("Idle"));
    EXPECT_EQ(CurrentState(1), Hash("Hop"));

    // With Go set the first state machine takes its any-state transition.
    ASSERT_EQ(playable.SetBool(Hash("Go"), true), 1);
    ASSERT_EQ(playable.SetTrigger(Hash("Jump")), 1);
    Frame();
    Frame();
    EXPECT_FALSE(GetBool("Jump"));
    EXPECT_EQ(CurrentState(0), Hash("Leap"));
    // ResetTrigger clears an unconsumed trigger.
    ASSERT_EQ(playable.SetTrigger(Hash("Jump")), 1);
    // No frame runs between setting and resetting, so the false below cannot come from a state
    // machine consuming the trigger.
    ASSERT_EQ(playable.ResetTrigger(Hash("Jump")), 1);
    EXPECT_FALSE(GetBool("Jump"));
}

// The codes are bits: 1 is success, 2 a type mismatch, 4 a missing parameter, 8 a playable without
// a controller and 16 a parameter driven by a curve. ReportParameterError turns each failure bit
// into one line.
TEST_F(ControllerPlayableTest, ParameterCallsReturnTheirCodesAndReportTheirLines)
{
    ASSERT_NE(LoadController(), nullptr);
    AnimatorControllerPlayable& playable = MakePlayable(m_Controller);
    // Never given a controller, which is what makes its calls return 8.
    AnimatorControllerPlayable* bare = AnimationPlayable::Create<AnimatorControllerPlayable>(m_Allocator);
    // The three outputs start at values that differ from what is expected later, so a getter that
    // wrote nothing would be caught.
    float f = -1.0f;
    int32_t n = -1;
    bool b = true;
    // The calls run here, in the order of the rows, while the table is being filled. The captures
    // are opened later, in the loop, so each sees only the lines of ReportParameterError and none
    // from the calls themselves.
    const struct
    {
        const char* what;
        int32_t code;
        const char* name;
        std::vector<std::string> lines;
    } cases[] = {
        {"SetFloat Speed", playable.SetFloat(Hash("Speed"), 2.0f), "Speed", {}},
        {"SetInteger on a float",
         playable.SetInteger(Hash("Speed"), 2),
         "Speed",
         {"Parameter type 'Speed' does not match."}},
        {"SetBool on an int",
         playable.SetBool(Hash("Count"), true),
         "Count",
         {"Parameter type 'Count' does not match."}},
        {"SetFloat on a missing one",
         playable.SetFloat(Hash("Nope"), 1.0f),
         "Nope",
         {"Parameter 'Nope' does not exist."}},
        {"GetInteger on a missing one",
         playable.GetInteger(Hash("Nope"), n),
         "Nope",
         {"Parameter 'Nope' does not exist."}},
        {"SetFloat uninitialized",
         bare->SetFloat(Hash("Speed"), 1.0f),
         "Speed",
         {"Animator has not been initialized."}},
        {"GetBool uninitialized", bare->GetBool(Hash("Go"), b), "Go", {"Animator has not been initialized."}},
        {"SetFloat on a curve-driven one",
         playable.SetFloat(Hash("Blend"), 1.0f),
         "Blend",
         {"Parameter 'Blend' is controlled by a curve."}},
        {"GetFloat on a curve-driven one", playable.GetFloat(Hash("Blend"), f), "Blend", {}},
        {"SetBool on a trigger", playable.SetBool(Hash("Jump"), true), "Jump", {}},
        {"SetTrigger on a bool", playable.SetTrigger(Hash("Go")), "Go", {}},
        {"combined bits",
         2 | 4 | 8 | 16,
         "X",
         {"Parameter type 'X' does not match.", "Parameter 'X' does not exist.", "Animator has not been initialized.",
          "Parameter 'X' is controlled by a curve."}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Ties the code to the table: a row has no lines exactly when its code is 1. The combined
        // row has code 30, which is 2 + 4 + 8 + 16, and so expects four lines, in the order of the
        // bits.
        EXPECT_EQ(c.code == 1, c.lines.empty());
        LogCapture log;
        // Only failures are reported; for a success the capture stays empty and matches the empty
        // list.
        if (c.code != 1)
            playable.ReportParameterError(c.code, c.name);
        EXPECT_EQ(LogLines(log), c.lines);
        for (const LogCapture::Entry& e : log.Entries())
            EXPECT_EQ(e.type, kLogTypeWarning);
    }
    // Failed getters write 0; the curve-driven one reads its value.
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(b);
    // 0.5 is the default of "Blend". The refused SetFloat of 1.0 ran earlier in the table, so this
    // also shows that it changed nothing.
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(playable.IsParameterControlledByCurve(Hash("Blend")), 16);
    EXPECT_EQ(playable.IsParameterControlledByCurve(Hash("Speed")), 1);
    EXPECT_EQ(playable.IsParameterControlledByCurve(Hash("Nope")), 4);
    EXPECT_EQ(bare->IsParameterControlledByCurve(Hash("Speed")), 8);

    // The hash form names the parameter by its hash.
    {
        LogCapture log;
        // The hash is printed as a signed 32-bit number: 0xFFFFFFF0 is 16 short of 2 to the 32nd,
        // hence -16.
        playable.ReportParameterError(4, uint32_t(0xFFFFFFF0u));
        EXPECT_EQ(LogLines(log), std::vector<std::string>{"Parameter 'Hash -16' does not exist."});
    }
    // This playable is not the one the fixture tracks, so TearDown would not destroy it.
    bare->ReleaseRecursive();
    bare->DestroyRecursive(m_Allocator);
}

TEST_F(ControllerPlayableTest, LayerQueriesValidateTheirIndex)
{
    ASSERT_NE(LoadController(), nullptr);
    {
        // Without a controller layer 0 reads 1, silently.
        AnimatorControllerPlayable* bare = AnimationPlayable::Create<AnimatorControllerPlayable>(m_Allocator);
        // Opened before the queries and counted after them, so it covers all five.
        LogCapture log;
        EXPECT_EQ(bare->GetLayerWeight(0), 1.0f);
        EXPECT_EQ(bare->GetLayerWeight(1), 0.0f);
        EXPECT_EQ(bare->GetLayerCount(), 0);
        EXPECT_EQ(bare->GetLayerIndex("Base Layer"), -1);
        EXPECT_TRUE(bare->GetParameters().empty());
        EXPECT_EQ(log.Count(), 0u);
        bare->ReleaseRecursive();
        bare->DestroyRecursive(m_Allocator);
    }
    AnimatorControllerPlayable& playable = MakePlayable(m_Controller);
    {
        LogCapture log;
        // The controller has layers 0 to 2, so 5 is out of range: the call gives 0 and, unlike the
        // playable without a controller, logs a line.
        EXPECT_EQ(playable.GetLayerWeight(5), 0.0f);
        EXPECT_EQ(LogLines(log), std::vector<std::string>{"Invalid Layer Index '5'"});
    }
    EXPECT_EQ(playable.GetLayerWeight(1), 0.5f);
    EXPECT_EQ(playable.GetLayerIndex("Upper"), 1);
    EXPECT_EQ(playable.GetLayerIndex("Synced"), 2);
    EXPECT_EQ(playable.GetLayerIndex("Lower"), -1);
    EXPECT_EQ(playable.GetLayerName(2), "Synced");
    EXPECT_EQ(playable.ResolveHash(Hash("Base Layer.Move")), "Base Layer.Move");
    // Only the first 127 bytes of a name count.
    const std::string longName = std::string(127, 'a');
    const uint32_t truncated = ComputeCRC32(longName.data(), longName.size());
    // Replaces the name hash of layer 1 with that of 127 letters. The lookup below passes 131
    // characters and finds the layer only if it hashes the first 127. From here on the layer no
    // longer answers to "Upper", which is why that name was looked up earlier.
    m_Controller->GetControllerConstant()->m_LayerArray[1]->m_Binding = truncated;
    EXPECT_EQ(playable.GetLayerIndex((longName + "tail").c_str()), 1);

    EXPECT_TRUE(playable.HasState(0, Hash("Move")));
    EXPECT_TRUE(playable.HasState(0, Hash("Base Layer.Move")));
    // The search stays within the given layer: Move belongs to the first state machine, while
    // layer 1 has only Rest and Hop.
    EXPECT_FALSE(playable.HasState(1, Hash("Move")));

    const std::vector<AnimatorControllerParameter> parameters = playable.GetParameters();
    // The parameters come in the order of the asset, so index 1 is the trigger Jump, 3 is Count
    // and 4 is Blend.
    ASSERT_EQ(parameters.size(), 5u);
    EXPECT_EQ(parameters[0].m_Name, "Speed");
    EXPECT_EQ(parameters[1].m_Type, 9);
    EXPECT_EQ(parameters[3].m_Name, "Count");
    EXPECT_EQ(parameters[3].m_DefaultInt, 3);
    EXPECT_EQ(parameters[4].m_DefaultFloat, 0.5f);
}

TEST_F(ControllerPlayableTest, StateTransitionAndClipInfoFollowTheCrossFade)
{
    ASSERT_NE(LoadController(), nullptr);
    AnimatorControllerPlayable& playable = MakePlayable(m_Controller);
    Frame();
    AnimatorStateInfo info;
    AnimatorTransitionInfo transition;
    // Outside a transition there is no next state, so slot 1 and the transition query both return
    // false instead of filling in something empty.
    EXPECT_FALSE(playable.GetAnimatorStateInfo(0, 1, info));
    EXPECT_FALSE(playable.GetAnimatorTransitionInfo(0, transition));
    EXPECT_FALSE(playable.IsInTransition(0));

    std::vector<AnimatorClipInfo> clips;
    ASSERT_TRUE(playable.GetAnimatorClipInfo(0, true, clips));
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].m_Weight, 1.0f);

    // The value does two jobs: being over 0.1 it starts the transition, and it also sets the mix
    // of Walk and Run inside Move.
    ASSERT_EQ(playable.SetFloat(Hash("Speed"), 0.25f), 1);
    Frame();
    Frame();
    ASSERT_TRUE(playable.IsInTransition(0));
    ASSERT_TRUE(playable.GetAnimatorTransitionInfo(0, transition));
    // A transition is named by the hash of its two state names with an arrow between them, spaces
    // included.
    EXPECT_EQ(uint32_t(transition.m_Name), Hash("Idle -> Move"));
    EXPECT_FALSE(transition.m_AnyState);
    EXPECT_GT(transition.m_NormalizedTime, 0.0f);
    EXPECT_LT(transition.m_NormalizedTime, 1.0f);
    ASSERT_TRUE(playable.GetAnimatorStateInfo(0, 1, info));
    EXPECT_EQ(uint32_t(info.m_Name), Hash("Move"));
    EXPECT_EQ(uint32_t(info.m_FullPath), Hash("Base Layer.Move"));
    EXPECT_EQ(info.m_Loop, 1);
    // Normalized times are the state machine's current and next state times.
    const StateMachineMemory& memory = *playable.GetRuntimeState()->m_StateMachineMemory[0];
    EXPECT_EQ(info.m_NormalizedTime, memory.m_NextStatePreviousTime);
    ASSERT_TRUE(playable.GetAnimatorStateInfo(0, 0, info));
    EXPECT_EQ(info.m_NormalizedTime, memory.m_CurrentStatePreviousTime);

    // The clips of both states, weighted by the cross-fade: Walk and Run
    // blend 3:1 at Speed 0.25.
    const float f = playable.GetLayerPlayable(0)->GetInputWeight(0);
    ASSERT_GT(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    // Emptied before each query so that the size checks count the clips of one call only.
    clips.clear();
    ASSERT_TRUE(playable.GetAnimatorClipInfo(0, true, clips));
    ASSERT_EQ(clips.size(), 1u);
    // The query gives an instance ID and not a pointer. The cast yields null if the ID resolves to
    // nothing or to an object of another class.
    AnimationClip* idle = dynamic_cast<AnimationClip*>(Object::IDToPointer(clips[0].m_ClipInstanceID));
    ASSERT_NE(idle, nullptr);
    EXPECT_STREQ(idle->GetName(), "Idle");
    EXPECT_FLOAT_EQ(clips[0].m_Weight, f);
    clips.clear();
    // False asks for the clips of the next state, true for those of the current one. Walk comes
    // before Run, as in the blend tree.
    ASSERT_TRUE(playable.GetAnimatorClipInfo(0, false, clips));
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_FLOAT_EQ(clips[0].m_Weight, 0.75f * (1.0f - f));
    EXPECT_FLOAT_EQ(clips[1].m_Weight, 0.25f * (1.0f - f));

    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_FALSE(playable.IsInTransition(0));
    EXPECT_EQ(CurrentState(0), Hash("Move"));
    // The state that was left reads as finished.
    ASSERT_TRUE(playable.GetAnimatorStateInfo(0, 2, info));
    EXPECT_EQ(uint32_t(info.m_Name), Hash("Idle"));
    EXPECT_EQ(info.m_NormalizedTime, 1.0f);
}

TEST_F(ControllerPlayableTest, GotoRequestsAreValidatedAndWritten)
{
    ASSERT_NE(LoadController(), nullptr);
    AnimatorControllerPlayable& playable = MakePlayable(m_Controller);
    Frame();
    // Minus infinity stands for a time that was not given, which is different from 0, a request to
    // start at the beginning.
    const float none = -std::numeric_limits<float>::infinity();
    // Both references stay on the first state machine throughout, so the checks below see what
    // each request wrote there and what it left alone.
    const GotoStateRequest& base = playable.GetGotoRequests()->m_GotoStateRequests[0];
    const StateMachineMemory& memory = *playable.GetRuntimeState()->m_StateMachineMemory[0];
    {
        // Layer -1 and no such state: two lines, nothing written.
        LogCapture log;
        // The state is looked up first and the layer checked afterwards, which gives the order of
        // the two lines. With no match the layer stays -1 and so fails the second check too.
        playable.Play(-1, Hash("Nowhere"), 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(LogLines(log), (std::vector<std::string>{"Animator.GotoState: State could not be found",
                                                           "Invalid Layer Index '-1'"}));
        EXPECT_FALSE(memory.m_ActiveGotoState);
        EXPECT_EQ(base.m_StateID, 0);
    }
    {
        LogCapture log;
        // Layer 2 takes its states from the first layer, so a request has to be made on that layer
        // and not here.
        playable.Play(2, Hash("Idle"), 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(LogLines(log), std::vector<std::string>{"Calling Animator.GotoState on Synchronize layer"});
    }
    // The current state without a time keeps playing.
    playable.Play(0, Hash("Idle"), none, 0.0f, 0.0f);
    EXPECT_FALSE(memory.m_ActiveGotoState);
    // The fixed-time form restarts it.
    playable.PlayInFixedTime(0, Hash("Idle"), none, 0.2f, 0.1f);
    // The missing time becomes an offset of 0, while the duration 0.2 and the transition time 0.1
    // are stored as given.
    EXPECT_TRUE(memory.m_ActiveGotoState);
    EXPECT_EQ(uint32_t(base.m_StateID), Hash("Idle"));
    EXPECT_EQ(base.m_TimeOffset, 0.0f);
    EXPECT_EQ(base.m_TransitionDuration, 0.2f);
    EXPECT_EQ(base.m_TransitionTime, 0.1f);
    EXPECT_TRUE(base.m_FixedDuration);
    // Layer -1 finds the state's layer; a normalized request clears the
    // fixed-time flag the earlier one left.
    playable.Play(-1, Hash("Leap"), 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(uint32_t(base.m_StateID), Hash("Leap"));
    EXPECT_EQ(base.m_NormalizedOffset, 0.5f);
    EXPECT_FALSE(base.m_FixedDuration);
    Frame();
    Frame();
    EXPECT_EQ(CurrentState(0), Hash("Leap"));
    // Running the frames uses up the request, so the flag is down again and the request is not
    // carried out a second time.
    EXPECT_FALSE(memory.m_ActiveGotoState);
    // Layer -1 with hash 0 means layer 0.
    int32_t layer = -1;
    // The layer is passed by reference, and validation replaces -1 with the layer it settled on.
    EXPECT_TRUE(playable.ValidateGotoState(layer, 0));
    EXPECT_EQ(layer, 0);
}

TEST_F(ControllerPlayableTest, ALayerNamingAMotionSetItsStateMachineLacksIsAssertedNotWritten)
{
    ASSERT_NE(LoadController(), nullptr);
    // Awake checked the stored indices; a constant changed afterwards is not.
    ControllerConstant& constant = *m_Controller->GetControllerConstant();
    // Layer 2 shares state machine 0 with the first layer and differs from it only in the motion
    // set it picks. 7 is beyond the sets that state machine has.
    constant.m_LayerArray[2]->m_StateMachineMotionSetIndex = 7;
    // Opened before the playable is made, so it catches the assert whether it is raised while the
    // graph is built or during a frame.
    LogCapture log;
    AnimatorControllerPlayable& playable = MakePlayable(m_Controller);
    Frame();
    Frame();
    const std::vector<LogCapture::Entry> entries = log.Entries();
    // Stops the test on an empty log, because the next lines read the first entry.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].type, kLogTypeAssert);
    EXPECT_NE(entries[0].text.find("Layer 2 names state machine 0, motion set 7"), std::string::npos)
        << entries[0].text;
    // The other layers still run; the bad one mixes nothing.
    EXPECT_EQ(CurrentState(0), Hash("Idle"));
    EXPECT_EQ(LayerInputWeight(1), 0.5f);
    EXPECT_EQ(playable.GetLayerPlayable(2)->GetInputSource(0), nullptr);
    // In the unchanged asset this layer mixes at 1, as its Idle motion does in the test of the
    // layer weights.
    EXPECT_EQ(LayerInputWeight(2), 0.0f);
}

TEST_F(ControllerPlayableTest, CompactionKeepsTheStateAndRestoreFreezesIt)
{
    ASSERT_NE(LoadController(), nullptr);
    AnimatorControllerPlayable& playable = MakePlayable(m_Controller);
    ASSERT_EQ(playable.SetFloat(Hash("Speed"), 0.5f), 1);
    for (int i = 0; i < 10; ++i)
        Frame();
    ASSERT_EQ(CurrentState(0), Hash("Move"));
    // A local, so it is gone when the test body ends, which is before TearDown runs. The playable
    // therefore has to be destroyed inside the body.
    AnimationPlayableAllocator recorder;
    playable.CompactControllerMemory(recorder);
    ASSERT_GT(playable.GetCompactedSize(), 0u);
    float speed = 0.0f;
    // Parameters and states are read again after compaction to show that the getters work on the
    // compacted memory, and the frame below shows that the state machines do too.
    EXPECT_EQ(playable.GetFloat(Hash("Speed"), speed), 1);
    EXPECT_EQ(speed, 0.5f);
    EXPECT_EQ(CurrentState(0), Hash("Move"));
    Frame();
    EXPECT_EQ(CurrentState(0), Hash("Move"));

    // A recorded state of the same controller, taken at the start.
    AnimatorControllerPlayable* source = AnimationPlayable::Create<AnimatorControllerPlayable>(m_Allocator);
    source->SetAnimatorController(m_Controller);
    // Advances the state machines directly, without a director frame. Speed is still at its
    // default of 0, so the source settles in Idle.
    source->UpdateStateMachines(0.1f);
    playable.RestoreControllerMemory(*source->GetRuntimeState(), recorder);
    EXPECT_TRUE(playable.IsFrozen());
    EXPECT_EQ(CurrentState(0), Hash("Idle"));
    EXPECT_EQ(playable.GetFloat(Hash("Speed"), speed), 1);
    // The whole memory is restored, parameters included: the 0.5 set on this playable gives way to
    // the 0 of the source.
    EXPECT_EQ(speed, 0.0f);
    // The state playables are gone until the evaluation rebuilds them, and
    // a frozen playable ignores the director's frames.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(playable.GetLayerPlayable(i)->GetInputSource(0), nullptr) << i;
    Frame();
    EXPECT_EQ(playable.GetLayerPlayable(0)->GetInputSource(0), nullptr);
    // Freezing holds back only PrepareFrame. A direct update still runs and fills the slots that
    // the restore emptied.
    playable.UpdateStateMachines(0.1f);
    EXPECT_NE(playable.GetLayerPlayable(0)->GetInputSource(0), nullptr);
    source->ReleaseRecursive();
    source->DestroyRecursive(m_Allocator);
    // The compacted state lives in the recorder: the playable goes first.
    DestroyPlayable();
}

TEST_F(ControllerPlayableTest, EvaluateCopiesCurveDrivenParametersAndTheWalksReachTheController)
{
    ASSERT_NE(LoadController(), nullptr);
    AnimatorControllerPlayable& playable = MakePlayable(m_Controller);
    const AnimationSetBindings* bindings = m_Controller->GetAnimationSetBindings();
    ASSERT_NE(bindings, nullptr);
    const ValueArrayConstant& layout = *bindings->constant->values;
    // Gives the place of the parameter in the layout, not in the float array; the entry found
    // there holds the second index, used below to write the value.
    const int32_t blend = ValueArrayConstant::FindValueIndex(&layout, Hash("Blend"));
    ASSERT_GE(blend, 0);
    AnimationPlayableAllocator heap;
    AnimationPlayableOutput* output = CreatePlayableOutput(layout, false, false, true, heap);
    ASSERT_NE(output, nullptr);
    // 0.875 differs from the default of 0.5, so reading it back proves that Evaluate made the
    // copy.
    output->m_ValueArray->m_FloatValues[layout.m_ValueArray[uint32_t(blend)].m_Index] = 0.875f;

    // Without the layer mixer below, only the copy runs.
    AnimationPlayable* layerMixer = playable.GetLayerMixer();
    playable.DisconnectInput(0);
    AnimatorEvaluationContext context;
    context.m_ValueConstant = &layout;
    AnimationPlayableEvaluationInput input;
    playable.Evaluate(context, input, *output);
    float value = 0.0f;
    EXPECT_EQ(playable.GetFloat(Hash("Blend"), value), 1);
    EXPECT_EQ(value, 0.875f);
    EXPECT_EQ(playable.GetFloat(Hash("Speed"), value), 1);
    // Speed has no curve, so Evaluate leaves it alone and it keeps its default of 0.
    EXPECT_EQ(value, 0.0f);
    // Puts the graph back together, so that PrepareEvaluation reaches the layer records and the
    // recursive destruction reaches the mixer.
    ASSERT_TRUE(AnimationPlayable::ConnectPlayable(layerMixer, &playable, 0, 0));

    // Each layer record gets its layer's body mask.
    playable.PrepareEvaluation(context, *output);
    // Compared by address: a record points at the mask inside the controller's constant and has no
    // mask of its own, so the constant must stay alive while the records are in use.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(playable.GetLayerMixer()->GetLayerRecord(i)->m_BodyMask,
                  &m_Controller->GetControllerConstant()->m_LayerArray[uint32_t(i)]->m_BodyMask)
            << i;
    // Given back to the allocator it was created from.
    DestroyPlayableOutput(output, heap);

    ControllerPlayableList controllers(kMemTempAlloc);
    playable.GatherControllerPlayables(controllers);
    ASSERT_EQ(controllers.size(), 1u);
    EXPECT_EQ(controllers[0], &playable);
    // The controller's clips, not the inputs'.
    AnimationClipList clips(kMemTempAlloc);
    playable.CollectClips(clips);
    EXPECT_EQ(clips.size(), m_Controller->GetAnimationClips().size());
}

TEST_F(ControllerPlayableTest, APlayableWithoutItsFirstInputIgnoresPrepareFrame)
{
    ASSERT_NE(LoadController(), nullptr);
    AnimatorControllerPlayable& playable = MakePlayable(m_Controller);
    // Taken before the disconnection, since the check after the ignored frame has to look at the
    // detached mixer.
    AnimationPlayable* layerMixer = playable.GetLayerMixer();
    playable.DisconnectInput(0);
    Frame();
    // Both signs of a frame are missing: the stage has not moved and the first layer has no state
    // playable, although the frame had time in it.
    EXPECT_EQ(playable.GetActivationStage(), 0);
    EXPECT_EQ(layerMixer->GetAnimationInput(0)->GetInputSource(0), nullptr);
    ASSERT_TRUE(AnimationPlayable::ConnectPlayable(layerMixer, &playable, 0, 0));
    // With the input back in place the next frame counts as the first one, and the stage goes from
    // 0 to 1.
    Frame();
    EXPECT_EQ(playable.GetActivationStage(), 1);
}
} // namespace controller_playable_game_data_tests
