#include "Tools/GameBuilder/BuiltinResourceFiles.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/DemoGame.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/ShaderWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

namespace
{
class BuiltinResourceFilesTest : public GameDataTest
{
protected:
    void TearDown() override
    {
        m_Builtins.DestroyAllResources();
        GameDataTest::TearDown();
    }
    // What the start-up does before the built-in resources are registered:
    // the lower-case name meets the manager's "Library/..." by case folding.
    void MapBuiltinFile()
    {
        GetPlayerPersistentManager().SetPathRemap("library/quelt default resources",
                                                  QueltStr((m_Folder / "Resources/quelt default resources").c_str()));
    }

    BuiltinResourceManager m_Builtins;
};
} // namespace

TEST_F(BuiltinResourceFilesTest, TheDemoGameShipsBothBuiltinFiles)
{
    QueltStr error;
    ASSERT_TRUE(WriteDemoGame(m_Folder.Path().c_str(), &error)) << error.c_str();
    for (const char* name : {"Resources/quelt default resources", "Resources/quelt_builtin_extra"})
    {
        SerializedFile* file = GetPlayerPersistentManager().GetSerializedFile(QueltStr((m_Folder / name).c_str()));
        ASSERT_NE(file, nullptr) << name;
    }
}

TEST_F(BuiltinResourceFilesTest, RowsResolveToTheBuiltinFileThroughTheStartUpRemap)
{
    // A row the builder leaves empty: a shader the team did not write.
    const int64_t shaderIdentifier = 69; // "Internal-Colored.shader"
    {
        GameBuilder builder;
        // Of the table's classes only the script assets, the script
        // behaviour (the GUI skin), the meshes, the textures, the materials
        // and the built-in shaders the team wrote (the sprite, halo, flare,
        // GUI texture, the three GUI clip and blit shaders and the
        // depth-normals combining shaders among them) and the
        // default font with its texture, material and shader are part of this
        // player yet; the extra file adds the three cubemap shaders, the
        // canvases' default shader, the terrain's twelve (three for its
        // detail objects) and the GI debug view's three.
        const std::vector<Object*> placed = PlaceBuiltinResourceFiles(builder);
        EXPECT_EQ(placed.size(), 86u);
        int shaders = 0;
        for (const Object* object : placed)
        {
            shaders += object->GetClassID() == ClassID(Shader) ? 1 : 0;
            EXPECT_TRUE(object->GetClassID() == ClassID(MonoScript) || object->GetClassID() == ClassID(MonoBehaviour) ||
                        object->GetClassID() == ClassID(Mesh) || object->GetClassID() == ClassID(Texture2D) ||
                        object->GetClassID() == ClassID(Material) || object->GetClassID() == ClassID(Shader) ||
                        object->GetClassID() == ClassID(Font))
                << object->GetClassID();
        }
        EXPECT_EQ(shaders, 33);
        // An asset of another class where the shader belongs, referenced from
        // the global assets' preload list.
        TextAsset& wrong = builder.CreateObject<TextAsset>();
        wrong.SetText("not a shader");
        ASSERT_EQ(builder.Place("Resources/quelt default resources", wrong, shaderIdentifier), shaderIdentifier);
        builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile).m_Assets.push_back(PPtr<Object>(&wrong));
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    MapBuiltinFile();
    m_Builtins.RegisterDefaultResources();
    const int font = m_Builtins.GetResourceInstanceID(48, "Internal-Colored.shader");
    ASSERT_NE(font, 0);
    EXPECT_EQ(Object::IDToPointer(font), nullptr) << "registration loads nothing";

    // Other files store the built-in file under the player's own path name,
    // so their references meet the rows' instance IDs.
    const QueltStr assets((m_Folder / GameBuilder::kGlobalManagersAssetsFile).c_str());
    SerializedFile* file = GetPlayerPersistentManager().GetSerializedFile(assets);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->GetExternals().size(), 1u);
    EXPECT_EQ(file->GetExternals()[0].pathName, "library/quelt default resources");
    Object* preload = PPtrBase::Dereference(GetPlayerPersistentManager().LookupInstanceID(assets, 1));
    ASSERT_NE(preload, nullptr);
    ASSERT_EQ(static_cast<PreloadData*>(preload)->m_Assets.size(), 1u);
    EXPECT_EQ(static_cast<PreloadData*>(preload)->m_Assets[0].GetInstanceID(), font);

    // The request loads the object from the data folder's file and refuses it
    // for its class.
    LogCapture log;
    EXPECT_EQ(m_Builtins.GetResource(48, "Internal-Colored.shader"), nullptr);
    EXPECT_TRUE(log.Contains("The resource Internal-Colored.shader could not be loaded from the resource file!"));
    Object* loaded = Object::IDToPointer(font);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(int(loaded->GetClassID()), int(ClassID(TextAsset)));
    EXPECT_EQ(static_cast<TextAsset*>(loaded)->GetScript(), "not a shader");
}

TEST_F(BuiltinResourceFilesTest, ShadersAskedForByNameAreNamedAndPlacedWhereTheirFileBelongs)
{
    GameBuilder builder;
    const std::vector<Object*> placed = PlaceBuiltinResourceFiles(builder);
    const struct
    {
        const char* name;
        const char* file;
        int64_t localIdentifier; // 0: any
    } expected[] = {
        {"Hidden/Camera-DepthNormalTexture", BuiltinResourceManager::kDefaultResourcesFile, 62},
        {"Hidden/Internal-CombineDepthNormals", BuiltinResourceManager::kDefaultResourcesFile, 65},
        {"Hidden/CubeBlend", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Hidden/CubeCopy", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Hidden/CubeBlur", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"UI/Default", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Nature/Terrain/Standard", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Hidden/TerrainEngine/Splatmap/Standard-AddPass", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Nature/Terrain/Diffuse", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Nature/Terrain/Specular", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Hidden/TerrainEngine/Splatmap/Specular-AddPass", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Hidden/TerrainEngine/Splatmap/Specular-Base", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Legacy Shaders/Diffuse", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Hidden/TerrainEngine/BillboardTree", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Unlit/Color", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Hidden/GIDebug/TextureUV", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Hidden/GIDebug/UV1sAsPositions", BuiltinResourceManager::kExtraResourcesFile, 0},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.name);
        const Shader* found = nullptr;
        for (const Object* object : placed)
            if (const Shader* shader = dynamic_cast<const Shader*>(object))
                if (shader->GetDefinedName() == e.name)
                    found = shader;
        ASSERT_NE(found, nullptr);
        QueltStr file;
        int64_t localIdentifier = 0;
        ASSERT_TRUE(builder.FindPlacement(found->GetInstanceID(), file, localIdentifier));
        EXPECT_EQ(file, e.file);
        if (e.localIdentifier != 0)
        {
            EXPECT_EQ(localIdentifier, e.localIdentifier);
        }
    }
}

TEST_F(BuiltinResourceFilesTest, TheDefaultFontIsDynamicOverDejaVuSansWithItsTextureAndMaterial)
{
    GameBuilder builder;
    const std::vector<Object*> placed = PlaceBuiltinResourceFiles(builder);
    Font* font = nullptr;
    for (Object* object : placed)
        if (object->GetClassID() == ClassID(Font))
            font = static_cast<Font*>(object);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->GetName(), "Arial.ttf");
    EXPECT_TRUE(font->IsDynamic());
    std::ifstream dejavu("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary | std::ios::ate);
    EXPECT_EQ(font->m_FontData.size(), size_t(dejavu.tellg()));
    Object* texture = font->m_Texture.Get();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(int(texture->GetClassID()), int(ClassID(Texture2D)));
    Quelt::Material* material = font->m_DefaultMaterial.Get();
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetShader(), nullptr);
    EXPECT_STREQ(material->GetShader()->GetName(), "GUI/Text Shader");
    EXPECT_EQ(material->GetTexture(ShaderLang::FastPropertyName("_MainTex")), texture);
}

// Every mesh row of the built-in table is placed with its shape: the older
// names as the "New-" ones CreatePrimitive uses. Counts and extents worked
// out from the shapes: a sphere of 16 rings by 24 segments (17 x 25
// vertices, the seam doubled), a cylinder's side (2 x 25) and two caps (a
// centre and 25 each), a 10 x 10 grid (11 x 11), the cube's 6 faces of 4, an
// icosahedron (12) and its twice-split sphere (12 + 30 + 120), a pyramid of
// 6 separate triangles.
TEST_F(BuiltinResourceFilesTest, EveryBuiltinMeshRowHasItsShape)
{
    const struct
    {
        const char* name;
        size_t vertices;
        Vector3f extents;
    } expected[] = {
        {"Cube.fbx", 24, {0.5f, 0.5f, 0.5f}},    {"Quad.fbx", 4, {0.5f, 0.5f, 0}},
        {"Sphere.fbx", 425, {0.5f, 0.5f, 0.5f}}, {"New-Sphere.fbx", 425, {0.5f, 0.5f, 0.5f}},
        {"Capsule.fbx", 425, {0.5f, 1, 0.5f}},   {"New-Capsule.fbx", 425, {0.5f, 1, 0.5f}},
        {"Cylinder.fbx", 102, {0.5f, 1, 0.5f}},  {"New-Cylinder.fbx", 102, {0.5f, 1, 0.5f}},
        {"Plane.fbx", 121, {5, 0, 5}},           {"New-Plane.fbx", 121, {5, 0, 5}},
        {"icosahedron.fbx", 12, {0, 0, 0}},      {"icosphere.fbx", 162, {0, 0, 0}},
        {"pyramid.fbx", 18, {1, 1, 0.5f}},
    };
    GameBuilder builder;
    const std::vector<Object*> placed = PlaceBuiltinResourceFiles(builder);
    size_t count = 0;
    const BuiltinResourceRow* table = BuiltinResourceManager::GetDefaultTable(count);
    size_t meshRows = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (table[i].classID != ClassID(Mesh))
            continue;
        ++meshRows;
        SCOPED_TRACE(table[i].name);
        const Mesh* mesh = nullptr;
        for (const Object* object : placed)
            if (object->GetClassID() == ClassID(Mesh) && std::string(object->GetName()) == table[i].name)
                mesh = static_cast<const Mesh*>(object);
        ASSERT_NE(mesh, nullptr);
        const auto* e = std::find_if(std::begin(expected), std::end(expected),
                                     [&](const auto& c) { return std::string(c.name) == table[i].name; });
        ASSERT_NE(e, std::end(expected)) << "a mesh row this test does not know";
        EXPECT_EQ(mesh->GetVertexCount(), e->vertices);
        EXPECT_GT(mesh->GetIndexBuffer().size(), 0u);
        // The light volumes are checked by their own tests; the primitives
        // here by their extents.
        if (e->extents.x > 0)
        {
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(mesh->GetBounds().GetExtent()[axis], e->extents[axis], 1e-5f) << axis;
        }
    }
    EXPECT_EQ(meshRows, std::size(expected));
}

// docs/GameBuilder.md lists every built-in resource a description may name
// with {"asset": NAME}, by class in the order the builder places them (a
// shader also by the name its text declares): the list between its two
// markers must be what the builder places, so that it can not drift. On a
// difference the test prints the list as it should stand.
TEST_F(BuiltinResourceFilesTest, TheDocsListEveryBuiltinResourceADescriptionMayName)
{
    GameBuilder builder;
    const std::vector<Object*> placed = PlaceBuiltinResourceFiles(builder);
    std::vector<std::string> classes;
    std::map<std::string, std::vector<std::string>> names;
    for (const Object* object : placed)
    {
        // Script assets and the GUI skin's behaviour are no description's.
        if (object->GetClassID() == ClassID(MonoScript) || object->GetClassID() == ClassID(MonoBehaviour))
            continue;
        const std::string className = object->GetClassName();
        if (names.find(className) == names.end())
            classes.push_back(className);
        const NamedObject* found = dynamic_cast<const NamedObject*>(object);
        ASSERT_NE(found, nullptr) << className;
        const NamedObject& named = *found;
        std::string entry = std::string("`\"") + named.NamedObject::GetName() + "\"`";
        if (const Shader* shader = dynamic_cast<const Shader*>(object))
            if (shader->GetDefinedName() != named.NamedObject::GetName())
                entry += std::string(" (`\"") + shader->GetDefinedName().c_str() + "\"`)";
        names[className].push_back(entry);
    }
    std::string expected;
    for (const std::string& className : classes)
    {
        expected += "- `" + className + "`: ";
        for (size_t i = 0; i < names[className].size(); ++i)
            expected += (i == 0 ? "" : ", ") + names[className][i];
        expected += "\n";
    }

    std::ifstream page(std::string(QUELT_SOURCE_DIR) + "/docs/GameBuilder.md");
    ASSERT_TRUE(page.good());
    const std::string text{std::istreambuf_iterator<char>(page), std::istreambuf_iterator<char>()};
    const std::string begin = "<!-- built-in resources: begin -->\n", end = "<!-- built-in resources: end -->";
    const size_t from = text.find(begin), to = text.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    ASSERT_LT(from, to);
    EXPECT_EQ(text.substr(from + begin.size(), to - from - begin.size()), expected) << "the list as it stands:\n"
                                                                                    << expected;
}

// Every team shader file the docs' Shader row offers a description is one
// the builder writes.
TEST(BuilderDocs, TheShaderRowNamesShadersTheTeamWrote)
{
    std::ifstream page(std::string(QUELT_SOURCE_DIR) + "/docs/GameBuilder.md");
    std::string row;
    for (std::string line; std::getline(page, line);)
        if (line.rfind("| `Shader` |", 0) == 0)
            row = line;
    ASSERT_NE(row, "");
    size_t named = 0;
    const std::regex shaderFile("`\"([^\"`]+\\.shader)\"`");
    for (std::sregex_iterator it(row.begin(), row.end(), shaderFile), end; it != end; ++it, ++named)
        EXPECT_NE(TeamMadeShaderText((*it)[1].str().c_str()), nullptr) << (*it)[1].str();
    EXPECT_GE(named, 5u);
}
