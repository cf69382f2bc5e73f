#pragma once
// The files that the builder's commands inspect are outside input: only a
// regular file (a symbolic link to one is followed) is read, never a device,
// a FIFO or a folder, which could block or never end. Opening never waits
// for a writer, and a file is read in one pass of its size as queried once.
// Plain functions; any thread.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>
#include <string>

enum InputFileStatus
{
    kInputFileOK,
    kInputFileMissing,
    kInputFileNotRegular,
    kInputFileTooLarge,
    kInputFileUnreadable,
};

// Whether path names a regular file, and its size.
InputFileStatus CheckInputFile(const char* path, uint64_t* size = nullptr);

// Reads a regular file of at most maxSize bytes whole; a file that shrinks
// meanwhile gives the bytes that were there.
InputFileStatus ReadInputFile(const char* path, uint64_t maxSize, dynamic_array<uint8_t>& bytes,
                              uint64_t* size = nullptr);

// The same for a descriptor opened for reading (O_NONBLOCK, so that a FIFO
// did not block the open), which is closed.
InputFileStatus ReadOpenedInputFile(int fd, uint64_t maxSize, dynamic_array<uint8_t>& bytes, uint64_t* size = nullptr);
