#include "Runtime/ScriptBindings/ModuleClassCaches.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <new>

namespace
{
const char* const kAssembly = "QueltEngine.dll";
const char* const kNamespace = "QueltEngine";

ScriptingClassPtr Optional(const char* className, const char* nameSpace = kNamespace)
{
    return Scripting::FindClassOptional(kAssembly, nameSpace, className);
}
ScriptingClassPtr Required(const char* className)
{
    return Scripting::FindClassRequired(kAssembly, kNamespace, className);
}
ScriptingMethodMono RequiredMethod(const char* className, const char* methodName)
{
    return Scripting::FindMethodRequired(kAssembly, kNamespace, className, methodName);
}

// The lookups of each record, in record order.
void Fill(LegacyParticlesClassCache& c)
{
    c.particle = Optional("Particle");
}
void Fill(NavigationClassCache& c)
{
    c.navMeshTriangulation = Optional("NavMeshTriangulation");
}
void Fill(AnimationClassCache& c)
{
    c.animationEvent = Required("AnimationEvent");
    c.animationState = Optional("AnimationState");
    c.animator = Optional("Animator");
    c.animatorClipInfo = Optional("AnimatorClipInfo");
    c.animatorStateInfo = Required("AnimatorStateInfo");
    c.animatorTransitionInfo = Required("AnimatorTransitionInfo");
    c.animatorControllerPlayable = Optional("AnimatorControllerPlayable", "QueltEngine.Experimental.Director");
    c.humanBone = Required("HumanBone");
    c.skeletonBone = Required("SkeletonBone");
}
void Fill(UIClassCache& c)
{
    c.sendWillRenderCanvases = RequiredMethod("Canvas", "SendWillRenderCanvases");
}
void Fill(IMGUIClassCache& c)
{
    c.makeMasterEventCurrent = RequiredMethod("Event", "Internal_MakeMasterEventCurrent");
    c.callWindowDelegate = RequiredMethod("GUI", "CallWindowDelegate");
    c.guiSkin = Required("GUISkin");
    c.guiStyle = Required("GUIStyle");
    c.getGUITargetAttrValue = RequiredMethod("GUITargetAttribute", "GetGUITargetAttrValue");
    c.endGUIFromException = RequiredMethod("GUIUtility", "EndGUIFromException");
    c.beginGUI = RequiredMethod("GUIUtility", "BeginGUI");
    c.endGUI = RequiredMethod("GUIUtility", "EndGUI");
    c.sliderState = Required("SliderState");
}

// One global record per cache type, on the script-manager label.
template <class Cache> struct Slot
{
    static Cache* record;
    static bool registered;

    static void Clear()
    {
        if (record == nullptr)
            return;
        record->~Cache();
        QUELT_FREE(kMemScriptManager, record);
        record = nullptr;
    }
    static void Build()
    {
        Clear();
        void* memory = QUELT_MALLOC_ALIGNED(kMemScriptManager, sizeof(Cache), 16);
        record = new (memory) Cache();
        Fill(*record);
    }
    static Cache& Get()
    {
        if (record == nullptr)
        {
            Build();
            if (!registered)
            {
                registered = true;
                RegisterScriptingClassCacheCallbacks(&Build, &Clear);
            }
        }
        return *record;
    }
};
template <class Cache> Cache* Slot<Cache>::record = nullptr;
template <class Cache> bool Slot<Cache>::registered = false;
} // namespace

LegacyParticlesClassCache& GetLegacyParticlesClassCache()
{
    return Slot<LegacyParticlesClassCache>::Get();
}
NavigationClassCache& GetNavigationClassCache()
{
    return Slot<NavigationClassCache>::Get();
}
AnimationClassCache& GetAnimationClassCache()
{
    return Slot<AnimationClassCache>::Get();
}
UIClassCache& GetUIClassCache()
{
    return Slot<UIClassCache>::Get();
}
IMGUIClassCache& GetIMGUIClassCache()
{
    return Slot<IMGUIClassCache>::Get();
}
LegacyParticlesClassCache* GetLegacyParticlesClassCachePtr()
{
    return Slot<LegacyParticlesClassCache>::record;
}
AnimationClassCache* GetAnimationClassCachePtr()
{
    return Slot<AnimationClassCache>::record;
}
