/*
 * Checks that detail lines are joined without a separator after the last one and are cut to the
 * buffer; the details are process-wide, so each test frees them first and last.
 */
#include "Runtime/Core/Logging/FatalErrorDetails.h"

#include <gtest/gtest.h>

#include <string>

TEST(FatalErrorDetails, LinesAreJoinedWithCRLF)
{
    FreeFatalErrorDetails();
    EXPECT_EQ(GetFatalErrorDetails(), "");
    AddFatalErrorDetails("mono: function %s not found", "mono_jit_init");
    AddFatalErrorDetails("second %d", 2);
    EXPECT_EQ(GetFatalErrorDetails(), "mono: function mono_jit_init not found\r\nsecond 2");
    FreeFatalErrorDetails();
    EXPECT_EQ(GetFatalErrorDetails(), "");
}

TEST(FatalErrorDetails, LongLinesAreCutToTheBuffer)
{
    FreeFatalErrorDetails();
    const std::string longText(5000, 'x');
    AddFatalErrorDetails("%s", longText.c_str());
    // One of the 2048 bytes holds the terminator.
    EXPECT_EQ(std::string(GetFatalErrorDetails().c_str()), std::string(2047, 'x'));
    FreeFatalErrorDetails();
}
