#pragma once
// Path text with "/" as separator; converting to the operating system's form
// is a separate step. Free functions without shared state: any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>

// Only one separator is removed at the seam.
QueltStr JoinPath(const QueltStr& a, const QueltStr& b);
QueltStr JoinPathWithBackslash(const QueltStr& a, const QueltStr& b);

QueltStr GetLastPathPart(const QueltStr& path);
const char* FindLastPathPart(const char* path, size_t length);
QueltStr GetParentPath(const QueltStr& path);
QueltStr GetParentPathAnySeparator(const QueltStr& path);
QueltStr GetPathExtension(const QueltStr& path);
QueltStr RemoveExtension(const QueltStr& path);
QueltStr AppendExtension(const QueltStr& path, const QueltStr& extension);
QueltStr RemoveFirstPathPart(const QueltStr& path);
QueltStr RemoveLeadingSlash(const QueltStr& path);
// Case-sensitive; then skips any run of "/" and "\\".
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStartOnly);

void ConvertBackslashesToSlashes(char* path);
void ConvertSlashesToBackslashes(QueltStr& path);
