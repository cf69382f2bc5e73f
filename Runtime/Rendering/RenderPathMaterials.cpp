/*
 * Caches one material per render path type and hands the making of it to installed services. The
 * cache holds instance IDs, which are resolved to pointers on each use, so a material destroyed
 * elsewhere reads as null.
 */
#include "Runtime/Rendering/RenderPathMaterials.h"

#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/Material.h"

namespace
{
RenderPathMaterialServices gServices;
// Kept by instance ID: a destroyed material is made again.
int gMaterialIDs[kRenderPathMaterialTypeCount] = {};

Quelt::Material* Resolve(int id)
{
    // ID 0 stands for no material. The class check keeps an object of another class from being
    // cast.
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(ClassID(Material)) ? static_cast<Quelt::Material*>(object)
                                                                         : nullptr;
}
} // namespace

void SetRenderPathMaterialServices(const RenderPathMaterialServices& services)
{
    gServices = services;
}

const RenderPathMaterialServices& GetRenderPathMaterialServices()
{
    return gServices;
}

Quelt::Material* GetRenderPathMaterial(int type, int requiredPasses)
{
    if (type < 0 || type >= kRenderPathMaterialTypeCount)
        return nullptr;
    Quelt::Material* material = Resolve(gMaterialIDs[type]);
    // The service takes the pointer by reference and may replace it, so the ID is stored again
    // afterwards. Without a service the cached material is returned as it is.
    if (gServices.setupMaterial != nullptr)
        gServices.setupMaterial(type, material, requiredPasses);
    gMaterialIDs[type] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

int GetRenderPathShaderMode(int type)
{
    return gServices.shaderMode != nullptr ? gServices.shaderMode(type) : 1;
}

void ReleaseRenderPathMaterials()
{
    for (int& id : gMaterialIDs)
    {
        if (Quelt::Material* material = Resolve(id))
            DestroySingleObject(material);
        // Cleared even when nothing resolved, so the next request starts from an empty slot.
        id = 0;
    }
}
