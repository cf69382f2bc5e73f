#pragma once
// The builder program's "dump FILE" command: prints a serialized file's
// header, metadata, types, script types, externals and every object with its
// fields, walked through the stored type tree (or the running class's tree
// when the file stores none), for a person inspecting game files.
// Main thread only (it produces temporary objects to get class layouts); the
// class registry must be started.

#include <cstdio>

// Dumps the file at path to out; problems with the file go to err. Returns
// the process exit code: 0, or 1 when the file is missing or can not be read
// as a serialized file.
int RunDumpCommand(const char* path, FILE* out, FILE* err);
// wholeArrays ("--all"): every element of long arrays of numbers, which are
// otherwise cut after their first 256 with a line that says so.
int RunDumpCommand(const char* path, bool wholeArrays, FILE* out, FILE* err);
