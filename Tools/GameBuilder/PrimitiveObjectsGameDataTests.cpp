/*
 * Checks CreatePrimitive against a real data folder: the fixture builds one with the built-in
 * resource files, points the player at it and registers the default resources. The test then makes
 * each listed shape and follows its mesh from filter to renderer. The resource table and the
 * default material are shared between tests, so TearDown has to clear both.
 */
#include "Runtime/Objects/PrimitiveObjects.h"

#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/GameBuilder/BuiltinResourceFiles.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

namespace
{
// Relies on the base fixture for m_Folder, so the base SetUp runs first and the base TearDown
// last.
class PrimitiveObjectsGameDataTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        GameDataTest::SetUp();
        {
            // The inner scope ends the builder before the player side opens what it wrote.
            GameBuilder builder;
            PlaceBuiltinResourceFiles(builder);
            QueltStr error;
            ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
        }
        // What the start-up does: the built-in file is found under the
        // player's own path and the table is registered.
        GetPlayerPersistentManager().SetPathRemap("library/quelt default resources",
                                                  QueltStr((m_Folder / "Resources/quelt default resources").c_str()));
        ASSERT_TRUE(GetBuiltinResourceManager()->GetResources().empty()) << "another test left rows behind";
        GetBuiltinResourceManager()->RegisterDefaultResources();
    }
    // Also runs when an assertion in SetUp or the test fails. The created objects go first, then
    // the material they use, then the resource table.
    void TearDown() override
    {
        // Ids are kept instead of pointers, so an object that is already gone is skipped.
        for (int id : m_Created)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        if (Object* material = Quelt::Material::GetDefaultDiffuseMaterial())
            DestroySingleObject(material);
        GetBuiltinResourceManager()->DestroyAllResources();
        GameDataTest::TearDown();
    }
    std::vector<int> m_Created;
};
} // namespace

TEST_F(PrimitiveObjectsGameDataTest, EachShapeGetsItsBuiltinMeshInFilterAndRendererAndTheDefaultMaterial)
{
    // Object name and mesh name differ and do not follow one pattern: "Sphere" uses
    // "New-Sphere.fbx" but "Cube" uses "Cube.fbx".
    const struct
    {
        int type;
        const char* name;
        const char* mesh;
    } cases[] = {
        {kPrimitiveSphere, "Sphere", "New-Sphere.fbx"},       {kPrimitiveCapsule, "Capsule", "New-Capsule.fbx"},
        {kPrimitiveCylinder, "Cylinder", "New-Cylinder.fbx"}, {kPrimitiveCube, "Cube", "Cube.fbx"},
        {kPrimitivePlane, "Plane", "New-Plane.fbx"},          {kPrimitiveQuad, "Quad", "Quad.fbx"},
    };
    Quelt::Material* material = Quelt::Material::GetDefaultDiffuseMaterial();
    ASSERT_NE(material, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quelt::GameObject* go = CreatePrimitive(c.type);
        ASSERT_NE(go, nullptr);
        // Recorded before the checks that can end the test, so TearDown still destroys it.
        m_Created.push_back(go->GetInstanceID());
        EXPECT_STREQ(go->GetName(), c.name);
        MeshFilter* filter = go->QueryComponent<MeshFilter>();
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        ASSERT_NE(filter, nullptr);
        ASSERT_NE(renderer, nullptr);
        Mesh* mesh = filter->GetSharedMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_STREQ(mesh->GetName(), c.mesh);
        EXPECT_GT(mesh->GetVertexCount(), 0u);
        EXPECT_EQ(renderer->GetCachedMesh(), mesh) << "the filter handed it on";
        ASSERT_EQ(renderer->GetMaterialCount(), 1);
        EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), material->GetInstanceID());
    }
    // A type outside the table must give null instead of some default shape.
    for (int outside : {-1, 6})
        EXPECT_EQ(CreatePrimitive(outside), nullptr) << outside;
}
