#include "Runtime/Player/SceneManager/SceneLoadPaths.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Player/AssetBundle/AssetBundleManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Serialization/PersistentManager.h"

namespace
{
void TakeBuildScene(const BuildSettings& settings, int index, SceneLoadPaths& out)
{
    out.scenePath = settings.GetScenePathAt(index);
    out.sceneFile = Format("level%d", index);
}
} // namespace

bool IsSceneInLoadedAssetBundle(const QueltStr& sceneName)
{
    const QueltStr path = GetAssetBundleManager().GetScenePathInBundle(sceneName);
    return !path.empty() && GetPlayerPersistentManager().IsStreamLoaded(path);
}

bool CanLoadScene(const QueltStr& sceneName)
{
    if (IsSceneInLoadedAssetBundle(sceneName))
        return true;
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr && settings->GetSceneIndexByName(sceneName) != -1;
}

bool ResolveSceneLoadPaths(const QueltStr& sceneName, int buildIndex, SceneLoadPaths& out)
{
    out = SceneLoadPaths();
    const BuildSettings* settings = GetBuildSettingsPtr();
    const int sceneCount = settings ? settings->GetSceneCount() : 0;

    if (buildIndex != -1)
    {
        out.buildIndex = buildIndex;
        if (buildIndex >= sceneCount)
            return false;
        // A negative index other than -1 finds no scene and gets the error below.
        if (buildIndex >= 0)
            TakeBuildScene(*settings, buildIndex, out);
    }
    else
    {
        if (IsSceneInLoadedAssetBundle(sceneName))
        {
            out.scenePath = GetAssetBundleManager().GetScenePathInBundle(sceneName);
            out.sceneFile = out.scenePath;
            out.sharedAssetsPath = out.scenePath + ".sharedAssets";
            return true;
        }
        out.buildIndex = settings ? settings->GetSceneIndexByName(sceneName) : -1;
        if (out.buildIndex >= 0 && out.buildIndex < sceneCount)
            TakeBuildScene(*settings, out.buildIndex, out);
    }

    if (out.scenePath.empty())
    {
        ErrorString(Format("Scene '%s' (%d) couldn't be loaded because it has not been added to the build settings or "
                           "the AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu "
                           "File->Build Settings...",
                           sceneName.c_str(), buildIndex)
                        .c_str());
        return false;
    }
    out.sharedAssetsPath = Format("sharedassets%d.assets", out.buildIndex);
    return true;
}
