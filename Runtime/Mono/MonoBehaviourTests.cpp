/*
 * Drives script behaviours through real components, a managed test assembly and fake engine
 * modules, and judges them by the calls the scripts write to a managed journal. The fixture gives
 * each test its own folder, delayed-call manager and clock; tests that need managed code call
 * LoadAssemblies before anything else touches a script class. The usual rhythm is to act on a
 * behaviour and then compare the journal, which reading also empties, so each comparison sees only
 * what happened since the last one. Fake modules are plain locals, so a test takes them out of the
 * engine again before it returns.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Behaviours/DelayedCallClockForTests.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/UnusedAssets.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraScriptEvents.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

extern MessageIdentifier kEnterTrigger;
extern MessageIdentifier kPreRender;
extern MessageIdentifier kControllerColliderHit;
extern MessageIdentifier kPlayerFocus;

namespace
{
// The native end of the scripts' TestHooks.DestroyImmediate, which lets a script destroy itself in
// the middle of its own callback. It goes from wrapper to instance ID to object, so an ID that no
// longer resolves destroys nothing.
void DestroyImmediateFromTest(MonoObject* target)
{
    if (target == nullptr)
        return;
    if (Object* object = Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(target)))
        DestroyObjectHighLevel(object);
}

// A scripting manager that has loaded the engine and the test assemblies,
// a delayed-call manager on the test's clock, and game objects destroyed
// after each test.
class MonoBehaviourTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        Quelt::GameObject::InitializeClass();
        CreateBehaviourManagers();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        // The process ID and the test's name keep test processes that run side by side out of each
        // other's folders.
        m_Folder = fs::temp_directory_path() / ("quelt-behaviour-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was broken off may have left a folder of the same name, so it is emptied
        // before use.
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "Managed");
        m_Previous = GetFileSystem()->GetCurrentDirectory().c_str();
        GetFileSystem()->SetCurrentDirectory(m_Folder.string().c_str());
        StartBatchDeletionThread();
        // The manager found in the context is only set aside here. TearDown puts it back, so tests
        // outside this fixture keep the one they had.
        m_PreviousCalls = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager);
        m_Calls = static_cast<DelayedCallManager*>(
            Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault));
        // The test clock goes in before the manager is put in the context, so that a call
        // scheduled through the context is timed by the test's frames and not by real time.
        m_Calls->SetTimeSource(&m_Clock);
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Calls);
    }
    void TearDown() override
    {
        // Roots are kept as IDs because a test may already have destroyed its game object, as
        // Finish does. Such an ID resolves to null and is passed over, where a stored pointer
        // would dangle.
        for (int id : m_Roots)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        m_Roots.clear();
        // Runs from the newest object to the oldest, so that an object goes before those that were
        // entered ahead of it.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        m_Objects.clear();
        // The context has to let go of the test's manager before the next line destroys it, or it
        // would hold a dangling pointer.
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_PreviousCalls);
        DestroySingleObject(m_Calls);
        StopBatchDeletionThread();
        // The working directory moves back out first, since the folder being removed is the
        // current one until then.
        GetFileSystem()->SetCurrentDirectory(m_Previous.c_str());
        fs::remove_all(m_Folder);
    }
    // Call after QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME.
    void LoadAssemblies()
    {
        m_Manager = Make<MonoManager>();
        // The empty name in the middle has no assembly behind it; the copying below names only the
        // two real ones.
        m_Manager->SetAssemblyNames({"QueltEngine.dll", "", "ScriptingTests.dll"});
        for (const char* name : {"QueltEngine.dll", "ScriptingTests.dll"})
            fs::copy_file(fs::path(QUELT_TEST_MANAGED_DIR) / name, m_Folder / "Managed" / name,
                          fs::copy_options::overwrite_existing);
        // A failed ASSERT in a helper returns from the helper only. The calling test goes on, so
        // its own assertions have to cope with classes that were not loaded.
        ASSERT_EQ(m_Manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);
        // The message table as the player builds it: every class's handlers
        // (the script behaviours' among them) registered first.
        static const bool messages = []
        {
            // The static initialiser runs this once per process, however many tests load
            // assemblies. The order counts: old handlers go, the identifiers are set up, the class
            // start-up registers the handlers, and only then is the table built from them.
            Quelt::CleanupMessageHandlers();
            Quelt::InitializeMessageIdentifiers();
            Object::CallInitializeClass();
            Quelt::InitializeMessageHandlers();
            return true;
        }();
        (void)messages;
        Scripting::RegisterInternalCall("ScriptingTests.Behaviours.TestHooks::DestroyImmediate",
                                        reinterpret_cast<const void*>(&DestroyImmediateFromTest));
        // The text is thrown away, so a test starts from an empty journal.
        Journal();
    }
    static ScriptingClassPtr Class(const char* name) { return TestClass(name, "ScriptingTests.Behaviours"); }
    // The script asset of a test class, entered into the manager's set.
    MonoScript* Script(const char* name)
    {
        MonoScript* script = CreateMonoScriptForClass(Class(name));
        // Entering the script in m_Objects leaves its destruction to TearDown; a test must not
        // destroy it as well.
        m_Objects.push_back(script);
        return script;
    }
    // Calls the managed Journal.Take, which returns the logged calls joined by commas and starts
    // afresh. Two reads in a row with nothing between them give an empty string the second time,
    // which is how tests show that nothing ran.
    static std::string Journal()
    {
        ScriptingMethodInvoker invoker(Scripting::FindMethodByName(Class("Journal"), "Take", 0));
        ScriptingExceptionPtr exception = nullptr;
        return TestString(invoker.Invoke(&exception));
    }
    // The active state is set before a component is added. With active false a behaviour put on
    // the object later stays asleep until the test calls SetSelfActive(true).
    Quelt::GameObject& Root(const char* name, bool active = true)
    {
        Quelt::GameObject& go = CreateGameObject(name);
        go.SetSelfActive(active);
        m_Roots.push_back(go.GetInstanceID());
        return go;
    }
    // Adds the script through the component path, with its script asset.
    MonoBehaviour* Add(Quelt::GameObject& go, const char* name, QueltStr* error = nullptr)
    {
        Script(name);
        // The result is null when the component was refused, and also when the script destroyed
        // itself in Awake or OnEnable, so tests check it before use.
        return static_cast<MonoBehaviour*>(
            AddComponentWithRequirements(go, ClassID(MonoBehaviour), Class(name), error));
    }
    // A behaviour as a scene load leaves it before its awakening: attached,
    // script bound, not yet awake.
    MonoBehaviour& Loaded(Quelt::GameObject& go, const char* name, bool enabled)
    {
        MonoScript* script = Script(name);
        auto* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->BindScriptWhileProducing(script->GetInstanceID(), script);
        if (!enabled)
        {
            // Stored disabled: the flag is read before the awakening.
            behaviour->SetEnabled(false);
        }
        // The component is entered in the container by hand, which leaves out the awakening that
        // the normal way of adding brings. The entry and the back pointer set below belong
        // together: one finds the component from the game object, the other the reverse.
        Quelt::GameObject::ComponentPair entry;
        entry.typeID = ClassID(MonoBehaviour);
        entry.component = behaviour;
        go.GetComponentContainerInternal().push_back(entry);
        behaviour->SetGameObjectInternal(&go);
        // This is the step that may call Awake and OnEnable. On an inactive game object it logs
        // nothing, and both calls come when the object is activated.
        behaviour->AwakeFromLoad(kAwakeDefault);
        return *behaviour;
    }
    // Plays one frame: time moves on by 0.02 and the frame count by one, then the due delayed
    // calls run, then one fixed, one normal and one late tick. The clock must move first, or calls
    // waiting for the next frame would not be due.
    void Frame()
    {
        m_Clock.frameTime += 0.02;
        ++m_Clock.frame;
        m_Calls->RunDueCalls(DelayedCallManager::kDelayedFrameStart);
        GetFixedBehaviourManager().Tick();
        GetBehaviourManager().Tick();
        GetLateBehaviourManager().Tick();
    }
    static bool Alive(int id) { return Object::IDToPointer(id) != nullptr; }
    // Ends one case of a table: its game object goes, with what it logs.
    void Finish(Quelt::GameObject& go)
    {
        // The reference is dead after this line. The root's ID stays in m_Roots, where TearDown
        // finds that it resolves to nothing.
        DestroyObjectHighLevel(&go);
        Journal();
    }

    MonoManager* m_Manager = nullptr;
    // The delayed-call manager holds a pointer to this clock. TearDown destroys that manager while
    // the fixture's members are still alive, so the pointer stays good for as long as it is used.
    DelayedCallTestClock m_Clock;
    DelayedCallManager* m_Calls = nullptr;
    Object* m_PreviousCalls = nullptr;
    std::vector<int> m_Roots;
    fs::path m_Folder;
    std::string m_Previous;
};

// ---------------------------------------------------------------------------
// Without the runtime.

TEST_F(MonoBehaviourTest, ANewBehaviourHasNoScriptAndJoinsNoManager)
{
    Quelt::GameObject& go = Root("Plain");
    auto* behaviour =
        static_cast<MonoBehaviour*>(AddComponentWithRequirements(go, ClassID(MonoBehaviour), nullptr, nullptr));
    ASSERT_NE(behaviour, nullptr);
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    // No script has been set, so the type is -1 and there is neither an instance nor a method
    // table, although the component itself exists and counts as enabled.
    EXPECT_EQ(behaviour->GetScriptType(), -1);
    EXPECT_EQ(behaviour->GetMethodTable(), nullptr);
    EXPECT_TRUE(behaviour->GetUseGUILayout());
    EXPECT_EQ(behaviour->GetGUITargetDisplays(), 1);
    EXPECT_FALSE(behaviour->DidAwake());
    EXPECT_STREQ(behaviour->GetName(), "Plain");
    // On a game object the behaviour has no name of its own: setting it renames the object, and
    // reading it gives the object's name.
    behaviour->SetName("Renamed");
    EXPECT_STREQ(go.GetName(), "Renamed");
    EXPECT_EQ(behaviour->CalculateSupportedMessages(), 0u);
}

TEST_F(MonoBehaviourTest, ABehaviourWithoutGameObjectKeepsItsOwnName)
{
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    // With no game object to pass the name on to, the behaviour stores it itself, as a script
    // asset needs.
    behaviour->SetName("Settings");
    EXPECT_STREQ(behaviour->GetName(), "Settings");
    EXPECT_EQ(behaviour->GetBehaviourName(), "Settings");
}

TEST_F(MonoBehaviourTest, TheEnabledBindingThresholds)
{
    // The binding keeps no state, so a local one can be used without registering it with the
    // animation module.
    MonoBehaviourEnabledBinding binding;
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    const struct
    {
        // The rows lie on both sides of the threshold and exactly on it. 0.001f and -0.001f must
        // come out disabled, which would fail if a strict comparison became an inclusive one.
        float value;
        bool enabled;
    } cases[] = {{0.0005f, false}, {0.002f, true}, {-0.002f, true}, {0.001f, false}, {-0.001f, false}, {1.0f, true}};
    for (const auto& c : cases)
    {
        binding.SetFloatValue(*behaviour, c.value);
        EXPECT_EQ(behaviour->GetEnabled(), c.enabled) << c.value;
        // Reading back gives exactly 1 or 0 and not the number written: after 0.002 the value read
        // is 1.
        EXPECT_EQ(binding.GetFloatValue(*behaviour), c.enabled ? 1.0f : 0.0f);
    }
    EXPECT_TRUE(binding.GenerateBinding("m_Enabled", false));
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true));
    EXPECT_FALSE(binding.GenerateBinding("m_Name", false));
    EXPECT_EQ(binding.GetValueType(), 100001);
}

TEST_F(MonoBehaviourTest, TheEnabledBindingIsRegisteredOnlyWithAnAnimationModule)
{
    struct Animation : IAnimation
    {
        void RegisterGenericBinding(int classID, int type, void* binding) override
        {
            calls.push_back({classID, type, binding});
        }
        struct Call
        {
            int classID, type;
            void* binding;
        };
        std::vector<Call> calls;
    } animation;
    // Class start-up may already have registered a binding in this process. Without this call the
    // registration below could return early and the test would see an old pointer.
    UnregisterMonoBehaviourEnabledBinding();
    RegisterMonoBehaviourEnabledBinding();
    // With no module nothing is made, which also leaves the next attempt free to succeed.
    EXPECT_EQ(GetMonoBehaviourEnabledBinding(), nullptr);
    SetIAnimation(&animation);
    RegisterMonoBehaviourEnabledBinding();
    // The module is taken out before the first ASSERT. The fake is a local, and a failing ASSERT
    // would otherwise return with the engine still pointing at it.
    SetIAnimation(nullptr);
    ASSERT_EQ(animation.calls.size(), 1u);
    EXPECT_EQ(animation.calls[0].classID, 114);
    EXPECT_EQ(animation.calls[0].type, 24);
    // The module is handed the very object the getter returns, not a second one.
    EXPECT_EQ(animation.calls[0].binding, GetMonoBehaviourEnabledBinding());
    UnregisterMonoBehaviourEnabledBinding();
    EXPECT_EQ(GetMonoBehaviourEnabledBinding(), nullptr);
}

TEST_F(MonoBehaviourTest, FindScriptAssetForANullClassLogs)
{
    LogCapture log;
    EXPECT_EQ(FindScriptAssetForClass(nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Instance couldn't be created because type was null."));
}

// ---------------------------------------------------------------------------
// With the runtime: the life cycle.

// Each row: how the behaviour starts, what the test does, and the calls
// the script logs on the way.
TEST_F(MonoBehaviourTest, LifeCycleTable)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();

    {
        SCOPED_TRACE("added to an active game object");
        Quelt::GameObject& go = Root("A");
        MonoBehaviour* b = Add(go, "LifeCycle");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Journal(), "Awake,OnEnable");
        Frame();
        // Adding gave only Awake and OnEnable. Start waits for the first frame and comes ahead of
        // every per-frame call; the second frame below shows that it does not come again.
        EXPECT_EQ(Journal(), "Start,FixedUpdate,Update,LateUpdate");
        Frame();
        EXPECT_EQ(Journal(), "FixedUpdate,Update,LateUpdate");
        b->SetEnabled(false);
        EXPECT_EQ(Journal(), "OnDisable");
        Frame();
        EXPECT_EQ(Journal(), "");
        b->SetEnabled(true);
        EXPECT_EQ(Journal(), "OnEnable");
        DestroyObjectHighLevel(b);
        EXPECT_EQ(Journal(), "OnDisable,OnDestroy");
        Finish(go);
    }
    {
        SCOPED_TRACE("loaded disabled on an active game object");
        Quelt::GameObject& go = Root("B");
        // Awake depends on the game object being active, OnEnable on the behaviour being enabled
        // as well. Here only the first holds, so Start also waits until the behaviour is enabled
        // and a frame has passed.
        MonoBehaviour& b = Loaded(go, "LifeCycle", false);
        EXPECT_EQ(Journal(), "Awake");
        Frame();
        EXPECT_EQ(Journal(), "");
        b.SetEnabled(true);
        EXPECT_EQ(Journal(), "OnEnable");
        Frame();
        EXPECT_EQ(Journal(), "Start,FixedUpdate,Update,LateUpdate");
        Finish(go);
    }
    {
        SCOPED_TRACE("loaded on an inactive game object");
        Quelt::GameObject& go = Root("C", false);
        MonoBehaviour& b = Loaded(go, "LifeCycle", true);
        EXPECT_EQ(Journal(), "");
        Frame();
        EXPECT_EQ(Journal(), "");
        // Activation makes up for the awakening that loading left out: both calls come now, in the
        // usual order, with no frame in between.
        go.SetSelfActive(true);
        EXPECT_EQ(Journal(), "Awake,OnEnable");
        EXPECT_TRUE(b.DidAwake());
        Finish(go);
    }
    {
        SCOPED_TRACE("never awake: no OnDisable, no OnDestroy");
        Quelt::GameObject& go = Root("D", false);
        MonoBehaviour& b = Loaded(go, "LifeCycle", true);
        // OnDisable and OnDestroy answer an earlier Awake. This behaviour never had one, so its
        // destruction is silent.
        DestroyObjectHighLevel(&b);
        EXPECT_EQ(Journal(), "");
        Finish(go);
    }
    {
        SCOPED_TRACE("Start without Update comes from the delayed call, once");
        Quelt::GameObject& go = Root("E");
        MonoBehaviour* b = Add(go, "StartOnly");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Journal(), "");
        // StartOnly has no per-frame method whose tick could bring Start, so a delayed call does.
        // Disabling before that call is due must cancel it, and enabling must schedule a new one.
        b->SetEnabled(false);
        Frame();
        EXPECT_EQ(Journal(), "") << "disabling cancels the pending start";
        b->SetEnabled(true);
        Frame();
        EXPECT_EQ(Journal(), "Start");
        // Switching off and on after Start has run tries to schedule it again; the empty journal
        // after the next frame shows that this has no effect.
        b->SetEnabled(false);
        b->SetEnabled(true);
        Frame();
        EXPECT_EQ(Journal(), "") << "Start runs at most once";
        Finish(go);
    }
    {
        SCOPED_TRACE("an Awake that throws leaves the behaviour disabled");
        Quelt::GameObject& go = Root("F");
        // The capture has to stand before Add, because the exception is thrown and logged while
        // the component is being added.
        LogCapture log;
        MonoBehaviour* b = Add(go, "ThrowInAwake");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Journal(), "Awake");
        // Add still returns the component; only its flag is cleared, and so the frame that follows
        // calls nothing on it.
        EXPECT_FALSE(b->GetEnabled());
        EXPECT_TRUE(log.Contains("awake failed"));
        Frame();
        EXPECT_EQ(Journal(), "");
    }
}

// The per-frame calls go through the class's native entries where the
// runtime has them; a frame of plain, throwing, self-destroying and
// value-returning behaviours gives the same calls, in the same order, and
// the same log through either path.
TEST_F(MonoBehaviourTest, PerFrameCallsGiveTheSameCallsAndLogsThroughEitherPath)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    struct Run
    {
        std::string calls;
        std::vector<std::string> log;
    };
    // Builds the same scene afresh for each run and changes only the way the calls are made, so
    // any difference in the results comes from the thunks.
    auto play = [&](bool thunks)
    {
        Scripting::SetNoArgumentThunksEnabled(thunks);
        Run run;
        Quelt::GameObject& go = Root("Frame");
        // The script that destroys itself stands in the middle, with others before and after it.
        // If its removal upset the walk over the list, the update of D or E would be missing or
        // doubled.
        const char* scripts[] = {"NamedUpdate", "ThrowInUpdate", "DestroyInUpdate", "ValueUpdate", "NamedUpdate"};
        std::vector<std::pair<std::string, std::string>> names;
        for (size_t i = 0; i < sizeof(scripts) / sizeof(scripts[0]); ++i)
        {
            MonoBehaviour* b = Add(go, scripts[i]);
            EXPECT_NE(b, nullptr) << scripts[i];
            if (b == nullptr)
                continue;
            // Position gives the letter: index 0 is A, index 4 is E. The two NamedUpdate
            // behaviours are told apart only by it.
            names.emplace_back(std::to_string(b->GetInstanceID()), std::string(1, char('A' + i)));
            // A method with a result has no entry of the parameterless kind.
            const bool valued = std::string(scripts[i]) == "ValueUpdate";
            // The entry is expected in both runs, also with thunks switched off. The switch
            // therefore governs its use and not whether the cache has it.
            EXPECT_EQ(b->GetScriptCache()->GetCallThunk(kUpdate) != nullptr, !valued) << scripts[i];
        }
        // Drops what adding the behaviours logged, so the two frames are compared on their own.
        Journal();
        LogCapture log;
        Frame();
        Frame();
        // Each ID found in the text is replaced by its letter until none is left. A letter
        // contains no digits, so the search cannot find its own replacement and must end.
        run.calls = Journal();
        // Instance IDs differ from run to run; the behaviours' letters do not.
        for (const auto& name : names)
            for (size_t at = run.calls.find(name.first); at != std::string::npos; at = run.calls.find(name.first))
                run.calls.replace(at, name.first.size(), name.second);
        // Severity and text are stored together and in order, so an exception logged at another
        // level or at another moment also counts as a difference.
        for (const LogCapture::Entry& entry : log.Entries())
            run.log.push_back(std::to_string(int(entry.type)) + " " + entry.text);
        Finish(go);
        // The switch belongs to the process and not to the fixture, so each run turns thunks on
        // again for whatever comes next.
        Scripting::SetNoArgumentThunksEnabled(true);
        return run;
    };
    const Run invoked = play(false);
    const Run thunked = play(true);
    // C updates once, destroys itself on the spot, and is absent from the late tick and from the
    // second frame. B throws but stays listed, and D and E still get their turn after both.
    EXPECT_EQ(invoked.calls,
              "FixedUpdate B,Update A,Update B,Update C,OnDisable C,OnDestroy C,Update D,Update E,"
              "LateUpdate A,LateUpdate D,LateUpdate E,"
              "FixedUpdate B,Update A,Update B,Update D,Update E,LateUpdate A,LateUpdate D,LateUpdate E");
    EXPECT_EQ(thunked.calls, invoked.calls);
    EXPECT_EQ(thunked.log, invoked.log);
    ASSERT_EQ(invoked.log.size(), 6u) << "two frames of three exceptions";
    EXPECT_NE(invoked.log[1].find("update failed"), std::string::npos) << invoked.log[1];
}

// A behaviour left in the update list while its game object is not active
// gets no Update, however its last call saw the game object.
TEST_F(MonoBehaviourTest, AListedBehaviourOfAnInactiveGameObjectGetsNoUpdate)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    struct Case
    {
        // Each case is a name with two functions. The lambdas capture nothing, which lets them
        // convert to plain function pointers, so all they need comes in as parameters.
        const char* name;
        // Makes the behaviour's game object inactive with the behaviour
        // still listed; undoes it.
        void (*leave)(MonoBehaviour& behaviour, Quelt::GameObject& go, Quelt::GameObject& inactive);
        void (*undo)(MonoBehaviour& behaviour, Quelt::GameObject& go);
    };
    const Case cases[] = {
        {"the game object is deactivated and the behaviour linked again",
         [](MonoBehaviour& behaviour, Quelt::GameObject& go, Quelt::GameObject&)
         {
             go.SetSelfActive(false);
             // Deactivation takes the behaviour off the list and this puts it back by hand, which
             // gives the state under test: listed, but with an inactive game object.
             behaviour.AddToManager();
         },
         [](MonoBehaviour& behaviour, Quelt::GameObject& go)
         {
             // The link made by hand goes first, so that activation finds the behaviour unlisted
             // and adds it as usual.
             behaviour.RemoveFromManager();
             go.SetSelfActive(true);
         }},
        {"the behaviour moves to an inactive game object",
         [](MonoBehaviour& behaviour, Quelt::GameObject&, Quelt::GameObject& inactive)
         { behaviour.SetGameObjectInternal(&inactive); },
         [](MonoBehaviour& behaviour, Quelt::GameObject& go) { behaviour.SetGameObjectInternal(&go); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quelt::GameObject& go = Root("Seen");
        Quelt::GameObject& inactive = Root("Inactive", false);
        MonoBehaviour* behaviour = Add(go, "NamedUpdate");
        ASSERT_NE(behaviour, nullptr);
        const std::string update = "Update " + std::to_string(behaviour->GetInstanceID());
        Journal();
        // Only the normal manager ticks, so the journal holds Update alone. After two ticks the
        // behaviour has been called with an active game object, and a remembered answer would
        // still say active when the case changes that.
        GetBehaviourManager().Tick();
        GetBehaviourManager().Tick();
        EXPECT_EQ(Journal(), update + "," + update);
        c.leave(*behaviour, go, inactive);
        GetBehaviourManager().Tick();
        EXPECT_EQ(Journal(), "");
        c.undo(*behaviour, go);
        // The undo has to bring the calls back, which shows that the behaviour was only passed
        // over and not dropped from its list for good.
        GetBehaviourManager().Tick();
        EXPECT_EQ(Journal(), update) << "active again";
        Finish(inactive);
        Finish(go);
    }
}

TEST_F(MonoBehaviourTest, TheConstructorRunsOnceWithTheInConstructorCountRaised)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    Quelt::GameObject& go = Root("Ctor");
    MonoBehaviour* b = Add(go, "ConstructorLogs");
    ASSERT_NE(b, nullptr);
    // A single entry means one managed object was constructed, with no spare one made while the
    // class was examined or the script bound.
    EXPECT_EQ(Journal(), "ctor");
    // The count is raised only while the constructor runs, so outside it zero must be read again.
    EXPECT_EQ(GetMonoBehaviourInConstructor(), 0);
    EXPECT_TRUE(b->IsInstanceAlive());
    // The link goes both ways: the behaviour knows its instance, and the instance leads back to
    // the same behaviour.
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(b->GetInstance()), b);

    // The same script again rebuilds nothing.
    b->SetScript(b->GetScript());
    EXPECT_EQ(Journal(), "");
}

TEST_F(MonoBehaviourTest, DestroyingInAwakeOrOnEnableStopsTheSequence)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    const struct
    {
        const char* script;
        const char* calls;
    } cases[] = {
        // Awake ran (it counts from its start), so the destruction gives
        // OnDisable and OnDestroy; OnEnable never comes.
        {"DestroyInAwake", "Awake,OnDisable,OnDestroy"},
        {"DestroyInOnEnable", "Awake,OnEnable,OnDisable,OnDestroy"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        Quelt::GameObject& go = Root(c.script);
        // The script destroyed its own component during the call, so the adding code has to notice
        // this and hand back null instead of a dead pointer.
        EXPECT_EQ(Add(go, c.script), nullptr) << "the component went away while it was added";
        EXPECT_EQ(Journal(), c.calls);
        EXPECT_EQ(go.GetComponentCount(), 1) << "only the transform is left";
        // One more frame shows that no manager or delayed call still holds the destroyed
        // behaviour.
        Frame();
        EXPECT_EQ(Journal(), "");
    }
}

TEST_F(MonoBehaviourTest, DestroyImmediateInOnDestroyIsRefused)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    Quelt::GameObject& go = Root("Twice");
    MonoBehaviour* b = Add(go, "DestroyAgainInOnDestroy");
    ASSERT_NE(b, nullptr);
    Journal();
    // The ID is read beforehand because b dangles once the destruction is done.
    const int id = b->GetInstanceID();
    LogCapture log;
    DestroyObjectHighLevel(b);
    // The nested request from inside OnDestroy is refused with a log, so OnDestroy appears once.
    // The outer destruction still finishes, as the dead ID below shows.
    EXPECT_EQ(Journal(), "OnDestroy");
    EXPECT_TRUE(log.Contains("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                             "OnDisable or OnDestroy."));
    EXPECT_FALSE(Alive(id));
}

TEST_F(MonoBehaviourTest, AScriptableObjectWakesWithoutGameObject)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    MonoScript* script = Script("Asset");
    MonoBehaviour* b = Make<MonoBehaviour>();
    b->SetScript(PPtr<MonoScript>(script));
    // The script class and the lack of a game object make it a scriptable object, which wakes with
    // no active state to wait for.
    EXPECT_TRUE(b->IsScriptableObjectLike());
    b->AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(Journal(), "Awake,OnEnable");
    EXPECT_TRUE(b->DisableScriptableObject());
    EXPECT_EQ(Journal(), "OnDisable");
    // Runs the farewell calls without destroying the object. OnDisable appears a second time,
    // after the one from DisableScriptableObject, and OnDestroy follows it.
    b->WillDestroyComponent();
    EXPECT_EQ(Journal(), "OnDisable,OnDestroy");
}

TEST_F(MonoBehaviourTest, AStateMachineBehaviourAssetGetsNoCallsButItsCloneDoes)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    MonoScript* script = Script("StateScript");
    MonoBehaviour* asset = Make<MonoBehaviour>();
    // Persistence is half of what makes this an asset, the script's class being the other half.
    // The clone below has the same script but is not persistent, and so it gets its calls.
    asset->SetIsPersistent(true);
    asset->SetScript(PPtr<MonoScript>(script));
    ASSERT_NE(asset->GetInstance(), nullptr);
    EXPECT_TRUE(asset->IsStateMachineBehaviourAsset());
    asset->AwakeFromLoad(kAwakeDefault);
    MessageData none;
    // Calling the handler directly goes past the message routing, so the silence must come from
    // the handler's own test for an asset. There is an instance, as asserted above, so that cannot
    // be the reason.
    MonoBehaviour::HandleMessage(asset, Quelt::GetMessageHandler().MessageNameToID("OnPreRender"), none);
    EXPECT_EQ(Journal(), "");
    EXPECT_FALSE(asset->DidAwake());
    asset->SetIsPersistent(false);

    MonoBehaviour* clone = Make<MonoBehaviour>();
    clone->CopyScriptFrom(*asset);
    EXPECT_FALSE(clone->IsStateMachineBehaviourAsset());
    EXPECT_TRUE(clone->IsScriptableObjectLike());
    clone->AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(Journal(), "Awake,OnEnable");
}

TEST_F(MonoBehaviourTest, UnusableScriptsLeaveAnInertBehaviour)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    {
        SCOPED_TRACE("abstract class");
        LogCapture log;
        MonoBehaviour* b = Make<MonoBehaviour>();
        // An abstract class cannot be instantiated. The behaviour logs this and stays without
        // instance and method table instead of failing.
        b->SetScriptClass(Class("AbstractBehaviour"));
        EXPECT_EQ(b->GetInstance(), nullptr);
        EXPECT_EQ(b->GetMethodTable(), nullptr);
        EXPECT_TRUE(
            log.Contains("The class named 'ScriptingTests.Behaviours.AbstractBehaviour' is abstract. The script "
                         "class can't be abstract!"));
    }
    {
        SCOPED_TRACE("a script reference naming a text asset");
        LogCapture log;
        TextAsset* text = Make<TextAsset>();
        Quelt::GameObject& go = Root("Missing");
        auto* b =
            static_cast<MonoBehaviour*>(AddComponentWithRequirements(go, ClassID(MonoBehaviour), nullptr, nullptr));
        ASSERT_NE(b, nullptr);
        // The ID is that of a live object, but a text asset is no script. The reference therefore
        // counts as missing, though something is there.
        b->SetScript(PPtr<MonoScript>(text->GetInstanceID()));
        EXPECT_EQ(b->GetInstance(), nullptr);
        b->SetScript(PPtr<MonoScript>(text->GetInstanceID()));
        EXPECT_TRUE(log.Contains("The referenced script on this Behaviour (Game Object 'Missing') is missing!"));
        Frame();
        // Switching the flag joins and leaves managers. With no instance this must pass without a
        // call and without creating one.
        b->SetEnabled(false);
        b->SetEnabled(true);
        EXPECT_EQ(b->GetInstance(), nullptr);
    }
}

TEST_F(MonoBehaviourTest, ResetIsCalledByName)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    Quelt::GameObject& go = Root("Reset");
    MonoBehaviour* b = Add(go, "Resettable");
    ASSERT_NE(b, nullptr);
    Journal();
    // The result tells whether a method of that name was found: Reset is run and gives true, while
    // an unknown name gives false and runs nothing.
    EXPECT_TRUE(b->TryCallMethod("Reset"));
    EXPECT_EQ(Journal(), "Reset");
    EXPECT_FALSE(b->TryCallMethod("NoSuchMethod"));
    EXPECT_TRUE(b->FindMethod("Reset").IsValid());
    EXPECT_FALSE(b->FindMethod("Missing").IsValid());
}

// ---------------------------------------------------------------------------
// Messages.

TEST_F(MonoBehaviourTest, MessagesReachDisabledBehavioursUnlessTheyAreRenderMessages)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    Quelt::GameObject& go = Root("Receiver");
    MonoBehaviour* b = Add(go, "MessageReceiver");
    ASSERT_NE(b, nullptr);
    Journal();

    // The data has no parameter type, so no collider travels with the message, and OnTriggerEnter
    // logs null in its place.
    MessageData none;
    go.SendMessageAny(kPreRender, none);
    go.SendMessageAny(kEnterTrigger, none);
    EXPECT_EQ(Journal(), "OnPreRender,OnTriggerEnter:null");

    b->SetEnabled(false);
    go.SendMessageAny(kPreRender, none);
    go.SendMessageAny(kEnterTrigger, none);
    // Of the same two messages only the render message is missing now. Its identifier asks for
    // disabled scripts to be skipped; the trigger message does not.
    EXPECT_EQ(Journal(), "OnTriggerEnter:null");

    // Collision stay (1) and animator IK (128).
    EXPECT_EQ(b->CalculateSupportedMessages(), 1u | 128u);
}

// Application-wide broadcasts skip the walk over the game objects when no
// script class has the message; a class that has it is still reached, and
// the count goes when its cache goes.
TEST_F(MonoBehaviourTest, BroadcastsReachScriptsWithTheMessageAndNoneWalkWithout)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    ASSERT_GE(kPlayerPause.messageID, 0);
    ASSERT_GE(kPlayerQuit.messageID, 0);
    Quelt::GameObject& plain = Root("Plain");
    ASSERT_NE(Add(plain, "LifeCycle"), nullptr);
    Journal();
    EXPECT_FALSE(ScriptCachesMayHandleMessage(kPlayerQuit.messageID)) << "no test script has OnApplicationQuit";
    // Earlier tests in this process may have left a receiver's cache.
    const bool pauseBefore = ScriptCachesMayHandleMessage(kPlayerPause.messageID);
    // A cache of a class with the method counts while it lives.
    MonoScriptCache* alone = CreateMonoScriptCache(Class("MessageReceiver"), nullptr);
    ASSERT_NE(alone, nullptr);
    EXPECT_TRUE(ScriptCachesMayHandleMessage(kPlayerPause.messageID));
    // Nothing else holds this cache, so the release ends it and its share in the count must go
    // too.
    alone->Release();
    // Compared with the earlier answer and not with false, since a receiver's cache from another
    // test may still be alive.
    EXPECT_EQ(ScriptCachesMayHandleMessage(kPlayerPause.messageID), pauseBefore);

    Quelt::GameObject& go = Root("Receiver");
    MonoBehaviour* receiver = Add(go, "MessageReceiver");
    ASSERT_NE(receiver, nullptr);
    Journal();
    EXPECT_TRUE(ScriptCachesMayHandleMessage(kPlayerPause.messageID));
    MessageData data;
    // The number 1 is marked as a bool, so it takes the Boolean branch of the argument conversion
    // and the script logs True.
    data.SetInt(1, kMessageParameterBool);
    Quelt::BroadcastMessageToActiveGameObjects(kPlayerPause, data);
    EXPECT_EQ(Journal(), "OnApplicationPause:True");
    MessageData none;
    // No cache has this method, so the broadcast can leave the scripts out; the receiver standing
    // ready logs nothing.
    Quelt::BroadcastMessageToActiveGameObjects(kPlayerQuit, none);
    EXPECT_EQ(Journal(), "");
    Finish(go);
    Finish(plain);
}

TEST_F(MonoBehaviourTest, AControllerHitOfAnUnrelatedClassIsNotDelivered)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    Quelt::GameObject& go = Root("Hit");
    MonoBehaviour* b = Add(go, "ControllerHitReceiver");
    ASSERT_NE(b, nullptr);
    Journal();
    LogCapture log;
    MessageData data;
    data.paramType = kMessageParameterControllerColliderHit;
    // A bare managed object of a class that does not match the method's parameter. The handler
    // compares the two classes and must give up before the method runs.
    data.managedArgument = Scripting::NewManagedObject(Class("LifeCycle"));
    go.SendMessageAny(kControllerColliderHit, data);
    EXPECT_EQ(Journal(), "");
    EXPECT_TRUE(log.Contains("OnControllerColliderHit couldn't be called because the expected parameter UnrelatedHit "
                             "doesn't match LifeCycle."));

    // Only the object's class changes; the same data and receiver now get through, so the refusal
    // came from the class alone.
    data.managedArgument = Scripting::NewManagedObject(Class("UnrelatedHit"));
    go.SendMessageAny(kControllerColliderHit, data);
    EXPECT_EQ(Journal(), "OnControllerColliderHit");
}

// ---------------------------------------------------------------------------
// The object model's script branches.

TEST_F(MonoBehaviourTest, AScriptsRequiredComponentIsAddedFirst)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    // Add makes the script asset only for the class it is given. The required class needs one as
    // well, so it is made here.
    Script("LifeCycle");
    Quelt::GameObject& go = Root("Needs");
    MonoBehaviour* b = Add(go, "NeedsLifeCycle");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Journal(), "Awake,OnEnable,NeedsLifeCycle.Awake");
    // The three are the transform at 0, the required LifeCycle at 1 and the requested script at 2.
    // The requirement is added and awake before its dependant, as the journal above shows.
    ASSERT_EQ(go.GetComponentCount(), 3);
    auto* first = static_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(1));
    EXPECT_EQ(first->GetScriptClass(), Class("LifeCycle"));
    EXPECT_EQ(go.GetComponentPtrAtIndex(2), b);

    // The requirement cannot go while its dependant stays.
    QueltStr error;
    EXPECT_FALSE(CheckComponentRemoval(*first, -1, error));
    EXPECT_EQ(error, "Can't remove LifeCycle (Script) because NeedsLifeCycle (Script) depends on it");

    // A second request finds the requirement met.
    ASSERT_NE(Add(go, "NeedsLifeCycle"), nullptr);
    // The count goes from 3 to 4: a second NeedsLifeCycle, but no second LifeCycle, since the one
    // in place serves both.
    EXPECT_EQ(go.GetComponentCount(), 4);
}

TEST_F(MonoBehaviourTest, AClassDisallowingASecondInstanceIsRefused)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    Quelt::GameObject& go = Root("Holder");
    ASSERT_NE(Add(go, "Single"), nullptr);
    QueltStr error;
    EXPECT_EQ(Add(go, "Single", &error), nullptr);
    EXPECT_EQ(error, "Can't add 'Single' to Holder because a 'Single' is already added to the game object!");
    // Emptied before each attempt, so that the comparison sees only the text of the next refusal.
    error.clear();
    // The rule is inherited: a derived class is refused while its base is there. The case below
    // takes the reverse order, where the base is refused because of the derived one and the text
    // names both.
    EXPECT_EQ(Add(go, "SingleDerived", &error), nullptr);
    EXPECT_EQ(error, "Can't add 'SingleDerived' to Holder because a 'Single' is already added to the game object!");

    Quelt::GameObject& other = Root("Other");
    ASSERT_NE(Add(other, "SingleDerived"), nullptr);
    error.clear();
    EXPECT_EQ(Add(other, "Single", &error), nullptr);
    EXPECT_EQ(error, "Can't add 'Single' to Other because a 'SingleDerived' is already added to the game object!\n"
                     "A GameObject can only contain one 'Single' component.");
}

TEST_F(MonoBehaviourTest, AddComponentByNameFindsScripts)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    // The look-up by name goes through the script assets, so one must exist for LifeCycle;
    // NoSuchScript has none and is refused.
    Script("LifeCycle");
    Quelt::GameObject& go = Root("ByName");
    QueltStr error;
    auto* b = static_cast<MonoBehaviour*>(AddComponentByName(go, "LifeCycle", &error));
    ASSERT_NE(b, nullptr) << error.c_str();
    EXPECT_EQ(b->GetScriptClass(), Class("LifeCycle"));
    EXPECT_EQ(Quelt::GetComponentDescription(*b), "LifeCycle (Script)");
    EXPECT_EQ(AddComponentByName(go, "NoSuchScript", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because class 'NoSuchScript' doesn't exist!");
}

TEST_F(MonoBehaviourTest, ACloneKeepsItsScript)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    Quelt::GameObject& go = Root("Original");
    MonoBehaviour* b = Add(go, "LifeCycle");
    ASSERT_NE(b, nullptr);
    Journal();
    Object* cloned = CloneObjectAndRename(go);
    ASSERT_NE(cloned, nullptr);
    auto& copy = *static_cast<Quelt::GameObject*>(cloned);
    // The copy was not made by Root, so its ID is entered by hand for TearDown to destroy it.
    m_Roots.push_back(copy.GetInstanceID());
    auto* clone = static_cast<MonoBehaviour*>(copy.QueryComponentExactTypeImplementation(ClassID(MonoBehaviour)));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, b);
    EXPECT_EQ(clone->GetScriptClass(), Class("LifeCycle"));
    EXPECT_EQ(clone->GetScript(), b->GetScript());
    // The script asset is shared but the managed instance is not, or the two behaviours would
    // change each other's fields.
    EXPECT_NE(clone->GetInstance(), b->GetInstance());
    EXPECT_TRUE(clone->IsInstanceAlive());
    EXPECT_EQ(Journal(), "Awake,OnEnable");
}
// ---------------------------------------------------------------------------
// Engine hooks, with fake modules behind them.

TEST_F(MonoBehaviourTest, AMessageReturningAnEnumeratorStartsACoroutine)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    // The hook is a lambda without captures, so it can reach only static storage. That outlives
    // the test, hence the clearing before use in case the test is repeated.
    static std::vector<std::string> started;
    started.clear();
    MonoBehaviourCoroutineHooks hooks;
    hooks.startCoroutineFromEnumerator =
        [](MonoBehaviour&, ScriptingObjectPtr enumerator, const ScriptingMethodMono& method)
    { started.push_back(enumerator ? Scripting::GetMethodName(method) : "null"); };
    SetMonoBehaviourCoroutineHooks(hooks);
    Quelt::GameObject& go = Root("Focus");
    ASSERT_NE(Add(go, "MessageReceiver"), nullptr);
    MessageData data;
    data.SetInt(1, kMessageParameterBool);
    go.SendMessageAny(kPlayerFocus, data);
    // Empty hooks go back in before the check, so later tests cannot reach the lambda.
    SetMonoBehaviourCoroutineHooks(MonoBehaviourCoroutineHooks());
    EXPECT_EQ(started, std::vector<std::string>{"OnApplicationFocus"});
}

TEST_F(MonoBehaviourTest, TheAudioFilterFollowsTheBehavioursManagerMembership)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    struct Audio : IAudio
    {
        void* CreateScriptFilter(Object&) override { return &filter; }
        // Adds 1 only if the pointer that comes back is the one CreateScriptFilter gave out, so
        // the count checks the identity of the filter as well as the number of calls.
        void DestroyScriptFilter(void* f) override { destroyed += f == &filter; }
        void* GetOrCreateFilterDSP(void*) override { return &dsp; }
        void* GetFilterDSP(void*) override { return &dsp; }
        void SetFilterBypass(void*, bool bypass) override { bypasses.push_back(bypass); }
        int filter = 0, dsp = 0, destroyed = 0;
        std::vector<bool> bypasses;
    } audio;
    SetIAudio(&audio);
    Quelt::GameObject& go = Root("Filter");
    MonoBehaviour* b = Add(go, "AudioFilterUser");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetAudioFilterDSP(), &audio.dsp);
    b->SetEnabled(false);
    b->SetEnabled(true);
    // Adding turns bypass off, disabling turns it on, enabling turns it off again. The filter is
    // kept over the pause and only muted.
    EXPECT_EQ(audio.bypasses, (std::vector<bool>{false, true, false}));
    Quelt::GameObject& plain = Root("NoFilter");
    MonoBehaviour* other = Add(plain, "LifeCycle");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetOrCreateAudioFilterDSP(), nullptr) << "no OnAudioFilterRead, no filter";
    DestroyObjectHighLevel(b);
    // The filter lives until its behaviour is destroyed, and then goes exactly once; disabling
    // alone did not end it.
    EXPECT_EQ(audio.destroyed, 1);
    SetIAudio(nullptr);
}

TEST_F(MonoBehaviourTest, OnGUIRegistersWithTheGUIModuleOrSaysItIsStripped)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    struct GUI : IIMGUI
    {
        // The value only has to differ from the default of 1, so that reading 6 below proves the
        // behaviour took it from the module.
        int GetGUITargetAttributeValue(MonoClass*) override { return 6; }
        void AddGUIScript(ListNode<MonoBehaviour>& node) override { list.push_back(node); }
        bool DoScriptGUI(int display, GUIControlIDList* state, int, int, MonoMethod* onGUI, int id) override
        {
            displays.push_back(display);
            // Resolves the script from the instance ID it was given and calls OnGUI itself, as a
            // module would, so the test also covers the ID and the method that DoGUI passes on.
            // The result is true only if a GUI state came too.
            MonoBehaviour* script = static_cast<MonoBehaviour*>(Object::IDToPointer(id));
            if (script == nullptr)
                return false;
            ScriptingMethodCall call(Scripting::MakeScriptingMethod(onGUI));
            call.SetTarget(script->GetInstance());
            call.Call();
            return state != nullptr;
        }
        List<ListNode<MonoBehaviour>> list;
        std::vector<int> displays;
    } gui;
    SetIIMGUI(&gui);
    Quelt::GameObject& go = Root("GUI");
    MonoBehaviour* b = Add(go, "GUIUser");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetGUITargetDisplays(), 6);
    EXPECT_TRUE(b->GetGUINode().IsInList());
    EXPECT_TRUE(b->DoGUI(0, 0, 2));
    EXPECT_EQ(Journal(), "OnGUI");
    b->SetEnabled(false);
    // Disabling takes the node off the module's list. This has to happen before the fake goes
    // away, because the list belongs to it.
    EXPECT_FALSE(b->GetGUINode().IsInList());
    SetIIMGUI(nullptr);
    // With the module gone, enabling has no list to join. The node stays out, and DoGUI returns
    // false although the script does have OnGUI.
    b->SetEnabled(true);
    EXPECT_FALSE(b->GetGUINode().IsInList());
    EXPECT_FALSE(b->DoGUI(0, 0, 2)) << "without the module nothing runs";
}

TEST_F(MonoBehaviourTest, AnImageEffectJoinsTheCameraOfItsGameObjectWhenEnabled)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    static std::vector<ImageFilter> added, removed;
    static Object* camera;
    added.clear();
    removed.clear();
    camera = nullptr;
    MonoBehaviourRenderHooks hooks;
    // The look-up answers with whatever the static holds, so the test can make a camera appear at
    // a chosen moment.
    hooks.findCamera = [](Quelt::GameObject&) { return camera; };
    hooks.addImageFilter = [](Object&, const ImageFilter& filter) { added.push_back(filter); };
    hooks.removeImageFilter = [](Object&, const ImageFilter& filter) { removed.push_back(filter); };
    SetMonoBehaviourRenderHooks(hooks);

    Quelt::GameObject& go = Root("Effect");
    MonoBehaviour* b = Add(go, "ImageEffect");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(added.empty()) << "no camera, no filter";
    // Any object can stand for the camera here, as the hooks only pass it along and never use it
    // as one.
    camera = &go;
    Frame();
    EXPECT_TRUE(added.empty()) << "a camera added later waits for the next enable";
    b->SetEnabled(false);
    b->SetEnabled(true);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].behaviour, b);
    EXPECT_TRUE(added[0].afterOpaque);
    EXPECT_FALSE(added[0].transformsToLDR);
    // Disabling asks for a removal as soon as there is a camera, even though no filter had been
    // added by then. The request carries no flags, so afterOpaque is false although the effect
    // itself is marked so.
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_FALSE(removed[0].afterOpaque);
    Journal();
    // Calls the stored function as the renderer would, which checks that the callback and the
    // behaviour kept with it fit together.
    added[0].callback(b, nullptr, nullptr);
    EXPECT_EQ(Journal(), "OnRenderImage:null");
    SetMonoBehaviourRenderHooks(MonoBehaviourRenderHooks());
}

TEST_F(MonoBehaviourTest, TheManagedCameraEventsHandOnTheirCamera)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    Quelt::GameObject& go = Root("Eye");
    Object* camera = AddComponentWithRequirements(go, ClassID(Camera), nullptr, nullptr);
    ASSERT_NE(camera, nullptr);
    MonoBehaviour* watcher = Add(go, "CameraWatcher");
    ASSERT_NE(watcher, nullptr);
    Journal();
    // The watching scripts log the ID of the camera they are handed, so each expected text proves
    // which camera arrived and not just that the event fired.
    const std::string id = std::to_string(camera->GetInstanceID());
    const struct
    {
        CameraScriptEvent event;
        std::string expected;
    } cases[] = {
        {kCameraFireOnPreCull, "onPreCull:" + id},
        {kCameraFireOnPreRender, "onPreRender:" + id},
        {kCameraFireOnPostRender, "onPostRender:" + id},
    };
    for (const auto& c : cases)
    {
        FireCameraScriptEvent(c.event, *static_cast<Camera*>(camera));
        EXPECT_EQ(Journal(), c.expected);
    }
    // The watcher gives up its subscriptions when it is disabled, so the event then reaches no
    // one.
    watcher->SetEnabled(false);
    FireCameraScriptEvent(kCameraFireOnPreCull, *static_cast<Camera*>(camera));
    EXPECT_EQ(Journal(), "") << "nobody listens";
}

TEST_F(MonoBehaviourTest, OnRenderObjectBehavioursJoinTheFrontOfTheRenderManagersList)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    Quelt::GameObject& go = Root("Render");
    MonoBehaviour* first = Add(go, "RenderObjectUser");
    MonoBehaviour* second = Add(go, "RenderObjectUser");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->GetRenderObjectNode().IsInList());
    // The later behaviour stands directly in front of the earlier one. The journal cannot show
    // this, as both log the same text.
    EXPECT_EQ(second->GetRenderObjectNode().GetNext(), &first->GetRenderObjectNode()) << "the later one in front";
    Journal();
    GetRenderManager().InvokeOnRenderObject();
    EXPECT_EQ(Journal(), "OnRenderObject,OnRenderObject");
    // Both behaviours are still enabled; the inactive game object alone keeps them from being
    // called.
    go.Deactivate(Quelt::kPlainDeactivate);
    GetRenderManager().InvokeOnRenderObject();
    EXPECT_EQ(Journal(), "") << "an inactive game object leaves the list";
    first->SetEnabled(false);
    second->SetEnabled(false);
    EXPECT_FALSE(first->GetRenderObjectNode().IsInList());
    EXPECT_FALSE(second->GetRenderObjectNode().IsInList());
}

// ---------------------------------------------------------------------------
// The scripting manager's script-behaviour operations.

TEST_F(MonoBehaviourTest, ScriptableObjectsFromTypeNameAndNew)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    Script("Asset");
    Script("LifeCycle");
    auto behaviourOf = [](ScriptingObjectPtr instance)
    { return static_cast<MonoBehaviour*>(Scripting::GetCachedPtrFromScriptingWrapper(instance)); };

    ScriptingObjectPtr fromType =
        Scripting::CreateScriptableObjectFromType(Scripting::TypeObjectForClass(Class("Asset")));
    ASSERT_NE(fromType, nullptr);
    // Created by the scripting manager and not by the fixture, so it is entered here for TearDown
    // to destroy.
    m_Objects.push_back(behaviourOf(fromType));
    EXPECT_EQ(Journal(), "Awake,OnEnable");
    EXPECT_EQ(Scripting::CreateScriptableObjectFromType(nullptr), nullptr);

    ScriptingObjectPtr byName = Scripting::CreateScriptableObjectByName("Asset");
    ASSERT_NE(byName, nullptr);
    m_Objects.push_back(behaviourOf(byName));
    EXPECT_EQ(behaviourOf(byName)->GetScriptType(), kScriptTypeScriptableObjectDerived);
    Journal();

    const struct
    {
        const char* name;
        const char* text;
    } refused[] = {
        {"NoSuchScript", "Instance of NoSuchScript couldn't be created because there is no script with that name."},
        {"LifeCycle", "Instance of LifeCycle couldn't be created. The the script class needs to derive from "
                      "ScriptableObject."},
    };
    for (const auto& r : refused)
    {
        LogCapture log;
        EXPECT_EQ(Scripting::CreateScriptableObjectByName(r.name), nullptr);
        EXPECT_TRUE(log.Contains(r.text)) << r.name;
    }

    LogCapture log;
    // Makes the managed object alone, as a plain new in a script does. The next call supplies the
    // engine object it lacks and logs that CreateInstance should have been used.
    ScriptingObjectPtr made = Scripting::NewManagedObject(Class("Asset"));
    Scripting::CreateScriptableObjectForInstance(made);
    MonoBehaviour* engineObject = behaviourOf(made);
    ASSERT_NE(engineObject, nullptr);
    m_Objects.push_back(engineObject);
    EXPECT_EQ(engineObject->GetInstance(), made);
    EXPECT_TRUE(log.Contains("ScriptingTests.Behaviours.Asset must be instantiated using the "
                             "ScriptableObject.CreateInstance method instead of new Asset."));
    log.Clear();
    // The instance already has its engine object, so the second call makes nothing and logs
    // nothing.
    Scripting::CreateScriptableObjectForInstance(made);
    EXPECT_EQ(log.Count(), 0u) << "an instance with an engine object is left alone";

    // Scriptable objects count as active in scene searches; behaviours
    // without instance have no wrapper.
    ScriptingArrayPtr found = FindAllObjectsOfType(Scripting::TypeObjectForClass(Class("Asset")), 1);
    // The three are the object made from the type, the one made by name and the one completed
    // after new. All are found although none has a game object that could be active.
    EXPECT_EQ(Scripting::GetArrayLengthSafe(found), 3);
    MonoBehaviour* bare = Make<MonoBehaviour>();
    EXPECT_EQ(Scripting::ScriptingWrapperFor(bare), nullptr);
}

TEST_F(MonoBehaviourTest, BehavioursLeaveTheirManagersOnRequest)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    Quelt::GameObject& go = Root("Leaving");
    MonoBehaviour* b = Add(go, "LifeCycle");
    ASSERT_NE(b, nullptr);
    MonoScript* asset = Script("Asset");
    MonoBehaviour* scriptable = Make<MonoBehaviour>();
    scriptable->SetScript(PPtr<MonoScript>(asset));
    scriptable->AwakeFromLoad(kAwakeDefault);
    Journal();
    dynamic_array<int> ids(kMemTempAlloc);
    // An ID of 0 names no object; it stands first so that a list with such an entry is seen to be
    // worked through to the end.
    ids.push_back(0);
    ids.push_back(b->GetInstanceID());
    ids.push_back(scriptable->GetInstanceID());
    m_Manager->RemoveBehavioursFromManager(ids);
    // One call comes from the component and one from the scriptable object, so both kinds are
    // switched off by the same request.
    EXPECT_EQ(Journal(), "OnDisable,OnDisable");
    Frame();
    EXPECT_EQ(Journal(), "");
}

TEST_F(MonoBehaviourTest, AReloadReleasesEveryBehavioursManagedSide)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    Quelt::GameObject& go = Root("Reloaded");
    MonoBehaviour* b = Add(go, "LifeCycle");
    ASSERT_NE(b, nullptr);
    // Kept in a local because the behaviour drops its own reference in the reload, and the old
    // wrapper is examined afterwards.
    ScriptingObjectPtr instance = b->GetInstance();
    ASSERT_NE(instance, nullptr);
    LogCapture log;
    m_Manager->ReloadAssembly();
    EXPECT_EQ(b->GetInstance(), nullptr);
    EXPECT_EQ(b->GetScriptCache(), nullptr);
    EXPECT_EQ(b->GetMethodTable(), nullptr);
    // The old wrapper must no longer lead to the behaviour, or managed code still holding it would
    // reach an object it has no claim on.
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(instance), nullptr);
    EXPECT_TRUE(log.Contains("Object::FindAnyObjectOfType<MonoBehaviour> ()"));
    // The behaviour has lost its instance and its methods but is still on its game object; the
    // frame must pass over it.
    Frame();
}

TEST_F(MonoBehaviourTest, ScriptClassQueriesAndExecutionOrderAnswerForBehaviours)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    Quelt::GameObject& go = Root("Queries");
    MonoBehaviour* b = Add(go, "LifeCycle");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Quelt::GetObjectDescription(b), "Queries (ScriptingTests.Behaviours.LifeCycle)");
    MonoScript* script = static_cast<MonoScript*>(Object::IDToPointer(b->GetScript().GetInstanceID()));
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(Quelt::QueryComponentByClassOrScript(go, ClassID(MonoBehaviour), script), b);
    // Set on the script asset and read through the behaviour, which shows that the load queue's
    // function finds its way from one to the other.
    script->SetExecutionOrder(-5);
    ASSERT_NE(AwakeFromLoadQueue::GetScriptExecutionOrderFunction(), nullptr);
    EXPECT_EQ(AwakeFromLoadQueue::GetScriptExecutionOrderFunction()(*b), -5);
}
} // namespace

namespace
{
// Hide flag 32 on every live object but the given ones, so that an unloading
// of unused assets can only take those.
void KeepEverythingBut(std::initializer_list<int> candidates)
{
    // Objects created after this call are not marked, so it comes last in a test's preparations.
    // The bit is added to the flags already set, which leaves the other bits as they were.
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(ClassID(Object), ids, false);
    for (int id : ids)
        if (std::find(candidates.begin(), candidates.end(), id) == candidates.end())
            Object::IDToPointer(id)->SetHideFlags(Object::IDToPointer(id)->GetHideFlags() | 32);
}

// Captures the standard output of the unloading and discards it, so it does not clutter the test's
// own; nothing is checked from it.
void CollectUnusedAssetsQuietly(bool includeScripting)
{
    testing::internal::CaptureStdout();
    CollectUnusedAssets(includeScripting);
    testing::internal::GetCapturedStdout();
}
} // namespace

// The unloading of unused assets with the managed heap taking part: a script
// object nothing keeps gets OnDisable before it goes; one that a managed
// static holds stays while scripting takes part, and only then.
TEST_F(MonoBehaviourTest, UnloadingUnusedAssetsDisablesLooseScriptObjectsAndKeepsThoseAStaticHolds)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    MonoScript* script = Script("Asset");
    auto makeAsset = [script]
    {
        // Produced directly and not entered in m_Objects, because the unloading is meant to
        // destroy these and TearDown must not do so a second time.
        MonoBehaviour* b = static_cast<MonoBehaviour*>(
            Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
        b->SetScript(PPtr<MonoScript>(script));
        b->AwakeFromLoad(kAwakeDefault);
        return b;
    };
    MonoBehaviour* loose = makeAsset();
    MonoBehaviour* held = makeAsset();
    // Either pointer may be dead after an unloading, so only the IDs are used from then on.
    const int looseID = loose->GetInstanceID(), heldID = held->GetInstanceID();
    {
        ScriptingMethodInvoker hold(Scripting::FindMethodByName(Class("StaticHolder"), "Hold", 1));
        // Hands the instance to a managed static. From here on the managed heap keeps this object,
        // while nothing keeps the loose one.
        hold.Arguments().AddObject(held->GetInstance());
        ScriptingExceptionPtr exception = nullptr;
        hold.Invoke(&exception);
        ASSERT_EQ(exception, nullptr);
    }
    KeepEverythingBut({looseID, heldID});
    Journal();

    CollectUnusedAssetsQuietly(true);
    // Exactly one OnDisable is logged, which belongs to the loose object; the held one was neither
    // called nor destroyed.
    EXPECT_EQ(Journal(), "OnDisable");
    EXPECT_FALSE(Alive(looseID));
    EXPECT_TRUE(Alive(heldID));

    // With scripting left out the managed static no longer counts as a user, so the held object
    // goes the same way, and is disabled first as well.
    CollectUnusedAssetsQuietly(false);
    EXPECT_EQ(Journal(), "OnDisable");
    EXPECT_FALSE(Alive(heldID));
}

// A coroutine waiting to resume keeps what its enumerator holds.
TEST_F(MonoBehaviourTest, UnloadingUnusedAssetsKeepsWhatAPendingCoroutineHolds)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    MonoScript* script = Script("Asset");
    MonoBehaviour* asset =
        static_cast<MonoBehaviour*>(Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
    asset->SetScript(PPtr<MonoScript>(script));
    const int assetID = asset->GetInstanceID();
    Quelt::GameObject& go = Root("Waiter");
    MonoBehaviour* waiting = Add(go, "Waiting");
    ASSERT_NE(waiting, nullptr);
    // The instance is the coroutine's argument, so its enumerator holds it while it waits. No
    // frame is played afterwards, which leaves the coroutine pending.
    ASSERT_NE(waiting->StartCoroutineByName("Keep", asset->GetInstance()), nullptr);
    KeepEverythingBut({assetID});

    CollectUnusedAssetsQuietly(true);
    EXPECT_TRUE(Alive(assetID));
    CollectUnusedAssetsQuietly(false);
    // The coroutine is still waiting, but the managed side no longer takes part, so what it holds
    // does not save the asset.
    EXPECT_FALSE(Alive(assetID));
}

// A bundle's typed lookups ask the runtime for the class of each asset's
// wrapper: a script object is found by its own class and by a base class,
// not by an unrelated one.
TEST_F(MonoBehaviourTest, BundleLookupsCompareTheWrappersClassWithTheRequestedType)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    MonoScript* script = Script("Asset");
    MonoBehaviour* asset = Make<MonoBehaviour>();
    asset->SetScript(PPtr<MonoScript>(script));
    AssetBundle* bundle = Make<AssetBundle>();
    AssetInfo info;
    info.asset = PPtr<Object>(asset->GetInstanceID());
    // The entry is stored under its full path, and the look-ups below find it by the bare file
    // name without folder or extension.
    bundle->AddContainerEntry("assets/asset.asset", info);

    EXPECT_EQ(bundle->LoadAssetByName("asset", Scripting::TypeObjectForClass(Class("Asset"))), asset);
    // Class ID 0 is the base class of all engine objects, so a request for it accepts the script
    // object too.
    EXPECT_EQ(bundle->LoadAssetByName("asset", Scripting::TypeObjectForClass(Scripting::ClassForClassID(0))), asset);
    EXPECT_EQ(bundle->LoadAssetByName("asset", Scripting::TypeObjectForClass(Class("Resettable"))), nullptr);
    // Without a type there is nothing to compare the wrapper's class with, so the look-up gives
    // null even though the name fits.
    EXPECT_EQ(bundle->LoadAssetByName("asset", nullptr), nullptr);
}
