/*
 * Checks the key name table from both sides: chosen names against their expected codes, then each
 * code from 0 to 569 through its name and back. The fixture builds the lookup map first, and the
 * last test frees it to compare the table walk with the map search.
 */
#include "Runtime/Platform/Windows/Input/KeyCodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace
{
class KeyCodesTest : public ::testing::Test
{
protected:
    // The map is not freed afterwards. Building it again is harmless, since BuildKeyNameMap
    // returns at once when one exists.
    void SetUp() override { BuildKeyNameMap(); }
};

// The unnamed codes, by range.
bool HasNoName(int code)
{
    // Written out separately from the table, so a name that slips to another code shows up. The
    // ranges add up to 92 codes.
    return (code >= 0 && code <= 7) || code == 10 || code == 11 || (code >= 14 && code <= 18) ||
           (code >= 20 && code <= 26) || (code >= 28 && code <= 31) || code == 37 || (code >= 65 && code <= 90) ||
           (code >= 123 && code <= 126) || (code >= 128 && code <= 159) || (code >= 297 && code <= 299);
}
} // namespace

TEST_F(KeyCodesTest, NamesAndCodesOfTheTable)
{
    struct Case
    {
        const char* name;
        int code;
    };
    const Case kCases[] = {
        // Capitals and capitalised words name no key.
        {"A", 0},
        {"a", 97},
        {"z", 122},
        {"Space", 0},
        {"Return", 0},
        {"space", 32},
        {"return", 13},
        {"backspace", 8},
        {"!", 33},
        {"0", 48},
        {"9", 57},
        {"@", 64},
        {"[", 91},
        {"\\", 92},
        {"`", 96},
        {"delete", 127},
        {"world 0", 160},
        {"world 95", 255},
        {"[0]", 256},
        {"[9]", 265},
        {"[.]", 266},
        {"[+]", 270},
        // The keypad's Enter and equals, apart from the main keyboard's.
        {"enter", 271},
        {"equals", 272},
        {"=", 61},
        {"up", 273},
        {"page down", 281},
        {"f1", 282},
        {"f15", 296},
        {"numlock", 300},
        {"left ctrl", 306},
        {"alt gr", 313},
        {"undo", 322},
        {"mouse 0", 323},
        {"mouse 6", 329},
        {"joystick button 0", 330},
        {"joystick button 7", 337},
        {"joystick button 19", 349},
        {"joystick 1 button 0", 350},
        {"joystick 3 button 7", 397},
        {"joystick 11 button 19", 569},
        {"", 0},
        {"joystick 12 button 0", 0},
        {"left ctrl ", 0},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(StringToKeyCode(c.name), c.code) << '"' << c.name << '"';
        // Expected code 0 means "no such key", and code 0 has no name itself, so only real codes
        // are turned back into names.
        if (c.code != 0)
        {
            EXPECT_STREQ(KeyCodeToString(c.code), c.name) << c.code;
        }
    }
}

TEST_F(KeyCodesTest, CodesOutsideTheTableHaveTheEmptyName)
{
    // 569 is the last code, so 570 is the first one outside; the negative values must not index
    // the table.
    for (int code : {65, 37, 297, 570, 571, -1, -570, 1 << 30})
        EXPECT_STREQ(KeyCodeToString(code), "") << code;
}

TEST_F(KeyCodesTest, EveryNamedCodeRoundTripsAndEveryUnnamedOneBecomesZero)
{
    std::set<std::string> names;
    int named = 0;
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string name = KeyCodeToString(code);
        EXPECT_EQ(name.empty(), HasNoName(code)) << code;
        if (name.empty())
        {
            EXPECT_EQ(StringToKeyCode(name.c_str()), 0) << code;
            continue;
        }
        ++named;
        // A failed insertion means two codes share a name, and the lookup could then return only
        // one of them.
        EXPECT_TRUE(names.insert(name).second) << "two codes named " << name;
        EXPECT_EQ(StringToKeyCode(name.c_str()), code) << name;
        // Joystick K's button N sits at 330 + 20 K + N.
        int k = 0, n = 0;
        // Both numbers must parse. "joystick button 7" yields none, because %d does not accept
        // "button", so the shared names skip this check.
        if (std::sscanf(name.c_str(), "joystick %d button %d", &k, &n) == 2)
        {
            EXPECT_EQ(code, kAnyJoystickButtonKeyCode + kJoystickButtonsPerJoystick * k + n) << name;
        }
    }
    // 570 codes less the 92 unnamed ones.
    EXPECT_EQ(named, 478);
}

TEST_F(KeyCodesTest, LookupsAnswerTheSameWithoutTheMap)
{
    FreeKeyNameMap();
    EXPECT_FALSE(IsKeyNameMapBuilt());
    EXPECT_EQ(StringToKeyCode("joystick 3 button 7"), 397);
    EXPECT_EQ(StringToKeyCode("A"), 0);
    EXPECT_EQ(StringToKeyCode(""), 0);
    // Puts the map back so that the same kind of lookup is also checked after a rebuild.
    BuildKeyNameMap();
    EXPECT_TRUE(IsKeyNameMapBuilt());
    EXPECT_EQ(StringToKeyCode("left ctrl"), 306);
}
