/*
 * Creates primitives while fake services and a fake physics interface record what they are asked,
 * then compares the records with the components on the created object. The fixture installs the
 * fakes before each test, puts the previous ones back afterwards and destroys what was created.
 * The component classes registered here let the class names in the primitive table resolve to
 * something that can be created.
 */
#include "Runtime/Objects/PrimitiveObjects.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Stand-ins for the mesh, renderer and capsule classes, under their engine
// class IDs (nothing in the object model registers them).
namespace
{
class PrimitiveMeshFilter : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(PrimitiveMeshFilter, Quelt::Component, ClassIDType(33), "MeshFilter")
    PrimitiveMeshFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}
};
// Abstract, so it serves purely as a base: its class ID is what lets a search for Renderer find
// the mesh renderer derived from it.
class PrimitiveRenderer : public Quelt::Component
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(PrimitiveRenderer, Quelt::Component, ClassIDType(25), "Renderer")
    PrimitiveRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}
};
class PrimitiveMeshRenderer : public PrimitiveRenderer
{
    QUELT_DECLARE_OBJECT_CLASS(PrimitiveMeshRenderer, PrimitiveRenderer, ClassIDType(23), "MeshRenderer")
    PrimitiveMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : PrimitiveRenderer(label, mode) {}
};
// Derives straight from Component, with no collider base between, so a search for classes derived
// from Collider would miss it. The capsule branch finds it because it compares the exact class ID.
class PrimitiveCapsuleCollider : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(PrimitiveCapsuleCollider, Quelt::Component, ClassIDType(136), "CapsuleCollider")
    PrimitiveCapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}
};
} // namespace
QUELT_REGISTER_CORE_CLASS(PrimitiveMeshFilter, nullptr, nullptr, nullptr);
QUELT_REGISTER_CORE_CLASS(PrimitiveRenderer, nullptr, nullptr, nullptr);
QUELT_REGISTER_CORE_CLASS(PrimitiveMeshRenderer, nullptr, nullptr, nullptr);
QUELT_REGISTER_CORE_CLASS(PrimitiveCapsuleCollider, nullptr, nullptr, nullptr);

namespace
{
// The neighbours, recording what they were asked.
struct PrimitiveCalls
{
    std::vector<std::string> meshLookups;
    std::vector<std::pair<Object*, Object*>> sharedMeshes; // filter, mesh
    std::vector<std::pair<Object*, int>> materials;        // renderer, index
    // Collider and height, one entry per call.
    std::vector<std::pair<Object*, float>> capsuleHeights;
} gPrimitiveCalls;

// Only the addresses of these two matter. They are cast to Object pointers that the code under
// test may pass on and compare with null, but must not dereference.
char gMeshStandIn, gMaterialStandIn;
Object* FakeBuiltinMesh(const char* name)
{
    gPrimitiveCalls.meshLookups.push_back(name);
    return reinterpret_cast<Object*>(&gMeshStandIn);
}
void FakeSetSharedMesh(Quelt::Component& filter, Object* mesh)
{
    gPrimitiveCalls.sharedMeshes.push_back({&filter, mesh});
}
Object* FakeDefaultMaterial()
{
    return reinterpret_cast<Object*>(&gMaterialStandIn);
}
// The material is checked here because the record keeps just the renderer and the index.
void FakeSetMaterial(Quelt::Component& renderer, Object* material, int index)
{
    EXPECT_EQ(material, reinterpret_cast<Object*>(&gMaterialStandIn));
    gPrimitiveCalls.materials.push_back({&renderer, index});
}

// Writes to the global record rather than to itself, so the fixture can clear it together with the
// other calls.
class RecordingPhysics : public IPhysics
{
public:
    void SetCapsuleColliderHeight(Object& collider, float height) override
    {
        gPrimitiveCalls.capsuleHeights.push_back({&collider, height});
    }
};

class PrimitiveObjectsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeClass();
    }
    void SetUp() override
    {
        // The record is global and outlives a test, so calls left by the previous one are dropped
        // here.
        gPrimitiveCalls = PrimitiveCalls();
        // A copy by value, taken before the fakes are written through the reference below; a
        // reference kept here would show the fakes and leave nothing to restore.
        m_PreviousServices = GetPrimitiveObjectServices();
        PrimitiveObjectServices& services = GetPrimitiveObjectServices();
        services.getBuiltinMesh = &FakeBuiltinMesh;
        services.setSharedMesh = &FakeSetSharedMesh;
        services.getDefaultMaterial = &FakeDefaultMaterial;
        services.setMaterial = &FakeSetMaterial;
        m_PreviousPhysics = GetIPhysics();
        SetIPhysics(&m_Physics);
    }
    // The physics pointer has to be put back because m_Physics is a member of the fixture and dies
    // with it, which would leave the global pointer dangling.
    void TearDown() override
    {
        SetIPhysics(m_PreviousPhysics);
        GetPrimitiveObjectServices() = m_PreviousServices;
        for (Quelt::GameObject* go : m_Created)
            DestroyObjectHighLevel(go);
    }
    // Remembers the object so that TearDown destroys it even when an assertion ends the test
    // early. A null result is returned but not remembered.
    Quelt::GameObject* Create(int type)
    {
        Quelt::GameObject* go = CreatePrimitive(type);
        if (go != nullptr)
            m_Created.push_back(go);
        return go;
    }
    // Joins the class names in component order with commas, so one string comparison checks both
    // which components exist and their order. Every slot must hold a component, as the pointers
    // are not checked.
    static std::string Components(const Quelt::GameObject& go)
    {
        std::string out;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            out += std::string(i ? "," : "") + go.GetComponentPtrAtIndex(i)->GetClassName();
        return out;
    }

    PrimitiveObjectServices m_PreviousServices;
    IPhysics* m_PreviousPhysics = nullptr;
    RecordingPhysics m_Physics;
    std::vector<Quelt::GameObject*> m_Created;
};
} // namespace

TEST_F(PrimitiveObjectsTest, TypesOutsideTheTableCreateNothing)
{
    // The nearest values on either side of the valid range 0 to 5.
    for (int type : {6, -1})
    {
        SCOPED_TRACE(type);
        const int before = Object::GetLoadedObjectCount();
        EXPECT_EQ(Create(type), nullptr);
        EXPECT_EQ(Object::GetLoadedObjectCount(), before);
        // No lookup shows that the type was rejected before any service was asked.
        EXPECT_TRUE(gPrimitiveCalls.meshLookups.empty());
    }
}

TEST_F(PrimitiveObjectsTest, ACylinderCarriesACapsuleOfHeightTwoAndTheCylinderMesh)
{
    Quelt::GameObject* go = Create(kPrimitiveCylinder);
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->GetName(), "Cylinder");
    EXPECT_EQ(Components(*go), "Transform,MeshFilter,CapsuleCollider,MeshRenderer");
    EXPECT_EQ(gPrimitiveCalls.meshLookups, std::vector<std::string>{"New-Cylinder.fbx"});
    ASSERT_EQ(gPrimitiveCalls.sharedMeshes.size(), 1u);
    // The indices here and below follow the component string checked above: 0 is the Transform, 1
    // the filter, 2 the collider and 3 the renderer.
    EXPECT_EQ(gPrimitiveCalls.sharedMeshes[0].first, go->GetComponentPtrAtIndex(1));
    EXPECT_EQ(gPrimitiveCalls.sharedMeshes[0].second, reinterpret_cast<Object*>(&gMeshStandIn));
    ASSERT_EQ(gPrimitiveCalls.capsuleHeights.size(), 1u);
    EXPECT_EQ(gPrimitiveCalls.capsuleHeights[0].first, go->GetComponentPtrAtIndex(2));
    EXPECT_EQ(gPrimitiveCalls.capsuleHeights[0].second, 2.0f);
    ASSERT_EQ(gPrimitiveCalls.materials.size(), 1u);
    EXPECT_EQ(gPrimitiveCalls.materials[0].first, go->GetComponentPtrAtIndex(3));
    EXPECT_EQ(gPrimitiveCalls.materials[0].second, 0);
}

TEST_F(PrimitiveObjectsTest, EachTypeAsksForItsOwnMeshAndLacksOnlyColliderClassesThatAreMissing)
{
    struct Case
    {
        int type;
        const char* name;
        const char* mesh;
    };
    // The cylinder is left out because the test above covers it in more detail.
    const Case cases[] = {
        {kPrimitiveSphere, "Sphere", "New-Sphere.fbx"}, {kPrimitiveCapsule, "Capsule", "New-Capsule.fbx"},
        {kPrimitiveCube, "Cube", "Cube.fbx"},           {kPrimitivePlane, "Plane", "New-Plane.fbx"},
        {kPrimitiveQuad, "Quad", "Quad.fbx"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not per case, so the record is cleared here; otherwise the
        // counts of 1 below would fail from the second shape on.
        gPrimitiveCalls = PrimitiveCalls();
        LogCapture log;
        Quelt::GameObject* go = Create(c.type);
        ASSERT_NE(go, nullptr);
        EXPECT_STREQ(go->GetName(), c.name);
        EXPECT_EQ(gPrimitiveCalls.meshLookups, std::vector<std::string>{c.mesh});
        EXPECT_EQ(gPrimitiveCalls.sharedMeshes.size(), 1u);
        EXPECT_EQ(gPrimitiveCalls.materials.size(), 1u);
        // The capsule is the one shape in this list that takes the fixed-height branch, so the
        // others must leave the physics record empty.
        EXPECT_EQ(gPrimitiveCalls.capsuleHeights.size(), c.type == kPrimitiveCapsule ? 1u : 0u);
        const std::string components = Components(*go);
        // Just the start and the end of the list are compared, which leaves room for a collider
        // between them or none. The suffix ",MeshRenderer" is 13 characters long, hence the 13
        // below.
        EXPECT_EQ(components.rfind("Transform,MeshFilter,", 0), 0u) << components;
        EXPECT_EQ(components.substr(components.size() - 13), ",MeshRenderer") << components;
    }
}

TEST_F(PrimitiveObjectsTest, WithoutItsNeighboursAPrimitiveIsStillMade)
{
    // A default-constructed struct has every function pointer null. TearDown restores the real
    // services and physics.
    GetPrimitiveObjectServices() = PrimitiveObjectServices();
    SetIPhysics(nullptr);
    // A capsule is used because its branch is the one that calls physics, so the null interface is
    // put to the test as well.
    Quelt::GameObject* go = Create(kPrimitiveCapsule);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(Components(*go), "Transform,MeshFilter,CapsuleCollider,MeshRenderer");
}
