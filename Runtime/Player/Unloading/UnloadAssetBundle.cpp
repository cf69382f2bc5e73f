/*
 * Takes a bundle apart in a fixed order: serialized files out of the persistent manager, then the
 * bundle object, then the archive, then the temporary folder. The paths, the archive pointer and
 * the bundle's ID are taken out first, because the object itself may disappear on the way. The
 * flag decides whether the objects loaded from those files are destroyed or stay.
 */
#include "Runtime/Player/Unloading/UnloadAssetBundle.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/ObjectMapLock.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleFileNames.h"
#include "Runtime/Player/AssetBundle/AssetBundleManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Storage/Archive/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/Files/FileUtilities.h"

#include <set>
#include <vector>

void UnloadSerializedFileAndDestroyObjects(const QueltStr& path)
{
    PersistentManager& manager = GetPlayerPersistentManager();
    std::set<int> instanceIDs;
    manager.GetLoadedInstanceIDsAtPath(path, instanceIDs);
    // The IDs are collected before the lock is taken; one lock then spans all the deletions, and
    // the stream is unloaded after its release.
    LockObjectMap();
    for (int instanceID : instanceIDs)
        DeleteObjectNoLock(Object::IDToPointer(instanceID));
    UnlockObjectMap();
    manager.UnloadStream(path, true);
}

bool UnloadAssetBundle(AssetBundle* bundle, bool unloadAllLoadedObjects)
{
    if (bundle != nullptr)
        GetAssetBundleManager().UnregisterAssetBundle(*bundle);
    ArchiveStorageReader* archive = bundle != nullptr ? bundle->GetArchiveStorage() : nullptr;
    if (archive == nullptr)
    {
        ErrorString("Resource file has already been unloaded.");
        return false;
    }
    // Destroying the files' objects may take the bundle with them: nothing
    // below reads it.
    const int bundleInstanceID = bundle->GetInstanceID();
    const QueltStr temporaryPath = bundle->GetTemporaryFolder();
    // Detached from the bundle, the archive is now this function's to release at the end; a
    // further unload of the same bundle finds null and stops at the error above.
    bundle->SetArchiveStorage(nullptr);
    bundle = nullptr;

    const ArchiveNodeList& nodes = archive->GetNodes();
    // The mount point of the first node serves for all of them; an empty archive falls back to the
    // root and yields no files.
    const QueltStr mountFolder = nodes.empty() ? QueltStr(kArchiveRoot) : GetArchiveMountPoint(nodes[0].path);
    std::vector<QueltStr> serializedFiles;
    for (const ArchiveNode& node : nodes)
        if ((node.flags & kNodeFlagSerializedFile) != 0)
            serializedFiles.push_back(JoinPath(mountFolder, node.path));

    PersistentManager& manager = GetPlayerPersistentManager();
    for (const QueltStr& path : serializedFiles)
    {
        if (unloadAllLoadedObjects)
            UnloadSerializedFileAndDestroyObjects(path);
        else
            manager.UnloadStream(path, true);
    }
    // By ID, because the pointer may be stale once the loop above has run.
    DestroyObjectByInstanceID(bundleInstanceID);
    // The kept objects stay in memory, no longer tied to a file.
    for (const QueltStr& path : serializedFiles)
    {
        manager.UnloadStream(path, true);
        manager.RemoveStreamFromRemapper(path);
    }
    GetArchiveRedirectHandler().UnregisterArchive(archive);
    archive->Release();

    if (temporaryPath.empty())
        return false;
    return DeletePathRecursive(temporaryPath.c_str());
}
