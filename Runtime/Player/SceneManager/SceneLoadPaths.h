#pragma once
// Turns a script's scene name or build index into the files to load: the
// build settings' scene list for built scenes, the asset bundle manager for
// scenes of loaded bundles. Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"

struct SceneLoadPaths
{
    QueltStr scenePath;
    QueltStr sceneFile;
    QueltStr sharedAssetsPath;
    int buildIndex = -1;
};

// False (with the error logged) when neither the build nor a loaded bundle
// has the scene; false without a message for a build index past the list.
bool ResolveSceneLoadPaths(const QueltStr& sceneName, int buildIndex, SceneLoadPaths& out);

// A loaded scene bundle holds the scene and its file is registered.
bool IsSceneInLoadedAssetBundle(const QueltStr& sceneName);

// The scripts' query whether a level can be loaded.
bool CanLoadScene(const QueltStr& sceneName);
