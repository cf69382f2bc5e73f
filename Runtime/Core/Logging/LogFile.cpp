#include "Runtime/Core/Logging/LogFile.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <unistd.h>

namespace
{
std::atomic<FILE*> gLogStream{nullptr};
std::atomic<PlayerLogSettingQuery> gPlayerLogSettingQuery{nullptr};
FILE* gCleanedLogFile = nullptr;
int gSavedStdout = -1;
int gSavedStderr = -1;

// Guards the path and the opening and closing of the file. A plain mutex:
// it never allocates, and console output may come from the allocators.
std::mutex& LogFileLock()
{
    static std::mutex lock;
    return lock;
}

// Never destroyed: messages may be logged while static objects go away.
QueltStr& LogFilePath()
{
    alignas(QueltStr) static unsigned char storage[sizeof(QueltStr)];
    static QueltStr* path = new (storage) QueltStr();
    return *path;
}

bool CleanedLogWriter(LogType, const char* format, va_list args)
{
    if (FILE* file = gCleanedLogFile)
    {
        vfprintf(file, format, args);
        fflush(file);
    }
    return true;
}

void CloseLogFileLocked()
{
    gLogStream.store(nullptr);
    fflush(stdout);
    fflush(stderr);
    // Restoring the saved descriptors closes the file under both streams;
    // the FILE objects themselves stay valid (dup2 in place of the reopened
    // CRT streams).
    if (gSavedStdout != -1)
    {
        dup2(gSavedStdout, STDOUT_FILENO);
        close(gSavedStdout);
        gSavedStdout = -1;
    }
    if (gSavedStderr != -1)
    {
        dup2(gSavedStderr, STDERR_FILENO);
        close(gSavedStderr);
        gSavedStderr = -1;
    }
    LogFilePath().clear();
}

void OpenLogFileLocked()
{
    if (LogFilePath().empty())
    {
        gLogStream.store(stdout);
        return;
    }
    fflush(stdout);
    fflush(stderr);
    gSavedStdout = dup(STDOUT_FILENO);
    gSavedStderr = dup(STDERR_FILENO);
    bool ok = gSavedStdout != -1 && gSavedStderr != -1;
    if (ok)
    {
        // The path is UTF-8 with "/" here, as the file system takes it. Both
        // streams are reopened on the file by pointing descriptors 1 and 2 at
        // it (freopen in append mode, then descriptor 2 made a duplicate of 1).
        const int fd = open(LogFilePath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ok = fd != -1 && dup2(fd, STDOUT_FILENO) != -1 && dup2(STDOUT_FILENO, STDERR_FILENO) != -1;
        if (fd != -1)
            close(fd);
    }
    if (ok)
    {
        setvbuf(stdout, nullptr, _IONBF, 0);
        setvbuf(stderr, nullptr, _IONBF, 0);
    }
    else
    {
        // Nothing is reported: the output simply stays on the standard output.
        CloseLogFileLocked();
    }
    gLogStream.store(stdout);
}
} // namespace

QueltStr SetLogFilePath(const QueltStr& path)
{
    std::lock_guard<std::mutex> lock(LogFileLock());
    QueltStr& stored = LogFilePath();
    stored = path;
    if (!stored.empty())
    {
        const char* env = getenv("QUELT_LOG_FILE");
        if (env && env[0])
            stored = env;
    }
    return stored;
}

QueltStr GetLogFilePath()
{
    std::lock_guard<std::mutex> lock(LogFileLock());
    return LogFilePath();
}

void OpenLogFile()
{
    std::lock_guard<std::mutex> lock(LogFileLock());
    OpenLogFileLocked();
}

void CloseLogFile()
{
    std::lock_guard<std::mutex> lock(LogFileLock());
    CloseLogFileLocked();
}

FILE* GetConsoleLogStream()
{
    if (FILE* stream = gLogStream.load())
        return stream;
    PlayerLogSettingQuery query = gPlayerLogSettingQuery.load();
    const PlayerLogSetting setting = query ? query() : kPlayerSettingsMissing;
    if (setting == kPlayerSettingsMissing)
        return stdout;
    std::lock_guard<std::mutex> lock(LogFileLock());
    if (FILE* stream = gLogStream.load())
        return stream;
    if (setting == kPlayerLogEnabled)
        OpenLogFileLocked();
    else
        gLogStream.store(stdout);
    return gLogStream.load();
}

void SetCleanedLogFile(FILE* stream)
{
    gCleanedLogFile = stream;
    AddConsoleLogHandler(&CleanedLogWriter);
}

void SetPlayerLogSettingQuery(PlayerLogSettingQuery query)
{
    gPlayerLogSettingQuery.store(query);
}

void ForgetLogFilePath()
{
    std::lock_guard<std::mutex> lock(LogFileLock());
    LogFilePath().clear();
}
