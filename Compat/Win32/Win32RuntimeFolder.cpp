/*
 * Picks the path, tries to create the directory, then checks with lstat what stands there, because
 * mkdir's EEXIST says nothing about the kind, owner or mode of what exists.
 */
#include "Compat/Win32/Win32RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

std::string GetCompatRuntimeFolder()
{
    const char* base = getenv("XDG_RUNTIME_DIR");
    std::string folder = base && base[0] ? std::string(base) + "/quelt" : "/tmp/quelt-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
        return std::string();
    return folder;
}
