#pragma once
// Files a description names by a path relative to its own folder (its C#
// scripts): outside input that may only reach inside that folder. The path
// may not be absolute nor hold "..", and every part of it is opened below
// the folder without following a symbolic link, so that neither a link in
// the file's place nor one of the folders on the way leads out; only a
// regular file is read, never a FIFO or a device. Any thread.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>
#include <string>

// False with the fault (a sentence without the JSON path) when the file can
// not be read from inside the folder.
bool ReadFileInsideFolder(const std::string& folder, const std::string& relative, uint64_t maxSize,
                          dynamic_array<uint8_t>& bytes, std::string* fault);
