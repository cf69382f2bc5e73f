/*
 * Runs script messages and delayed invocations on real script behaviours and judges them by the
 * text the scripts leave in a trace. Reading the trace empties it, so each expectation covers just
 * what ran since the last read. Make builds tagged objects, DestroyOnPing arms a receiver to
 * destroy something in the middle of a walk, and Frame advances time so that invocations fall due.
 * Object references dangle once a script has destroyed their object, so IDs are taken beforehand.
 */
#include "Runtime/Mono/ScriptMessages.h"

#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Scripts pass an instance ID, so an object already destroyed is simply not found and nothing
// happens.
void DestroyForScripts(int instanceID)
{
    if (Object* object = Object::IDToPointer(instanceID))
        DestroyObjectHighLevel(object);
}

class ScriptMessagesTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // The base set-up has to run first, as the hook is registered only when m_Ready is set
        // after it.
        if (m_Ready)
            Scripting::RegisterInternalCall("ScriptingTests.TestHooks::Destroy",
                                            reinterpret_cast<const void*>(&DestroyForScripts));
    }
    // The tag serves as object name and as the label the script writes to the trace. It is set on
    // the one behaviour BehaviourOf returns, so a second script on the object traces its own fixed
    // text, as in "a other".
    Quelt::GameObject& Make(const char* tag, Quelt::GameObject* parent = nullptr,
                            std::vector<const char*> scripts = {"MessageScript"})
    {
        Quelt::GameObject& go = MakeObject(tag, scripts, parent);
        SetTag(BehaviourOf(go), tag);
        return go;
    }
    static void DestroyOnPing(Quelt::GameObject& receiver, Object& victim)
    {
        // The script keeps the victim's ID, not a reference, and the field stays set until it is
        // overwritten; a later Ping would use it again.
        int32_t id = victim.GetInstanceID();
        SetField(BehaviourOf(receiver), "destroyOnPing", &id);
    }
    static ScriptingStringPtr Name(const char* name) { return Scripting::NewManagedString(name); }
    // A message argument is an object reference, so a plain integer has to be boxed before it can
    // be sent.
    static ScriptingObjectPtr BoxedInt(int32_t value)
    {
        return gMono.mono_value_box(gMono.mono_domain_get(), GetScriptingManager().GetCommonClasses().int32, &value);
    }
    static bool Alive(int id) { return Object::IDToPointer(id) != nullptr; }
};
} // namespace

TEST_F(ScriptMessagesTest, SendMessageCallsEachBehaviourOfAnActiveObjectInOrder)
{
    // The third script adds nothing to the trace for Ping, yet the send still returns true: one
    // receiver is enough.
    Quelt::GameObject& go = Make("a", nullptr, {"MessageScript", "OtherMessageScript", "CoroutineScript"});
    EXPECT_TRUE(SendMessageToGameObject(go, "Ping", nullptr, 0));
    EXPECT_EQ(Trace(), "a other");
    EXPECT_FALSE(SendMessageToGameObject(go, "NoSuchMethod", nullptr, 0));

    // An argument reaches a one-parameter method, converted.
    EXPECT_TRUE(SendMessageToGameObject(go, "Take", BoxedInt(5), 0));
    EXPECT_EQ(Trace(), "a:5");
    // A method returning an enumerator starts a coroutine.
    EXPECT_TRUE(SendMessageToGameObject(go, "Later", nullptr, 0));
    EXPECT_EQ(Trace(), "a:0");
    EXPECT_EQ(Frame(0.25), "after update: a:1");

    // An inactive object has no receivers, so the result is false even though its scripts do have
    // the method.
    go.SetSelfActive(false);
    EXPECT_FALSE(SendMessageToGameObject(go, "Ping", nullptr, 0));
    EXPECT_EQ(Trace(), "");
}

TEST_F(ScriptMessagesTest, AReceiverThatDestroysItsObjectEndsTheMessage)
{
    Quelt::GameObject& go = Make("a", nullptr, {"MessageScript", "OtherMessageScript"});
    const int id = go.GetInstanceID();
    DestroyOnPing(go, go);
    // The result is true because the first behaviour was reached before the object went. The
    // second is not called, so the trace is "a" and not "a other".
    EXPECT_TRUE(SendMessageToGameObject(go, "Ping", nullptr, 0));
    EXPECT_EQ(Trace(), "a");
    EXPECT_FALSE(Alive(id));
}

TEST_F(ScriptMessagesTest, BroadcastWalksTheHierarchyDepthFirstAndSkipsDestroyedChildren)
{
    // Depth first shows in the grandchild coming before "second", its parent's sibling. The
    // inactive child is passed over without ending the walk.
    Quelt::GameObject& root = Make("root");
    Quelt::GameObject& first = Make("first", &root);
    Make("grandchild", &first);
    Quelt::GameObject& second = Make("second", &root);
    Quelt::GameObject& sleeping = Make("sleeping", &root);
    sleeping.SetSelfActive(false);
    EXPECT_TRUE(BroadcastMessageToGameObject(root, "Ping", nullptr, 0));
    EXPECT_EQ(Trace(), "root first grandchild second");

    // A child made now is reached; one destroyed by an earlier receiver is not.
    Make("late", &second);
    // Destroying "first" takes its grandchild along, so neither appears in the next trace.
    DestroyOnPing(root, first);
    EXPECT_TRUE(BroadcastMessageToGameObject(root, "Ping", nullptr, 0));
    EXPECT_EQ(Trace(), "root second late");
    EXPECT_FALSE(BroadcastMessageToGameObject(root, "NoSuchMethod", nullptr, 0));

    // A receiver that destroys the object the broadcast began at ends it.
    DestroyOnPing(root, root);
    EXPECT_TRUE(BroadcastMessageToGameObject(root, "Ping", nullptr, 0));
    EXPECT_EQ(Trace(), "root");
}

TEST_F(ScriptMessagesTest, UpwardsWalksTheAncestorsAndStopsAtADestroyedOne)
{
    Quelt::GameObject& root = Make("root");
    Quelt::GameObject& middle = Make("middle", &root);
    Quelt::GameObject& leaf = Make("leaf", &middle);
    EXPECT_TRUE(SendMessageUpwardsFromGameObject(leaf, "Ping", nullptr, 0));
    EXPECT_EQ(Trace(), "leaf middle root");

    // Middle's destruction takes its child leaf too, and the walk ends there: root is alive but
    // not reached. The leaf's ID is read before the send, since the reference is unusable
    // afterwards.
    DestroyOnPing(middle, middle);
    const int leafID = leaf.GetInstanceID();
    EXPECT_TRUE(SendMessageUpwardsFromGameObject(leaf, "Ping", nullptr, 0));
    EXPECT_EQ(Trace(), "leaf middle");
    EXPECT_FALSE(Alive(leafID));
    EXPECT_FALSE(SendMessageUpwardsFromGameObject(root, "NoSuchMethod", nullptr, 0));
}

TEST_F(ScriptMessagesTest, InvokeRunsOnceAfterItsDelayOrRepeatsAtItsRate)
{
    MonoBehaviour& behaviour = BehaviourOf(Make("m"));
    // Each entry in frames is the trace expected from one frame. With a delay of 0.5 and steps of
    // 0.25 the tick comes in the second frame; a rate of 0.5 brings it again in the fourth.
    struct Case
    {
        float delay;
        float rate;
        std::vector<std::string> frames; // quarter seconds apart
    };
    const Case cases[] = {
        {0.5f, 0.0f, {"", "fixed: m:tick", "", "", ""}},
        {0.5f, 0.5f, {"", "fixed: m:tick", "", "fixed: m:tick", ""}},
    };
    for (const Case& c : cases)
    {
        InvokeFromScript(&behaviour, Name("Tick"), c.delay, c.rate);
        EXPECT_TRUE(IsInvokingByName(&behaviour, Name("Tick")));
        std::vector<std::string> frames;
        for (size_t i = 0; i < c.frames.size(); ++i)
            frames.push_back(Frame(0.25));
        EXPECT_EQ(frames, c.frames) << c.rate;
        // A single invocation is gone once it has run, while a repeating one stays pending until
        // it is cancelled.
        EXPECT_EQ(IsInvokingAny(&behaviour), c.rate != 0.0f);
        CancelAllInvokes(&behaviour);
        EXPECT_FALSE(IsInvokingAny(&behaviour));
    }
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);
}

TEST_F(ScriptMessagesTest, ARepeatRateAtOrBelowTheLimitRaisesAndSchedulesNothing)
{
    MonoBehaviour& behaviour = BehaviourOf(Make("m"));
    ScriptingObjectPtr instance = behaviour.GetInstance();
    // The first rate is the limit itself, which must be refused as well; the second is negative.
    for (float rate : {0.00001f, -1.0f})
    {
        // The call goes through the managed method because the native one does not return when it
        // raises; the invoker catches the exception and hands it back. The lookup's parameter
        // count of 3 matches the three arguments added below.
        ScriptingMethodInvoker invoke(
            Scripting::FindMethodByName(Scripting::GetObjectClass(instance), "InvokeRepeating", 3));
        invoke.SetTarget(instance);
        invoke.SetLogException(false);
        invoke.Arguments().AddString("Tick");
        invoke.Arguments().AddFloat(0.0f);
        invoke.Arguments().AddFloat(rate);
        ScriptingExceptionPtr exception = nullptr;
        invoke.Invoke(&exception);
        ASSERT_NE(exception, nullptr) << rate;
        ScriptingExceptionInfo info;
        Scripting::ExtractExceptionInfo(exception, info);
        EXPECT_NE(std::string(info.message.c_str())
                      .find("QueltException: Invoke repeat rate has to be larger than "
                            "0.00001F)"),
                  std::string::npos)
            << info.message.c_str();
        EXPECT_FALSE(IsInvokingAny(&behaviour));
    }
}

TEST_F(ScriptMessagesTest, CancellingByNameKeepsOtherNamesAndInvokeNeedsAParameterlessMethod)
{
    MonoBehaviour& behaviour = BehaviourOf(Make("m"));
    // "TickLonger" begins with "Tick", so cancelling by a mere prefix would be noticed. The last
    // two names are accepted here all the same: a missing method only shows when the invocation
    // falls due.
    InvokeFromScript(&behaviour, Name("Tick"), 0.25f, 0.0f);
    InvokeFromScript(&behaviour, Name("TickLonger"), 0.25f, 0.0f);
    InvokeFromScript(&behaviour, Name("NeedsArgument"), 0.25f, 0.0f);
    InvokeFromScript(&behaviour, Name("NoSuchMethod"), 0.25f, 0.0f);
    CancelInvokeByName(&behaviour, Name("Tick"));
    EXPECT_FALSE(IsInvokingByName(&behaviour, Name("Tick")));
    EXPECT_TRUE(IsInvokingByName(&behaviour, Name("TickLonger")));
    {
        // The two names without a parameterless method are logged, each
        // once, and the frame goes on.
        LogCapture log;
        EXPECT_EQ(Frame(0.25), "fixed: m:longer");
        EXPECT_EQ(log.Count(), 2u);
        for (const char* name : {"NeedsArgument", "NoSuchMethod"})
            EXPECT_TRUE(log.Contains(std::string("has no method ") + name + " to call")) << name;
    }
    EXPECT_FALSE(IsInvokingAny(&behaviour));

    // A null behaviour stands for instance ID 0, whose calls are dropped.
    InvokeFromScript(nullptr, Name("Tick"), 0.0f, 0.0f);
    EXPECT_TRUE(IsInvokingAny(nullptr));
    EXPECT_EQ(Frame(0.25), "");
    EXPECT_FALSE(IsInvokingAny(nullptr));

    // A destroyed behaviour's pending invocations go with it.
    Quelt::GameObject& doomed = Make("doomed");
    // A repeating invocation is used because it would stay in the manager for good if the
    // destruction did not remove it; the final count of 0 shows that it did.
    InvokeFromScript(&BehaviourOf(doomed), Name("Tick"), 0.0f, 0.5f);
    DestroyObjectHighLevel(&doomed);
    EXPECT_EQ(Frame(0.25), "");
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);
}
