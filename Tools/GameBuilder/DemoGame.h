#pragma once
// The demo game that the build makes and Tools/play.sh plays, made from its
// description (Demo/Demo.json): a first scene with a small hierarchy of
// game objects and a behaviour running the demo's script (Demo/DemoScript.cs),
// compiled into "Managed", with the global managers, the shared assets with
// their preload lists, the built-in resource files and the managed runtime.
// Main thread; the engine must be started (StartEngineForGameBuilder).

#include "Runtime/Core/Utilities/QueltStr.h"

class GameBuilder;

// The demo's product name in its player settings.
constexpr const char* kDemoProductName = "Quelt Demo";
// The demo's script class and the assembly it is compiled into.
constexpr const char* kDemoScriptClass = "DemoScript";
constexpr const char* kDemoScriptNamespace = "Demo";
constexpr const char* kDemoScriptAssembly = "Assembly-CSharp.dll";

// The demo's description file in the source tree.
const char* DemoDescriptionPath();

// Places the demo's objects into the builder (its script class taken by
// name, without the managed runtime); false with the reason.
bool BuildDemoGame(GameBuilder& builder, QueltStr* error = nullptr);
// Builds and writes the demo's data folder in place; false with the reason.
bool WriteDemoGame(const char* dataFolder, QueltStr* error);
