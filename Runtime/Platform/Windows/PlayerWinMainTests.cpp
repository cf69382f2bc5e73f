/*
 * Checks that SetNumericLocaleToC gives numbers a decimal point while a German locale is global,
 * and that RestoreLocale brings the comma back. Both locales are state of the whole process, so
 * the case ends by restoring the C++ one it found and setting the C library's to "C".
 */
#include "Runtime/Platform/Windows/PlayerWinMain.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>

namespace
{
std::string FormatBothWays(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.2f", value);
    std::ostringstream stream;
    stream << value;
    return std::string(buffer) + " " + stream.str();
}

TEST(PlayerLocale, NumbersUseAPointUnderARegionWithAComma)
{
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE"};
    std::locale german;
    bool found = false;
    for (const char* name : names)
    {
        try
        {
            german = std::locale(name);
            // An unknown name makes std::locale throw, which leaves found false and lets the next
            // spelling be tried.
            found = std::setlocale(LC_ALL, name) != nullptr;
        }
        catch (const std::runtime_error&)
        {
        }
        if (found)
            break;
    }
    if (!found)
        GTEST_SKIP() << "the de_DE locale is not installed (Tools/install-dependencies.sh sets it up)";
    const std::locale original = std::locale::global(german);
    std::ostringstream probe;
    probe.imbue(german);
    probe << 1.5;
    ASSERT_EQ(probe.str(), "1,5"); // the region really writes a comma

    const std::locale previous = SetNumericLocaleToC();
    EXPECT_EQ(FormatBothWays(1.25), "1.25 1.25");
    EXPECT_EQ(std::stod("2.5"), 2.5);

    RestoreLocale(previous);
    // A stream takes the global locale when it is constructed, so only a new one shows the
    // restored comma.
    std::ostringstream restored;
    restored << 1.5;
    EXPECT_EQ(restored.str(), "1,5");
    std::locale::global(original);
    std::setlocale(LC_ALL, "C");
}
} // namespace
