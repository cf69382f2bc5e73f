/*
 * Decides whether the stored path of a stream file may be opened, and builds that path. Both
 * inputs are copied with every backslash turned into a slash, so the checks deal with one
 * separator. A stored path that begins with the archive prefix must match the mount folder of the
 * holding file; any other path is appended to the holding file's folder. In both cases the free
 * part has to pass IsPlainRelativePath.
 */
#include "Runtime/Textures/StreamDataPath.h"

namespace
{
const char kArchivePrefix[] = "archive:/";
// The array's size counts the closing zero, so 1 is taken off: 9 characters.
const size_t kArchivePrefixLength = sizeof(kArchivePrefix) - 1;

bool StartsWithArchive(const QueltStr& path)
{
    return path.compare(0, kArchivePrefixLength, kArchivePrefix) == 0;
}

// A path of plain names joined by "/": no root, no scheme, no "." or "..".
bool IsPlainRelativePath(const QueltStr& path)
{
    // The colon test refuses schemes and drive letters alike, such as "mem:/x" and "C:/x".
    if (path.empty() || path.find('\0') != QueltStr::npos || path.find(':') != QueltStr::npos || path[0] == '~')
        return false;
    size_t start = 0;
    for (;;)
    {
        const size_t end = path.find('/', start);
        const QueltStr part = path.substr(start, end == QueltStr::npos ? QueltStr::npos : end - start);
        // A leading, doubled or trailing slash yields an empty part, so "/x", "a//b" and "a/" all
        // fail here.
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == QueltStr::npos)
            return true;
        start = end + 1;
    }
}

QueltStr FolderOf(const QueltStr& path)
{
    const size_t slash = path.rfind('/');
    return slash == QueltStr::npos ? QueltStr() : path.substr(0, slash + 1);
}
} // namespace

bool ResolveStreamDataPath(const QueltStr& holdingFilePath, const QueltStr& storedPath, QueltStr& resolved,
                           QueltStr& error)
{
    QueltStr stored = storedPath;
    for (char& c : stored)
        if (c == '\\')
            c = '/';
    QueltStr holding = holdingFilePath;
    for (char& c : holding)
        if (c == '\\')
            c = '/';
    if (holding.empty())
    {
        error = "the object is not stored in a file";
        return false;
    }
    const QueltStr folder = FolderOf(holding);
    if (StartsWithArchive(stored))
    {
        // Only inside the archive that holds the object: its mount folder.
        const size_t mountEnd = holding.find('/', kArchivePrefixLength);
        // For "archive:/CAB-1/CAB-1" the search starts at index 9 and finds the slash at 14, so
        // the mount is "archive:/CAB-1/" with its closing slash. Without that slash,
        // "archive:/CAB-10/x" would match as well.
        if (!StartsWithArchive(holding) || mountEnd == QueltStr::npos)
        {
            error = "an archive path for an object outside that archive";
            return false;
        }
        const QueltStr mount = holding.substr(0, mountEnd + 1);
        if (stored.compare(0, mount.size(), mount) != 0 || !IsPlainRelativePath(stored.substr(mount.size())))
        {
            error = "a path outside the archive holding the object";
            return false;
        }
        resolved = stored;
        return true;
    }
    if (!IsPlainRelativePath(stored))
    {
        error = "a path outside the folder of the file holding the object";
        return false;
    }
    resolved = folder + stored;
    return true;
}
