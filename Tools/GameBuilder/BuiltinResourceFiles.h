#pragma once
// The built-in resource files a game ships in its data folder:
// "Resources/quelt default resources", holding an object for every row of
// the built-in table whose class this player has (at the row's local
// identifier, named after the row; of the shaders those the team wrote, of
// the meshes those with a shape), and "Resources/quelt_builtin_extra",
// holding the team's shaders that are found by name alone (cubemap
// blending and filtering).
// Other files refer to the default resources by the path name the player
// knows them under. Main thread; the engine must be started.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <vector>

class GameBuilder;
class Object;

// Places both files into the builder (created empty where nothing fits
// yet); returns the objects placed, in table order, then the extra file's.
std::vector<Object*> PlaceBuiltinResourceFiles(GameBuilder& builder);

// The path name that references into a placed file store: the built-in
// file's own name for the default resources, the file name otherwise.
QueltStr StoredPathNameOfFile(const QueltStr& fileName);
