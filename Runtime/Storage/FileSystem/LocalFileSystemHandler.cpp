#include "Runtime/Storage/FileSystem/LocalFileSystemHandler.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/Platform/KnownFolders.h"
#include "Runtime/Storage/Platform/NativeErrors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Windows keeps GetLastError per thread and the handler a TLS slot for it;
// a thread_local does the same here.
thread_local int tLastNativeError = 0;

// Handler data: descriptor + 1, so that 0 keeps meaning "not open"; -1
// stands for INVALID_HANDLE_VALUE (an open that failed).
void* const kInvalidHandle = reinterpret_cast<void*>(intptr_t(-1));

int DescriptorOf(const FileSystemEntry& entry)
{
    const intptr_t value = reinterpret_cast<intptr_t>(entry.GetHandlerData());
    return value > 0 ? int(value - 1) : -1;
}

void StoreDescriptor(FileSystemEntry& entry, int fd)
{
    entry.SetHandlerData(fd >= 0 ? reinterpret_cast<void*>(intptr_t(fd) + 1) : kInvalidHandle);
}

int WindowsCodeToEntryError(int code)
{
    switch (code)
    {
    case kWinErrorSuccess:
        return kFileErrorNone;
    case kWinErrorFileNotFound:
    case kWinErrorPathNotFound:
        return kFileErrorNotFound;
    case kWinErrorAccessDenied:
    case kWinErrorSharingViolation:
    case kWinErrorLockViolation:
        return kFileErrorAccessDenied;
    case kWinErrorNotSameDevice:
        return kFileErrorNotSameDevice;
    case kWinErrorNotSupported:
        return kFileErrorNotSupported;
    default:
        return kFileErrorFailed;
    }
}

// Windows sharing modes become advisory flock locks held by the descriptor:
// an open that shares reading and writing takes a shared lock (it fails only
// against a holder that shares nothing), an open that shares nothing takes an
// exclusive one (it fails against any other open handle). flock locks belong
// to the open file description, so two handles of this process conflict just
// as two Windows handles do. A taken lock reports a sharing violation.
bool TakeShareLock(int fd, bool exclusive)
{
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
        return true;
    if (errno == EWOULDBLOCK)
        errno = EBUSY;
    return false;
}

int OpenShared(const char* path, int flags, bool exclusive, mode_t mode = 0666)
{
    // Without O_NONBLOCK, opening a FIFO waits for its other end for ever.
    const int fd = open(path, flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0)
    {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    // CreateFileW refuses a folder without backup semantics: access denied.
    if (S_ISDIR(st.st_mode))
    {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    // A FIFO or a socket is no file to read or write in place: refused the
    // same way.
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
    {
        close(fd);
        errno = EACCES;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!TakeShareLock(fd, exclusive))
    {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// GetFileAttributesExW reports a link itself, not its target: lstat.
bool StatItem(const QueltStr& nativePath, struct stat& st)
{
    return !nativePath.empty() && lstat(nativePath.c_str(), &st) == 0;
}

// Windows gives a directory link the directory attribute beside the
// reparse-point one.
bool IsDirectoryItem(const QueltStr& nativePath, const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return true;
    struct stat target;
    return S_ISLNK(st.st_mode) && stat(nativePath.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
}

uint64_t ToFileTime(const struct timespec& t)
{
    return (uint64_t(t.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(t.tv_nsec) / 100;
}

DateTime ModificationTimeOf(const struct stat& st)
{
    DateTime result;
    FileTimeToDateTime(ToFileTime(st.st_mtim), result);
    return result;
}

// Windows has a read-only attribute; here it is the owner's write bit.
void ClearReadOnly(const QueltStr& nativePath)
{
    struct stat st;
    if (!StatItem(nativePath, st) || S_ISLNK(st.st_mode))
        return;
    chmod(nativePath.c_str(), st.st_mode | S_IWUSR);
}

// Reads until size bytes, the end or an error, retrying interrupted reads:
// readChunk(out, n, done) reads at most n bytes of the rest.
template <class ReadChunk> bool ReadAllWith(uint64_t size, void* buffer, uint64_t& count, ReadChunk readChunk)
{
    count = 0;
    char* out = static_cast<char*>(buffer);
    while (count < size)
    {
        const ssize_t got = readChunk(out + count, size_t(std::min<uint64_t>(size - count, 1u << 30)), count);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        count += uint64_t(got);
    }
    return true;
}

bool ReadAll(int fd, uint64_t size, void* buffer, uint64_t& count)
{
    return ReadAllWith(size, buffer, count, [fd](char* out, size_t n, uint64_t) { return read(fd, out, n); });
}

// A read at a position is one pread, not a seek and a read: a system call
// costs most of a microsecond on these machines, and a loader makes a few
// reads per object. The seek's effect, the descriptor's
// offset left just past the bytes read, is owed until an operation that
// relies on the offset pays it. Indexed by descriptor and touched only by
// the thread using it, as the offset itself is; descriptors past the table
// seek at once.
const int kOwedOffsets = 1024;
std::atomic<uint64_t> gOwedOffsets[kOwedOffsets]; // offset + 1; 0 when none

void ForgetOwedOffset(int fd)
{
    if (fd >= 0 && fd < kOwedOffsets)
        gOwedOffsets[fd].store(0, std::memory_order_relaxed);
}

// Before anything that reads or moves the offset relative to where it is.
bool PayOwedOffset(int fd)
{
    if (fd < 0 || fd >= kOwedOffsets)
        return true;
    const uint64_t owed = gOwedOffsets[fd].exchange(0, std::memory_order_relaxed);
    return owed == 0 || lseek(fd, off_t(owed - 1), SEEK_SET) >= 0;
}

void OweOffset(int fd, uint64_t offset)
{
    if (fd < kOwedOffsets)
        gOwedOffsets[fd].store(offset + 1, std::memory_order_relaxed);
    else
        lseek(fd, off_t(offset), SEEK_SET);
}

// As ReadAll, from position on; the descriptor's offset stays.
bool PreadAll(int fd, uint64_t position, uint64_t size, void* buffer, uint64_t& count)
{
    return ReadAllWith(size, buffer, count,
                       [fd, position](char* out, size_t n, uint64_t done)
                       { return pread(fd, out, n, off_t(position + done)); });
}

bool WriteAll(int fd, uint64_t size, const void* buffer, uint64_t& count)
{
    count = 0;
    const char* in = static_cast<const char*>(buffer);
    while (count < size)
    {
        const ssize_t put = write(fd, in + count, size_t(std::min<uint64_t>(size - count, 1u << 30)));
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (put == 0)
            break;
        count += uint64_t(put);
    }
    return true;
}

const char* LastPart(const char* path)
{
    const char* slash = strrchr(path, '/');
    if (!slash)
        slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// The item's own name, trailing separators ignored.
QueltStr ItemNameOf(const char* path)
{
    QueltStr text(path);
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    return QueltStr(LastPart(text.c_str()));
}

// NTFS lists a folder in the order of its upper-cased names; readdir has no
// order, so the names are sorted that way.
bool NtfsOrder(const QueltStr& a, const QueltStr& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'a' && x <= 'z')
            x = (unsigned char)(x - 32);
        if (y >= 'a' && y <= 'z')
            y = (unsigned char)(y - 32);
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// As the file layer's CreateDirectoryLogged does for the special folders.
bool CreateFolderLogged(LocalFileSystemHandler& handler, const QueltStr& path)
{
    FileSystemEntry entry;
    entry.SetPathOnly(path.c_str());
    entry.SetHandlers(&handler, &handler);
    if (handler.Exists(entry))
        return handler.IsDirectory(entry);
    if (handler.CreateDirectory(entry))
        return true;
    printf_console("CreateDirectory '%s' failed: %s\n", path.c_str(), handler.GetLastErrorText().c_str());
    return false;
}

void PercentEncodePath(const QueltStr& path, QueltStr& out)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : path)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr("/-_.~", c))
        {
            out += char(c);
        }
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}
} // namespace

void SetLastNativeErrorForThread(int windowsCode)
{
    tLastNativeError = windowsCode;
}

LocalFileSystemHandler::LocalFileSystemHandler() {}

LocalFileSystemHandler::~LocalFileSystemHandler() {}

int LocalFileSystemHandler::UpdateLastNativeError(bool success)
{
    tLastNativeError = success ? 0 : ErrnoToWindowsError(errno);
    return tLastNativeError;
}

int LocalFileSystemHandler::GetLastNativeError()
{
    return tLastNativeError;
}

QueltStr LocalFileSystemHandler::GetLastErrorText()
{
    return GetWindowsErrorText(tLastNativeError);
}

bool LocalFileSystemHandler::SetEntryError(FileSystemEntry& entry, bool success)
{
    entry.SetLastError(WindowsCodeToEntryError(UpdateLastNativeError(success)));
    return success;
}

QueltStr LocalFileSystemHandler::ToForwardSlashes(const char* path)
{
    QueltStr result(path ? path : "");
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

bool LocalFileSystemHandler::IsAbsolutePath(const char* path)
{
    if (!path || !path[0] || !path[1])
        return false;
    return path[1] == ':' || path[0] == '\\' || path[0] == '/';
}

QueltStr LocalFileSystemHandler::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return QueltStr(path);
    FileSystem* fs = GetFileSystem();
    return JoinPath(fs ? fs->GetCurrentDirectory() : QueltStr(), QueltStr(path ? path : ""));
}

// Windows would receive a short relative path as it stands and resolve it
// against the process folder, while the engine joins relative paths to the
// file system's own current folder; the two can differ, and one path would
// name two files. The system therefore always gets the absolute form (and,
// when the file system's folder is empty, the process folder made explicit).
// POSIX has no 248-byte limit to lift, so there is no "\\?\" form.
QueltStr LocalFileSystemHandler::NativePath(const char* path)
{
    if (!path || !path[0])
        return QueltStr();
    QueltStr absolute = ToForwardSlashes(ToAbsolutePath(path).c_str());
    if (absolute.empty() || absolute[0] != '/')
    {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof(cwd)))
            absolute = JoinPath(QueltStr(cwd), absolute);
    }
    return absolute;
}

bool LocalFileSystemHandler::Open(FileSystemEntry& entry, FileOpenMode mode, int)
{
    if (DescriptorOf(entry) < 0)
    {
        const QueltStr path = NativePath(entry.GetPath());
        int fd = -1;
        switch (mode)
        {
        case kFileModeRead: // shares reading, writing and deleting
            fd = OpenShared(path.c_str(), O_RDONLY, false);
            break;
        case kFileModeWrite: // create always: emptied only once the lock is held
            fd = OpenShared(path.c_str(), O_WRONLY | O_CREAT, true);
            if (fd >= 0 && ftruncate(fd, 0) != 0)
            {
                close(fd);
                fd = -1;
            }
            break;
        case kFileModeReadWrite:
            fd = OpenShared(path.c_str(), O_RDWR | O_CREAT, true);
            break;
        case kFileModeAppend:
            fd = OpenShared(path.c_str(), O_WRONLY | O_CREAT, true);
            if (fd >= 0 && lseek(fd, 0, SEEK_END) < 0)
            {
                const int saved = errno;
                close(fd);
                errno = saved;
                fd = -1;
            }
            break;
        default:
            errno = EINVAL;
            break;
        }
        ForgetOwedOffset(fd);
        StoreDescriptor(entry, fd);
        SetEntryError(entry, fd >= 0);
    }
    if (DescriptorOf(entry) < 0)
        return false;
    entry.SetHandlers(this, this);
    return true;
}

bool LocalFileSystemHandler::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* countOut)
{
    const int fd = DescriptorOf(entry);
    uint64_t count = 0;
    bool ok = false;
    if (fd < 0)
        errno = EBADF;
    else if (PayOwedOffset(fd))
        ok = ReadAll(fd, size, buffer, count);
    *countOut = count;
    SetEntryError(entry, ok);
    return ok && count > 0;
}

bool LocalFileSystemHandler::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                    uint64_t* countOut)
{
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        errno = EBADF;
    else if (position > uint64_t(INT64_MAX))
        errno = EINVAL; // the seek's own refusal
    if (fd < 0 || position > uint64_t(INT64_MAX))
        return SetEntryError(entry, false);
    uint64_t count = 0;
    const bool ok = PreadAll(fd, position, size, buffer, count);
    if (!ok && count == 0 && errno == ESPIPE)
        return SetEntryError(entry, false); // the seek failed: count untouched
    OweOffset(fd, position + count);
    *countOut = count;
    SetEntryError(entry, ok);
    return ok && count > 0;
}

bool LocalFileSystemHandler::Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* countOut)
{
    const int fd = DescriptorOf(entry);
    uint64_t count = 0;
    bool ok = false;
    if (fd < 0)
        errno = EBADF;
    else if (PayOwedOffset(fd))
        ok = WriteAll(fd, size, buffer, count);
    if (countOut)
        *countOut = count;
    SetEntryError(entry, ok);
    return ok && count == size;
}

bool LocalFileSystemHandler::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                                     uint64_t* countOut)
{
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        errno = EBADF;
    if (fd < 0 || lseek(fd, off_t(position), SEEK_SET) < 0)
        return SetEntryError(entry, false);
    ForgetOwedOffset(fd);
    return Write(entry, size, buffer, countOut);
}

bool LocalFileSystemHandler::Close(FileSystemEntry& entry)
{
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return true;
    ForgetOwedOffset(fd);
    const bool ok = close(fd) == 0;
    entry.SetHandlerData(nullptr);
    return SetEntryError(entry, ok);
}

bool LocalFileSystemHandler::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    const int fd = DescriptorOf(entry);
    if (fd < 0)
    {
        errno = EBADF;
        return SetEntryError(entry, false);
    }
    // From the end the offset is added to the size (FILE_END).
    const int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
    // A failed move keeps the offset where it was, owed or not.
    if (whence == SEEK_CUR && !PayOwedOffset(fd))
        return SetEntryError(entry, false);
    const bool moved = lseek(fd, off_t(offset), whence) >= 0;
    if (moved)
        ForgetOwedOffset(fd);
    return SetEntryError(entry, moved);
}

uint64_t LocalFileSystemHandler::GetPosition(FileSystemEntry& entry)
{
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return 0;
    const off_t position = PayOwedOffset(fd) ? lseek(fd, 0, SEEK_CUR) : off_t(-1);
    SetEntryError(entry, position >= 0);
    return position >= 0 ? uint64_t(position) : 0;
}

bool LocalFileSystemHandler::SetLength(FileSystemEntry& entry, uint64_t length)
{
    const int fd = DescriptorOf(entry);
    if (fd < 0)
        return false;
    // SetEndOfFile at a moved pointer; ftruncate needs no move and leaves the
    // position where it was.
    return SetEntryError(entry, ftruncate(fd, off_t(length)) == 0);
}

uint64_t LocalFileSystemHandler::Size(FileSystemEntry& entry)
{
    const QueltStr path = NativePath(entry.GetPath());
    struct stat st;
    if (!StatItem(path, st))
    {
        if (path.empty())
            errno = ENOENT;
        SetEntryError(entry, false);
        return 0;
    }
    if (!S_ISLNK(st.st_mode))
        return uint64_t(st.st_size);
    // A link: measure its target (never waiting on a FIFO's other end).
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        SetEntryError(entry, false);
        return 0;
    }
    const off_t end = lseek(fd, 0, SEEK_END);
    close(fd);
    return end > 0 ? uint64_t(end) : 0;
}

bool LocalFileSystemHandler::GetParentDirectory(const char* path, QueltStr& out)
{
    QueltStr text = ToForwardSlashes(path);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    const size_t slash = text.rfind('/');
    if (slash == QueltStr::npos || slash == 0)
        return false;
    out = text.substr(0, slash);
    return true;
}

const char* LocalFileSystemHandler::GetFileName(const char* path)
{
    return LastPart(path);
}

bool LocalFileSystemHandler::IsDirectory(FileSystemEntry& entry)
{
    const QueltStr path = NativePath(entry.GetPath());
    struct stat st;
    return StatItem(path, st) && IsDirectoryItem(path, st);
}

bool LocalFileSystemHandler::IsHidden(FileSystemEntry& entry)
{
    FileSystem* fs = GetFileSystem();
    const QueltStr absolute = fs ? fs->ToAbsolutePath(entry.GetPath()) : QueltStr(entry.GetPath());
    struct stat st;
    const bool found = StatItem(NativePath(absolute.c_str()), st);
    SetEntryError(entry, found);
    // POSIX has no hidden attribute; a name that begins with "." is hidden.
    return found && ItemNameOf(absolute.c_str())[0] == '.';
}

bool LocalFileSystemHandler::IsSymbolicLink(FileSystemEntry& entry)
{
    struct stat st;
    const bool found = StatItem(NativePath(entry.GetPath()), st);
    SetEntryError(entry, found);
    return found && S_ISLNK(st.st_mode);
}

DateTime LocalFileSystemHandler::GetModificationTime(FileSystemEntry& entry)
{
    struct stat st;
    const bool found = StatItem(NativePath(entry.GetPath()), st);
    SetEntryError(entry, found);
    return found ? ModificationTimeOf(st) : DateTime();
}

bool LocalFileSystemHandler::IsLocked(FileSystemEntry& entry)
{
    const int savedError = entry.GetLastError();
    const QueltStr path = NativePath(entry.GetPath());
    struct stat st;
    if (!StatItem(path, st))
        return false;
    if (S_ISDIR(st.st_mode))
    {
        dynamic_array<DirectoryEntry> items(kMemDynamicArray);
        Enumerate(entry, items, false, kSkipNothing);
        for (const DirectoryEntry& item : items)
        {
            // A link's target is not part of this folder; it is not asked.
            if (item.isSymbolicLink)
                continue;
            FileSystemEntry child(item.path);
            if (child.IsLocked())
                return true;
        }
        return false;
    }
    if (S_ISLNK(st.st_mode) && IsDirectoryItem(path, st))
        return false;
    // Read and write access, no sharing, open always: locked when refused.
    const int fd = OpenShared(path.c_str(), O_RDWR | O_CREAT, true);
    UpdateLastNativeError(fd >= 0);
    if (fd >= 0)
        close(fd);
    entry.SetLastError(savedError);
    return fd < 0;
}

// Windows has temporary, not-indexed and hidden attributes; POSIX stores
// none of them (hiding is a name beginning with "."), so once the item is
// found the change is accepted and has no effect on disk.
bool LocalFileSystemHandler::SetAttributes(FileSystemEntry& entry, uint32_t, uint32_t)
{
    struct stat st;
    const bool found = StatItem(NativePath(entry.GetPath()), st);
    UpdateLastNativeError(found);
    return found;
}

bool LocalFileSystemHandler::CreateFile(FileSystemEntry& entry)
{
    FileSystem* fs = GetFileSystem();
    const QueltStr absolute = fs ? fs->ToAbsolutePath(entry.GetPath()) : QueltStr(entry.GetPath());
    const QueltStr path = NativePath(absolute.c_str());
    const int fd = path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    UpdateLastNativeError(fd >= 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool LocalFileSystemHandler::CreateDirectory(FileSystemEntry& entry)
{
    const QueltStr path = NativePath(entry.GetPath());
    struct stat st;
    if (StatItem(path, st) && IsDirectoryItem(path, st))
        return true;
    if (path.empty())
        errno = ENOENT;
    return SetEntryError(entry, !path.empty() && mkdir(path.c_str(), 0777) == 0);
}

bool LocalFileSystemHandler::Delete(FileSystemEntry& entry, bool recursive)
{
    const QueltStr path = NativePath(entry.GetPath());
    struct stat st;
    if (!StatItem(path, st))
    {
        if (path.empty())
            errno = ENOENT;
        return SetEntryError(entry, false);
    }
    // A link is removed itself and never listed: following a planted
    // directory link would empty the folder it points to.
    const bool isDirectory = S_ISDIR(st.st_mode);
    if (isDirectory && recursive)
    {
        dynamic_array<DirectoryEntry> items(kMemDynamicArray);
        Enumerate(entry, items, false, kSkipNothing);
        for (const DirectoryEntry& item : items)
        {
            FileSystemEntry child(item.path);
            if (!child.Delete(true))
            {
                entry.SetLastError(child.GetLastError());
                return false;
            }
        }
    }
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const bool ok = isDirectory ? rmdir(path.c_str()) == 0 : unlink(path.c_str()) == 0;
        if (SetEntryError(entry, ok))
            return true;
        if (entry.GetLastError() != kFileErrorAccessDenied)
            return false;
        ClearReadOnly(path);
        Thread::Sleep(0.01);
    }
    return false;
}

// The recycle bin is the XDG trash of the user's data folder: the item moves
// to "Trash/files" beside an "info" record with its old path and the time.
bool LocalFileSystemHandler::MoveToTrash(FileSystemEntry& entry)
{
    if (!Exists(entry))
        return false;
    FileSystem* fs = GetFileSystem();
    const QueltStr absolute = fs ? fs->ToAbsolutePath(entry.GetPath()) : QueltStr(entry.GetPath());
    const QueltStr path = NativePath(absolute.c_str());

    bool trashed = false;
    const QueltStr dataHome = GetLocalAppDataFolder();
    if (!dataHome.empty())
    {
        const QueltStr trash = JoinPath(dataHome, QueltStr("Trash"));
        const QueltStr files = JoinPath(trash, QueltStr("files"));
        const QueltStr info = JoinPath(trash, QueltStr("info"));
        mkdir(dataHome.c_str(), 0700);
        mkdir(trash.c_str(), 0700);
        mkdir(files.c_str(), 0700);
        mkdir(info.c_str(), 0700);
        const QueltStr baseName = ItemNameOf(path.c_str());
        for (int n = 1; n < 1000 && !trashed; ++n)
        {
            const QueltStr name = n == 1 ? baseName : Format("%s.%d", baseName.c_str(), n);
            const QueltStr infoPath = JoinPath(info, name) + ".trashinfo";
            const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
            {
                if (errno == EEXIST)
                    continue;
                break;
            }
            char date[32];
            const time_t now = time(nullptr);
            struct tm local;
            localtime_r(&now, &local);
            strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
            QueltStr record("[Trash Info]\nPath=");
            PercentEncodePath(path, record);
            record += "\nDeletionDate=";
            record += date;
            record += "\n";
            uint64_t written = 0;
            const bool wrote = WriteAll(fd, record.size(), record.data(), written) && written == record.size();
            close(fd);
            if (wrote && rename(path.c_str(), JoinPath(files, name).c_str()) == 0)
            {
                trashed = true;
                break;
            }
            const int saved = errno;
            unlink(infoPath.c_str());
            errno = saved;
            break;
        }
    }
    SetEntryError(entry, trashed);
    if (Exists(entry) && fs)
        fs->DeletePath(absolute.c_str(), true);
    return !Exists(entry);
}

// PathCanonicalizeW works on the text alone: "." and ".." are resolved
// without asking the disk, links stay as they are.
bool LocalFileSystemHandler::Canonicalize(FileSystemEntry& entry, FileSystemEntry& out)
{
    const QueltStr path = NativePath(entry.GetPath());
    if (path.empty())
        return false;
    std::vector<QueltStr> parts;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == QueltStr::npos)
            end = path.size();
        QueltStr part = path.substr(start, end - start);
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
        {
            parts.push_back(part);
        }
        start = end + 1;
    }
    QueltStr result;
    for (const QueltStr& part : parts)
    {
        result += '/';
        result += part;
    }
    if (result.empty())
        result = "/";
    out = FileSystemEntry(result.c_str());
    return true;
}

bool LocalFileSystemHandler::Lock(FileSystemEntry& entry, FileLockOperation operation)
{
    const bool closed = Close(entry);
    if (operation == kFileUnlock)
        return closed;
    // Write access, no sharing, open always: the exclusive flock holds while
    // the descriptor is open.
    const QueltStr path = NativePath(entry.GetPath());
    const int fd = OpenShared(path.c_str(), O_WRONLY | O_CREAT, true);
    StoreDescriptor(entry, fd);
    return SetEntryError(entry, fd >= 0);
}

// CopyFileW with "fail if exists": contents, permissions and the last-write
// time; a half-written copy is removed again.
bool LocalFileSystemHandler::CopyFile(FileSystemEntry& source, FileSystemEntry& destination)
{
    const QueltStr from = NativePath(source.GetPath());
    const QueltStr to = NativePath(destination.GetPath());
    const int in = from.empty() ? -1 : OpenShared(from.c_str(), O_RDONLY, false);
    if (in < 0)
        return UpdateLastNativeError(false), false;
    struct stat st;
    fstat(in, &st);
    const int out = to.empty() ? -1 : open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0)
    {
        const int saved = errno;
        close(in);
        errno = saved;
        return UpdateLastNativeError(false), false;
    }
    static const size_t kChunk = 1 << 20;
    std::vector<char> buffer(kChunk);
    bool ok = true;
    for (;;)
    {
        uint64_t got = 0, put = 0;
        if (!ReadAll(in, kChunk, buffer.data(), got))
        {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (!WriteAll(out, got, buffer.data(), put) || put != got)
        {
            ok = false;
            break;
        }
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (ok)
        futimens(out, times);
    const int saved = errno;
    ok = (close(out) == 0) && ok;
    close(in);
    if (!ok)
    {
        unlink(to.c_str());
        errno = saved ? saved : EIO;
    }
    UpdateLastNativeError(ok);
    return ok;
}

bool LocalFileSystemHandler::MoveFile(FileSystemEntry& source, FileSystemEntry& destination)
{
    const QueltStr from = NativePath(source.GetPath());
    const QueltStr to = NativePath(destination.GetPath());
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        bool ok = false;
        if (from.empty() || to.empty())
        {
            errno = ENOENT;
        }
        else
        {
            // MoveFileExW replaces a file but never a folder, and without the
            // copy flag refuses another volume (rename's EXDEV).
            struct stat target;
            if (lstat(to.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
                errno = EACCES;
            else
                ok = rename(from.c_str(), to.c_str()) == 0;
        }
        SetEntryError(source, ok);
        destination.SetLastError(source.GetLastError());
        if (ok)
            return true;
        if (source.GetLastError() != kFileErrorAccessDenied)
            return false;
        ClearReadOnly(from);
        Thread::Sleep(0.01);
        ClearReadOnly(to);
        Thread::Sleep(0.01);
    }
    return false;
}

bool LocalFileSystemHandler::ReservedExistsQuery(FileSystemEntry& entry, bool flag)
{
    return flag ? false : Exists(entry);
}

bool LocalFileSystemHandler::Enumerate(FileSystemEntry& pathEntry, dynamic_array<DirectoryEntry>& out, bool recursive,
                                       int filterFlags)
{
    const QueltStr folder(pathEntry.GetPath());
    QueltStr prefix = folder;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    const QueltStr nativeFolder = NativePath(folder.empty() ? "." : folder.c_str());
    DIR* dir = opendir(nativeFolder.c_str());
    UpdateLastNativeError(dir != nullptr);
    if (!dir)
        return false;
    std::vector<QueltStr> names;
    while (struct dirent* item = readdir(dir))
    {
        if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0)
            continue;
        names.emplace_back(item->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), NtfsOrder);

    for (const QueltStr& name : names)
    {
        const QueltStr itemPath = prefix + name;
        // Not listed rather than listed under a cut path naming another item.
        if (itemPath.size() > kMaxFileSystemPathLength)
            continue;
        const QueltStr nativeItem = JoinPath(nativeFolder, name);
        struct stat st;
        if (lstat(nativeItem.c_str(), &st) != 0)
            continue; // gone since it was listed
        const bool isLink = S_ISLNK(st.st_mode);
        const bool isDirectory = IsDirectoryItem(nativeItem, st);
        const bool isHidden = name[0] == '.';
        if (IsFilteredOut(name.c_str(), isDirectory, isHidden, filterFlags))
            continue;
        DirectoryEntry& entry = out.emplace_back();
        entry.SetPath(itemPath.c_str(), itemPath.size());
        entry.isDirectory = isDirectory;
        entry.isSymbolicLink = isLink;
        entry.isHidden = isHidden;
        entry.modificationTime = ModificationTimeOf(st);
        // Never through a link: it may point above the listed folder.
        if (recursive && isDirectory && !isLink)
        {
            FileSystemEntry child;
            child.SetPathOnly(itemPath.c_str());
            child.SetHandlers(this, this);
            if (!Enumerate(child, out, true, filterFlags))
                return false;
        }
    }
    return true;
}

bool LocalFileSystemHandler::Touch(FileSystemEntry& entry)
{
    const QueltStr path = NativePath(entry.GetPath());
    // Write access sharing reading and writing, open existing.
    const int fd = path.empty() ? -1 : OpenShared(path.c_str(), O_WRONLY, false);
    if (fd < 0)
        return SetEntryError(entry, false);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    const bool ok = futimens(fd, times) == 0;
    SetEntryError(entry, ok);
    close(fd);
    return ok;
}

bool LocalFileSystemHandler::Exists(FileSystemEntry& entry)
{
    struct stat st;
    return StatItem(NativePath(entry.GetPath()), st);
}

bool LocalFileSystemHandler::IsSameFile(FileSystemEntry& a, FileSystemEntry& b)
{
    const QueltStr pa = NativePath(a.GetPath());
    const QueltStr pb = NativePath(b.GetPath());
    if (pa.empty() || pb.empty())
        return false;
    if (pa == pb)
        return true;
    struct stat sa, sb;
    if (stat(pa.c_str(), &sa) != 0 || stat(pb.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// GetModuleFileNameW: the kernel's link to the running executable.
QueltStr LocalFileSystemHandler::GetApplicationPath()
{
    if (m_ApplicationPath.empty())
    {
        char buffer[PATH_MAX];
        if (realpath("/proc/self/exe", buffer))
            m_ApplicationPath = buffer;
    }
    return m_ApplicationPath;
}

QueltStr LocalFileSystemHandler::GetApplicationFolder()
{
    return GetParentPath(GetApplicationPath());
}

QueltStr LocalFileSystemHandler::GetDataFolder()
{
    return JoinPath(GetApplicationFolder(), QueltStr("Data"));
}

QueltStr LocalFileSystemHandler::GetManagedFolder()
{
    return JoinPath(GetDataFolder(), QueltStr("Managed"));
}

QueltStr LocalFileSystemHandler::GetUserDataFolder()
{
    if (m_UserDataFolder.empty())
    {
        const QueltStr roaming = GetRoamingAppDataFolder();
        if (!roaming.empty())
        {
            m_UserDataFolder = JoinPath(roaming, QueltStr("Quelt"));
            // The base folder may not exist yet on a fresh account.
            mkdir(roaming.c_str(), 0700);
            CreateFolderLogged(*this, m_UserDataFolder);
        }
    }
    return m_UserDataFolder;
}

QueltStr LocalFileSystemHandler::GetCachesFolder()
{
    const QueltStr user = GetUserDataFolder();
    if (user.empty())
        return QueltStr();
    const QueltStr caches = JoinPath(user, QueltStr("Caches"));
    CreateFolderLogged(*this, caches);
    return caches;
}
