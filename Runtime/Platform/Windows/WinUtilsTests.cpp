/*
 * Checks fatal error display, system error texts and UTF-8/UTF-16 conversion. The dialog tests
 * switch on recording and compare the whole transcript, so an added or missing line fails them.
 */
#include "Runtime/Platform/Windows/WinUtils.h"

#include "Compat/Win32/Win32Dialog.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The error details and the dialog switch are process-wide, so both are cleaned up here; otherwise
// one test's state would change which dialog the next one sees.
class FatalErrorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeFatalErrorDetails();
        SetDialogRecording(true);
    }
    void TearDown() override
    {
        SetDialogRecording(false);
        SetDialogsDisabled(false);
        FreeFatalErrorDetails();
    }
};

TEST_F(FatalErrorTest, WithoutDetailsAFatalErrorBoxShowsTheMessage)
{
    ShowFatalErrorMessage("Failed to initialize player");
    EXPECT_EQ(std::string(GetDialogRecording()),
              "[message box \"Fatal error\"] Failed to initialize player\n[message box \"Fatal error\"] OK\n");
}

TEST_F(FatalErrorTest, DetailsShowInTheErrorDialogOneLineEach)
{
    AddFatalErrorDetails("a");
    AddFatalErrorDetails("b");
    ShowFatalErrorMessage("Failed to initialize player");
    // The two details are joined by "\r\n" inside item 1014; the final "\n" belongs to the
    // transcript. The numbers are the control IDs from the header.
    EXPECT_EQ(std::string(GetDialogRecording()), "[dialog 105] shown\n"
                                                 "[dialog 105] item 1011: Failed to initialize player\n"
                                                 "[dialog 105] item 1014: a\r\nb\n"
                                                 "[dialog 105] OK\n");
}

TEST_F(FatalErrorTest, DisabledDialogsShowNothing)
{
    // With a detail present, the dialog with details would be the one to open, so the empty
    // transcript covers that branch.
    AddFatalErrorDetails("a");
    SetDialogsDisabled(true);
    ShowFatalErrorMessage("Failed to initialize player");
    EXPECT_EQ(std::string(GetDialogRecording()), "");
}

TEST(WindowsErrorText, SystemTextsKeepTheirLineEndAndUnknownCodesAreNamed)
{
    EXPECT_EQ(std::string(GetWindowsErrorText(5).c_str()), "Access is denied.\r\n");
    EXPECT_EQ(std::string(GetWindowsErrorText(12345).c_str()), "Unknown error [12345]");
}

TEST(WideText, NullAndRoundTrip)
{
    EXPECT_TRUE(Utf8ToWide(nullptr).empty());
    EXPECT_TRUE(WideToUtf8(nullptr).empty());
    const char* text = "Spi\xc3\xa9l \xe2\x82\xac";
    EXPECT_EQ(std::string(WideToUtf8(Utf8ToWide(text).c_str()).c_str()), text);
    // The text is 10 bytes but 7 units: the two-byte and the three-byte character each become one
    // unit.
    EXPECT_EQ(Utf8ToWide(text).size(), 7u);
}
} // namespace
