/*
 * Fills in the path of a listing record and decides which items a listing leaves out.
 */
#include "Runtime/Storage/FileSystem/DirectoryEntry.h"

#include "Runtime/Core/Utilities/StringUtilities.h"

#include <algorithm>
#include <cstring>

void DirectoryEntry::SetPath(const char* text, size_t length)
{
    // Longer text is cut without notice; the clamp also keeps the terminator's index within
    // kMaxFileSystemPathLength.
    length = std::min(length, kMaxFileSystemPathLength);
    memcpy(path, text, length);
    path[length] = 0;
}

void DirectoryEntry::SetPath(const char* text)
{
    SetPath(text, strlen(text));
}

bool IsFilteredOut(const char* name, bool isDirectory, bool isHidden, int filterFlags)
{
    if (filterFlags == 0)
        return false;
    if (isDirectory)
    {
        // Setting both the hidden and the visible flag leaves out every directory; the file flags
        // below work the same way.
        if ((filterFlags & kSkipHiddenDirectories) && isHidden)
            return true;
        if ((filterFlags & kSkipVisibleDirectories) && !isHidden)
            return true;
    }
    else
    {
        if ((filterFlags & kSkipHiddenFiles) && isHidden)
            return true;
        if ((filterFlags & kSkipVisibleFiles) && !isHidden)
            return true;
    }
    const size_t length = strlen(name);
    if (filterFlags & kSkipIgnoredNames)
    {
        // Applies to files and directories alike: ".git", "CVS" and "notes.txt~" are all left out.
        if (name[0] == '.' || StrICmp(name, "cvs") == 0 || (length > 0 && name[length - 1] == '~'))
            return true;
    }
    // "A.TMP" is dropped as a file, but a directory of that name passes this test.
    if ((filterFlags & kSkipTemporaryFiles) && !isDirectory && EndsWithCaseInsensitive(name, length, ".tmp", 4))
        return true;
    return false;
}
