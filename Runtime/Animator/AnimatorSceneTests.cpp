// Scenes of a root with a child cube and an Animator, run through the
// player loop for many frames: the transforms, root motion, the update
// modes' passes and culling, checked against the clips' cubics evaluated
// independently in double precision.

#include "Runtime/Animator/Animator.h"

#include "Runtime/Animator/AnimatorForTests.h"

#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/TimeManagerClock.h"
#include "Runtime/Rendering/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

namespace animator_scene_tests
{
using namespace animator;
using namespace animator::testing;

constexpr uint32_t kSceneGo = 402;

class SceneStillClock : public ITimeManagerClock
{
public:
    double GetTimeSinceStartup() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 10.0;
};

// The cube's curves: x = 1 + 2t, y = 0.5t^3 - t^2, z = 3 for 10 s.
double SceneCubeX(double t)
{
    return 1.0 + 2.0 * t;
}
double SceneCubeY(double t)
{
    return 0.5 * t * t * t - t * t;
}

// Root "Rig" with a child "Cube" and an Animator on the root playing a
// two-state controller (clip 0 then, while `go` is set, clip 1), driven by
// the player loop at a capture rate of 30 frames per second.
class AnimatorSceneTest : public ::testing::Test
{
protected:
    AnimatorSceneTest() : m_Parameters(m_Blob, {{kSceneGo, kBoolType}}) {}
    void SetUp() override
    {
        InitializeAnimatorClassesForTests();
        CreateBehaviourManagers();
        InstallDirectorPlayerLoopHooks();
        ResetPlayerLoopStateForTests();
        SetTimeManagerClock(&m_Clock);
        m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        m_Time =
            static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->ResetTime(true);
        m_Time->SetCaptureFramerate(30);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);

        m_Rig = &CreateGameObject("Rig");
        m_Cube = &CreateGameObject("Cube");
        Cube().SetParent(&Rig(), Transform::kSetParentKeepLocal);
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_Rig);
        GetDirectorManager().RunPass(2);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
        DestroySingleObject(m_Time);
        SetTimeManagerClock(nullptr);
        RemoveDirectorPlayerLoopHooks();
        ResetPlayerLoopStateForTests();
        Quelt::CleanupMessageHandlers();
    }

    Transform& Rig() { return m_Rig->GetComponent<Transform>(); }
    Transform& Cube() { return m_Cube->GetComponent<Transform>(); }

    // A clip of three streamed curves over `length` s bound to the position
    // at the path (the cube's curves above), or an empty one.
    AnimationClip* MakeClip(const char* name, const char* path, float length)
    {
        AnimationClip* clip = m_Clips.Make(name, length);
        if (path == nullptr)
            return clip;
        AnimationBlobAllocator blob;
        const std::vector<StreamFrame> frames = {
            {0.0f, {{0, 0.0f, 0.0f, 2.0f, 1.0f}, {1, 0.5f, -1.0f, 0.0f, 0.0f}, {2, 0.0f, 0.0f, 0.0f, 3.0f}}},
            {length,
             {{0, 0.0f, 0.0f, 0.0f, float(SceneCubeX(length))},
              {1, 0.0f, 0.0f, 0.0f, float(SceneCubeY(length))},
              {2, 0.0f, 0.0f, 0.0f, 3.0f}}},
        };
        ClipMuscleConstant* muscle = BuildMuscleConstant(blob, BuildClip(blob, StreamWords(frames), 3));
        muscle->m_StopTime = length;
        // On the root its curves are the root's motion too (MotionT.x-z).
        if (path[0] == 0)
            for (int i = 0; i < 3; ++i)
                muscle->m_IndexArray[i] = i;
        clip->SetMuscleClip(muscle);
        GenericBinding position;
        position.path = ComputeStringCRC32(path);
        position.attribute = kBindPosition;
        position.classID = 4;
        clip->GetBindingConstant().genericBindings.push_back(position);
        return clip;
    }

    Animator& AddAnimator(int updateMode = Animator::kUpdateNormal, int cullingMode = 0)
    {
        QueltStr error;
        m_Animator = static_cast<Animator*>(AddComponentByName(*m_Rig, "Animator", &error));
        EXPECT_NE(m_Animator, nullptr) << error.c_str();
        m_Animator->SetUpdateMode(updateMode);
        m_Animator->SetCullingMode(cullingMode);
        AnimatorController& controller = MakeTwoStateTestController(m_Blob, m_Parameters, m_Clips, kSceneGo, m_Objects);
        m_Animator->SetRuntimeAnimatorController(&controller);
        return *m_Animator;
    }

    // Runs frames, calling `check` after each with the frame number (1 on).
    void RunFrames(int count, const std::function<void(int)>& check = {})
    {
        for (int frame = 1; frame <= count; ++frame)
        {
            // The real clock keeps pace with the captured frames.
            m_Clock.now += 1.0 / 30.0;
            PlayerLoop(true, false, nullptr);
            if (check)
                check(frame);
        }
    }

    AnimationBlobAllocator m_Blob;
    Parameters m_Parameters;
    TestClips m_Clips;
    std::vector<Object*> m_Objects;
    SceneStillClock m_Clock;
    Object* m_SavedTime = nullptr;
    TimeManager* m_Time = nullptr;
    Quelt::GameObject* m_Rig = nullptr;
    Quelt::GameObject* m_Cube = nullptr;
    Animator* m_Animator = nullptr;
};

// Frame after frame the cube is where its clip's cubics put it at the
// accumulated frame time; the rig the animator sits on stays put.
TEST_F(AnimatorSceneTest, TheCubeFollowsItsClipFrameAfterFrame)
{
    MakeClip("Move", "Cube", 10.0f);
    MakeClip("Other", nullptr, 1.0f);
    AddAnimator();
    double t = 0.0;
    RunFrames(45,
              [&](int frame)
              {
                  ASSERT_EQ(m_Time->GetDeltaTime(), 1.0f / 30.0f);
                  t += double(1.0f / 30.0f);
                  const Vector3f p = Cube().GetLocalPosition();
                  EXPECT_NEAR(p.x, SceneCubeX(t), 1e-4) << frame;
                  EXPECT_NEAR(p.y, SceneCubeY(t), 1e-4) << frame;
                  EXPECT_NEAR(p.z, 3.0, 1e-5) << frame;
              });
    EXPECT_EQ(Rig().GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f));
}
// The passes of each update mode: normal animators advance by the scaled
// frame time, unscaled ones by the unscaled frame time, and animate-physics
// ones are evaluated once per fixed step, so their clip time is the fixed
// steps' time, whatever the frame rate.
TEST_F(AnimatorSceneTest, EachUpdateModeAdvancesTheClipByItsOwnClock)
{
    const struct
    {
        int mode;
        float timeScale;
        float fixedStep;
    } cases[] = {
        {Animator::kUpdateNormal, 1.0f, 0.02f},         {Animator::kUpdateNormal, 0.5f, 0.02f},
        {Animator::kUpdateUnscaledTime, 0.5f, 0.02f},   {Animator::kUpdateAnimatePhysics, 1.0f, 0.0125f},
        {Animator::kUpdateAnimatePhysics, 1.0f, 0.05f}, {Animator::kUpdateAnimatePhysics, 0.5f, 0.01f},
    };
    MakeClip("Move", "Cube", 10.0f);
    MakeClip("Other", nullptr, 1.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " scale " << c.timeScale << " step " << c.fixedStep);
        m_Time->SetTimeScale(c.timeScale);
        m_Time->SetFixedDeltaTime(c.fixedStep);
        Animator& animator = AddAnimator(c.mode);
        const double fixedStart = m_Time->GetFixedTime();
        const double unscaledStart = m_Time->GetUnscaledTime();
        const double scaledStart = m_Time->GetCurTime();
        RunFrames(40,
                  [&](int frame)
                  {
                      const double t = c.mode == Animator::kUpdateAnimatePhysics ? m_Time->GetFixedTime() - fixedStart
                                       : c.mode == Animator::kUpdateUnscaledTime
                                           ? m_Time->GetUnscaledTime() - unscaledStart
                                           : m_Time->GetCurTime() - scaledStart;
                      const Vector3f p = Cube().GetLocalPosition();
                      if (t == 0.0 && c.mode == Animator::kUpdateAnimatePhysics)
                      {
                          // No fixed step has run yet: nothing evaluated or written.
                          EXPECT_EQ(p, Vector3f(0.0f, 0.0f, 0.0f)) << frame;
                          return;
                      }
                      EXPECT_NEAR(p.x, SceneCubeX(t), 2e-4) << frame;
                      EXPECT_NEAR(p.y, SceneCubeY(t), 2e-4) << frame;
                  });
        DestroyObjectHighLevel(&animator);
        m_Animator = nullptr;
        Cube().SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
    }
}

// Root curves: without root motion they put the animator's own transform
// where they say; with it, the rig moves by each evaluation's delta, and
// deltaPosition and velocity are that delta and that delta per second.
TEST_F(AnimatorSceneTest, RootCurvesGiveDeltaPositionAndVelocityAndMoveTheRigWithRootMotion)
{
    MakeClip("Move", "", 10.0f);
    MakeClip("Other", nullptr, 1.0f);
    for (const bool rootMotion : {false, true})
    {
        SCOPED_TRACE(rootMotion ? "root motion" : "no root motion");
        Rig().SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
        Animator& animator = AddAnimator();
        animator.SetApplyRootMotion(rootMotion);
        const double start = m_Time->GetCurTime();
        double previous = 0.0;
        RunFrames(30,
                  [&](int frame)
                  {
                      const double t = m_Time->GetCurTime() - start;
                      const double dt = t - previous;
                      const Vector3f d = animator.GetDeltaPosition();
                      const Vector3f v = animator.GetVelocity();
                      if (frame > 1)
                      {
                          EXPECT_NEAR(d.x, SceneCubeX(t) - SceneCubeX(previous), 1e-4) << frame;
                          EXPECT_NEAR(d.y, SceneCubeY(t) - SceneCubeY(previous), 1e-4) << frame;
                          EXPECT_NEAR(v.x, (SceneCubeX(t) - SceneCubeX(previous)) / dt, 1e-2) << frame;
                          EXPECT_NEAR(v.y, (SceneCubeY(t) - SceneCubeY(previous)) / dt, 1e-2) << frame;
                      }
                      const Vector3f p = Rig().GetLocalPosition();
                      if (!rootMotion)
                      {
                          EXPECT_NEAR(p.x, SceneCubeX(t), 1e-4) << frame;
                          EXPECT_NEAR(p.y, SceneCubeY(t), 1e-4) << frame;
                      }
                      else
                      {
                          // The deltas from the clip's start, summed on the rig.
                          EXPECT_NEAR(p.x, SceneCubeX(t) - SceneCubeX(0.0), 1e-3) << frame;
                          EXPECT_NEAR(p.y, SceneCubeY(t) - SceneCubeY(0.0), 1e-3) << frame;
                      }
                      previous = t;
                  });
        DestroyObjectHighLevel(&animator);
        m_Animator = nullptr;
    }
}

// Culling: an animator that culls and has no renderer never writes its
// pose; with a renderer it writes while the renderer is seen and stops when
// it is not, and culling completely also stops evaluating it.
TEST_F(AnimatorSceneTest, CullingModesWriteThePoseOnlyWhileARendererIsSeen)
{
    MakeClip("Move", "Cube", 10.0f);
    MakeClip("Other", nullptr, 1.0f);
    for (const int mode : {1, 2})
    {
        SCOPED_TRACE(::testing::Message() << "culling mode " << mode);
        Cube().SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
        Animator& animator = AddAnimator(Animator::kUpdateNormal, mode);
        EXPECT_FALSE(animator.IsVisible());
        RunFrames(5);
        EXPECT_EQ(Cube().GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f)) << "no renderer: never seen";

        QueltStr error;
        Renderer* renderer = static_cast<Renderer*>(AddComponentByName(*m_Cube, "MeshRenderer", &error));
        ASSERT_NE(renderer, nullptr) << error.c_str();
        // Below the animator's own object only a rebind finds it.
        animator.Rebind();
        EXPECT_EQ(animator.GetCullingRenderers().size(), 1u);
        EXPECT_FALSE(animator.IsVisible());
        RunFrames(3);
        EXPECT_EQ(Cube().GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f)) << "a renderer not yet seen";

        renderer->RendererBecameVisible();
        EXPECT_TRUE(animator.IsVisible());
        RunFrames(3);
        const Vector3f first = Cube().GetLocalPosition();
        EXPECT_GT(first.x, 1.0f) << "written while seen";
        // Seen, it follows its clip frame by frame.
        RunFrames(1);
        const Vector3f seen = Cube().GetLocalPosition();
        EXPECT_NEAR(seen.x - first.x, 2.0 / 30.0, 1e-4);

        renderer->RendererBecameInvisible();
        EXPECT_FALSE(animator.IsVisible());
        RunFrames(4);
        EXPECT_EQ(Cube().GetLocalPosition(), seen) << "not written while unseen";
        DestroyObjectHighLevel(&animator);
        DestroyObjectHighLevel(renderer);
        m_Animator = nullptr;
    }
}
} // namespace animator_scene_tests

namespace animator_scene_tests
{
// States A (clip 0) and B (clip 1): A cross-fades to B in a fixed 0.25 s
// while `go` is set, B back to A from half its time once `go` is cleared.
AnimatorController& MakeCrossFadeController(AnimationBlobAllocator& blob, const Parameters& parameters,
                                            const TestClips& clips, std::vector<Object*>& objects)
{
    TransitionSpec toB;
    toB.destination = 1;
    toB.conditions = {Condition(blob, 1, kSceneGo)};
    toB.duration = 0.25f;
    toB.fixed = true;
    TransitionSpec toA;
    toA.destination = 0;
    toA.conditions = {Condition(blob, 2, kSceneGo)};
    toA.duration = 0.2f;
    toA.hasExitTime = true;
    toA.exitTime = 0.5f;
    TransitionConstant* transitions[2] = {Transition(blob, toB), Transition(blob, toA)};
    StateConstant* states[2];
    for (uint32_t i = 0; i < 2; ++i)
    {
        BlendTreeConstant* tree = CreateSingleClipBlendTree(i, blob);
        states[i] = CreateStateConstant(&transitions[i], 1, 1.0f, 0, true, true, false, 0, 0.0f, 0, &tree, 1, 10 + i,
                                        20 + i, 30 + i, 0, true, blob);
    }
    SelectorStateConstant* entry = Selector(blob, true, 700, {{0, {}}});
    StateMachineConstant* machine = CreateStateMachineConstant(states, 2, 0, nullptr, 0, &entry, 1, 1, blob);
    return MakeTestControllerOver(machine, blob, parameters, clips, objects);
}

struct SceneFrameRecord
{
    Vector3f cube;
    int32_t state;
    float normalizedTime;
    bool inTransition;
};

// The director may prepare only the controller of a graph whose mixers and
// clips prepared inertly: through cross-fades, exit times and parameters
// set between frames, every frame's pose and state are those of full walks.
TEST_F(AnimatorSceneTest, RootOnlyWalksGiveEveryFrameOfFullWalks)
{
    MakeClip("Move", "Cube", 10.0f);
    MakeClip("Back", "Cube", 2.0f);
    AnimatorController& controller = MakeCrossFadeController(m_Blob, m_Parameters, m_Clips, m_Objects);
    auto play = [&](bool rootOnly)
    {
        const bool previous = SetDirectorRootOnlyWalks(rootOnly);
        QueltStr error;
        Animator* animator = static_cast<Animator*>(AddComponentByName(*m_Rig, "Animator", &error));
        EXPECT_NE(animator, nullptr) << error.c_str();
        std::vector<SceneFrameRecord> frames;
        if (animator == nullptr)
            return frames;
        animator->SetRuntimeAnimatorController(&controller);
        Cube().SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
        for (int frame = 1; frame <= 150; ++frame)
        {
            if (frame == 20 || frame == 90)
                animator->SetBool(kSceneGo, true);
            if (frame == 50 || frame == 110)
                animator->SetBool(kSceneGo, false);
            m_Clock.now += 1.0 / 30.0;
            PlayerLoop(true, false, nullptr);
            AnimatorStateInfo info;
            animator->GetCurrentAnimatorStateInfo(0, info);
            frames.push_back(
                {Cube().GetLocalPosition(), info.m_FullPath, info.m_NormalizedTime, animator->IsInTransition(0)});
        }
        DestroyObjectHighLevel(animator);
        SetDirectorRootOnlyWalks(previous);
        return frames;
    };
    const uint64_t before = GetDirectorRootOnlyWalkCount();
    const std::vector<SceneFrameRecord> full = play(false);
    EXPECT_EQ(GetDirectorRootOnlyWalkCount(), before);
    const std::vector<SceneFrameRecord> rootOnly = play(true);
    EXPECT_GT(GetDirectorRootOnlyWalkCount(), before + 100);
    ASSERT_EQ(full.size(), rootOnly.size());
    int fading = 0;
    int inB = 0;
    for (size_t i = 0; i < full.size(); ++i)
    {
        SCOPED_TRACE(::testing::Message() << "frame " << i + 1);
        EXPECT_EQ(rootOnly[i].cube, full[i].cube);
        EXPECT_EQ(rootOnly[i].state, full[i].state);
        EXPECT_EQ(rootOnly[i].normalizedTime, full[i].normalizedTime);
        EXPECT_EQ(rootOnly[i].inTransition, full[i].inTransition);
        fading += full[i].inTransition ? 1 : 0;
        inB += full[i].state == 31 ? 1 : 0;
    }
    // Both cross-fades ran, twice each, and B played in between.
    EXPECT_GE(fading, 4 * 5);
    EXPECT_GT(inB, 30);
    EXPECT_EQ(full.back().state, 30);
}
// A scene's unload takes time in proportion to its animators: 20,000 that
// play go in well under a second, in at most twice the linear 4 times what
// 5,000 take (each clean-up searched the director's lists once: 20,000 took
// 2.7 s, 4 times 10,000's time and more, so 16 times 5,000's). Four times as
// many, so that a busy machine's or the allocator's unevenness (under the
// address sanitizer 10,000 against 20,000 measured up to 3 times) stays far
// from the quadratic ratio. The best of two rounds of each, so that a pause
// in one does not decide. The ones left keep playing.
TEST_F(AnimatorSceneTest, UnloadingAnimatorsTakesTimeInProportionToTheirNumber)
{
    MakeClip("Move", "Cube", 10.0f);
    MakeClip("Back", "Cube", 2.0f);
    AnimatorController& controller = MakeTwoStateTestController(m_Blob, m_Parameters, m_Clips, kSceneGo, m_Objects);
    AddAnimator();
    auto unload = [&](int count)
    {
        std::vector<Quelt::GameObject*> rigs;
        for (int i = 0; i < count; ++i)
        {
            Quelt::GameObject& rig = CreateGameObject("Rig");
            QueltStr error;
            Animator* animator = static_cast<Animator*>(AddComponentByName(rig, "Animator", &error));
            EXPECT_NE(animator, nullptr) << error.c_str();
            if (animator == nullptr)
                return 0.0;
            animator->SetRuntimeAnimatorController(&controller);
            rigs.push_back(&rig);
        }
        RunFrames(1);
        EXPECT_EQ(GetDirectorManager().GetFrameTimePlayers().size(), size_t(count) + 1);
        const auto start = std::chrono::steady_clock::now();
        for (Quelt::GameObject* rig : rigs)
            DestroyObjectHighLevel(rig);
        GetDirectorManager().RunPass(2);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(GetDirectorManager().GetFrameTimePlayers().size(), 1u);
        return seconds;
    };
    double quarter = 1e9, whole = 1e9;
    for (int round = 0; round < 2; ++round)
    {
        quarter = std::min(quarter, unload(5000));
        whole = std::min(whole, unload(20000));
    }
    // Two seconds, for a machine whose two cores other work keeps busy.
    EXPECT_LT(whole, 2.0) << "5,000 took " << quarter << " s";
    EXPECT_LT(whole, 8.0 * quarter) << "5,000 took " << quarter << " s";
    // The fixture's own animator still plays after its neighbours went.
    const float before = Cube().GetLocalPosition().x;
    RunFrames(3);
    EXPECT_GT(Cube().GetLocalPosition().x, before);
}
} // namespace animator_scene_tests
