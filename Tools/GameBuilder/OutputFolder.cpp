/*
 * Resolves a path below the folder part by part with descriptors instead of handing it whole to
 * the system. Open has to succeed first; until then m_Folder is -1 and paths are refused.
 * OpenParent walks to the last folder and returns its descriptor, which the caller must close,
 * with the remaining name; CreateFolder and WriteFile then work relative to that descriptor.
 * Reasons go to an optional string that may be null.
 */
#include "Tools/GameBuilder/OutputFolder.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

std::string Reason(const std::string& path, const char* what, int code)
{
    return "'" + path + "' " + what + ": " + std::strerror(code);
}

std::string LinkReason(const std::string& path)
{
    return "'" + path + "' meets a symbolic link; nothing is written through it";
}

// "a//./b/" gives "a" and "b", and so does "/a/b". A ".." makes the path invalid, but the scan
// goes on, so the parts count only when valid is true.
std::vector<std::string> SplitPath(const std::string& path, bool& valid)
{
    std::vector<std::string> parts;
    valid = true;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..")
            valid = false;
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    valid = valid && !parts.empty();
    return parts;
}

// Opens the folder part below parent, creating it when missing; never
// through a link.
int OpenChildFolder(int parent, const std::string& part, const std::string& path, std::string* error)
{
    // EEXIST is no failure yet: whatever holds the name is judged by the open below, which accepts
    // a folder only.
    if (mkdirat(parent, part.c_str(), 0777) != 0 && errno != EEXIST)
    {
        SetError(error, Reason(path, "can not be created", errno));
        return -1;
    }
    const int fd = openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    struct stat st;
    // The system may report a link with another code than ELOOP, such as ENOTDIR, so the name
    // itself is looked at to choose the message.
    if (errno == ELOOP || (fstatat(parent, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
        SetError(error, LinkReason(path));
    else
        SetError(error, Reason(path, "is not a folder that can be opened", errno));
    return -1;
}
} // namespace

OutputFolder::~OutputFolder()
{
    if (m_Folder >= 0)
        close(m_Folder);
}

bool OutputFolder::Open(const char* folder, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    m_Folder = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_Folder < 0)
    {
        SetError(error, Reason(folder, "can not be opened as a folder", errno));
        return false;
    }
    return true;
}

std::string OutputFolder::NormalizePath(const std::string& path)
{
    bool valid = false;
    const std::vector<std::string> parts = SplitPath(path, valid);
    if (!valid)
        return std::string();
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : "/") + part;
    return joined;
}

int OutputFolder::OpenParent(const std::string& path, std::string& name, std::string* error)
{
    bool valid = false;
    const std::vector<std::string> parts = SplitPath(path, valid);
    if (m_Folder < 0 || !valid)
    {
        SetError(error, "'" + path + "' is not a path inside the folder");
        return -1;
    }
    // A duplicate lets the loop close each folder it leaves without closing m_Folder, and gives
    // the caller a descriptor of its own even when the path has one part. For "a/b/c" the loop
    // opens "a" and "b" and leaves "c" as the name.
    int current = dup(m_Folder);
    for (size_t i = 0; current >= 0 && i + 1 < parts.size(); ++i)
    {
        const int next = OpenChildFolder(current, parts[i], path, error);
        close(current);
        current = next;
    }
    name = parts.back();
    return current;
}

bool OutputFolder::CreateFolder(const std::string& path, std::string* error)
{
    std::string name;
    const int parent = OpenParent(path, name, error);
    if (parent < 0)
        return false;
    const int fd = OpenChildFolder(parent, name, path, error);
    close(parent);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool OutputFolder::WriteFile(const std::string& path, const std::function<bool(const Sink&)>& produce,
                             std::string* error)
{
    std::string name;
    const int parent = OpenParent(path, name, error);
    if (parent < 0)
        return false;
    // A link in the file's own place is refused before anything is written.
    struct stat st;
    // Renaming would replace a link instead of following it; this check turns that into a refusal.
    if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    {
        SetError(error, LinkReason(path));
        close(parent);
        return false;
    }
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    // A name that is already taken leads to the next number; any other error ends the attempts at
    // once.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt)
    {
        temporary = ".quelt-partial-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        fd = openat(parent, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        SetError(error, Reason(path, "can not be created", errno));
        close(parent);
        return false;
    }
    int writeError = 0;
    const Sink sink = [&](const void* bytes, size_t size)
    {
        const char* p = static_cast<const char*>(bytes);
        while (size > 0)
        {
            const ssize_t n = write(fd, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes with some left would repeat without end, so it counts as an I/O
            // error.
            if (n <= 0)
            {
                writeError = n < 0 ? errno : EIO;
                return false;
            }
            p += n;
            size -= size_t(n);
        }
        return true;
    };
    // produce can also fail by itself; writeError then stays 0 and the message says that the file
    // was not written whole.
    bool ok = produce(sink);
    // Some file systems report a failed write at close, so the file takes its name only after
    // close succeeds.
    if (close(fd) != 0 && ok)
    {
        writeError = errno;
        ok = false;
    }
    if (ok && renameat(parent, temporary.c_str(), parent, name.c_str()) != 0)
    {
        SetError(error, Reason(path, "can not be written", errno));
        ok = false;
    }
    else if (!ok)
        SetError(error,
                 writeError ? Reason(path, "can not be written", writeError) : "'" + path + "' was not written whole");
    if (!ok)
        unlinkat(parent, temporary.c_str(), 0);
    close(parent);
    return ok;
}

bool OutputFolder::WriteFile(const std::string& path, const void* bytes, size_t size, std::string* error)
{
    // A size of 0 makes an empty file without calling the sink.
    return WriteFile(
        path, [&](const Sink& sink) { return size == 0 || sink(bytes, size); }, error);
}
