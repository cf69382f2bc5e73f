/*
 * Builds a game object for one of six shapes from a table row that holds its default name, mesh
 * name and collider class. CreatePrimitive looks up the name and hands over to
 * CreatePrimitiveObject, which creates the components first and then sets the mesh, the collider
 * and the material, in that order. Mesh and material go through function pointers in one shared
 * services struct; a null pointer skips its step.
 */
#include "Runtime/Objects/PrimitiveObjects.h"

#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaces.h"

namespace
{
struct PrimitiveRow
{
    const char* objectName;
    const char* meshName;
    const char* colliderClass;
};

// Indexed directly by PrimitiveType, so rows must stay in enum order: type 2 gives "Cylinder" with
// a CapsuleCollider. The assertion below checks the row count, not the order.
const PrimitiveRow kPrimitiveRows[] = {
    {"Sphere", "New-Sphere.fbx", "SphereCollider"},      {"Capsule", "New-Capsule.fbx", "CapsuleCollider"},
    {"Cylinder", "New-Cylinder.fbx", "CapsuleCollider"}, {"Cube", "Cube.fbx", "BoxCollider"},
    {"Plane", "New-Plane.fbx", "MeshCollider"},          {"Quad", "Quad.fbx", "MeshCollider"},
};
static_assert(sizeof(kPrimitiveRows) / sizeof(kPrimitiveRows[0]) == kPrimitiveQuad + 1, "one row per primitive");

PrimitiveObjectServices gPrimitiveObjectServices;

bool IsPrimitiveType(int type)
{
    return type >= kPrimitiveSphere && type <= kPrimitiveQuad;
}

Quelt::Component* FirstPrimitiveComponentDerivedFrom(Quelt::GameObject& go, int classID)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (Quelt::Component* c = go.GetComponentPtrAtIndex(i); c != nullptr && c->IsDerivedFrom(classID))
            return c;
    return nullptr;
}

// Compares the class ID itself, so a component of a class derived from classID is passed over,
// unlike in the search above.
Quelt::Component* FirstPrimitiveComponentOfExactly(Quelt::GameObject& go, int classID)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (Quelt::Component* c = go.GetComponentPtrAtIndex(i); c != nullptr && int(c->GetClassID()) == classID)
            return c;
    return nullptr;
}
} // namespace

PrimitiveObjectServices& GetPrimitiveObjectServices()
{
    return gPrimitiveObjectServices;
}

Quelt::GameObject* CreatePrimitive(int type)
{
    if (!IsPrimitiveType(type))
        return nullptr;
    return CreatePrimitiveObject(kPrimitiveRows[type].objectName, type);
}

Quelt::GameObject* CreatePrimitiveObject(const char* name, int type)
{
    if (!IsPrimitiveType(type))
        return nullptr;
    const PrimitiveRow& row = kPrimitiveRows[type];
    const PrimitiveObjectServices& services = gPrimitiveObjectServices;
    Quelt::GameObject& go =
        CreateGameObjectWithComponents(name, "MeshFilter", row.colliderClass, "MeshRenderer", nullptr);

    // The mesh must be in the filter before the collider is reset below. A null mesh is still
    // handed to setSharedMesh.
    Object* mesh = services.getBuiltinMesh ? services.getBuiltinMesh(row.meshName) : nullptr;
    if (Quelt::Component* filter = FirstPrimitiveComponentDerivedFrom(go, ClassID(MeshFilter)))
        if (services.setSharedMesh != nullptr)
            services.setSharedMesh(*filter, mesh);

    // Both shapes share CapsuleCollider and get a fixed height of 2 instead of the reset.
    if (type == kPrimitiveCapsule || type == kPrimitiveCylinder)
    {
        Quelt::Component* capsule = FirstPrimitiveComponentOfExactly(go, ClassID(CapsuleCollider));
        if (capsule != nullptr && GetIPhysics() != nullptr)
            GetIPhysics()->SetCapsuleColliderHeight(*capsule, 2.0f);
    }
    else if (Quelt::Component* collider = FirstPrimitiveComponentDerivedFrom(go, ClassID(Collider)))
    {
        // Fits itself to the mesh now in the filter.
        SmartResetObject(*collider);
    }

    // Searching by the base class finds the MeshRenderer. Unlike a null mesh, a null material is
    // not passed on.
    if (Quelt::Component* renderer = FirstPrimitiveComponentDerivedFrom(go, ClassID(Renderer)))
    {
        Object* material = services.getDefaultMaterial ? services.getDefaultMaterial() : nullptr;
        if (material != nullptr && services.setMaterial != nullptr)
            services.setMaterial(*renderer, material, 0);
    }
    return &go;
}
