// The sender and the instance functions over a fake invoker: which
// receivers a message reaches, with which arguments, and what a receiver
// that tears the playable down (or deletes it) stops.
#include "Runtime/Animator/Playables/StateMachineBehaviourSender.h"

#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Controller/ControllerConstantForTests.h"
#include "Runtime/Animator/Controller/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using animator::StateKey;
using animator::StateMachineBehaviourVectorDescription;
using animator::StateRange;

// Makes a class handle that serves as an identity: 1 becomes address 16, 2 becomes 32. The result
// is compared and used as a map key here, not dereferenced. Do not pass 0, because it gives null,
// which ends the base class walk in IsBehaviourOfClass.
ScriptingClassPtr FakeClass(uintptr_t n)
{
    return reinterpret_cast<ScriptingClassPtr>(n * 16);
}

// A default receiver can be cloned and can receive but has no methods, so GetMethodParameterCount
// answers -1 for it until a test fills the parameters.
struct SenderFakeReceiver
{
    StateMachineBehaviourInvoker::BehaviourKind kind = StateMachineBehaviourInvoker::kBehaviourCloned;
    bool canReceive = true;
    // By method index 21 to 27; -1 without method.
    std::map<int, int> parameters;
    bool raises = false;
    // Null means the receiver belongs to no class, so IsBehaviourOfClass fails for it without a
    // lookup.
    ScriptingClassPtr klass = nullptr;
    // Runs inside Invoke, while the sender is still in the middle of its dispatch. That is what
    // lets a test destroy the host under it.
    std::function<void()> onCall;
};

// A flat copy of what the message carried, so a test can check it after the message is gone.
// Invoke fills it by position, so the field order here and the braces there must change together.
struct SenderFakeCall
{
    int32_t id;
    int methodIndex;
    bool stateMessage;
    bool withPlayable;
    int32_t layer;
    // Stays 0 when the message has no state info, as Invoke then has nothing to read the path
    // from.
    int32_t fullPath;
    int32_t pathHash;
    Object* animator;
    Playable* owner;
};

class SenderFakeInvoker final : public StateMachineBehaviourInvoker
{
public:
    std::map<int32_t, SenderFakeReceiver> receivers;
    // Base classes of the fake classes.
    std::map<ScriptingClassPtr, ScriptingClassPtr> bases;
    std::vector<SenderFakeCall> calls;
    std::vector<int32_t> destroyed;
    std::vector<int32_t> cloned;
    // Clones are numbered from 1000 up, clear of the small IDs the tests hand out, so an ID alone
    // tells a clone from its source.
    int32_t nextClone = 1000;

    BehaviourKind GetBehaviourKind(int32_t id) override
    {
        auto it = receivers.find(id);
        return it == receivers.end() ? kBehaviourMissing : it->second.kind;
    }
    // The clone gets the source's kind, methods and callback under a new ID, and the source stays
    // registered. That is how a test can tell destroying a clone from destroying the asset.
    int32_t CloneBehaviour(int32_t id) override
    {
        cloned.push_back(id);
        const int32_t clone = nextClone++;
        SenderFakeReceiver copy = receivers[id];
        receivers[clone] = copy;
        return clone;
    }
    // Besides being noted, the receiver is erased, so a later lookup of the ID reports it as
    // missing.
    void DestroyBehaviour(int32_t id) override
    {
        destroyed.push_back(id);
        receivers.erase(id);
    }
    bool IsBehaviourOfClass(int32_t id, ScriptingClassPtr klass) override
    {
        auto it = receivers.find(id);
        // Walks from the receiver's class to its bases. For a class without a recorded base,
        // bases[c] inserts null and the loop ends. With derived 32 and base 16, asking for 16
        // compares 32, then 16, and succeeds. The recorded bases must not form a cycle, or the
        // loop would not end.
        for (ScriptingClassPtr c = it != receivers.end() ? it->second.klass : nullptr; c != nullptr; c = bases[c])
            if (c == klass)
                return true;
        return false;
    }
    bool CanReceive(int32_t id) override
    {
        auto it = receivers.find(id);
        return it != receivers.end() && it->second.canReceive;
    }
    // Gives -1 both for an unknown receiver and for a known one without the method. A method that
    // takes no parameters would be 0, so the two must not be mixed up.
    int GetMethodParameterCount(int32_t id, int methodIndex) override
    {
        auto it = receivers.find(id);
        if (it == receivers.end())
            return -1;
        auto p = it->second.parameters.find(methodIndex);
        return p == it->second.parameters.end() ? -1 : p->second;
    }
    bool Invoke(int32_t id, const StateMachineBehaviourMessage& m, bool withPlayable) override
    {
        // Noted before the callback runs, so a receiver that deletes the host still appears in the
        // list, as does one that raises.
        calls.push_back({id, m.m_MethodIndex, m.m_IsStateMessage, withPlayable, m.m_LayerIndex,
                         m.m_StateInfo ? m.m_StateInfo->m_FullPath : 0, m.m_StateMachinePathHash, m.m_Animator,
                         m.m_OwnerPlayable});
        // Copied: the call may erase the receiver.
        const SenderFakeReceiver receiver = receivers[id];
        if (receiver.onCall)
            receiver.onCall();
        // False stands for a method that raised. The sender counts such a call as not delivered
        // but goes on to the next receiver.
        return !receiver.raises;
    }
    std::vector<int32_t> CalledIDs() const
    {
        std::vector<int32_t> ids;
        for (const SenderFakeCall& c : calls)
            ids.push_back(c.id);
        return ids;
    }
};

// The controller playable's part: instances, the table (on the heap, so a
// sender that reads it after a teardown is caught) and the sender.
class SenderFakeHost final : public ControllerBehaviourHost
{
public:
    // The sender member is already built with its pointer to this host when the body runs, so the
    // invoker can be set here. The invoker is held by address and has to outlive the host.
    explicit SenderFakeHost(SenderFakeInvoker& invoker) : table(new StateMachineBehaviourVectorDescription)
    {
        sender.SetInvoker(&invoker);
    }
    bool IsInitialized() const override { return initialized; }
    // Looks at the array's size, not its contents, so an array holding nothing but zero entries
    // still counts as having behaviours.
    bool HasBehaviours() const override { return !instances.empty(); }
    const StateMachineBehaviourInstances& GetBehaviours() const override { return instances; }
    const StateMachineBehaviourVectorDescription* GetBehaviourTable() const override { return table.get(); }

    // The state (stateID, layer) gets these positions of the instance array.
    void Attach(uint32_t stateID, int32_t layer, std::initializer_list<uint32_t> positions)
    {
        // The state's positions are appended as one contiguous run, and its range records where
        // the run starts and how long it is. Three calls with one position each give the ranges
        // {0,1}, {1,1} and {2,1}.
        const uint32_t start = uint32_t(table->m_StateMachineBehaviourIndices.size());
        for (uint32_t p : positions)
            table->m_StateMachineBehaviourIndices.push_back(p);
        table->m_StateMachineBehaviourRanges.push_back(
            {StateKey{stateID, layer}, StateRange{start, uint32_t(positions.size())}});
        // Keeps the ranges ordered by key whatever order the tests attach states in. The index
        // array is not reordered, so the recorded starts stay valid.
        std::sort(table->m_StateMachineBehaviourRanges.begin(), table->m_StateMachineBehaviourRanges.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // What a controller dropped during a message leaves.
    void TearDown()
    {
        // The sender itself stays alive; what it reads is taken away. Clearing alone may keep the
        // array's storage, and a sender still walking the old elements could then go unnoticed,
        // hence the shrink.
        initialized = false;
        instances.clear();
        instances.shrink_to_fit();
        table.reset();
    }

    bool initialized = true;
    StateMachineBehaviourInstances instances = StateMachineBehaviourInstances(kMemDynamicArray);
    std::unique_ptr<StateMachineBehaviourVectorDescription> table;
    // Declared last, so it is built after the instances and the table, and destroyed before them.
    StateMachineBehaviourSender sender{this};
};

// The full path is the part the table is keyed by. No state in these tests is attached under 7, so
// a sender that looked states up by name would find nobody.
AnimatorStateInfo InfoFor(int32_t fullPath)
{
    AnimatorStateInfo info;
    info.m_FullPath = fullPath;
    info.m_Name = 7;
    return info;
}

class StateMachineBehaviourSenderTest : public ::testing::Test
{
protected:
    // Receivers 1..n at instance positions 0..n-1, each with OnStateEnter
    // and OnStateMachineEnter taking the given parameter count.
    void AddReceivers(std::initializer_list<int> stateParameters)
    {
        for (int parameters : stateParameters)
        {
            // The ID is the position plus one, counted from the current host's array. With a new,
            // empty host the numbering starts at 1 again and replaces the receivers registered
            // under those IDs.
            const int32_t id = int32_t(host->instances.size()) + 1;
            SenderFakeReceiver r;
            r.parameters[21] = parameters;
            // The state machine method takes one parameter fewer than the state method, so a
            // receiver given 4 wants the playable in both: as the fourth parameter of one and the
            // third of the other.
            r.parameters[26] = parameters - 1;
            invoker.receivers[id] = r;
            host->instances.push_back(id);
        }
    }

    // Declared before the host, because the host's sender keeps its address and members are
    // destroyed in reverse order.
    SenderFakeInvoker invoker;
    // Held by pointer so that a callback can delete it in the middle of a dispatch.
    std::unique_ptr<SenderFakeHost> host = std::make_unique<SenderFakeHost>(invoker);
};

TEST_F(StateMachineBehaviourSenderTest, EachMessageIDHasItsMethodSlotAndOthersTheUnknownOne)
{
    // A single bit n maps to slot 21 + n: 8 is bit 3 and gives 24, 64 is bit 6 and gives 27. Zero,
    // a combination such as 3, the bit past the last one and a negative value all give 28.
    const std::pair<int32_t, int> cases[] = {{1, 21},  {2, 22}, {4, 23}, {8, 24},   {16, 25}, {32, 26},
                                             {64, 27}, {0, 28}, {3, 28}, {128, 28}, {-1, 28}};
    for (const auto& [id, index] : cases)
        EXPECT_EQ(StateMachineBehaviourSender::MessageIndex(id), index) << id;
}

TEST_F(StateMachineBehaviourSenderTest, TheLastParameterCountDecidesWhetherThePlayableIsAdded)
{
    // Receivers with 3, 4, 2 and 5 parameters on OnStateEnter (2, 3, 1 and 4
    // on OnStateMachineEnter).
    AddReceivers({3, 4, 2, 5});
    host->Attach(500, 1, {0, 1, 2, 3});
    // The address of a local serves as a distinct, non-null owner. It is compared for equality and
    // must not be dereferenced, since no playable is behind it.
    int ownerTag = 0;
    Playable* owner = reinterpret_cast<Playable*>(&ownerTag);
    host->sender.SetOwnerPlayable(owner);

    const AnimatorStateInfo info = InfoFor(500);
    EXPECT_TRUE(host->sender.SendStateMessage(info, 1, kOnStateEnterMessage));
    ASSERT_EQ(invoker.calls.size(), 4u) << "a method is called whatever its parameter count";
    // The playable goes with exactly four parameters on a state message. Counts of 3, 2 and 5 are
    // called without it, so the check is for equality, not for at least four.
    const bool stateWith[] = {false, true, false, false};
    for (size_t i = 0; i < 4; ++i)
    {
        const SenderFakeCall& c = invoker.calls[i];
        EXPECT_EQ(c.withPlayable, stateWith[i]) << i;
        EXPECT_EQ(c.methodIndex, 21);
        EXPECT_TRUE(c.stateMessage);
        EXPECT_EQ(c.layer, 1);
        EXPECT_EQ(c.fullPath, 500);
        EXPECT_EQ(c.owner, owner);
    }

    // Without this, the second round would be appended behind the first and the indices below
    // would still read the state messages.
    invoker.calls.clear();
    EXPECT_TRUE(host->sender.SendStateMachineMessage(500, 1, kOnStateMachineEnterMessage));
    ASSERT_EQ(invoker.calls.size(), 4u);
    // On a state machine message the deciding count is 3. The receivers have 2, 3, 1 and 4 there,
    // so again just the second one gets the playable.
    const bool machineWith[] = {false, true, false, false};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(invoker.calls[i].withPlayable, machineWith[i]) << i;
        EXPECT_FALSE(invoker.calls[i].stateMessage);
        EXPECT_EQ(invoker.calls[i].methodIndex, 26);
        EXPECT_EQ(invoker.calls[i].pathHash, 500);
    }
}

TEST_F(StateMachineBehaviourSenderTest, TwelveReceiversEachGetTheirOwnArgumentList)
{
    AddReceivers({3, 4, 4, 3, 3, 4, 3, 4, 4, 4, 3, 3});
    // The positions are attached in reverse, so call i must go to receiver 12 - i. An order taken
    // from the instance array would show up as 1 to 12.
    host->Attach(9, 0, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    EXPECT_TRUE(host->sender.SendStateMessage(InfoFor(9), 0, kOnStateEnterMessage));
    ASSERT_EQ(invoker.calls.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
    {
        const SenderFakeCall& c = invoker.calls[i];
        EXPECT_EQ(c.id, int32_t(12 - i)) << "in the table's order";
        // The expectation comes from the receiver's own count, and the counts alternate
        // irregularly: receivers 12 and 11 take 3, then receiver 10 takes 4. An argument list
        // carried over from the previous receiver would fail here.
        EXPECT_EQ(c.withPlayable, invoker.receivers[c.id].parameters[21] == 4) << "receiver " << c.id;
    }
}

TEST_F(StateMachineBehaviourSenderTest, OnlyTheExactKeyReceives)
{
    AddReceivers({3, 3, 3});
    host->Attach(5, 0, {0});
    host->Attach(5, 1, {1});
    // The top bit is set, so this state's path is negative once InfoFor holds it as a signed
    // value. The lookup has to turn it back into the same unsigned key.
    host->Attach(0x80000000u, 0, {2});
    struct Case
    {
        uint32_t state;
        int32_t layer;
        std::vector<int32_t> called;
    };
    // The receiver at position p has ID p + 1. State 5 exists in layers 0 and 1 with different
    // receivers, so the layer must take part in the match; layer -1 is no wildcard and finds
    // nobody.
    const Case cases[] = {{5, 0, {1}}, {5, 1, {2}}, {5, -1, {}}, {0x80000000u, 0, {3}}, {6, 0, {}}};
    for (const Case& c : cases)
    {
        invoker.calls.clear();
        EXPECT_EQ(host->sender.SendStateMessage(InfoFor(int32_t(c.state)), c.layer, kOnStateEnterMessage),
                  !c.called.empty())
            << c.state << "/" << c.layer;
        EXPECT_EQ(invoker.CalledIDs(), c.called) << c.state << "/" << c.layer;
    }
    invoker.calls.clear();
    // A host without a table is a normal state for the sender: it reports false and calls nobody,
    // though the instance array is still filled.
    host->table.reset();
    EXPECT_FALSE(host->sender.SendStateMessage(InfoFor(5), 0, kOnStateEnterMessage)) << "no controller";
    EXPECT_TRUE(invoker.calls.empty());
}

TEST_F(StateMachineBehaviourSenderTest, ReceiversThatCannotTakeItAreSkippedAndTheRestStillRun)
{
    AddReceivers({3, 3, 3, 3, 3});
    invoker.receivers[2].canReceive = false;   // disabled or no managed object
    invoker.receivers[3].parameters.erase(21); // no OnStateEnter
    host->instances[3] = 0;                    // an entry that made no instance
    // Position 7 lies beyond the five instances.
    host->Attach(40, 0, {0, 1, 7, 2, 3, 4});
    // Going through the positions: 0 reaches receiver 1, 1 is disabled, 7 is out of range, 2 has
    // no method, 3 holds no instance and 4 reaches receiver 5. None of the four gaps ends the
    // loop.
    EXPECT_TRUE(host->sender.SendStateMessage(InfoFor(40), 0, kOnStateEnterMessage));
    EXPECT_EQ(invoker.CalledIDs(), (std::vector<int32_t>{1, 5}));

    invoker.calls.clear();
    // Whether a receiver can take a message is asked anew at each send, so re-enabling it needs no
    // change to the table or the instances.
    invoker.receivers[2].canReceive = true;
    EXPECT_TRUE(host->sender.SendStateMessage(InfoFor(40), 0, kOnStateEnterMessage));
    EXPECT_EQ(invoker.CalledIDs(), (std::vector<int32_t>{1, 2, 5})) << "enabled again, it gets the next one";

    invoker.calls.clear();
    // The state is found and has receivers, but the result tells whether a method ran
    // successfully, so it is false here.
    EXPECT_FALSE(host->sender.SendStateMessage(InfoFor(40), 0, kOnStateExitMessage)) << "nobody has OnStateExit";
    EXPECT_TRUE(invoker.calls.empty());
}

TEST_F(StateMachineBehaviourSenderTest, AnExceptionIsOneFailureAndTheOthersStillRun)
{
    AddReceivers({3, 3, 3});
    host->Attach(8, 0, {0, 1, 2});
    // Receivers 1 and 3 raise and 2 succeeds. One success is enough for true, and receiver 3 being
    // called shows that the failure of the first did not stop the pass.
    for (int32_t id : {1, 2, 3})
        invoker.receivers[id].raises = id != 2;
    EXPECT_TRUE(host->sender.SendStateMessage(InfoFor(8), 0, kOnStateEnterMessage));
    EXPECT_EQ(invoker.CalledIDs(), (std::vector<int32_t>{1, 2, 3}));

    invoker.receivers[2].raises = true;
    EXPECT_FALSE(host->sender.SendStateMessage(InfoFor(8), 0, kOnStateEnterMessage)) << "every method raised";
}

TEST_F(StateMachineBehaviourSenderTest, AnUnknownMessageIsLoggedOncePerReceiverAndSendsNothing)
{
    AddReceivers({3, 3, 3});
    invoker.receivers[2].canReceive = false;
    host->Attach(8, 0, {0, 1, 2});
    LogCapture log;
    // 0x30 combines bits 16 and 32, so it has no method slot of its own. The call goes to the
    // inner function because the ordinary wrappers take the message IDs a pass or a caller names.
    EXPECT_FALSE(host->sender.SendBehaviourMessage(StateKey{8, 0}, StateMachineBehaviourMessage(), 0x30, true));
    EXPECT_TRUE(invoker.calls.empty());
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u) << "the disabled receiver is skipped before the ID is looked at";
    for (const LogCapture::Entry& e : entries)
    {
        // The ID is written in hexadecimal: 0x30 appears as 30, not as 48.
        EXPECT_NE(e.text.find("Unknow Message ID: 30"), std::string::npos) << e.text;
        EXPECT_EQ(e.type, kLogTypeWarning);
    }
}

TEST_F(StateMachineBehaviourSenderTest, AReceiverThatTearsThePlayableDownEndsTheDispatch)
{
    AddReceivers({3, 3, 3});
    host->Attach(8, 0, {0, 1, 2});
    // The table and the instance array vanish while the first receiver is running. The sender must
    // notice this after the call, before it reads the entries for receivers 2 and 3.
    invoker.receivers[1].onCall = [&] { host->TearDown(); };
    EXPECT_TRUE(host->sender.SendStateMessage(InfoFor(8), 0, kOnStateEnterMessage)) << "the first one ran";
    EXPECT_EQ(invoker.CalledIDs(), (std::vector<int32_t>{1}));
    // The sender still exists in this case, so its sink can be asked; the answer follows the
    // host's initialized flag.
    EXPECT_FALSE(host->sender.GetLivenessSink()->IsValid());
    EXPECT_FALSE(host->sender.SendStateMessage(InfoFor(8), 0, kOnStateEnterMessage)) << "no table any more";
}

TEST_F(StateMachineBehaviourSenderTest, AReceiverThatDeletesThePlayableEndsTheDispatchWithoutTouchingIt)
{
    AddReceivers({3, 4, 3});
    host->Attach(8, 0, {0, 1, 2});
    // This destroys the sender whose function is still on the stack. After the callback returns,
    // the dispatch may work with its own locals alone. Receiver 3 would be reached if it carried
    // on.
    invoker.receivers[2].onCall = [&] { host.reset(); };
    const AnimatorStateInfo info = InfoFor(8);
    // The callback empties the unique_ptr during the call, so the call goes through a plain
    // pointer. That pointer dangles afterwards and is not used again until it is set to the new
    // host.
    SenderFakeHost* raw = host.get();
    EXPECT_TRUE(raw->sender.SendStateMessage(info, 0, kOnStateEnterMessage));
    EXPECT_EQ(host, nullptr);
    EXPECT_EQ(invoker.CalledIDs(), (std::vector<int32_t>{1, 2}));

    // The same through the pass of several bits: exit never follows enter.
    host = std::make_unique<SenderFakeHost>(invoker);
    AddReceivers({3});
    // The receiver does have a method for the second bit, so a missing second call can be
    // explained by the deletion alone.
    invoker.receivers[1].parameters[22] = 3;
    invoker.receivers[1].onCall = [&] { host.reset(); };
    host->Attach(8, 0, {0});
    invoker.calls.clear();
    raw = host.get();
    EXPECT_TRUE(raw->sender.SendStateMessageBits(info, 0, kOnStateEnterMessage | kOnStateExitMessage, 7));
    EXPECT_EQ(invoker.calls.size(), 1u);
}

TEST_F(StateMachineBehaviourSenderTest, APassSendsOnlyTheBitsOfItsMaskLowestFirst)
{
    AddReceivers({3});
    // Slots 26 and 27 are left out on purpose: this receiver handles the five state messages and
    // no state machine message.
    for (int index = 21; index <= 25; ++index)
        invoker.receivers[1].parameters[index] = 3;
    host->Attach(8, 0, {0});
    struct Case
    {
        int32_t bits;
        int32_t mask;
        std::vector<int> methods;
    };
    // The bits are cut down by the mask before sending. 25 is 1 + 8 + 16, so mask 7 leaves 1 (slot
    // 21), mask 8 leaves 8 (slot 24) and mask 16 leaves 16 (slot 25). With 3 in 7 two bits remain
    // and go out as 21, then 22.
    const Case cases[] = {
        {25, 7, {21}}, {25, 8, {24}}, {25, 16, {25}},   {26, 7, {22}},
        {28, 7, {23}}, {128, 7, {}},  {3, 7, {21, 22}}, {31, 31, {21, 22, 23, 24, 25}},
        {96, 127, {}}, // the state machine bits are never state messages
    };
    for (const Case& c : cases)
    {
        invoker.calls.clear();
        // A pass whose mask leaves no state bit, such as 128 in 7, returns false just like one
        // without receivers.
        EXPECT_EQ(host->sender.SendStateMessageBits(InfoFor(8), 0, c.bits, c.mask), !c.methods.empty()) << c.bits;
        std::vector<int> methods;
        for (const SenderFakeCall& call : invoker.calls)
            methods.push_back(call.methodIndex);
        EXPECT_EQ(methods, c.methods) << c.bits << " in " << c.mask;
    }
}

TEST_F(StateMachineBehaviourSenderTest, TheLivenessSinkFollowsTheHostAndSendsStateMachineMessages)
{
    // The reference points to the sender's sink, so it may be used as long as the host lives,
    // including after the host is detached below.
    animator::ControllerLivenessSink& sink = *host->sender.GetLivenessSink();
    EXPECT_TRUE(sink.IsValid());
    EXPECT_FALSE(sink.WantsStateMachineMessages()) << "no behaviours";
    AddReceivers({3});
    // Three parameters is the count at which a state machine message brings the playable along,
    // which the check on withPlayable relies on.
    invoker.receivers[1].parameters[27] = 3;
    host->Attach(77, 2, {0});
    EXPECT_TRUE(sink.WantsStateMachineMessages());
    sink.SendStateMachineMessage(77, 2, kOnStateMachineExitMessage);
    ASSERT_EQ(invoker.calls.size(), 1u);
    EXPECT_EQ(invoker.calls[0].methodIndex, 27);
    EXPECT_TRUE(invoker.calls[0].withPlayable);
    EXPECT_EQ(invoker.calls[0].pathHash, 77);
    EXPECT_EQ(invoker.calls[0].layer, 2);
    host->initialized = false;
    EXPECT_FALSE(sink.IsValid());
    // Detaching leaves a sender that answers false to everything asked here, although the host
    // object, its table and its instances still exist.
    host->sender.SetHost(nullptr);
    EXPECT_FALSE(sink.IsValid());
    EXPECT_FALSE(sink.WantsStateMachineMessages());
    EXPECT_FALSE(host->sender.SendStateMessage(InfoFor(77), 2, kOnStateEnterMessage));
}

// Instances made from a controller's behaviour list.
class StateMachineBehaviourInstancesTest : public StateMachineBehaviourSenderTest
{
protected:
    // The tests below make real controller objects through Object::Produce, so the object model
    // and the classes are set up before a test body runs.
    void SetUp() override
    {
        EnsureObjectModelForTests();
        Object::InitializeAllClasses();
        Quelt::InitializeMessageIdentifiers();
        AnimatorController::InitializeClass();
        Quelt::InitializeMessageHandlers();
    }
    // The controllers are destroyed first, while the message handlers still exist.
    void TearDown() override
    {
        for (Object* o : m_Objects)
            DestroySingleObject(o);
        Quelt::CleanupMessageHandlers();
    }
    // The entries become object references in the given order, so entry i of the list corresponds
    // to instance position i. With withConstant false the controller has the behaviour list but no
    // constant. The controller belongs to the fixture, which destroys it in TearDown; callers just
    // borrow it.
    AnimatorController& MakeController(std::initializer_list<int32_t> entries, bool withConstant = true)
    {
        AnimationBlobAllocator allocator;
        StateMachineBehaviourVector behaviours;
        for (int32_t id : entries)
            behaviours.push_back(PPtr<MonoBehaviour>(id));
        AnimatorController& controller = *static_cast<AnimatorController*>(
            Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(&controller);
        controller.SetAsset(withConstant ? ControllerTesting::MakeSampleController(allocator) : nullptr,
                            AnimatorController::TOSMap(), AnimationClipVector(), behaviours,
                            StateMachineBehaviourVectorDescription());
        return controller;
    }
    std::vector<Object*> m_Objects;
};

TEST_F(StateMachineBehaviourInstancesTest, EntriesAreClonedSharedOrLeftAtZeroInTheirPlaces)
{
    invoker.receivers[11] = SenderFakeReceiver();
    invoker.receivers[12].kind = StateMachineBehaviourInvoker::kBehaviourShared;
    invoker.receivers[14] = SenderFakeReceiver();
    // 13 does not resolve; 0 is an empty entry.
    AnimatorController& controller = MakeController({11, 12, 13, 0, 14});
    int animatorTag = 0, ownerTag = 0;
    Object* animatorObject = reinterpret_cast<Object*>(&animatorTag);
    Playable* owner = reinterpret_cast<Playable*>(&ownerTag);

    // Entry by entry: 11 is cloned to 1000, 12 is shared and keeps its ID, 13 and the empty entry
    // become 0, and 14 is cloned to 1001. The zeros must stay, because the table names receivers
    // by position and dropping one would shift those behind it.
    CreateStateMachineBehaviours(&controller, animatorObject, owner, host->instances, host->sender);
    EXPECT_EQ(std::vector<int32_t>(host->instances.begin(), host->instances.end()),
              (std::vector<int32_t>{1000, 12, 0, 0, 1001}));
    EXPECT_EQ(invoker.cloned, (std::vector<int32_t>{11, 14}));
    EXPECT_EQ(host->sender.GetAnimator(), animatorObject);
    EXPECT_EQ(host->sender.GetOwnerPlayable(), owner);

    // Made once: a second call (even for another controller) changes nothing.
    AnimatorController& other = MakeController({14});
    // An array that already has entries stops the whole call, not just the cloning. The null
    // animator and owner passed here must not replace the ones the sender has.
    CreateStateMachineBehaviours(&other, nullptr, nullptr, host->instances, host->sender);
    EXPECT_EQ(host->instances.size(), 5u);
    EXPECT_EQ(invoker.cloned.size(), 2u);
    EXPECT_EQ(host->sender.GetAnimator(), animatorObject);

    // Clones belong to the instance array and are destroyed with it. The shared entry 12 is
    // someone else's object, so its slot goes but the object remains.
    DestroyStateMachineBehaviours(host->instances, host->sender);
    EXPECT_EQ(invoker.destroyed, (std::vector<int32_t>{1000, 1001})) << "the shared asset survives";
    EXPECT_TRUE(host->instances.empty());
    EXPECT_EQ(invoker.receivers.count(12), 1u);
}

TEST_F(StateMachineBehaviourInstancesTest, NothingIsMadeWithoutControllerOrConstant)
{
    invoker.receivers[11] = SenderFakeReceiver();
    CreateStateMachineBehaviours(nullptr, nullptr, nullptr, host->instances, host->sender);
    EXPECT_TRUE(host->instances.empty());
    // The list has a resolvable entry, so the missing constant is what keeps the array empty.
    AnimatorController& empty = MakeController({11}, false);
    CreateStateMachineBehaviours(&empty, nullptr, nullptr, host->instances, host->sender);
    EXPECT_TRUE(host->instances.empty());
    EXPECT_TRUE(invoker.cloned.empty());
}

TEST_F(StateMachineBehaviourSenderTest, FindingByClassTakesDerivedInstancesInArrayOrder)
{
    const ScriptingClassPtr base = FakeClass(1), derived = FakeClass(2), other = FakeClass(3);
    invoker.bases[derived] = base;
    const std::pair<int32_t, ScriptingClassPtr> made[] = {{1, other}, {2, derived}, {3, base}, {4, derived}};
    for (const auto& [id, klass] : made)
    {
        invoker.receivers[id].klass = klass;
        host->instances.push_back(id);
    }
    // A zero entry, as a failed clone leaves it, must be passed over by both searches.
    host->instances.push_back(0);
    // Receiver 2 is of the derived class and comes before 3, which is of the base class itself.
    // Array order decides, and an exact match gets no preference.
    EXPECT_EQ(FindStateMachineBehaviour(host->instances, base, invoker), 2);
    EXPECT_EQ(FindStateMachineBehaviour(host->instances, other, invoker), 1);
    // Nobody is of class 4. The result is then 0, the same value that marks an empty entry, so 0
    // cannot be a real instance ID.
    EXPECT_EQ(FindStateMachineBehaviour(host->instances, FakeClass(4), invoker), 0);
    const StateMachineBehaviourInstances all = FindStateMachineBehaviours(host->instances, base, invoker);
    EXPECT_EQ(std::vector<int32_t>(all.begin(), all.end()), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(all.get_memory_label(), kMemDynamicArray);
}
} // namespace
