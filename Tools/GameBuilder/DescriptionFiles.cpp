/*
 * Reads one file below a folder by walking its relative path one directory at a time. The path is
 * first split and checked as text, before anything is opened. The walk then holds a single
 * directory descriptor, replaced at each level, and the last part is opened as a file and handed
 * to ReadOpenedInputFile. Each failure returns through Refuse, after the descriptor held at that
 * point is closed.
 */
#include "Tools/GameBuilder/DescriptionFiles.h"

#include "Tools/GameBuilder/InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Empty parts and "." are dropped while ".." is kept for the caller to refuse: "a//./b/" gives "a"
// and "b". The loop ends because the last part sets start to size + 1.
std::vector<std::string> PathParts(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Returns false so that callers can set the fault and leave in one statement; a null fault is
// allowed.
bool Refuse(std::string* fault, const std::string& text)
{
    if (fault)
        *fault = text;
    return false;
}
} // namespace

bool ReadFileInsideFolder(const std::string& folder, const std::string& relative, uint64_t maxSize,
                          dynamic_array<uint8_t>& bytes, std::string* fault)
{
    const std::string shown = folder.empty() ? relative : folder + "/" + relative;
    if (!relative.empty() && relative[0] == '/')
        return Refuse(fault, "is an absolute path (" + relative +
                                 "); scripts are read only from inside the "
                                 "description's folder");
    const std::vector<std::string> parts = PathParts(relative);
    for (const std::string& part : parts)
        if (part == "..")
            return Refuse(fault,
                          "leaves the description's folder (" + relative + "); scripts are read only from inside it");
    // Paths such as "" or "./" have no parts left, and the loop below relies on at least one.
    if (parts.empty())
        return Refuse(fault, "names no file (" + relative + ")");

    // An empty folder means the current directory. O_NOFOLLOW is absent here, so the folder itself
    // may be a link; only the parts below it may not.
    int at = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0)
        return Refuse(fault, "the description's folder can not be opened: " + std::string(std::strerror(errno)));
    std::string reached = folder;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const bool last = i + 1 == parts.size();
        reached = reached.empty() ? parts[i] : reached + "/" + parts[i];
        struct stat st;
        if (fstatat(at, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            // Saved first because close may change errno.
            const int error = errno;
            close(at);
            if (error == ENOENT || error == ENOTDIR)
                return Refuse(fault, "no such file: " + shown);
            return Refuse(fault, "not a readable regular file: " + shown);
        }
        if (S_ISLNK(st.st_mode))
        {
            close(at);
            return Refuse(fault, std::string(last ? "is a symbolic link" : "passes through a symbolic link") + " (" +
                                     reached +
                                     "); scripts are read only from inside the description's folder, "
                                     "never through a link");
        }
        if (!last)
        {
            // O_NOFOLLOW repeats the link check at the open itself, since the entry can change
            // after fstatat. A regular file in the middle of the path fails here through
            // O_DIRECTORY.
            const int next = openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            close(at);
            if (next < 0)
                return Refuse(fault, "no such file: " + shown);
            at = next;
            continue;
        }
        if (!S_ISREG(st.st_mode))
        {
            close(at);
            return Refuse(fault, "not a readable regular file: " + shown);
        }
        // O_NONBLOCK keeps the open from waiting if a FIFO has taken the file's place since the
        // check above.
        const int fd = openat(at, parts[i].c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        close(at);
        if (fd < 0)
            return Refuse(fault, "not a readable regular file: " + shown);
        switch (ReadOpenedInputFile(fd, maxSize, bytes))
        {
        case kInputFileOK:
            return true;
        case kInputFileTooLarge:
            return Refuse(fault, "larger than " + std::to_string(maxSize) + " bytes: " + shown);
        default:
            return Refuse(fault, "not a readable regular file: " + shown);
        }
    }
    return false;
}
