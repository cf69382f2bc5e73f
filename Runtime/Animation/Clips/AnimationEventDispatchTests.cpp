/*
 * Fires events at test scripts and compares the text they trace with the value each parameter type
 * should receive. Fire copies the given values, sets the function name, sends the event through
 * the object's Transform and keeps the result in m_Delivered. The cases also cover refused
 * signatures, engine methods that must stay out of reach, and order across several scripts. The
 * log is captured where a message, or silence, is part of the expected result.
 */
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class AnimationEventDispatchTest : public ScriptBehaviourTest
{
protected:
    // Returns the text traced by the scripts that were called, empty when none ran. Without values
    // the event keeps its defaults apart from the name. m_Delivered holds the latest outcome only.
    std::string Fire(Quelt::GameObject& go, const char* function, const AnimationEvent* values = nullptr)
    {
        AnimationEvent event = values != nullptr ? *values : AnimationEvent();
        event.functionName = function;
        m_Delivered = FireAnimationEvent(event, go.GetComponent<Transform>(), nullptr, nullptr, nullptr);
        EXPECT_EQ(event.stateSender, nullptr) << "no event keeps its source after delivery";
        return Trace();
    }
    bool m_Delivered = false;
};

TEST_F(AnimationEventDispatchTest, TheParameterChoosesWhichValueTheFunctionGets)
{
    Quelt::GameObject& go = MakeObject("Walker", {"EventReceiver"});
    AnimationEvent values;
    values.time = 1.5f;
    values.floatParameter = 0.25f;
    values.intParameter = 3;
    values.data = "dust";
    struct Case
    {
        const char* function;
        const char* traced;
    };
    const Case cases[] = {
        {"NoArgument", "none"},
        {"TakesFloat", "float:0.25"},
        {"TakesInt", "int:3"},
        {"TakesString", "string:dust"},
        {"TakesEnum", "enum:Footstep"},
        {"TakesTransform", "transform:null"},
        {"TakesEvent", "event:TakesEvent@1.5:dust"},
        {"Inherited", "inherited"},
        {"Missing", ""},
    };
    // One event carries all the values, so the trace differs only through the function called. No
    // script has Missing, yet that event counts as delivered because the object is active.
    for (const Case& c : cases)
    {
        EXPECT_EQ(Fire(go, c.function, &values), c.traced) << c.function;
        EXPECT_TRUE(m_Delivered);
    }
}

TEST_F(AnimationEventDispatchTest, TwoParametersAreRefusedWithTheMessageAndNothingIsCalled)
{
    Quelt::GameObject& go = MakeObject("Walker", {"EventReceiver"});
    LogCapture log;
    EXPECT_EQ(Fire(go, "TakesTwo"), "");
    EXPECT_TRUE(log.Contains("Failed to call AnimationEvent TakesTwo of class EventReceiver."));
}

TEST_F(AnimationEventDispatchTest, EngineMethodsBelowTheScriptAreNotReachedByName)
{
    Quelt::GameObject& go = MakeObject("Walker", {"EventReceiver"});
    LogCapture log;
    // MonoBehaviour's Invoke(string, float): found, it would be refused for
    // its two parameters with the message; names from data reach only the
    // script's own classes, so nothing is found and nothing is said.
    EXPECT_EQ(Fire(go, "Invoke"), "");
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(Fire(go, "CancelInvoke"), "");
}

TEST_F(AnimationEventDispatchTest, EveryScriptOfTheObjectGetsItInOrderAndInactiveObjectsNone)
{
    Quelt::GameObject& go = MakeObject("Walker", {"EventReceiver", "SecondReceiver"});
    EXPECT_EQ(Fire(go, "NoArgument"), "none second");
    go.Deactivate(Quelt::kPlainDeactivate);
    EXPECT_EQ(Fire(go, "NoArgument"), "");
    // False here means the object was turned away before its scripts were looked at.
    EXPECT_FALSE(m_Delivered);
}
} // namespace

// Mono keeps runtime-lifetime allocations it never frees; the leak check at
// exit would report them in every process that starts it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\n";
}
