#pragma once
// Starting a helper program of the desktop (an opener, an editor) without a
// shell and without waiting for it.

#include <string>
#include <vector>

// Starts the program (the first argument, looked up in PATH) with these
// arguments and reaps it when it ends; 0 or the system's error number when it
// could not be started. Any thread.
int StartDetachedProgram(const std::vector<std::string>& arguments);

// A way to start programs that tests can replace.
typedef int (*ProgramLauncher)(const std::vector<std::string>& arguments);
