#pragma once
// An entry that serves one FileStream with no path and no resolving handler
// (memory buffers and archive data opened as files). Its private handler is
// made under the label and destroyed by the entry's Close.

#include "Runtime/Core/Allocator/MemoryLabels.h"

class FileSystemEntry;
class FileStream;

// Closing the entry also closes and destroys the stream when ownsStream.
void MakeFileEntryForFile(FileSystemEntry& entryOut, MemLabelIdentifier label, FileStream* stream, bool ownsStream);
