/*
 * Turns command-line arguments into the log file path and an optional second stream, whose pointer
 * is kept here so that a repeated setup does not open it again.
 */
#include "Runtime/Core/Logging/PlayerLogSetup.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogFile.h"
#include "Runtime/Core/Utilities/PathUtilities.h"

#include <cstdio>

namespace
{
FILE* gCleanedLogStream = nullptr;
}

QueltStr ChoosePlayerLogFilePath(const QueltStr& dataFolder)
{
    // Tested first, so "nolog" wins even when "logfile" names a file.
    if (HasARGV("nolog"))
        return QueltStr();
    const QueltStr logFile = GetFirstValueForARGV("logfile");
    if (!logFile.empty())
        return logFile;
    return JoinPath(dataFolder, "output_log.txt");
}

QueltStr SetupPlayerLogging(const QueltStr& dataFolder)
{
    const LogFilePlace place = GetFirstValueForARGV("logfile").empty() ? kLogFileInDataFolder : kLogFileNamed;
    const QueltStr path = SetLogFilePath(ChoosePlayerLogFilePath(dataFolder), place);
    if (HasARGV("cleanedLogFile"))
    {
        const QueltStr cleaned = GetFirstValueForARGV("cleanedLogFile");
        if (!cleaned.empty() && !gCleanedLogStream)
        {
            // Mode "w" empties an existing file. If the open fails the pointer stays null and
            // setup carries on.
            gCleanedLogStream = fopen(cleaned.c_str(), "w");
            if (gCleanedLogStream)
                SetCleanedLogFile(gCleanedLogStream);
        }
    }
    return path;
}

void ShutdownPlayerLogging()
{
    CloseLogFile();
}
