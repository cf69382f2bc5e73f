#pragma once
// The builder program's "build DESCRIPTION OUT_DIR [--archive] [--windowed]"
// command: the game of a description (GameDescription) is written into a
// new hidden folder beside OUT_DIR, named by the building process
// (".<name>.building-<process>-XXXXXX"), and renamed to OUT_DIR only once it
// is whole, so that a fault leaves no half-written folder: OUT_DIR is then as
// it was (absent, or the older game). Such folders of builds whose process is
// gone (killed, crashed) are removed by the next build of OUT_DIR. An existing
// OUT_DIR is replaced only when every entry in it, looked at with lstat and
// never through a link, is one a build writes (the player's log among them);
// never when it is a symbolic link, the home folder or the root. Nothing is
// written outside the new folder. Main thread; the engine must be started.

#include <cstdio>

// Returns the process exit code: 0, or 1 with "<json path>: <message>" (or
// the folder's fault) on err.
int RunBuildCommand(const char* descriptionPath, const char* outDir, bool archive, FILE* err);
// The same for a game meant to be seen ("--windowed") when the flag is set.
int RunBuildCommand(const char* descriptionPath, const char* outDir, bool archive, bool meantToBeSeen, FILE* err);
