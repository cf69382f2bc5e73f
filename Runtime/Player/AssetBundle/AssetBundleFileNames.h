#pragma once
// Where a bundle's files appear under "archive:/": the mount prefix and
// mount point given by the path of the container's first node, and which
// nodes of the flagless legacy layouts count as serialized files. Pure
// functions of their arguments; any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

// The prefix every serialized file of a scene bundle carries.
constexpr const char* kBundleScenePrefix = "BuildPlayer-";
constexpr const char* kArchiveRoot = "archive:/";

// "CAB..."/"CustomAssetBundle...": the whole path and "/"; "BuildPlayer...":
// its last part without extension and "/"; anything else: empty.
QueltStr GetArchiveMountPrefix(const QueltStr& firstNodePath);
// "archive:/" followed by the mount prefix.
QueltStr GetArchiveMountPoint(const QueltStr& firstNodePath);
// No extension, or exactly "assets" or "sharedAssets".
bool IsSerializedFileExtension(const QueltStr& path);
// The path of a bundle scene's file: mount point + "BuildPlayer-" + scene.
QueltStr GetBundleScenePath(const QueltStr& firstNodePath, const QueltStr& sceneName);
