#include "Runtime/Platform/Windows/PlayerWinMain.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char kPlayerVersionText[] = "Quelt 5.3.1p2_49544457ab1d";

std::string GetApplicationPath()
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return std::string();
    return std::string(buffer, size_t(n));
}

std::string GetLastPathPart(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DeleteLastPathPart(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string RemoveExtension(const std::string& path)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

enum DataFolderState
{
    kNotADataFolder,
    kDataFolder,
    kUnreadableDataFolder,
};

// Whether the folder holds "globalgamemanagers" or, failing that,
// "data.quelt3d". A folder that is there but can not be looked into (no
// permission, or a file in its place) is told apart from one that is not
// there, with the error in reason. stat errors stand for the Windows
// attribute query's: ENOENT is not found, anything else an access failure.
DataFolderState ExamineDataFolder(const std::string& folder, std::string& reason)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
    {
        if (errno == ENOENT)
            return kNotADataFolder;
        reason = std::strerror(errno);
        return kUnreadableDataFolder;
    }
    if (!S_ISDIR(st.st_mode))
    {
        reason = std::strerror(ENOTDIR);
        return kUnreadableDataFolder;
    }
    for (const char* name : {"globalgamemanagers", "data.quelt3d"})
    {
        const std::string path = folder + "/" + name;
        if (stat(path.c_str(), &st) == 0)
        {
            if (S_ISREG(st.st_mode))
                return kDataFolder;
        }
        else if (errno != ENOENT)
        {
            reason = std::strerror(errno);
            return kUnreadableDataFolder;
        }
    }
    return kNotADataFolder;
}

// The data folder, or empty; unreadable names the first candidate that is
// there but can not be read, with its error.
std::string FindDataFolder(std::string& unreadable)
{
    const std::string app = GetApplicationPath();
    const std::string folder = DeleteLastPathPart(app);
    const std::string candidates[] = {RemoveExtension(app) + "_Data", folder + "/DataSource", folder + "/Data"};
    for (const std::string& candidate : candidates)
    {
        std::string reason;
        const DataFolderState state = ExamineDataFolder(candidate, reason);
        if (state == kDataFolder)
            return candidate;
        if (state == kUnreadableDataFolder && unreadable.empty())
            unreadable = "'" + candidate + "' can not be read: " + reason;
    }
    return std::string();
}

// The first engine set-up, before the command line is read: this is the main
// thread, the real allocators exist, and the start-up registry has run.
void PlayerEarlyInitialize()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMainThreadMemory();
    ExecuteStaticInitCallbacks();
}

[[noreturn]] void ExitWithFatalError(const std::string& details, const char* message)
{
    // No dialogs here: the fatal error goes to the standard error stream.
    if (!details.empty())
        std::fprintf(stderr, "%s\n", details.c_str());
    std::fprintf(stderr, "%s\n", message);
    std::exit(1);
}
} // namespace

int PlayerWinMain(int argc, char** argv)
{
    PlayerEarlyInitialize();
    SetupArgv(argc - 1, argv + 1);
    std::printf("Quelt Player [version: %s]\n", kPlayerVersionText);
    std::fflush(stdout);

    std::string unreadable;
    const std::string dataFolder = FindDataFolder(unreadable);
    if (dataFolder.empty() && !unreadable.empty())
        ExitWithFatalError(unreadable, "Data folder can not be read");
    if (dataFolder.empty())
    {
        const std::string name = RemoveExtension(GetLastPathPart(GetApplicationPath()));
        ExitWithFatalError("There should be '" + name + "_Data'\r\nfolder next to the executable",
                           "Data folder not found");
    }

    std::printf("Data folder: %s\n", dataFolder.c_str());
    ExitWithFatalError(std::string(), "Failed to initialize player");
}
