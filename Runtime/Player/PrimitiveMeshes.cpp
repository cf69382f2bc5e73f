// The primitive shapes find their meshes among the built-in resources, hand
// them to their filters and take the default material.

#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/PrimitiveObjects.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Null when the resource manager does not exist; SetPrimitiveMesh accepts that and empties the
// filter.
Object* BuiltinPrimitiveMesh(const char* name)
{
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    return manager != nullptr ? manager->GetResource(ClassID(Mesh), name) : nullptr;
}
void SetPrimitiveMesh(Quelt::Component& filter, Object* mesh)
{
    // Only a mesh goes into the filter: a stale lookup gives it none.
    const int id = mesh != nullptr && mesh->IsDerivedFrom(ClassID(Mesh)) ? mesh->GetInstanceID() : 0;
    // The mesh travels as an instance ID, and 0 makes an empty reference. The cast needs the
    // caller to pass a MeshFilter.
    static_cast<MeshFilter&>(filter).SetSharedMesh(PPtr<Mesh>(id));
}
Object* PrimitiveMaterial()
{
    return Quelt::Material::GetDefaultDiffuseMaterial();
}
void SetPrimitiveMaterial(Quelt::Component& renderer, Object* material, int index)
{
    // Unlike the mesh above, an unusable material leaves the renderer as it was.
    if (material == nullptr || !material->IsDerivedFrom(ClassID(Material)))
        return;
    Renderer& r = static_cast<Renderer&>(renderer);
    // The slot must exist before it is written. The count only grows: index 2 on a renderer with
    // one material makes it 3, while index 0 changes nothing.
    if (r.GetMaterialCount() <= index)
        r.SetMaterialCount(index + 1);
    r.SetMaterial(PPtr<Quelt::Material>(material->GetInstanceID()), index);
}
void InstallPrimitiveServices(void*)
{
    PrimitiveObjectServices& services = GetPrimitiveObjectServices();
    services.getBuiltinMesh = &BuiltinPrimitiveMesh;
    services.setSharedMesh = &SetPrimitiveMesh;
    services.getDefaultMaterial = &PrimitiveMaterial;
    services.setMaterial = &SetPrimitiveMaterial;
}
void UninstallPrimitiveServices(void*)
{
    PrimitiveObjectServices& services = GetPrimitiveObjectServices();
    // The mesh function stands for the whole set: if another provider has replaced it, its
    // services are left alone.
    if (services.getBuiltinMesh == &BuiltinPrimitiveMesh)
        services = PrimitiveObjectServices();
}
// Constructing this static object registers the pair, so no other code has to call them by name.
StaticInitCleanupRegistrar gPrimitiveServicesRegistrar(&InstallPrimitiveServices, &UninstallPrimitiveServices, 0);
} // namespace
