#include "Runtime/Core/Logging/LogFile.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::atomic<FILE*> gLogStream{nullptr};
std::atomic<PlayerLogSettingQuery> gPlayerLogSettingQuery{nullptr};
FILE* gCleanedLogFile = nullptr;
int gSavedStdout = -1;
int gSavedStderr = -1;
LogFilePlace gLogFilePlace = kLogFileNamed;
// The log file as StartNewLogFile left it: open, emptied and locked.
int gHeldLogFile = -1;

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

void ReleaseHeldLogFileLocked()
{
    if (gHeldLogFile != -1)
    {
        close(gHeldLogFile);
        gHeldLogFile = -1;
    }
}

// Why the link chain at `path` may not be followed: a link in it belongs to
// a user other than this process's or root (root's links, such as
// "/dev/stdout", are the system's own); null when none does. Fixed buffers:
// nothing allocates under the log file's lock.
const char* LinkOfAnotherUser(const char* path)
{
    char current[PATH_MAX];
    char target[PATH_MAX];
    if (std::strlen(path) >= sizeof(current))
        return "its path is too long";
    std::strcpy(current, path);
    for (int hop = 0; hop < 40; ++hop)
    {
        struct stat st;
        if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode))
            return nullptr;
        if (st.st_uid != geteuid() && st.st_uid != 0)
            return "it is a link that belongs to another user";
        const ssize_t length = readlink(current, target, sizeof(target) - 1);
        if (length <= 0)
            return nullptr;
        target[length] = '\0';
        if (target[0] == '/')
            std::strcpy(current, target);
        else
        {
            // Relative to the link's own folder.
            char* slash = std::strrchr(current, '/');
            const size_t folder = slash != nullptr ? size_t(slash - current) + 1 : 0;
            if (folder + size_t(length) >= sizeof(current))
                return "its path is too long";
            std::memcpy(current + folder, target, size_t(length) + 1);
        }
    }
    return "it is a chain of too many links";
}

// Opens the log file for appending and checks what it is. Without blocking:
// opening a FIFO waits for a reader otherwise. Regular files get an advisory
// lock (flock): a second player of the same game finds it held and leaves
// the file to the first; the lock goes with the first player's process,
// however that ends. A named path is followed through a link only when
// `followNamedLink` is set. Returns the descriptor (blocking again), or -1
// with the reason in `reason`.
int OpenCheckedLogFile(bool create, bool followNamedLink, const char** reason)
{
    int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (create)
        flags |= O_CREAT;
    const char* path = LogFilePath().c_str();
    int fd = open(path, flags | O_NOFOLLOW, 0644);
    if (fd == -1 && errno == ELOOP && gLogFilePlace != kLogFileInDataFolder && followNamedLink)
    {
        // A named link is followed only when neither it nor a link it leads
        // to belongs to another user: in a shared sticky folder another user
        // may have planted it. Checked again once open, in case it changed.
        struct stat before, after;
        if ((*reason = LinkOfAnotherUser(path)) != nullptr || lstat(path, &before) != 0)
            return -1;
        fd = open(path, flags, 0644);
        if (fd != -1 && ((*reason = LinkOfAnotherUser(path)) != nullptr || lstat(path, &after) != 0 ||
                         after.st_ino != before.st_ino || after.st_dev != before.st_dev))
        {
            if (*reason == nullptr)
                *reason = "it changed while it was opened";
            close(fd);
            return -1;
        }
    }
    if (fd == -1)
    {
        // ELOOP: the last step is a link; ENXIO: a FIFO without a reader or
        // a socket.
        *reason = errno == ELOOP   ? "it is a symbolic link"
                  : errno == ENXIO ? "it is not a regular file"
                                   : strerror(errno);
        return -1;
    }
    struct stat st;
    *reason = nullptr;
    if (fstat(fd, &st) != 0)
        *reason = strerror(errno);
    else if (S_ISREG(st.st_mode))
    {
        if (st.st_uid != geteuid())
            *reason = "it belongs to another user";
        else if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            *reason = "another player is writing it";
        // A file system without locks (ENOLCK) still gets the log.
    }
    else if (!S_ISCHR(st.st_mode) || gLogFilePlace == kLogFileInDataFolder)
        *reason = "it is not a regular file";
    const int status = *reason ? -1 : fcntl(fd, F_GETFL);
    if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1)
    {
        if (!*reason)
            *reason = strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

void CloseLogFileLocked()
{
    ReleaseHeldLogFileLocked();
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
    const char* reason = nullptr;
    int fd = gHeldLogFile;
    gHeldLogFile = -1;
    if (fd == -1)
        fd = OpenCheckedLogFile(true, true, &reason);
    bool ok = fd != -1;
    if (ok)
    {
        // The path is UTF-8 with "/" here, as the file system takes it. Both
        // streams are reopened on the file by pointing descriptors 1 and 2 at
        // it (freopen in append mode, then descriptor 2 made a duplicate of 1).
        gSavedStdout = dup(STDOUT_FILENO);
        gSavedStderr = dup(STDERR_FILENO);
        ok = gSavedStdout != -1 && gSavedStderr != -1 && dup2(fd, STDOUT_FILENO) != -1 &&
             dup2(STDOUT_FILENO, STDERR_FILENO) != -1;
        if (!ok)
            reason = strerror(errno);
        close(fd);
    }
    if (ok)
    {
        setvbuf(stdout, nullptr, _IONBF, 0);
        setvbuf(stderr, nullptr, _IONBF, 0);
    }
    else
    {
        // The output stays on the standard output, which says why once. The
        // path is taken over, not copied: nothing allocates under this lock.
        QueltStr path;
        path.swap(LogFilePath());
        CloseLogFileLocked();
        fprintf(stdout, "Not using the log file \"%s\": %s. The log goes to the standard output.\n", path.c_str(),
                reason);
        fflush(stdout);
    }
    gLogStream.store(stdout);
}
} // namespace

QueltStr SetLogFilePath(const QueltStr& path, LogFilePlace place)
{
    std::lock_guard<std::mutex> lock(LogFileLock());
    ReleaseHeldLogFileLocked();
    QueltStr& stored = LogFilePath();
    stored = path;
    gLogFilePlace = place;
    if (!stored.empty())
    {
        const char* env = getenv("QUELT_LOG_FILE");
        if (env && env[0])
        {
            stored = env;
            gLogFilePlace = kLogFileNamed;
        }
    }
    return stored;
}

void StartNewLogFile()
{
    std::lock_guard<std::mutex> lock(LogFileLock());
    if (LogFilePath().empty() || gHeldLogFile != -1 || gLogStream.load())
        return;
    // Emptied rather than deleted: deleting whatever the path names would
    // let "-logfile" or the environment remove any file the user may delete
    // (as root even "/dev/stdout"). Never through a link, named or not: the
    // file behind it is somebody's, not the last run's log. What the checks
    // refuse is left as it is and reported when the log would open.
    const char* reason = nullptr;
    const int fd = OpenCheckedLogFile(false, false, &reason);
    if (fd == -1)
        return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    {
        const int r = ftruncate(fd, 0);
        (void)r;
    }
    gHeldLogFile = fd;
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

bool WriteBesideLogFile(const char* text)
{
    std::lock_guard<std::mutex> lock(LogFileLock());
    if (gSavedStderr == -1)
        return false;
    // A log named "/dev/stderr" is the stream itself: once is enough.
    struct stat saved, current;
    if (fstat(gSavedStderr, &saved) == 0 && fstat(STDERR_FILENO, &current) == 0 && saved.st_dev == current.st_dev &&
        saved.st_ino == current.st_ino)
        return false;
    fflush(stderr);
    for (size_t done = 0, length = strlen(text); done < length;)
    {
        const ssize_t n = write(gSavedStderr, text + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return true;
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
    {
        ReleaseHeldLogFileLocked();
        gLogStream.store(stdout);
    }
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
