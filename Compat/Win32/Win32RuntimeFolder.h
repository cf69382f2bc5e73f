#pragma once
// The per-user folder where the stand-in keeps what Windows keeps in the
// session: named mutexes and the sockets of top-level windows.
// "$XDG_RUNTIME_DIR/quelt" when that variable is set, else "/tmp/quelt-<uid>";
// made with mode 0700 and used only when it is a real directory (no symbolic
// link) owned by the user. Any thread.

#include <string>

// Empty when the folder cannot be made or is not safe to use.
std::string GetCompatRuntimeFolder();
