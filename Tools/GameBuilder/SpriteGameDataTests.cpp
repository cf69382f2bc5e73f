// Sprites described over a PNG texture: built, loaded back with their
// meshes and texture coordinates, and the descriptions the builder refuses.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tools/GameBuilder/BuiltinResourceFiles.h"
#include "Tools/GameBuilder/DescriptionAssets.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/GameDescription.h"
#include "Tools/GameBuilder/PngImageFile.h"
#include "Tools/GameBuilder/ScriptClassCatalog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace
{
// Runs sprite descriptions through the same build and load path a game takes: a generated PNG and
// a JSON description go into the builder, the data folder is written, and objects are read back
// through the persistent manager. SetUp must run first, because it installs the recording graphics
// device and leaves Sheet.png in the folder that Build names. Build returns an empty string on
// success and the error text otherwise, so the load test and the refusal test share it. The
// material test skips that path and inspects the objects placed in a builder directly.
class SpriteGameDataTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        GameDataTest::SetUp();
        // The device in place before the test is remembered, or null when there was none, so that
        // TearDown can put it back.
        m_Previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        m_Device =
            std::make_unique<RecordingGfxDevice>(kGfxRendererNull, [](GraphicsCaps& caps) { caps.npotTextures = 2; });
        SetGfxDevice(m_Device.get());
        // A 64 x 32 image: the left half a transparent frame around an
        // opaque disc, the right half opaque.
        RgbaImage image;
        image.width = 64;
        image.height = 32;
        image.pixels.assign(size_t(64 * 32 * 4), 255);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
                // Alpha alone is changed, by squared distance from the centre of the left half. At
                // (15, 15) the distance squared is 0.5, so the pixel stays opaque; at (0, 15) it
                // is 240.5, above 100, so it becomes transparent.
                image.pixels[size_t((y * 64 + x) * 4 + 3)] = dx * dx + dy * dy <= 100.0f ? 255 : 0;
            }
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodePngImage(image, kPngRGBA, bytes));
        std::ofstream(m_Folder / "Sheet.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void TearDown() override
    {
        // The base class cleans up while the recording device is still current. The device is
        // destroyed last, after the global pointer has moved off it, so that pointer does not
        // dangle.
        GameDataTest::TearDown();
        SetGfxDevice(m_Previous);
        m_Device.reset();
    }
    // Sheet comes first in the asset list and the caller's JSON objects follow it, so the sprites'
    // local identifiers start at 2. The stream is a temporary and closes at the end of its
    // statement, before the builder reads the file.
    std::string Build(const std::string& sprites)
    {
        const std::string description = m_Folder / "Game.json";
        std::ofstream(description) << R"({"scenes": [{"name": "Main"}], "assets": [
            {"name": "Sheet", "class": "Texture2D", "image": "Sheet.png"}, )"
                                   << sprites << "]}";
        GameBuilder builder;
        std::unique_ptr<ScriptClassCatalog> scripts = CreateScriptClassCatalogByName(kDescriptionScriptAssembly);
        std::string error;
        if (!BuildGameFromDescription(description.c_str(), builder, *scripts, &error))
            return error;
        QueltStr written;
        if (!builder.WriteDataFolder((m_Folder / "Game").c_str(), &written))
            return written.c_str();
        return "";
    }
    // Call this after a successful Build. The dynamic_cast makes a missing object and one of
    // another class both come back as null.
    template <class T> T* Load(int64_t localIdentifier)
    {
        PersistentManager& manager = GetPlayerPersistentManager();
        const QueltStr path((m_Folder / (std::string("Game/") + kDescriptionAssetsFile)).c_str());
        return dynamic_cast<T*>(manager.ReadObject(manager.LookupInstanceID(path, localIdentifier)));
    }

    std::unique_ptr<RecordingGfxDevice> m_Device;
    GfxDevice* m_Previous = nullptr;
};
} // namespace

TEST_F(SpriteGameDataTest, DescribedSpritesLoadWithTheirMeshes)
{
    ASSERT_EQ(Build(R"({"name": "Disc", "class": "Sprite", "texture": "Sheet", "rect": [0, 0, 32, 32]},
        {"name": "Block", "class": "Sprite", "texture": "Sheet", "rect": [32, 0, 32, 32], "meshType": "fullRect",
         "pivot": [0, 0], "pixelsPerUnit": 32})"),
              "");
    Sprite* disc = Load<Sprite>(2);
    Sprite* block = Load<Sprite>(3);
    ASSERT_NE(disc, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(disc->GetName(), "Disc");
    const SharedSpriteGeometry* tight = disc->GetRenderData().GetGeometry();
    ASSERT_NE(tight, nullptr);
    EXPECT_GT(tight->vertices.size(), 4u) << "a mesh around the disc";
    EXPECT_NE(disc->GetRenderData().settingsRaw & kSpriteMeshTight, 0u);
    // Texture coordinates were derived on load, inside the left half.
    for (const SpriteVertex& v : tight->vertices)
    {
        EXPECT_GE(v.uv[0], 0.0f);
        EXPECT_LE(v.uv[0], 0.5f + 1e-6f);
    }
    const SharedSpriteGeometry* quad = block->GetRenderData().GetGeometry();
    ASSERT_EQ(quad->vertices.size(), 4u);
    // The block is 32 pixels wide at 32 pixels per unit, so it spans 1 unit, and the pivot [0, 0]
    // puts its corner at the origin. Across the 64 pixel sheet it runs from 32 / 64 = 0.5 to 64 /
    // 64 = 1.
    EXPECT_EQ(quad->vertices[3].position, Vector3f(1, 0, 0));
    EXPECT_EQ(quad->vertices[3].uv[0], 1.0f);
    EXPECT_EQ(quad->vertices[0].uv[0], 0.5f);
    Texture2D* sheet = block->GetRenderData().texture;
    ASSERT_NE(sheet, nullptr);
    EXPECT_STREQ(sheet->GetName(), "Sheet");
}

TEST_F(SpriteGameDataTest, SpriteDescriptionsThatCannotBeMadeAreRefused)
{
    const struct
    {
        const char* sprite;
        // A fragment of the expected message, not the whole of it. The third case fails because 40
        // + 32 = 72 passes the sheet's width of 64.
        const char* fault;
    } cases[] = {
        {R"({"name": "S", "class": "Sprite", "rect": [0, 0, 8, 8]})", "the sprite has no \"texture\""},
        {R"({"name": "S", "class": "Sprite", "texture": "Nothing", "rect": [0, 0, 8, 8]})",
         "no Texture2D asset \"Nothing\""},
        {R"({"name": "S", "class": "Sprite", "texture": "Sheet", "rect": [40, 0, 32, 8]})",
         "the rectangle does not lie inside the 64x32 texture"},
        {R"({"name": "S", "class": "Sprite", "texture": "Sheet", "rect": [0, 0, 8]})", "expects an array of 4 numbers"},
        {R"({"name": "S", "class": "Sprite", "texture": "Sheet", "rect": [0, 0, 8, 8], "meshType": "round"})",
         "expects \"tight\" or \"fullRect\""},
        {R"({"name": "S", "class": "Sprite", "texture": "Sheet", "rect": [0, 0, 8, 8], "pixelsPerUnit": 0})",
         "expects a number above 0"},
    };
    for (const auto& c : cases)
    {
        // A build that wrongly succeeds returns an empty string, which contains none of the
        // fragments, so it fails the check as well.
        const std::string error = Build(c.sprite);
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
}

TEST_F(SpriteGameDataTest, TheBuiltinSpriteMaterialDrawsWithTheTeamsSpriteShader)
{
    GameBuilder builder;
    const std::vector<Object*> placed = PlaceBuiltinResourceFiles(builder);
    Quelt::Material* material = nullptr;
    for (Object* object : placed)
        if (std::string(object->GetName()) == "Sprites-Default.mat")
            material = dynamic_cast<Quelt::Material*>(object);
    ASSERT_NE(material, nullptr);
    Shader* shader = material->GetShader();
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->GetName(), "Sprites/Default");
}
