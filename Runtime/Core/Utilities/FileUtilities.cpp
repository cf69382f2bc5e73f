#include "Runtime/Core/Utilities/FileUtilities.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

#include <cstdio>
#include <sys/stat.h>

namespace
{
bool PathExistsNoFollow(const QueltStr& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool IsExistingDirectory(const QueltStr& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

QueltStr CreateUniqueTemporaryDirectory(const QueltStr& prefix, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        QueltGUID guid;
        guid.Init();
        const QueltStr candidate = prefix + GUIDToString(guid);
        // A symlink under that name counts as taken: nothing is created
        // through it.
        if (PathExistsNoFollow(candidate))
        {
            WarningString(Format("Temporary cache directory '%s' exists", candidate.c_str()).c_str());
            continue;
        }
        // mkdir fails on any existing name, so a folder made by someone else
        // between the check and here is never taken over.
        if (mkdir(candidate.c_str(), 0700) == 0)
            return candidate;
        WarningString(Format("Failed to create temporary cache directory '%s'", candidate.c_str()).c_str());
    }
    return QueltStr();
}

bool MoveFileReplacing(const QueltStr& source, const QueltStr& destination)
{
    const QueltStr parent = GetParentPathAnySeparator(destination);
    if (!parent.empty() && !IsExistingDirectory(parent))
        return false;
    if (StrICmp(source, destination) != 0 && IsExistingDirectory(destination))
        return false;
    // rename replaces an existing file atomically: the old one stays in place
    // when the move fails and is gone when it succeeds, which is what moving
    // it aside as a backup first gives.
    return std::rename(source.c_str(), destination.c_str()) == 0;
}
