#include "Runtime/Platform/Windows/PlayerWinMain.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"

#include <cstdio>
#include <cstdlib>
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

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsPlayerDataFolder(const std::string& folder)
{
    return FileExists(folder + "/globalgamemanagers") || FileExists(folder + "/data.quelt3d");
}

std::string FindDataFolder()
{
    const std::string app = GetApplicationPath();
    const std::string named = RemoveExtension(app) + "_Data";
    if (IsPlayerDataFolder(named))
        return named;
    const std::string folder = DeleteLastPathPart(app);
    for (const char* alternative : {"DataSource", "Data"})
    {
        std::string candidate = folder + "/" + alternative;
        if (IsPlayerDataFolder(candidate))
            return candidate;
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
}

int PlayerWinMain(int argc, char** argv)
{
    PlayerEarlyInitialize();
    SetupArgv(argc - 1, argv + 1);
    std::printf("Quelt Player [version: %s]\n", kPlayerVersionText);
    std::fflush(stdout);

    const std::string dataFolder = FindDataFolder();
    if (dataFolder.empty())
    {
        const std::string name = RemoveExtension(GetLastPathPart(GetApplicationPath()));
        ExitWithFatalError("There should be '" + name + "_Data'\r\nfolder next to the executable",
                           "Data folder not found");
    }

    std::printf("Data folder: %s\n", dataFolder.c_str());
    ExitWithFatalError(std::string(), "Failed to initialize player");
}
