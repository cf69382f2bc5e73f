#include "Runtime/ScriptBindings/ModuleClassCaches.h"

#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
typedef ScriptBehaviourTest ModuleClassCachesTest;

ScriptingClassPtr EngineClass(const char* name)
{
    return Scripting::LookupClass("QueltEngine.dll", "QueltEngine", name);
}
} // namespace

TEST_F(ModuleClassCachesTest, ASecondReadGivesTheSameRecordWithoutLookingAgain)
{
    AnimationClassCache& first = GetAnimationClassCache();
    LogCapture log;
    AnimationClassCache& second = GetAnimationClassCache();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(log.Count(), 0u) << "a missing required class would be logged again by a new lookup";
    EXPECT_EQ(&GetIMGUIClassCache(), &GetIMGUIClassCache());
}

// The assembly here holds Animator, AnimationEvent, the animator records,
// the GUI classes, Canvas and Particle and none of the other module classes:
// optional entries stay null silently, required ones are logged.
TEST_F(ModuleClassCachesTest, ReloadRebuildsEveryCacheFromTheNewAssemblies)
{
    GetLegacyParticlesClassCache();
    GetNavigationClassCache();
    GetAnimationClassCache();
    GetUIClassCache();
    GetIMGUIClassCache();
    LogCapture log;
    ASSERT_EQ(m_Mono->ReloadAssembly(), MonoManager::kAssembliesLoaded);
    ASSERT_NE(GetAnimationClassCachePtr(), nullptr) << "rebuilt once the assemblies are loaded";
    ASSERT_NE(GetLegacyParticlesClassCachePtr(), nullptr);

    const AnimationClassCache& animation = GetAnimationClassCache();
    EXPECT_EQ(animation.animator, EngineClass("Animator")) << "the handle of the new assembly";
    EXPECT_NE(animation.animator, nullptr);
    EXPECT_EQ(animation.animationEvent, EngineClass("AnimationEvent"));
    EXPECT_NE(animation.animationEvent, nullptr);
    EXPECT_EQ(animation.animationState, EngineClass("AnimationState"));
    EXPECT_NE(animation.animationState, nullptr);
    EXPECT_FALSE(log.Contains("QueltEngine.AnimationEvent"));
    EXPECT_EQ(animation.animatorStateInfo, EngineClass("AnimatorStateInfo"));
    EXPECT_NE(animation.animatorStateInfo, nullptr);
    EXPECT_EQ(animation.animatorTransitionInfo, EngineClass("AnimatorTransitionInfo"));
    EXPECT_NE(animation.animatorTransitionInfo, nullptr);
    EXPECT_FALSE(log.Contains("QueltEngine.AnimatorStateInfo"));
    EXPECT_FALSE(log.Contains("QueltEngine.AnimatorTransitionInfo"));
    EXPECT_EQ(animation.skeletonBone, EngineClass("SkeletonBone"));
    EXPECT_NE(animation.humanBone, nullptr);
    EXPECT_FALSE(log.Contains("QueltEngine.SkeletonBone"));
    EXPECT_FALSE(log.Contains("AnimationState"));
    EXPECT_FALSE(log.Contains("AnimatorControllerPlayable"));
    EXPECT_EQ(GetLegacyParticlesClassCache().particle, EngineClass("Particle"));
    EXPECT_NE(GetLegacyParticlesClassCache().particle, nullptr);
    EXPECT_FALSE(log.Contains("Particle"));
    EXPECT_FALSE(log.Contains("NavMeshTriangulation"));

    const IMGUIClassCache& gui = GetIMGUIClassCache();
    EXPECT_EQ(gui.guiStyle, EngineClass("GUIStyle"));
    EXPECT_NE(gui.guiStyle, nullptr);
    EXPECT_EQ(gui.guiSkin, EngineClass("GUISkin"));
    EXPECT_TRUE(gui.beginGUI.IsValid());
    EXPECT_TRUE(gui.makeMasterEventCurrent.IsValid());
    EXPECT_TRUE(gui.callWindowDelegate.IsValid());
    EXPECT_FALSE(log.Contains("Unable to find method BeginGUI"));
    EXPECT_EQ(gui.sliderState, EngineClass("SliderState"));
    EXPECT_NE(gui.sliderState, nullptr);
    EXPECT_FALSE(log.Contains("SliderState"));
    EXPECT_TRUE(GetUIClassCache().sendWillRenderCanvases.IsValid());
    EXPECT_FALSE(log.Contains("SendWillRenderCanvases"));
}
