#pragma once
// The file steps of the cloud services: whole small files and the block
// files, written in place and read without following links. Any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>

namespace CloudFiles
{
// Creates the file empty when missing (a folder, link or FIFO in the way
// fails at once), marks it not content-indexed and replaces its contents
// with the bytes: the file ends where they end.
// In a folder this thread has just made (fresh), the file is first created
// exclusively: a new file needs neither a look at what was there nor a cut.
bool WriteWhole(const QueltStr& path, const void* bytes, size_t count, bool fresh = false);
// The whole file when it is a regular file of at most maxSize bytes;
// false when it is missing, empty, larger, or cannot be read.
bool ReadWhole(const QueltStr& path, QueltStr& out, uint64_t maxSize);
bool IsDirectory(const QueltStr& path);
// Creates the folder with its missing parents; true when it is there.
// made, when given, says whether this call's own mkdir made the folder.
bool CreateFolders(const QueltStr& path, bool* made = nullptr);
bool Exists(const QueltStr& path);
// Not content-indexed (2) and flag 8, where the file system keeps them.
void MarkNotIndexed(const QueltStr& path);
bool IsRegularFile(const QueltStr& path);
// Whether the name is one plain file name: no separator, not "." or "..",
// not empty, no zero byte.
bool IsPlainFileName(const QueltStr& name);
// Whether path lies inside folder once both are canonical (the path itself
// need not exist; its parent must).
bool IsInsideFolder(const QueltStr& path, const QueltStr& folder);
} // namespace CloudFiles
