// Animators that play real clips on a small hierarchy: a rig with a cube
// whose local position a looping clip drives (x = 2t over one second, with
// events), through the two-state test controller.

#include "Runtime/Animator/Animator.h"

#include "Runtime/Animator/AnimatorForTests.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Avatar/AvatarRigForTests.h"
#include "Runtime/Animator/Evaluation/AvatarRecords.h"
#include "Runtime/Animator/Skeleton.h"

#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/GraphPlayer.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchyForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Animator/AnimatorFrameUpdate.h"

namespace animator_evaluation_tests
{
using namespace animator;
using namespace animator::testing;

// Id of the one bool parameter in the fixtures' parameter blocks. The test controllers are built
// with the same id, so SetBool(kEvaluationGo, true) is what starts the cut from the first state to
// the second.
constexpr uint32_t kEvaluationGo = 403;

// The delivery hook is a plain function without user data, so it finds the running test's list
// through this pointer. It is null outside a test of the fixture.
std::vector<float>* gAnimatorEvaluationEvents = nullptr;

// Stands in for the real event delivery and keeps just the event's time, which is enough to tell
// the events of these clips apart. Events that arrive while no list is set are dropped.
bool AnimatorEvaluationRecordEvent(AnimationEvent& event, Quelt::Component&, AnimationState*, const AnimatorStateInfo*,
                                   const AnimatorClipInfo*)
{
    if (gAnimatorEvaluationEvents)
        gAnimatorEvaluationEvents->push_back(event.time);
    return true;
}

// Owns everything a playing rig needs: parameters, clips, controllers and the scene objects. A
// test makes a clip, makes a rig for it, steps the animator and reads the cube's position and
// m_Events.
class AnimatorEvaluationTest : public ::testing::Test
{
protected:
    AnimatorEvaluationTest() : m_Parameters(m_Blob, {{kEvaluationGo, kBoolType}}) {}
    void SetUp() override
    {
        InitializeAnimatorClassesForTests();
        // Set before the hook is installed, because the hook reads it on each event.
        gAnimatorEvaluationEvents = &m_Events;
        AnimationClip::SetEventDeliveryForTests(&AnimatorEvaluationRecordEvent);
    }
    void TearDown() override
    {
        // The hook comes off first and the pointer is cleared: m_Events dies with the fixture, and
        // the pointer would otherwise outlive it.
        AnimationClip::SetEventDeliveryForTests(nullptr);
        gAnimatorEvaluationEvents = nullptr;
        // The rigs go before the clips and controllers their animators play.
        m_Hierarchy.DestroyAll();
        // Newest first, since an object made later may refer to an earlier one, as a controller
        // does to its clip.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        Quelt::CleanupMessageHandlers();
    }

    // Local x of "Cube" = speed x 2t, y = 1, z = 0 over one second; looping.
    AnimationClip& MakeMoveClip(float speed, const std::vector<float>& eventTimes)
    {
        Object* object = Object::Produce(AnimationClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        m_Objects.push_back(object);
        AnimationClip& clip = *static_cast<AnimationClip*>(object);
        clip.SetName("Move");
        AnimationBlobAllocator blob;
        // Each key is a curve index followed by coefficients, of which the last two are the slope
        // and the value at the frame's time. Curve 0 starts at 0 with slope 2 x speed, so speed 1
        // gives x = 0.5 at t = 0.25. Curve 1 stays at 1 and curve 2 at 0. The frame at 1 holds the
        // end value of x with slope 0.
        const std::vector<StreamFrame> frames = {
            {0.0f, {{0, 0.0f, 0.0f, 2.0f * speed, 0.0f}, {1, 0.0f, 0.0f, 0.0f, 1.0f}, {2, 0.0f, 0.0f, 0.0f, 0.0f}}},
            {1.0f, {{0, 0.0f, 0.0f, 0.0f, 2.0f * speed}, {1, 0.0f, 0.0f, 0.0f, 1.0f}, {2, 0.0f, 0.0f, 0.0f, 0.0f}}},
        };
        // The 3 is the curve count and has to match the indices 0 to 2 used in the frames.
        ClipMuscleConstant* muscle = BuildMuscleConstant(blob, BuildClip(blob, StreamWords(frames), 3));
        // 0 is a valid curve index here, that of the cube's x, so every entry is set to -1, which
        // names no curve.
        for (int32_t& index : muscle->m_IndexArray)
            index = -1;
        // With a length of one second, seconds and normalised time are the same number:
        // Update(0.25f) is a quarter of a pass.
        muscle->m_StartTime = 0.0f;
        muscle->m_StopTime = 1.0f;
        muscle->m_LoopTime = true;
        clip.SetMuscleClip(muscle);
        GenericBinding position;
        // The hash of the path below the animator's object. It must match the name MakeRig() gives
        // the child, or the curves find no transform.
        position.path = ComputeStringCRC32("Cube");
        position.attribute = kBindPosition;
        position.classID = 4;
        // A single position binding takes all three curves, in the order x, y, z.
        clip.GetBindingConstant().genericBindings.push_back(position);
        for (float time : eventTimes)
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = "OnStep";
            clip.AddEvent(event);
        }
        return clip;
    }

    // A rig with an Animator and a child "Cube", playing the clip through
    // the two-state controller (both states play it).
    Animator& MakeRig(AnimationClip& clip, uint32_t layers = 1)
    {
        Quelt::GameObject& rig = m_Hierarchy.MakeObject("Rig");
        // Has to stay the rig's first child: CubeOf() finds it by index 0, not by name. A test
        // that adds another child does so after this call.
        m_Hierarchy.MakeObject("Cube", &rig);
        QueltStr error;
        Animator* animator = static_cast<Animator*>(AddComponentByName(rig, "Animator", &error));
        EXPECT_NE(animator, nullptr) << error.c_str();
        TestClips clips;
        // One entry for each state, both the same clip, so a cut between the states changes the
        // playables but not what drives the cube.
        clips.m_Table = {&clip, &clip};
        AnimatorController& controller =
            MakeTwoStateTestController(m_Blob, m_Parameters, clips, kEvaluationGo, m_Objects, layers);
        animator->SetRuntimeAnimatorController(&controller);
        EXPECT_TRUE(animator->Prepare());
        return *animator;
    }
    static Transform& CubeOf(Animator& animator) { return animator.GetComponent<Transform>().GetChild(0); }

    // Must stay declared before m_Parameters, which is built from it: members are initialised in
    // declaration order, whatever the constructor's list says.
    AnimationBlobAllocator m_Blob;
    Parameters m_Parameters;
    // Clips, avatars and other objects that belong to no game object; TearDown() destroys them.
    std::vector<Object*> m_Objects;
    TestHierarchy m_Hierarchy;
    std::vector<float> m_Events;
};

// A step's window takes its end but not its start: 0.25 to 0.5 fires the event at 0.5, and 0.5 to
// 0.75 does not fire it again. At one second the time wraps, so x reads 0 there and not 2.
TEST_F(AnimatorEvaluationTest, TheClipMovesTheCubeAndItsEventsFireOncePerPassIncludingTimeZeroAndTheLoop)
{
    Animator& animator = MakeRig(MakeMoveClip(1.0f, {0.0f, 0.5f}));
    struct Step
    {
        float x;
        std::vector<float> events;
    };
    // Quarter steps: the first takes the event at 0, the fourth wraps to
    // the start and takes it again.
    const Step steps[] = {{0.5f, {0.0f}}, {1.0f, {0.5f}}, {1.5f, {}}, {0.0f, {0.0f}}, {0.5f, {}}, {1.0f, {0.5f}}};
    int n = 0;
    for (const Step& step : steps)
    {
        // Emptied before each step, so the comparison below sees the events of that frame alone.
        m_Events.clear();
        animator.Update(0.25f);
        ++n;
        EXPECT_NEAR(CubeOf(animator).GetLocalPosition().x, step.x, 1e-5f) << "step " << n;
        EXPECT_NEAR(CubeOf(animator).GetLocalPosition().y, 1.0f, 1e-6f) << "step " << n;
        EXPECT_EQ(m_Events, step.events) << "step " << n;
    }
    // Events off: none now, and none later for the frames they missed.
    animator.SetFireEvents(false);
    m_Events.clear();
    // The six steps above ended at 0.5 in the second pass. These two muted ones reach 0.75 and
    // then wrap to 0, crossing the event at 0. The step after them covers 0 to 0.25, where no
    // event lies, so anything in the list would be a late delivery.
    animator.Update(0.25f);
    animator.Update(0.25f);
    animator.SetFireEvents(true);
    animator.Update(0.25f);
    EXPECT_TRUE(m_Events.empty());
}

TEST_F(AnimatorEvaluationTest, AnEventGivenWhilePlayingFiresEvenWhenNoClipHadEventsBefore)
{
    // No clip anywhere with events: the frames skip collecting them.
    AnimationClip::SetAnyClipHadEventsForTests(false);
    AnimationClip& clip = MakeMoveClip(1.0f, {});
    Animator& animator = MakeRig(clip);
    animator.Update(0.25f);
    animator.Update(0.25f);
    EXPECT_TRUE(m_Events.empty());
    AnimationEvent event;
    event.time = 0.75f;
    event.functionName = "OnStep";
    // Adding the event must also raise the flag lowered at the top of the test; otherwise the
    // frames would go on skipping the collection and the list would stay empty.
    clip.AddEvent(event);
    // The changed clip plays again from its start.
    for (int frame = 0; frame < 4; ++frame)
        animator.Update(0.25f);
    // Four quarter steps make exactly one pass, so the event at 0.75 is met once and not twice.
    EXPECT_EQ(m_Events, std::vector<float>{0.75f});
}

TEST_F(AnimatorEvaluationTest, EachFrameClearsTheInputsChangedFlagsSetSinceTheFrameBefore)
{
    Animator& animator = MakeRig(MakeMoveClip(1.0f, {}));
    // Two frames first, so that the flags raised while the playables were being connected are out
    // of the way.
    animator.Update(0.25f);
    animator.Update(0.25f);
    // Asserted and not just expected, because the next line indexes the list and the pointers
    // below are dereferenced.
    ASSERT_EQ(animator.GetControllerPlayables().size(), 1u);
    AnimatorControllerPlayable& controller = *animator.GetControllerPlayables()[0];
    ASSERT_NE(controller.GetLayerMixer(), nullptr);
    ASSERT_NE(controller.GetLayerPlayable(0), nullptr);
    // One node from each level, since the clearing has to reach the whole chain and not just the
    // controller at its top.
    AnimationPlayable* const nodes[] = {&controller, controller.GetLayerMixer(), controller.GetLayerPlayable(0)};
    for (AnimationPlayable* node : nodes)
    {
        node->SetInputsChangedFlag(true);
        animator.Update(0.25f);
        EXPECT_FALSE(node->GetInputsChangedFlag());
        EXPECT_FALSE(controller.HasInputsChanged());
    }
}

// Checks the window rule by itself, without an animator. An ordinary step takes from < event <=
// to. A looping step whose end lies before its start runs to the clip's stop and on from its
// start, and takes both of those ends.
TEST(AnimatorEventWindow, StepsTakeTheirEndAndWrappedStepsBothEnds)
{
    struct Case
    {
        float event, from, to;
        bool loops, fires;
    };
    // From 0.75 to 0.1 while looping covers 0.75 to 1 and 0 to 0.1: 0.9 and 0 fire, 0.5 does not.
    // The same step without looping takes nothing, not even 0.8. The window 0 to 0 still fires an
    // event at 0, which is how the very first frame gets it.
    const Case cases[] = {
        {0.5f, 0.25f, 0.5f, false, true},  {0.25f, 0.25f, 0.5f, false, false},   {0.0f, 0.0f, 0.0f, true, true},
        {0.1f, 0.0f, 0.0f, true, false},   {0.0f, -0.000001f, 0.2f, true, true}, {0.9f, 0.75f, 0.1f, true, true},
        {0.0f, 0.75f, 0.1f, true, true},   {0.5f, 0.75f, 0.1f, true, false},     {1.0f, 0.75f, 0.0f, true, true},
        {0.5f, 0.75f, 0.1f, false, false}, {0.8f, 0.75f, 0.1f, false, false},
    };
    // The 0 and 1 passed on are the clip's start and stop times.
    for (const Case& c : cases)
        EXPECT_EQ(AnimatorEventInWindow(c.event, c.from, c.to, 0.0f, 1.0f, c.loops), c.fires)
            << c.event << " in " << c.from << ".." << c.to << (c.loops ? " looping" : "");
}

TEST_F(AnimatorEvaluationTest, SamplingAClipPosesTheHierarchyWithoutAdvancingTheController)
{
    AnimationClip& clip = MakeMoveClip(1.0f, {});
    Animator& animator = MakeRig(clip);
    // Half a unit each quarter second: at 0.75 the cube is at x = 2 x 0.75 = 1.5.
    EXPECT_TRUE(animator.SampleClip(clip, 0.75f));
    EXPECT_NEAR(CubeOf(animator).GetLocalPosition().x, 1.5f, 1e-5f);
    EXPECT_NEAR(CubeOf(animator).GetLocalPosition().y, 1.0f, 1e-6f);
    // The live bindings are untouched: the next update plays from 0.
    animator.Update(0.25f);
    // Had the sample moved the controller's own time, this step would have gone from 0.75 to the
    // loop and given x = 0.
    EXPECT_NEAR(CubeOf(animator).GetLocalPosition().x, 0.5f, 1e-5f);

    // A legacy clip and an animator without controller leave it to the
    // caller.
    clip.SetLegacy(true);
    EXPECT_FALSE(animator.SampleClip(clip, 0.5f));
    // Back to a usable clip, so that the next refusal can only come from the missing controller.
    clip.SetLegacy(false);
    animator.SetRuntimeAnimatorController(nullptr);
    EXPECT_FALSE(animator.SampleClip(clip, 0.5f));
    // A refused call writes nothing: sampling at 0.5 would have put the cube at 1.0.
    EXPECT_NEAR(CubeOf(animator).GetLocalPosition().x, 0.5f, 1e-5f);
}

TEST_F(AnimatorEvaluationTest, SpeedReachesTheOwnControllerPlayable)
{
    Animator& animator = MakeRig(MakeMoveClip(1.0f, {}));
    animator.SetSpeed(2.0f);
    // Read before any update: the speed must be in the playable's input as soon as SetSpeed()
    // returns.
    const ControllerInput* requests = animator.GetOwnControllerPlayable()->GetGotoRequests();
    ASSERT_NE(requests, nullptr);
    EXPECT_EQ(requests->m_Speed, 2.0f);
    animator.Update(0.25f);
    // At speed 2 a step of 0.25 plays 0.5 seconds of the clip, so x = 2 x 0.5 = 1.0.
    EXPECT_NEAR(CubeOf(animator).GetLocalPosition().x, 1.0f, 1e-5f);
}

// The body pass moves the mass centre with the layers only when asked to
// and when there are layers to move it against.
TEST_F(AnimatorEvaluationTest, TheBodyPassKeepsTheMassCentreUnlessLayersMayMoveIt)
{
    // One layer against two, with all else alike, so the layer count alone decides the first two
    // answers.
    Animator& one = MakeRig(MakeMoveClip(1.0f, {}), 1);
    Animator& two = MakeRig(MakeMoveClip(1.0f, {}), 2);
    EXPECT_TRUE(one.BodyPassUsesMassCenter());
    EXPECT_FALSE(two.BodyPassUsesMassCenter());
    two.SetLayersAffectMassCenter(true);
    EXPECT_TRUE(two.BodyPassUsesMassCenter());
    // Switched off again first, so the last answer follows from the controller being gone and not
    // from this setting.
    two.SetLayersAffectMassCenter(false);
    two.SetRuntimeAnimatorController(nullptr);
    EXPECT_TRUE(two.BodyPassUsesMassCenter());
}

// A graph restarted in a frame leaves its old entry in the pass for a
// while: an animator listed twice still updates once.
TEST_F(AnimatorEvaluationTest, AnAnimatorListedTwiceInAPassUpdatesOnce)
{
    Animator& animator = MakeRig(MakeMoveClip(1.0f, {0.0f, 0.5f}));
    // The entries point at this graph, so it has to live until BatchUpdate() returns.
    GraphPlayer graph;
    graph.AdvanceTime(0.25f);
    PlayerOutputEntry entries[2];
    for (PlayerOutputEntry& entry : entries)
    {
        entry.player = &graph;
        entry.output = &animator;
        entry.playable = animator.GetSourcePlayable();
    }
    Animator::BatchUpdate(entries, 2, true, true, true);
    // A second update would have reached t = 0.5: x would be 1.0 and the list would hold 0.5 as
    // well.
    EXPECT_NEAR(CubeOf(animator).GetLocalPosition().x, 0.5f, 1e-5f);
    EXPECT_EQ(m_Events, std::vector<float>{0.0f});
}

// A state playing on, frame after frame, keeps its clip's weight without
// passing it through 0, and a transition's blend only moves weights above
// 0: neither counts as a change of what the director's walks reach (each
// change makes the director classify every graph again in its next pass).
// The cut to the second state does change it.
TEST_F(AnimatorEvaluationTest, WeightsThatStayAboveZeroLeaveTheGraphUnchanged)
{
    Animator& animator = MakeRig(MakeMoveClip(1.0f, {}));
    // Steps the animator through the batch entry point the director uses, one thirtieth of a
    // second at a time.
    auto frame = [&animator]
    {
        GraphPlayer graph;
        graph.AdvanceTime(1.0f / 30.0f);
        PlayerOutputEntry entry;
        entry.player = &graph;
        entry.output = &animator;
        entry.playable = animator.GetSourcePlayable();
        Animator::BatchUpdate(&entry, 1, true, true, true);
    };
    // The first frames connect the state's playables, which changes the version too; it is read
    // only once that has settled.
    for (int i = 0; i < 2; ++i)
        frame();
    const uint32_t steady = DirectorManager::GetGraphVersion();
    const float before = CubeOf(animator).GetLocalPosition().x;
    // Twelve frames in all make 0.4 seconds, short of the loop, so x only grows: from about 0.13
    // to 0.8. Many more frames would wrap and could break the comparison with the earlier
    // position.
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(DirectorManager::GetGraphVersion(), steady);
    EXPECT_GT(CubeOf(animator).GetLocalPosition().x, before) << "the clip played on";

    animator.SetBool(kEvaluationGo, true);
    frame();
    EXPECT_NE(DirectorManager::GetGraphVersion(), steady) << "the cut reconnects the state's playables";
}

// The same animators evaluated as one batch with no job queue, on one
// worker and on eight give the same poses, bit for bit (and run clean
// under the thread checker: each job touches only its own animator). 70
// animators make jobs of uneven slices of the batch (a job of one value at
// least: animators this small stay on the main thread otherwise).
TEST_F(AnimatorEvaluationTest, BatchesOnOneAndOnEightWorkersGiveTheSamePoses)
{
    // With a queue already there, the run without workers would not be without one, and the other
    // two could not choose their worker count.
    if (JobQueueExists())
        GTEST_SKIP() << "a job queue of another size runs already";
    struct Pose
    {
        float x, y, dx;
    };
    // Builds its own 70 rigs, plays 12 frames and returns the poses ordered by frame and then by
    // animator. An index thus means the same in each run: 145 is animator 5 in frame 2 (2 x 70 +
    // 5).
    auto run = [this](int workers)
    {
        std::vector<Animator*> animators;
        // Speeds run from 0.5 to 3.375 and repeat after 24 animators, so a pose written to a
        // neighbour would show.
        for (int i = 0; i < 70; ++i)
            animators.push_back(&MakeRig(MakeMoveClip(0.5f + 0.125f * float(i % 24), {})));
        if (workers > 0)
            CreateJobQueueWithWorkers(workers);
        std::vector<Pose> poses;
        for (int frame = 0; frame < 12; ++frame)
        {
            GraphPlayer graph;
            // Each frame is longer than the last. The twelve add up to 0.4 + 0.66 = 1.06 seconds,
            // so the run also crosses the loop; the last animator ends near x = 0.375.
            graph.AdvanceTime(1.0f / 30.0f + 0.01f * float(frame));
            std::vector<PlayerOutputEntry> entries(animators.size());
            for (size_t i = 0; i < animators.size(); ++i)
            {
                entries[i].player = &graph;
                entries[i].output = animators[i];
                entries[i].playable = animators[i]->GetSourcePlayable();
            }
            Animator::BatchUpdate(entries.data(), entries.size(), true, true, true);
            for (Animator* animator : animators)
            {
                const Vector3f p = CubeOf(*animator).GetLocalPosition();
                poses.push_back({p.x, p.y, animator->GetDeltaPosition().x});
            }
        }
        // Taken down here because the next run makes a queue of its own size.
        if (workers > 0)
            DestroyJobQueue();
        m_Hierarchy.DestroyAll();
        return poses;
    };
    // The setting is global. Its old value is put back right after the runs, before the assertions
    // that could leave the test early.
    const size_t valuesPerJob = SetAnimatorValuesPerJob(1);
    const std::vector<Pose> none = run(0);
    const std::vector<Pose> one = run(1);
    const std::vector<Pose> eight = run(8);
    SetAnimatorValuesPerJob(valuesPerJob);
    // The loop below indexes all three lists by the size of one.
    ASSERT_EQ(one.size(), eight.size());
    ASSERT_EQ(one.size(), none.size());
    for (size_t i = 0; i < one.size(); ++i)
    {
        EXPECT_EQ(one[i].x, eight[i].x) << i;
        EXPECT_EQ(one[i].y, eight[i].y) << i;
        EXPECT_EQ(one[i].dx, eight[i].dx) << i;
        EXPECT_EQ(one[i].x, none[i].x) << i;
        EXPECT_EQ(one[i].dx, none[i].dx) << i;
    }
    // The poses moved.
    EXPECT_GT(one.back().x, 0.0f);
}

// Without a transform hierarchy the bones are gone; an exposed transform
// under the root takes its node's pose relative to the root's.
TEST_F(AnimatorEvaluationTest, AnExposedTransformFollowsItsNodeWithoutAHierarchy)
{
    // A generic avatar: the root, "Hips" one up, "Hips/Spine" half further.
    Skeleton* skeleton = CreateSkeleton(3, 0, m_Blob);
    // Node 0 is the root, "Hips" hangs from it and "Spine" from "Hips".
    skeleton->m_Node.Get()[1].m_ParentId = 0;
    skeleton->m_Node.Get()[2].m_ParentId = 1;
    skeleton->m_ID.Get()[1] = ComputeStringCRC32("Hips");
    skeleton->m_ID.Get()[2] = ComputeStringCRC32("Hips/Spine");
    SkeletonPose* pose = CreateSkeletonPose(3, m_Blob);
    // Translations are relative to the parent node, so the spine ends up 1.0 + 0.5 = 1.5 above the
    // root.
    pose->m_X.Get()[1].t = {0.0f, 1.0f, 0.0f, 0.0f};
    pose->m_X.Get()[2].t = {0.0f, 0.5f, 0.0f, 0.0f};
    // A quarter turn about y: the sine and cosine of half the angle, 45 degrees, are both 0.7071.
    pose->m_X.Get()[2].q = {0.0f, 0.70710677f, 0.0f, 0.70710677f};
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, xform(), m_Blob);
    // Parallel to the skeleton's nodes, but hashed from the last name alone where m_ID hashes the
    // whole path. The exposed transform sits directly under the rig, so its own path is "Spine"
    // and not "Hips/Spine".
    uint32_t* names = static_cast<uint32_t*>(m_Blob.Allocate(3 * sizeof(uint32_t), 4));
    names[0] = 0;
    names[1] = ComputeStringCRC32("Hips");
    names[2] = ComputeStringCRC32("Spine");
    constant->m_SkeletonNameIDCount = 3;
    constant->m_SkeletonNameIDArray.Set(names);
    Object* object = Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault);
    m_Objects.push_back(object);
    Avatar& avatar = *static_cast<Avatar*>(object);
    avatar.SetAsset(constant, Avatar::TOSMap());

    Animator& animator = MakeRig(MakeMoveClip(1.0f, {}));
    Transform& rig = animator.GetComponent<Transform>();
    Transform& spine = m_Hierarchy.Make("Spine", &rig);
    // Moved off the origin to show that the root's place is left out of the result: x must come
    // out as 0, not 5.
    rig.SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    // Far from the expected pose, so a transform that was never written cannot pass.
    spine.SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
    animator.SetAvatar(&avatar);
    animator.SetHasTransformHierarchy(false);
    // MakeRig() prepared the animator with neither the avatar nor this setting, so it is prepared
    // again after both changes.
    ASSERT_TRUE(animator.Prepare());
    animator.Update(0.25f);
    const Vector3f p = spine.GetLocalPosition();
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.5f, 1e-5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);
    const Quaternionf q = spine.GetLocalRotation();
    // Compared without sign, since q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(q.y), 0.70710677f, 1e-5f);
    EXPECT_NEAR(std::fabs(q.w), 0.70710677f, 1e-5f);
    // The skinning reads this frame's world matrices.
    bool owned = true;
    // The flag goes in as true, so the check after this shows that the call itself cleared it.
    EXPECT_NE(animator.GetGlobalSkeletonPose(owned), nullptr);
    EXPECT_FALSE(owned);
}

// Target matching on the T-pose rig's human avatar, and on a generic one.
class AnimatorMatchTargetTest : public AvatarRigTesting::AvatarRigTest
{
protected:
    AnimatorMatchTargetTest() : m_Parameters(m_Blob, {{kEvaluationGo, kBoolType}}) {}
    void SetUp() override
    {
        AvatarRigTest::SetUp();
        InitializeAnimatorClassesForTests();
    }
    void TearDown() override
    {
        AvatarRigTest::TearDown();
        Quelt::CleanupMessageHandlers();
    }
    // The avatar may be null, which gives a generic animator. Root motion, avatar and controller
    // are all set before Prepare().
    Animator& MakeAnimator(Quelt::GameObject& go, Avatar* avatar)
    {
        QueltStr error;
        Animator* animator = static_cast<Animator*>(AddComponentByName(go, "Animator", &error));
        EXPECT_NE(animator, nullptr) << error.c_str();
        m_Clips.Make("A", 1.0f);
        m_Clips.Make("B", 1.0f);
        animator->SetApplyRootMotion(true);
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(
            &MakeTwoStateTestController(m_Blob, m_Parameters, m_Clips, kEvaluationGo, m_Objects));
        EXPECT_TRUE(animator->Prepare());
        return *animator;
    }
    // As in the fixture above, the blob has to come before the parameters built from it. The
    // hierarchy and the object list are inherited.
    AnimationBlobAllocator m_Blob;
    Parameters m_Parameters;
    TestClips m_Clips;
};

TEST_F(AnimatorMatchTargetTest, AHumanMatchFinishedNowPutsTheRootOnTheTarget)
{
    HumanDescription d;
    // The base fixture's MakeRig(), which builds the rig from a description, not the one-clip rig
    // used in the tests above.
    Quelt::GameObject& rig = MakeRig(HumanRigTesting::LoadRig(), d);
    Avatar& avatar = MakeAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, rig, d, AvatarBuilder::kHumanoidOptions), "");
    Animator& animator = MakeAnimator(rig, &avatar);
    ASSERT_TRUE(animator.IsHuman());
    animator.Update(0.1f);
    const Vector3f target(1.0f, 0.0f, 2.0f);
    // Position counts fully on all three axes and rotation has weight 0, so the identity passed
    // here pulls on nothing. The match runs from 0 to 0.9 of the clip.
    animator.MatchTarget(target, Quaternionf::identity(), 0, Vector3f(1.0f, 1.0f, 1.0f), 0.0f, 0.0f, 0.9f);
    EXPECT_TRUE(animator.IsMatchingTarget());
    animator.Update(0.1f);
    EXPECT_TRUE(animator.IsMatchingTarget()) << "a seventh of the way";
    // With true the match is completed: the next update puts the root on the target. Three updates
    // reach only 0.3 of the one-second clip, well short of 0.9, so the match could not have ended
    // by itself.
    animator.InterruptMatchTarget(true);
    animator.Update(0.1f);
    EXPECT_FALSE(animator.IsMatchingTarget());
    const Vector3f p = rig.GetComponent<Transform>().GetPosition();
    EXPECT_NEAR(p.x, target.x, 1e-4f);
    EXPECT_NEAR(p.z, target.z, 1e-4f);
}

TEST_F(AnimatorMatchTargetTest, AGenericMatchStaysActiveUntilInterrupted)
{
    Quelt::GameObject& go = m_Hierarchy.MakeObject("Plain");
    Animator& animator = MakeAnimator(go, nullptr);
    animator.Update(0.1f);
    animator.MatchTarget(Vector3f(1.0f, 0.0f, 0.0f), Quaternionf::identity(), 0, Vector3f(1.0f, 1.0f, 1.0f), 0.0f, 0.0f,
                         0.5f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    // Eleven updates in all make 1.1 seconds, past the match's end at 0.5 and past the clip's
    // length, yet the match is still active.
    for (int i = 0; i < 10; ++i)
        animator.Update(0.1f);
    EXPECT_TRUE(animator.IsMatchingTarget());
    // With false the match is dropped at once, with no further update needed.
    animator.InterruptMatchTarget(false);
    EXPECT_FALSE(animator.IsMatchingTarget());
}
} // namespace animator_evaluation_tests
