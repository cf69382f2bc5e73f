#pragma once
// The engine's start-up in the two halves the shell calls around window
// creation, the first scene, and the engine's clean-up at the quit. Main
// thread only.

#include "Runtime/Core/Utilities/QueltStr.h"

class AsyncOperation;

// Before any window: the file system's data folder, the persistent manager,
// the classes and modules, the packed data and the six start-up managers
// from "globalgamemanagers". False when the player cannot start (the
// reason is logged, and added to the fatal error details where it helps).
bool PlayerInitEngineNoGraphics(const QueltStr& dataFolder);
bool InitializeEngineNoGraphics();
void RegisterBuiltinResourceFiles(const QueltStr& dataFolder);

// After the window: the graphics device and every global manager with the
// preloaded assets.
bool PlayerInitEngineGraphics();
// Once; later calls return true at once until CleanupEngine.
bool InitializeEngineGraphics();

// Applies the stored screen mode; true while there is no screen to switch.
bool SetupScreenFromPreferences();

// Loads scene 0 of the build settings ("level0" with "sharedassets0.assets").
void BeginFirstLevel();
AsyncOperation* LoadFirstLevel(bool async);

// Shuts the engine down after an accepted quit: the scenes' and managers'
// objects, the modules, the classes and the engine's threads.
void CleanupEngine();

// The hardware statistics report: this player sends none.
void StartHardwareStatsReport();
void ReleaseHardwareStatsRequest();
