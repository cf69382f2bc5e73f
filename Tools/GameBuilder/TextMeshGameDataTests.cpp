#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Tools/GameBuilder/DescribedGameForTests.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The loaded renderer whose game object has the name.
MeshRenderer* RendererOf(const char* name)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(MeshRenderer), found, true);
    for (Object* object : found)
        if (std::strcmp(static_cast<MeshRenderer*>(object)->GetGameObject().GetName(), name) == 0)
            return static_cast<MeshRenderer*>(object);
    return nullptr;
}

class TextMeshGameDataTest : public GameDataTest
{
protected:
    // The loaded object of the class with the name.
    template <class T> static T* Loaded(const char* name)
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(T::GetClassIDStatic(), found, true);
        for (Object* object : found)
            if (std::strcmp(object->GetName(), name) == 0)
                return static_cast<T*>(object);
        return nullptr;
    }
    // Where an object is stored: its file's name and its identifier there
    // (the scene names the assets file by its name, the test loaded it by
    // its path).
    static std::string StoredAt(int instanceID)
    {
        PersistentManager& manager = GetPlayerPersistentManager();
        SerializedObjectIdentifier where;
        if (!manager.InstanceIDToSerializedObjectIdentifier(instanceID, where))
            return "nowhere";
        const std::string path = manager.PathIDToPathName(where.serializedFileIndex).c_str();
        return path.substr(path.find_last_of('/') + 1) + ":" + std::to_string(where.localIdentifierInFile);
    }
};
} // namespace

// A text mesh's renderer that names no material is given its font's: the
// built-in font's without a font, a described font's with one; a named
// material is kept, and a renderer without a text mesh stays without.
TEST_F(TextMeshGameDataTest, ARendererNamingNoMaterialGetsTheFontsAndANamedOneIsKept)
{
    std::string error;
    ASSERT_TRUE(BuildDescribedGame(m_Folder, R"({"scenes": [{"name": "Text", "objects": [
        {"name": "Built-in", "components": [{"class": "MeshRenderer"}, {"class": "TextMesh"}]},
        {"name": "Described", "components": [{"class": "MeshRenderer"},
            {"class": "TextMesh", "fields": {"m_Font": {"asset": "Body"}}}]},
        {"name": "Named", "components": [{"class": "MeshRenderer", "fields": {"m_Materials": [{"asset": "Own"}]}},
            {"class": "TextMesh", "fields": {"m_Font": {"asset": "Body"}}}]},
        {"name": "Plain", "components": [{"class": "MeshRenderer"}]}]}],
      "assets": [{"name": "Body", "class": "Font", "names": ["DejaVu Sans"]},
                 {"name": "Own", "class": "Material", "fields": {"m_Shader": {"asset": "Font.shader"}}}]})",
                                   error))
        << error;
    PersistentManager& manager = GetPlayerPersistentManager();
    for (const char* file : {"Data/resources.assets", "Data/level0"})
        ASSERT_EQ(manager.LoadFileCompletely(QueltStr((m_Folder / file).c_str())), 0) << file;
    Font* body = Loaded<Font>("Body");
    Quelt::Material* own = Loaded<Quelt::Material>("Own");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(own, nullptr);

    struct Case
    {
        const char* object;
        int material; // 0: none
    };
    const Case cases[] = {
        // The built-in font's material: the built-in resources' row 10100.
        {"Built-in", manager.LookupInstanceID("library/quelt default resources", 10100)},
        {"Described", body->m_DefaultMaterial.GetInstanceID()},
        {"Named", own->GetInstanceID()},
        {"Plain", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.object);
        MeshRenderer* renderer = RendererOf(c.object);
        ASSERT_NE(renderer, nullptr);
        ASSERT_EQ(renderer->GetMaterialCount(), c.material != 0 ? 1 : 0);
        if (c.material != 0)
        {
            EXPECT_EQ(StoredAt(renderer->GetMaterial(0).GetInstanceID()), StoredAt(c.material));
        }
    }
}
