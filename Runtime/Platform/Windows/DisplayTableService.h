#pragma once
// Hands the shell's display table to the scripts' Display calls (the
// bindings sit below the shell). Main thread, at start-up and exit.

void InstallDisplayTable();
void UninstallDisplayTable();
