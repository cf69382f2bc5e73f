#pragma once
// The engine's console during a build. The builder runs the engine's own
// code (the managed runtime's start, the scripting manager, script
// behaviours that by design resolve no class at build time), which prints
// what a playing game's log needs and a build does not: the runtime's
// search paths, its version fallback, the assembly reload, the loader's
// note on each assembly it opens, each builder behaviour's missing script
// and each navigation agent's missing mesh. The standard output is kept
// aside while a command runs; those lines are dropped and any other line is
// passed on, so that a good build prints nothing. Main thread, one command
// at a time.

#include <functional>
#include <string>

// The text without the lines a build prints on every run.
std::string DropBuildTimeConsoleLines(const std::string& text);

// Runs the command with the standard output kept aside, then writes what
// DropBuildTimeConsoleLines leaves of it to the standard output. Returns the
// command's result.
int RunWithBuildConsole(const std::function<int()>& command);
