#include "Compat/Win32/ExpandEnvironmentStrings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
TEST(ExpandEnvironmentStrings, ReplacesTheReferencesOfSetVariablesOnly)
{
    setenv("QUELT_EXPAND_A", "alpha", 1);
    setenv("QUELT_EXPAND_EMPTY", "", 1);
    unsetenv("QUELT_EXPAND_UNSET");
    const struct
    {
        const char16_t* source;
        const char16_t* expanded;
    } cases[] = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"%QUELT_EXPAND_A%", u"alpha"},
        {u"x\\%QUELT_EXPAND_A%\\y%QUELT_EXPAND_A%", u"x\\alpha\\yalpha"},
        {u"[%QUELT_EXPAND_EMPTY%]", u"[]"},
        {u"%QUELT_EXPAND_UNSET%\\z", u"%QUELT_EXPAND_UNSET%\\z"},
        {u"100%", u"100%"},
        {u"%%", u"%%"},
        {u"50% of %QUELT_EXPAND_A%", u"50% of %QUELT_EXPAND_A%"},
    };
    for (const auto& c : cases)
    {
        char16_t buffer[64];
        const std::u16string expected(c.expanded);
        EXPECT_EQ(ExpandEnvironmentStringsW(c.source, buffer, 64), expected.size() + 1);
        EXPECT_EQ(std::u16string(buffer), expected);
    }
    unsetenv("QUELT_EXPAND_A");
    unsetenv("QUELT_EXPAND_EMPTY");
}

TEST(ExpandEnvironmentStrings, TooSmallABufferGetsTheSizeNeeded)
{
    setenv("QUELT_EXPAND_B", "a longer value", 1);
    char16_t buffer[8] = {u'k', 0};
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%QUELT_EXPAND_B%", buffer, 8), 15u);
    EXPECT_EQ(buffer[0], u'k');
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%QUELT_EXPAND_B%", nullptr, 0), 15u);
    EXPECT_EQ(ExpandEnvironmentStringsW(nullptr, buffer, 8), 0u);
    unsetenv("QUELT_EXPAND_B");
}
} // namespace
