#pragma once
// The builder program's archive commands, for a person inspecting archives:
// "list ARCHIVE" prints the header, the block table and the node table;
// "extract ARCHIVE DIR" writes every node as a file under DIR. An archive is
// outside input: only a regular file is opened; the directory of a legacy
// "QueltWeb" stream is read from the stream first; texts from the archive
// are printed escaped; extraction refuses the whole archive, before writing
// anything, when a node path is absolute, has a ".." part or is another
// node's too, and writes nothing through a symbolic link inside DIR.
// Main thread; creates the file system when it does not exist yet.

#include <cstdio>

// Both return the process exit code: 0, or 1 when the archive can not be
// read (the reader logs why) or a node can not be written or is refused.
int RunListCommand(const char* archivePath, FILE* out, FILE* err);
int RunExtractCommand(const char* archivePath, const char* folder, FILE* out, FILE* err);

// A node path that stays inside the folder it is extracted to: not empty,
// not absolute (no leading "/" or "\", no drive letter), no ".." part.
bool IsSafeNodePath(const char* path);
