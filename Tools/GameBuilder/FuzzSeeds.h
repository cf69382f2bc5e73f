#pragma once
// Seeds for the serialized-file fuzzer: one file per registered class that
// the builder can make, holding one object of it, once with type trees and
// once without, so that fuzzing starts from every class's reader. Main
// thread; the engine must be started (StartEngineForGameBuilder).

#include "Runtime/Core/Utilities/QueltStr.h"

#include <string>
#include <vector>

struct ClassSeedFile
{
    std::string fileName; // "class-<Class>.assets" or "class-<Class>-no-trees.assets"
    int classID;
    bool typeTrees;
};

// The seeds, in class ID order.
std::vector<ClassSeedFile> ListClassSeedFiles();

// Writes every seed into folder; false with the reason.
bool WriteClassSeedFiles(const char* folder, QueltStr* error = nullptr);
