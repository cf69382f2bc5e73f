#pragma once
// The cache side of a streamed bundle load: where the converted bundle is
// written (a fresh folder below root/"Temp", or a folder in the memory file
// system), the "__lock" that marks a write in progress, the commit that makes
// a finished write an entry of the current cache, and loading an existing
// entry. The stream load operation calls these from its converter's thread,
// its finishing thread or a background job; the cache's index is reached only
// through its locked operations.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Core/Utilities/QueltStrArray.h"

#include <cstdint>
#include <functional>

class File;

// Moves a finished write into place; false (logged) when the destination
// exists or the move fails.
bool MoveCacheFolder(const QueltStr& from, const QueltStr& to);

// A new temporary folder of the current cache for the entry, after the old
// entry of that name is deleted and room for the estimated size is made.
// False (with the warning of the step that failed) when the bundle has to go
// to memory instead.
bool PrepareCacheOutputFolder(const QueltStr& entryName, int64_t estimatedSize, QueltStr& outputFolder);

// base/name followed by 32 hexadecimal digits, created through the file
// system (so also below "mem:/"); name is the first node's path or, when the
// node table has not arrived, "QueltAssetBundle". Empty after 100 failures.
QueltStr MakeUniqueOutputFolder(const QueltStr& base, const QueltStr& firstNodePath);

// Marks the folder temporary and holds its "__lock" open and locked.
bool LockOutputFolder(const QueltStr& folder, File& lockFile);
// Makes the lock file new in place (never through a link at its name), then
// holds it open and locked.
bool OpenCacheLockFile(const QueltStr& lockPath, File& lockFile);

// An entry whose info reads, lists "__data", and whose listed files are all
// there, in the entry's own folder.
bool IsCompleteCacheEntry(const QueltStr& entry);

// Turns a finished write into an entry of the current cache: entry info
// written, lock closed and deleted, folder moved to the entry's place and
// indexed. When another process put a complete entry of that name in place
// first, that entry is taken and the write deleted. On success outputFolder
// is the entry folder. On failure the error text for code 3 is in error, and
// the folder is still the temporary one.
bool CommitCacheEntry(const QueltStr& entryName, QueltStr& outputFolder, File& lockFile, const QueltStr& displayName,
                      QueltStr& error);

// Opens an existing entry: its info read and stamped with now, then
// openData(its "__data") must answer 0. Anything else deletes the entry
// (record included) and answers false, so that the bundle is fetched again.
bool LoadCacheEntry(const QueltStr& entryName, const std::function<int(const QueltStr& dataPath)>& openData);
