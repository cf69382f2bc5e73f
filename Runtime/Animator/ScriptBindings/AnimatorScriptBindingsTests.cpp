// The managed Animator's calls as scripts make them under the embedded
// runtime, on a real animator playing the two-state test controller.
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorForTests.h"

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Clips/AnimationUpdateLists.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animator/AnimatorModuleRegistration.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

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
        Animator::InitializeClass();
        AnimatorController::InitializeClass();
        animator::InstallAnimationSetBindingsHooks();
        RegisterAnimationInternalCalls();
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
            if (Object* object = Object::IDToPointer((*it)->GetInstanceID()))
                DestroySingleObject(object);
        m_Objects.clear();
        animator::RemoveAnimationSetBindingsHooks();
        CleanupAnimationModuleLists();
    }

    // The two-state controller, its parameters and layer named, bound.
    AnimatorController&
    Bind(const StateMachineBehaviourVector& behaviours = StateMachineBehaviourVector(),
         const StateMachineBehaviourVectorDescription& table = StateMachineBehaviourVectorDescription())
    {
        m_Clips.Make("A", 1.0f);
        m_Clips.Make("B", 2.0f);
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
