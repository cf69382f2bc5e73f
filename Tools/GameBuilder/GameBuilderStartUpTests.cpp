#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Serialization/PreloadManagerServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Each hook with the subsystem that installs it. Where that subsystem has a
// class, it counts as built once the class is registered; the others say
// here whether they are built. A subsystem that is built but forgot its
// install leaves its hook at the default and fails the comparison.
struct HookOwner
{
    const char* hook;
    const char* owner;
    const char* ownerClass; // null: `built` decides
    bool built;
    bool (*builtNow)() = nullptr; // decides instead, where set
};

const HookOwner kLoadHookOwners[] = {
    {"FindResources", "the resource manager", "ResourceManager", false},
    {"SortObjectsForLoading", "the asset bundle manager", "AssetBundle", false},
    {"GetTextureAsyncFence", "the texture classes", "Texture2D", false},
    {"IsAsyncFenceComplete", "the texture upload manager", nullptr, true},
    {"CollectUnusedAssets", "the unused-asset collection", nullptr, true},
    {"AudioLevelChange", "the audio module", "AudioManager", false},
    {"UnloadAllSceneObjects", "the player's scene manager", nullptr, true},
    {"ResetInputAxes", "the input manager", "InputManager", false},
    {"AfterLevelLoad", "the player's unloading", nullptr, true},
    {"NotifyLevelLoaded", "the time manager", "TimeManager", false},
};

const HookOwner kPreloadServiceOwners[] = {
    // Installed by loading the managed runtime, which the builder itself never
    // does; an earlier test of this process may have, and it stays loaded.
    {"PreloadScripting", "the scripting runtime (while loaded)", nullptr, false, &IsScriptingRuntimeLoaded},
    {"AsyncUploadSettingsSource", "the quality settings", "QualitySettings", false},
    {"AsyncUploadDevice", "the texture upload manager", nullptr, true},
    {"ProceduralMaterialSystem", "the procedural materials", "ProceduralMaterial", false},
};

bool IsBuilt(const HookOwner& owner)
{
    if (owner.builtNow != nullptr)
        return owner.builtNow();
    if (owner.ownerClass == nullptr)
        return owner.built;
    return Object::StringToClassID(owner.ownerClass) != kClassID_Undefined;
}

template <size_t N> std::vector<std::string> ExpectedAtDefault(const HookOwner (&owners)[N])
{
    std::vector<std::string> names;
    for (const HookOwner& owner : owners)
        if (!IsBuilt(owner))
            names.push_back(owner.hook);
    return names;
}

std::vector<std::string> Names(const dynamic_array<const char*>& names)
{
    return std::vector<std::string>(names.begin(), names.end());
}

std::string Owners(const std::vector<std::string>& hooks, const HookOwner* owners, size_t count)
{
    std::string text;
    for (const std::string& hook : hooks)
        for (size_t i = 0; i < count; ++i)
            if (hook == owners[i].hook)
                text += "\n  " + hook + " (" + owners[i].owner + ")";
    return text;
}

TEST(GameBuilderStartUp, HooksLeftAtTheirDefaultsAreThoseOfSubsystemsNotBuiltYet)
{
    // The player's start-up: the start-up registry has run (process set-up),
    // then classes and their initialisation.
    StartEngineForGameBuilder();

    dynamic_array<const char*> loadHooks(kMemTempAlloc);
    LoadOperationHooks::CollectHooksAtDefault(loadHooks);
    const std::vector<std::string> expectedLoad = ExpectedAtDefault(kLoadHookOwners);
    EXPECT_EQ(Names(loadHooks), expectedLoad)
        << "left at the default:" << Owners(Names(loadHooks), kLoadHookOwners, std::size(kLoadHookOwners))
        << "\nexpected:" << Owners(expectedLoad, kLoadHookOwners, std::size(kLoadHookOwners));

    dynamic_array<const char*> services(kMemTempAlloc);
    CollectPreloadServicesAtDefault(services);
    const std::vector<std::string> expectedServices = ExpectedAtDefault(kPreloadServiceOwners);
    EXPECT_EQ(Names(services), expectedServices)
        << "left at the default:" << Owners(Names(services), kPreloadServiceOwners, std::size(kPreloadServiceOwners))
        << "\nexpected:" << Owners(expectedServices, kPreloadServiceOwners, std::size(kPreloadServiceOwners));
}
} // namespace
