#pragma once
// The player shell's logging choices at start-up, from the command line:
// which log file to use and the optional cleaned log. Main thread, after
// SetupArgv.

#include "Runtime/Core/Utilities/QueltStr.h"

// Empty with "-nolog"; else the first value of "-logfile" when given and not
// empty; else "output_log.txt" in the data folder.
QueltStr ChoosePlayerLogFilePath(const QueltStr& dataFolder);

// Chooses the path, hands it to SetLogFilePath and opens the "-cleanedLogFile"
// stream when asked for. Returns the log file path that will be used.
QueltStr SetupPlayerLogging(const QueltStr& dataFolder);

// At the end of the player: closes the log file and the cleaned log.
void ShutdownPlayerLogging();
