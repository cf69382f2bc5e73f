#pragma once
// For tests that run in a child process where memory is short: holds the
// process's address space (ulimit -v) to what it maps now plus room bytes.

#include <cstddef>

// False when the size in use can not be read or the limit not set.
bool LimitAddressSpaceToWhatIsUsedPlus(size_t room);
