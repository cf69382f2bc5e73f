/*
 * Checks an animator component directly, without the player loop: its stored form, when it binds
 * and drops its bindings, which renderers decide its visibility, its update modes, batch
 * evaluation and its job fence. The fixture gives each test a fresh root and child with an
 * animator on the root, and counts the animator's bindings-cleared events. Comparing that count
 * before and after a call tells a rebind from a change made in place. Dropped bindings are not an
 * end state: Prepare, or a getter that needs them, builds them again.
 */
#include "Runtime/Animator/Animator.h"

#include "Runtime/Animator/AnimatorForTests.h"

#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Director/GraphPlayer.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Controller/AnimatorOverrideController.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchyForTests.h"
#include "Runtime/Rendering/Renderer.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Goes straight to the animator's fields, so a test can plant a value without running whatever
// else a setter does. The delta position comes back by reference because the batch test both
// overwrites it and reads it.
struct AnimatorTestAccess
{
    static void SetUpdateMode(Animator& animator, int mode) { animator.m_UpdateMode = mode; }
    static Vector3f& DeltaPosition(Animator& animator) { return animator.m_DeltaPosition; }
};

namespace animator_component_tests
{
using namespace animator;
using namespace animator::testing;

// The id of the one bool parameter. The fixture's parameter set and the controllers' transitions
// have to be built with the same id.
constexpr uint32_t kAnimatorTestGo = 401;

// A root with one child and an Animator on the root; controllers of two
// states made with the record builders.
class AnimatorTest : public ::testing::Test
{
protected:
    AnimatorTest() : m_Parameters(m_Blob, {{kAnimatorTestGo, kBoolType}}) {}
    void SetUp() override
    {
        InitializeAnimatorClassesForTests();
        m_Root = &m_Hierarchy.MakeObject("Root");
        m_Child = &m_Hierarchy.MakeObject("Child", m_Root);
        QueltStr error;
        m_Animator = static_cast<Animator*>(AddComponentByName(*m_Root, "Animator", &error));
        ASSERT_NE(m_Animator, nullptr) << error.c_str();
        // The callback and the fixture pointer together identify the registration, so TearDown has
        // to pass the same pair to remove it.
        m_Animator->AddEvent(&CountEvent, this);
    }
    void TearDown() override
    {
        // The animator is null if SetUp stopped at its assertion, and TearDown runs even then. The
        // event has to be removed while the animator still exists, so this comes before the
        // hierarchy is destroyed.
        if (m_Animator)
            m_Animator->RemoveEvent(&CountEvent, this);
        m_Hierarchy.DestroyAll();
        // Newest first, so that an override goes before the controllers that were made ahead of
        // it. The animators that play them are already gone by now.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        Quelt::CleanupMessageHandlers();
    }
    // Counts only the clearing of bindings and ignores the animator's other events, so a changed
    // count means that bindings were dropped.
    static void CountEvent(void* userData, Object*, int code)
    {
        if (code == Animator::kBindingsClearedEvent)
            static_cast<AnimatorTest*>(userData)->m_ClearedEvents++;
    }

    AnimatorController& MakeController()
    {
        // The clips are made once per test. A second controller made in the same test therefore
        // shares them with the first and differs from it only as an object.
        if (m_Clips.m_Table.empty())
        {
            m_Clips.Make("A", 1.0f);
            m_Clips.Make("B", 1.0f);
        }
        return MakeTwoStateTestController(m_Blob, m_Parameters, m_Clips, kAnimatorTestGo, m_Objects);
    }
    // With a null base the override is left without a controller, which is the form that the
    // animator refuses.
    AnimatorOverrideController& MakeOverride(RuntimeAnimatorController* base)
    {
        Object* object = Object::Produce(ClassID(AnimatorOverrideController), 0, kMemBaseObject, kCreateObjectDefault);
        m_Objects.push_back(object);
        AnimatorOverrideController& controller = *static_cast<AnimatorOverrideController*>(object);
        controller.SetName("Override");
        if (base)
            controller.SetController(base);
        return controller;
    }
    // Can return null: the failure is only recorded here, because the fatal assertions of
    // googletest need a function that returns void. A caller that goes on to use the renderer
    // should assert on it.
    Renderer* AddRenderer(Quelt::GameObject& gameObject)
    {
        QueltStr error;
        Renderer* renderer = static_cast<Renderer*>(AddComponentByName(gameObject, "MeshRenderer", &error));
        EXPECT_NE(renderer, nullptr) << error.c_str();
        return renderer;
    }

    AnimationBlobAllocator m_Blob;
    Parameters m_Parameters;
    TestClips m_Clips;
    std::vector<Object*> m_Objects;
    TestHierarchy m_Hierarchy;
    Quelt::GameObject* m_Root = nullptr;
    Quelt::GameObject* m_Child = nullptr;
    Animator* m_Animator = nullptr;
    int m_ClearedEvents = 0;
};

// ---- Stored form ----

void AnimatorTestSetFields(Animator& animator)
{
    animator.SetApplyRootMotion(true);
    animator.SetLinearVelocityBlending(false);
    animator.SetAllowConstantClipSamplingOptimization(false);
}

TEST_F(AnimatorTest, StoredFormRoundTripsInBothByteOrders)
{
    // Culling 2 and update mode 1 through the stored bytes themselves.
    StoredBytes stored;
    // The fields follow in stored order: the behaviour part, the avatar and controller references
    // as a 4-byte file id and an 8-byte path id each, the culling mode, the update mode, then two
    // pairs of flags, each pair padded to four bytes.
    stored.Behaviour(true);
    stored.I32(0);
    stored.I64(0);
    stored.I32(0);
    stored.I64(0);
    stored.I32(2);
    stored.I32(1);
    // The two flags of each pair have opposite values, so reading or writing a pair in the wrong
    // order fails one of the checks below.
    stored.Byte(1);
    stored.Byte(0);
    stored.Align();
    stored.Byte(0);
    stored.Byte(1);
    stored.Align();
    ReadObjectBytes(stored.data, *m_Animator);
    EXPECT_EQ(m_Animator->GetCullingMode(), 2);
    EXPECT_EQ(m_Animator->GetUpdateMode(), 1);
    EXPECT_TRUE(m_Animator->GetApplyRootMotion());
    EXPECT_FALSE(m_Animator->GetLinearVelocityBlending());
    EXPECT_FALSE(m_Animator->GetHasTransformHierarchy());
    EXPECT_TRUE(m_Animator->GetAllowConstantClipSamplingOptimization());

    const std::vector<uint8_t> native = WriteObjectBytes<false>(*m_Animator);
    // Writing back what was read has to give the same bytes, padding included.
    EXPECT_EQ(native, stored.data);
    const std::vector<uint8_t> swapped = WriteObjectBytes<true>(*m_Animator);
    ASSERT_EQ(swapped.size(), native.size());
    // The culling mode sits after the behaviour part and two references.
    const size_t culling = native.size() - 16;
    // The two modes and the two padded flag pairs take 4 bytes each, so the culling mode starts 16
    // bytes before the end, whatever the size of the behaviour part. In swapped order the low byte
    // comes last: 2 is 0, 0, 0, 2.
    EXPECT_EQ(std::vector<uint8_t>(swapped.begin() + culling, swapped.begin() + culling + 8),
              (std::vector<uint8_t>{0, 0, 0, 2, 0, 0, 0, 1}));

    QueltStr error;
    Quelt::GameObject& other = CreateGameObject("Other");
    Animator* copy = static_cast<Animator*>(AddComponentByName(other, "Animator", &error));
    ASSERT_NE(copy, nullptr) << error.c_str();
    // Reading the swapped bytes into a second animator and writing that one in native order closes
    // the circle: a field swapped on only one of the two ways would make the bytes differ.
    ReadObjectBytes<true>(swapped, *copy);
    EXPECT_EQ(WriteObjectBytes<false>(*copy), native);
    DestroyObjectHighLevel(&other);
}

// The version 2 layout of an animator, used to produce old data for the upgrade. It has no update
// mode; instead a bool m_AnimatePhysics follows the two motion flags, which makes three bytes
// before the padding.
struct StoredAnimatorV2 : StoredBehaviourFields
{
    bool animatePhysics = false;
    static const char* GetTypeString() { return "Animator"; }
    template <class T> void Transfer(T& transfer)
    {
        // The version number is what marks the data as the old layout, while the type string above
        // still presents it as an Animator.
        transfer.SetVersion(2);
        TransferBehaviour(transfer);
        int32_t file = 0;
        int64_t path = 0;
        transfer.Transfer(file, "m_Avatar.m_FileID");
        transfer.Transfer(path, "m_Avatar.m_PathID");
        transfer.Transfer(file, "m_Controller.m_FileID");
        transfer.Transfer(path, "m_Controller.m_PathID");
        // The culling mode and the root motion flag are given values that the test looks for after
        // the upgrade, to show that the fields around the converted one still arrive.
        int32_t culling = 1;
        transfer.Transfer(culling, "m_CullingMode");
        bool applyRootMotion = true;
        bool blending = false;
        transfer.Transfer(applyRootMotion, "m_ApplyRootMotion");
        transfer.Transfer(blending, "m_LinearVelocityBlending");
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        transfer.Align();
        bool hierarchy = true;
        transfer.Transfer(hierarchy, "m_HasTransformHierarchy");
        transfer.Transfer(hierarchy, "m_AllowConstantClipSamplingOptimization");
        transfer.Align();
    }
};

TEST_F(AnimatorTest, VersionTwoAnimatePhysicsBecomesTheUpdateMode)
{
    // False is tried as well because the upgrade has to write mode 0 then, not merely leave the
    // mode alone.
    for (bool animatePhysics : {true, false})
    {
        // A value the old file cannot hold: the upgrade must overwrite it.
        AnimatorTestAccess::SetUpdateMode(*m_Animator, 2);
        StoredAnimatorV2 stored;
        stored.animatePhysics = animatePhysics;
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        BuildStoredForm(stored, tree, bytes);
        const TolerantReadResult result =
            ReadObjectBytesTolerantly(tree, std::vector<uint8_t>(bytes.begin(), bytes.end()), *m_Animator);
        EXPECT_FALSE(result.corrupted);
        EXPECT_EQ(m_Animator->GetUpdateMode(), animatePhysics ? 1 : 0) << animatePhysics;
        EXPECT_EQ(m_Animator->GetCullingMode(), 1);
        EXPECT_TRUE(m_Animator->GetApplyRootMotion());
    }
}

// ---- Bindings and setters ----

TEST_F(AnimatorTest, WithoutControllerTheAvatarIsBoundButNothingUpdates)
{
    m_Animator->Rebind();
    EXPECT_TRUE(m_Animator->IsBound());
    EXPECT_FALSE(m_Animator->HasGenericBindings());
    // Binding the avatar is enough for IsBound, but Prepare also needs a controller's bindings and
    // so reports that there is nothing to update.
    EXPECT_FALSE(m_Animator->Prepare());
    // A generated avatar: generic, no skeleton.
    ASSERT_NE(m_Animator->GetAvatarConstant(), nullptr);
    EXPECT_FALSE(m_Animator->IsHuman());
    EXPECT_EQ(m_Animator->GetOwnControllerPlayable(), nullptr);
}

TEST_F(AnimatorTest, AControllerBindsAndPlaysThroughTheOwnPlayable)
{
    AnimatorController& controller = MakeController();
    m_Animator->SetRuntimeAnimatorController(&controller);
    EXPECT_EQ(m_Animator->GetRuntimeAnimatorController(), &controller);
    // Only a lower bound: the test asks that setting a controller drops the earlier bindings, not
    // how many times it does so.
    EXPECT_GE(m_ClearedEvents, 1);
    EXPECT_TRUE(m_Animator->IsBound());
    EXPECT_TRUE(m_Animator->HasGenericBindings());
    EXPECT_TRUE(m_Animator->Prepare());
    AnimatorControllerPlayable* playable = m_Animator->GetOwnControllerPlayable();
    ASSERT_NE(playable, nullptr);
    EXPECT_EQ(m_Animator->GetSourcePlayable(), playable);
    EXPECT_EQ(playable->GetAnimatorController(), &controller);
    // One clip for each of the two states.
    EXPECT_EQ(m_Animator->GetClipList().size(), 2u);
    ASSERT_EQ(m_Animator->GetControllerPlayables().size(), 1u);
    EXPECT_EQ(m_Animator->GetControllerPlayables()[0], playable);
    // Enabled and active: the graph runs in the frame passes.
    ASSERT_NE(m_Animator->GetGraphPlayer(), nullptr);
    // The same 3 that ApplyUpdatePass gives for update mode 0 further down.
    EXPECT_EQ(m_Animator->GetGraphPlayer()->GetUpdatePhase(), 3);

    // The same controller again: no rebind.
    const int cleared = m_ClearedEvents;
    m_Animator->SetRuntimeAnimatorController(&controller);
    EXPECT_EQ(m_ClearedEvents, cleared);

    // The controller's change notice drops the bindings; Prepare rebuilds.
    controller.GetUserList().SendMessage(kDidModifyAnimatorController);
    EXPECT_FALSE(m_Animator->IsBound());
    EXPECT_TRUE(m_Animator->Prepare());

    // Taking the controller away brings back the state of an animator that never had one: no
    // generic bindings, and Prepare returns false.
    m_Animator->SetRuntimeAnimatorController(nullptr);
    EXPECT_FALSE(m_Animator->HasGenericBindings());
    EXPECT_FALSE(m_Animator->Prepare());
}

TEST_F(AnimatorTest, AnOverrideWithNothingToOverrideIsRefused)
{
    AnimatorController& controller = MakeController();
    m_Animator->SetRuntimeAnimatorController(&controller);
    AnimatorOverrideController& empty = MakeOverride(nullptr);
    LogCapture log;
    m_Animator->SetRuntimeAnimatorController(&empty);
    EXPECT_TRUE(log.Contains("Could not set Runtime Animator Controller. The controller Override is an "
                             "AnimatorOverrideController with no AnimatorController to override."));
    // The refusal leaves the former controller in place and able to play; it does not fall back to
    // none.
    EXPECT_EQ(m_Animator->GetRuntimeAnimatorController(), &controller);
    EXPECT_TRUE(m_Animator->Prepare());
}

TEST_F(AnimatorTest, OverridesOfOneControllerSwapWithoutARebind)
{
    AnimatorController& controller = MakeController();
    AnimatorOverrideController& first = MakeOverride(&controller);
    AnimatorOverrideController& second = MakeOverride(&controller);
    m_Animator->SetRuntimeAnimatorController(&first);
    ASSERT_TRUE(m_Animator->Prepare());
    AnimatorControllerPlayable* playable = m_Animator->GetOwnControllerPlayable();
    ASSERT_NE(playable, nullptr);
    const int cleared = m_ClearedEvents;
    m_Animator->SetRuntimeAnimatorController(&second);
    // The unchanged count and the unchanged playable pointer together show a swap in place: the
    // playable lives on and only the controller it refers to is replaced.
    EXPECT_EQ(m_ClearedEvents, cleared);
    EXPECT_EQ(m_Animator->GetOwnControllerPlayable(), playable);
    EXPECT_EQ(playable->GetAnimatorController(), &second);
    EXPECT_TRUE(m_Animator->Prepare());

    // An override of another controller rebinds everything.
    AnimatorOverrideController& other = MakeOverride(&MakeController());
    // The new base has the same clips and the same kind of states as the first, so it is the
    // identity of the base controller, not its content, that forces the rebind.
    m_Animator->SetRuntimeAnimatorController(&other);
    EXPECT_GT(m_ClearedEvents, cleared);
    EXPECT_TRUE(m_Animator->Prepare());
}

TEST_F(AnimatorTest, SettersRebindOnlyOnAChange)
{
    m_Animator->Rebind();
    const int cleared = m_ClearedEvents;
    // Both calls pass the value that is already there, no avatar and a hierarchy present, so
    // neither may touch the bindings.
    m_Animator->SetAvatar(nullptr);
    m_Animator->SetHasTransformHierarchy(true);
    EXPECT_EQ(m_ClearedEvents, cleared);
    EXPECT_TRUE(m_Animator->IsBound());
    m_Animator->SetHasTransformHierarchy(false);
    // A real change clears the bindings once and does not bind again by itself.
    EXPECT_EQ(m_ClearedEvents, cleared + 1);
    EXPECT_FALSE(m_Animator->IsBound());
    // Bound again on demand, now without a hierarchy.
    EXPECT_NE(m_Animator->GetAvatarConstant(), nullptr);
    EXPECT_TRUE(m_Animator->IsBound());
}

TEST_F(AnimatorTest, TheTransformChangeCopiesTheMaskedPartsIntoTheRoot)
{
    m_Animator->Rebind();
    ASSERT_TRUE(m_Animator->IsBound());
    Transform& transform = m_Root->GetComponent<Transform>();
    // Set without a notification so that the avatar's root stays as it was until the explicit
    // calls below; otherwise the check that its position is still 0 would fail. The rotation is a
    // half turn about y, already of unit length.
    transform.SetPositionAndRotationWithoutNotification(Vector3f(1.0f, 2.0f, 3.0f),
                                                        Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    // A reference into the bound avatar memory, not a copy, so the later checks see each change.
    // It holds only as long as the bindings are not cleared.
    const xform& root = m_Animator->GetAvatarState().memory->m_AvatarX;
    // The argument is a mask: 2 takes over the rotation alone, which leaves t.x at 0, and 1 then
    // takes over the position.
    m_Animator->OnTransformChanged(2);
    EXPECT_EQ(root.t.x, 0.0f);
    EXPECT_EQ(root.q.y, 1.0f);
    m_Animator->OnTransformChanged(1);
    EXPECT_EQ(root.t.x, 1.0f);
    EXPECT_EQ(root.t.z, 3.0f);
}

// ---- Culling ----

TEST_F(AnimatorTest, CullingFollowsTheRenderersOfTheHierarchy)
{
    struct Case
    {
        int mode;
        bool renderer;
        bool visible;
        size_t tracked;
    };
    // Mode 0 tracks no renderers even when there is one and stays visible. Modes 1 and 2 agree
    // here: they track the child's renderer if it exists, and without one the animator is
    // invisible.
    const Case cases[] = {
        {0, false, true, 0}, {0, true, true, 0},   {1, false, false, 0},
        {1, true, true, 1},  {2, false, false, 0}, {2, true, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " renderer " << c.renderer);
        Quelt::GameObject& root = CreateGameObject("Culled");
        Quelt::GameObject& child = CreateGameObject("Mesh");
        child.GetComponent<Transform>().SetParent(&root.GetComponent<Transform>(), Transform::kSetParentKeepLocal);
        if (c.renderer)
            AddRenderer(child);
        QueltStr error;
        Animator* animator = static_cast<Animator*>(AddComponentByName(root, "Animator", &error));
        ASSERT_NE(animator, nullptr) << error.c_str();
        // Created visible (culling mode 0); with renderers the value stays
        // until they report, without them it is false at once.
        animator->SetCullingMode(c.mode);
        animator->Rebind();
        EXPECT_EQ(animator->IsVisible(), c.visible);
        EXPECT_EQ(animator->GetCullingRenderers().size(), c.tracked);
        DestroyObjectHighLevel(&root);
    }
}

TEST_F(AnimatorTest, VisibilityIsRecomputedAsRenderersComeAndGo)
{
    m_Animator->SetCullingMode(1);
    EXPECT_FALSE(m_Animator->IsVisible());
    // A renderer added to the animator's game object later is tracked at
    // once.
    Renderer* renderer = AddRenderer(*m_Root);
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(m_Animator->GetCullingRenderers().size(), 1u);
    // The animator follows the reports of its tracked renderers straight away, with no frame run
    // in between.
    renderer->RendererBecameVisible();
    EXPECT_TRUE(m_Animator->IsVisible());
    renderer->RendererBecameInvisible();
    EXPECT_FALSE(m_Animator->IsVisible());

    Quelt::GameObject& second = CreateGameObject("Second");
    second.GetComponent<Transform>().SetParent(&m_Root->GetComponent<Transform>(), Transform::kSetParentKeepLocal);
    Renderer* other = AddRenderer(second);
    // Below the animator only a rebind finds it.
    EXPECT_EQ(m_Animator->GetCullingRenderers().size(), 1u);
    m_Animator->Rebind();
    ASSERT_EQ(m_Animator->GetCullingRenderers().size(), 2u);
    // Only the first renderer reports itself seen and the second never does, so one visible
    // renderer is enough for the animator to be visible.
    renderer->RendererBecameVisible();
    EXPECT_TRUE(m_Animator->IsVisible());
    // The visible one goes: the rest decide.
    DestroyObjectHighLevel(renderer);
    ASSERT_EQ(m_Animator->GetCullingRenderers().size(), 1u);
    // Renderers are tracked by instance id. The one left has never been seen, so removing the
    // other turns the animator invisible.
    EXPECT_EQ(m_Animator->GetCullingRenderers()[0], other->GetInstanceID());
    EXPECT_FALSE(m_Animator->IsVisible());

    m_Animator->SetCullingMode(0);
    EXPECT_TRUE(m_Animator->IsVisible());
    // Going back to mode 0 both makes the animator visible and drops the tracked renderers.
    EXPECT_TRUE(m_Animator->GetCullingRenderers().empty());
}

TEST_F(AnimatorTest, UpdateModesChooseTheTimeAndThePasses)
{
    struct Case
    {
        int mode;
        int time;
        int pass;
    };
    // Against mode 0, mode 1 changes only the pass, from 3 to 0, and mode 2 changes only the time,
    // from 1 to 2.
    for (const Case& c : {Case{0, 1, 3}, Case{1, 1, 0}, Case{2, 2, 3}})
    {
        AnimatorTestAccess::SetUpdateMode(*m_Animator, c.mode);
        EXPECT_EQ(m_Animator->GetTimeUpdateMode(), c.time) << c.mode;
        EXPECT_EQ(m_Animator->ApplyUpdatePass(), c.pass) << c.mode;
    }
}

// OnAnimatorMove of one animator of a batch: which game object takes it,
// and the animator whose evaluation it looks at.
Quelt::GameObject* gAnimatorMoveReceiver = nullptr;
// Kept in globals because the message handler is a plain function whose arguments carry no pointer
// to the test.
Animator* gAnimatorMoveWatched = nullptr;
std::vector<Vector3f> gAnimatorMoveSeen;
void AnimatorTestRecordWatchedDelta(Object* receiver, int, MessageData&)
{
    // The handler is registered for every Transform, so messages to any object other than the
    // watched rig are left out here.
    if (static_cast<Transform*>(receiver)->GetGameObjectPtr() == gAnimatorMoveReceiver)
        gAnimatorMoveSeen.push_back(AnimatorTestAccess::DeltaPosition(*gAnimatorMoveWatched));
}

TEST_F(AnimatorTest, OnAnimatorMoveComesAfterEveryAnimatorOfTheBatchIsEvaluatedWithOrWithoutTheMessage)
{
    // Each rig's child moves along x by 2 a second.
    AnimationClip* clip = m_Clips.Make("Move", 1.0f);
    AnimationBlobAllocator blob;
    // Each entry is a curve's index followed by its cubic's coefficients, from the cube down to
    // the constant. {0, 0, 0, 2, 0} is therefore x = 2t, and the second key holds the end value 2.
    const std::vector<StreamFrame> frames = {
        {0.0f, {{0, 0.0f, 0.0f, 2.0f, 0.0f}, {1, 0.0f, 0.0f, 0.0f, 0.0f}, {2, 0.0f, 0.0f, 0.0f, 0.0f}}},
        {1.0f, {{0, 0.0f, 0.0f, 0.0f, 2.0f}, {1, 0.0f, 0.0f, 0.0f, 0.0f}, {2, 0.0f, 0.0f, 0.0f, 0.0f}}},
    };
    ClipMuscleConstant* muscle = BuildMuscleConstant(blob, BuildClip(blob, StreamWords(frames), 3));
    // No curve is taken as root motion, so an evaluation leaves the delta position at zero. The 7s
    // planted below can then tell an animator that has been evaluated from one that has not.
    for (int32_t& index : muscle->m_IndexArray)
        index = -1;
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    clip->SetMuscleClip(muscle);
    GenericBinding position;
    // The curve finds its target through the hash of the path, so this string has to match the
    // name given to each rig's child below.
    position.path = ComputeStringCRC32("Child");
    position.attribute = kBindPosition;
    position.classID = 4;
    clip->GetBindingConstant().genericBindings.push_back(position);
    // Both states get the same clip, so the motion does not depend on which of them is playing.
    m_Clips.m_Table = {clip, clip};
    AnimatorController& controller =
        MakeTwoStateTestController(m_Blob, m_Parameters, m_Clips, kAnimatorTestGo, m_Objects);

    struct Case
    {
        const char* name;
        bool handled;
    };
    const Case cases[] = {{"a game object takes the message", true}, {"none takes it", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The animator classes' set-up with the handler added.
        Quelt::CleanupMessageHandlers();
        InitializeAnimatorClassesForTests(
            [&c]
            {
                if (c.handled)
                    Quelt::RegisterMessageHandler(ClassID(Transform), kAnimatorMove, &AnimatorTestRecordWatchedDelta,
                                                  0);
            });
        // Made after the handler, so that their game objects know of it.
        Animator* animators[2] = {};
        for (Animator*& animator : animators)
        {
            Quelt::GameObject& rig = m_Hierarchy.MakeObject("Rig");
            m_Hierarchy.MakeObject("Child", &rig);
            QueltStr error;
            animator = static_cast<Animator*>(AddComponentByName(rig, "Animator", &error));
            ASSERT_NE(animator, nullptr) << error.c_str();
            animator->SetRuntimeAnimatorController(&controller);
            // Prepared here because the loop below takes each animator's source playable straight
            // into a batch entry.
            ASSERT_TRUE(animator->Prepare());
        }
        Animator* other = animators[1];
        // Checks the set-up itself: the case without a receiver is only meaningful if the game
        // object really does not take the message.
        EXPECT_EQ(animators[0]->GetGameObject().WillHandleMessage(kAnimatorMove), c.handled);
        gAnimatorMoveReceiver = animators[0]->GetGameObjectPtr();
        gAnimatorMoveWatched = other;
        gAnimatorMoveSeen.clear();
        for (int frame = 0; frame < 2; ++frame)
        {
            // The second animator's evaluation of this frame clears its
            // motion: the first one's message must come after it.
            AnimatorTestAccess::DeltaPosition(*other) = Vector3f(7.0f, 7.0f, 7.0f);
            // A new player for each frame, advanced by 0.25 s. The child is then at 2 * 0.25 = 0.5
            // after the first frame and at 1.0 after the second.
            GraphPlayer graph;
            graph.AdvanceTime(0.25);
            PlayerOutputEntry entries[2];
            for (size_t i = 0; i < 2; ++i)
            {
                // The order matters: the animator whose message is recorded comes first and the
                // watched one second, so a message sent right after the first one's own evaluation
                // would still see the 7s.
                entries[i].player = &graph;
                entries[i].output = animators[i];
                entries[i].playable = animators[i]->GetSourcePlayable();
            }
            Animator::BatchUpdate(entries, 2, /*phaseA=*/true, /*phaseB=*/true, /*forced=*/true);
            // Holds in both cases: the evaluation of the second animator does not depend on anyone
            // taking the message.
            EXPECT_EQ(AnimatorTestAccess::DeltaPosition(*other), Vector3f(0.0f, 0.0f, 0.0f));
            for (Animator* animator : animators)
                EXPECT_NEAR(animator->GetComponent<Transform>().GetChild(0).GetLocalPosition().x,
                            0.5f * float(frame + 1), 1e-5f);
        }
        // One message for each of the two frames when it is handled.
        EXPECT_EQ(gAnimatorMoveSeen.size(), c.handled ? 2u : 0u);
        for (const Vector3f& seen : gAnimatorMoveSeen)
            EXPECT_EQ(seen, Vector3f(0.0f, 0.0f, 0.0f));
        // The rigs stay in the hierarchy until TearDown, so their controllers are taken off before
        // the next case sets the handlers up anew.
        for (Animator* animator : animators)
            animator->SetRuntimeAnimatorController(nullptr);
    }
}
} // namespace animator_component_tests

namespace animator_component_tests
{
// A job slow enough to be still running when the bindings are cleared. The flag is atomic because
// a worker thread sets it and the test's thread reads it.
struct AnimatorTestSlowJob
{
    std::atomic<bool> done{false};
    static void Run(void* userData)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        static_cast<AnimatorTestSlowJob*>(userData)->done = true;
    }
};

TEST_F(AnimatorTest, ClearingTheBindingsWaitsForTheJobReadingThem)
{
    m_Animator->Rebind();
    ASSERT_TRUE(m_Animator->IsBound());
    // A queue that already exists is used and left alone; only one created here is destroyed
    // again.
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueueWithWorkers(2);
    AnimatorTestSlowJob job;
    // Scheduled on the animator's own fence, since that is the fence ClearBindings waits for. The
    // job lives on this stack frame, so it has to be finished before the test returns.
    ScheduleJobWithFence(m_Animator->GetJobFence(), &AnimatorTestSlowJob::Run, &job);
    m_Animator->ClearBindings();
    if (ownQueue)
        DestroyJobQueue();
    EXPECT_TRUE(job.done);
    EXPECT_FALSE(m_Animator->IsBound());
    // The wait also empties the fence, so nothing is left to wait for the next time.
    EXPECT_EQ(m_Animator->GetJobFence().group, nullptr);
}
} // namespace animator_component_tests
