/*
 * Checks that CollectHooksAtDefault follows what the setters and ResetAll do to the process-wide
 * hooks, by comparing the reported names before and after installs.
 */
#include "Runtime/Serialization/LoadOperationHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> HooksAtDefault()
{
    // The names are copied into strings so that the comparisons below compare text and not
    // pointers.
    dynamic_array<const char*> names(kMemTempAlloc);
    LoadOperationHooks::CollectHooksAtDefault(names);
    return std::vector<std::string>(names.begin(), names.end());
}

void InstalledStep() {}
void InstalledCollect(int) {}

TEST(LoadOperationHooks, ListsEveryHookStillAtItsDefault)
{
    LoadOperationHooks::ResetAll();
    EXPECT_EQ(HooksAtDefault(), (std::vector<std::string>{
                                    "FindResources", "SortObjectsForLoading", "GetTextureAsyncFence",
                                    "IsAsyncFenceComplete", "CollectUnusedAssets", "AudioLevelChange",
                                    "UnloadAllSceneObjects", "ResetInputAxes", "AfterLevelLoad", "NotifyLevelLoaded"}));

    // One hook with the shared step signature and one with its own default are replaced, so 10 - 2
    // = 8 names remain.
    LoadOperationHooks::SetResetInputAxes(&InstalledStep);
    LoadOperationHooks::SetCollectUnusedAssets(&InstalledCollect);
    std::vector<std::string> left = HooksAtDefault();
    EXPECT_EQ(left.size(), 8u);
    for (const std::string& name : left)
        EXPECT_TRUE(name != "ResetInputAxes" && name != "CollectUnusedAssets") << name;

    // Null puts the default back, and the list says so.
    LoadOperationHooks::SetResetInputAxes(nullptr);
    EXPECT_EQ(HooksAtDefault().size(), 9u);
    // Also leaves the shared hooks at their defaults for tests that run later in the same process.
    LoadOperationHooks::ResetAll();
    EXPECT_EQ(HooksAtDefault().size(), 10u);
}
} // namespace
