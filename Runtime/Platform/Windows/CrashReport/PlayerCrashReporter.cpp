#include "Runtime/Platform/Windows/CrashReport/PlayerCrashReporter.h"

#include "Compat/Win32/Win32Files.h"
#include "Compat/Win32/Win32Window.h"
#include "Runtime/Core/Logging/LogFile.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/TextEncoding.h"
#include "Runtime/Platform/Windows/CrashReport/CrashHandler.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Storage/Files/FileUtilities.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
const char kCrashApplicationName[] = "Quelt Player";
const char kCrashVersionText[] = "Quelt " QUELT_ENGINE_VERSION "_" QUELT_ENGINE_REVISION;
constexpr size_t kCrashCopyPathUnits = 2048;

CrashHandler* gPlayerCrashHandler = nullptr;
// The log to copy, converted once at start-up: the callback runs in a
// signal handler and may not allocate.
char16_t gDataFolderLog[kCrashCopyPathUnits];
} // namespace

void InstallCrashReporter(const QueltStr& logPath)
{
    if (gPlayerCrashHandler != nullptr)
        return;
    const QueltStr dataFolderLog = GetDataFolder() + "/output_log.txt";
    ConvertUtf8PathToWide(dataFolderLog.c_str(), gDataFolderLog, kCrashCopyPathUnits);
    gPlayerCrashHandler = CreateCrashHandler(kCrashApplicationName, kCrashVersionText, GetApplicationFolder().c_str());
    gPlayerCrashHandler->SetCrashCallback(&PlayerCrashCallback, GetDialogsDisabled());
    gPlayerCrashHandler->Install();
    if (!logPath.empty())
        gPlayerCrashHandler->AddFile(logPath.c_str(), "Output log file");
    InstallTopLevelExceptionFilter();
}

void DestroyPlayerCrashHandler()
{
    DestroyCrashHandler(gPlayerCrashHandler);
    gPlayerCrashHandler = nullptr;
}

CrashHandler* GetPlayerCrashHandler()
{
    return gPlayerCrashHandler;
}

void PlayerCrashCallback(const char* crashFolder)
{
    ClipCursor(nullptr);
    ShowCursor(TRUE);
    // Past the console stream's buffer, which a crash inside it may hold.
    static const char kCrashLine[] = "**** Crash! ****\n";
    if (FILE* stream = GetConsoleLogStream())
    {
        const ssize_t written = write(fileno(stream), kCrashLine, sizeof(kCrashLine) - 1);
        (void)written;
    }
    // The data folder's default log, even when the log went elsewhere:
    // that one is among the report's attached files.
    char copy[4 * kCrashCopyPathUnits];
    const size_t length = std::strlen(crashFolder);
    static const char kLogName[] = "output_log.txt";
    if (gDataFolderLog[0] == 0 || length + sizeof(kLogName) > sizeof(copy))
        return;
    std::memcpy(copy, crashFolder, length);
    std::memcpy(copy + length, kLogName, sizeof(kLogName));
    char16_t wideCopy[kCrashCopyPathUnits];
    ConvertUtf8PathToWide(copy, wideCopy, kCrashCopyPathUnits);
    if (wideCopy[0] != 0)
        CopyFileW(gDataFolderLog, wideCopy, FALSE);
}
