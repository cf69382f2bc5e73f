// The unload-unused-assets operation reaches the object model's collection
// through the load operations' hook; its mode is the include-scripting flag.

#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Objects/UnusedAssets.h"
#include "Runtime/Serialization/LoadOperationHooks.h"

namespace
{
void CollectUnusedAssetsForOperation(int mode)
{
    CollectUnusedAssets(mode != 0);
}
void InstallCollectUnusedAssetsHook(void*)
{
    LoadOperationHooks::SetCollectUnusedAssets(&CollectUnusedAssetsForOperation);
}
void UninstallCollectUnusedAssetsHook(void*)
{
    if (LoadOperationHooks::GetCollectUnusedAssets() == &CollectUnusedAssetsForOperation)
        LoadOperationHooks::SetCollectUnusedAssets(nullptr);
}
StaticInitCleanupRegistrar gCollectUnusedAssetsHookRegistrar(&InstallCollectUnusedAssetsHook,
                                                             &UninstallCollectUnusedAssetsHook, 0);
} // namespace
