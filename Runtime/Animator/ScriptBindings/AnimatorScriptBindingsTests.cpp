// The managed Animator's calls as scripts make them under the embedded
// runtime, on a real animator playing the two-state test controller.
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorForTests.h"

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Clips/AnimationUpdateLists.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animator/AnimatorModuleRegistration.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Evaluation/AvatarRecords.h"
#include "Runtime/Animator/Human/HumanPose.h"
#include "Runtime/Animator/Avatar/AvatarRigForTests.h"
#include "Runtime/Animator/Human/HumanRigForTests.h"
#include "Runtime/Animator/EvaluationMemory.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Tests/Support/LogCapture.h"
#include "Runtime/Animator/ScriptBindings/DirectorTablesForTests.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace animator_script_bindings_tests
{
using namespace animator;
using namespace animator::testing;

class AnimatorScriptBindingsTest : public ScriptBehaviourTest
{
protected:
    AnimatorScriptBindingsTest()
        : m_Parameters(m_Blob, {{ComputeStringCRC32("go"), kBoolType},
                                {ComputeStringCRC32("speed"), kFloatType},
                                {ComputeStringCRC32("count"), kIntType},
                                {ComputeStringCRC32("jump"), kTriggerType}})
    {
    }
    void SetUp() override
    {
        // The message slots must be known before any script cache.
        InitializeAnimationModuleLists();
        ScriptBehaviourTest::SetUp();
        if (::testing::Test::IsSkipped() || !m_Ready)
            return;
        Quelt::InitializeMessageIdentifiers();
        Animator::InitializeClass();
        AnimatorController::InitializeClass();
        // A clip's deletion reaches the animators through these.
        Quelt::InitializeMessageHandlers();
        m_Handlers = true;
        animator::InstallAnimationSetBindingsHooks();
        RegisterAnimationInternalCalls();
        RegisterCoreDirectorTablesForTests();
        NewAnimator();
    }
    void NewAnimator()
    {
        Quelt::GameObject& go = MakeObject("Animated", {});
        QueltStr error;
        m_Animator = static_cast<Animator*>(AddComponentByName(go, "Animator", &error));
        ASSERT_NE(m_Animator, nullptr) << error.c_str();
    }
    void TearDown() override
    {
        if (m_Ready)
        {
            for (int id : m_RootsToDestroy)
                if (Object* object = Object::IDToPointer(id))
                    DestroyObjectHighLevel(object);
            if (DirectorManager* director = GetDirectorManagerPtr())
                director->ReleaseAllPlayables();
        }
        ScriptBehaviourTest::TearDown();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        m_Objects.clear();
        // By instance ID: a test may have destroyed its clip already.
        for (int id : m_OwnClips)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        animator::RemoveAnimationSetBindingsHooks();
        if (m_Handlers)
            Quelt::CleanupMessageHandlers();
        CleanupAnimationModuleLists();
    }

    // A clip of the test controller that the test may destroy.
    AnimationClip& OwnClip(const char* name, float length)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        AnimationBlobAllocator allocator;
        ClipMuscleConstant* constant = NewIn<ClipMuscleConstant>(allocator);
        constant->m_Clip.Set(NewIn<Clip>(allocator));
        constant->m_StopTime = length;
        clip->SetMuscleClip(constant);
        m_OwnClips.push_back(clip->GetInstanceID());
        m_Clips.m_Table.push_back(clip);
        return *clip;
    }

    // The two-state controller, its parameters and layer named, bound.
    AnimatorController&
    Bind(const StateMachineBehaviourVector& behaviours = StateMachineBehaviourVector(),
         const StateMachineBehaviourVectorDescription& table = StateMachineBehaviourVectorDescription(),
         bool ownClips = false)
    {
        if (ownClips)
        {
            OwnClip("A", 1.0f);
            OwnClip("B", 2.0f);
        }
        else
        {
            m_Clips.Make("A", 1.0f);
            m_Clips.Make("B", 2.0f);
        }
        AnimatorController& controller =
            MakeTwoStateTestController(m_Blob, m_Parameters, m_Clips, ComputeStringCRC32("go"), m_Objects);
        AnimatorController::TOSMap names;
        for (const char* name : {"go", "speed", "count", "jump"})
            names[ComputeStringCRC32(name)] = name;
        names[ComputeStringCRC32("Base Layer")] = "Base Layer";
        controller.GetControllerConstant()->m_LayerArray[0]->m_Binding = ComputeStringCRC32("Base Layer");
        AnimationClipVector clips;
        for (AnimationClip* clip : m_Clips.m_Table)
            clips.push_back(PPtr<AnimationClip>(clip));
        controller.SetAsset(controller.GetControllerConstant(), names, clips, behaviours, table);
        controller.AwakeFromLoad(kAwakeDefault);
        m_Animator->SetRuntimeAnimatorController(&controller);
        EXPECT_TRUE(m_Animator->Prepare());
        return controller;
    }

    static std::string Call(const char* method, ScriptingArguments arguments)
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("AnimatorBindingScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    std::string Call(const char* method)
    {
        ScriptingArguments arguments;
        arguments.AddObject(Scripting::ScriptingWrapperFor(m_Animator));
        return Call(method, arguments);
    }

    AnimationBlobAllocator m_Blob;
    Parameters m_Parameters;
    TestClips m_Clips;
    std::vector<Object*> m_Objects;
    std::vector<int> m_RootsToDestroy;
    std::vector<int> m_OwnClips;
    bool m_Handlers = false;
    Animator* m_Animator = nullptr;
};

// By name and by hash, a bool given as the byte 2, damping with a negative
// delta, triggers, and names the controller lacks: nothing raises.
TEST_F(AnimatorScriptBindingsTest, ParametersByNameAndHashReachTheController)
{
    Bind();
    LogCapture log;
    EXPECT_EQ(Call("Parameters"),
              "True False True 2.5 1.5 4 7 -3 True False True False 0,0,False,True False,False,False "
              "4=go:4:0:0:False,speed:1:0:0:False,count:3:0:0:False,jump:9:0:0:False");
    EXPECT_EQ(log.Count(), 0u) << "parameter failures are not logged";
    // "go" was last set from the byte 2: stored as 1.
    AnimatorControllerPlayable* playable = m_Animator->GetOwnControllerPlayable();
    ASSERT_NE(playable, nullptr);
    ASSERT_NE(playable->GetRuntimeState(), nullptr);
    const ValueArray& values = *playable->GetRuntimeState()->m_Values;
    EXPECT_EQ(values.m_BoolValues[m_Parameters.Find(ComputeStringCRC32("go")).m_Index], 1);
}

// The setters reach the animator's fields, the getters read them back.
TEST_F(AnimatorScriptBindingsTest, PropertiesWriteAndReadTheAnimatorsFields)
{
    Bind();
    EXPECT_EQ(Call("Properties"), "True True UnscaledTime CullCompletely 1.5 False False False 0.25 True True 1,2,3 "
                                  "True True 1 0.5 False Offline True True Clip Count: 2");
    EXPECT_TRUE(m_Animator->GetApplyRootMotion());
    EXPECT_EQ(m_Animator->GetUpdateMode(), Animator::kUpdateUnscaledTime);
    EXPECT_EQ(m_Animator->GetCullingMode(), Animator::kCullCompletely);
    EXPECT_EQ(m_Animator->GetSpeed(), 1.5f);
    EXPECT_FALSE(m_Animator->GetFireEvents());
    EXPECT_EQ(m_Animator->GetRootPosition(), Vector3f(1.0f, 2.0f, 3.0f));
}

// Recording, its times, playback and its time, as a script drives them.
TEST_F(AnimatorScriptBindingsTest, TheRecorderRecordsAndPlaysBackFromAScript)
{
    Bind();
    // Four steps of 0.5 s into a ring of three frames keep 0.5 to 1.5; the
    // scripts' writes of those times change nothing.
    EXPECT_EQ(Call("Recorder"), "Record Offline:0.5:1.5 Playback:1.25 Offline:-1");
    EXPECT_EQ(m_Animator->GetRecorderMode(), Animator::kRecorderOffline);
}

// A clip info a script kept names no clip once the clip is gone; the
// animator, bound again without it, lists none.
TEST_F(AnimatorScriptBindingsTest, AClipInfoOfADestroyedClipGivesNoClip)
{
    Bind(StateMachineBehaviourVector(), StateMachineBehaviourVectorDescription(), true);
    m_Animator->Update(0.25f);
    EXPECT_EQ(Call("ClipIDs"), "1:" + std::to_string(m_OwnClips[0]));
    ScriptingArguments none;
    EXPECT_EQ(Call("KeptClip", none), "clip");
    DestroySingleObject(Object::IDToPointer(m_OwnClips[0]));
    EXPECT_EQ(Call("KeptClip", none), "null");
    EXPECT_EQ(Call("ClipIDs"), "0:");
}

TEST_F(AnimatorScriptBindingsTest, WithoutAControllerParametersReadZeroAndStatesAreZeroRecords)
{
    EXPECT_EQ(Call("CurrentState"), "0/0/0/0/0/0/0/0/False 0/0/0/0/0/0/0/0/False False");
}

// The entry state, its clip and the switch once "go" is set and the
// animator has stepped.
TEST_F(AnimatorScriptBindingsTest, StatesLayersAndClipsAsTheControllerPlaysThem)
{
    Bind();
    // Layer, state records (current, next, in transition), states by hash,
    // clip infos (count:entries/next count), names by hash; then one step
    // in "Idle" and one after "go" moved it to the second state.
    EXPECT_EQ(Call("States"), "1:Base Layer:0:0 30/20/10/0/0/1/0/0/True 0/0/0/0/0/0/0/0/False False True,False "
                              "clips=0:/0 go|| "
                              "30/20/10/0.25/1/1/1/0/True 0/0/0/0/0/0/0/0/False False clips=1:clip:1/0 "
                              "31/21/11/0/2/1/1/0/True 0/0/0/0/0/0/0/0/False False clips=1:clip:1/1");
}

TEST_F(AnimatorScriptBindingsTest, IsNameMatchesTheFullPathThePathOrTheNameAndIsTagTheTag)
{
    const int32_t move = int32_t(ComputeStringCRC32("Move"));
    const int32_t fullPath = int32_t(ComputeStringCRC32("Base Layer.Move"));
    ScriptingArguments arguments;
    arguments.AddInt(fullPath);
    arguments.AddInt(int32_t(ComputeStringCRC32("Layer.Move")));
    arguments.AddInt(move);
    arguments.AddInt(int32_t(ComputeStringCRC32("moving")));
    EXPECT_EQ(Call("StateNames", arguments), "True True True False False True False");
}
} // namespace animator_script_bindings_tests

namespace animator_script_bindings_tests
{
// Every call but three raises on a destroyed animator; those three never
// look at it.
TEST_F(AnimatorScriptBindingsTest, ADestroyedAnimatorRaisesNullReferenceFromEveryCallButThree)
{
    Bind();
    ScriptingArguments arguments;
    arguments.AddObject(Scripting::ScriptingWrapperFor(m_Animator));
    DestroyObjectHighLevel(m_Animator);
    m_Animator = nullptr;
    EXPECT_EQ(Call("Destroyed", arguments), "132 129 IsControlled,set_recorderStartTime,set_recorderStopTime");
}

TEST_F(AnimatorScriptBindingsTest, LayersOutsideTheControllerChangeNothingAndReadDefaults)
{
    Bind();
    LogCapture log;
    // Per layer: weight, name length, in transition, has state, the three
    // records' full paths and the two clip info counts. Layer 0 keeps its
    // weight and state.
    const std::string outside = "0:0:False:False:0:0:0:0:0";
    EXPECT_EQ(Call("Layers"), outside + " " + outside + " " + outside + " " + outside + " 0:30");
    // The controller's own layer check reports each bad index.
    for (const char* index : {"'-1'", "'1'", "'2147483647'", "'-2147483648'"})
        EXPECT_TRUE(log.Contains(std::string("Invalid Layer Index ") + index)) << index;
}

// Play passes the state hash and the layer on as given: -1 searches every
// layer (a hash no layer has is reported), hash 0 replays the current state
// of the first layer.
TEST_F(AnimatorScriptBindingsTest, PlayPassesTheHashAndTheDefaultLayerOnUnchanged)
{
    Bind();
    struct Case
    {
        int32_t hash;
        const char* state;
        bool refused;
    };
    const Case cases[] = {{31, "31", false}, {0, "31", false}, {12345, "31", true}, {30, "30", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hash);
        LogCapture log;
        ScriptingArguments arguments;
        arguments.AddObject(Scripting::ScriptingWrapperFor(m_Animator));
        arguments.AddInt(c.hash);
        EXPECT_EQ(Call("PlayHash", arguments), c.state);
        EXPECT_EQ(log.Contains("State could not be found"), c.refused);
        EXPECT_EQ(log.Contains("Invalid Layer Index '-1'"), c.refused);
    }
}

TEST_F(AnimatorScriptBindingsTest, NullTypesRaiseAndOtherNullArgumentsReadAsNone)
{
    Bind();
    // GetBehaviour, GetBehaviours, GetLayerIndex, IsBoneTransform,
    // IsControlled, two bones the avatar lacks, null parameter names, then
    // the avatar and the controller set to null.
    EXPECT_EQ(Call("Nulls"),
              "NullReferenceException:(null) NullReferenceException:(null) -1 False False null null 0 null null 0");
}
} // namespace animator_script_bindings_tests

namespace animator_script_bindings_tests
{
// The behaviours of the entry state, found by class and derived class,
// from a list that fits the stack buffer and from one that does not.
TEST_F(AnimatorScriptBindingsTest, GetBehavioursFindsEveryBehaviourOfAClassWhetherFewOrMany)
{
    struct Case
    {
        uint32_t base;
        uint32_t derived;
        const char* expected;
    };
    const Case cases[] = {
        {2, 1, "3 3 1 BaseState[] DerivedState[] True True 0"},
        {200, 100, "300 300 100 BaseState[] DerivedState[] True True 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        StateMachineBehaviourVector behaviours;
        StateMachineBehaviourVectorDescription table;
        for (uint32_t i = 0; i < c.base + c.derived; ++i)
        {
            MonoBehaviour* behaviour = Make<MonoBehaviour>();
            ASSERT_NE(behaviour, nullptr);
            behaviour->SetScriptClass(TestClass(i < c.base ? "BaseState" : "DerivedState"));
            ResetAndAwakeObject(*behaviour, true);
            behaviours.push_back(PPtr<MonoBehaviour>(behaviour));
            table.m_StateMachineBehaviourIndices.push_back(i);
        }
        table.m_StateMachineBehaviourRanges.push_back({StateKey{30, 0}, StateRange{0, c.base + c.derived}});
        NewAnimator();
        Bind(behaviours, table);
        EXPECT_EQ(Call("Behaviours"), c.expected);
    }
}
} // namespace animator_script_bindings_tests

namespace animator_script_bindings_tests
{
// A new controller brings its own behaviours: those of the one before go.
// Disabled: Rebind drops the source playable before the bindings are
// cleared, so the own controller playable keeps the old behaviours
// (Animator.cpp, Rebind and ClearBindings).
TEST_F(AnimatorScriptBindingsTest, AnotherControllerReplacesTheBehavioursOfTheOneBefore)
{
    StateMachineBehaviourVector behaviours;
    StateMachineBehaviourVectorDescription table;
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    behaviour->SetScriptClass(TestClass("BaseState"));
    ResetAndAwakeObject(*behaviour, true);
    behaviours.push_back(PPtr<MonoBehaviour>(behaviour));
    table.m_StateMachineBehaviourIndices.push_back(0);
    table.m_StateMachineBehaviourRanges.push_back({StateKey{30, 0}, StateRange{0, 1}});
    Bind(behaviours, table);
    ScriptingClassPtr klass = TestClass("BaseState");
    EXPECT_EQ(m_Animator->GetBehaviours(klass).size(), 1u);
    Bind();
    EXPECT_EQ(m_Animator->GetBehaviours(klass).size(), 0u);
}
} // namespace animator_script_bindings_tests

namespace animator_script_bindings_tests
{
// An animator on the root of the T-pose rig with a human avatar of it.
class AnimatorScriptBindingsHumanTest : public AnimatorScriptBindingsTest
{
protected:
    void SetUp() override
    {
        AnimatorScriptBindingsTest::SetUp();
        if (::testing::Test::IsSkipped() || !m_Ready)
            return;
        HumanDescription description;
        Quelt::GameObject* root =
            AvatarRigTesting::MakeRigObjects(HumanRigTesting::LoadRig(), description,
                                             [this](const char* name, Quelt::GameObject* parent) -> Quelt::GameObject&
                                             { return MakeObject(name, {}, parent); });
        ASSERT_NE(root, nullptr);
        m_Avatar = Make<Avatar>();
        ASSERT_EQ(AvatarBuilder::BuildAvatar(*m_Avatar, *root, description, AvatarBuilder::kHumanoidOptions), "");
        QueltStr error;
        m_Animator = static_cast<Animator*>(AddComponentByName(*root, "Animator", &error));
        ASSERT_NE(m_Animator, nullptr) << error.c_str();
        m_Animator->SetAvatar(m_Avatar);
        Bind();
        ASSERT_TRUE(m_Animator->IsHuman());
    }
    float4 LookAtWeights() const { return m_Animator->GetAvatarState().output->m_HumanPose->m_LookAtWeight; }

    Avatar* m_Avatar = nullptr;
};

// The overall weight scales body, head and eyes; only the IK pass takes
// them.
TEST_F(AnimatorScriptBindingsHumanTest, LookAtWeightsAreTheProductsOfTheOverallWeightDuringTheIKPass)
{
    struct Case
    {
        bool ikPass;
        float in[5];
        float clamp, body, head, eyes;
    };
    const Case cases[] = {
        {false, {0.5f, 1.0f, 0.2f, 0.0f, 0.7f}, 0.0f, 0.0f, 0.0f, 0.0f},
        {true, {0.5f, 1.0f, 0.2f, 0.0f, 0.7f}, 0.7f, 0.5f, 0.1f, 0.0f},
        {true, {2.0f, 0.25f, 0.5f, 1.0f, 0.1f}, 0.1f, 0.5f, 1.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ikPass ? "in the IK pass" : "outside the IK pass");
        const uint32_t flags = m_Animator->GetFlags();
        m_Animator->SetFlags(c.ikPass ? flags | Animator::kIKPass : flags & ~uint32_t(Animator::kIKPass));
        ScriptingArguments arguments;
        arguments.AddObject(Scripting::ScriptingWrapperFor(m_Animator));
        for (float v : c.in)
            arguments.AddFloat(v);
        EXPECT_EQ(Call("LookAt", arguments), "True True False");
        const float4 w = LookAtWeights();
        EXPECT_FLOAT_EQ(w.x, c.clamp);
        EXPECT_FLOAT_EQ(w.y, c.body);
        EXPECT_FLOAT_EQ(w.z, c.head);
        EXPECT_FLOAT_EQ(w.w, c.eyes);
    }
}

// Goals round-trip during the IK pass; outside it they read defaults, and a
// goal index past the four reads 0.
TEST_F(AnimatorScriptBindingsHumanTest, IKGoalsReadBackWhatTheIKPassSet)
{
    EXPECT_EQ(Call("Goals"), "False 0,0,0 0 0 False");
    m_Animator->SetFlags(m_Animator->GetFlags() | Animator::kIKPass);
    EXPECT_EQ(Call("Goals"), "True 1,2,3 0 0.25 True");
}
} // namespace animator_script_bindings_tests

namespace animator_script_bindings_tests
{
// Takes every behaviour for one of any class, so that a behaviour whose
// object is gone (and so has no wrapper) is found.
class AnimatorBindingsEveryClassInvoker final : public StateMachineBehaviourInvoker
{
public:
    BehaviourKind GetBehaviourKind(int32_t) override { return kBehaviourShared; }
    int32_t CloneBehaviour(int32_t) override { return 0; }
    void DestroyBehaviour(int32_t) override {}
    bool IsBehaviourOfClass(int32_t, ScriptingClassPtr) override { return true; }
    bool CanReceive(int32_t) override { return false; }
    int GetMethodParameterCount(int32_t, int) override { return -1; }
    bool Invoke(int32_t, const StateMachineBehaviourMessage&, bool) override { return true; }
};

// A found behaviour without a wrapper raises "(null)", from a list on the
// stack and from one past it; the temporary block is freed first.
TEST_F(AnimatorScriptBindingsTest, ABehaviourWithoutAWrapperRaisesNullWhetherTheListIsOnTheStackOrNot)
{
    for (uint32_t count : {3u, 300u})
    {
        SCOPED_TRACE(count);
        StateMachineBehaviourVector behaviours;
        StateMachineBehaviourVectorDescription table;
        for (uint32_t i = 0; i < count; ++i)
        {
            MonoBehaviour* behaviour = Make<MonoBehaviour>();
            ASSERT_NE(behaviour, nullptr);
            behaviour->SetScriptClass(TestClass("BaseState"));
            ResetAndAwakeObject(*behaviour, true);
            behaviours.push_back(PPtr<MonoBehaviour>(behaviour));
            table.m_StateMachineBehaviourIndices.push_back(i);
        }
        table.m_StateMachineBehaviourRanges.push_back({StateKey{30, 0}, StateRange{0, count}});
        NewAnimator();
        Bind(behaviours, table);
        const std::vector<int32_t> clones = m_Animator->GetBehaviours(TestClass("BaseState"));
        ASSERT_EQ(clones.size(), count);
        DestroySingleObject(Object::IDToPointer(clones[count / 2]));
        StateMachineBehaviourSender& sender = m_Animator->GetOwnControllerPlayable()->GetBehaviourSender();
        StateMachineBehaviourInvoker& own = sender.GetInvoker();
        AnimatorBindingsEveryClassInvoker everyClass;
        sender.SetInvoker(&everyClass);
        const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
        EXPECT_EQ(Call("BehavioursOfAnyClass"), "NullReferenceException:(null)");
        EXPECT_EQ(GetMemoryManager().GetTotalAllocatedMemory(), before) << "a temporary block outlived the raise";
        sender.SetInvoker(&own);
    }
}
} // namespace animator_script_bindings_tests
