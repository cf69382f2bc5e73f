#pragma once
// The built-in primitive shapes that scripts create: a named game object with
// a mesh filter, a collider and a mesh renderer, the shape's built-in mesh
// and the default material. Main thread.

class Object;

namespace Quelt
{
class Component;
class GameObject;
} // namespace Quelt

enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
};

// Null, creating nothing, for a value outside 0 to 5.
Quelt::GameObject* CreatePrimitive(int type);
Quelt::GameObject* CreatePrimitiveObject(const char* name, int type);

// What the primitives need of the subsystems above the object model; each
// installs its own. A missing one leaves that part out.
struct PrimitiveObjectServices
{
    // The built-in resources' mesh of the name, or null.
    Object* (*getBuiltinMesh)(const char* name) = nullptr;
    // The mesh filter's mesh, passed on to the renderer beside it.
    void (*setSharedMesh)(Quelt::Component& meshFilter, Object* mesh) = nullptr;
    // The shared default material, or null.
    Object* (*getDefaultMaterial)() = nullptr;
    void (*setMaterial)(Quelt::Component& renderer, Object* material, int index) = nullptr;
};
PrimitiveObjectServices& GetPrimitiveObjectServices();
