/*
 * Gathers formatted detail lines in one heap string, created on first use by either adding or
 * reading, and echoes each line to the console.
 */
#include "Runtime/Core/Logging/FatalErrorDetails.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"

#include <cstdarg>
#include <cstdio>

namespace
{
QueltStr* gDetails = nullptr;

QueltStr& Details()
{
    if (!gDetails)
        gDetails = new QueltStr();
    return *gDetails;
}

StaticInitCleanupRegistrar gFreeDetails(nullptr, FreeFatalErrorDetails, 0);
} // namespace

void AddFatalErrorDetails(const char* format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 2047 characters plus the terminator.
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    printf_console("%s\n", line);
    QueltStr& details = Details();
    if (!details.empty())
        details += "\r\n";
    details += line;
}

// The reference holds only until FreeFatalErrorDetails deletes the string.
const QueltStr& GetFatalErrorDetails()
{
    return Details();
}

void FreeFatalErrorDetails(void*)
{
    delete gDetails;
    gDetails = nullptr;
}
