#include "Runtime/ScriptBindings/SceneBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"
#include "Runtime/Player/SceneManager/QueltScene.h"
#include "Runtime/Serialization/AsyncOperation.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class SceneBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_OwnManager = GetPlayerSceneManagerPtr() == nullptr;
        CreatePlayerSceneManager();
        m_Manager = GetPlayerSceneManagerPtr();
        m_FirstNewScene = m_Manager->GetSceneCount();
        m_PreviousActive = m_Manager->GetActiveScene();
    }
    void TearDown() override
    {
        if (m_Manager)
        {
            // The scenes a test made go again, so the next one starts with
            // the same list.
            for (int i = m_Manager->GetSceneCount() - 1; i >= m_FirstNewScene; --i)
            {
                QueltScene& scene = m_Manager->GetSceneAt(i);
                scene.UnlinkAllRoots();
                scene.SetLoadingState(QueltScene::kLoaded);
                if (!m_Manager->UnloadAndRemoveScene(&scene))
                {
                    // The last loaded scene cannot be unloaded; the manager
                    // lives for the whole process, so it must go all the
                    // same, or it stays active and takes every new root.
                    scene.SetLoadingState(QueltScene::kNotLoaded);
                    m_Manager->UnloadAndRemoveScene(&scene);
                }
            }
            EXPECT_EQ(m_Manager->GetSceneCount(), m_FirstNewScene);
            if (m_PreviousActive != nullptr && m_Manager->GetActiveScene() != m_PreviousActive)
                m_Manager->SetActiveScene(*m_PreviousActive);
            EXPECT_EQ(m_Manager->GetActiveScene(), m_PreviousActive);
            if (m_OwnManager)
                ReleasePlayerSceneManager();
        }
        ScriptBehaviourTest::TearDown();
    }
    static std::string Call(const char* method, ScriptingArguments arguments = {})
    {
        return TestString(CallTestMethod("SceneCalls", method, arguments));
    }
    static std::string WithInt(const char* method, int value)
    {
        ScriptingArguments arguments;
        arguments.AddInt(value);
        return Call(method, arguments);
    }
    static std::string WithInts(const char* method, int a, int b)
    {
        ScriptingArguments arguments;
        arguments.AddInt(a);
        arguments.AddInt(b);
        return Call(method, arguments);
    }
    static std::string Create(const char* name)
    {
        ScriptingArguments arguments;
        if (name)
            arguments.AddString(name);
        else
            arguments.AddObject(nullptr);
        return Call("Create", arguments);
    }
    QueltScene& NewScene(const char* name)
    {
        QueltScene* scene = m_Manager->CreateSceneForScript(name);
        EXPECT_NE(scene, nullptr);
        return *scene;
    }
    void PutRootIn(QueltScene& scene, Quelt::GameObject& go)
    {
        Transform& t = go.GetComponent<Transform>();
        Transform::UnlinkFromSceneRoots(t);
        scene.AddRootTransform(t);
    }

    PlayerSceneManager* m_Manager = nullptr;
    bool m_OwnManager = false;
    QueltScene* m_PreviousActive = nullptr;
    int m_FirstNewScene = 0;
};
} // namespace

TEST_F(SceneBindingsTest, SceneIndicesOutsideTheListRaiseWithTheIndex)
{
    NewScene("Only");
    const int count = m_Manager->GetSceneCount();
    EXPECT_EQ(WithInt("GetSceneAt", -1), "System.IndexOutOfRangeException:Scene index \"-1\" is out of range.");
    EXPECT_EQ(WithInt("GetSceneAt", count),
              "System.IndexOutOfRangeException:Scene index \"" + std::to_string(count) + "\" is out of range.");
    EXPECT_EQ(WithInt("GetSceneAt", count - 1), "Only");
}

TEST_F(SceneBindingsTest, SetActiveSceneRefusesTheInvalidHandleAndAnUnloadedScene)
{
    EXPECT_EQ(WithInt("SetActive", 0),
              "System.ArgumentException:SceneManager.SetActiveScene failed; invalid scene");
    QueltScene& unloaded = NewScene("Unloaded");
    unloaded.SetLoadingState(QueltScene::kNotLoaded);
    EXPECT_EQ(WithInt("SetActive", unloaded.GetHandle()),
              "System.ArgumentException:SceneManager.SetActiveScene failed; scene 'Unloaded' is not loaded and "
              "therefore cannot be set active");
    QueltScene& loaded = NewScene("Loaded");
    EXPECT_EQ(WithInt("SetActive", loaded.GetHandle()), "true");
    EXPECT_EQ(WithInt("SetActive", loaded.GetHandle()), "false") << "already active";
}

TEST_F(SceneBindingsTest, CreateSceneRefusesNullEmptyAndTakenNames)
{
    const std::string null = Create(nullptr);
    EXPECT_EQ(null.rfind("System.ArgumentNullException:", 0), 0u) << null;
    EXPECT_NE(null.find("The input scene name cannot be null"), std::string::npos) << null;
    EXPECT_EQ(Create(""), "System.ArgumentException:The input scene name cannot be empty");
    EXPECT_EQ(Create("Level"), "Level|True|-1");
    EXPECT_EQ(Create("Level"), "System.ArgumentException:Scene with name \"Level\" already exists");
}

TEST_F(SceneBindingsTest, MergeChecksTheDestinationFirstThenTheSource)
{
    QueltScene& loaded = NewScene("Loaded");
    QueltScene& unloaded = NewScene("Unloaded");
    unloaded.SetLoadingState(QueltScene::kNotLoaded);
    const int bad = 987654;
    const struct
    {
        int source, destination;
        const char* result;
    } cases[] = {
        {bad, bad, "System.ArgumentException:DestinationScene is invalid"},
        {bad, unloaded.GetHandle(), "System.ArgumentException:Destination scene is not loaded"},
        {bad, loaded.GetHandle(), "System.ArgumentException:Source scene is invalid"},
        {unloaded.GetHandle(), loaded.GetHandle(), "System.ArgumentException:Source scene is not loaded"},
        {loaded.GetHandle(), loaded.GetHandle(), "ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithInts("Merge", c.source, c.destination), c.result) << c.source << " into " << c.destination;
    EXPECT_EQ(m_Manager->GetScene(loaded.GetHandle()), &loaded) << "merging a scene into itself keeps it";
}

TEST_F(SceneBindingsTest, OnlyARootMovesAndOnlyToALoadedScene)
{
    QueltScene& from = NewScene("From");
    QueltScene& to = NewScene("To");
    Quelt::GameObject& parent = MakeObject("Parent", {});
    PutRootIn(from, parent);
    Quelt::GameObject& child = MakeObject("Child", {}, &parent);
    auto move = [](Quelt::GameObject& go, int handle)
    {
        ScriptingArguments arguments;
        arguments.AddObject(Scripting::ScriptingWrapperFor(&go));
        arguments.AddInt(handle);
        return Call("Move", arguments);
    };
    EXPECT_EQ(move(child, to.GetHandle()), "System.ArgumentException:Gameobject is not a root in a scene");
    EXPECT_EQ(move(parent, 0), "System.ArgumentException:Destination scene is not valid");
    EXPECT_EQ(move(parent, to.GetHandle()), "ok");
    EXPECT_EQ(from.GetRootCount(), 0);
    EXPECT_EQ(to.GetRootCount(), 1);
}

TEST_F(SceneBindingsTest, HandlesNamingNoSceneAreInvalidWithoutRoots)
{
    EXPECT_EQ(WithInt("Facts", 0), "False|-1|null|null|0|False");
    EXPECT_EQ(WithInt("Facts", 987654), "False|-1|null|null|0|False");
    EXPECT_EQ(WithInt("Roots", 987654), "0");
    QueltScene& scene = NewScene("Named");
    EXPECT_EQ(WithInt("Facts", scene.GetHandle()), "True|-1|Named||0|False");
}

TEST_F(SceneBindingsTest, RootGameObjectsGrowTheListToHoldEveryRoot)
{
    QueltScene& scene = NewScene("Crowded");
    for (const char* name : {"A", "B", "C", "D"})
        PutRootIn(scene, MakeObject(name, {}));
    EXPECT_EQ(WithInt("Roots", scene.GetHandle()), "4|A|B|C|D");
}

namespace
{
class FinishedOperation : public AsyncOperation
{
public:
    explicit FinishedOperation(bool& destroyed) : m_Destroyed(destroyed) {}
    ~FinishedOperation() override { m_Destroyed = true; }
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }

private:
    bool& m_Destroyed;
};
} // namespace

// The finalizer thread releases the native operation also while a domain
// reload has cleared the class cache on the main thread: it must neither
// read the cache nor build it again from that thread.
TEST_F(SceneBindingsTest, TheFinalizersReleaseNeedsNoClassCache)
{
    for (bool request : {false, true})
    {
        SCOPED_TRACE(request ? "AssetBundleRequest" : "AsyncOperation");
        bool destroyed = false;
        AsyncOperation* operation = QUELT_NEW(FinishedOperation, kMemSerialization)(destroyed);
        ScriptingObjectPtr managed =
            NewManagedAsyncOperation(operation, request ? GetCoreScriptingClasses().AssetBundleRequest : nullptr);
        ASSERT_NE(managed, nullptr);
        ClearCoreScriptingClasses();
        AsyncOperationICalls::InternalDestroy(managed);
        EXPECT_EQ(GetCoreScriptingClassesPtr(), nullptr) << "the class cache was built again";
        EXPECT_TRUE(destroyed);
        AsyncOperationICalls::InternalDestroy(managed);
        GetCoreScriptingClasses();
    }
}
