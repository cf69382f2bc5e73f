#pragma once
// File and directory operations by path, built on entries and accessors.
// They hold no state of their own: any thread.

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>
#include <set>

typedef std::set<QueltStr, std::less<QueltStr>, stl_allocator<QueltStr, kMemString>> QueltStrSet;

bool IsAbsolutePath(const char* path);
QueltStr GetAbsolutePath(const char* path);

// Both resolve the path to its absolute form first.
bool FileExists(const char* path);
bool DirectoryExists(const char* path);
bool PathExists(const char* path);

uint64_t GetFileSize(const char* path);
bool IsFileLocked(const char* path);
bool SetPathAttributes(const char* path, uint32_t flagsToClear, uint32_t flagsToSet);

bool DeletePathRecursive(const char* path);
// False when nothing of that name exists.
bool DeleteExistingPath(const char* path, bool recursive);

// True when a file is there afterwards (a directory in the way is false).
bool EnsureFileExists(const char* path);
// True when a directory is there afterwards.
bool EnsureDirectoryExists(const char* path);
// As EnsureDirectoryExists, and prints the system's reason on failure.
bool CreateDirectoryLogged(const char* path);
// Creates every missing level from the top down; false when one level is a
// file.
bool CreateDirectoryRecursive(const char* path);
// True for a path without parent, else whether the parent is a directory.
bool ParentDirectoryExists(const char* path);

// The whole file. A missing file leaves out unchanged; a short read empties
// it. Both are false.
bool ReadFileIntoString(QueltStr& out, const char* path);
// True only when all size bytes at the position were read.
bool ReadFileRange(const char* path, void* buffer, uint64_t position, uint64_t size);
// Creates or replaces the file with the bytes. On disk the bytes go to a
// fresh file beside it that is then renamed over the name, so a reader sees
// the old file or the whole new one; a link or a folder at the name is
// refused with an error, its target untouched, and a failed write leaves no
// file behind.
bool WriteBytesToFile(const void* buffer, uint64_t size, const char* path);

// Inserts the path of every item of the directory (not recursive); a
// missing directory adds nothing. Always true.
bool EnumerateDirectoryToSet(const char* path, int filterFlags, QueltStrSet& out);

QueltStr GetApplicationPath();
QueltStr GetApplicationFolder();

// The player start-up sets the data folder; shut-down clears it.
void SetFileSystemCurrentDirectory(const char* path);
void ClearFileSystemCurrentDirectory();
