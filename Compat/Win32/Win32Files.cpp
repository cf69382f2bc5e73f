/*
 * Carries out the Windows file, folder and file time calls on top of POSIX ones. Paths are turned
 * from UTF-16 into UTF-8 on the stack, and a failing call leaves its reason in SetLastError. An
 * open file is a slot of gFileHandleSlots whose address is the handle: CreateFileW claims and
 * fills it, the calls that take a handle look it up with FileHandleSlotOf, and CloseFileHandle
 * gives it back. Times travel as 100 ns ticks split over two DWORDs. The local time offset is a
 * global, read from the system on first need or by RefreshLocalTimeBias.
 */
#include "Compat/Win32/Win32Files.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32HidDevices.h"
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
constexpr size_t kMaxFilePathUnits = 2048;
constexpr size_t kFileHandleSlots = 64;
constexpr uint32_t kFreeFileSlot = 0;
constexpr uint32_t kTakenFileSlot = 1;
constexpr uint32_t kOpenFileSlot = 0x46494C45; // "FILE"
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeUnixEpochSeconds = 11644473600LL;

struct FileHandleSlot
{
    // Goes from free to taken to open, and back to free through taken; a failed open goes straight
    // from taken to free. A taken slot belongs to the thread that is opening or closing it, and fd
    // and writeThrough have meaning only while the state is open.
    std::atomic<uint32_t> state{kFreeFileSlot};
    int fd = -1;
    bool writeThrough = false;
};
FileHandleSlot gFileHandleSlots[kFileHandleSlots];

// Seconds east of UTC, so one hour west is -3600.
std::atomic<long> gLocalTimeBias{0};
std::atomic<bool> gLocalTimeBiasKnown{false};

// A UTF-16 path into a zero-terminated UTF-8 one with "/" separators;
// false for a path too long for the buffer.
bool FilePathToPosix(LPCWSTR path, char (&out)[4 * kMaxFilePathUnits + 1])
{
    if (path == nullptr)
        return false;
    size_t units = 0;
    // Up to 2047 units pass; reaching 2048 fails, before anything is written to the buffer. UTF-8
    // needs at most 3 bytes for a UTF-16 unit, so four per unit leave room.
    while (path[units] != 0)
        if (++units >= kMaxFilePathUnits)
            return false;
    size_t bytes = 0;
    ConvertUTF16ToUTF8Buffer(path, units, out, &bytes);
    out[bytes] = '\0';
    for (size_t i = 0; i < bytes; ++i)
        if (out[i] == '\\')
            out[i] = '/';
    // An empty path fails as well, so callers report it, like a null one, as
    // ERROR_FILENAME_EXCED_RANGE.
    return bytes != 0;
}

DWORD FileErrorFromErrno(int error)
{
    switch (error)
    {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    // Whatever has no case above, a full disk (ENOSPC) included, reads as access denied.
    default:
        return ERROR_ACCESS_DENIED;
    }
}

FileHandleSlot* FileHandleSlotOf(HANDLE handle)
{
    // The handle is checked as a number before it is dereferenced, so null and
    // INVALID_HANDLE_VALUE_ID() give nullptr. The remainder test turns down an address in the
    // middle of a slot.
    const uintptr_t at = reinterpret_cast<uintptr_t>(handle);
    const uintptr_t first = reinterpret_cast<uintptr_t>(&gFileHandleSlots[0]);
    if (at < first || at >= first + sizeof(gFileHandleSlots) || (at - first) % sizeof(FileHandleSlot) != 0)
        return nullptr;
    FileHandleSlot* slot = reinterpret_cast<FileHandleSlot*>(handle);
    return slot->state.load() == kOpenFileSlot ? slot : nullptr;
}

void FileTimeFromTimespecValue(const timespec& time, FILETIME* out)
{
    // The shift to 1601 is made in signed numbers, so times before 1970 work too. 1970-01-01 gives
    // 116444736000000000 ticks; what is left under 100 ns is dropped.
    const uint64_t ticks =
        uint64_t(int64_t(time.tv_sec) + kFileTimeUnixEpochSeconds) * 10000000ULL + uint64_t(time.tv_nsec) / 100;
    out->dwLowDateTime = DWORD(ticks);
    out->dwHighDateTime = DWORD(ticks >> 32);
}

uint64_t FileTimeTicks(const FILETIME& time)
{
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Days since 1970-01-01 into a civil date (proleptic Gregorian).
void DosCivilFromDays(int64_t days, int& year, unsigned& month, unsigned& day)
{
    // Counts from 0000-03-01 instead, so that a leap day is the last day of its year. 2016-01-05
    // is day 16805: 736273 after the shift, era 5, day 5788 of the era, year 15, day 310 of that
    // year, mp 10 (March is 0), which gives day 5, month 1 and year 15 + 2000 + 1.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    // The last term matters on the final day of an era: for 2000-02-29, day 146096, it keeps the
    // result at 399 where 400 would come out without it.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = int(int64_t(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0));
}
} // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD flags, HANDLE)
{
    // Game controllers are device files of their own.
    if (IsHidDevicePath(path))
        return OpenHidDeviceFile(path, flags);
    char posixPath[4 * kMaxFilePathUnits + 1];
    if (!FilePathToPosix(path, posixPath))
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE_ID();
    }
    int mode = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    // O_NONBLOCK keeps the open of a FIFO without a peer from hanging, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; both kinds are turned down after the open.
    mode |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (disposition == CREATE_ALWAYS)
    {
        // Replaced, never written through: a link or FIFO of that name goes.
        struct stat existing;
        if (lstat(posixPath, &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode))
            unlink(posixPath);
        // O_NOFOLLOW makes the open fail if a link takes the name after the check above.
        mode |= O_CREAT | O_TRUNC | O_NOFOLLOW;
    }
    else if (disposition == CREATE_NEW)
        mode |= O_CREAT | O_EXCL;
    else if (disposition != OPEN_EXISTING)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE_ID();
    }
    FileHandleSlot* slot = nullptr;
    // The slot is claimed before the open, so with a full table the open never gets to create or
    // truncate a file.
    for (FileHandleSlot& candidate : gFileHandleSlots)
    {
        // Set again for each candidate, since a failed exchange overwrites it with the state
        // found.
        uint32_t expected = kFreeFileSlot;
        if (candidate.state.compare_exchange_strong(expected, kTakenFileSlot))
        {
            slot = &candidate;
            break;
        }
    }
    if (slot == nullptr)
    {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE_ID();
    }
    const int fd = open(posixPath, mode, 0644);
    struct stat info;
    // The type is taken from the descriptor, not the path, so it is that of the file really
    // opened. A folder opens for reading and is refused here.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        SetLastError(fd < 0 ? FileErrorFromErrno(errno) : ERROR_ACCESS_DENIED);
        if (fd >= 0)
            close(fd);
        slot->state.store(kFreeFileSlot);
        return INVALID_HANDLE_VALUE_ID();
    }
    // Back to blocking writes for a regular file.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The fields are filled before the state says open, so whoever finds the slot open also sees
    // its descriptor.
    slot->fd = fd;
    slot->writeThrough = (flags & FILE_FLAG_WRITE_THROUGH) != 0;
    slot->state.store(kOpenFileSlot);
    return slot;
}

BOOL WriteFile(HANDLE file, const void* bytes, DWORD count, DWORD* written, void*)
{
    FileHandleSlot* slot = FileHandleSlotOf(file);
    // Cleared before the handle check, so a refused handle reports 0 bytes.
    if (written != nullptr)
        *written = 0;
    if (slot == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const char* at = static_cast<const char*>(bytes);
    DWORD done = 0;
    // write may take only part of the bytes, so the loop goes on from where it stopped. A count of
    // 0 succeeds without a write.
    while (done < count)
    {
        const ssize_t n = write(slot->fd, at + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            SetLastError(FileErrorFromErrno(errno));
            if (written != nullptr)
                *written = done;
            return FALSE;
        }
        done += DWORD(n);
    }
    if (slot->writeThrough)
        fdatasync(slot->fd);
    if (written != nullptr)
        *written = done;
    return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* high)
{
    FileHandleSlot* slot = FileHandleSlotOf(file);
    struct stat info;
    if (slot == nullptr || fstat(slot->fd, &info) != 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    // 5 GiB is 0x140000000: 1 goes into *high and 0x40000000 is returned. A failure leaves *high
    // as it was.
    if (high != nullptr)
        *high = DWORD(uint64_t(info.st_size) >> 32);
    return DWORD(uint64_t(info.st_size));
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite)
{
    FileHandleSlot* slot = FileHandleSlotOf(file);
    struct stat info;
    if (slot == nullptr || fstat(slot->fd, &info) != 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // No birth time here: the status change time stands in.
    if (creation != nullptr)
        FileTimeFromTimespecValue(info.st_ctim, creation);
    if (lastAccess != nullptr)
        FileTimeFromTimespecValue(info.st_atim, lastAccess);
    if (lastWrite != nullptr)
        FileTimeFromTimespecValue(info.st_mtim, lastWrite);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path)
{
    char posixPath[4 * kMaxFilePathUnits + 1];
    if (!FilePathToPosix(path, posixPath))
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    struct stat info;
    // lstat looks at the name itself, so a link to a folder is deleted as a link. If lstat fails,
    // unlink below fails in turn and supplies the error.
    if (lstat(posixPath, &info) == 0 && S_ISDIR(info.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(posixPath) != 0)
    {
        SetLastError(FileErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES*)
{
    char posixPath[4 * kMaxFilePathUnits + 1];
    if (!FilePathToPosix(path, posixPath))
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    // Makes one level only: a missing parent gives ENOENT, so ERROR_FILE_NOT_FOUND.
    if (mkdir(posixPath, 0755) != 0)
    {
        SetLastError(FileErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    char posixPath[4 * kMaxFilePathUnits + 1];
    if (!FilePathToPosix(path, posixPath))
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    if (rmdir(posixPath) != 0)
    {
        SetLastError(FileErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR copy, BOOL failIfExists)
{
    const HANDLE from = CreateFileW(existing, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (from == INVALID_HANDLE_VALUE_ID())
        return FALSE;
    // A copy onto itself would empty the file before reading it.
    char copyPath[4 * kMaxFilePathUnits + 1];
    struct stat source, target;
    // Comparing device and inode also catches the same file under another name, through a hard or
    // symbolic link. This must come before the target is opened, as CREATE_ALWAYS truncates it.
    if (FilePathToPosix(copy, copyPath) && stat(copyPath, &target) == 0 &&
        fstat(FileHandleSlotOf(from)->fd, &source) == 0 && source.st_dev == target.st_dev &&
        source.st_ino == target.st_ino)
    {
        CloseFileHandle(from);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const HANDLE to =
        CreateFileW(copy, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
    if (to == INVALID_HANDLE_VALUE_ID())
    {
        // A close that succeeds doesn't touch the last error, so the one from CreateFileW reaches
        // the caller.
        CloseFileHandle(from);
        return FALSE;
    }
    const int in = FileHandleSlotOf(from)->fd;
    char buffer[16384];
    bool ok = true;
    for (;;)
    {
        const ssize_t n = read(in, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            SetLastError(FileErrorFromErrno(errno));
            ok = false;
        }
        // 0 is the end of the file and leaves ok true; after an error ok is already false.
        if (n <= 0)
            break;
        if (!WriteFile(to, buffer, DWORD(n), nullptr, nullptr))
        {
            ok = false;
            break;
        }
    }
    CloseFileHandle(from);
    CloseFileHandle(to);
    return ok ? TRUE : FALSE;
}

bool IsFileHandle(HANDLE handle)
{
    return FileHandleSlotOf(handle) != nullptr;
}

BOOL CloseFileHandle(HANDLE handle)
{
    FileHandleSlot* slot = FileHandleSlotOf(handle);
    uint32_t expected = kOpenFileSlot;
    // Moving the state from open to taken lets only one of two racing closes through, so the
    // descriptor isn't closed twice. The slot becomes free only after fd is reset, when another
    // CreateFileW may claim it.
    if (slot == nullptr || !slot->state.compare_exchange_strong(expected, kTakenFileSlot))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    close(slot->fd);
    slot->fd = -1;
    slot->state.store(kFreeFileSlot);
    return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* time)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    FileTimeFromTimespecValue(now, time);
}

void RefreshLocalTimeBias()
{
    const time_t now = time(nullptr);
    tm local;
    // If the local time can't be read, the earlier offset stays and still counts as known, so
    // later conversions don't try again.
    if (localtime_r(&now, &local) != nullptr)
        gLocalTimeBias.store(local.tm_gmtoff);
    gLocalTimeBiasKnown.store(true);
}

void SetLocalTimeBiasForTests(long seconds)
{
    gLocalTimeBias.store(seconds);
    // Marked as known so that the next conversion doesn't replace the value with the system's.
    gLocalTimeBiasKnown.store(true);
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local)
{
    if (utc == nullptr || local == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!gLocalTimeBiasKnown.load())
        RefreshLocalTimeBias();
    const int64_t ticks = int64_t(FileTimeTicks(*utc)) + int64_t(gLocalTimeBias.load()) * 10000000LL;
    // Negative when the offset reaches back before 1601, or when the input has its top bit set.
    if (ticks < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    local->dwLowDateTime = DWORD(uint64_t(ticks));
    local->dwHighDateTime = DWORD(uint64_t(ticks) >> 32);
    return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* time, WORD* date, WORD* dosTime)
{
    if (time == nullptr || date == nullptr || dosTime == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Dividing while still unsigned brings any 64-bit tick count well into the signed range.
    const int64_t seconds = int64_t(FileTimeTicks(*time) / 10000000ULL) - kFileTimeUnixEpochSeconds;
    // Rounds down, not towards zero, to keep secondOfDay within 0 to 86399: -1 gives day -1 and
    // second 86399.
    const int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const int64_t secondOfDay = seconds - days * 86400;
    int year = 0;
    unsigned month = 0, day = 0;
    DosCivilFromDays(days, year, month, day);
    // The year has 7 bits counted from 1980, so 2107 is the last that fits. 2016-01-05 packs as
    // 36, 1, 5 into 0x4825.
    if (year < 1980 || year > 2107)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *date = WORD(((year - 1980) << 9) | (month << 5) | day);
    const unsigned hour = unsigned(secondOfDay / 3600);
    const unsigned minute = unsigned(secondOfDay / 60 % 60);
    // Only 5 bits remain for seconds, so they are stored halved and an odd one is lost: 13:45:07
    // becomes 0x6DA3 and reads back as 13:45:06.
    const unsigned second = unsigned(secondOfDay % 60);
    *dosTime = WORD((hour << 11) | (minute << 5) | (second / 2));
    return TRUE;
}
