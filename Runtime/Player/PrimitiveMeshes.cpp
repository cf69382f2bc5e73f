// The primitive shapes find their meshes among the built-in resources.

#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/PrimitiveObjects.h"
#include "Runtime/Player/BuiltinResourceManager.h"

namespace
{
Object* BuiltinPrimitiveMesh(const char* name)
{
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    return manager != nullptr ? manager->GetResource(ClassID(Mesh), name) : nullptr;
}
void InstallPrimitiveMeshLookup(void*)
{
    GetPrimitiveObjectServices().getBuiltinMesh = &BuiltinPrimitiveMesh;
}
void UninstallPrimitiveMeshLookup(void*)
{
    if (GetPrimitiveObjectServices().getBuiltinMesh == &BuiltinPrimitiveMesh)
        GetPrimitiveObjectServices().getBuiltinMesh = nullptr;
}
StaticInitCleanupRegistrar gPrimitiveMeshLookupRegistrar(&InstallPrimitiveMeshLookup, &UninstallPrimitiveMeshLookup, 0);
} // namespace
