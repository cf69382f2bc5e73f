// Plain animators step and evaluate through their flat records; every
// frame must match what the playable graph gives, bit for bit. Each test
// plays the same scene twice, once with the flattened frame and once
// without, through the player loop, and compares the cubes' positions and
// the state machines' reports frame by frame.

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorFastPath.h"

#include "Runtime/Animator/AnimatorForTests.h"
#include "Runtime/Animator/AnimatorFrameUpdate.h"

#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Clips/AnimationEvent.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/Playables/AnimatorStateInfo.h"
#include "Runtime/Animator/Playables/ControllerPlayableRecords.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/TimeManagerClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Logs the transform-change messages its game object gets, with the
// world position then (a renderer or collider reads it there).
class RootWatcherForTests : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(RootWatcherForTests, Quelt::Component, ClassIDType(310), "RootWatcherForTests")
public:
    RootWatcherForTests(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}
    static void OnChanged(Object* receiver, int, MessageData& data)
    {
        Quelt::GameObject& go = static_cast<RootWatcherForTests*>(receiver)->GetGameObject();
        const auto it = std::find(rigs.begin(), rigs.end(), &go);
        log.push_back(uint32_t(it - rigs.begin()));
        log.push_back(uint32_t(data.GetInt()));
        const Vector3f p = go.GetComponent<Transform>().GetPosition();
        for (float x : {p.x, p.y, p.z})
            log.push_back(std::bit_cast<uint32_t>(x));
    }
    inline static std::vector<Quelt::GameObject*> rigs;
    inline static std::vector<uint32_t> log;
};
QUELT_REGISTER_CORE_CLASS(RootWatcherForTests, nullptr, nullptr, nullptr);

namespace animator_fast_path_tests
{
using namespace animator;
using namespace animator::testing;

// Parameters: a bool, two triggers, a float and an int.
constexpr uint32_t kB = 501;
constexpr uint32_t kT = 502;
constexpr uint32_t kF = 503;
constexpr uint32_t kT2 = 504;
constexpr uint32_t kI = 505;
constexpr uint32_t kSelector = 30000;
// The states' full path hashes.
constexpr uint32_t kWalk = 31;
constexpr uint32_t kJump = 32;
constexpr uint32_t kSlow = 33;

constexpr int kRigs = 3;

class StillClock : public ITimeManagerClock
{
public:
    double GetTimeSinceStartup() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 10.0;
};

// What the variants of the controller change.
struct ControllerShape
{
    int32_t interruptionSource = 0;
    uint32_t speedParameter = 0;
    bool writeDefaults = true;
    uint32_t layers = 1;
};

// One frame of one animator, as raw bits.
struct FrameRecord
{
    std::vector<uint32_t> words;
    bool flat = false;
};

class AnimatorFastPathTest : public ::testing::Test
{
protected:
    AnimatorFastPathTest()
        : m_Parameters(m_Blob,
                       {{kB, kBoolType}, {kT, kTriggerType}, {kF, kFloatType}, {kT2, kTriggerType}, {kI, kIntType}})
    {
    }
    void SetUp() override
    {
        InitializeAnimatorClassesForTests();
        CreateBehaviourManagers();
        InstallDirectorPlayerLoopHooks();
        ResetPlayerLoopStateForTests();
        m_SavedFastPath = IsAnimatorFastPathEnabled();
    }
    void TearDown() override
    {
        SetAnimatorFastPathEnabled(m_SavedFastPath);
        RemoveDirectorPlayerLoopHooks();
        ResetPlayerLoopStateForTests();
        Quelt::CleanupMessageHandlers();
    }

    // The cube's position and rotation from two cubic segments per curve:
    // clip 0 loops over 1 s, clip 1 plays once over 0.75 s.
    AnimationClip* MakeClip(TestClips& clips, const char* name, float length, bool loop, float a, float b)
    {
        AnimationClip* clip = clips.Make(name, length);
        AnimationBlobAllocator blob;
        // The rotation's curves (3 to 6) leave the unit sphere in between.
        const std::vector<StreamFrame> frames = {
            {0.0f,
             {{0, a, -b, 2.0f, 1.0f},
              {1, 0.5f * a, -1.0f, b, 0.0f},
              {2, 0.0f, b, 0.0f, 3.0f},
              {3, 0.0f, a, 0.25f, 0.0f},
              {4, b, 0.0f, -0.5f, 0.25f},
              {5, 0.0f, 0.0f, 0.5f, 0.0f},
              {6, -a, 0.0f, 0.0f, 1.0f}}},
            {0.5f * length,
             {{0, -a, b, 1.0f, 2.0f},
              {1, a, 0.5f, -b, 1.0f},
              {2, b, 0.0f, -1.0f, 3.5f},
              {3, a, 0.0f, -0.25f, 0.5f},
              {4, 0.0f, -b, 0.0f, 0.0f},
              {5, 0.0f, 0.25f, 0.0f, 0.5f},
              {6, 0.0f, a, -0.5f, 0.75f}}},
            {length,
             {{0, 0.0f, 0.0f, 0.0f, 4.0f},
              {1, 0.0f, 0.0f, 0.0f, -1.0f},
              {2, 0.0f, 0.0f, 0.0f, 2.0f},
              {3, 0.0f, 0.0f, 0.0f, 0.25f},
              {4, 0.0f, 0.0f, 0.0f, -0.25f},
              {5, 0.0f, 0.0f, 0.0f, 0.5f},
              {6, 0.0f, 0.0f, 0.0f, 0.5f}}},
        };
        ClipMuscleConstant* muscle = BuildMuscleConstant(blob, BuildClip(blob, StreamWords(frames), 7));
        muscle->m_StopTime = length;
        muscle->m_LoopTime = loop;
        clip->SetMuscleClip(muscle);
        GenericBinding position;
        position.path = ComputeStringCRC32(m_RootCurves ? "" : "Cube");
        position.attribute = kBindPosition;
        position.classID = 4;
        clip->GetBindingConstant().genericBindings.push_back(position);
        GenericBinding rotation = position;
        rotation.attribute = kBindRotation;
        clip->GetBindingConstant().genericBindings.push_back(rotation);
        return clip;
    }

    // Walk (clip 0, loops) goes to Jump (clip 1, once, 1.5x) while b holds
    // and to Slow (clip 0 at half speed, in fixed time) on trigger t; Jump
    // leaves at 80% back to Walk, or at once to Slow while f > 0.5; Slow
    // leaves past 1.5 cycles while b is off through the entry selector (to
    // Jump while b holds, else Walk). From any state trigger t2 goes to
    // Jump and i > 2 to Slow.
    AnimatorController& MakeController(const ControllerShape& shape, std::vector<Object*>& objects, TestClips& clips)
    {
        AnimationBlobAllocator& blob = m_Blob;
        auto transition = [&](uint32_t destination, std::vector<ConditionConstant*> conditions, float duration,
                              bool fixed, bool exit = false, float exitTime = 0.0f, float offset = 0.0f)
        {
            TransitionSpec spec;
            spec.destination = destination;
            spec.conditions = conditions;
            spec.duration = duration;
            spec.fixed = fixed;
            spec.hasExitTime = exit;
            spec.exitTime = exitTime;
            spec.offset = offset;
            spec.interruptionSource = shape.interruptionSource;
            return Transition(blob, spec);
        };
        TreeBuilder trees(blob);
        BlendTreeConstant* walkTree = trees.Tree({trees.Leaf(0)});
        BlendTreeConstant* jumpTree = trees.Tree({trees.Leaf(1)});
        BlendTreeConstant* slowTree = trees.Tree({trees.Leaf(0, 1.0f, false, 0.25f)});
        TransitionConstant* walk[] = {transition(1, {Condition(blob, 1, kB)}, 0.25f, false),
                                      transition(2, {Condition(blob, 1, kT)}, 0.1f, true)};
        TransitionConstant* jump[] = {transition(0, {}, 0.3f, false, true, 0.8f, 0.25f),
                                      transition(2, {Condition(blob, 3, kF, 0.5f)}, 0.0f, false)};
        TransitionConstant* slow[] = {transition(kSelector, {Condition(blob, 2, kB)}, 0.2f, true, true, 1.5f)};
        TransitionConstant* any[] = {transition(1, {Condition(blob, 1, kT2)}, 0.1f, false),
                                     transition(2, {Condition(blob, 3, kI, 2.0f)}, 0.05f, false)};
        StateConstant* states[] = {
            CreateStateConstant(walk, 2, 1.0f, shape.speedParameter, false, shape.writeDefaults, false, 0, 0.0f, 0,
                                &walkTree, 1, 11, 21, kWalk, 0, true, blob),
            CreateStateConstant(jump, 2, 1.5f, 0, false, true, false, 0, 0.0f, 0, &jumpTree, 1, 12, 22, kJump, 0, false,
                                blob),
            CreateStateConstant(slow, 1, 0.5f, 0, false, true, false, 0, 0.0f, 0, &slowTree, 1, 13, 23, kSlow, 0, true,
                                blob),
        };
        SelectorStateConstant* entry = Selector(blob, true, 700, {{1, {Condition(blob, 1, kB)}}, {0, {}}});
        StateMachineConstant* machine = CreateStateMachineConstant(states, 3, 0, any, 2, &entry, 1, 1, blob);
        return MakeTestControllerOver(machine, blob, m_Parameters, clips, objects, shape.layers);
    }

    // One run: kRigs rigs with the controller, `frames` frames of the
    // player loop; `script` runs before each frame for each animator (frame
    // from 1), `record` collects each animator's frame after it.
    struct Run
    {
        std::vector<std::vector<FrameRecord>> frames; // [rig][frame]
    };
    Run Play(bool fastPath, int frames, const ControllerShape& shape,
             const std::function<void(int, int, Animator&)>& script, bool events = false, int rigCount = kRigs)
    {
        SetAnimatorFastPathEnabled(fastPath);
        StillClock clock;
        SetTimeManagerClock(&clock);
        Object* savedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        TimeManager* time =
            static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        time->Reset();
        time->ResetTime(true);
        time->SetCaptureFramerate(30);
        SetManagerInContext(ManagerContext::kTimeManager, time);

        std::vector<Object*> objects;
        Run run;
        {
            TestClips clips;
            MakeClip(clips, "Walk", 1.0f, true, 0.75f, 0.5f);
            AnimationClip* jump = MakeClip(clips, "Jump", 0.75f, false, -1.25f, 1.5f);
            if (events)
            {
                AnimationEvent event;
                event.time = 0.5f;
                event.functionName = "OnStep";
                event.messageOptions = 1;
                jump->AddEvent(event);
            }
            AnimatorController& controller = MakeController(shape, objects, clips);
            m_Alternative = &MakeController(ControllerShape(), objects, clips);
            std::vector<Quelt::GameObject*> rigs;
            std::vector<Quelt::GameObject*> cubes;
            std::vector<Animator*> animators;
            for (int r = 0; r < rigCount; ++r)
            {
                Quelt::GameObject& rig = CreateGameObject("Rig");
                Quelt::GameObject& cube = CreateGameObject("Cube");
                cube.GetComponent<Transform>().SetParent(&rig.GetComponent<Transform>(),
                                                         Transform::kSetParentKeepLocal);
                QueltStr error;
                Animator* animator = static_cast<Animator*>(AddComponentByName(rig, "Animator", &error));
                EXPECT_NE(animator, nullptr) << error.c_str();
                animator->SetApplyRootMotion(m_ApplyRootMotion);
                animator->SetRuntimeAnimatorController(&controller);
                rigs.push_back(&rig);
                cubes.push_back(&cube);
                animators.push_back(animator);
            }
            if (m_ArrangeRigs)
                m_ArrangeRigs(rigs);
            run.frames.resize(size_t(rigCount));
            for (int frame = 1; frame <= frames; ++frame)
            {
                for (int r = 0; r < rigCount; ++r)
                    if (script)
                        script(frame, r, *animators[size_t(r)]);
                clock.now += 1.0 / 30.0;
                PlayerLoop(true, false, nullptr);
                for (int r = 0; r < rigCount; ++r)
                    run.frames[size_t(r)].push_back(Record(
                        *animators[size_t(r)], (m_RootCurves ? rigs : cubes)[size_t(r)]->GetComponent<Transform>()));
            }
            // The last first: a rig may hold the next ones.
            for (auto it = rigs.rbegin(); it != rigs.rend(); ++it)
                DestroyObjectHighLevel(*it);
            GetDirectorManager().RunPass(2);
            for (auto it = objects.rbegin(); it != objects.rend(); ++it)
                DestroySingleObject(*it);
        }
        SetManagerInContext(ManagerContext::kTimeManager, savedTime);
        DestroySingleObject(time);
        SetTimeManagerClock(nullptr);
        SetAnimatorFastPathEnabled(m_SavedFastPath);
        return run;
    }

    static void Push(std::vector<uint32_t>& words, float value) { words.push_back(std::bit_cast<uint32_t>(value)); }
    static FrameRecord Record(Animator& animator, Transform& cube)
    {
        FrameRecord record;
        record.flat = animator.IsOnFastPath();
        std::vector<uint32_t>& w = record.words;
        const Vector3f p = cube.GetLocalPosition();
        Push(w, p.x);
        Push(w, p.y);
        Push(w, p.z);
        const Quaternionf q = cube.GetLocalRotation();
        Push(w, q.x);
        Push(w, q.y);
        Push(w, q.z);
        Push(w, q.w);
        const bool inTransition = animator.IsInTransition(0);
        w.push_back(inTransition ? 1u : 0u);
        AnimatorStateInfo info;
        for (int which = 0; which < 2; ++which)
        {
            const bool got =
                which == 0 ? animator.GetCurrentAnimatorStateInfo(0, info) : animator.GetNextAnimatorStateInfo(0, info);
            w.push_back(got ? uint32_t(info.m_FullPath) : 0u);
            Push(w, got ? info.m_NormalizedTime : 0.0f);
            Push(w, got ? info.m_Length : 0.0f);
            Push(w, got ? info.m_SpeedMultiplier : 0.0f);
        }
        AnimatorTransitionInfo transition;
        const bool got = animator.GetAnimatorTransitionInfo(0, transition);
        w.push_back(got ? uint32_t(transition.m_FullPath) : 0u);
        Push(w, got ? transition.m_NormalizedTime : 0.0f);
        for (int which = 0; which < 2; ++which)
        {
            std::vector<AnimatorClipInfo> clips;
            if (which == 0)
                animator.GetCurrentAnimatorClipInfo(0, clips);
            else
                animator.GetNextAnimatorClipInfo(0, clips);
            w.push_back(uint32_t(clips.size()));
            for (const AnimatorClipInfo& clip : clips)
            {
                w.push_back(uint32_t(clip.m_ClipInstanceID != 0));
                Push(w, clip.m_Weight);
            }
        }
        // What a script reads of the root's motion.
        const Vector3f d = animator.GetDeltaPosition();
        const Vector3f v = animator.GetVelocity();
        const Quaternionf dq = animator.GetDeltaRotation();
        for (float x : {d.x, d.y, d.z, v.x, v.y, v.z, dq.x, dq.y, dq.z, dq.w})
            Push(w, x);
        return record;
    }

    // The cube's position and rotation bits.
    static std::vector<uint32_t> CubePose(const FrameRecord& record)
    {
        return std::vector<uint32_t>(record.words.begin(), record.words.begin() + 7);
    }

    // Every frame of every rig matches; returns the frames that went flat.
    static int ExpectSame(const Run& flat, const Run& graph, const std::string& what)
    {
        int flatFrames = 0;
        for (size_t r = 0; r < graph.frames.size(); ++r)
            for (size_t f = 0; f < graph.frames[r].size(); ++f)
            {
                EXPECT_FALSE(graph.frames[r][f].flat);
                flatFrames += flat.frames[r][f].flat ? 1 : 0;
                if (flat.frames[r][f].words != graph.frames[r][f].words)
                {
                    std::string a, b;
                    for (uint32_t x : flat.frames[r][f].words)
                        a += std::to_string(x) + " ";
                    for (uint32_t x : graph.frames[r][f].words)
                        b += std::to_string(x) + " ";
                    ADD_FAILURE() << what << ": rig " << r << " differs at frame " << f + 1 << "\n" << a << "\n" << b;
                    return flatFrames;
                }
            }
        return flatFrames;
    }

    // The clips' curves on the rig itself, and root motion applied from
    // the start.
    bool m_RootCurves = false;
    bool m_ApplyRootMotion = false;
    // Called on the new rigs before the first frame.
    std::function<void(std::vector<Quelt::GameObject*>&)> m_ArrangeRigs;
    AnimationBlobAllocator m_Blob;
    Parameters m_Parameters;
    AnimatorController* m_Alternative = nullptr;
    bool m_SavedFastPath = true;
};

// Parameters set from scripts between frames, staggered per rig: bools,
// triggers (set and reset), floats and ints drive transitions with and
// without exit times, normalized and fixed durations, offsets, any-state
// transitions and the entry selector, over a looping and a once-only clip.
void DriveParameters(int frame, int rig, Animator& animator)
{
    const int g = frame - 7 * rig;
    switch (g)
    {
    case 10:
        animator.SetBool(kB, true);
        break;
    case 25:
        animator.SetBool(kB, false);
        break;
    case 40:
        animator.SetTrigger(kT);
        break;
    case 70:
        animator.SetFloat(kF, 0.7f);
        break;
    case 75:
        animator.SetTrigger(kT2);
        break;
    case 90:
        animator.SetFloat(kF, 0.0f);
        break;
    case 100:
        animator.SetInteger(kI, 3);
        break;
    case 101:
        animator.SetInteger(kI, 0);
        break;
    case 120:
        animator.SetTrigger(kT);
        break;
    case 121:
        animator.ResetTrigger(kT);
        break;
    case 130:
        animator.SetBool(kB, true);
        break;
    case 145:
        if (rig == 2)
            animator.SetSpeed(1.7f);
        break;
    case 160:
        animator.SetBool(kB, false);
        break;
    case 175:
        animator.SetTrigger(kT2);
        break;
    default:
        break;
    }
}

TEST_F(AnimatorFastPathTest, ParametersFromScriptsPlayTheSameThroughTheFlatRecords)
{
    constexpr int kFrames = 220;
    const Run flat = Play(true, kFrames, ControllerShape(), &DriveParameters);
    const Run graph = Play(false, kFrames, ControllerShape(), &DriveParameters);
    const int flatFrames = ExpectSame(flat, graph, "parameters");
    // All but the first frames of each rig went flat.
    EXPECT_GE(flatFrames, kRigs * (kFrames - 3));
    // The scene went through every state and through transitions.
    for (uint32_t state : {kWalk, kJump, kSlow})
    {
        bool seen = false;
        for (const FrameRecord& record : graph.frames[0])
            seen = seen || record.words[8] == state;
        EXPECT_TRUE(seen) << state;
    }
    int transitions = 0;
    for (const FrameRecord& record : graph.frames[0])
        transitions += int(record.words[7]);
    EXPECT_GE(transitions, 10);
}

// Curves on the root: without root motion they are the root's values and
// the frame goes flat; with root motion applied from the start the
// animator has a root-motion block and the graph plays it.
TEST_F(AnimatorFastPathTest, RootCurvesGoFlatUnlessRootMotionTakesThem)
{
    constexpr int kFrames = 160;
    struct Case
    {
        const char* name;
        bool applyRootMotion;
        bool flat;
    };
    const Case cases[] = {{"root motion off", false, true}, {"root motion applied", true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_RootCurves = true;
        m_ApplyRootMotion = c.applyRootMotion;
        const Run flat = Play(true, kFrames, ControllerShape(), &DriveParameters);
        const Run graph = Play(false, kFrames, ControllerShape(), &DriveParameters);
        const int flatFrames = ExpectSame(flat, graph, c.name);
        if (c.flat)
            EXPECT_GE(flatFrames, kRigs * (kFrames - 3));
        else
            EXPECT_EQ(flatFrames, 0);
        if (!c.flat)
            continue;
        // Without root motion the root moves with its curves and a script
        // reads no motion.
        EXPECT_NE(CubePose(graph.frames[0][2]), CubePose(graph.frames[0][40]));
        for (const FrameRecord& record : graph.frames[0])
            for (size_t i = record.words.size() - 10; i < record.words.size() - 4; ++i)
                EXPECT_EQ(std::bit_cast<float>(record.words[i]), 0.0f);
    }
}

// What leaves the flattened frame for the graph: each keeps every frame as
// the graph alone plays it, and the frames flat before and after it are as
// given (a shape that never fits never goes flat).
TEST_F(AnimatorFastPathTest, EachFallBackKeepsTheFramesOfTheGraph)
{
    constexpr int kFrames = 120;
    constexpr int kAt = 50;
    constexpr float kNone = -std::numeric_limits<float>::infinity();
    // Rig 0 out of view, each time flat: in the state its graph last played
    // (walk), in one whose clip its graph never held (jump), in one after
    // the graph went flat again in the middle of a cross-fade (slow), each
    // at rest, where nothing is written while out of view; and going out
    // as a cross-fade starts, where the graph's notice of its new nodes
    // resets the written values in the same frame either way.
    struct CulledFrames
    {
        int from;
        int to;
        bool atRest;
    };
    static constexpr CulledFrames kCulled[] = {{5, 9, true}, {20, 22, true}, {kAt, kAt + 20, true}, {75, 80, false}};
    struct Case
    {
        const char* what;
        ControllerShape shape;
        bool events;
        std::function<void(int, Animator&, AnimatorController&)> action;
        // Whether rig 0 is flat at the last frame (and before kAt); at kAt
        // it never is.
        bool flatAtEnd;
        // What rig 0's frames must show besides (null: nothing more).
        std::function<void(const std::vector<FrameRecord>&, bool, const std::string&)> expect = nullptr;
        // Whether rig 0 leaves the flat frame at kAt (one not updated keeps
        // its way until it is again).
        bool leavesAtTrigger = true;
    };
    ControllerShape interruptible;
    interruptible.interruptionSource = 1;
    ControllerShape speedParameter;
    speedParameter.speedParameter = kF;
    ControllerShape keepsValues;
    keepsValues.writeDefaults = false;
    ControllerShape twoLayers;
    twoLayers.layers = 2;
    const Case cases[] = {
        {"a scripted cross-fade", ControllerShape(), false,
         [](int frame, Animator& a, AnimatorController&)
         {
             if (frame == kAt)
                 a.CrossFade(kWalk, 0.3f, 0, kNone);
         },
         true},
        // A dynamic transition over a running one freezes the pose last
        // shown: the one the flat frames wrote.
        {"a cross-fade over a running transition", ControllerShape(), false,
         [](int frame, Animator& a, AnimatorController&)
         {
             if (frame == kAt - 1)
                 a.SetTrigger(kT2);
             if (frame == kAt)
                 a.CrossFade(kWalk, 0.3f, 0, kNone);
         },
         true},
        {"a jump during a transition", ControllerShape(), false,
         [](int frame, Animator& a, AnimatorController&)
         {
             if (frame == kAt - 1)
                 a.SetTrigger(kT2);
             if (frame == kAt)
                 a.Play(kSlow, 0, 0.5f);
         },
         true},
        {"a cross-fade and parameters in one frame, mid-transition", ControllerShape(), false,
         [](int frame, Animator& a, AnimatorController&)
         {
             if (frame == kAt - 1)
                 a.SetTrigger(kT2);
             if (frame == kAt)
             {
                 a.SetBool(kB, true);
                 a.SetFloat(kF, 0.7f);
                 a.CrossFade(kWalk, 0.25f, 0, kNone);
                 a.SetTrigger(kT);
             }
         },
         true},
        {"a scripted jump", ControllerShape(), false,
         [](int frame, Animator& a, AnimatorController&)
         {
             if (frame == kAt)
                 a.Play(kJump, 0, 0.25f);
         },
         true},
        {"a scripted update", ControllerShape(), false,
         [](int frame, Animator& a, AnimatorController&)
         {
             if (frame == kAt)
                 a.Update(0.05f);
         },
         true},
        {"recording", ControllerShape(), false,
         [](int frame, Animator& a, AnimatorController&)
         {
             if (frame == kAt)
                 a.StartRecording(100);
             if (frame == kAt + 20)
                 a.StopRecording();
         },
         true},
        {"the flattened frame switched off and on", ControllerShape(), false,
         [](int frame, Animator&, AnimatorController&)
         {
             if (frame == kAt)
                 SetAnimatorFastPathEnabled(false);
             if (frame == kAt + 20)
                 SetAnimatorFastPathEnabled(true);
         },
         true},
        {"another controller", ControllerShape(), false,
         [](int frame, Animator& a, AnimatorController& other)
         {
             // Mid-transition: the graph's own notice of the new nodes
             // goes by the shape of the graph, which then changes.
             if (frame == kAt - 1)
                 a.SetTrigger(kT2);
             if (frame == kAt)
                 a.SetRuntimeAnimatorController(&other);
         },
         true},
        {"another controller, at rest", ControllerShape(), false,
         [](int frame, Animator& a, AnimatorController& other)
         {
             if (frame == kAt)
                 a.SetRuntimeAnimatorController(&other);
         },
         true,
         [](const std::vector<FrameRecord>& frames, bool, const std::string& run)
         {
             // The new clip nodes get their bindings: the cube moves on
             // rather than keeping the values it had when bound.
             for (int f = kAt; f < kFrames; ++f)
                 EXPECT_NE(CubePose(frames[size_t(f)]), CubePose(frames[size_t(f - 1)])) << run << " frame " << f + 1;
         }},
        {"culled out of view and seen again", ControllerShape(), false,
         [](int frame, Animator& a, AnimatorController&)
         {
             if (frame == 1)
             {
                 a.SetCullingMode(Animator::kCullCompletely);
                 a.SetVisible(true);
             }
             for (const CulledFrames& culled : kCulled)
             {
                 if (frame == culled.from)
                     a.SetVisible(false);
                 if (frame == culled.to)
                     a.SetVisible(true);
             }
         },
         true,
         [](const std::vector<FrameRecord>& frames, bool flatRun, const std::string& run)
         {
             for (const CulledFrames& culled : kCulled)
             {
                 EXPECT_EQ(frames[size_t(culled.from - 2)].flat, flatRun) << run << ": before " << culled.from;
                 if (!culled.atRest)
                     continue;
                 const std::vector<uint32_t> last = CubePose(frames[size_t(culled.from - 2)]);
                 for (int f = culled.from; f < culled.to; ++f)
                     EXPECT_EQ(CubePose(frames[size_t(f - 1)]), last) << run << ": written while culled at " << f;
                 EXPECT_NE(CubePose(frames[size_t(culled.to - 1)]), last)
                     << run << ": not written once seen at " << culled.to;
             }
         }},
        {"the animator disabled and enabled again", ControllerShape(), false,
         [](int frame, Animator& a, AnimatorController&)
         {
             if (frame == kAt - 1)
                 a.SetTrigger(kT2);
             if (frame == kAt)
                 a.SetEnabled(false);
             if (frame == kAt + 10)
                 a.SetEnabled(true);
         },
         true, nullptr, false},
        {"a rebind and another controller while disabled", ControllerShape(), false,
         [](int frame, Animator& a, AnimatorController& other)
         {
             if (frame == kAt)
                 a.SetEnabled(false);
             if (frame == kAt + 4)
                 a.Rebind();
             if (frame == kAt + 6)
                 a.SetRuntimeAnimatorController(&other);
             if (frame == kAt + 10)
                 a.SetEnabled(true);
         },
         true, nullptr, false},
        {"the rig deactivated and activated again", ControllerShape(), false,
         [](int frame, Animator& a, AnimatorController&)
         {
             if (frame == kAt)
                 a.GetGameObject().SetSelfActive(false);
             if (frame == kAt + 10)
                 a.GetGameObject().SetSelfActive(true);
         },
         true, nullptr, false},
        {"a rebind mid-fade", ControllerShape(), false,
         [](int frame, Animator& a, AnimatorController&)
         {
             if (frame == kAt - 1)
                 a.SetTrigger(kT2);
             if (frame == kAt)
                 a.Rebind();
         },
         true},
        {"interruptible transitions", interruptible, false, {}, false},
        {"a state speed parameter", speedParameter, false, {}, false},
        {"a state that keeps what it found", keepsValues, false, {}, false},
        {"two layers", twoLayers, false, {}, false},
        {"a clip with an event", ControllerShape(), true, {}, false},
    };
    for (const Case& c : cases)
    {
        AnimatorController** other = &m_Alternative;
        // Only the flat run's switch matters; the graph run is all graph.
        auto script = [&](bool flatRun)
        {
            return [&c, other, flatRun](int frame, int rig, Animator& a)
            {
                DriveParameters(frame, rig, a);
                if (rig == 0 && c.action && (flatRun || std::string(c.what).find("switched") == std::string::npos))
                    c.action(frame, a, **other);
            };
        };
        const Run flat = Play(true, kFrames, c.shape, script(true), c.events);
        const Run graph = Play(false, kFrames, c.shape, script(false), c.events);
        ExpectSame(flat, graph, c.what);
        if (c.expect)
        {
            c.expect(flat.frames[0], true, std::string(c.what) + ", flat");
            c.expect(graph.frames[0], false, std::string(c.what) + ", graph");
        }
        const std::vector<FrameRecord>& first = flat.frames[0];
        EXPECT_EQ(first[kAt - 2].flat, c.flatAtEnd) << c.what << ": before";
        if (c.leavesAtTrigger)
        {
            EXPECT_FALSE(first[kAt - 1].flat) << c.what << ": at the trigger";
        }
        EXPECT_EQ(first[kFrames - 1].flat, c.flatAtEnd) << c.what << ": at the end";
        // The other rigs keep their own way.
        const bool global = std::string(c.what).find("switched") != std::string::npos;
        EXPECT_EQ(flat.frames[1][kAt - 1].flat, c.flatAtEnd && !global) << c.what << ": another rig";
    }
}

// With the job queue and a job per value, the walks prepare the graphs in
// jobs and the flat evaluations past the first spread over the workers:
// the frames stay the graph's.
TEST_F(AnimatorFastPathTest, FlatEvaluationsOnWorkersMatchTheGraph)
{
    if (JobQueueExists())
        GTEST_SKIP() << "a job queue of another size runs already";
    constexpr int kFrames = 90;
    constexpr int kMany = 40;
    CreateJobQueueWithWorkers(4);
    const size_t valuesPerJob = SetAnimatorValuesPerJob(1);
    const Run flat = Play(true, kFrames, ControllerShape(), &DriveParameters, false, kMany);
    const Run graph = Play(false, kFrames, ControllerShape(), &DriveParameters, false, kMany);
    SetAnimatorValuesPerJob(valuesPerJob);
    DestroyJobQueue();
    EXPECT_GE(ExpectSame(flat, graph, "workers"), kMany * (kFrames - 3));
}

// A batch large enough for the workers steps and evaluates its plain
// animators there, and goes back to its own sweep in the frames where one
// of them leaves its record: the frames stay the graph's, curves on the
// child or on the root.
TEST_F(AnimatorFastPathTest, FlatStepsOnWorkersMatchTheGraph)
{
    if (JobQueueExists())
        GTEST_SKIP() << "a job queue of another size runs already";
    constexpr int kFrames = 90;
    constexpr int kMany = 40;
    CreateJobQueueWithWorkers(4);
    const size_t perJob = SetAnimatorFlatAnimatorsPerJob(8);
    for (bool rootCurves : {false, true})
    {
        SCOPED_TRACE(rootCurves ? "curves on the root" : "curves on the child");
        m_RootCurves = rootCurves;
        // Rig 5 jumps, then cross-fades: the graph's for a while.
        auto script = [](int frame, int rig, Animator& animator)
        {
            DriveParameters(frame, rig, animator);
            if (rig == 5 && frame == 30)
                animator.Play(kJump, 0, 0.25f);
            if (rig == 5 && frame == 52)
                animator.CrossFade(kWalk, 0.3f, 0, -std::numeric_limits<float>::infinity());
        };
        const uint64_t before = GetAnimatorFlatSweepCount();
        const Run flat = Play(true, kFrames, ControllerShape(), script, false, kMany);
        const uint64_t swept = GetAnimatorFlatSweepCount() - before;
        const Run graph = Play(false, kFrames, ControllerShape(), script, false, kMany);
        EXPECT_GE(ExpectSame(flat, graph, "workers"), kMany * (kFrames - 3) - 30);
        // Most frames went to the workers; a frame where rig 5 left its
        // record did not (the next ones step its graph in the walks).
        EXPECT_GT(swept, uint64_t(kFrames / 2));
        EXPECT_LT(swept, uint64_t(kFrames));
    }
    SetAnimatorFlatAnimatorsPerJob(perJob);
    DestroyJobQueue();
}

// The root-motion passes of a batch swept on the workers write the roots
// there, the change messages following in the batch's order on the main
// thread: what each root's components hear, and the world position they
// read then, stays the graph's. A rig under another's reads that rig's
// root in its own pass: those batches keep the whole passes in order.
TEST_F(AnimatorFastPathTest, RootPassesOnWorkersSendTheGraphsChangeMessages)
{
    if (JobQueueExists())
        GTEST_SKIP() << "a job queue of another size runs already";
    constexpr int kFrames = 12;
    constexpr int kMany = 24;
    Quelt::CleanupMessageHandlers();
    InitializeAnimatorClassesForTests(
        []
        {
            Quelt::RegisterMessageHandler(RootWatcherForTests::GetClassIDStatic(), kTransformChanged,
                                          &RootWatcherForTests::OnChanged, kMessageParameterInt);
        });
    CreateJobQueueWithWorkers(4);
    const size_t perJob = SetAnimatorFlatAnimatorsPerJob(8);
    m_RootCurves = true;
    struct Case
    {
        const char* name;
        bool nested;
    };
    for (const Case& c : {Case{"side by side", false}, Case{"each rig under the last", true}})
    {
        SCOPED_TRACE(c.name);
        m_ArrangeRigs = [&c](std::vector<Quelt::GameObject*>& rigs)
        {
            for (size_t r = 0; r < rigs.size(); ++r)
            {
                QueltStr error;
                EXPECT_NE(AddComponentByName(*rigs[r], "RootWatcherForTests", &error), nullptr) << error.c_str();
                if (c.nested && r > 0)
                    rigs[r]->GetComponent<Transform>().SetParent(&rigs[r - 1]->GetComponent<Transform>(),
                                                                 Transform::kSetParentKeepLocal);
            }
            RootWatcherForTests::rigs = rigs;
            RootWatcherForTests::log.clear();
        };
        const uint64_t before = GetAnimatorFlatRootPassCount();
        const Run flat = Play(true, kFrames, ControllerShape(), DriveParameters, false, kMany);
        const uint64_t inJobs = GetAnimatorFlatRootPassCount() - before;
        const std::vector<uint32_t> flatLog = RootWatcherForTests::log;
        const Run graph = Play(false, kFrames, ControllerShape(), DriveParameters, false, kMany);
        ExpectSame(flat, graph, c.name);
        EXPECT_FALSE(flatLog.empty());
        EXPECT_EQ(flatLog, RootWatcherForTests::log);
        if (c.nested)
            EXPECT_EQ(inJobs, 0u);
        else
            EXPECT_GT(inJobs, uint64_t(kFrames / 2));
    }
    m_ArrangeRigs = nullptr;
    RootWatcherForTests::rigs.clear();
    SetAnimatorFlatAnimatorsPerJob(perJob);
    DestroyJobQueue();
}
} // namespace animator_fast_path_tests
