#pragma once
// The player process: start-up, the run and shut-down. Main thread only.

// Runs the player with the process arguments; returns the exit code. Fatal
// start-up failures end the process with exit code 1.
int PlayerWinMain(int argc, char** argv);
