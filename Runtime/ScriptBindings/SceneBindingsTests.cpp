/*
 * Tests the script calls on scenes and on asynchronous operations. The scene tests run managed
 * methods of "SceneCalls", which give back results and exceptions alike as strings. The operation
 * tests call the native functions directly, or go through the managed accessors where an exception
 * is expected. The scene manager may be older than a test, so the fixture notes its scene count
 * and active scene at the start and brings both back at the end. Two small operation classes serve
 * as test objects: one shows when it is destroyed, the other stores the settings it is given.
 */
#include "Runtime/ScriptBindings/SceneBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"
#include "Runtime/Player/SceneManager/QueltScene.h"
#include "Runtime/Serialization/AsyncOperation.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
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
        // Asked before the manager is created, since afterwards there is one in either case.
        // TearDown releases the manager only if this was true.
        m_OwnManager = GetPlayerSceneManagerPtr() == nullptr;
        CreatePlayerSceneManager();
        m_Manager = GetPlayerSceneManagerPtr();
        // Scenes at this index and above were made by the test, which is how TearDown knows what
        // to remove.
        m_FirstNewScene = m_Manager->GetSceneCount();
        m_PreviousActive = m_Manager->GetActiveScene();
    }
    void TearDown() override
    {
        // Null when SetUp returned early; there is then nothing to put back.
        if (m_Manager)
        {
            // The scenes a test made go again, so the next one starts with
            // the same list.
            for (int i = m_Manager->GetSceneCount() - 1; i >= m_FirstNewScene; --i)
            {
                // The loop runs from the last index down, so a removal does not shift the scenes
                // still to be visited.
                QueltScene& scene = m_Manager->GetSceneAt(i);
                // The root objects are unlinked first, so the scene is empty when it is unloaded.
                scene.UnlinkAllRoots();
                // A test may have left the scene at kNotLoaded, so the first attempt starts from
                // the same state for every scene.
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
            // This scene was active before the test made its own, so the loop above has not
            // removed it. Removing the others may have changed which one is active.
            if (m_PreviousActive != nullptr && m_Manager->GetActiveScene() != m_PreviousActive)
                m_Manager->SetActiveScene(*m_PreviousActive);
            EXPECT_EQ(m_Manager->GetActiveScene(), m_PreviousActive);
            // Comes after the checks above, which still need the manager.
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
        // A null name is sent as a null object, so the script call sees null and not an empty
        // string. The two are refused with different exceptions.
        ScriptingArguments arguments;
        if (name)
            arguments.AddString(name);
        else
            arguments.AddObject(nullptr);
        return Call("Create", arguments);
    }
    // Asks the manager directly, so tests of the other calls do not depend on the script call that
    // creates scenes.
    QueltScene& NewScene(const char* name)
    {
        QueltScene* scene = m_Manager->CreateSceneForScript(name);
        EXPECT_NE(scene, nullptr);
        return *scene;
    }
    void PutRootIn(QueltScene& scene, Quelt::GameObject& go)
    {
        Transform& t = go.GetComponent<Transform>();
        // A new object may already be a root of the active scene, and a transform can be linked
        // into only one root list at a time.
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
    // Makes sure that the list is not empty, so count - 1 is a valid index. The newest scene is
    // the last one.
    NewScene("Only");
    const int count = m_Manager->GetSceneCount();
    EXPECT_EQ(WithInt("GetSceneAt", -1), "System.IndexOutOfRangeException:Scene index \"-1\" is out of range.");
    EXPECT_EQ(WithInt("GetSceneAt", count),
              "System.IndexOutOfRangeException:Scene index \"" + std::to_string(count) + "\" is out of range.");
    EXPECT_EQ(WithInt("GetSceneAt", count - 1), "Only");
}

TEST_F(SceneBindingsTest, SetActiveSceneRefusesTheInvalidHandleAndAnUnloadedScene)
{
    EXPECT_EQ(WithInt("SetActive", 0), "System.ArgumentException:SceneManager.SetActiveScene failed; invalid scene");
    QueltScene& unloaded = NewScene("Unloaded");
    // The state is set by hand because a real unload would also remove the scene, and its handle
    // would then be invalid and not merely unloaded.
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
    // Only the start and the wanted sentence are compared, so whatever else the exception puts
    // into its message does not matter.
    const std::string null = Create(nullptr);
    EXPECT_EQ(null.rfind("System.ArgumentNullException:", 0), 0u) << null;
    EXPECT_NE(null.find("The input scene name cannot be null"), std::string::npos) << null;
    EXPECT_EQ(Create(""), "System.ArgumentException:The input scene name cannot be empty");
    // The -1 at the end is the build index, which a scene made by a script does not have.
    EXPECT_EQ(Create("Level"), "Level|True|-1");
    // The first call's scene is still in the manager, so the same name is refused now.
    EXPECT_EQ(Create("Level"), "System.ArgumentException:Scene with name \"Level\" already exists");
}

TEST_F(SceneBindingsTest, MergeChecksTheDestinationFirstThenTheSource)
{
    QueltScene& loaded = NewScene("Loaded");
    QueltScene& unloaded = NewScene("Unloaded");
    unloaded.SetLoadingState(QueltScene::kNotLoaded);
    // Stands for a handle that no scene has.
    const int bad = 987654;
    // Each row mends one more fault than the row before, so the messages show the order of the
    // checks: destination handle, destination state, source handle, source state. The last row
    // passes them all and stops at the test for the same scene.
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
    // Made under the parent, so it is not a root of any scene.
    Quelt::GameObject& child = MakeObject("Child", {}, &parent);
    auto move = [](Quelt::GameObject& go, int handle)
    {
        ScriptingArguments arguments;
        arguments.AddObject(Scripting::ScriptingWrapperFor(&go));
        arguments.AddInt(handle);
        return Call("Move", arguments);
    };
    // The destination is valid and loaded here, so only the child's parent can be the reason for
    // the refusal.
    EXPECT_EQ(move(child, to.GetHandle()), "System.ArgumentException:Gameobject is not a root in a scene");
    EXPECT_EQ(move(parent, 0), "System.ArgumentException:Destination scene is not valid");
    EXPECT_EQ(move(parent, to.GetHandle()), "ok");
    // The two counts together show that the root was moved and not merely linked a second time.
    EXPECT_EQ(from.GetRootCount(), 0);
    EXPECT_EQ(to.GetRootCount(), 1);
}

TEST_F(SceneBindingsTest, HandlesNamingNoSceneAreInvalidWithoutRoots)
{
    // An unknown handle must read exactly like 0, with null for both name and path. The real scene
    // at the end shows the difference: its path is empty, not null, though its build index is -1
    // too.
    EXPECT_EQ(WithInt("Facts", 0), "False|-1|null|null|0|False");
    EXPECT_EQ(WithInt("Facts", 987654), "False|-1|null|null|0|False");
    // The list comes back empty and no exception is raised.
    EXPECT_EQ(WithInt("Roots", 987654), "0");
    QueltScene& scene = NewScene("Named");
    EXPECT_EQ(WithInt("Facts", scene.GetHandle()), "True|-1|Named||0|False");
}

TEST_F(SceneBindingsTest, RootGameObjectsGrowTheListToHoldEveryRoot)
{
    QueltScene& scene = NewScene("Crowded");
    // The reply starts with the number of entries, and the names follow in the order in which the
    // roots were linked.
    for (const char* name : {"A", "B", "C", "D"})
        PutRootIn(scene, MakeObject(name, {}));
    EXPECT_EQ(WithInt("Roots", scene.GetHandle()), "4|A|B|C|D");
}

namespace
{
// An operation that is done from the start and leaves priority and scene activation to the base
// class. Its destructor sets the test's flag, which shows that the last reference has been given
// back.
class FinishedOperation : public AsyncOperation
{
public:
    explicit FinishedOperation(bool& destroyed) : m_Destroyed(destroyed) {}
    ~FinishedOperation() override { m_Destroyed = true; }
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }

private:
    // Refers to a variable of the test, which must outlive the operation.
    bool& m_Destroyed;
};
} // namespace

// The finalizer thread releases the native operation also while a domain
// reload has cleared the class cache on the main thread: it must neither
// read the cache nor build it again from that thread.
TEST_F(SceneBindingsTest, TheFinalizersReleaseNeedsNoClassCache)
{
    // Runs once for the base class and once for a class derived from it, because the release has
    // to find the base's field from the object's own class.
    for (bool request : {false, true})
    {
        SCOPED_TRACE(request ? "AssetBundleRequest" : "AsyncOperation");
        bool destroyed = false;
        AsyncOperation* operation = QUELT_NEW(FinishedOperation, kMemSerialization)(destroyed);
        ScriptingObjectPtr managed =
            NewManagedAsyncOperation(operation, request ? GetCoreScriptingClasses().AssetBundleRequest : nullptr);
        ASSERT_NE(managed, nullptr);
        // From here to the check below the test must not ask for the cache itself, since
        // GetCoreScriptingClasses would build it again and hide what is being tested.
        ClearCoreScriptingClasses();
        AsyncOperationICalls::InternalDestroy(managed);
        // This accessor only looks and gives null while there is no cache.
        EXPECT_EQ(GetCoreScriptingClassesPtr(), nullptr) << "the class cache was built again";
        EXPECT_TRUE(destroyed);
        // The first call cleared the field, so the second must return without touching the
        // destroyed operation.
        AsyncOperationICalls::InternalDestroy(managed);
        // Builds the cache again for the next round and for later tests.
        GetCoreScriptingClasses();
    }
}

namespace
{
// An operation that keeps the settings it is given, as the scene loads do.
class SettableOperation : public AsyncOperation
{
public:
    bool IsDone() override { return false; }
    float GetProgress() override { return 0.25f; }
    int GetPriority() override { return m_Priority; }
    void SetPriority(int priority) override { m_Priority = priority; }
    bool GetAllowSceneActivation() override { return m_Allow; }
    void SetAllowSceneActivation(bool allow) override { m_Allow = allow; }

    // The base class answers 0, so reading 7 proves that the operation itself was asked.
    int m_Priority = 7;
    bool m_Allow = true;
};

// The property accessor called as a script calls it: "ok" with the result
// written after it, or the exception as the engine logs it.
std::string CallAccessor(ScriptingObjectPtr handle, const char* name, const ScriptingArguments& arguments = {},
                         int parameterCount = 0)
{
    // The accessor is found by name and number of parameters, so a setter needs a count of 1.
    ScriptingMethodInvoker invoker(
        Scripting::FindMethodByName(GetCoreScriptingClasses().AsyncOperation, name, parameterCount));
    EXPECT_TRUE(invoker.GetMethod().IsValid()) << name;
    invoker.SetTarget(handle);
    // The exception is expected here, and it should not add entries to a log that a test is
    // capturing.
    invoker.SetLogException(false);
    invoker.Arguments() = arguments;
    ScriptingExceptionPtr exception = nullptr;
    // An exception raised by the native call ends up in the variable and does not leave this
    // function, so the test can go on and compare its text.
    invoker.Invoke(&exception);
    if (exception == nullptr)
        return "ok";
    ScriptingExceptionInfo info;
    Scripting::ExtractExceptionInfo(exception, info);
    return info.message.c_str();
}
} // namespace

TEST_F(SceneBindingsTest, AnOperationAnswersForItselfAndANegativePriorityBecomesZero)
{
    SettableOperation* operation = QUELT_NEW(SettableOperation, kMemSerialization)();
    ScriptingObjectPtr managed = NewManagedAsyncOperation(operation);
    ASSERT_NE(managed, nullptr);
    EXPECT_FALSE(AsyncOperationICalls::get_isDone(managed));
    EXPECT_EQ(AsyncOperationICalls::get_progress(managed), 0.25f);
    EXPECT_EQ(AsyncOperationICalls::get_priority(managed), 7);

    // Each row holds the value given, the value kept and whether an error is logged. Zero is the
    // smallest value that passes unchanged, and the two limits show that nothing else is clamped.
    const struct
    {
        int given, kept;
        bool logged;
    } cases[] = {{3, 3, false}, {0, 0, false}, {-5, 0, true}, {INT32_MIN, 0, true}, {INT32_MAX, INT32_MAX, false}};
    for (const auto& c : cases)
    {
        LogCapture log;
        // No row expects 11. Three rows in a run expect 0, so without this reset a call that never
        // reached the operation could pass on the value left by the row before.
        operation->m_Priority = 11;
        AsyncOperationICalls::set_priority(managed, c.given);
        EXPECT_EQ(AsyncOperationICalls::get_priority(managed), c.kept) << c.given;
        EXPECT_EQ(log.Contains("Priority can't be set to negative value"), c.logged) << c.given;
        // Besides the expected message, nothing else may be logged.
        EXPECT_EQ(log.Count(), c.logged ? 1u : 0u) << c.given;
    }

    AsyncOperationICalls::set_allowSceneActivation(managed, false);
    // The managed object holds the reference, so the operation is still alive and its field can be
    // read directly.
    EXPECT_FALSE(operation->m_Allow);
    EXPECT_FALSE(AsyncOperationICalls::get_allowSceneActivation(managed));
    AsyncOperationICalls::set_allowSceneActivation(managed, true);
    EXPECT_TRUE(AsyncOperationICalls::get_allowSceneActivation(managed));
    // Gives back the last reference; the operation pointer must not be used after this.
    AsyncOperationICalls::InternalDestroy(managed);
}

TEST_F(SceneBindingsTest, OperationsWithoutSettingsKeepTheirDefaults)
{
    bool destroyed = false;
    ScriptingObjectPtr managed = NewManagedAsyncOperation(QUELT_NEW(FinishedOperation, kMemSerialization)(destroyed));
    ASSERT_NE(managed, nullptr);
    // FinishedOperation overrides neither setter, so both values reach the base class, which does
    // not keep them. After 4 the priority still reads 0, and after false the activation still
    // reads true.
    AsyncOperationICalls::set_priority(managed, 4);
    AsyncOperationICalls::set_allowSceneActivation(managed, false);
    EXPECT_EQ(AsyncOperationICalls::get_priority(managed), 0);
    EXPECT_TRUE(AsyncOperationICalls::get_allowSceneActivation(managed));
    EXPECT_TRUE(AsyncOperationICalls::get_isDone(managed));
    EXPECT_EQ(AsyncOperationICalls::get_progress(managed), 1.0f);
    AsyncOperationICalls::InternalDestroy(managed);
    EXPECT_TRUE(destroyed);
}

// A released handle (or one the engine never filled) raises from every
// call; the negative priority's message still comes first.
TEST_F(SceneBindingsTest, AHandleWithoutAnOperationRaisesGetRef)
{
    bool destroyed = false;
    ScriptingObjectPtr released = NewManagedAsyncOperation(QUELT_NEW(FinishedOperation, kMemSerialization)(destroyed));
    ASSERT_NE(released, nullptr);
    AsyncOperationICalls::InternalDestroy(released);
    ASSERT_TRUE(destroyed);
    // Created without NewManagedAsyncOperation, so nothing has put a pointer into its field.
    ScriptingObjectPtr empty = Scripting::NewManagedObject(GetCoreScriptingClasses().AsyncOperation);
    ASSERT_NE(empty, nullptr);

    // The argument lists are separate variables because the table keeps only their addresses. A
    // null address there marks an accessor without parameters.
    ScriptingArguments priority;
    priority.AddInt(2);
    ScriptingArguments negative;
    negative.AddInt(-1);
    ScriptingArguments allow;
    allow.AddBoolean(true);
    const struct
    {
        const char* accessor;
        const ScriptingArguments* arguments;
        bool logsPriority;
    } cases[] = {
        {"get_isDone", nullptr, false},
        {"get_progress", nullptr, false},
        {"get_priority", nullptr, false},
        {"set_priority", &priority, false},
        {"set_priority", &negative, true},
        {"get_allowSceneActivation", nullptr, false},
        {"set_allowSceneActivation", &allow, false},
    };
    // Every accessor runs on both handles, since a cleared field and one that was never filled
    // must behave alike.
    for (ScriptingObjectPtr handle : {released, empty})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.accessor);
            // A new capture for each call, so a message from an earlier row cannot be counted
            // again.
            LogCapture log;
            const std::string result =
                c.arguments ? CallAccessor(handle, c.accessor, *c.arguments, 1) : CallAccessor(handle, c.accessor);
            EXPECT_EQ(result, "NullReferenceException: GetRef");
            // With -1 the message and the exception both appear, which shows that set_priority
            // logs before it looks for the operation. With 2 only the exception does.
            EXPECT_EQ(log.Contains("Priority can't be set to negative value"), c.logsPriority);
        }
}
