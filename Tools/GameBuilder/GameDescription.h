#pragma once
// Games from a description: a JSON file that lists the game's scenes (their
// game objects with names, layers, tags, active states, parents by name
// path, transforms and components with stored fields by name), its C#
// scripts (paths relative to the file) and overrides of its time, quality,
// build and player settings. Engine components and settings take their
// fields through their classes' own transfer (JsonFieldTransfer); script
// components name a class of the compiled script assembly and take their
// fields through the managed runtime (ScriptClassCatalog). The layout is
// the builder's: "globalgamemanagers" with its assets and preload list,
// "level<i>" and "sharedassets<i>.assets" per scene, the built-in resource
// files, the managed runtime and "Managed" with the scripts' assembly.
// Faults are reported as "<json path>: <message>" (the paths start at "$").
// Main thread; the engine must be started (StartEngineForGameBuilder).

#include <string>

class GameBuilder;
class ScriptClassCatalog;

// The assembly a description's scripts are compiled into.
constexpr const char* kDescriptionScriptAssembly = "Assembly-CSharp.dll";

struct GameDescriptionOptions
{
    // "data.quelt3d" holds the serialized files instead of loose files.
    bool archive = false;
    // Script classes and their field values are checked through the managed
    // runtime, loaded into this process; without it, script classes are
    // taken by their full names ("Namespace.Class") and their values are
    // left unchecked.
    bool useManagedRuntime = true;
    // The game is meant to be seen: its build settings list OpenGL Core in
    // place of the null device of games meant for batch runs.
    bool meantToBeSeen = false;
};

// The product name of a described game whose player settings give none:
// the description's file name without ".json"; for a file named "Game.json"
// (any case), the name of the folder that holds it. So two descriptions are
// two games with preferences of their own.
std::string DescriptionProductName(const char* descriptionPath);

// Reads the description and places its objects into the builder, resolving
// script classes through the catalog. False with the fault.
bool BuildGameFromDescription(const char* descriptionPath, GameBuilder& builder, ScriptClassCatalog& scripts,
                              std::string* error);

// Writes the described game into dataFolder (created when missing; its
// files are written in place): compiles the scripts, loads the managed
// runtime to resolve them when the options ask for it, and writes every
// file. False with the fault; what was written stays (the build command
// writes into a folder of its own and discards it).
bool WriteGameFromDescription(const char* descriptionPath, const char* dataFolder,
                              const GameDescriptionOptions& options, std::string* error);
