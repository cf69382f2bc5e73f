#pragma once
// The game's data folder next to the executable, found once per process,
// and the managed runtime's folder inside it. Paths use "/". Main thread
// for the first call; the cached answer may then be read from any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

// The cached data folder (searched on the first call); empty when none.
QueltStr GetDataFolder();
// The search: "<executable without extension>_Data", then "DataSource" and
// "Data" beside the executable; empty when none is a data folder.
QueltStr FindDataFolder();
// The same search beside the executable at applicationPath.
QueltStr FindDataFolderBeside(const QueltStr& applicationPath);
// Holds a file "globalgamemanagers" or, failing that, "data.quelt3d".
bool IsPlayerDataFolder(const QueltStr& folder);
// The first candidate of the search that is there but cannot be looked
// into (no permission, or a file in its place), or the manager file inside
// one that is no file (a folder in its place), with the system's reason;
// empty when there is none. Tells a missing data folder from an unreadable
// one.
QueltStr FindUnreadableDataFolder(QueltStr& reason);
// "Mono/x86_64" of the data folder when it is a directory, else "Mono/x86"
// when that is, else "Mono" itself.
QueltStr FindMonoRuntimeFolder();
// The same choice inside the given data folder.
QueltStr FindMonoRuntimeFolderIn(const QueltStr& dataFolder);
// Static clean-up.
void ReleaseDataFolderCache(void* = nullptr);
