#pragma once
// Folder and file services that sit below the file system: a uniquely named
// temporary folder, and moving a file into place over an existing one. Over
// POSIX calls directly; any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

// The prefix followed by a new GUID in its 32-digit form, created as a folder
// readable only by this user; empty after the given number of failed
// attempts (each logged as a warning). The prefix supplies any separator.
QueltStr CreateUniqueTemporaryDirectory(const QueltStr& prefix, int attempts);

// Moves source to destination, replacing an existing file there. False when
// the destination's parent is not an existing folder, when the destination
// is a folder (unless it names the source in other letter case), or when the
// move fails.
bool MoveFileReplacing(const QueltStr& source, const QueltStr& destination);
