#include "Runtime/Web/Cloud/CloudPlatform.h"

#include "Runtime/Storage/Files/SystemFunctions.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace
{
ICloudPlatform gSystemCloudPlatform;
std::atomic<ICloudPlatform*> gCloudPlatform{nullptr};

bool NothingAt(const char* path)
{
    struct stat info;
    return ::lstat(path, &info) != 0 && errno == ENOENT;
}
} // namespace

double ICloudPlatform::SecondsSinceStartup()
{
    return GetTimeSinceStartup();
}

uint64_t ICloudPlatform::WallClockSeconds()
{
    return uint64_t(std::time(nullptr));
}

bool ICloudPlatform::DeleteFolder(const char* path)
{
    // remove_all takes links away without following them, so nothing outside
    // the folder goes.
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return NothingAt(path);
}

bool ICloudPlatform::DeleteFile(const char* path)
{
    ::unlink(path);
    return NothingAt(path);
}

bool ICloudPlatform::IsFileLocked(const char* path)
{
    // Windows' sharing test as POSIX sees it: can the file be opened for
    // writing at all.
    const int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    ::close(fd);
    return false;
}

ICloudPlatform& GetCloudPlatform()
{
    ICloudPlatform* platform = gCloudPlatform.load(std::memory_order_acquire);
    return platform != nullptr ? *platform : gSystemCloudPlatform;
}

void SetCloudPlatform(ICloudPlatform* platform)
{
    gCloudPlatform.store(platform, std::memory_order_release);
}
