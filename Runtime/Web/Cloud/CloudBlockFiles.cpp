#include "Runtime/Web/Cloud/CloudBlockFiles.h"

#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/Files/FileUtilities.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace CloudFiles
{
bool WriteWhole(const QueltStr& path, const void* bytes, size_t count, bool fresh)
{
    // Created empty when missing, marked, and written without truncation
    // (the steps of the block files), in one open: the marks are set by path.
    // An exclusive creation gives a new, empty, regular file (it never
    // follows a link); anything already in the way takes the usual path.
    int fd = fresh ? ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644) : -1;
    struct stat info;
    if (fd >= 0)
    {
        MarkNotIndexed(path);
        info.st_size = 0;
    }
    else
    {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        MarkNotIndexed(path);
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        {
            ::close(fd);
            return false;
        }
    }
    const char* at = static_cast<const char*>(bytes);
    size_t left = count;
    while (left > 0)
    {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        at += written;
        left -= size_t(written);
    }
    // The file ends where the new content ends; one no longer than it
    // already does.
    const bool ok = left == 0 && (uint64_t(info.st_size) <= count || ::ftruncate(fd, off_t(count)) == 0);
    ::close(fd);
    return ok;
}

bool ReadWhole(const QueltStr& path, QueltStr& out, uint64_t maxSize)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 || uint64_t(info.st_size) > maxSize)
    {
        ::close(fd);
        return false;
    }
    QueltStr text;
    text.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t got = ::read(fd, &text[done], text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    ::close(fd);
    if (done != text.size())
        return false;
    out.swap(text);
    return true;
}

bool IsDirectory(const QueltStr& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateFolders(const QueltStr& path, bool* made)
{
    // The usual case, a new folder in one that exists, is one call.
    const bool madeHere = ::mkdir(path.c_str(), 0777) == 0;
    if (made != nullptr)
        *made = madeHere;
    if (madeHere)
        return true;
    std::error_code error;
    std::filesystem::create_directories(path.c_str(), error);
    return IsDirectory(path);
}

bool Exists(const QueltStr& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

void MarkNotIndexed(const QueltStr& path)
{
    // Neither flag changes anything on this system; without the engine's
    // file system (tools, tests) there is nothing to set.
    if (GetFileSystem() != nullptr)
        SetPathAttributes(path.c_str(), 10, 10);
}

bool IsRegularFile(const QueltStr& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsPlainFileName(const QueltStr& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of(QueltStr("/\\\0", 3)) == QueltStr::npos;
}

bool IsInsideFolder(const QueltStr& path, const QueltStr& folder)
{
    char resolvedFolder[PATH_MAX];
    char resolvedParent[PATH_MAX];
    if (::realpath(folder.c_str(), resolvedFolder) == nullptr)
        return false;
    const QueltStr parent = GetParentPath(path);
    if (::realpath(parent.c_str(), resolvedParent) == nullptr)
        return false;
    const size_t length = std::strlen(resolvedFolder);
    return std::strncmp(resolvedParent, resolvedFolder, length) == 0 &&
           (resolvedParent[length] == '\0' || resolvedParent[length] == '/');
}
} // namespace CloudFiles
