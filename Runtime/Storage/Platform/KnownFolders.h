#pragma once
// The per-user folders the engine asks Windows for, mapped to the XDG base
// directories: roaming application data -> $XDG_CONFIG_HOME (~/.config),
// local application data and low-integrity local application data (game
// saves) -> $XDG_DATA_HOME (~/.local/share), which cache cleaners leave
// alone; the engine's caches -> $XDG_CACHE_HOME (~/.cache). A variable that is
// unset, empty or relative is ignored, as the XDG rules say. Empty when
// neither the variable nor $HOME gives a folder (the Windows query failing).
// "/" separators, no trailing "/". Any thread; read on every call.

#include "Runtime/Core/Utilities/QueltStr.h"

QueltStr GetRoamingAppDataFolder();
QueltStr GetLocalAppDataFolder();
QueltStr GetLocalAppDataLowFolder();
QueltStr GetUserCacheFolder();
