/*
 * Steps a controller playable by hand and checks which behaviour messages arrive and what state is
 * left when a clip, the controller or a game object goes away. The fixture builds two-state
 * controllers from records, and the test invoker notes a message's ID and then runs the test's own
 * function from inside the step. In the message tests, a first update with the bool false settles
 * in state A; setting the bool and updating again leads through the selector to B, and it is there
 * that the message is sent. The fixture holds one playable at a time, and the playable goes before
 * the controllers it reads.
 */
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"

#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace animator;
using namespace animator::testing;

constexpr uint32_t kControllerGo = 401;
constexpr uint32_t kControllerEntry = 700;
// No object is created under this ID. The test invoker answers for it without resolving it, so the
// controller's list can refer to it all the same.
constexpr int32_t kControllerBehaviourID = 987654;

// Every instance is the shared entry itself; "OnStateMachineEnter" has the
// two-argument form and runs the test's function.
class ControllerTestInvoker final : public StateMachineBehaviourInvoker
{
public:
    BehaviourKind GetBehaviourKind(int32_t) override { return kBehaviourShared; }
    int32_t CloneBehaviour(int32_t) override { return 0; }
    void DestroyBehaviour(int32_t) override {}
    bool IsBehaviourOfClass(int32_t, ScriptingClassPtr) override { return false; }
    bool CanReceive(int32_t) override { return true; }
    // Minus one is the answer for a method the behaviour lacks, the same as the Mono invoker
    // gives.
    int GetMethodParameterCount(int32_t, int methodIndex) override { return methodIndex == 26 ? 2 : -1; }
    bool Invoke(int32_t, const StateMachineBehaviourMessage& message, bool) override
    {
        // The ID is noted before the callback runs, so the message still counts when the callback
        // drops the controller.
        messages.push_back(message.m_MessageID);
        if (onMessage)
            onMessage();
        return true;
    }
    std::vector<int32_t> messages;
    std::function<void()> onMessage;
};

// Controllers of two states, A -> (entry selector) -> B on the bool, with a
// behaviour on the selector: made with the record builders and set on
// controller assets.
class ControllerPlayableMessageTest : public ::testing::Test
{
protected:
    ControllerPlayableMessageTest() : m_Parameters(m_Blob, {{kControllerGo, kBoolType}})
    {
        EnsureObjectModelForTests();
        Object::InitializeAllClasses();
        Quelt::InitializeMessageIdentifiers();
        m_Clips.Make("A", 1.0f);
        m_Clips.Make("B", 1.0f);
    }
    ~ControllerPlayableMessageTest() override
    {
        // The pointer is null when a test made no playable or has destroyed it itself. Otherwise
        // the playable goes here, before the controllers whose records it steps through.
        if (m_Playable)
        {
            m_Playable->ReleaseRecursive();
            m_Playable->DestroyRecursive(m_Allocator);
        }
        for (Object* controller : m_Controllers)
            DestroySingleObject(controller);
    }
    AnimatorController& MakeController()
    {
        std::vector<BlendTreeConstant*> trees;
        std::vector<StateConstant*> states;
        for (uint32_t clip = 0; clip < 2; ++clip)
        {
            trees.push_back(CreateSingleClipBlendTree(clip, m_Blob));
            TransitionSpec spec;
            spec.destination = 30000;
            spec.conditions = {Condition(m_Blob, 1, kControllerGo)};
            spec.duration = 0.0f;
            TransitionConstant* toB = Transition(m_Blob, spec);
            // Only the first state gets the transition, so B, once entered, stays. The names are
            // 10 for A and 11 for B, which is how the tests tell from m_Name where the machine
            // stands.
            states.push_back(CreateStateConstant(&toB, clip == 0 ? 1 : 0, 1.0f, 0, true, true, false, 0, 0.0f, 0,
                                                 &trees.back(), 1, 10 + clip, 20 + clip, 30 + clip, 0, true, m_Blob));
        }
        // The selector's one transition has an empty condition list and leads to state 1, so
        // whatever enters the selector passes straight on to B.
        SelectorStateConstant* entry = Selector(m_Blob, true, kControllerEntry, {{1, {}}});
        StateMachineConstant* machine =
            CreateStateMachineConstant(states.data(), 2, 0, nullptr, 0, &entry, 1, 1, m_Blob);
        LayerConstant* layer = CreateLayerConstant(0, 0, m_Blob);
        ControllerConstant* constant =
            CreateControllerConstant(1, &layer, 1, &machine, m_Parameters.constant, m_Parameters.values, m_Blob);

        AnimationClipVector clips;
        for (AnimationClip* clip : m_Clips.m_Table)
            clips.push_back(PPtr<AnimationClip>(clip));
        StateMachineBehaviourVector behaviours;
        behaviours.push_back(PPtr<MonoBehaviour>(kControllerBehaviourID));
        StateMachineBehaviourVectorDescription table;
        // The range starts at 0 and covers one entry of the index list. That entry is 0 and picks
        // the first behaviour, so the selector's key on layer 0 leads to kControllerBehaviourID.
        table.m_StateMachineBehaviourRanges.push_back({StateKey{kControllerEntry, 0}, StateRange{0, 1}});
        table.m_StateMachineBehaviourIndices.push_back(0);
        Object* object = Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault);
        // Listed at once, so the destructor frees the controller however the test ends.
        m_Controllers.push_back(object);
        AnimatorController& controller = *static_cast<AnimatorController*>(object);
        controller.SetAsset(constant, AnimatorController::TOSMap(), clips, behaviours, table);
        return controller;
    }
    AnimatorControllerPlayable& MakePlayable(AnimatorController& controller)
    {
        // This overwrites m_Playable. A test that needs a second playable must first release and
        // destroy the one it has.
        m_Playable = AnimationPlayable::Create<AnimatorControllerPlayable>(m_Allocator);
        // The sender gets the test's invoker before the controller and the behaviours are set, so
        // that the set-up too runs with it.
        m_Playable->GetBehaviourSender().SetInvoker(&m_Invoker);
        m_Playable->SetAnimatorController(&controller);
        m_Playable->CreateBehaviours(nullptr);
        return *m_Playable;
    }

    // m_Blob must be declared before m_Parameters, because members are constructed in this order
    // and m_Parameters allocates from it.
    AnimationBlobAllocator m_Blob;
    Parameters m_Parameters;
    TestClips m_Clips;
    std::vector<Object*> m_Controllers;
    AnimationPlayableAllocator m_Allocator;
    ControllerTestInvoker m_Invoker;
    AnimatorControllerPlayable* m_Playable = nullptr;
};

TEST_F(ControllerPlayableMessageTest, AStateMachineMessageReachesTheBehaviourOfTheSelector)
{
    AnimatorControllerPlayable& playable = MakePlayable(MakeController());
    ASSERT_TRUE(playable.HasBehaviours());
    playable.UpdateStateMachines(0.1f);
    // With the bool false the machine starts in A without passing the selector, so nothing is sent
    // yet.
    EXPECT_TRUE(m_Invoker.messages.empty());
    ASSERT_EQ(playable.SetBool(kControllerGo, true), 1);
    playable.UpdateStateMachines(0.1f);
    EXPECT_EQ(m_Invoker.messages, std::vector<int32_t>{32});
    AnimatorStateInfo info;
    ASSERT_TRUE(playable.GetAnimatorStateInfo(0, 0, info));
    // The transition has a duration of 0, so the step that starts it also ends it, and B (10 + 1)
    // is already the current state.
    EXPECT_EQ(info.m_Name, 11);
}

TEST_F(ControllerPlayableMessageTest, TheStepNoLongerFindsAClipDestroyedWhileItPlays)
{
    Object* object = Object::Produce(AnimationClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    AnimationClip* clip = static_cast<AnimationClip*>(object);
    AnimationBlobAllocator allocator;
    ClipMuscleConstant* muscle = NewIn<ClipMuscleConstant>(allocator);
    muscle->m_Clip.Set(NewIn<Clip>(allocator));
    muscle->m_StopTime = 4.0f;
    clip->SetMuscleClip(muscle);
    // Both states play the one clip.
    m_Clips.m_Table = {clip, clip};
    AnimatorControllerPlayable& playable = MakePlayable(MakeController());
    AnimatorStateInfo info;
    // These steps establish the length of 4 seconds while the clip lives, so the 1 expected later
    // can only come from the loss of the clip.
    for (int step = 0; step < 2; ++step)
    {
        playable.UpdateStateMachines(0.1f);
        ASSERT_TRUE(playable.GetAnimatorStateInfo(0, 0, info));
        EXPECT_FLOAT_EQ(info.m_Length, 4.0f);
    }
    DestroySingleObject(clip);
    // The step must not read the freed clip (AddressSanitizer sees a read);
    // without its clip the state lasts one second.
    playable.UpdateStateMachines(0.1f);
    ASSERT_TRUE(playable.GetAnimatorStateInfo(0, 0, info));
    EXPECT_FLOAT_EQ(info.m_Length, 1.0f);
}

// A behaviour that drops or replaces the controller during the message ends
// the update; the step never touches the records it held (AddressSanitizer
// sees any touch), also when new records stand in their place.
TEST_F(ControllerPlayableMessageTest, ABehaviourThatChangesTheControllerEndsTheUpdate)
{
    const struct
    {
        const char* what;
        bool replace;
    } cases[] = {{"dropped", false}, {"replaced", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        AnimatorController& first = MakeController();
        AnimatorController& second = MakeController();
        AnimatorControllerPlayable& playable = MakePlayable(first);
        playable.UpdateStateMachines(0.1f);
        // The invoker is shared by both cases: without this, the second would still hold the 32 of
        // the first.
        m_Invoker.messages.clear();
        // The lambda refers to locals of this loop pass, so it has to be cleared before the pass
        // ends.
        m_Invoker.onMessage = [&] { playable.SetAnimatorController(c.replace ? &second : nullptr); };
        ASSERT_EQ(playable.SetBool(kControllerGo, true), 1);
        playable.UpdateStateMachines(0.1f);
        m_Invoker.onMessage = nullptr;
        EXPECT_EQ(m_Invoker.messages, std::vector<int32_t>{32});
        EXPECT_EQ(playable.IsInitialized(), c.replace);
        if (c.replace)
        {
            // The new controller's state, untouched by the step that ended.
            AnimatorStateInfo info;
            ASSERT_TRUE(playable.GetAnimatorStateInfo(0, 0, info));
            // The replacement stands in its first state A, name 10. Had the ended step gone on to
            // write its result, this would be 11.
            EXPECT_EQ(info.m_Name, 10);
            EXPECT_FALSE(playable.IsInTransition(0));
            // Starts as true so that the check below shows GetBool has written the new
            // controller's default.
            bool go = true;
            EXPECT_EQ(playable.GetBool(kControllerGo, go), 1);
            EXPECT_FALSE(go);
            EXPECT_EQ(playable.GetLayerPlayable(0)->GetInputSource(0), nullptr);
            // And it runs on.
            playable.UpdateStateMachines(0.1f);
            EXPECT_NE(playable.GetLayerPlayable(0)->GetInputSource(0), nullptr);
        }
        else
            EXPECT_EQ(playable.GetInputSource(0), nullptr);
        m_Playable->ReleaseRecursive();
        m_Playable->DestroyRecursive(m_Allocator);
        // Set to null so that the fixture's destructor does not destroy this playable a second
        // time after the last case.
        m_Playable = nullptr;
    }
}

// A behaviour that destroys the animator's game object (and with it the
// playable) in the middle of the step is refused: the step still holds the
// playable's records.
TEST_F(ControllerPlayableMessageTest, ABehaviourCannotDestroyObjectsImmediatelyDuringTheStep)
{
    // The holder does not own the playable here. It is only something to destroy, and the refusal
    // shows in the flag and in the log.
    Quelt::GameObject& holder = CreateGameObject("Holder");
    AnimatorControllerPlayable& playable = MakePlayable(MakeController());
    playable.UpdateStateMachines(0.1f);
    bool disabledInside = false;
    m_Invoker.onMessage = [&]
    {
        // The flag is read inside the message because the step sets it back before it returns, as
        // the check after the update confirms.
        disabledInside = GetDisableImmediateDestruction();
        DestroyObjectHighLevel(&holder);
    };
    ASSERT_EQ(playable.SetBool(kControllerGo, true), 1);
    LogCapture log;
    playable.UpdateStateMachines(0.1f);
    m_Invoker.onMessage = nullptr;
    EXPECT_EQ(m_Invoker.messages, std::vector<int32_t>{32});
    EXPECT_TRUE(disabledInside);
    EXPECT_FALSE(GetDisableImmediateDestruction());
    EXPECT_TRUE(log.Contains("Destroying GameObjects immediately is not permitted"));
    EXPECT_TRUE(playable.IsInitialized());
    // Outside the step destruction is permitted again, and this frees the holder.
    DestroyObjectHighLevel(&holder);
}
} // namespace
