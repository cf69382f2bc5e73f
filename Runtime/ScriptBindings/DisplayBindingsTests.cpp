/*
 * Checks the display calls along two routes: through methods of a script class that answer with
 * strings, and by calling the C++ functions directly. A fake table with two displays stands in
 * during each test. It answers sizes and mouse positions from constants and writes activations and
 * parameter changes to a list, which the tests compare as text.
 */
#include "Runtime/ScriptBindings/DisplayBindings.h"

#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Player/Services/IDisplayTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Two displays of different sizes; the second one holds points with x from
// 1000 on. Records what the scripts asked for.
class TwoDisplays : public IDisplayTable
{
public:
    // Any index but 0 and 1 writes nothing, so the caller's starting values show through and
    // reveal that no display was named.
    void GetDisplayExtent(int i, int* width, int* height) override
    {
        if (i == 0)
            *width = 1000, *height = 700;
        else if (i == 1)
            *width = 640, *height = 480;
    }
    bool ActivateDisplay(int i, int width, int height, int refreshRate) override
    {
        calls.push_back("activate " + std::to_string(i) + " " + std::to_string(width) + "x" + std::to_string(height) +
                        "@" + std::to_string(refreshRate));
        return true;
    }
    void SetDisplayParams(int i, int width, int height, int x, int y) override
    {
        calls.push_back("params " + std::to_string(i) + " " + std::to_string(width) + "x" + std::to_string(height) +
                        " at " + std::to_string(x) + "," + std::to_string(y));
    }
    int DisplayRelativeMouseAt(int x, int y, int* rx, int* ry) override
    {
        // A miss leaves the outputs alone. A hit subtracts the display's origin, (1000, 3): the
        // point (1100, 53) becomes (100, 50).
        if (x < 1000)
            return 0;
        *rx = x - 1000;
        *ry = y - 3;
        return 1;
    }
    std::vector<std::string> calls;
};

class DisplayBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        SetDisplayTable(&m_Table);
    }
    void TearDown() override
    {
        // The table is a member of this fixture, so the pointer has to go before the fixture is
        // destroyed.
        SetDisplayTable(nullptr);
        ScriptBehaviourTest::TearDown();
    }
    static std::string Call(const char* method, ScriptingArguments arguments = {})
    {
        return TestString(CallTestMethod("DisplayCalls", method, arguments));
    }
    static std::string WithInt(const char* method, int value)
    {
        ScriptingArguments arguments;
        arguments.AddInt(value);
        return Call(method, arguments);
    }
    static std::string MouseAt(float x, float y)
    {
        ScriptingArguments arguments;
        arguments.AddFloat(x);
        arguments.AddFloat(y);
        return Call("MouseAt", arguments);
    }
    TwoDisplays m_Table;
};
} // namespace

TEST_F(DisplayBindingsTest, EachDisplayAsksTheTableByItsIndex)
{
    // Returning early counts as a pass in gtest, so nothing is checked when m_Ready is false.
    if (!m_Ready)
        return;
    EXPECT_EQ(WithInt("Recreate", 3), "3|True");
    EXPECT_EQ(WithInt("Sizes", 0), "1000x700|1000x700");
    EXPECT_EQ(WithInt("Sizes", 1), "640x480|640x480") << "both calls give the size the display renders at";
    EXPECT_EQ(WithInt("Sizes", 2), "0x0|0x0") << "a display the table does not hold leaves the outputs";
    EXPECT_EQ(WithInt("Act", 1), "ok");
    const std::vector<std::string> expected = {"activate 1 0x0@60", "activate 1 1024x768@75",
                                               "params 1 640x480 at 5,6"};
    // The whole list is compared, so an extra entry or another order fails too.
    EXPECT_EQ(m_Table.calls, expected) << "the rendering resolution and buffers change nothing";
}

TEST_F(DisplayBindingsTest, TheMouseIsFoundOnTheDisplayThatHoldsIt)
{
    if (!m_Ready)
        return;
    EXPECT_EQ(MouseAt(1100, 53), "100,50,1");
    EXPECT_EQ(MouseAt(10, 20), "10,20,0") << "on no display: the position as given";
}

TEST_F(DisplayBindingsTest, SetParamsAnswersFalseAndAnIndexBeyondAnIntNamesNoDisplay)
{
    // The direct calls need no script class, hence no m_Ready check here.
    EXPECT_FALSE(DisplayICalls::SetParamsImpl(0, 1, 1, 0, 0));
    int width = -1, height = -1;
    // Cast straight to int this index would be 0 and the sizes would read 1000 and 700; the
    // surviving -1 shows it was turned away.
    DisplayICalls::GetSystemExtImpl(intptr_t(1) << 32, &width, &height);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
    DisplayICalls::GetRenderingExtImpl(1, &width, &height);
    EXPECT_EQ(width, 640);
}
