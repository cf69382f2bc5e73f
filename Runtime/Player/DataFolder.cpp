/*
 * Finds the game's data folder by trying three places beside the executable in a fixed order and
 * taking the first that holds one of two marker files. The answer is kept in a heap string until
 * static clean-up, and the managed runtime's folder is derived from it. A separate pass over the
 * same candidates explains why a folder that is present could not be used.
 */
#include "Runtime/Player/DataFolder.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Storage/Files/FileUtilities.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace
{
// Null means not searched yet. An empty string is also a cached answer, so a data folder that
// appears later goes unnoticed until the cache is released.
QueltStr* gDataFolder = nullptr;
StaticInitCleanupRegistrar gDataFolderCleanup(nullptr, &ReleaseDataFolderCache, 0);

// Order is priority. For "/games/Foo.exe" the candidates are "/games/Foo_Data",
// "/games/DataSource" and "/games/Data".
void Candidates(const QueltStr& application, QueltStr out[3])
{
    const QueltStr folder = GetParentPath(application);
    out[0] = RemoveExtension(application) + "_Data";
    out[1] = JoinPath(folder, "DataSource");
    out[2] = JoinPath(folder, "Data");
}
} // namespace

bool IsPlayerDataFolder(const QueltStr& folder)
{
    return FileExists(JoinPath(folder, "globalgamemanagers").c_str()) ||
           FileExists(JoinPath(folder, "data.quelt3d").c_str());
}

QueltStr FindDataFolder()
{
    return FindDataFolderBeside(GetApplicationPath());
}

QueltStr FindDataFolderBeside(const QueltStr& applicationPath)
{
    QueltStr candidates[3];
    Candidates(applicationPath, candidates);
    for (const QueltStr& candidate : candidates)
        if (IsPlayerDataFolder(candidate))
            return candidate;
    return QueltStr();
}

QueltStr GetDataFolder()
{
    if (gDataFolder == nullptr)
        gDataFolder = QUELT_NEW(QueltStr, kMemUtility)(FindDataFolder());
    // Returns a copy, so a caller's string outlives ReleaseDataFolderCache.
    return *gDataFolder;
}

void ReleaseDataFolderCache(void*)
{
    QUELT_DELETE(gDataFolder, kMemUtility);
    // Back to null, so a later GetDataFolder searches again instead of reading freed memory.
    gDataFolder = nullptr;
}

QueltStr FindUnreadableDataFolder(QueltStr& reason)
{
    QueltStr candidates[3];
    Candidates(GetApplicationPath(), candidates);
    // stat errors stand for the Windows attribute query's: ENOENT is "not
    // found", anything else a failure to look.
    for (const QueltStr& candidate : candidates)
    {
        struct stat st;
        // errno is read straight after the failed stat, before another call can overwrite it.
        if (stat(candidate.c_str(), &st) != 0)
        {
            if (errno == ENOENT)
                continue;
            reason = std::strerror(errno);
            return candidate;
        }
        if (!S_ISDIR(st.st_mode))
        {
            reason = std::strerror(ENOTDIR);
            return candidate;
        }
        // Missing marker files are no error here: a folder with neither is passed over and the
        // next candidate is examined. The reason stays untouched when nothing is found.
        for (const char* name : {"globalgamemanagers", "data.quelt3d"})
        {
            const QueltStr path = JoinPath(candidate, name);
            if (stat(path.c_str(), &st) != 0)
            {
                if (errno == ENOENT)
                    continue;
                reason = std::strerror(errno);
                return candidate;
            }
            // There but no file (a folder in its place): that file is what
            // can not be read, not the folder.
            if (!S_ISREG(st.st_mode))
            {
                reason = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
                return path;
            }
        }
    }
    return QueltStr();
}

QueltStr FindMonoRuntimeFolder()
{
    return FindMonoRuntimeFolderIn(GetDataFolder());
}

QueltStr FindMonoRuntimeFolderIn(const QueltStr& dataFolder)
{
    const QueltStr mono = JoinPath(dataFolder, "Mono");
    // The 64-bit folder wins when both exist.
    for (const char* architecture : {"x86_64", "x86"})
    {
        const QueltStr folder = JoinPath(mono, architecture);
        if (DirectoryExists(folder.c_str()))
            return folder;
    }
    // Returned without a check that it exists, so a caller may get a path to nothing.
    return mono;
}
