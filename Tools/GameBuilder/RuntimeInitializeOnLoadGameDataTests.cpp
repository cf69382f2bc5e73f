/*
 * Writes the tables of methods to run on load into a built game and checks that they load back and
 * that the methods run at the right moments. One test is a plain round trip of the tables through
 * the global managers' file. The other plays a scene with JournallingStaticCalls in the place of
 * scripting: the manager looks classes and methods up there and invokes them, and the journal
 * keeps their order and how many roots the scene had by then. From this the test can tell calls
 * before the scene's awake from calls after it.
 */
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"
#include "Runtime/Player/SceneManager/QueltScene.h"
#include "Runtime/Player/SceneManager/SceneLoadPaths.h"
#include "Runtime/Player/Services/IScriptingStaticCalls.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/MultiSceneGame.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
typedef RuntimeInitializeOnLoadManager Manager;

class RuntimeInitializeOnLoadGameDataTest : public GameDataTest
{
};

// A plain vector of int can be compared with a literal list and is printed in full by a failing
// expectation.
std::vector<int> Ints(const Manager::IndexArray& list)
{
    return std::vector<int>(list.begin(), list.end());
}
} // namespace

TEST_F(RuntimeInitializeOnLoadGameDataTest, TheBuilderWritesTheManagerInSlot19AndItLoadsBack)
{
    {
        GameBuilder builder;
        std::vector<Object*> managers = builder.CreateGlobalManagers();
        Object* created = managers[ManagerContext::kRuntimeInitializeOnLoadManager];
        ASSERT_NE(created, nullptr);
        // The class ID is checked before the cast below, which is not checked at run time.
        ASSERT_EQ(int(created->GetClassID()), 300);
        Manager& written = *static_cast<Manager*>(created);
        Manager::ClassInfo klass;
        klass.m_ClassName = "Boot";
        klass.m_NumOfMethods = 2;
        klass.m_IsQueltClass = true;
        Manager::ClassMethodInfo first, second;
        first.m_MethodName = "Early";
        first.m_OrderNumber = 5;
        second.m_MethodName = "Late";
        second.m_OrderNumber = 1;
        written.SetAssemblyNames({"Assembly-CSharp.dll"});
        written.SetNamespaceNames({""});
        written.SetClassInfos({klass});
        written.SetClassMethodInfos({first, second});
        // The four lists are, in order, those before and after the awake for engine classes and
        // then those before and after it for the game's classes, as the getters at the end of the
        // test show. Each entry is an index into the class method infos: {1} names "Late" and {0,
        // 1} names "Early" and "Late".
        written.SetExecutionOrders({}, {1}, {0, 1}, {});
        builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }

    const std::string managers = m_Folder / GameBuilder::kGlobalManagersFile;
    const std::string assets = m_Folder / GameBuilder::kGlobalManagersAssetsFile;
    ASSERT_EQ(
        LoadGlobalManagers(managers.c_str(), assets.c_str(), 1u << ManagerContext::kRuntimeInitializeOnLoadManager),
        "");
    Manager* loaded = GetRuntimeInitializeOnLoadManagerPtr();
    ASSERT_NE(loaded, nullptr);
    EXPECT_GT(loaded->GetInstanceID(), 0) << "read from a file";
    ASSERT_EQ(loaded->GetAssemblyNames().size(), 1u);
    EXPECT_EQ(loaded->GetAssemblyNames()[0], "Assembly-CSharp.dll");
    ASSERT_EQ(loaded->GetNamespaceNames().size(), 1u);
    EXPECT_EQ(loaded->GetNamespaceNames()[0], "");
    ASSERT_EQ(loaded->GetClassInfos().size(), 1u);
    EXPECT_EQ(loaded->GetClassInfos()[0].m_ClassName, "Boot");
    EXPECT_EQ(loaded->GetClassInfos()[0].m_NumOfMethods, 2);
    EXPECT_TRUE(loaded->GetClassInfos()[0].m_IsQueltClass);
    ASSERT_EQ(loaded->GetClassMethodInfos().size(), 2u);
    EXPECT_EQ(loaded->GetClassMethodInfos()[1].m_MethodName, "Late");
    EXPECT_EQ(loaded->GetClassMethodInfos()[0].m_OrderNumber, 5);
    EXPECT_TRUE(loaded->GetBeforeQueltMethodExecutionOrders().empty());
    EXPECT_EQ(Ints(loaded->GetAfterQueltMethodExecutionOrders()), (std::vector<int>{1}));
    EXPECT_EQ(Ints(loaded->GetBeforeMethodExecutionOrders()), (std::vector<int>{0, 1}));
    EXPECT_TRUE(loaded->GetAfterMethodExecutionOrders().empty());
}

namespace
{
// Every class and method is there; each call is journalled with the number
// of roots the loading scene had gained at that moment (a root joins its
// scene in its transform's awake).
class JournallingStaticCalls : public IScriptingStaticCalls
{
public:
    std::vector<std::string> journal;

    // The handle given back is the address of the name inside the set. A set does not move its
    // elements on later inserts, so handles stay valid, and a second lookup of the same name
    // yields the same handle. Assembly and namespace are ignored.
    void* LookupClass(const char*, const char*, const char* className) override
    {
        return const_cast<std::string*>(&*m_Names.insert(className).first);
    }
    // The class handle must come from LookupClass, as it is read as a string here; "Boot" and
    // "One" become "Boot.One".
    void* FindMethodByName(void* klass, const char* methodName, int) override
    {
        return const_cast<std::string*>(&*m_Names.insert(*static_cast<std::string*>(klass) + "." + methodName).first);
    }
    void InvokeStatic(void* method) override
    {
        journal.push_back(*static_cast<std::string*>(method) + " with " + std::to_string(SceneRoots()) + " roots");
    }
    void InvokeStaticWithInt(void* method, int argument) override
    {
        journal.push_back(*static_cast<std::string*>(method) + "(" + std::to_string(argument) + ")");
    }

    // Gives -1 when no scene is being integrated, which keeps a call made outside a load apart
    // from one made in a scene that has no roots yet.
    static int SceneRoots()
    {
        QueltScene* scene = GetRuntimeSceneManager().GetSceneIntegratingOnMainThread();
        if (scene == nullptr)
            return -1;
        int roots = 0;
        for (SceneRootNode* n = scene->GetRoots().First(); n != scene->GetRoots().End(); n = n->next)
            ++roots;
        return roots;
    }

private:
    std::set<std::string> m_Names;
};

// Plays the first scene and later loads on a fresh scene manager. The calls object is a member of
// the fixture, so it must be installed only while the fixture lives.
class RuntimeInitializeOnLoadFirstSceneTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        GameDataTest::SetUp();
        m_InstanceIDsBeyondFiles = 4096;
        ReleasePlayerSceneManager();
        CreatePlayerSceneManager();
        SetScriptingStaticCalls(&m_Calls);
    }
    void TearDown() override
    {
        // Taken out first, so that nothing in the rest of the teardown can call into the journal.
        // The game objects then go before the scene manager that holds their scenes is released.
        SetScriptingStaticCalls(nullptr);
        ReleasePreloadManager();
        DestroyLiveObjectsOfClass(ClassID(GameObject));
        ReleasePlayerSceneManager();
        CreatePlayerSceneManager();
        GameDataTest::TearDown();
    }

    // One scene with two game objects; the run-on-load tables name an engine
    // class and a game class with methods in every list.
    void WriteGame()
    {
        MultiSceneGame game({"Assets/Scenes/Start.quelt"});
        game.AddRoot(0, "Player");
        game.AddRoot(0, "Ground");
        dynamic_array<int> ids(kMemTempAlloc);
        // The manager is not created here: MultiSceneGame has already made one, and exactly one
        // must exist for the tables to be filled in the object that gets written.
        Object::FindInstanceIDsOfType(ClassID(RuntimeInitializeOnLoadManager), ids, true);
        ASSERT_EQ(ids.size(), 1u) << "the builder made the manager";
        Manager& tables = *static_cast<Manager*>(Object::IDToPointer(ids[0]));
        Manager::ClassInfo engine, game_;
        engine.m_ClassName = "EngineInit";
        engine.m_IsQueltClass = true;
        game_.m_ClassName = "Boot";
        Manager::ClassMethodInfo methods[6];
        const char* names[] = {"EngineBefore", "EngineAfter", "Five", "One", "Three", "GameAfter"};
        const int orders[] = {0, 0, 5, 1, 3, 0};
        for (int i = 0; i < 6; ++i)
        {
            // The first two methods belong to class 0, the engine's, and the other four to class
            // 1, the game's.
            methods[i].m_ClassIndex = i < 2 ? 0 : 1;
            methods[i].m_MethodName = names[i];
            methods[i].m_OrderNumber = orders[i];
        }
        tables.SetAssemblyNames({"QueltEngine.dll"});
        tables.SetNamespaceNames({""});
        tables.SetClassInfos({engine, game_});
        tables.SetClassMethodInfos(Manager::ClassMethodInfoArray(methods, methods + 6));
        // Indices 2, 3 and 4 are "Five", "One" and "Three", whose order numbers are 5, 1 and 3.
        // The list and the numbers disagree on purpose of the check: a run that follows the list
        // gives Five, One, Three, and one that sorted by number would give One, Three, Five.
        tables.SetExecutionOrders({0}, {1}, {2, 3, 4}, {5});
        QueltStr error;
        ASSERT_TRUE(game.Write(m_Folder.Path().c_str(), &error)) << error.c_str();

        const std::string managers = m_Folder / GameBuilder::kGlobalManagersFile;
        const std::string assets = m_Folder / GameBuilder::kGlobalManagersAssetsFile;
        // Two slots are needed: the build settings let a scene be resolved by its build index, and
        // the other holds the tables written above.
        ASSERT_EQ(LoadGlobalManagers(managers.c_str(), assets.c_str(),
                                     (1u << ManagerContext::kBuildSettings) |
                                         (1u << ManagerContext::kRuntimeInitializeOnLoadManager)),
                  "");
    }

    void LoadBuildScene(int index, RuntimeSceneManager::LoadingMode mode)
    {
        SceneLoadPaths paths;
        ASSERT_TRUE(ResolveSceneLoadPaths("", index, paths));
        ASSERT_NE(GetPlayerSceneManager().LoadScene(paths.scenePath, paths.sceneFile, paths.sharedAssetsPath,
                                                    QueltGUID(), paths.buildIndex, mode),
                  nullptr);
    }

    JournallingStaticCalls m_Calls;
};

TEST_F(RuntimeInitializeOnLoadFirstSceneTest, MethodsRunAroundTheAwakeOfTheFirstSceneOnly)
{
    WriteGame();
    ASSERT_NE(GetRuntimeInitializeOnLoadManagerPtr(), nullptr);
    ASSERT_TRUE(GlobalCallbacks::Get().beforeAwakeFromLoadOfScene.IsRegistered(&Manager::RunBeforeMethods))
        << "the class set-up of start-up registered both callbacks";
    GetPlayerSceneManager().PrepareNewBootstrapScene();
    LoadBuildScene(0, RuntimeSceneManager::kLoadFirstScene);
    // No roots means that the scene's transforms have not awoken yet, and two means that "Player"
    // and "Ground" both have. Within each moment the engine class comes before the game's class,
    // and the game's methods keep the order of their list.
    EXPECT_EQ(m_Calls.journal, (std::vector<std::string>{
                                   "EngineInit.EngineBefore with 0 roots",
                                   "Boot.Five with 0 roots",
                                   "Boot.One with 0 roots",
                                   "Boot.Three with 0 roots",
                                   "EngineInit.EngineAfter with 2 roots",
                                   "Boot.GameAfter with 2 roots",
                               }));

    // Scripts' loads, single and additive, run nothing.
    m_Calls.journal.clear();
    // The same scene is loaded again in both modes, so the empty journal is due to the loading
    // mode and not to a different scene.
    LoadBuildScene(0, RuntimeSceneManager::kLoadAdditive);
    LoadBuildScene(0, RuntimeSceneManager::kLoadSingle);
    EXPECT_TRUE(m_Calls.journal.empty());
}
} // namespace
