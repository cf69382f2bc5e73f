/*
 * Tests the argument list, the checks before a call and the calls themselves against a managed
 * test assembly. The first test needs no managed runtime; the others skip themselves without one,
 * before they look up a class. Log texts are read through a LogCapture, which has to exist before
 * the call whose message is wanted.
 */
#include "Runtime/Mono/ScriptingMethodInvoker.h"

#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The default count of -1 takes the method whatever its number of parameters, so it suits names
// that are not overloaded.
ScriptingMethodMono TestMethod(const char* className, const char* name, int count = -1)
{
    return Scripting::FindMethodByName(TestClass(className), name, count);
}

// Counts entries, not occurrences: an entry that holds the text twice adds one.
size_t CountEntries(const LogCapture& log, const std::string& text)
{
    size_t count = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        count += entry.text.find(text) != std::string::npos;
    return count;
}
} // namespace

TEST(ScriptingArguments, ScalarsLiveInTheListAndKeepTheirKinds)
{
    ScriptingArguments arguments;
    int marker = 0;
    arguments.AddBoolean(true);
    arguments.AddInt(-7);
    arguments.AddFloat(2.5f);
    arguments.AddEnum(3);
    // Bit 40 lies outside 32 bits, so a value cut to an int would come back as 0.
    arguments.AddInt64(int64_t(1) << 40);
    arguments.AddIntPtr(&marker);
    arguments.AddStruct(&marker);
    ASSERT_EQ(arguments.GetCount(), 7);
    const int kinds[] = {kArgumentBoolean, kArgumentInt,    kArgumentFloat, kArgumentEnum,
                         kArgumentInt64,   kArgumentIntPtr, kArgumentStruct};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(arguments.GetTypeAt(i), kinds[i]) << i;
    EXPECT_TRUE(arguments.GetBooleanAt(0));
    EXPECT_EQ(arguments.GetIntAt(1), -7);
    EXPECT_EQ(arguments.GetFloatAt(2), 2.5f);
    EXPECT_EQ(arguments.GetIntAt(3), 3);
    EXPECT_EQ(arguments.GetInt64At(4), int64_t(1) << 40);
    EXPECT_EQ(arguments.GetIntPtrAt(5), &marker);
    // Scalars are passed by the address of their value; structs by their own.
    EXPECT_EQ(*static_cast<int32_t*>(arguments.InMonoFormat()[1]), -7);
    // A struct is not copied into the list, so the caller's storage must live until the call is
    // done.
    EXPECT_EQ(arguments.InMonoFormat()[6], &marker);

    ScriptingArguments copy;
    copy = arguments;
    EXPECT_EQ(copy.GetCount(), 7);
    // The copy must point at its own scalars. Had it taken over the source's pointers, it would
    // read the source's values and dangle once the source is gone.
    EXPECT_NE(copy.InMonoFormat()[1], arguments.InMonoFormat()[1]);
    EXPECT_EQ(*static_cast<int32_t*>(copy.InMonoFormat()[1]), -7);
    EXPECT_EQ(copy.InMonoFormat()[6], &marker);

    // An eleventh argument is dropped.
    ScriptingArguments full;
    // Adds 0 to 10. The values 0 to 9 fill the ten places, so index 9 still holds 9 and the 10 is
    // gone.
    for (int i = 0; i < 11; ++i)
        full.AddInt(i);
    EXPECT_EQ(full.GetCount(), ScriptingArguments::kMaxArguments);
    EXPECT_EQ(full.GetIntAt(9), 9);
}

// Three arguments are cut to one for the method One, but stay three for Five: missing arguments
// are not filled in.
TEST(ScriptingArguments, AdjustOnlyLowersTheCount)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    struct Case
    {
        const char* method;
        int expected;
    } cases[] = {{"One", 1}, {"Five", 3}};
    for (const Case& c : cases)
    {
        ScriptingMethodInvoker invoker(TestMethod("Calls", c.method));
        for (int i = 0; i < 3; ++i)
            invoker.Arguments().AddInt(i + 1);
        invoker.AdjustArguments();
        EXPECT_EQ(invoker.Arguments().GetCount(), c.expected) << c.method;
    }
}

TEST(ScriptingArguments, CheckCountsAndObjectClasses)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    MonoObject* derived = Scripting::NewManagedObject(TestClass("Derived"));
    MonoObject* unrelated = Scripting::NewManagedObject(TestClass("Unrelated"));
    ScriptingArguments fits;
    fits.AddObject(derived);
    ScriptingArguments wrongClass;
    wrongClass.AddObject(unrelated);
    // Copies the one-argument list and adds to the copy, so fits keeps its single argument for its
    // own case.
    ScriptingArguments tooMany = fits;
    tooMany.AddObject(derived);
    ScriptingArguments nullObject;
    nullObject.AddObject(nullptr);
    ScriptingArguments intForFloat;
    intForFloat.AddInt(3);
    struct Case
    {
        const char* name;
        const char* method;
        // A reference, so the lists above must outlive the table.
        const ScriptingArguments& arguments;
        bool passes;
    } cases[] = {
        {"derived for base", "TakesBase", fits, true},
        {"unrelated class", "TakesBase", wrongClass, false},
        {"count mismatch", "TakesBase", tooMany, false},
        {"null object", "TakesBase", nullObject, true},
        {"int for float is not checked", "TakesFloat", intForFloat, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.arguments.CheckArgumentsAgainstMethod(TestMethod("Calls", c.method)), c.passes) << c.name;
}

// The messages are compared word for word, so a change to a text in Check has to be made here as
// well.
TEST(ScriptingMethodCall, TheThreeCheckTexts)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    MonoObject* calls = Scripting::NewManagedObject(TestClass("Calls"));
    LogCapture log;
    ScriptingMethodCall nullMethod;
    EXPECT_FALSE(nullMethod.Check());
    // The failed check returns null before any invoke, so the runtime is not handed a null method.
    EXPECT_EQ(nullMethod.CheckAndInvoke(), nullptr);
    EXPECT_TRUE(log.Contains("Failed to call function because it was null"));

    ScriptingMethodCall noTarget(TestMethod("Calls", "Instance"));
    EXPECT_FALSE(noTarget.Check());
    EXPECT_TRUE(log.Contains("Failed to call instance function Instance because the no object was provided"));

    ScriptingMethodInvoker withTarget(TestMethod("Calls", "ReturnsTrue"));
    withTarget.SetTarget(calls);
    EXPECT_FALSE(withTarget.Check());
    EXPECT_EQ(withTarget.CheckAndInvoke(), nullptr);
    EXPECT_TRUE(log.Contains("Failed to call static function ReturnsTrue because an object was provided"));
    // Without the check the runtime makes the call.
    EXPECT_TRUE(withTarget.InvokeReturningBool());

    // Found through the target's class and called on that target, so Check passes without a
    // SetTarget.
    ScriptingMethodInvoker instance(calls, "Instance");
    EXPECT_TRUE(instance.Check());
    EXPECT_EQ(instance.InvokeReturningInt(), 7);
}

TEST(ScriptingMethodInvoker, ResultsArgumentsAndExceptions)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // Looks the method up by assembly, namespace, class and name, in that order; the first two
    // merely share a spelling here.
    ScriptingMethodInvoker add("ScriptingTests", "ScriptingTests", "Calls", "Add");
    add.Arguments().AddInt(2);
    add.Arguments().AddInt(3);
    EXPECT_TRUE(add.Check());
    EXPECT_EQ(add.InvokeReturningInt(), 5);

    // One argument of each kind shows that the managed side reads the right width and type: 1 <<
    // 40 prints as 1099511627776, 0x1234 as 4660, and the enum value 3 by its name, Three.
    ScriptingMethodInvoker concat(TestMethod("Calls", "Concat"));
    concat.Arguments().AddBoolean(true);
    concat.Arguments().AddInt64(int64_t(1) << 40);
    concat.Arguments().AddIntPtr(reinterpret_cast<void*>(0x1234));
    concat.Arguments().AddEnum(3);
    concat.Arguments().AddFloat(0.5f);
    EXPECT_EQ(TestString(concat.InvokeReturningObject()), "True|1099511627776|4660|Three|0.5");

    ScriptingMethodInvoker echo(TestMethod("Calls", "Echo"));
    // The second character takes two bytes in UTF-8, so the round trip fails if bytes are taken
    // for characters.
    echo.Arguments().AddString("h\xc3\xa9llo");
    EXPECT_EQ(echo.Arguments().GetTypeAt(0), kArgumentString);
    EXPECT_EQ(TestString(echo.InvokeReturningObject()), "h\xc3\xa9llo");

    LogCapture log;
    ScriptingMethodInvoker throws(TestMethod("Calls", "Throws"));
    throws.SetInstanceID(1234);
    // False is also a valid result, hence the separate look at GetException.
    EXPECT_FALSE(throws.InvokeReturningBool());
    EXPECT_NE(throws.GetException(), nullptr);
    EXPECT_EQ(CountEntries(log, "InvalidOperationException: boom"), 1u);

    ScriptingMethodInvoker quiet(TestMethod("Calls", "Throws"));
    quiet.SetLogException(false);
    EXPECT_EQ(quiet.InvokeReturningInt(), 0);
    EXPECT_NE(quiet.GetException(), nullptr);
    // Still one entry, the one from the logged call above: SetLogException(false) silences the log
    // but the exception is kept.
    EXPECT_EQ(CountEntries(log, "InvalidOperationException: boom"), 1u);

    // A later call that succeeds clears the kept exception.
    ScriptingMethodInvoker ok(TestMethod("Calls", "ReturnsTrue"));
    EXPECT_TRUE(ok.InvokeReturningBool());
    EXPECT_EQ(ok.GetException(), nullptr);
}
