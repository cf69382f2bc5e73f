#include "Runtime/Player/AssetBundle/AssetBundleFileNames.h"

#include "Runtime/Core/Utilities/PathUtilities.h"

namespace
{
bool StartsWith(const QueltStr& text, const char* prefix)
{
    return text.compare(0, QueltStr::traits_type::length(prefix), prefix) == 0;
}
} // namespace

QueltStr GetArchiveMountPrefix(const QueltStr& firstNodePath)
{
    if (StartsWith(firstNodePath, "CustomAssetBundle") || StartsWith(firstNodePath, "CAB"))
        return firstNodePath + "/";
    if (StartsWith(firstNodePath, "BuildPlayer"))
        return RemoveExtension(GetLastPathPart(firstNodePath)) + "/";
    return QueltStr();
}

QueltStr GetArchiveMountPoint(const QueltStr& firstNodePath)
{
    return QueltStr(kArchiveRoot) + GetArchiveMountPrefix(firstNodePath);
}

bool IsSerializedFileExtension(const QueltStr& path)
{
    const QueltStr extension = GetPathExtension(path);
    return extension.empty() || extension == "assets" || extension == "sharedAssets";
}

QueltStr GetBundleScenePath(const QueltStr& firstNodePath, const QueltStr& sceneName)
{
    return JoinPath(GetArchiveMountPoint(firstNodePath), QueltStr(kBundleScenePrefix) + sceneName);
}
