/*
 * Turns the process's command line into the player's option globals and starts the log file.
 * ParsePlayerCommandLine first hands the arguments to SetupArgv, which the lookups after it rely
 * on, then stores each option that is present and in range and leaves the others at their initial
 * values. SetupLogFile works out the log path and starts a new log there unless logging is off.
 */
#include "Runtime/Platform/Windows/PlayerCommandLine.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Text.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Core/Logging/LogFile.h"
#include "Runtime/Core/Logging/PlayerLogSetup.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Platform/Windows/PlayerWinMain.h"
#include "Runtime/Platform/Windows/SingleInstance.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"

#include <cerrno>
#include <cstdlib>

int gScreenWidthOption = -1;
int gScreenHeightOption = -1;
int gScreenQualityOption = -1;
int gScreenFullscreenOption = -1;
int gMonitorOption = -1;
int gD3D9AdapterIndex = 0;
int gD3D11AdapterIndex = 0;
int gD3D12AdapterIndex = 0;
int gD3D11GpuIndex = 0;
int gD3D12GpuIndex = 0;
bool gMultiDisplay = false;
bool gPopupWindow = false;

namespace
{
// strtol behaviour: the leading number, 0 for text that is none.
int FirstValueAsInt(const char* option, bool* given)
{
    // The value is empty both when the option is absent and when another option follows it
    // directly; either way it counts as not given.
    const QueltStr value = GetFirstValueForARGV(option);
    *given = !value.empty();
    // Reading stops at the first character that is no digit: "12abc" gives 12 and "wide" gives 0.
    return *given ? int(std::strtol(value.c_str(), nullptr, 10)) : 0;
}

// The graphics options that decide the device.
void ReadGfxDeviceCommandLine()
{
    ParseGfxDeviceArgs();
}
} // namespace

void ResetPlayerCommandLineOptions()
{
    gScreenWidthOption = gScreenHeightOption = gScreenQualityOption = gScreenFullscreenOption = -1;
    gMonitorOption = -1;
    gD3D9AdapterIndex = gD3D11AdapterIndex = gD3D12AdapterIndex = 0;
    gD3D11GpuIndex = gD3D12GpuIndex = 0;
    gMultiDisplay = false;
    gPopupWindow = false;
    gBatchMode = false;
    ResetGfxDeviceSelection();
}

bool ParsePlayerCommandLine(int argc, const char* const* argv)
{
    int count = 0;
    // The block returned here belongs to this function and is released with LocalFree at the end.
    LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (split == nullptr)
    {
        AddFatalErrorDetails("Failed to parse command line: %s", GetWindowsErrorText(GetLastError()).c_str());
        ExitWithFatalError("Failed to parse command line.");
    }

    SetupArgv(argc, argv);
    CheckDebugBreakRequest();
    gBatchMode = IsBatchMode();

    bool given = false;
    // Has no range check, because 0 is a real answer here; only -1 means that the option was not
    // given.
    int value = FirstValueAsInt("screen-fullscreen", &given);
    if (given)
        gScreenFullscreenOption = value;
    // A width below 300 is ignored rather than raised: 299 leaves the option at -1, while 300 is
    // taken.
    value = FirstValueAsInt("screen-width", &given);
    if (given && value >= 300)
        gScreenWidthOption = value;
    value = FirstValueAsInt("screen-height", &given);
    if (given && value >= 200)
        gScreenHeightOption = value;
    value = FirstValueAsInt("screen-quality", &given);
    if (given && value > 0)
        gScreenQualityOption = value;

    if (HasARGV("adapter"))
    {
        value = FirstValueAsInt("adapter", &given);
        // One option serves the three back-ends, since each reads its own index. Without a value
        // it stores 0, the initial index.
        gD3D9AdapterIndex = gD3D11AdapterIndex = gD3D12AdapterIndex = value;
    }
    if (HasARGV("gpu"))
    {
        value = FirstValueAsInt("gpu", &given);
        gD3D11GpuIndex = gD3D12GpuIndex = value;
    }
    // The command line counts monitors from 1: "2" is stored as 1. Both "0" and a missing value
    // give -1, the same as not given.
    if (HasARGV("monitor"))
        gMonitorOption = FirstValueAsInt("monitor", &given) - 1;

    ReadGfxDeviceCommandLine();
    gMultiDisplay = HasARGV("multidisplay");
    if (HasARGV("silent-crashes") || HasARGV("no-dialogs"))
        SetDialogsDisabled(true);

    bool result = true;
    // The checker is asked only when the option is present. A running instance does not stop the
    // parsing, so the remaining options are still read and the block is still freed.
    if (HasARGV("single-instance") && GetSingleInstanceChecker().IsOtherInstanceRunning())
        result = false;

    // The cleaned log (messages only) is opened with the log file
    // (SetupLogFile), which knows the data folder.
    if (HasARGV("popupwindow"))
        gPopupWindow = true;
    LocalFree(split);
    return result;
}

QueltStr SetupLogFile(const QueltStr& dataFolder)
{
    const QueltStr path = SetupPlayerLogging(dataFolder);
    // An empty path means that there is no log, so no file is started.
    if (path.empty())
        return path;
    // Emptied under the logging service's checks, not deleted.
    StartNewLogFile();
    return path;
}
