// A director graph with one clip playable, built here, drives a cube's
// transform through the player loop; the positions are checked against the
// clip's polynomials evaluated independently in double precision.

#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Binding/ControllerBoundTargets.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/GraphPlayer.h"
#include "Runtime/Animator/Evaluation/ClipSampling.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchyForTests.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/TimeManagerClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace director_clip_tests
{
// A concrete player: class ID 316 is free in this binary.
class ClipTestDirectorPlayer : public DirectorPlayer
{
    QUELT_DECLARE_OBJECT_CLASS(ClipTestDirectorPlayer, DirectorPlayer, ClassIDType(316), "ClipTestDirectorPlayer")
public:
    ClipTestDirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}
};
} // namespace director_clip_tests

// The test adds this component by its class name, so the class has to be registered under that
// name.
QUELT_REGISTER_CORE_CLASS(director_clip_tests::ClipTestDirectorPlayer, nullptr, nullptr, nullptr);

namespace director_clip_tests
{
using namespace animator;

// Samples its clip at the player's time and writes the values into the
// bound targets of the player's game object.
class ClipPlayableForTests : public Playable
{
public:
    // The clip, set, targets, root and allocator are kept by reference, so the caller must keep
    // all five alive until the playable is deleted.
    ClipPlayableForTests(const Clip& clip, const ControllerBindingSet& set, ControllerBoundTargets& targets,
                         Transform& root, AnimationAllocator& allocator)
        : m_Clip(clip), m_Set(set), m_Targets(targets), m_Root(root), m_Allocator(allocator)
    {
        m_Memory = CreateClipMemory(ClipCurveCount(clip), clip, allocator);
        m_Output = CreateClipOutput(clip, allocator);
        // Shaped by the targets' own value layout, so that index i means the same binding here and
        // in WriteTransformValues.
        m_Values = CreateValueArray(*targets.workspace->valueConstant, allocator);
    }
    ~ClipPlayableForTests() override
    {
        DestroyClipMemory(m_Memory, m_Allocator);
        DestroyClipOutput(m_Output, m_Allocator);
        DestroyValueArray(m_Values, m_Allocator);
    }
    // One frame goes through in a fixed order: sample the clip, sort its flat output into typed
    // values, write them to the transforms, then send the change notices once.
    bool ProcessOutputFrame(uint32_t, const PlayableFrameContext& context, intptr_t, intptr_t) override
    {
        const DirectorFrameState& frame = *static_cast<const DirectorFrameState*>(context.frameData);
        // The double time is narrowed to float before sampling; the test rounds its expected time
        // the same way.
        EvaluateClip(m_Clip, float(frame.currentTime), *m_Memory, *m_Output);
        // Entry 0 is enough because the set is built from a single clip. For each position value
        // the map gives the first of three consecutive curve outputs; a negative entry means the
        // clip has no such curve, and the slot keeps its earlier value.
        const ClipBindingEntry& map = m_Set.constant->clips[0];
        for (uint32_t i = 0; i < m_Values->m_PositionCount; ++i)
            if (map.positions[i] >= 0)
            {
                const float* v = m_Output->m_Values + map.positions[i];
                m_Values->m_PositionValues.Get()[i] = float4{v[0], v[1], v[2], 0.0f};
            }
        // No transform is skipped, so a binding on the rig itself would be written here as well.
        WriteTransformValues(m_Targets, *m_Values, nullptr);
        SendPendingTransformChanges(m_Root);
        ++processed;
        return true;
    }
    int processed = 0;

private:
    const Clip& m_Clip;
    const ControllerBindingSet& m_Set;
    ControllerBoundTargets& m_Targets;
    Transform& m_Root;
    AnimationAllocator& m_Allocator;
    ClipMemory* m_Memory;
    ClipOutput* m_Output;
    ValueArray* m_Values;
};

// Time moves only when something sleeps, and sleeping returns at once, so the frames do not depend
// on how fast the machine runs.
class StillClock : public ITimeManagerClock
{
public:
    double GetTimeSinceStartup() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 10.0;
};

TEST(DirectorClipPlayback, AClipPlayableMovesTheCubeInThePlayerLoopAsItsCurvesSay)
{
    EnsureObjectModelForTests();
    // Idempotent: the loop ticks the behaviour managers.
    CreateBehaviourManagers();
    InstallDirectorPlayerLoopHooks();
    ResetPlayerLoopStateForTests();
    StillClock clock;
    SetTimeManagerClock(&clock);
    // The current time manager is set aside and put back at the end, so the frames run here do not
    // advance it.
    Object* savedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    TimeManager* time =
        static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    time->ResetTime(true);
    // Fixes the step of every frame at 1.0f / 30.0f, which the loop below checks exactly.
    time->SetCaptureFramerate(30);
    SetManagerInContext(ManagerContext::kTimeManager, time);

    TestHierarchy hierarchy;
    Transform& rigTransform = hierarchy.Make("Rig");
    Transform& cubeTransform = hierarchy.Make("Cube", &rigTransform);
    Quelt::GameObject& rig = rigTransform.GetGameObject();
    QueltStr error;
    ClipTestDirectorPlayer* player =
        static_cast<ClipTestDirectorPlayer*>(AddComponentByName(rig, "ClipTestDirectorPlayer", &error));
    ASSERT_NE(player, nullptr) << error.c_str();

    // x = 1 + 2t, y = 0.5t^3 - t^2, z = 3 until t = 10.
    AnimationBlobAllocator blob;
    // Each key holds a curve index and then the cubic, quadratic, linear and constant coefficients
    // for the time since that key. The second frame carries the values reached at t = 10: 1 + 2 *
    // 10 = 21 and 0.5 * 1000 - 100 = 400.
    const std::vector<animator::testing::StreamFrame> frames = {
        {0.0f, {{0, 0.0f, 0.0f, 2.0f, 1.0f}, {1, 0.5f, -1.0f, 0.0f, 0.0f}, {2, 0.0f, 0.0f, 0.0f, 3.0f}}},
        {10.0f, {{0, 0.0f, 0.0f, 0.0f, 21.0f}, {1, 0.0f, 0.0f, 0.0f, 400.0f}, {2, 0.0f, 0.0f, 0.0f, 3.0f}}},
    };
    Clip* clip = animator::testing::BuildClip(blob, animator::testing::StreamWords(frames), 3);
    ClipMuscleConstant* muscle = animator::testing::BuildMuscleConstant(blob, clip);
    for (int i = 0; i < 7; ++i)
        muscle->m_IndexArray[i] = -1;
    AnimationClipBindingConstant bindings;
    GenericBinding position;
    position.path = ComputeStringCRC32("Cube");
    position.attribute = kBindPosition;
    position.classID = 4;
    bindings.genericBindings.push_back(position);
    BindingSetClip input;
    input.muscle = muscle;
    input.bindings = &bindings;
    animator::testing::CountingAllocator allocator;
    ControllerBindingSet* set = MakeBindingSetForClipList(&input, 1, allocator);
    ASSERT_NE(set, nullptr);
    ControllerBoundTargets* targets = BindControllerSetHierarchy(*set, rigTransform, nullptr, nullptr, true, allocator);
    // Optimisation is allowed, but the curves are streamed, so the position keeps its target.
    ASSERT_EQ(targets->transformTargetCount, 1u);

    ClipPlayableForTests* playable = new ClipPlayableForTests(*clip, *set, *targets, rigTransform, allocator);
    player->PlayInternal(playable, nullptr);
    ASSERT_NE(player->GetGraphPlayer(), nullptr);

    double expectedTime = 0.0;
    for (int frame = 1; frame <= 30; ++frame)
    {
        PlayerLoop(true, false, nullptr);
        ASSERT_EQ(time->GetDeltaTime(), 1.0f / 30.0f);
        // The float step is widened before it is added. Using 1.0 / 30.0 would differ by about
        // 1.7e-9 a frame, and the exact comparison with the player's time would fail.
        expectedTime += double(1.0f / 30.0f);
        // Exactly one evaluation per loop, beginning with the first frame after Play.
        ASSERT_EQ(playable->processed, frame);
        EXPECT_EQ(player->GetTime(), expectedTime);
        // At the last frame t is about 1, which puts the cube near (3, -0.5, 3).
        const double t = double(float(expectedTime));
        const Vector3f p = cubeTransform.GetLocalPosition();
        EXPECT_NEAR(p.x, 1.0 + 2.0 * t, 1e-5) << frame;
        EXPECT_NEAR(p.y, 0.5 * t * t * t - t * t, 1e-5) << frame;
        EXPECT_NEAR(p.z, 3.0, 1e-6) << frame;
    }
    EXPECT_NEAR(expectedTime, 1.0, 1e-5);
    EXPECT_EQ(rigTransform.GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f));

    // Users go before what they use: the player stops and the director runs one more pass, then
    // the playable, the targets and the set are released. The playable frees its buffers through
    // the allocator, so the leak check has to come after all of them.
    player->Stop();
    GetDirectorManager().RunPass(2);
    delete playable;
    DestroyControllerBoundTargets(targets, allocator);
    DestroyControllerBindingSet(set, allocator);
    EXPECT_EQ(allocator.Held(), 0u);
    hierarchy.DestroyAll();
    // The saved manager returns to the context before the test's own is destroyed, so the context
    // does not point at a dead object.
    SetManagerInContext(ManagerContext::kTimeManager, savedTime);
    DestroySingleObject(time);
    // The clock is a local of this test, so it has to be uninstalled before the function returns.
    SetTimeManagerClock(nullptr);
    RemoveDirectorPlayerLoopHooks();
    ResetPlayerLoopStateForTests();
}
} // namespace director_clip_tests
