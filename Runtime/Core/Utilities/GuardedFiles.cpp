/*
 * Opens a folder by walking its path one descriptor at a time, and replaces a file by writing a
 * fresh sibling and renaming it over the old one. Both work relative to an open folder descriptor,
 * so a path changed after that folder was opened does not move the later steps elsewhere.
 * OpenPrivateFolder returns the reason for a refusal and leaves an errno in its result;
 * PutFileInPlace returns false and fills its error text. Failing paths close what was opened, so
 * the caller owns a descriptor only on success.
 */
#include "Runtime/Core/Utilities/GuardedFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Others could replace what lies in a folder they may write, unless the
// folder is sticky: then they cannot move or remove what is ours. Group
// write counts when the group is not our own.
bool OthersMayReplaceEntries(const struct stat& st)
{
    // Mode 0775 with a foreign group counts as writable by others; 01777 does not, because of the
    // sticky bit.
    const bool othersWrite = (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != getegid());
    return othersWrite && (st.st_mode & S_ISVTX) == 0;
}

// Opens the folder name inside the parent's descriptor (making it when
// absent and asked to), refusing a link in its place or anything but a
// folder.
int OpenPrivateFolderStep(int parent, const std::string& name, bool create)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(parent, name.c_str(), flags);
    // EEXIST means that the entry appeared after the first open, so it is opened again under the
    // same flags, which still refuse a link or a file. If mkdirat fails otherwise, its errno is
    // what the caller sees.
    if (fd < 0 && errno == ENOENT && create && (mkdirat(parent, name.c_str(), 0700) == 0 || errno == EEXIST))
        fd = openat(parent, name.c_str(), flags);
    return fd;
}

// Takes over fd and closes it unless it is negative. The error comes by value, so an errno read at
// the call survives the close.
std::string RefusePrivateFolder(int fd, PrivateFolder& out, int error, const char* why)
{
    if (fd >= 0)
        close(fd);
    out.error = error;
    return why;
}

// A write may take fewer bytes than asked, so the loop goes on from where the last one stopped.
// Size 0 succeeds without a call.
bool WriteWholeBuffer(int fd, const void* bytes, size_t size)
{
    const char* at = static_cast<const char*>(bytes);
    while (size > 0)
    {
        const ssize_t n = write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

// The name has no slash, so the file lands beside its target and the rename stays within one
// folder. At most it is 1 + 200 + 5 + 16 = 222 bytes long.
std::string FreshSiblingName(const std::string& name)
{
    // Room for the suffix below a folder entry's 255 bytes.
    static const char kHex[] = "0123456789abcdef";
    std::random_device random;
    std::string fresh = "." + name.substr(0, 200) + ".tmp-";
    for (int i = 0; i < 4; ++i)
    {
        const unsigned bits = random();
        for (int j = 0; j < 4; ++j)
            fresh += kHex[(bits >> (4 * j)) & 15];
    }
    return fresh;
}
} // namespace

std::string OpenPrivateFolder(const std::string& path, bool create, PrivateFolder& out)
{
    out = PrivateFolder();
    if (path.empty() || path[0] != '/')
        return RefusePrivateFolder(-1, out, EINVAL, "it is not an absolute path");
    // Empty parts and "." are dropped: "/a//./b" gives a and b. "/" gives no names, so the root
    // itself is then the folder to check.
    std::vector<std::string> names;
    for (size_t at = 0; at < path.size();)
    {
        const size_t slash = path.find('/', at);
        const std::string name = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (name == "..")
            return RefusePrivateFolder(-1, out, EINVAL, "its path climbs out of a folder");
        if (!name.empty() && name != ".")
            names.push_back(name);
        at = slash == std::string::npos ? path.size() : slash + 1;
    }
    int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return RefusePrivateFolder(-1, out, errno, "the root folder does not open");
    const uid_t user = geteuid();
    // Turn i examines the folder reached after i names: for "/a/b", 0 is the root, 1 is a, and 2
    // is b, the last. The next name is opened through the descriptor just examined.
    for (size_t i = 0;; ++i)
    {
        struct stat st;
        if (fstat(fd, &st) != 0)
            return RefusePrivateFolder(fd, out, errno, "a folder on its path cannot be examined");
        const bool last = i == names.size();
        if (last ? st.st_uid != user : (st.st_uid != user && st.st_uid != 0))
            return RefusePrivateFolder(
                fd, out, EACCES, last ? "it belongs to another user" : "a folder on its path belongs to another user");
        // The last folder is exempt because its mode is tightened below instead.
        if (!last && OthersMayReplaceEntries(st))
            return RefusePrivateFolder(fd, out, EACCES, "a folder on its path is writable by other users");
        if (last)
        {
            // This must follow the ownership check, so that another user's folder is never
            // changed, even when running as root. Mode 0755 leaves 055 under the mask and becomes
            // 0700.
            if ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)
                return RefusePrivateFolder(fd, out, errno, "it cannot be closed to other users");
            out.fd = fd;
            out.device = st.st_dev;
            out.inode = st.st_ino;
            return std::string();
        }
        const int next = OpenPrivateFolderStep(fd, names[i], create);
        if (next < 0)
        {
            // Saved before fstatat can overwrite it. The link test comes before ENOTDIR because a
            // refused link can report that same error.
            const int error = errno;
            const bool own = i + 1 == names.size();
            struct stat entry;
            const bool link = fstatat(fd, names[i].c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode);
            if (link)
                return RefusePrivateFolder(fd, out, error,
                                           own ? "it is a link" : "a link stands in place of a folder on its path");
            if (error == ENOTDIR)
                return RefusePrivateFolder(fd, out, error,
                                           own ? "it is a file" : "a file stands in place of a folder on its path");
            if (error == ENOENT && !create)
                return RefusePrivateFolder(fd, out, error,
                                           own ? "it does not exist" : "a folder on its path does not exist");
            return RefusePrivateFolder(fd, out, error, "a folder on its path cannot be opened or made");
        }
        close(fd);
        fd = next;
    }
}

bool PutFileInPlace(const std::string& path, const void* bytes, size_t size, std::string& error, int* keptOpen)
{
    // Set before the first return, so each failure leaves -1 and not an old descriptor number.
    if (keptOpen != nullptr)
        *keptOpen = -1;
    const size_t slash = path.rfind('/');
    // "a.txt" gives the folder ".", "/a.txt" gives "/", and "d/a.txt" gives "d". A trailing slash
    // leaves an empty name, which is refused.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
    {
        error = "it names no file";
        return false;
    }
    // The folder is the caller's choice; only the last name is guarded.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
    {
        error = std::string("its folder cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)))
    {
        error =
            S_ISLNK(st.st_mode) ? "a link stands at that name, and it is not followed" : "a folder stands at that name";
        close(dir);
        return false;
    }
    std::string temporary;
    int fd = -1;
    // Another user may hold a name in a shared folder: O_EXCL never opens
    // theirs, another fresh name is tried.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        temporary = FreshSiblingName(name);
        fd = openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a taken name is worth another try; other errors end the loop with errno intact for
        // the message.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        error = std::string("no file can be made in its folder (") + std::strerror(errno) + ")";
        close(dir);
        return false;
    }
    bool ok = WriteWholeBuffer(fd, bytes, size);
    int failure = errno;
    if (keptOpen == nullptr)
    {
        // Closing before the rename lets an error that only close reports still keep the old file
        // in place. The close stands left of && so that it runs even after a failed write.
        ok = close(fd) == 0 && ok;
        failure = ok ? 0 : errno;
        fd = -1;
    }
    // The rename replaces whatever stands at the name by then, a link
    // included, never what a link points to.
    if (ok && renameat(dir, temporary.c_str(), dir, name.c_str()) != 0)
    {
        ok = false;
        failure = errno;
    }
    if (!ok)
    {
        // The removal goes through dir, which must therefore stay open until here.
        unlinkat(dir, temporary.c_str(), 0);
        if (fd >= 0)
            close(fd);
        close(dir);
        error = std::string("it cannot be written (") + std::strerror(failure) + ")";
        return false;
    }
    close(dir);
    // The descriptor belongs to the file and not to its name, so it stays usable after the rename.
    if (keptOpen != nullptr)
        *keptOpen = fd;
    return true;
}
