#pragma once
// One result of a directory listing. Plain record.

#include "Runtime/Core/Utilities/DateTime.h"
#include "Runtime/Storage/FileSystem/FileSystemConstants.h"

struct DirectoryEntry
{
    DirectoryEntry() : isDirectory(false), isSymbolicLink(false), isHidden(false) { path[0] = 0; }

    // Copies at most kMaxFileSystemPathLength bytes.
    void SetPath(const char* text);
    void SetPath(const char* text, size_t length);

    char path[kFileSystemPathBufferSize];
    DateTime modificationTime;
    bool isDirectory;
    bool isSymbolicLink;
    bool isHidden; // hidden attribute, or the name begins with "."
};

// Whether the listing filter leaves the item out. name is the item's name
// without its folder.
bool IsFilteredOut(const char* name, bool isDirectory, bool isHidden, int filterFlags);
