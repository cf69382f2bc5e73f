#pragma once
// The builder program's "json FILE" command: reads a JSON text through the
// engine's JSON reader and writes it back through the engine's JSON writer,
// 4-space indented, so that a person sees what the engine makes of a text.
// Any thread; the memory manager must be started.

#include <cstdio>

// Writes the text of the file at path to out, indented; a text the reader
// refuses, and a path that is no readable regular file, go to err. Returns
// the process exit code: 0, or 1.
int RunJsonCommand(const char* path, FILE* out, FILE* err);
