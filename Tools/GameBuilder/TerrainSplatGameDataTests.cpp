/*
 * Builds small described games with one terrain and checks how a splat layer's normal map
 * reference is handled. The fixture writes the image that the described game reads, then each test
 * passes its own splat layers as JSON text. One test loads the built resources back and follows
 * the layer to its texture; the other expects the build to fail with a message that locates the
 * mistake.
 */
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/GameBuilder/DescribedGameForTests.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/PngImageFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
class TerrainSplatGameDataTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        GameDataTest::SetUp();
        // A 4 x 4 normal map leaning towards +x.
        RgbaImage image;
        image.width = image.height = 4;
        // Each channel maps from 0..255 to -1..1: 218 gives about 0.71 and 128 about 0, so the
        // normal is (0.71, 0, 0.71), tilted 45 degrees.
        for (int i = 0; i < 16; ++i)
            image.pixels.insert(image.pixels.end(), {218, 128, 218, 255});
        std::vector<uint8_t> png;
        ASSERT_TRUE(EncodePngImage(image, kPngRGBA, png));
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before a test starts its build.
        std::ofstream((m_Folder / "Bumps.png").c_str(), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    // A game whose one terrain asset has these splat layers.
    static std::string Game(const std::string& splats)
    {
        // The splats text is pasted in unescaped, so it must be a whole JSON array. Bumps stands
        // ahead of Ground because a layer can name only a texture listed before its terrain.
        return R"({"scenes": [{"name": "Ground", "objects": [{"name": "Terrain", "components": [
            {"class": "Terrain", "fields": {"m_TerrainData": {"asset": "Ground"}}}]}]}],
            "assets": [{"name": "Bumps", "class": "Texture2D", "image": "Bumps.png"},
                       {"name": "Ground", "class": "TerrainData", "resolution": 33, "size": [20, 1, 20],
                        "splats": )" +
               splats + "}]}";
    }
};
} // namespace

// A layer's normal map is the texture asset it names; a layer without one
// has none.
TEST_F(TerrainSplatGameDataTest, ALayersNormalMapIsTheTextureAssetItNames)
{
    std::string error;
    ASSERT_TRUE(BuildDescribedGame(
        m_Folder, Game(R"([{"color": [0.4, 0.5, 0.3, 1], "normalMap": "Bumps"}, {"color": [1, 1, 1, 1]}])"), error))
        << error;
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/resources.assets").c_str())),
              0);
    // Other tests of the process may leave terrains of their own.
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(TerrainData), found, true);
    TerrainData* ground = nullptr;
    for (Object* object : found)
        if (std::string(object->GetName()) == "Ground")
            ground = static_cast<TerrainData*>(object);
    ASSERT_NE(ground, nullptr);
    const std::vector<SplatPrototype>& layers = ground->GetSplatDatabase().GetSplatPrototypes();
    ASSERT_EQ(layers.size(), 2u);
    Texture2D* bumps = layers[0].normalMap.Get();
    ASSERT_NE(bumps, nullptr);
    EXPECT_STREQ(bumps->GetName(), "Bumps");
    EXPECT_EQ(bumps->GetDataWidth(), 4);
    EXPECT_EQ(layers[1].normalMap.Get(), nullptr);
    // This layer gives just a color, yet the build must still leave it with a texture.
    EXPECT_NE(layers[0].texture.Get(), nullptr);
}

TEST_F(TerrainSplatGameDataTest, ANormalMapThatIsNoListedTextureIsRefusedByItsPath)
{
    struct Case
    {
        const char* splats;
        const char* message;
    };
    // In order: a name no asset has, a number where a name belongs, and a misspelt key, which must
    // fail rather than be ignored.
    const Case cases[] = {
        {R"([{"color": [1, 1, 1, 1], "normalMap": "Missing"}])", "no Texture2D asset \"Missing\" listed before it"},
        {R"([{"color": [1, 1, 1, 1], "normalMap": 3}])", "normalMap"},
        {R"([{"color": [1, 1, 1, 1], "normalMaps": "Bumps"}])", "normalMaps"},
    };
    for (const Case& k : cases)
    {
        std::string error;
        EXPECT_FALSE(BuildDescribedGame(m_Folder, Game(k.splats), error)) << k.splats;
        EXPECT_NE(error.find(k.message), std::string::npos) << error;
        EXPECT_NE(error.find("splats[0]"), std::string::npos) << error;
    }
}
