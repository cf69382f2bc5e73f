#pragma once
// The player's own command-line options and the log file's place. Main
// thread, at start-up.

#include "Runtime/Core/Utilities/QueltStr.h"

// -1: not given (or out of range).
extern int gScreenWidthOption;
extern int gScreenHeightOption;
extern int gScreenQualityOption;
extern int gScreenFullscreenOption;
// The monitor asked for, counted from 0; -1 when not given.
extern int gMonitorOption;
extern int gD3D9AdapterIndex;
extern int gD3D11AdapterIndex;
extern int gD3D12AdapterIndex;
extern int gD3D11GpuIndex;
extern int gD3D12GpuIndex;
extern bool gMultiDisplay;
extern bool gPopupWindow;

// Reads the command line the process was started with (its argument count
// and strings, kept for the whole process). False only when
// "-single-instance" found another running instance.
bool ParsePlayerCommandLine(int argc, const char* const* argv);
// Resets the options to their initial values (tests).
void ResetPlayerCommandLineOptions();

// The log path: none with "-nolog", else "-logfile"'s value, else
// "output_log.txt" in the data folder; "QUELT_LOG_FILE" replaces a chosen
// path. A regular file there is emptied so that the run starts a fresh log;
// anything else (a device, a pipe, a link to one) is left as it is, and
// nothing is ever deleted.
QueltStr SetupLogFile(const QueltStr& dataFolder);
