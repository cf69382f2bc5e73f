/*
 * Checks the animator's public operations through one fixture: what they return with no controller
 * bound, how parameter calls report, when the controller playable is frozen, how recorded frames
 * play back, and how bone hashes become skeleton indices. SetUp builds a root object with an
 * Animator and nothing more; a test that needs a controller calls Bind first, which makes two
 * clips and a two-state controller and prepares the animator. The skeleton tests also install the
 * animator utility, reach it through GetIAnimation and remove it again at the end.
 */
#include "Runtime/Animator/Animator.h"

#include "Runtime/Animator/AnimatorForTests.h"

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animator/AnimatorRecorder.h"
#include "Runtime/Animator/AnimatorUtility.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Evaluation/AvatarRecords.h"
#include "Runtime/Animator/SkeletonOperations.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/EvaluationMemory.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace animator_operations_tests
{
using namespace animator;
using namespace animator::testing;

// The id of the single bool parameter. The fixture's parameter set and the controller are both
// built with it, so the two must agree.
constexpr uint32_t kOperationsGo = 402;

// An Animator on a root, with a controller of two states and one bool.
class AnimatorOperationsTest : public ::testing::Test
{
protected:
    AnimatorOperationsTest() : m_Parameters(m_Blob, {{kOperationsGo, kBoolType}}) {}
    void SetUp() override
    {
        InitializeAnimatorClassesForTests();
        m_Root = &CreateGameObject("Root");
        QueltStr error;
        m_Animator = static_cast<Animator*>(AddComponentByName(*m_Root, "Animator", &error));
        // A fatal failure in SetUp keeps the test body from running, so the tests use m_Animator
        // without a null check.
        ASSERT_NE(m_Animator, nullptr) << error.c_str();
    }
    void TearDown() override
    {
        // The root goes first, and the animator with it, while the objects it may refer to still
        // exist. The rest follow in reverse order of creation.
        DestroyObjectHighLevel(m_Root);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        Quelt::CleanupMessageHandlers();
    }
    AnimatorController& MakeController()
    {
        m_Clips.Make("A", 1.0f);
        m_Clips.Make("B", 1.0f);
        return MakeTwoStateTestController(m_Blob, m_Parameters, m_Clips, kOperationsGo, m_Objects);
    }
    // The animator with the controller bound; its own playable.
    AnimatorControllerPlayable& Bind()
    {
        m_Animator->SetRuntimeAnimatorController(&MakeController());
        EXPECT_TRUE(m_Animator->Prepare());
        AnimatorControllerPlayable* playable = m_Animator->GetOwnControllerPlayable();
        // The ASSERT macros return void and cannot be used in a function that returns a reference,
        // hence EXPECT here.
        EXPECT_NE(playable, nullptr);
        EXPECT_NE(playable->GetRuntimeState(), nullptr);
        return *playable;
    }

    // Must be declared before m_Parameters, whose constructor takes it: members are initialized in
    // declaration order.
    AnimationBlobAllocator m_Blob;
    Parameters m_Parameters;
    TestClips m_Clips;
    // Everything TearDown has to destroy besides the root. A test that produces its own object
    // must add it here.
    std::vector<Object*> m_Objects;
    Quelt::GameObject* m_Root = nullptr;
    Animator* m_Animator = nullptr;
};

TEST_F(AnimatorOperationsTest, WithoutAControllerEveryOperationGivesItsDefault)
{
    // Starts away from zero, so the check below proves that GetFloat writes 0 even when it reports
    // 64.
    float value = 3.0f;
    EXPECT_EQ(m_Animator->SetFloat(kOperationsGo, 1.0f), 64);
    EXPECT_EQ(m_Animator->SetFloat(kOperationsGo, 1.0f, 0.5f, 0.5f), 64);
    EXPECT_EQ(m_Animator->GetFloat(kOperationsGo, value), 64);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(m_Animator->SetTrigger(kOperationsGo), 64);
    EXPECT_EQ(m_Animator->GetLayerCount(), 0);
    EXPECT_EQ(m_Animator->GetLayerIndex("Base"), -1);
    EXPECT_EQ(m_Animator->GetLayerWeight(0), -1.0f);
    EXPECT_FALSE(m_Animator->IsInTransition(0));
    EXPECT_TRUE(m_Animator->GetParameters().empty());
    EXPECT_EQ(m_Animator->ResolveHash(kOperationsGo), QueltStr());
    EXPECT_EQ(m_Animator->GetBodyRotation(), Quaternionf::identity());
    EXPECT_EQ(m_Animator->GetIKPosition(0), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_Animator->GetHumanScale(), 1.0f);
    EXPECT_EQ(m_Animator->GetStats(), QueltStr("Not initialized"));
    // Outside recording and playback a negative speed is raised to 0.
    m_Animator->SetSpeed(-1.0f);
    EXPECT_EQ(m_Animator->GetSpeed(), 0.0f);
}

TEST_F(AnimatorOperationsTest, ParametersForwardToTheControllerAndReportByCode)
{
    Bind();
    bool value = false;
    EXPECT_EQ(m_Animator->SetBool(kOperationsGo, true), 1);
    EXPECT_EQ(m_Animator->GetBool(kOperationsGo, value), 1);
    EXPECT_TRUE(value);
    // The parameter exists but is a bool, so a float write reports another code than the
    // successful SetBool above.
    EXPECT_EQ(m_Animator->SetFloat(kOperationsGo, 1.0f), 2);
    // The fixture declares no parameter with this id, which gives a third code.
    EXPECT_EQ(m_Animator->SetInteger(12345u, 1), 4);
    EXPECT_EQ(m_Animator->GetLayerCount(), 1);
    EXPECT_EQ(m_Animator->GetParameterCount(), 1);
    const std::string stats = m_Animator->GetStats().c_str();
    // rfind with position 0 matches only at the start, so this is a prefix check; the figures
    // after "Curves Pos: " are left open. The two clips are A and B from MakeController.
    EXPECT_EQ(stats.rfind("Clip Count: 2\nCurves Pos: ", 0), 0u) << stats;
}

// Frozen exactly when the animator steps its controller itself: playback,
// or recording backwards. Setting the speed in playback must keep it.
TEST_F(AnimatorOperationsTest, TheControllerIsFrozenWhileTheAnimatorStepsItItself)
{
    AnimatorControllerPlayable& playable = Bind();
    struct Step
    {
        const char* what;
        void (*apply)(Animator&);
        bool frozen;
        float speed;
    };
    // The steps run in order on one animator, and each starts from the mode and speed the one
    // before left. For example, "playback stopped" expects speed 0 because the step before it set
    // -1 and StopPlayback raises negative speeds to 0. Moving or removing a row changes what later
    // rows must expect.
    const Step steps[] = {
        {"offline, negative speed", [](Animator& a) { a.SetSpeed(-1.0f); }, false, 0.0f},
        {"playback", [](Animator& a) { a.StartPlayback(); }, true, 0.0f},
        {"speed set in playback", [](Animator& a) { a.SetSpeed(2.0f); }, true, 2.0f},
        {"negative speed in playback", [](Animator& a) { a.SetSpeed(-1.0f); }, true, -1.0f},
        {"playback stopped", [](Animator& a) { a.StopPlayback(); }, false, 0.0f},
        {"recording", [](Animator& a) { a.StartRecording(4); }, false, 0.0f},
        {"recording backwards", [](Animator& a) { a.SetSpeed(-0.5f); }, true, -0.5f},
        {"recording forwards", [](Animator& a) { a.SetSpeed(1.0f); }, false, 1.0f},
        {"playback while recording is ignored", [](Animator& a) { a.StartPlayback(); }, false, 1.0f},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.apply(*m_Animator);
        // Recording compacts the runtime state: look it up each time.
        ASSERT_NE(playable.GetRuntimeState(), nullptr);
        EXPECT_EQ(playable.GetRuntimeState()->m_InPlayback, step.frozen);
        EXPECT_EQ(playable.IsFrozen(), step.frozen);
        EXPECT_EQ(m_Animator->GetSpeed(), step.speed);
    }
    // The ignored StartPlayback of the last step must leave the mode at recording.
    EXPECT_EQ(m_Animator->GetRecorderMode(), Animator::kRecorderRecord);
}

TEST_F(AnimatorOperationsTest, PlaybackRestoresTheEarlierFrameAndKeepsTheRemainder)
{
    Bind();
    // With three slots, the frames at 0, 0.5 and 1.0 fill slots 0 to 2; 1.5 then replaces slot 0
    // and 2.0 replaces slot 1. The oldest frame left is slot 2, at 1.0.
    m_Animator->StartRecording(3);
    for (int i = 0; i < 5; ++i)
    {
        m_Animator->SetRootPosition(Vector3f(float(i), 0.0f, 0.0f));
        m_Animator->RecordFrame(0.5f);
    }
    // Times 0 .. 2 were recorded; the ring keeps the last three.
    EXPECT_FLOAT_EQ(m_Animator->GetRecorderStartTime(), 1.0f);
    EXPECT_FLOAT_EQ(m_Animator->GetRecorderStopTime(), 2.0f);
    EXPECT_FLOAT_EQ(m_Animator->GetPlaybackTime(), -1.0f);

    // Needed before StartPlayback, which does nothing while the mode is recording. The recorded
    // frames survive the stop.
    m_Animator->StopRecording();
    m_Animator->StartPlayback();
    // Falls between the frames at 1.5 and 2.0. The earlier one is restored and the other 0.2 is
    // kept as a pending delta, so the reported time is the requested 1.7 and not 1.5.
    m_Animator->SetPlaybackTime(1.7f);
    EXPECT_FLOAT_EQ(m_Animator->GetPlaybackTime(), 1.7f);
    // The frame at 1.5 was the fourth recording, at x = 3.
    EXPECT_EQ(m_Animator->GetRootPosition(), Vector3f(3.0f, 0.0f, 0.0f));
    m_Animator->StopPlayback();
    EXPECT_FLOAT_EQ(m_Animator->GetPlaybackTime(), -1.0f);
}

TEST_F(AnimatorOperationsTest, RecordingAHugeBudgetKeepsTenThousandFramesWithOneWarning)
{
    Bind();
    LogCapture log;
    m_Animator->StartRecording(20000);
    // One warning for the whole request, not one for each frame cut off.
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("10000 frames where allocated."));
}

TEST_F(AnimatorOperationsTest, SkeletonIndicesNeedAnAnimatorWithoutHierarchyAndASkeleton)
{
    Bind();
    InstallAnimatorUtility();
    IAnimation* animation = GetIAnimation();
    ASSERT_NE(animation, nullptr);
    const uint32_t hashes[1] = {1u};
    // The 7 is a marker: it must still be there after the failed calls.
    uint16_t out[1] = {7};
    // Opened before both lookups, so the count of 0 below covers the refusal with a hierarchy as
    // well as the one without a skeleton.
    LogCapture log;
    EXPECT_FALSE(animation->GetSkeletonBoneIndices(m_Animator, hashes, 1, out));
    // Without a hierarchy but also without an avatar skeleton: still no
    // indices, and nothing to complain about.
    m_Animator->SetHasTransformHierarchy(false);
    EXPECT_FALSE(animation->GetSkeletonBoneIndices(m_Animator, hashes, 1, out));
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(animation->GetSkinningPoseData(m_Animator), &m_Animator->GetJobFence());
    RemoveAnimatorUtility();
}
TEST_F(AnimatorOperationsTest, SkeletonIndicesOfAnOptimizedAnimatorComeFromItsAvatar)
{
    // A generic avatar of three nodes: the root, "Hips" and "Hips/Spine".
    Skeleton* skeleton = CreateSkeleton(3, 0, m_Blob);
    // The hashes are taken over the whole path from below the root, so the spine is "Hips/Spine"
    // and not "Spine".
    const uint32_t hips = ComputeStringCRC32("Hips");
    const uint32_t spine = ComputeStringCRC32("Hips/Spine");
    skeleton->m_Node.Get()[1].m_ParentId = 0;
    skeleton->m_Node.Get()[2].m_ParentId = 1;
    skeleton->m_ID.Get()[1] = hips;
    skeleton->m_ID.Get()[2] = spine;
    SkeletonPose* pose = CreateSkeletonPose(3, m_Blob);
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, xform(), m_Blob);
    Object* object = Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault);
    // Handed to m_Objects at once, so that TearDown destroys the avatar even if a later check
    // fails.
    m_Objects.push_back(object);
    Avatar& avatar = *static_cast<Avatar*>(object);
    avatar.SetName("Rig");
    Avatar::TOSMap tos;
    tos[hips] = "Hips";
    tos[spine] = "Hips/Spine";
    avatar.SetAsset(constant, tos);
    m_Animator->SetAvatar(&avatar);
    m_Animator->SetHasTransformHierarchy(false);

    InstallAnimatorUtility();
    IAnimation& animation = *GetIAnimation();
    // Asked for in the opposite order to the skeleton, to show that the results follow the
    // request: spine is node 2 and comes out first, hips is node 1 and comes out second.
    const uint32_t found[2] = {spine, hips};
    uint16_t out[2] = {0, 0};
    EXPECT_TRUE(animation.GetSkeletonBoneIndices(m_Animator, found, 2, out));
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 1);
    // An empty request succeeds.
    EXPECT_TRUE(animation.GetSkeletonBoneIndices(m_Animator, found, 0, out));

    LogCapture log;
    // One unknown hash fails the whole request, although "Hips" alone would be found, and logs a
    // single message with the avatar's name.
    const uint32_t stray[2] = {hips, 12345u};
    EXPECT_FALSE(animation.GetSkeletonBoneIndices(m_Animator, stray, 2, out));
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("The input bones do not match the skeleton of the Avatar(Rig)."));
    RemoveAnimatorUtility();
}
} // namespace animator_operations_tests
