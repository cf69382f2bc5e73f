/*
 * Looks up the per-user folders through one helper that prefers an absolute XDG variable and
 * otherwise appends a fixed relative path to $HOME.
 */
#include "Runtime/Storage/Platform/KnownFolders.h"

#include <cstdlib>

namespace
{
QueltStr XdgFolder(const char* variable, const char* homeRelative)
{
    const char* value = getenv(variable);
    QueltStr folder;
    if (value && value[0] == '/')
    {
        folder = value;
    }
    else
    {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/')
            return QueltStr();
        folder = home;
        folder += '/';
        folder += homeRelative;
    }
    // "/data//" becomes "/data", while a lone "/" stays, since removing it would leave the empty
    // string that stands for failure.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}
} // namespace

QueltStr GetRoamingAppDataFolder()
{
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

QueltStr GetLocalAppDataFolder()
{
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

QueltStr GetLocalAppDataLowFolder()
{
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

QueltStr GetUserCacheFolder()
{
    return XdgFolder("XDG_CACHE_HOME", ".cache");
}
