/*
 * Holds the fixed table of scene manager kinds and makes one such object on request: the builder
 * creates it, Reset gives it its defaults, and then it is placed in the scene's file and returned
 * for its fields to be set.
 */
#include "Tools/GameBuilder/SceneManagersWriter.h"

#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SceneSettings.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <iterator>

namespace
{
const SceneManagerKind kKinds[] = {
    {"occlusion", ClassID(SceneSettings)},
    {"render", ClassID(RenderSettings)},
    {"lightmap", ClassID(LightmapSettings)},
};
} // namespace

const SceneManagerKind* GetSceneManagerKinds(size_t& count)
{
    count = std::size(kKinds);
    return kKinds;
}

Object& PlaceSceneManager(GameBuilder& builder, const QueltStr& sceneFile, int classID)
{
    Object& manager = *builder.CreateObject(classID);
    manager.Reset();
    builder.Place(sceneFile.c_str(), manager);
    return manager;
}
