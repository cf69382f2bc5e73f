#pragma once
// The builder program's "build DESCRIPTION OUT_DIR [--archive] [--windowed]"
// command: the
// game of a description (GameDescription) is written into a new temporary
// folder beside OUT_DIR and renamed to OUT_DIR only once it is whole, so
// that a fault leaves no half-written folder: OUT_DIR is then as it was
// (absent, or the older game). An existing OUT_DIR is replaced only when it
// is a game data folder (it holds "globalgamemanagers" or "data.quelt3d"),
// never when it is a symbolic link. Nothing is written outside the new
// folder. Main thread; the engine must be started.

#include <cstdio>

// Returns the process exit code: 0, or 1 with "<json path>: <message>" (or
// the folder's fault) on err.
int RunBuildCommand(const char* descriptionPath, const char* outDir, bool archive, FILE* err);
// The same for a game meant to be seen ("--windowed") when the flag is set.
int RunBuildCommand(const char* descriptionPath, const char* outDir, bool archive, bool meantToBeSeen, FILE* err);
