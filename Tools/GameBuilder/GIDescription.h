#pragma once
// A scene description's realtime GI ("settings.gi"): atlases, systems with
// their texel radiance and the scene objects whose renderers and terrains
// they hold ("renderers" and "terrains", by name), and a probe lattice with
// the coefficients of its probes. A system's surface (where the solver
// lights it) is the area-weighted centre and mean normal of its renderers'
// mesh triangles and its terrains' heightmap triangles in the world, given
// to its core and every input point; a system without either has none.
// Fills the scene's lightmap settings (the scene mapping, the light probes)
// and gives the builder the hash-named files of the scene's GI folder,
// beside the scenes in the data folder. Faults throw
// DescriptionError with the value's JSON path. Main thread; the engine must
// be started.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Tools/GameBuilder/JsonFieldTransfer.h"

#include <rapidjson/document.h>

#include <string>

class GameBuilder;
class LightmapSettings;

// scenePath is the scene's path in the build settings.
void BuildSceneGIFromJson(GameBuilder& builder, const QueltStr& sceneFile, const std::string& scenePath,
                          LightmapSettings& settings, const rapidjson::Value& json, const std::string& path,
                          const SceneObjectFinder& find);
