#pragma once
// Codes and flags shared by the file system, its handlers and their callers.

#include <cstddef>
#include <cstdint>

// Paths are cut to this many bytes (plus a terminating zero) in entries,
// listing results and the current directory.
constexpr size_t kMaxFileSystemPathLength = 1039;
constexpr size_t kFileSystemPathBufferSize = kMaxFileSystemPathLength + 1;

// The last error of an entry.
enum FileSystemError
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 2,
    kFileErrorAccessDenied = 9, // also sharing and lock violations
    kFileErrorNotSameDevice = 10,
    kFileErrorFailed = 14,
    kFileErrorNotSupported = 15,
};

enum FileOpenMode
{
    kFileModeRead = 0,
    kFileModeWrite = 1,     // create, or empty an existing file
    kFileModeReadWrite = 2, // create when missing, keep contents
    kFileModeAppend = 3,    // create when missing, position at the end
};

// Seek origins. kSeekEnd is not the same motion in every handler; each keeps
// the meaning its callers were written against:
//   "Local":   target = size + offset (a negative offset moves back),
//   "Memory":  target = size - offset (a positive offset moves back; the
//              size itself is a valid target),
//   "Archive": target = size - offset, and the target must be below the size.
// Code that must work on any handler seeks from the end only with offset 0
// (and then not on "Archive") or computes the target and uses kSeekBegin.
enum FileSeekOrigin
{
    kSeekBegin = 1,
    kSeekCurrent = 2,
    kSeekEnd = 3,
};

enum FileLockOperation
{
    kFileLockExclusive = 2,
    kFileUnlock = 8,
};

enum FileAttributeFlags
{
    kFileAttributeTemporary = 1,
    kFileAttributeNotIndexed = 2,
    kFileAttributeHidden = 4,
    kFileAttributeAccepted = 8, // accepted everywhere, changes nothing
};

// Enumeration filter: an item is left out when any set flag matches it.
enum DirectoryFilterFlags
{
    kSkipNothing = 0,
    kSkipHiddenFiles = 2,
    kSkipHiddenDirectories = 4,
    kSkipVisibleFiles = 8,
    kSkipVisibleDirectories = 16,
    kSkipIgnoredNames = 32,   // ".*", "cvs" in any case, "*~"
    kSkipTemporaryFiles = 64, // files named "*.tmp" in any case
};

enum FileCopyFlags
{
    kCopyReplace = 1,
};

enum FileMoveFlags
{
    kMoveReplace = 1,
    kMoveKeepBackup = 2,
};
