#include "Runtime/Animation/Clips/AnimationUpdateLists.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationStateNetwork.h"
#include "Runtime/Objects/HeldDeletionThreadForTests.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/Renderer.h"
#include "Tests/Support/LogCapture.h"
#include "Runtime/Objects/Transform/TransformHierarchyForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Destroys the given Animation when its own game object is deactivated, as
// a script's OnDisable may.
class AnimationDestroyerForTests : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(AnimationDestroyerForTests, Quelt::Component, ClassIDType(319),
                               "AnimationDestroyerForTests")
public:
    AnimationDestroyerForTests(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}
    void Deactivate(Quelt::DeactivateOperation) override
    {
        if (Object* target = Object::IDToPointer(victim))
        {
            victim = 0;
            DestroyObjectHighLevel(target);
        }
    }
    inline static int victim = 0;
};
QUELT_REGISTER_CORE_CLASS(AnimationDestroyerForTests, nullptr, nullptr, nullptr);

namespace legacy_animation_tests
{
// A root with one child, an Animation on the root and a fake clock.
class AnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        InitializeAnimationModuleLists();
        // Other suites of this binary reset the list update and may have
        // set the object model up before the class's start-up ran.
        Animation::InitializeClass();
        // Frames of exactly 1/40 s on a time manager of the test's own.
        m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        m_Time =
            static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->ResetTime(true);
        m_Time->SetCaptureFramerate(40);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        Animation::SetWorldPlayingForTests(1);
        m_Root = &m_Hierarchy.MakeObject("Root");
        m_Child = &m_Hierarchy.MakeObject("Child", m_Root);
        QueltStr error;
        m_Animation = static_cast<Animation*>(AddComponentByName(*m_Root, "Animation", &error));
        ASSERT_NE(m_Animation, nullptr) << error.c_str();
    }
    void TearDown() override
    {
        m_Hierarchy.DestroyAll();
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
        m_Clips.clear();
        Animation::SetWorldPlayingForTests(-1);
        SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
        DestroySingleObject(m_Time);
    }

    AnimationClip& NewClip(const char* name, int wrapMode = 2)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        clip->SetLegacy(true);
        clip->SetWrapMode(wrapMode);
        m_Clips.push_back(clip);
        return *clip;
    }
    // Linear keys: slopes equal to the segment's, so the Hermite curve is
    // the straight line.
    static AnimationCurveVec3 Line(float t0, Vector3f v0, float t1, Vector3f v1)
    {
        AnimationCurveVec3 curve;
        const Vector3f slope = (v1 - v0) / (t1 - t0);
        KeyframeTpl<Vector3f> a(t0, v0), b(t1, v1);
        a.inSlope = a.outSlope = b.inSlope = b.outSlope = slope;
        curve.AddKey(a);
        curve.AddKey(b);
        return curve;
    }
    static void AddPosition(AnimationClip& clip, const char* path, AnimationCurveVec3 curve)
    {
        Vector3Curve c;
        c.path = path;
        c.curve = curve;
        clip.GetPositionCurves().push_back(c);
        clip.CurvesChanged();
    }
    // A clip that holds the root's x at `x` over [0, length].
    AnimationClip& ConstantX(const char* name, float x, float length = 1.0f, int wrapMode = 2)
    {
        AnimationClip& clip = NewClip(name, wrapMode);
        AddPosition(clip, "", Line(0.0f, Vector3f(x, 0, 0), length, Vector3f(x, 0, 0)));
        return clip;
    }
    // A curve holding the game object at the path inactive over the clip's
    // first second.
    static void AddInactiveFlag(AnimationClip& clip, const char* path)
    {
        FloatCurve active;
        active.path = path;
        active.classID = 1;
        active.attribute = "m_IsActive";
        active.curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
        active.curve.AddKey(KeyframeTpl<float>(1.0f, 0.0f));
        clip.GetFloatCurves().push_back(active);
        clip.CurvesChanged();
    }
    void Attach(std::vector<AnimationClip*> clips)
    {
        std::vector<PPtr<AnimationClip>> list;
        for (AnimationClip* clip : clips)
            list.push_back(PPtr<AnimationClip>(clip));
        m_Animation->SetClips(list);
    }
    void Advance(double to)
    {
        while (m_Time->GetCurTime() < to - 1e-9)
            m_Time->Update();
        m_Animation->UpdateAnimation(m_Time->GetCurTime());
    }
    float RootX() const { return m_Root->GetComponent<Transform>().GetLocalPosition().x; }
    Transform& ChildTransform() const { return m_Child->GetComponent<Transform>(); }

    TestHierarchy m_Hierarchy;
    Quelt::GameObject* m_Root = nullptr;
    Quelt::GameObject* m_Child = nullptr;
    Animation* m_Animation = nullptr;
    std::vector<AnimationClip*> m_Clips;
    TimeManager* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
};

TEST_F(AnimationTest, APlayedClipSamplesPositionOnTheRootAndEulerRotationOnTheChild)
{
    AnimationClip& clip = NewClip("Move");
    AddPosition(clip, "", Line(0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(2, 0, 0)));
    Vector3Curve euler;
    euler.path = "Child";
    euler.curve = Line(0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(0, 90, 0));
    clip.GetEulerCurves().push_back(euler);
    clip.CurvesChanged();
    Attach({&clip});
    ASSERT_TRUE(m_Animation->Play("Move", 0));
    // x = 2t; the child turns 90t degrees about y: (0, sin(45t°), 0, cos(45t°)).
    const struct
    {
        double time;
        float x;
        float qy;
        float qw;
    } cases[] = {{0.25, 0.5f, 0.19509032f, 0.98078528f},
                 {0.5, 1.0f, 0.38268343f, 0.92387953f},
                 {0.75, 1.5f, 0.55557023f, 0.83146961f}};
    for (const auto& c : cases)
    {
        Advance(c.time);
        EXPECT_NEAR(RootX(), c.x, 1e-5f) << c.time;
        const Quaternionf q = ChildTransform().GetLocalRotation();
        EXPECT_NEAR(q.y, c.qy, 1e-5f) << c.time;
        EXPECT_NEAR(q.w, c.qw, 1e-5f) << c.time;
        EXPECT_NEAR(ChildTransform().GetLocalPosition().x, 0.0f, 1e-6f);
    }
    // Position and rotation curves tell the transforms of both kinds of change.
    EXPECT_EQ(m_Animation->GetTransformChangeMask(), 3);
}

TEST_F(AnimationTest, LayerWeightsShareTheRemainderDownTheLayers)
{
    const struct
    {
        int layerA;
        float weightA;
        int layerB;
        float weightB;
        bool enableB;
        float x;
    } cases[] = {
        {0, 1.0f, 1, 1.0f, true, 3.0f},  // layer 1 covers everything
        {0, 1.0f, 1, 0.25f, true, 1.5f}, // 0.25 × 3 + 0.75 × 1
        {0, 1.0f, 0, 1.0f, true, 2.0f},  // two at 1 on one layer share 0.5
        {0, 0.5f, 0, 0.0f, false, 1.0f}, // a lone 0.5 is applied fully
    };
    for (const auto& c : cases)
    {
        TearDown();
        SetUp();
        Attach({&ConstantX("A", 1.0f), &ConstantX("B", 3.0f)});
        AnimationState* a = m_Animation->GetState("A");
        AnimationState* b = m_Animation->GetState("B");
        ASSERT_TRUE(a && b);
        a->SetLayer(c.layerA);
        b->SetLayer(c.layerB);
        a->SetEnabled(true);
        a->SetWeight(c.weightA);
        b->SetEnabled(c.enableB);
        b->SetWeight(c.weightB);
        m_Animation->Sample();
        EXPECT_NEAR(RootX(), c.x, 1e-5f) << c.layerB << " " << c.weightB;
    }
}

TEST_F(AnimationTest, OppositeSignedQuaternionsBlendToTheRotationNotToZero)
{
    const Quaternionf q(0.0f, 0.38268343f, 0.0f, 0.92387953f);
    for (int sign : {1, -1})
    {
        AnimationClip& clip = NewClip(sign > 0 ? "P" : "N");
        QuaternionCurve c;
        c.path = "Child";
        c.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, sign > 0 ? q : -q));
        c.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, sign > 0 ? q : -q));
        clip.GetRotationCurves().push_back(c);
        clip.CurvesChanged();
    }
    Attach({m_Clips[0], m_Clips[1]});
    for (const char* name : {"P", "N"})
    {
        AnimationState* state = m_Animation->GetState(name);
        state->SetEnabled(true);
        state->SetWeight(1.0f);
    }
    m_Animation->Sample();
    const Quaternionf r = ChildTransform().GetLocalRotation();
    EXPECT_NEAR(std::fabs(Dot(r, q)), 1.0f, 1e-5f);
}

TEST_F(AnimationTest, AdditiveStatesAddTheirChangeFromTheFirstKeyWithWeightClampedToOne)
{
    const struct
    {
        float weight;
        float x;
    } cases[] = {{1.0f, 3.0f}, {2.0f, 3.0f}, {0.5f, 2.0f}};
    for (const auto& c : cases)
    {
        TearDown();
        SetUp();
        AnimationClip& base = ConstantX("Base", 1.0f);
        AnimationClip& add = NewClip("Add");
        // 0 at its first key, 2 at t = 0.5.
        AddPosition(add, "", Line(0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(4, 0, 0)));
        Attach({&base, &add});
        m_Animation->Play("Base", 4);
        AnimationState* state = m_Animation->GetState("Add");
        state->SetBlendMode(1);
        state->SetLayer(1);
        state->SetEnabled(true);
        state->SetWeight(c.weight);
        state->SetTime(0.5f);
        m_Animation->Sample();
        EXPECT_NEAR(RootX(), c.x, 1e-5f) << c.weight;
    }
}

TEST_F(AnimationTest, MoreThanThirtyTwoPlayingStatesTakeTheGeneralPathWithTheSameWeights)
{
    for (int count : {32, 33})
    {
        TearDown();
        SetUp();
        std::vector<AnimationClip*> clips;
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back("S" + std::to_string(100 + i));
        for (int i = 0; i < count; ++i)
            clips.push_back(&ConstantX(names[size_t(i)].c_str(), float(i)));
        Attach(clips);
        for (const std::string& name : names)
        {
            AnimationState* state = m_Animation->GetState(name.c_str());
            state->SetEnabled(true);
            state->SetWeight(1.0f);
        }
        m_Animation->Sample();
        // The mean of 0 .. count - 1.
        EXPECT_NEAR(RootX(), float(count - 1) / 2.0f, 1e-4f) << count;
    }
}

TEST_F(AnimationTest, PlayModesStopTheTargetLayerOrEveryState)
{
    for (int mode : {0, 4})
    {
        TearDown();
        SetUp();
        Attach({&ConstantX("Walk", 1.0f), &ConstantX("Run", 2.0f), &ConstantX("Wave", 3.0f)});
        for (const char* name : {"Walk", "Run", "Wave"})
        {
            m_Animation->GetState(name)->SetEnabled(true);
            m_Animation->GetState(name)->SetWeight(0.5f);
        }
        m_Animation->GetState("Wave")->SetLayer(1);
        ASSERT_TRUE(m_Animation->Play("Walk", mode));
        EXPECT_FLOAT_EQ(m_Animation->GetState("Walk")->GetWeight(), 1.0f);
        EXPECT_TRUE(m_Animation->GetState("Walk")->GetEnabled());
        EXPECT_FALSE(m_Animation->GetState("Run")->GetEnabled());
        EXPECT_FLOAT_EQ(m_Animation->GetState("Run")->GetWeight(), 0.0f);
        EXPECT_EQ(m_Animation->GetState("Wave")->GetEnabled(), mode == 0) << mode;
    }
}

TEST_F(AnimationTest, CrossFadeMovesTheWeightsLinearlyOverTheFadeLength)
{
    Attach({&ConstantX("Idle", 1.0f, 10.0f), &ConstantX("Run", 3.0f, 10.0f)});
    m_Animation->Play("Idle", 0);
    Advance(0.0);
    m_Animation->CrossFade("Run", 0.3f, 0);
    AnimationState* idle = m_Animation->GetState("Idle");
    AnimationState* run = m_Animation->GetState("Run");
    const struct
    {
        double time;
        float run;
        float idle;
    } cases[] = {{0.075, 0.25f, 0.75f}, {0.15, 0.5f, 0.5f}, {0.225, 0.75f, 0.25f}};
    for (const auto& c : cases)
    {
        Advance(c.time);
        EXPECT_NEAR(run->GetWeight(), c.run, 1e-4f) << c.time;
        EXPECT_NEAR(idle->GetWeight(), c.idle, 1e-4f) << c.time;
        // Normalised blend of 1 and 3 by the two weights.
        EXPECT_NEAR(RootX(), 1.0f * c.idle + 3.0f * c.run, 1e-3f) << c.time;
    }
    // The update that stops the faded state shows it once more at weight
    // 0.000100100006 (its last frame); the next one no longer does.
    Advance(0.325);
    EXPECT_FALSE(idle->GetEnabled());
    EXPECT_NEAR(run->GetWeight(), 1.0f, 1e-6f);
    EXPECT_NEAR(RootX(), (1.0f * 0.000100100006f + 3.0f) / 1.000100100006f, 1e-6f);
    Advance(0.35);
    EXPECT_NEAR(RootX(), 3.0f, 1e-6f);
}

// A script sets fades during a frame, after the last update and before the
// next: every fade, also that of a state it enables, runs from the next
// update, a whole frame of 1/40 s.
TEST_F(AnimationTest, AFadeSetBetweenUpdatesRunsAWholeFrameInTheNextUpdate)
{
    const struct
    {
        const char* what;
        bool crossFade;
        float target;
        float length;
        float idleAfterOne; // -1: not looked at
        float walkAfterOne;
        float walkAtOnce;
    } cases[] = {
        {"cross-fade over 0.2 s", true, 1.0f, 0.2f, 0.875f, 0.125f, 0.0f},
        {"blend to 0.5 without a fade", false, 0.5f, 0.0f, 1.0f, 0.5f, 0.5f},
        {"blend to 0.5 over 0.1 s", false, 0.5f, 0.1f, 1.0f, 0.125f, 0.0f},
    };
    for (const auto& c : cases)
    {
        Attach({&ConstantX("Idle", 1.0f, 10.0f), &ConstantX("Walk", 3.0f, 10.0f)});
        m_Animation->Play("Idle", 0);
        Advance(m_Time->GetCurTime() + 0.5);
        // The next frame begins; its script runs before its update.
        m_Time->Update();
        if (c.crossFade)
            m_Animation->CrossFade("Walk", c.length, 0);
        else
            m_Animation->Blend("Walk", c.target, c.length);
        AnimationState* idle = m_Animation->GetState("Idle");
        AnimationState* walk = m_Animation->GetState("Walk");
        EXPECT_NEAR(walk->GetWeight(), c.walkAtOnce, 1e-6f) << c.what;
        m_Animation->UpdateAnimation(m_Time->GetCurTime());
        EXPECT_NEAR(idle->GetWeight(), c.idleAfterOne, 1e-5f) << c.what;
        EXPECT_NEAR(walk->GetWeight(), c.walkAfterOne, 1e-5f) << c.what;
        EXPECT_NEAR(walk->GetTime(), 0.025, 1e-6) << c.what;
        m_Animation->Stop();
    }
}

TEST_F(AnimationTest, ACrossFadeOfOneThousandthOfASecondIsNoFade)
{
    Attach({&ConstantX("Idle", 1.0f), &ConstantX("Run", 3.0f)});
    m_Animation->Play("Idle", 0);
    m_Animation->CrossFade("Run", 0.001f, 0);
    EXPECT_FLOAT_EQ(m_Animation->GetState("Run")->GetWeight(), 1.0f);
    EXPECT_FALSE(m_Animation->GetState("Idle")->GetEnabled());
    m_Animation->CrossFade("Idle", 0.0011f, 0);
    EXPECT_TRUE(m_Animation->GetState("Run")->GetEnabled());
}

TEST_F(AnimationTest, AQueuedCloneWaitsForTheLoopAndIsPlayingAndStopFollowItsParentName)
{
    Attach({&ConstantX("Loop", 1.0f, 1.0f, 2), &ConstantX("Jump", 5.0f, 1.0f, 1)});
    m_Animation->Play("Loop", 0);
    AnimationState* clone = m_Animation->PlayQueued("Jump", 0, 0);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName().c_str(), "Jump - Queued Clone");
    EXPECT_EQ(m_Animation->GetQueue().size(), 1u);
    Advance(3.0);
    EXPECT_FALSE(m_Animation->IsPlaying("Jump"));
    m_Animation->Stop("Loop");
    Advance(3.1);
    EXPECT_TRUE(clone->GetEnabled());
    EXPECT_TRUE(m_Animation->IsPlaying("Jump"));
    EXPECT_FALSE(m_Animation->GetState("Jump")->GetEnabled());
    EXPECT_NEAR(RootX(), 5.0f, 1e-5f);
    m_Animation->Stop("Jump");
    EXPECT_FALSE(m_Animation->IsPlaying("Jump"));
    // The stopped clone is gone after the next update.
    const size_t before = m_Animation->GetStates().size();
    Advance(3.2);
    EXPECT_EQ(m_Animation->GetStates().size(), before - 1);
}

TEST_F(AnimationTest, AQueuedCrossFadeStartsWhenTheFadeLengthRemains)
{
    Attach({&ConstantX("Once", 1.0f, 2.0f, 1), &ConstantX("Jump", 5.0f, 1.0f, 1)});
    m_Animation->Play("Once", 0);
    AnimationState* clone = m_Animation->CrossFadeQueued("Jump", 0.5f, 0, 0);
    ASSERT_NE(clone, nullptr);
    Advance(1.4);
    EXPECT_FALSE(clone->GetEnabled());
    Advance(1.5);
    EXPECT_TRUE(clone->GetEnabled());
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    // Fading in over 0.5 s from 1.5 s.
    Advance(1.75);
    EXPECT_NEAR(clone->GetWeight(), 0.5f, 1e-4f);
}

TEST_F(AnimationTest, PlayOfAMissingNameLogsAndReturnsFalse)
{
    Attach({&ConstantX("Idle", 1.0f)});
    LogCapture log;
    EXPECT_FALSE(m_Animation->Play("Nope", 0));
    EXPECT_TRUE(log.Contains("The animation state Nope could not be played because it couldn't be found!"));
    EXPECT_TRUE(log.Contains("Please attach an animation clip with the name 'Nope'"));
    EXPECT_EQ(m_Animation->CrossFadeQueued("Nope", 0.1f, 0, 0), nullptr);
}

TEST_F(AnimationTest, ANonLegacyClipGetsAWarningAndNoState)
{
    AnimationClip& modern = ConstantX("Modern", 1.0f);
    modern.SetLegacy(false);
    Attach({&ConstantX("Idle", 1.0f), &modern});
    LogCapture log;
    EXPECT_EQ(m_Animation->GetStateCount(), 1);
    EXPECT_TRUE(
        log.Contains("The AnimationClip 'Modern' used by the Animation component 'Root' must be marked as Legacy."));
}

TEST_F(AnimationTest, ADestroyedChildIsFoundStaleAndTheCurvesAreBoundAgain)
{
    AnimationClip& clip = ConstantX("Move", 1.0f);
    AddPosition(clip, "Child", Line(0.0f, Vector3f(0, 1, 0), 1.0f, Vector3f(0, 1, 0)));
    Attach({&clip});
    m_Animation->Play("Move", 0);
    m_Animation->Sample();
    EXPECT_NEAR(ChildTransform().GetLocalPosition().y, 1.0f, 1e-6f);
    DestroyObjectHighLevel(m_Child);
    m_Child = nullptr;
    m_Animation->Sample();
    EXPECT_NEAR(RootX(), 1.0f, 1e-6f);
    for (const BoundCurveTarget& record : m_Animation->GetBoundCurves())
        EXPECT_NE(record.kind == 0, record.targetObject != nullptr);
}

TEST_F(AnimationTest, CullingFollowsTheRenderersVisibility)
{
    QueltStr error;
    Renderer* renderer = static_cast<Renderer*>(AddComponentByName(*m_Child, "MeshRenderer", &error));
    ASSERT_NE(renderer, nullptr) << error.c_str();
    Attach({&ConstantX("Idle", 2.0f)});
    m_Animation->SetCullingType(1);
    m_Animation->Play("Idle", 0);
    EXPECT_FALSE(m_Animation->GetVisible());
    EXPECT_FALSE(m_Animation->IsInFrameList());
    // Becoming visible joins the list and samples at once.
    renderer->RendererBecameVisible();
    EXPECT_TRUE(m_Animation->GetVisible());
    EXPECT_TRUE(m_Animation->IsInFrameList());
    EXPECT_NEAR(RootX(), 2.0f, 1e-6f);
    renderer->RendererBecameInvisible();
    EXPECT_FALSE(m_Animation->IsInFrameList());
    m_Animation->SetCullingType(0);
    EXPECT_TRUE(m_Animation->IsInFrameList());
}

TEST_F(AnimationTest, AnimatePhysicsMovesToTheFixedListAndFlagsTheTransformChanges)
{
    Attach({&ConstantX("Idle", 2.0f)});
    m_Animation->Play("Idle", 0);
    EXPECT_TRUE(m_Animation->IsInFrameList());
    m_Animation->SetAnimatePhysics(true);
    EXPECT_TRUE(m_Animation->IsInFixedList());
    Transform& root = m_Root->GetComponent<Transform>();
    root.SetChangedFlag(false);
    UpdateAnimationListsAt(0.5, true);
    EXPECT_NEAR(RootX(), 2.0f, 1e-6f);
    EXPECT_TRUE(root.GetChangedFlag());
}

// ---- Stored form ----

struct StoredAnimationV2 : StoredBehaviourFields
{
    int32_t clipFile = 0;
    int64_t clipPath = 0;
    std::vector<int32_t> clips;
    int32_t wrapMode = 2;
    bool onlyIfVisible = true;
    bool playAutomatically = false;
    bool fixed = true;
    static const char* GetTypeString() { return "Animation"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        TransferBehaviour(transfer);
        transfer.Transfer(clipFile, "m_Animation.m_FileID");
        transfer.Transfer(clipPath, "m_Animation.m_PathID");
        transfer.Transfer(clips, "m_Animations");
        transfer.Transfer(wrapMode, "m_WrapMode");
        transfer.Transfer(onlyIfVisible, "m_AnimateIfVisible");
        transfer.Transfer(playAutomatically, "m_PlayAutomatically");
        transfer.Transfer(fixed, "m_PlayFixedFrameRate");
        transfer.Align();
    }
};

TEST_F(AnimationTest, StoredCullingTypesTwoAndThreeReadAsOne)
{
    for (int32_t stored : {0, 1, 2, 3, 7})
    {
        StoredBytes bytes;
        bytes.Behaviour(true);
        bytes.I32(0);
        bytes.I64(0);
        bytes.U32(0);
        bytes.I32(2);
        bytes.Byte(0);
        bytes.Byte(1);
        bytes.Align();
        bytes.I32(stored);
        ReadObjectBytes(bytes.data, *m_Animation);
        EXPECT_EQ(m_Animation->GetCullingType(), stored == 2 || stored == 3 ? 1 : stored) << stored;
        EXPECT_TRUE(m_Animation->GetAnimatePhysics());
        EXPECT_EQ(m_Animation->GetWrapMode(), 2);
    }
}

TEST_F(AnimationTest, VersionTwoReadsTheOldVisibilityFlagAndOldNames)
{
    StoredAnimationV2 stored;
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    BuildStoredForm(stored, tree, bytes);
    const TolerantReadResult result =
        ReadObjectBytesTolerantly(tree, std::vector<uint8_t>(bytes.begin(), bytes.end()), *m_Animation);
    EXPECT_FALSE(result.corrupted);
    EXPECT_EQ(m_Animation->GetCullingType(), 1);
    EXPECT_TRUE(m_Animation->GetAnimatePhysics());
    EXPECT_FALSE(m_Animation->GetPlayAutomatically());
    EXPECT_EQ(m_Animation->GetWrapMode(), 2);
}

TEST_F(AnimationTest, TruncatedStoredBytesDoNotCrash)
{
    StoredBytes bytes;
    bytes.Behaviour(true);
    bytes.I32(0);
    bytes.I64(0);
    bytes.U32(0x7FFFFFFF);
    EXPECT_TRUE(ReadObjectBytesMayEnd(bytes.data, *m_Animation));
    EXPECT_EQ(m_Animation->GetStateCount(), 0);
}
} // namespace legacy_animation_tests

namespace legacy_animation_tests
{
TEST_F(AnimationTest, NetworkRecordsAreClampedToTheStatesAndNonFiniteOnesRefused)
{
    Attach({&ConstantX("A", 1.0f), &ConstantX("B", 2.0f)});
    AnimationStateNetwork* network = GetAnimationStateNetwork();
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(static_cast<IAnimationStateNetworkProvider*>(network), GetIAnimationStateNetworkProvider());
    EXPECT_EQ(network->GetAnimationStateCount(*m_Animation), 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const AnimationStateRecord records[4] = {
        {false, 0.25f, 0.5f}, {true, nan, 0.1f}, {true, 1.0f, 9.0f}, {true, 1.0f, 9.0f}};
    LogCapture log;
    EXPECT_EQ(network->SetAnimationStates(*m_Animation, records, 4), 1);
    EXPECT_TRUE(log.Contains("Received 4 animation states for an Animation with 2"));
    EXPECT_TRUE(log.Contains("Received animation state 1 with a non-finite weight or time"));
    AnimationState* a = m_Animation->GetStateAtIndex(0);
    // A disabled record still sets weight and time.
    EXPECT_FALSE(a->GetEnabled());
    EXPECT_FLOAT_EQ(a->GetWeight(), 0.25f);
    EXPECT_FLOAT_EQ(float(a->GetTime()), 0.5f);
    AnimationState* b = m_Animation->GetStateAtIndex(1);
    EXPECT_FALSE(b->GetEnabled());
    EXPECT_FLOAT_EQ(b->GetWeight(), 0.0f);
    AnimationStateRecord out[8] = {};
    EXPECT_EQ(network->GetAnimationStates(*m_Animation, out, 8), 2);
    EXPECT_FLOAT_EQ(out[0].weight, 0.25f);
    EXPECT_FLOAT_EQ(out[0].time, 0.5f);
    EXPECT_EQ(network->SetAnimationStates(*m_Animation, records, -3), 0);
}

// A destroyed hierarchy is freed on the deletion thread; the states, their
// place in the clip's list and the live-state set belong to the main
// thread and are released there. The thread is held before it frees anything.
TEST_F(AnimationTest, ADestroyedAnimationReleasesItsStatesBeforeTheDeletionThreadFreesIt)
{
    AnimationClip& clip = ConstantX("A", 1.0f);
    Attach({&clip});
    AnimationState* state = m_Animation->GetState("A");
    ASSERT_TRUE(Animation::IsLiveState(state));
    ASSERT_FALSE(clip.GetStateList().empty());

    {
        HeldDeletionThreadForTests held;
        m_Hierarchy.Destroy(*m_Root);
        EXPECT_FALSE(Animation::IsLiveState(state));
        EXPECT_TRUE(clip.GetStateList().empty());
    }
}

TEST_F(AnimationTest, ScriptHandlesOfDeletedStatesAreNotLive)
{
    Attach({&ConstantX("A", 1.0f)});
    AnimationState* state = m_Animation->GetState("A");
    EXPECT_TRUE(Animation::IsLiveState(state));
    m_Animation->RemoveClip("A");
    EXPECT_FALSE(Animation::IsLiveState(state));
    EXPECT_EQ(m_Animation->GetStateCount(), 0);
}
} // namespace legacy_animation_tests

namespace legacy_animation_tests
{
TEST_F(AnimationTest, PlayAutomaticallyStartsTheDefaultClipWhenAwakenedFromCode)
{
    AnimationClip& idle = ConstantX("Idle", 1.0f);
    AnimationClip& run = ConstantX("Run", 2.0f);
    Attach({&idle, &run});
    m_Animation->SetClip(&run);
    m_Animation->SetPlayAutomatically(true);
    m_Animation->AwakeFromLoad(kAwakeCreatedFromCode);
    EXPECT_TRUE(m_Animation->IsPlaying("Run"));
    EXPECT_FALSE(m_Animation->IsPlaying("Idle"));
    // A default clip that is not among the clips: the plain message.
    AnimationClip& other = ConstantX("Other", 3.0f);
    m_Animation->SetClip(&other);
    LogCapture log;
    EXPECT_FALSE(m_Animation->PlayDefaultAnimation(0));
    EXPECT_TRUE(log.Contains("Default clip could not be found in attached animations list."));
}

TEST_F(AnimationTest, AddClipReplacesTheStateOfThatNameAndRemoveClipDropsIt)
{
    AnimationClip& idle = ConstantX("Idle", 1.0f);
    Attach({&idle});
    EXPECT_EQ(m_Animation->GetStateCount(), 1);
    AnimationClip& walk = ConstantX("Walk", 5.0f);
    m_Animation->AddClip(&walk, "Walk", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                         false);
    EXPECT_EQ(m_Animation->GetClipCount(), 2);
    ASSERT_NE(m_Animation->GetState("Walk"), nullptr);
    EXPECT_EQ(m_Animation->GetState("Walk")->GetClip(), &walk);
    m_Animation->Play("Walk", 0);
    m_Animation->Sample();
    EXPECT_NEAR(RootX(), 5.0f, 1e-6f);
    m_Animation->RemoveClip(&walk);
    EXPECT_EQ(m_Animation->GetClipCount(), 1);
    EXPECT_EQ(m_Animation->GetState("Walk"), nullptr);
    EXPECT_EQ(m_Animation->GetStateCount(), 1);
}
} // namespace legacy_animation_tests

namespace legacy_animation_tests
{
TEST_F(AnimationTest, ACurveThatDeactivatesItsOwnGameObjectMidSampleIsSafe)
{
    AnimationClip& clip = ConstantX("Hide", 1.0f);
    AddInactiveFlag(clip, "");
    Attach({&clip});
    m_Animation->Play("Hide", 0);
    m_Animation->Sample();
    EXPECT_FALSE(m_Root->IsSelfActive());
    EXPECT_FALSE(m_Animation->IsPlaying());
    m_Root->Activate();
    EXPECT_TRUE(m_Root->IsActive());
}
} // namespace legacy_animation_tests

namespace legacy_animation_tests
{
// Synced states share one normalized speed, the weighted mean of speed /
// length, and each advances by its own length at it: clips of 1 s and 2 s
// keep equal normalized times every frame and end together, while the
// speeds scripts set stay untouched.
TEST_F(AnimationTest, SyncedLayerStatesAdvanceAtTheSharedNormalizedSpeed)
{
    const struct
    {
        float weightA, weightB;
    } cases[] = {{0.5f, 0.5f}, {0.25f, 0.75f}};
    for (const auto& c : cases)
    {
        TearDown();
        SetUp();
        Attach({&ConstantX("Short", 1.0f, 1.0f), &ConstantX("Long", 3.0f, 2.0f)});
        AnimationState* a = m_Animation->GetState("Short");
        AnimationState* b = m_Animation->GetState("Long");
        ASSERT_TRUE(a && b);
        ASSERT_FLOAT_EQ(a->GetRangeEnd(), 1.0f);
        ASSERT_FLOAT_EQ(b->GetRangeEnd(), 2.0f);
        for (AnimationState* s : {a, b})
            s->SetEnabled(true);
        a->SetWeight(c.weightA);
        b->SetWeight(c.weightB);
        m_Animation->SyncLayer(0);
        const double start = m_Time->GetCurTime();
        m_Animation->UpdateAnimation(start);
        const float normalizedSpeed = (c.weightA * 1.0f / 1.0f + c.weightB * 1.0f / 2.0f) / (c.weightA + c.weightB);
        for (double t : {0.25, 0.5, 0.75})
        {
            Advance(start + t);
            const float n = float(t) * normalizedSpeed;
            EXPECT_NEAR(a->GetTime(), n * 1.0f, 1e-4) << c.weightA << " at " << t;
            EXPECT_NEAR(b->GetTime(), n * 2.0f, 1e-4) << c.weightA << " at " << t;
            EXPECT_FLOAT_EQ(a->GetSpeed(), 1.0f);
            EXPECT_FLOAT_EQ(b->GetSpeed(), 1.0f);
        }
    }
}

// A clip cut by frames keeps the events of its range, moved to the cut's
// start; events outside it are left behind.
TEST_F(AnimationTest, AddClipWithAFrameRangeKeepsTheEventsInTheRange)
{
    AnimationClip& source = NewClip("Full");
    source.SetSampleRate(10.0f);
    AddPosition(source, "", Line(0.0f, Vector3f(0, 0, 0), 2.0f, Vector3f(2, 0, 0)));
    for (float t : {0.2f, 0.9f, 1.5f})
    {
        AnimationEvent e;
        e.time = t;
        e.functionName = "Step";
        source.AddEvent(e);
    }
    Attach({&source});
    m_Animation->AddClip(&source, "Middle", 5, 15, false);
    AnimationState* middle = m_Animation->GetState("Middle");
    ASSERT_NE(middle, nullptr);
    AnimationClip* cut = middle->GetClip();
    ASSERT_NE(cut, &source);
    m_Clips.push_back(cut);
    ASSERT_EQ(cut->GetEvents().size(), 2u);
    EXPECT_NEAR(cut->GetEvents()[0].time, 0.4f, 1e-6f);
    EXPECT_NEAR(cut->GetEvents()[1].time, 1.0f, 1e-6f);
    EXPECT_EQ(cut->GetEvents()[0].functionName, "Step");
    EXPECT_EQ(source.GetEvents().size(), 3u);
}

// The active-flag curve deactivates the child after the sample, so that
// the child's OnDisable, which destroys the root's Animation, finds no
// sample running on it; the rest of the pose was written before.
TEST_F(AnimationTest, AComponentDestroyedByTheDeactivationItsCurveCausedIsNotTouchedAgain)
{
    AnimationClip& clip = ConstantX("Hide", 2.0f);
    AddInactiveFlag(clip, "Child");
    Attach({&clip});
    QueltStr error;
    ASSERT_NE(AddComponentByName(*m_Child, "AnimationDestroyerForTests", &error), nullptr) << error.c_str();
    const int id = m_Animation->GetInstanceID();
    AnimationDestroyerForTests::victim = id;
    m_Animation->Play("Hide", 0);
    m_Animation->Sample();
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    m_Animation = nullptr;
    EXPECT_FALSE(m_Child->IsSelfActive());
    EXPECT_TRUE(m_Root->IsActive());
    EXPECT_NEAR(RootX(), 2.0f, 1e-6f);
    AnimationDestroyerForTests::victim = 0;
}
} // namespace legacy_animation_tests
