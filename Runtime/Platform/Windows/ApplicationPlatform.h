#pragma once
// The shell's answers behind IApplicationPlatform: the system information
// and the application folders of this player. Installed at start-up,
// removed at shut-down; main thread.

void InstallApplicationPlatform();
void UninstallApplicationPlatform();
