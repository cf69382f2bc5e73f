#pragma once
// Handles of engine-assembly classes and methods that the legacy particle,
// navigation, animation, user interface and immediate-mode GUI modules use.
// Each record is looked up by name on first use, dropped when an assembly
// reload begins and looked up again once the assemblies are loaded. A
// lookup that fails leaves its entry null; users test it. Main thread only.

#include "Runtime/Mono/ScriptingTypes.h"

struct LegacyParticlesClassCache
{
    ScriptingClassPtr particle;
};

struct NavigationClassCache
{
    ScriptingClassPtr navMeshTriangulation;
};

struct AnimationClassCache
{
    ScriptingClassPtr animationEvent;
    ScriptingClassPtr animationState;
    ScriptingClassPtr animator;
    ScriptingClassPtr animatorClipInfo;
    ScriptingClassPtr animatorStateInfo;
    ScriptingClassPtr animatorTransitionInfo;
    ScriptingClassPtr animatorControllerPlayable;
    ScriptingClassPtr humanBone;
    ScriptingClassPtr skeletonBone;
};

struct UIClassCache
{
    ScriptingMethodMono sendWillRenderCanvases;
};

struct IMGUIClassCache
{
    ScriptingMethodMono makeMasterEventCurrent;
    ScriptingMethodMono callWindowDelegate;
    ScriptingClassPtr guiSkin;
    ScriptingClassPtr guiStyle;
    ScriptingMethodMono getGUITargetAttrValue;
    ScriptingMethodMono endGUIFromException;
    ScriptingMethodMono beginGUI;
    ScriptingMethodMono endGUI;
    ScriptingClassPtr sliderState;
};

// Built on first use; the first use also registers the rebuild and clear
// with the scripting manager's reload callbacks.
LegacyParticlesClassCache& GetLegacyParticlesClassCache();
NavigationClassCache& GetNavigationClassCache();
AnimationClassCache& GetAnimationClassCache();
UIClassCache& GetUIClassCache();
IMGUIClassCache& GetIMGUIClassCache();

// Null while the record is not built.
LegacyParticlesClassCache* GetLegacyParticlesClassCachePtr();
AnimationClassCache* GetAnimationClassCachePtr();
