/*
 * Checks the navigation module from outside: class registration, the manager's life with its frame
 * hooks, the script call table, and how scenes gain and lose their mesh. The tests work on global
 * state, namely the class registry, the manager, the player loop callbacks and the manager
 * context. They therefore clear or restore what they touch, and the order of steps inside each
 * test matters.
 */
#include "Runtime/Navigation/NavMeshBindings.h"
#include "Runtime/Navigation/NavMeshManagerForTests.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Tests/Support/NameListRows.h"

#include <string>

namespace
{
TEST(NavMeshModule, TheModuleRegistersItsClassesWithTheirBases)
{
    EnsureObjectModelForTests();
    struct Case
    {
        // The expected class ID and the class ID of the direct base, so a class moved under
        // another parent fails here.
        int id, base;
        const char* name;
    } cases[] = {{126, 6, "NavMeshAreas"},    {238, 130, "NavMeshData"}, {195, 8, "NavMeshAgent"},
                 {196, 3, "NavMeshSettings"}, {191, 8, "OffMeshLink"},   {208, 8, "NavMeshObstacle"}};
    for (const Case& c : cases)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(c.id);
        // An assertion rather than an expectation, because the following lines read through the
        // pointer.
        ASSERT_NE(rtti, nullptr) << c.name;
        EXPECT_STREQ(rtti->className, c.name);
        ASSERT_NE(rtti->base, nullptr);
        EXPECT_EQ(rtti->base->classID, c.base) << c.name;
        EXPECT_FALSE(rtti->isAbstract) << c.name;
        EXPECT_FALSE(rtti->isSealed) << c.name;
    }
}

TEST(NavMeshModule, TheSettingsClassSetUpMakesTheManagerAndItsFrameHooksAndCleanUpRemovesThem)
{
    EnsureObjectModelForTests();
    // Removes a manager left by an earlier test, so that the one found below must come from
    // InitializeClass.
    DestroyNavMeshManager();
    NavMeshSettings::InitializeClass();
    EXPECT_NE(GetNavMeshManager(), nullptr);
    EXPECT_NE(gPlayerLoopCallbacks.NavMeshPreUpdate, nullptr);
    EXPECT_NE(gPlayerLoopCallbacks.NavMeshUpdate, nullptr);
    // The hooks run without a mesh.
    gPlayerLoopCallbacks.NavMeshPreUpdate();
    gPlayerLoopCallbacks.NavMeshUpdate();
    NavMeshSettings::CleanupClass();
    EXPECT_EQ(GetNavMeshManager(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.NavMeshPreUpdate, nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.NavMeshUpdate, nullptr);
}

TEST(NavMeshModule, TheScriptCallsAreTheNameListsRows)
{
    const std::vector<std::string> expected = NameListRowsOfModule("AI");
    // Without this, an empty expected list would match an empty table in the comparison below.
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> names;
    // The table has no count; a row with a null name ends it.
    for (const NavMeshInternalCallRow* row = GetNavMeshInternalCalls(); row->name != nullptr; ++row)
    {
        names.push_back(row->name);
        EXPECT_NE(row->function, nullptr);
    }
    // Comparing the vectors checks the order of the rows as well as their names.
    EXPECT_EQ(names, expected);
    // NavMesh 18, NavMeshPath 6, NavMeshAgent 69, NavMeshObstacle 21, links 1 + 18.
    EXPECT_EQ(names.size(), 18u + 6u + 69u + 21u + 1u + 17u);
}

using NavMeshSettingsScenes = NavigationTest;

TEST_F(NavMeshSettingsScenes, AnAdditiveSceneIsFoundAmongItsObjectsAndASingleOneInTheContext)
{
    NavMeshData& data = Floor();
    NavMeshSettings* settings = static_cast<NavMeshSettings*>(
        Object::Produce(ClassID(NavMeshSettings), 0, kMemBaseObject, kCreateObjectDefault));
    settings->SetNavMeshData(&data);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*settings);
    // The last argument 1 makes the load additive, so the settings come from the queue.
    NavMeshSettingsSceneLoaded(-21, queue, 1);
    EXPECT_EQ(manager->GetSurfaceIDs(), std::vector<int>{1});
    // A single load reads the context's settings, not the queue's.
    Object* saved = GetManagerPtrFromContext(ManagerContext::kNavMeshSettings);
    // With no settings in the context a single load adds no entry, although the queue still holds
    // one: the count stays at 1.
    SetManagerInContext(ManagerContext::kNavMeshSettings, nullptr);
    NavMeshSettingsSceneLoaded(-22, queue, 0);
    EXPECT_EQ(manager->GetSceneEntryCount(), 1u);
    SetManagerInContext(ManagerContext::kNavMeshSettings, settings);
    NavMeshSettingsSceneLoaded(-22, queue, 0);
    EXPECT_EQ(manager->GetSceneEntryCount(), 2u);
    // Both scenes use the same mesh data, so the second entry adds no second surface.
    EXPECT_EQ(manager->GetSurfaceIDs(), std::vector<int>{1});
    SetManagerInContext(ManagerContext::kNavMeshSettings, saved);
    NavMeshSettingsSceneUnloaded(-21);
    // Scene -22 still uses the data, so the mesh goes only with the last scene.
    EXPECT_NE(manager->GetNavMesh(), nullptr);
    NavMeshSettingsSceneUnloaded(-22);
    EXPECT_EQ(manager->GetNavMesh(), nullptr);
    DestroySingleObject(settings);
}
} // namespace
