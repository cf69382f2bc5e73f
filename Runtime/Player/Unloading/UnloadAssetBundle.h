#pragma once
// Unloading of an asset bundle: its serialized files leave the persistent
// manager (with the objects read from them, or leaving those in memory), the
// bundle object is destroyed, its archive unmounted and released, and the
// temporary copy it was read from deleted. Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"

class AssetBundle;

// The result of deleting the bundle's temporary copy; false when there was
// none. A bundle resolved from the instance ID of one unloaded before is
// null, and a bundle without its archive was unloaded already: both log
// "Resource file has already been unloaded." and change nothing else.
bool UnloadAssetBundle(AssetBundle* bundle, bool unloadAllLoadedObjects);

// Deletes every object loaded from the serialized file at path, without the
// script-facing checks, then unloads the file.
void UnloadSerializedFileAndDestroyObjects(const QueltStr& path);
