/*
 * Drives the input bindings from managed code against a real InputManager and checks the text that
 * the script class InputCalls returns. Each test sets state on the manager, calls a script method
 * through one of the Call overloads, and compares a string whose answers are separated by bars,
 * with expected exceptions written as type and message. SetUp puts a fresh manager into the global
 * context and TearDown puts the former one back, so tests share no key state. One test removes the
 * installed source for a while and must restore it.
 */
#include "Runtime/ScriptBindings/InputBindings.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Tests/Support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
// Scripts asking a live input manager, as the player's input back-end
// fills it between frames.
class InputBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip leaves before a manager is made; TearDown sees the null m_Input and touches
        // nothing.
        QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
        EnsureObjectModelForTests();
        InputManager::InitializeClass();
        m_Previous = GetManagerPtrFromContext(ManagerContext::kInputManager);
        m_Input =
            static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Input, nullptr);
        SetManagerInContext(ManagerContext::kInputManager, m_Input);
    }
    void TearDown() override
    {
        if (m_Input == nullptr)
            return;
        // The former manager goes back before this one is destroyed, so the context never points
        // to a dead object.
        SetManagerInContext(ManagerContext::kInputManager, m_Previous);
        DestroySingleObject(m_Input);
    }

    static std::string Call(const char* method) { return TestString(CallTestMethod("InputCalls", method)); }
    static std::string Call(const char* method, int value)
    {
        ScriptingArguments arguments;
        arguments.AddInt(value);
        return TestString(CallTestMethod("InputCalls", method, arguments));
    }
    static std::string Call(const char* method, const char* text)
    {
        ScriptingArguments arguments;
        arguments.AddString(text);
        return TestString(CallTestMethod("InputCalls", method, arguments));
    }
    // A key pressed this frame and one held from an earlier frame.
    void PressAAndHoldLeftCtrl()
    {
        // ClearFrameState ends the frame in which left ctrl went down, so that key is only held.
        // "a" is pressed after it and counts as both held and newly down.
        m_Input->SetKeyState(StringToKeyCode("left ctrl"), true);
        m_Input->ClearFrameState();
        m_Input->SetKeyState(StringToKeyCode("a"), true);
    }

    InputManager* m_Input = nullptr;
    Object* m_Previous = nullptr;
};

// The script side catches the exception and returns its type and message, joined by a colon, as
// the result.
const char* const kBadKeyCode = "System.ArgumentException:Invalid KeyCode enum.";
const char* const kBadMouseButton = "System.ArgumentException:Invalid mouse button index.";
} // namespace

// Each expected string gives held, down and up in that order. The cases sit on both sides of the
// limit: 569 is accepted and simply up, while 570 and -1 raise.
TEST_F(InputBindingsTest, KeyCodesAreCheckedThenReadFromTheThreeKeySets)
{
    PressAAndHoldLeftCtrl();
    const struct
    {
        int code;
        const char* expected;
    } cases[] = {
        {0, "False|False|False"},                              // no key: false, no exception
        {97, "True|True|False"},                               // "a", pressed this frame
        {306, "True|False|False"},                             // "left ctrl", held
        {98, "False|False|False"}, {569, "False|False|False"}, // the last code
        {570, kBadKeyCode},        {-1, kBadKeyCode},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call("KeyByCode", c.code), c.expected) << c.code;

    // With the press cleared, the release is the only event of the new frame, so only the third
    // answer is true.
    m_Input->ClearFrameState();
    m_Input->SetKeyState(97, false);
    EXPECT_EQ(Call("KeyByCode", 97), "False|False|True");
}

// Names are case-sensitive: "a" is found and "A" raises.
TEST_F(InputBindingsTest, KeyNamesGoThroughTheNameTableAndUnknownNamesRaise)
{
    PressAAndHoldLeftCtrl();
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"a", "True|True|False"},
        {"left ctrl", "True|False|False"},
        {"b", "False|False|False"},
        {"A", "System.ArgumentException:Input Key named: A is unknown"},
        {"", "System.ArgumentException:Input Key named:  is unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call("KeyByName", c.name), c.expected) << c.name;
}

// A raise unwinds past the binding without running its destructors: a
// binding that still held the name's copy would leak it with every call.
TEST_F(InputBindingsTest, AnUnknownKeyNameRaisedAgainAndAgainLeaksNothing)
{
#if defined(QUELT_ADDRESS_SANITIZER) || defined(QUELT_THREAD_SANITIZER)
    GTEST_SKIP() << "a sanitizer's allocator keeps freed memory: its leak check stands in for the bound";
#endif
    const std::string name(59, 'q');
    // The second number in /proc/self/statm counts resident pages, hence the multiplication by the
    // page size. If the file can't be opened or parsed the result is 0, which the ASSERT_GT below
    // turns into a failure instead of a meaningless comparison.
    auto residentBytes = []
    {
        long pages = 0, resident = 0;
        FILE* file = fopen("/proc/self/statm", "r");
        if (file != nullptr)
        {
            if (fscanf(file, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            fclose(file);
        }
        return resident * sysconf(_SC_PAGESIZE);
    };
    // The first 20,000 calls let the heaps and the runtime's caches grow before the baseline is
    // taken, so that this growth is not counted as a leak.
    ScriptingArguments warmUp;
    warmUp.AddString(name.c_str());
    warmUp.AddInt(20000);
    ASSERT_EQ(TestString(CallTestMethod("InputCalls", "UnknownKeyRepeatedly", warmUp)), "20000");
    const long before = residentBytes();
    ASSERT_GT(before, 0);
    ScriptingArguments arguments;
    arguments.AddString(name.c_str());
    arguments.AddInt(600000);
    EXPECT_EQ(TestString(CallTestMethod("InputCalls", "UnknownKeyRepeatedly", arguments)), "600000");
    // A leaked copy per call would be more than 600,000 x 64 bytes.
    const long grown = residentBytes() - before;
    // The bound is 8,388,608 bytes, about 14 bytes a call. A 64-byte leak per call would come to
    // 38,400,000 bytes, so it stands out clearly from ordinary heap growth.
    EXPECT_LT(grown, 8l << 20) << grown << " bytes more after 600,000 calls";
}

// Buttons 2 and 6 are set as key codes 325 and 329. Button 7 would be code 330, which is a valid
// key, so its exception shows that buttons have their own range check.
TEST_F(InputBindingsTest, MouseButtonsAreKeyCodesFrom323)
{
    m_Input->SetKeyState(323 + 2, true);
    m_Input->SetKeyState(323 + 6, true);
    EXPECT_EQ(Call("MouseButton", 2), "True|True|False");
    EXPECT_EQ(Call("MouseButton", 6), "True|True|False");
    EXPECT_EQ(Call("MouseButton", 0), "False|False|False");
    EXPECT_EQ(Call("MouseButton", 7), kBadMouseButton);
    EXPECT_EQ(Call("MouseButton", -1), kBadMouseButton);
}

TEST_F(InputBindingsTest, AxesAndButtonsByNameAndUnknownNamesQuietlyAnswerNothing)
{
    // The key only records a state; the axis value moves when UpdateAxes is given the elapsed
    // time.
    m_Input->SetKeyState(StringToKeyCode("right"), true);
    m_Input->UpdateAxes(0.1f);
    // "Horizontal" moves 0.1 s x sensitivity 3 towards 1; its raw value is 1.
    EXPECT_EQ(Call("Axis", "Horizontal"), "0.3|1|True|True|False");
    // Unknown axis and button names answer 0 and false, where an unknown key name would raise.
    EXPECT_EQ(Call("Axis", "Missing"), "0|0|False|False|False");
    EXPECT_EQ(Call("Axis", ""), "0|0|False|False|False");
    EXPECT_EQ(Call("AnyKey"), "True|True");

    // The key is never released here, yet after the reset the axis, its button and the any-key
    // answers are all clear.
    EXPECT_EQ(Call("Reset"), "ok");
    EXPECT_EQ(Call("Axis", "Horizontal"), "0|0|False|False|False");
    EXPECT_EQ(Call("AnyKey"), "False|False");
}

TEST_F(InputBindingsTest, MouseTextAndFlagsComeFromTheInputManager)
{
    // The script reads the position back with a z of 0 added, and the last two arguments of
    // SetMouseDelta come back as the scroll delta.
    m_Input->SetMousePosition(120.5f, 33.0f);
    m_Input->SetMouseDelta(0.0f, 0.0f, 1.0f, -2.0f);
    // The two strings hold UTF-8 sequences of two, three and four bytes. A four-byte one needs a
    // surrogate pair in a managed string, so an equal result shows that the text survives
    // conversion in both directions.
    m_Input->GetInputString() = "h\xC3\xA9\xF0\x9F\x98\x80";
    m_Input->GetCompositionString() = "\xE6\xBC\xA2";
    // No input back-end in a test process: the mouse is not present.
    EXPECT_EQ(Call("Mouse"), "120.5,33,0|1,-2|False");
    EXPECT_EQ(Call("Text"), "h\xC3\xA9\xF0\x9F\x98\x80|\xE6\xBC\xA2");
    EXPECT_EQ(Call("Flags"), "True|False|7|False|3.5,-2");
    // Read from the manager directly, to show that the values the script set went through the
    // source and were not just echoed by the binding.
    EXPECT_TRUE(m_Input->GetSimulateMouseWithTouches());
    EXPECT_EQ(m_Input->GetIMECompositionMode(), 7);
}

// With a touch count of 0 even a request for a touch raises, as does one for an acceleration
// event. The expected sensor text is one string: the two adjacent literals are joined.
TEST_F(InputBindingsTest, WithoutTouchesOrSensorsEveryQueryHasItsFixedAnswer)
{
    EXPECT_EQ(Call("Touches"), "0|False|0|System.ArgumentException:Index out of bounds.");
    EXPECT_EQ(Call("Sensors"), "0,0,0|0|0|System.ArgumentException:Index out of bounds.|False,0,0001,0000|"
                               "False,0,False,False,False,False|0000,0,False");
}

TEST_F(InputBindingsTest, EveryReadOfTheLastLocationSaysTheServiceIsNotRunning)
{
    std::string result;
    const std::string written = CaptureStdout([&] { result = Call("Location"); });
    EXPECT_EQ(result, "True|0|00000,0");
    // The message is expected twice because the script reads the location twice, and the binding
    // prints on each read with no once-only guard.
    const std::string line =
        "Location service updates are not enabled. Check LocationService.status before querying last location.\n";
    EXPECT_EQ(written, line + line);
}

TEST_F(InputBindingsTest, WithoutTheShellsSourceKeysAreUpButStillChecked)
{
    // Kept so that it can be put back at the end; the assertion makes sure there was a source to
    // remove.
    ScriptInputSource* installed = GetScriptInputSource();
    ASSERT_NE(installed, nullptr);
    PressAAndHoldLeftCtrl();
    SetScriptInputSource(nullptr);
    // The manager still has "a" pressed, but without a source the binding can't see it.
    EXPECT_EQ(Call("KeyByCode", 97), "False|False|False");
    EXPECT_EQ(Call("KeyByCode", 570), kBadKeyCode);
    // "a" is a known name in the other tests. It is unknown here because the name table is reached
    // only through the source.
    EXPECT_EQ(Call("KeyByName", "a"), "System.ArgumentException:Input Key named: a is unknown");
    EXPECT_EQ(Call("MouseButton", 9), kBadMouseButton);
    EXPECT_EQ(Call("Axis", "Horizontal"), "0|0|False|False|False");
    EXPECT_EQ(Call("Mouse"), "0,0,0|0,0|False");
    EXPECT_EQ(Call("Touches"), "0|False|0|System.ArgumentException:Index out of bounds.");
    // The checks above are EXPECTs, which do not leave the test when they fail, so the source is
    // restored for later tests even then.
    SetScriptInputSource(installed);
}
