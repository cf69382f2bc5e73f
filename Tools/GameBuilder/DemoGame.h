#pragma once
// The demo game that the build makes and Tools/play.sh plays: the global
// managers that exist, a first scene with a small hierarchy of game objects,
// the shared assets with their preload lists, and the managed runtime with
// the engine's scripting assembly, and the demo's script: its assembly
// compiled into "Managed", its script asset and a behaviour running it in
// the first scene. Main thread; the engine
// must be started (StartEngineForGameBuilder).

#include "Runtime/Core/Utilities/QueltStr.h"

class GameBuilder;

// The demo's product name in its player settings.
constexpr const char* kDemoProductName = "Quelt Demo";
// The demo's script class and the assembly it is compiled into.
constexpr const char* kDemoScriptClass = "DemoScript";
constexpr const char* kDemoScriptNamespace = "Demo";
constexpr const char* kDemoScriptAssembly = "Assembly-CSharp.dll";

// Places the demo's objects into the builder.
void BuildDemoGame(GameBuilder& builder);
// Builds and writes the demo's data folder; false with the reason.
bool WriteDemoGame(const char* dataFolder, QueltStr* error);
