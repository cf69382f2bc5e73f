/*
 * Drives coroutines of a test script and checks in which frame and pass each kind of wait resumes,
 * and how stopping, throwing, destruction and garbage collection end them. The scripts write to a
 * trace that Trace and Frame hand back as text, for example "c:0" for step 0 of the behaviour
 * tagged c. Besides the trace, the tests balance counts: live coroutine records, pending delayed
 * calls and references on operations. The test doubles finish only when a test sets done, and the
 * fixture takes them out of their managed wrappers before the base tear-down.
 */
#include "Runtime/Mono/Coroutine.h"

#include "Runtime/Core/Allocator/MainThreadMessageQueue.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingEngineBindings.h"
#include "Runtime/Serialization/AsyncOperation.h"
#include "Tests/Support/LogCapture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <vector>

using ::testing::HasSubstr;

namespace
{
// Setting done does not resume anybody by itself. A test also has to call
// InvokeCompletionCallback, so the two can be exercised separately.
class TestOperation : public AsyncOperation
{
public:
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

// Begins with the one reference that every WWWDownload is created with; the test that makes it has
// to release it.
class TestDownload : public WWWDownload
{
public:
    bool IsDone() const override { return done; }
    bool done = false;
};

void SetFirstField(ScriptingObjectPtr object, const void* value, size_t size)
{
    // The counterpart of FirstField in the code under test: it writes right after the two header
    // pointers, at offset 16 when pointers have 8 bytes. The size is not checked against the
    // field.
    std::memcpy(reinterpret_cast<char*>(object) + 2 * sizeof(void*), value, size);
}

class CoroutineTest : public ScriptBehaviourTest
{
public:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // Tests count from this baseline, so records left over from earlier tests do not disturb
        // them.
        m_LiveBefore = Coroutine::GetLiveCount();
    }
    void TearDown() override
    {
        for (uint32_t handle : s_OperationWrappers)
        {
            // With a null first field, a finalizer that runs later finds nothing to release. The
            // handle is freed only afterwards, so the wrapper cannot be collected before it is
            // emptied.
            AsyncOperation* none = nullptr;
            SetFirstField(gMono.mono_gchandle_get_target(handle), &none, sizeof(none));
            gMono.mono_gchandle_free(handle);
        }
        // The vector is static and outlives the fixture object. Left filled, it would hand freed
        // handles to the next test's tear-down.
        s_OperationWrappers.clear();
        for (uint32_t handle : s_DownloadWrappers)
        {
            WWWDownload* none = nullptr;
            SetFirstField(gMono.mono_gchandle_get_target(handle), &none, sizeof(none));
            gMono.mono_gchandle_free(handle);
        }
        s_DownloadWrappers.clear();
        // Drops the reference that NewOperation left with the fixture. By now no wrapper points to
        // the operations any more.
        for (TestOperation* operation : m_Operations)
            operation->Release();
        // Comes last because the steps above still call into the runtime.
        ScriptBehaviourTest::TearDown();
    }

    MonoBehaviour& MakeScript(const char* tag = "c")
    {
        MonoBehaviour& behaviour = BehaviourOf(MakeObject(tag, {"CoroutineScript"}));
        SetTag(behaviour, tag);
        return behaviour;
    }
    Coroutine* Start(MonoBehaviour& behaviour, const char* method, ScriptingObjectPtr argument = nullptr)
    {
        // Goes past the name lookup and the active check of StartCoroutineByName. A null result
        // also stands for a coroutine that was over after its first step.
        return behaviour.StartCoroutineFromMethod(Method(behaviour, method), argument);
    }
    // The enumerator the method returns, without starting it.
    ScriptingObjectPtr Enumerator(MonoBehaviour& behaviour, const char* method)
    {
        // The exception is dropped, so a failed call shows only as a null enumerator.
        ScriptingExceptionPtr exception = nullptr;
        return behaviour.CallMethodWithArgument(Method(behaviour, method), nullptr, &exception);
    }
    static ScriptingObjectPtr New(ScriptingClassPtr klass) { return Scripting::NewManagedObject(klass); }
    static ScriptingObjectPtr Seconds(float seconds)
    {
        ScriptingObjectPtr wait = New(GetCoreScriptingClasses().WaitForSeconds);
        SetFirstField(wait, &seconds, sizeof(seconds));
        return wait;
    }
    static ScriptingObjectPtr BoxedInt(int32_t value)
    {
        return gMono.mono_value_box(gMono.mono_domain_get(), GetScriptingManager().GetCommonClasses().int32, &value);
    }
    TestOperation* NewOperation(bool done = false)
    {
        // The first reference belongs to the fixture until TearDown. A count of 1 in a test
        // therefore means that no coroutine record holds the operation.
        TestOperation* operation = QUELT_NEW(TestOperation, kMemSerialization)();
        operation->done = done;
        m_Operations.push_back(operation);
        return operation;
    }
    // The wrapper holds no reference of its own: it is kept alive until the
    // clean-up takes the operation out of it, so that its finalizer never
    // releases what the test releases.
    static ScriptingObjectPtr ManagedOperation(AsyncOperation* operation)
    {
        ScriptingObjectPtr managed = New(GetCoreScriptingClasses().AsyncOperation);
        SetFirstField(managed, &operation, sizeof(operation));
        s_OperationWrappers.push_back(gMono.mono_gchandle_new(managed, 0));
        return managed;
    }
    static inline std::vector<uint32_t> s_OperationWrappers;
    // As with operations: a WWW's finalizer takes its first field for a
    // script download, which these test doubles are not.
    static ScriptingObjectPtr ManagedDownload(WWWDownload* download)
    {
        ScriptingObjectPtr managed = New(GetCoreScriptingClasses().WWW);
        SetFirstField(managed, &download, sizeof(download));
        s_DownloadWrappers.push_back(gMono.mono_gchandle_new(managed, 0));
        return managed;
    }
    static inline std::vector<uint32_t> s_DownloadWrappers;
    static Coroutine* RecordOf(ScriptingObjectPtr managedCoroutine)
    {
        // Reads back the pointer that NewManagedCoroutine stored. It stays valid while the managed
        // object keeps its record, even after the coroutine has finished.
        Coroutine* record = nullptr;
        std::memcpy(&record, reinterpret_cast<const char*>(managedCoroutine) + 2 * sizeof(void*), sizeof(record));
        return record;
    }
    // Finished records count too, as long as a managed Coroutine still refers to them.
    int Live() const { return Coroutine::GetLiveCount() - m_LiveBefore; }

    std::vector<TestOperation*> m_Operations;
    int m_LiveBefore = 0;
};
} // namespace

// The frame and pass in which each kind of yielded value resumes the
// coroutine, started in the update of frame 1 (frames a quarter second
// apart, one fixed step each).
TEST_F(CoroutineTest, YieldedValuesResumeInTheirPasses)
{
    struct Case
    {
        const char* name;
        const char* method;
        // A function, so that each value is made just before it is stored in the script's field.
        // Objects made in advance would sit in a native vector, where the collector does not look
        // for references.
        std::function<ScriptingObjectPtr(CoroutineTest&)> yielded;
        std::vector<std::string> frames; // frame 1, 2, ...
    };
    // Each string is what one frame traces, empty for a silent frame. One second started in frame
    // 1 falls due four quarter-second frames later, so c:1 appears in the fifth entry. The
    // end-of-frame case has a single entry because both steps fall into the same frame.
    const std::vector<Case> cases = {
        {"null",
         "YieldsValue",
         [](CoroutineTest&) { return ScriptingObjectPtr(nullptr); },
         {"update: c:0", "after update: c:1"}},
        {"zero seconds",
         "YieldsValue",
         [](CoroutineTest&) { return Seconds(0.0f); },
         {"update: c:0", "after update: c:1"}},
        {"one second",
         "YieldsValue",
         [](CoroutineTest&) { return Seconds(1.0f); },
         {"update: c:0", "", "", "", "after update: c:1"}},
        {"end of frame",
         "YieldsValue",
         [](CoroutineTest&) { return New(GetCoreScriptingClasses().WaitForEndOfFrame); },
         {"update: c:0; end: c:1"}},
        {"fixed update",
         "YieldsValue",
         [](CoroutineTest&) { return New(GetCoreScriptingClasses().WaitForFixedUpdate); },
         {"update: c:0", "fixed: c:1"}},
        {"any other value",
         "YieldsValue",
         [](CoroutineTest&) { return BoxedInt(5); },
         {"update: c:0", "after update: c:1"}},
        {"finished operation",
         "YieldsValue",
         [](CoroutineTest& test) { return ManagedOperation(test.NewOperation(true)); },
         {"update: c:0", "after update: c:1"}},
        {"operation without native side",
         "YieldsValue",
         [](CoroutineTest&) { return ManagedOperation(nullptr); },
         {"update: c:0", "after update: c:1"}},
        {"never yields", "NeverYields", [](CoroutineTest&) { return ScriptingObjectPtr(nullptr); }, {"update: c:0"}},
        {"nested that yields",
         "WaitsForNested",
         [](CoroutineTest&) { return ScriptingObjectPtr(nullptr); },
         {"update: c:0 nested:0", "after update: nested:1 c:1"}},
        {"nested that never yields",
         "WaitsForNestedThatNeverYields",
         [](CoroutineTest&) { return ScriptingObjectPtr(nullptr); },
         {"update: c:0 nested:0", "after update: c:1"}},
        {"two steps",
         "YieldsTwice",
         [](CoroutineTest&) { return ScriptingObjectPtr(nullptr); },
         {"update: c:0", "after update: c:1", "after update: c:2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MonoBehaviour& behaviour = MakeScript();
        SetObjectField(behaviour, "yielded", c.yielded(*this));
        Coroutine* started = nullptr;
        std::vector<std::string> frames;
        // The start happens inside the update of frame 1, so later passes of that same frame can
        // still resume the coroutine.
        frames.push_back(Frame(0.25, 1, [&] { started = Start(behaviour, c.method); }));
        // Runs one frame more than the case lists, for one second 6 frames against 5 entries, so
        // that a surplus step would show.
        while (frames.size() < c.frames.size() + 1)
            frames.push_back(Frame(0.25));
        // One quiet frame after the last step.
        EXPECT_EQ(frames.back(), "");
        frames.pop_back();
        EXPECT_EQ(frames, c.frames);
        // Whatever the wait was, neither a record nor a pending call nor a list entry may remain.
        EXPECT_EQ(Live(), 0);
        EXPECT_EQ(m_Calls->GetCallCount(), 0u);
        EXPECT_TRUE(behaviour.GetActiveCoroutines().empty());
    }
}

TEST_F(CoroutineTest, AnOperationResumesItsCoroutineWhenItCompletes)
{
    MonoBehaviour& behaviour = MakeScript();
    TestOperation* operation = NewOperation();
    SetObjectField(behaviour, "yielded", ManagedOperation(operation));
    ASSERT_NE(Start(behaviour, "YieldsValue"), nullptr);
    EXPECT_EQ(Trace(), "c:0");
    // One reference is the fixture's, the other is held by the waiting record.
    EXPECT_EQ(operation->GetRefCount(), 2);
    // Passing frames must not resume it; only the completion callback does.
    EXPECT_EQ(Frame(0.25), "");
    EXPECT_EQ(Frame(0.25), "");
    operation->done = true;
    // The callback steps the coroutine within this call, so the trace is read without another
    // frame.
    operation->InvokeCompletionCallback();
    EXPECT_EQ(Trace(), "c:1");
    EXPECT_EQ(Live(), 0);
    // The record held the operation once; its release gave it back.
    EXPECT_EQ(operation->GetRefCount(), 1);
    EXPECT_FALSE(operation->HasCompletionCallback());
}

TEST_F(CoroutineTest, AnOperationYieldedFromTwoCoroutinesResumesTheSecondNextFrame)
{
    MonoBehaviour& first = MakeScript("a");
    MonoBehaviour& second = MakeScript("b");
    TestOperation* operation = NewOperation();
    // Both scripts yield the same managed object and so compete for the same callback slot.
    ScriptingObjectPtr managed = ManagedOperation(operation);
    SetObjectField(first, "yielded", managed);
    SetObjectField(second, "yielded", managed);
    LogCapture log;
    ASSERT_NE(Start(first, "YieldsValue"), nullptr);
    ASSERT_NE(Start(second, "YieldsValue"), nullptr);
    EXPECT_EQ(Trace(), "a:0 b:0");
    EXPECT_TRUE(log.Contains("This asynchronous operation is already being yielded from another coroutine. An "
                             "asynchronous operation can only be yielded once."));
    // The refused coroutine b falls back to a next-frame wait, while a keeps the slot until the
    // completion.
    EXPECT_EQ(Frame(0.25), "after update: b:1");
    operation->done = true;
    operation->InvokeCompletionCallback();
    EXPECT_EQ(Trace(), "a:1");
    EXPECT_EQ(Live(), 0);
    // Coroutine b never retained the operation, and a has given its reference back.
    EXPECT_EQ(operation->GetRefCount(), 1);
}

TEST_F(CoroutineTest, ACoroutineAwaitedTwiceResumesOnlyItsFirstWaiter)
{
    MonoBehaviour& awaited = MakeScript("a");
    SetObjectField(awaited, "yielded", Seconds(0.5f));
    // Started from an enumerator because this path returns the managed Coroutine that the other
    // scripts have to yield.
    ScriptingObjectPtr managed = awaited.StartCoroutineFromEnumerator(Enumerator(awaited, "YieldsValue"));
    ASSERT_NE(managed, nullptr);
    Coroutine* record = RecordOf(managed);
    EXPECT_EQ(record->m_IsReferencedByManaged, 1);

    MonoBehaviour& first = MakeScript("b");
    MonoBehaviour& second = MakeScript("c");
    SetObjectField(first, "awaited", managed);
    SetObjectField(second, "awaited", managed);
    LogCapture log;
    EXPECT_NE(Start(first, "WaitsForAwaited"), nullptr);
    // The second waiter finds the place taken: it ends without resuming.
    EXPECT_EQ(Start(second, "WaitsForAwaited"), nullptr);
    EXPECT_TRUE(log.Contains("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine "
                             "can wait for another coroutine!"));
    EXPECT_EQ(Trace(), "a:0 b:0 c:0");

    // The wait of 0.5 s takes two frames of 0.25 s, so the first one is silent.
    EXPECT_EQ(Frame(0.25), "");
    // The awaited one finishes and its waiter resumes in the same step.
    EXPECT_EQ(Frame(0.25), "after update: a:1 b:1");
    EXPECT_EQ(Frame(0.25), "");
    EXPECT_TRUE(record->m_DoneRunning);
    // Only the record the managed Coroutine holds is left.
    EXPECT_EQ(Live(), 1);

    // A waiter that yields a coroutine that is already done goes on at once.
    MonoBehaviour& late = MakeScript("d");
    SetObjectField(late, "awaited", managed);
    // Null although it ran: both steps were taken inside the start and nothing was left waiting.
    EXPECT_EQ(Start(late, "WaitsForAwaited"), nullptr);
    EXPECT_EQ(Trace(), "d:0 d:1");
    EXPECT_EQ(Live(), 1);
}

TEST_F(CoroutineTest, StoppingByNameEndsDelayedWaitsAndTheOldestOtherWait)
{
    MonoBehaviour& behaviour = MakeScript();
    TestOperation* older = NewOperation();
    TestOperation* newer = NewOperation();
    // Four coroutines of one method follow, two in next-frame waits and two on operations, and
    // then one of another method. The stop by name treats each group differently.
    SetObjectField(behaviour, "yielded", nullptr);
    Start(behaviour, "YieldsValue");
    Start(behaviour, "YieldsValue");
    SetObjectField(behaviour, "yielded", ManagedOperation(older));
    Start(behaviour, "YieldsValue");
    SetObjectField(behaviour, "yielded", ManagedOperation(newer));
    Start(behaviour, "YieldsValue");
    SetObjectField(behaviour, "yielded", nullptr);
    Start(behaviour, "Forever");
    EXPECT_EQ(Trace(), "c:0 c:0 c:0 c:0 c:0");
    EXPECT_EQ(Live(), 5);

    behaviour.StopCoroutineByName("YieldsValue");
    // Both delayed waits are cancelled, and of the operation waits only the oldest is detached: 5
    // - 3 = 2 records are left, the wait on newer and Forever.
    EXPECT_EQ(Live(), 2);
    EXPECT_FALSE(older->HasCompletionCallback());
    EXPECT_EQ(older->GetRefCount(), 1);
    EXPECT_EQ(Frame(0.25), "after update: c:1");
    older->done = true;
    // Must trace nothing, since the stop removed this callback. The single c:1 checked below comes
    // from newer.
    older->InvokeCompletionCallback();
    newer->done = true;
    newer->InvokeCompletionCallback();
    EXPECT_EQ(Trace(), "c:1");
    EXPECT_EQ(Live(), 1);

    behaviour.StopCoroutineByName("Forever");
    EXPECT_EQ(Frame(0.25), "");
    EXPECT_EQ(Live(), 0);
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);
}

TEST_F(CoroutineTest, StoppingByEnumeratorOrRecordEndsThatCoroutineOnly)
{
    MonoBehaviour& behaviour = MakeScript();
    // Both enumerators come from the same method, so only their identity can tell the coroutines
    // apart.
    ScriptingObjectPtr first = Enumerator(behaviour, "Forever");
    ScriptingObjectPtr second = Enumerator(behaviour, "Forever");
    ScriptingObjectPtr managed = behaviour.StartCoroutineFromEnumerator(first);
    ASSERT_NE(managed, nullptr);
    ASSERT_NE(behaviour.StartCoroutineFromEnumerator(second), nullptr);
    Start(behaviour, "Forever");
    EXPECT_EQ(Trace(), "c:0 c:0 c:0");

    behaviour.StopCoroutineByEnumerator(second);
    // A null enumerator is ignored; the two remaining coroutines still step in the next frame.
    behaviour.StopCoroutineByEnumerator(nullptr);
    EXPECT_EQ(Frame(0.25), "after update: c:1 c:1");
    behaviour.StopCoroutine(RecordOf(managed));
    behaviour.StopCoroutine(nullptr);
    EXPECT_EQ(Frame(0.25), "after update: c:2");
    // The stopped records that managed Coroutines hold stay until those go.
    EXPECT_EQ(Live(), 3);
    // Deletes only the record of the third coroutine, which was started without a managed object:
    // 3 - 1 = 2 remain.
    StopAllCoroutinesOf(behaviour);
    EXPECT_EQ(Frame(0.25), "");
    EXPECT_EQ(Live(), 2);
}

TEST_F(CoroutineTest, StopAllEndsEveryKindOfWait)
{
    MonoBehaviour& behaviour = MakeScript();
    TestOperation* operation = NewOperation();
    TestDownload* download = new TestDownload;
    // In order: a next-frame wait, a timed one, the end of the frame, the fixed step, an
    // operation's callback and a download poll.
    const ScriptingObjectPtr values[] = {nullptr,
                                         Seconds(2.0f),
                                         New(GetCoreScriptingClasses().WaitForEndOfFrame),
                                         New(GetCoreScriptingClasses().WaitForFixedUpdate),
                                         ManagedOperation(operation),
                                         ManagedDownload(download)};
    for (ScriptingObjectPtr value : values)
    {
        SetObjectField(behaviour, "yielded", value);
        EXPECT_NE(Start(behaviour, "YieldsValue"), nullptr);
    }
    EXPECT_NE(Start(behaviour, "WaitsForNested"), nullptr);
    // The six values give six records, and WaitsForNested adds two, its own and the nested one.
    EXPECT_EQ(Live(), 8);

    StopAllCoroutinesOf(behaviour);
    // Discards what the first steps traced, so that the silent frames below can be checked.
    Trace();
    EXPECT_EQ(Live(), 0);
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);
    EXPECT_FALSE(operation->HasCompletionCallback());
    EXPECT_EQ(operation->GetRefCount(), 1);
    // Both sources complete after the stop, when neither may reach a coroutine any more.
    download->done = true;
    operation->done = true;
    operation->InvokeCompletionCallback();
    // Ten frames of 0.25 s cover 2.5 s, longer than the two-second wait, so a wait that had
    // survived would show.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Frame(0.25), "");
    download->Release();
}

TEST_F(CoroutineTest, ADownloadIsPolledEachFrameUntilItIsDone)
{
    MonoBehaviour& behaviour = MakeScript();
    TestDownload* download = new TestDownload;
    // The test now holds two references and gives both back at the end. The poll's own reference
    // comes and goes on top of them.
    download->Retain();
    SetObjectField(behaviour, "yielded", ManagedDownload(download));
    ASSERT_NE(Start(behaviour, "YieldsValue"), nullptr);
    EXPECT_EQ(Trace(), "c:0");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Frame(0.25), "");
    // The flag alone is enough here: the poll in the next frame sees it and resumes the coroutine
    // in that pass, without a completion callback.
    download->done = true;
    EXPECT_EQ(Frame(0.25), "after update: c:1");
    EXPECT_EQ(Frame(0.25), "");
    EXPECT_EQ(Live(), 0);
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);
    // A WWW without its download ends the coroutine.
    SetObjectField(behaviour, "yielded", ManagedDownload(nullptr));
    EXPECT_EQ(Start(behaviour, "YieldsValue"), nullptr);
    EXPECT_EQ(Trace(), "c:0");
    download->Release();
    download->Release();
}

TEST_F(CoroutineTest, ACoroutineThatStopsOrThrowsTakesNoMoreSteps)
{
    MonoBehaviour& behaviour = MakeScript();
    // Null because the stop during the first step detached the coroutine, and without a behaviour
    // no new wait is set up.
    EXPECT_EQ(Start(behaviour, "StopsItself"), nullptr);
    LogCapture log;
    // Not null: after its first step it is waiting, and the exception comes only with the step in
    // the next frame.
    EXPECT_NE(Start(behaviour, "ThrowsAfterOneStep"), nullptr);
    EXPECT_EQ(Trace(), "c:0 c:0");
    EXPECT_EQ(Frame(0.25), "");
    EXPECT_TRUE(log.Contains("coroutine failed"));
    EXPECT_EQ(Live(), 0);
}

TEST_F(CoroutineTest, DestroyingTheBehaviourReleasesItsCoroutinesUnrun)
{
    Quelt::GameObject& go = MakeObject("Holder", {"CoroutineScript"});
    MonoBehaviour& behaviour = BehaviourOf(go);
    Start(behaviour, "Forever");
    SetObjectField(behaviour, "yielded", Seconds(1.0f));
    Start(behaviour, "Forever");
    Trace();
    EXPECT_EQ(Live(), 2);
    DestroyObjectHighLevel(&go);
    // A frame of two seconds is long enough for the one-second wait to fall due, had it survived
    // the destruction.
    EXPECT_EQ(Frame(2.0), "");
    EXPECT_EQ(Live(), 0);
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);
}

TEST_F(CoroutineTest, StartsOnInactiveObjectsOrWithoutEnumeratorsAreRefused)
{
    Quelt::GameObject& go = MakeObject("Sleeper", {"CoroutineScript"});
    MonoBehaviour& behaviour = BehaviourOf(go);
    // Obtained while the object is still active, so the refusal below is due to the inactive
    // object and not to a bad enumerator.
    ScriptingObjectPtr enumerator = Enumerator(behaviour, "Forever");
    go.SetSelfActive(false);
    LogCapture log;
    EXPECT_EQ(behaviour.StartCoroutineFromEnumerator(enumerator), nullptr);
    EXPECT_TRUE(log.Contains("Coroutine couldn't be started because the the game object 'Sleeper' is inactive!"));
    EXPECT_EQ(behaviour.StartCoroutineByName("Forever", nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Coroutine 'Forever' couldn't be started because the the game object 'Sleeper' is "
                             "inactive!"));
    go.SetSelfActive(true);
    log.Clear();
    // A boxed int does not implement IEnumerator, so the start is refused before a record is made.
    // The method serves only to name the coroutine in the message; without one the general text
    // appears.
    EXPECT_EQ(behaviour.CreateCoroutine(BoxedInt(3), Method(behaviour, "Forever")), nullptr);
    EXPECT_TRUE(log.Contains("Coroutine 'Forever' couldn't be started!"));
    EXPECT_EQ(behaviour.CreateCoroutine(nullptr, ScriptingMethodMono()), nullptr);
    EXPECT_TRUE(log.Contains("Coroutine couldn't be started!"));
    EXPECT_EQ(Trace(), "");
    EXPECT_EQ(Live(), 0);
}

TEST_F(CoroutineTest, ArgumentsAreConvertedOrHandedToTheReflectiveCall)
{
    MonoBehaviour& behaviour = MakeScript();
    LogCapture log;
    // The argument has type code 8 and the parameter 12, so the int 5 is converted to a float
    // before the call.
    Start(behaviour, "TakesFloat", BoxedInt(5));
    EXPECT_EQ(Trace(), "float:5");
    // No conversion from int to string: the reflective call refuses it.
    Start(behaviour, "TakesString", BoxedInt(5));
    EXPECT_EQ(Trace(), "");
    // The failed call must be reported once, not by both the invoker and the code that started it.
    EXPECT_EQ(log.Count(), 1u);
    Start(behaviour, "TakesString", reinterpret_cast<ScriptingObjectPtr>(Scripting::NewManagedString("text")));
    EXPECT_EQ(Trace(), "string:text");
    // A method without parameters ignores the argument.
    Start(behaviour, "NotACoroutine", BoxedInt(1));
    EXPECT_EQ(Trace(), "plain");

    log.Clear();
    // Here an argument is missing, and further down one argument meets two parameters. Both are
    // refused before the method is called, each with its own wording.
    Start(behaviour, "TakesFloat");
    EXPECT_TRUE(log.Contains("Calling function TakesFloat with no parameters but the function requires 1."));
    Start(behaviour, "TakesTwo", BoxedInt(1));
    EXPECT_TRUE(log.Contains("Calling function TakesTwo with 1 parameter but the function requires 2."));
    // The log was cleared above, so the first entry belongs to TakesFloat.
    EXPECT_THAT(log.Entries()[0].text, HasSubstr("Failed to call function TakesFloat of class "));
    EXPECT_EQ(Trace(), "");
    EXPECT_EQ(Live(), 0);
}

TEST_F(CoroutineTest, BoxedNumbersConvertBetweenIntFloatAndDouble)
{
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    float f = 2.75f;
    double d = -3.5;
    ScriptingObjectPtr boxedFloat = gMono.mono_value_box(gMono.mono_domain_get(), common.floatSingle, &f);
    ScriptingObjectPtr boxedDouble = gMono.mono_value_box(gMono.mono_domain_get(), common.doubleClass, &d);
    ScriptingObjectPtr boxedInt = BoxedInt(7);
    auto unbox = [](ScriptingObjectPtr boxed) { return gMono.mono_object_unbox(boxed); };

    // An equal type hands back the very same box, not a copy.
    EXPECT_EQ(ConvertBoxedNumber(boxedInt, 8), boxedInt);
    // Conversion to int cuts toward zero: 2.75 gives 2, and below -3.5 gives -3, not -4. The
    // values used are exact in binary, so plain equality is enough.
    EXPECT_EQ(*static_cast<int32_t*>(unbox(ConvertBoxedNumber(boxedFloat, 8))), 2);
    EXPECT_EQ(*static_cast<int32_t*>(unbox(ConvertBoxedNumber(boxedDouble, 8))), -3);
    EXPECT_EQ(*static_cast<float*>(unbox(ConvertBoxedNumber(boxedInt, 12))), 7.0f);
    EXPECT_EQ(*static_cast<float*>(unbox(ConvertBoxedNumber(boxedDouble, 12))), -3.5f);
    EXPECT_EQ(*static_cast<double*>(unbox(ConvertBoxedNumber(boxedFloat, 13))), 2.75);
    // Boolean (2) and 64-bit integer (10) are valid type codes, but no conversion to them is
    // offered.
    EXPECT_EQ(ConvertBoxedNumber(boxedInt, 2), nullptr);
    EXPECT_EQ(ConvertBoxedNumber(boxedInt, 10), nullptr);
    EXPECT_EQ(ConvertBoxedNumber(nullptr, 8), nullptr);
}

// A record that the managed side releases while it is still linked must
// leave its list whole (AddressSanitizer reports the dangling node
// otherwise).
TEST_F(CoroutineTest, AManagedReleaseUnlinksARecordThatIsStillLinked)
{
    // The list is built by hand from records that never ran. Their reference count is zero, which
    // sends ReleaseFromManaged down the path that deletes.
    List<ListNode<Coroutine>> list;
    Coroutine* record = new Coroutine();
    Coroutine* neighbour = new Coroutine();
    list.push_back(*neighbour);
    list.push_back(*record);
    record->m_IsReferencedByManaged = 1;
    LogCapture log;
    Coroutine::ReleaseFromManaged(record);
    EXPECT_TRUE(log.Contains("coroutine->IsInList()"));
    ASSERT_EQ(list.size_slow(), 1u);
    EXPECT_EQ(&list.back(), neighbour);
    // The list links the record itself and not a copy, so it is emptied before the neighbour is
    // deleted.
    list.clear();
    delete neighbour;
    EXPECT_EQ(Live(), 0);

    // With references left, the last Release deletes the record.
    Coroutine* held = new Coroutine();
    // With a reference left, the managed release only clears the flag. The later Release then
    // finds no managed object and deletes the record.
    held->m_RefCount = 1;
    held->m_IsReferencedByManaged = 1;
    Coroutine::ReleaseFromManaged(held);
    EXPECT_EQ(held->m_IsReferencedByManaged, 0);
    Coroutine::Release(held);
    EXPECT_EQ(Live(), 0);
    // Not referenced: nothing happens.
    Coroutine::ReleaseFromManaged(nullptr);
}

TEST_F(CoroutineTest, CollectedManagedCoroutinesReleaseTheirRecords)
{
    MonoBehaviour& behaviour = MakeScript();
    // The returned managed Coroutines are dropped, so the test itself keeps none of them alive.
    for (int i = 0; i < 20; ++i)
        behaviour.StartCoroutineFromEnumerator(Enumerator(behaviour, "Forever"));
    Trace();
    StopAllCoroutinesOf(behaviour);
    // All are stopped, yet each record waits for the release of its managed Coroutine.
    EXPECT_EQ(Live(), 20);
    CallTestMethod("Trace", "CollectGarbage");
    // Messages queued for the main thread have to run before the count is taken.
    DrainMainThreadMessages();
    // The collector scans stacks conservatively: most, not surely all, go.
    EXPECT_LT(Live(), 20);
}

TEST_F(CoroutineTest, DeactivatingTheGameObjectStopsItsCoroutinesForGood)
{
    Quelt::GameObject& go = MakeObject("Holder", {"CoroutineScript"});
    MonoBehaviour& behaviour = BehaviourOf(go);
    SetTag(behaviour, "c");
    // This start makes no managed Coroutine, so nothing keeps the record after the stop and the
    // live count falls to 0 at once.
    ASSERT_NE(behaviour.StartCoroutineByName("Forever", nullptr), nullptr);
    EXPECT_EQ(Trace(), "c:0");
    EXPECT_EQ(Frame(0.25), "after update: c:1");
    go.SetSelfActive(false);
    EXPECT_EQ(Live(), 0);
    EXPECT_EQ(Frame(0.25), "");
    // Activating the object again must not revive the coroutine, whose record no longer exists.
    go.SetSelfActive(true);
    EXPECT_EQ(Frame(0.25), "");
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);
}

TEST_F(CoroutineTest, ScriptsStartAndStopCoroutinesByName)
{
    MonoBehaviour& behaviour = MakeScript();
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingClassPtr klass = Scripting::GetObjectClass(instance);
    // Goes through the methods that scripts call, not the native functions, so the path from
    // managed code is covered too. The last argument is the number of parameters and picks the
    // overload.
    ScriptingMethodInvoker start(Scripting::FindMethodByName(klass, "StartCoroutine", 2));
    start.SetTarget(instance);
    start.Arguments().AddString("Forever");
    start.Arguments().AddObject(nullptr);
    ASSERT_NE(start.InvokeReturningObject(), nullptr);
    EXPECT_EQ(Trace(), "c:0");
    LogCapture log;
    ScriptingMethodInvoker missing(Scripting::FindMethodByName(klass, "StartCoroutine", 2));
    missing.SetTarget(instance);
    missing.Arguments().AddString("NoSuchMethod");
    missing.Arguments().AddObject(nullptr);
    EXPECT_EQ(missing.InvokeReturningObject(), nullptr);
    EXPECT_TRUE(log.Contains("Coroutine 'NoSuchMethod' couldn't be started!"));

    ScriptingMethodInvoker stop(Scripting::FindMethodByName(klass, "StopCoroutine", 1));
    stop.SetTarget(instance);
    stop.Arguments().AddString("Forever");
    stop.InvokeReturningObject();
    EXPECT_EQ(Frame(0.25), "");
    // The managed Coroutine returned by the first call still refers to its stopped record.
    EXPECT_EQ(Live(), 1);
}

TEST_F(CoroutineTest, TheFieldsReadInPlaceAreCheckedWhenTheAssembliesLoad)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    LogCapture log;
    // 12 is the type code of a float and 0x18 that of a native integer: the seconds and the native
    // pointer that are read straight from the object.
    EXPECT_TRUE(CheckFirstField(core.WaitForSeconds, "m_Seconds", 12));
    EXPECT_TRUE(CheckFirstField(core.Coroutine, "m_Ptr", 0x18));
    // A class that was not found passes without a message.
    EXPECT_TRUE(CheckFirstField(nullptr, "m_Ptr", 0x18));
    EXPECT_EQ(log.Count(), 0u);
    // The three failures differ: the field is not the first one, has another name, or has another
    // type.
    EXPECT_FALSE(CheckFirstField(TestClass("MisplacedSeconds"), "m_Seconds", 12));
    EXPECT_FALSE(CheckFirstField(core.WaitForSeconds, "m_Ptr", 0x18));
    EXPECT_FALSE(CheckFirstField(core.Coroutine, "m_Ptr", 12));
    EXPECT_TRUE(log.Contains("The engine assembly's class MisplacedSeconds must have the field m_Seconds first"));
}
