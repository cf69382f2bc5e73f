// State machine behaviours in the managed runtime: instances made from a
// controller's list, the messages in both argument forms, shared instances,
// disabled and raising behaviours, and a behaviour that deletes the playable
// in the middle of a message.
#include "Runtime/Animation/Clips/AnimationUpdateLists.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Controller/ControllerConstantForTests.h"
#include "Runtime/Animator/Controller/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Animator/Playables/StateMachineBehaviourSender.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using animator::StateKey;
using animator::StateMachineBehaviourVectorDescription;
using animator::StateRange;

// What the controller playable keeps for its behaviours, over a controller.
class StateBehaviourHostForTests final : public ControllerBehaviourHost
{
public:
    // Makes the instances from the controller's list as a controller playable would: clones or
    // shared assets, in the order of the list. The owner may be null and is what the longer method
    // forms receive.
    StateBehaviourHostForTests(AnimatorController& controller, Playable* owner) : m_Controller(&controller)
    {
        CreateStateMachineBehaviours(&controller, nullptr, owner, m_Instances, m_Sender);
    }
    ~StateBehaviourHostForTests() { DestroyStateMachineBehaviours(m_Instances, m_Sender); }

    // The controller is held by PPtr and resolved on each question, so a destroyed controller
    // makes the host uninitialized and its table null.
    bool IsInitialized() const override { return m_Controller.Get() != nullptr; }
    bool HasBehaviours() const override { return !m_Instances.empty(); }
    const StateMachineBehaviourInstances& GetBehaviours() const override { return m_Instances; }
    const StateMachineBehaviourVectorDescription* GetBehaviourTable() const override
    {
        AnimatorController* controller = m_Controller.Get();
        return controller != nullptr ? &controller->GetBehaviourVectorDescription() : nullptr;
    }

    StateMachineBehaviourSender& Sender() { return m_Sender; }
    std::vector<int32_t> Instances() const { return std::vector<int32_t>(m_Instances.begin(), m_Instances.end()); }

private:
    PPtr<AnimatorController> m_Controller;
    StateMachineBehaviourInstances m_Instances = StateMachineBehaviourInstances(kMemDynamicArray);
    // The sender is given this host and gets at the instances and the table through its interface,
    // so it must not be used once the host is gone.
    StateMachineBehaviourSender m_Sender{this};
};

// The host a DeletingState deletes.
StateBehaviourHostForTests* gStateHostToDelete = nullptr;

// Called by the DeletingState script from inside its message. The pointer is cleared so that
// TearDown does not delete the host again and the test can see that the call was made.
void DeletePlayableForTests()
{
    delete gStateHostToDelete;
    gStateHostToDelete = nullptr;
}

// Sets up script assets, controllers that list them, and hosts that stand in for controller
// playables. The scripts write what they receive to a trace, and Trace() returns what was added
// since it was last read.
class StateMachineBehaviourMonoTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        // The seven message slots must be known before any script cache.
        InitializeAnimationModuleLists();
        ScriptBehaviourTest::SetUp();
        // The steps below need the scripting runtime, so they are left out when the base set-up
        // did not get it ready.
        if (!m_Ready)
            return;
        AnimatorController::InitializeClass();
        Scripting::RegisterInternalCall("ScriptingTests.StateMachineTestHooks::DeletePlayable",
                                        reinterpret_cast<const void*>(&DeletePlayableForTests));
    }
    void TearDown() override
    {
        // The hosts destroy their clones, which needs the object model and the runtime, so they go
        // before the base class is torn down.
        m_Hosts.clear();
        // Does nothing after a test whose script deleted the host; it frees a host that was left
        // because the message never arrived.
        delete gStateHostToDelete;
        gStateHostToDelete = nullptr;
        if (m_Ready)
            GetDirectorManager().ReleaseAllPlayables();
        ScriptBehaviourTest::TearDown();
        CleanupAnimationModuleLists();
    }

    // A behaviour asset of a test script, as a controller stores it.
    MonoBehaviour& Asset(const char* className, const char* tag = nullptr)
    {
        MonoBehaviour* behaviour = Make<MonoBehaviour>();
        EXPECT_NE(behaviour, nullptr);
        behaviour->SetName(className);
        // The script class has to be known before the object is awakened, as the managed instance
        // checked below is of that class.
        behaviour->SetScriptClass(TestClass(className));
        ResetAndAwakeObject(*behaviour, true);
        EXPECT_NE(behaviour->GetInstance(), nullptr) << className;
        // The tag is a field of the asset, and clones carry it along. It becomes the prefix in the
        // trace that tells two behaviours of one class apart.
        if (tag != nullptr)
            SetTag(*behaviour, tag);
        return *behaviour;
    }
    // The list in order; each key gets the positions given.
    AnimatorController& Controller(std::vector<MonoBehaviour*> entries,
                                   std::vector<std::pair<StateKey, std::vector<uint32_t>>> keys)
    {
        StateMachineBehaviourVector behaviours;
        // Null entries are kept as empty references, so the positions that the keys use stay those
        // of the list.
        for (MonoBehaviour* b : entries)
            behaviours.push_back(PPtr<MonoBehaviour>(b));
        StateMachineBehaviourVectorDescription table;
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [key, positions] : keys)
        {
            // The start is the size of the index list before this key's positions are added. Keys
            // {5, 0} with {0, 1} and {6, 0} with {0} give the indices 0, 1, 0 and the ranges (0,
            // 2) and (2, 1).
            table.m_StateMachineBehaviourRanges.push_back(
                {key, StateRange{uint32_t(table.m_StateMachineBehaviourIndices.size()), uint32_t(positions.size())}});
            for (uint32_t p : positions)
                table.m_StateMachineBehaviourIndices.push_back(p);
        }
        AnimationBlobAllocator allocator;
        AnimatorController* controller = Make<AnimatorController>();
        // What the sample controller holds does not matter to these tests: they send messages by
        // key and never step its state machine.
        controller->SetAsset(ControllerTesting::MakeSampleController(allocator), AnimatorController::TOSMap(),
                             AnimationClipVector(), behaviours, table);
        return *controller;
    }
    StateBehaviourHostForTests& Host(AnimatorController& controller, Playable* owner = nullptr)
    {
        // Hosts are allocated one by one, so the returned reference stays valid when the vector
        // grows or another host is erased.
        m_Hosts.push_back(std::make_unique<StateBehaviourHostForTests>(controller, owner));
        return *m_Hosts.back();
    }
    // An engine playable whose managed object is a controller playable.
    Playable* ManagedOwner()
    {
        ScriptingClassPtr klass = Scripting::LookupClass("QueltEngine.dll", "QueltEngine.Experimental.Director",
                                                         "AnimatorControllerPlayable");
        EXPECT_NE(klass, nullptr);
        return QUELT_NEW(Playable, kMemDirector)(Scripting::NewManagedObject(klass));
    }
    static MonoBehaviour* Resolve(int32_t id) { return dynamic_cast<MonoBehaviour*>(Object::IDToPointer(id)); }
    // Fixed values that show up again in the trace: Info(4660) sent on layer 1 is written as
    // 1:4660:7:0.5:True, that is layer, full path, name, normalized time and loop.
    static AnimatorStateInfo Info(int32_t fullPath)
    {
        AnimatorStateInfo info;
        info.m_FullPath = fullPath;
        info.m_Name = 7;
        info.m_NormalizedTime = 0.5f;
        info.m_Loop = 1;
        return info;
    }

    std::vector<std::unique_ptr<StateBehaviourHostForTests>> m_Hosts;
};

TEST_F(StateMachineBehaviourMonoTest, ThreeAndFourParameterMethodsOfOneStateEachGetTheirForm)
{
    MonoBehaviour& three = Asset("ThreeArgumentState", "asset");
    MonoBehaviour& four = Asset("FourArgumentState");
    // One key leads to both positions, so a single message must reach both behaviours, in this
    // order and each in its own form.
    AnimatorController& controller = Controller({&three, &four}, {{StateKey{4660, 1}, {0, 1}}});
    StateBehaviourHostForTests& withOwner = Host(controller, ManagedOwner());
    StateBehaviourHostForTests& withoutOwner = Host(controller);

    EXPECT_TRUE(withOwner.Sender().SendStateMessage(Info(4660), 1, kOnStateEnterMessage));
    EXPECT_EQ(Trace(), "asset:enter:1:4660:7:0.5:True:none four:enter:1:4660:playable")
        << "the clone carries the asset's fields; the playable is the fourth argument";
    // Without an owner the four-parameter method is still called in its long form, with null as
    // the last argument.
    EXPECT_TRUE(withoutOwner.Sender().SendStateMessage(Info(4660), 1, kOnStateEnterMessage));
    EXPECT_EQ(Trace(), "asset:enter:1:4660:7:0.5:True:none four:enter:1:4660:null");

    // The result is true as soon as one behaviour ran, even though the other has no method for the
    // message.
    EXPECT_TRUE(withOwner.Sender().SendStateMessage(Info(4660), 1, kOnStateExitMessage));
    EXPECT_EQ(Trace(), "asset:exit:1") << "the other behaviour has no OnStateExit";
    // Neither script has an update method, so nothing runs and the result is false.
    EXPECT_FALSE(withOwner.Sender().SendStateMessage(Info(4660), 1, kOnStateUpdateMessage));
    EXPECT_FALSE(withOwner.Sender().SendStateMessage(Info(4660), 0, kOnStateEnterMessage)) << "another layer";
    EXPECT_EQ(Trace(), "");

    // Each playable has clones of its own, hidden and named after the asset.
    const std::vector<int32_t> a = withOwner.Instances(), b = withoutOwner.Instances();
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        // Both hosts come from the same controller, yet no instance may be common to them.
        EXPECT_NE(a[i], b[i]);
        MonoBehaviour* clone = Resolve(a[i]);
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, i == 0 ? &three : &four);
        EXPECT_EQ(clone->GetHideFlags(), 61);
        EXPECT_EQ(std::string(clone->GetName()),
                  std::string(i == 0 ? "ThreeArgumentState" : "FourArgumentState") + "(Clone)");
    }
}

TEST_F(StateMachineBehaviourMonoTest, StateMachineMessagesTakeThePathHashAndThePlayableOnlyWithThreeParameters)
{
    MonoBehaviour& machine = Asset("MachineState");
    AnimatorController& controller = Controller({&machine}, {{StateKey{99, 0}, {0}}});
    StateBehaviourHostForTests& host = Host(controller, ManagedOwner());
    animator::ControllerLivenessSink& sink = *host.Sender().GetLivenessSink();
    ASSERT_TRUE(sink.IsValid());
    ASSERT_TRUE(sink.WantsStateMachineMessages());
    // This goes through the sink interface, whereas the exit message below is sent on the sender
    // directly. Both must reach the same behaviour.
    sink.SendStateMachineMessage(99, 0, kOnStateMachineEnterMessage);
    EXPECT_EQ(Trace(), "machine:enter:99");
    EXPECT_TRUE(host.Sender().SendStateMachineMessage(99, 0, kOnStateMachineExitMessage));
    // The script's enter method takes two parameters and its exit method three, so only this trace
    // ends with the playable, although the host has an owner in both cases.
    EXPECT_EQ(Trace(), "machine:exit:99:playable");
}

TEST_F(StateMachineBehaviourMonoTest, ASharedBehaviourIsOneInstanceForEveryPlayableAndOutlivesThem)
{
    MonoBehaviour& shared = Asset("SharedState");
    MonoBehaviour& own = Asset("ThreeArgumentState", "own");
    AnimatorController& controller = Controller({&shared, &own}, {{StateKey{5, 0}, {0, 1}}});
    StateBehaviourHostForTests& first = Host(controller);
    StateBehaviourHostForTests& second = Host(controller);
    // For a shared behaviour the instance list holds the ID of the asset itself instead of that of
    // a clone.
    EXPECT_EQ(first.Instances()[0], shared.GetInstanceID());
    EXPECT_EQ(second.Instances()[0], shared.GetInstanceID());
    EXPECT_NE(first.Instances()[1], second.Instances()[1]);

    EXPECT_TRUE(first.Sender().SendStateMessage(Info(5), 0, kOnStateEnterMessage));
    EXPECT_TRUE(second.Sender().SendStateMessage(Info(5), 0, kOnStateEnterMessage));
    // The shared script counts its calls: 1 from the first host and 2 from the second show that
    // both reached the same object.
    EXPECT_EQ(Trace(), "shared:1 own:enter:0:5:7:0.5:True:none shared:2 own:enter:0:5:7:0.5:True:none");

    // The ID is copied first because erasing the host ends the life of the reference.
    const int32_t firstClone = first.Instances()[1];
    m_Hosts.erase(m_Hosts.begin());
    EXPECT_EQ(Object::IDToPointer(firstClone), nullptr) << "its clone went with it";
    ASSERT_EQ(Object::IDToPointer(shared.GetInstanceID()), &shared) << "the shared asset stays";
    EXPECT_TRUE(second.Sender().SendStateMessage(Info(5), 0, kOnStateEnterMessage));
    // The count goes on to 3, so the shared instance kept its state when the first host was
    // destroyed.
    EXPECT_EQ(Trace(), "shared:3 own:enter:0:5:7:0.5:True:none");
}

TEST_F(StateMachineBehaviourMonoTest, ADisabledBehaviourGetsNothingUntilItIsEnabledAgain)
{
    MonoBehaviour& a = Asset("ThreeArgumentState", "a");
    MonoBehaviour& b = Asset("ThreeArgumentState", "b");
    AnimatorController& controller = Controller({&a, &b}, {{StateKey{5, 0}, {0, 1}}});
    StateBehaviourHostForTests& host = Host(controller);
    MonoBehaviour* cloneA = Resolve(host.Instances()[0]);
    ASSERT_NE(cloneA, nullptr);
    // It is the clone that is disabled, not the asset, because the clone is what receives the
    // messages.
    cloneA->SetEnabled(false);
    EXPECT_TRUE(host.Sender().SendStateMessage(Info(5), 0, kOnStateExitMessage));
    EXPECT_EQ(Trace(), "b:exit:0");
    // The enabled flag is looked at for every message, so nothing has to be made again for the
    // clone to take part.
    cloneA->SetEnabled(true);
    EXPECT_TRUE(host.Sender().SendStateMessage(Info(5), 0, kOnStateExitMessage));
    EXPECT_EQ(Trace(), "a:exit:0 b:exit:0");
}

TEST_F(StateMachineBehaviourMonoTest, AnExceptionIsLoggedAndTheNextBehaviourStillRuns)
{
    MonoBehaviour& raising = Asset("RaisingState");
    MonoBehaviour& after = Asset("ThreeArgumentState", "after");
    // State 5 has a second receiver after the raising one, while state 6 has the raising one
    // alone. The first shows that the dispatch goes on, the second what it returns when no method
    // completed.
    AnimatorController& controller = Controller({&raising, &after}, {{StateKey{5, 0}, {0, 1}}, {StateKey{6, 0}, {0}}});
    StateBehaviourHostForTests& host = Host(controller);
    LogCapture log;
    EXPECT_TRUE(host.Sender().SendStateMessage(Info(5), 0, kOnStateEnterMessage));
    EXPECT_EQ(Trace(), "after:enter:0:5:7:0.5:True:none");
    EXPECT_TRUE(log.Contains("state refused"));
    EXPECT_FALSE(host.Sender().SendStateMessage(Info(6), 0, kOnStateEnterMessage)) << "its only method raised";
}

TEST_F(StateMachineBehaviourMonoTest, ABehaviourThatDeletesThePlayableInOnStateEnterEndsTheDispatch)
{
    MonoBehaviour& before = Asset("ThreeArgumentState", "before");
    MonoBehaviour& deleting = Asset("DeletingState");
    MonoBehaviour& after = Asset("ThreeArgumentState", "after");
    AnimatorController& controller = Controller({&before, &deleting, &after}, {{StateKey{5, 0}, {0, 1, 2}}});
    // Held by a raw pointer and not in m_Hosts, since the script deletes it during the message and
    // a unique_ptr would delete it once more.
    gStateHostToDelete = new StateBehaviourHostForTests(controller, nullptr);
    // The IDs are copied because the list itself is destroyed with the host.
    const std::vector<int32_t> clones = gStateHostToDelete->Instances();
    StateMachineBehaviourSender& sender = gStateHostToDelete->Sender();

    // The sender is a member of the host, so it is destroyed while this call is still on the
    // stack. The call must return without touching its members, and the reference is dead from
    // then on. The result is true because a behaviour had run before the deletion.
    EXPECT_TRUE(sender.SendStateMessageBits(Info(5), 0, kOnStateEnterMessage | kOnStateExitMessage, 7));
    EXPECT_EQ(gStateHostToDelete, nullptr);
    EXPECT_EQ(Trace(), "before:enter:0:5:7:0.5:True:none deleting deleted")
        << "neither the next receiver nor the exit message runs";
    for (int32_t id : clones)
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << "the playable's clones went with it";
}

TEST_F(StateMachineBehaviourMonoTest, FindingByClassTakesDerivedInstancesAndEmptyEntriesKeepTheirPlace)
{
    MonoBehaviour& three = Asset("ThreeArgumentState", "kept");
    MonoBehaviour& derived = Asset("DerivedState");
    MonoBehaviour& base = Asset("BaseState");
    // Has no script class, so its kind is missing and no clone is made of it.
    MonoBehaviour* scriptless = Make<MonoBehaviour>();
    ASSERT_NE(scriptless, nullptr);
    // Positions 0 and 1 yield no instance. They must still take up their places with ID 0, or
    // position 2 of the key would address the wrong behaviour.
    AnimatorController& controller =
        Controller({scriptless, nullptr, &three, &derived, &base}, {{StateKey{5, 0}, {2}}});
    StateBehaviourHostForTests& host = Host(controller);
    const std::vector<int32_t> made = host.Instances();
    ASSERT_EQ(made.size(), 5u);
    EXPECT_EQ(made[0], 0) << "no script";
    EXPECT_EQ(made[1], 0) << "no object";
    EXPECT_TRUE(host.Sender().SendStateMessage(Info(5), 0, kOnStateExitMessage)) << "position 2 still addresses it";
    EXPECT_EQ(Trace(), "kept:exit:0");

    StateMachineBehaviourInvoker& invoker = GetMonoStateMachineBehaviourInvoker();
    const StateMachineBehaviourInstances& instances = host.GetBehaviours();
    // DerivedState stands at position 3, ahead of BaseState at 4, and a subclass counts as a
    // match, so the search for the base class ends there.
    EXPECT_EQ(FindStateMachineBehaviour(instances, TestClass("BaseState"), invoker), made[3]);
    EXPECT_EQ(FindStateMachineBehaviour(instances, TestClass("DerivedState"), invoker), made[3]);
    // The search for all matches keeps the order of the list and leaves out the empty entries.
    const StateMachineBehaviourInstances all = FindStateMachineBehaviours(instances, TestClass("BaseState"), invoker);
    EXPECT_EQ(std::vector<int32_t>(all.begin(), all.end()), (std::vector<int32_t>{made[3], made[4]}));
    ScriptingClassPtr engineBase = Scripting::LookupClass("QueltEngine.dll", "QueltEngine", "StateMachineBehaviour");
    // The three scripts that have instances derive from the engine's class, so the first of them,
    // at position 2, is found. The zeros before it match no class.
    EXPECT_EQ(FindStateMachineBehaviour(instances, engineBase, invoker), made[2]);
    // A class that no instance has gives 0, the same value as an empty entry.
    EXPECT_EQ(FindStateMachineBehaviour(instances, TestClass("MachineState"), invoker), 0);
}
} // namespace
