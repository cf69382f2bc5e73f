#pragma once
// The engine's start-up in the two halves the shell calls around window
// creation, the first scene, and the engine's clean-up at the quit. Main
// thread only.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Player/Unloading/CleanupEngine.h"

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
// Built-in shaders are looked up in the built-in resources from now on, and
// the error shader is loaded from them.
void LoadInternalErrorShader();

// Switches the screen to the stored mode (the player settings' defaults
// where nothing is stored); false when the screen could not switch.
bool SetupScreenFromPreferences();

// Loads scene 0 of the build settings ("level0" with "sharedassets0.assets").
// False, without loading, when its file is there but can not be read: the
// reason is logged and added to the fatal error details, and the player can
// not play. (Behind a VR splash the load comes later and is not checked.)
bool BeginFirstLevel();
AsyncOperation* LoadFirstLevel(bool async);

// For CleanupEngine: whether InitializeEngineGraphics ran since the last
// clean-up, and the clean-up's ends of what the two halves started.
bool IsEngineGraphicsInitialized();
void ClearEngineGraphicsInitialized();
// The batch deletion thread and the read manager, when they run.
void StopEngineThreads();

// The hardware statistics report, sent and released through the functions
// the web module installs.
void StartHardwareStatsReport();
void ReleaseHardwareStatsRequest();
// The web module installs the report's sending and release at its set-up
// (null: nothing is sent).
typedef void HardwareStatsReportFunction();
void SetHardwareStatsReportFunctions(HardwareStatsReportFunction* start, HardwareStatsReportFunction* release);
