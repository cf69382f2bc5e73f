// The albedo and emission image operations: meta pass, emission flags, byte
// order, dilation within charts and halving.

#include "Runtime/GI/Enlighten/AlbedoImageOperations.h"

#include "Compat/Enlighten/EnlightenKit.h"
#include "Runtime/GI/Enlighten/GIFiles.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace AlbedoImageOperationsTests
{
typedef std::vector<uint8_t> Texels;

Texels Image(int width, int height, std::initializer_list<std::pair<int, std::vector<uint8_t>>> set)
{
    Texels texels(size_t(width * height) * 4, 0);
    for (const auto& [index, bytes] : set)
        for (int c = 0; c < 4; ++c)
            texels[size_t(index) * 4 + size_t(c)] = bytes[size_t(c)];
    return texels;
}

Texels At(const Texels& texels, int index)
{
    return Texels(texels.begin() + index * 4, texels.begin() + index * 4 + 4);
}

Texels Dilated(const Texels& source, int width, int height, const int32_t* charts = nullptr)
{
    Texels out(source.size(), 0);
    DilateImagePass(source.data(), out.data(), width, height, charts);
    return out;
}

TEST(AlbedoDilation, FilledTexelsKeepTheirBytesAndEmptyOnesTakeTheirNeighbours)
{
    // 3 x 3: texel 0 (alpha 255) and texel 2 (alpha 51) filled.
    const Texels source = Image(3, 3, {{0, {200, 100, 50, 255}}, {2, {10, 20, 30, 51}}});
    const Texels out = Dilated(source, 3, 3);
    EXPECT_EQ(At(out, 0), (Texels{200, 100, 50, 255}));
    EXPECT_EQ(At(out, 2), (Texels{10, 20, 30, 51}));
    // Texel 1 sees both: alpha weights 1 and 0.2, two counted.
    const float w = 1.0f + 51.0f / 255.0f;
    const float r = (200.0f / 255.0f + (51.0f / 255.0f) * (10.0f / 255.0f)) / w;
    EXPECT_EQ(At(out, 1)[0], uint8_t(int(255.0f * r)));
    EXPECT_EQ(At(out, 1)[3], uint8_t(int(255.0f * w / 2.0f)));
    // The corner texel 8 sees neither: it stays as it was.
    EXPECT_EQ(At(out, 8), (Texels{0, 0, 0, 0}));
    // Texel 3 (an edge) sees texel 0 only.
    EXPECT_EQ(At(out, 3), (Texels{200, 100, 50, 255}));
}

TEST(AlbedoDilation, AnotherChartsTexelLendsNothing)
{
    const Texels source = Image(2, 1, {{0, {90, 80, 70, 255}}});
    const int32_t charts[2] = {0, 1};
    EXPECT_EQ(At(Dilated(source, 2, 1, charts), 1), (Texels{0, 0, 0, 0}));
    const int32_t same[2] = {4, 4};
    EXPECT_EQ(At(Dilated(source, 2, 1, same), 1), (Texels{90, 80, 70, 255}));
}

TEST(AlbedoHalving, FourByFourBecomesTheTruncatedBlockAverages)
{
    Texels texels(4 * 4 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i * 7 % 256);
    const Texels source = texels;
    HalveImageInPlace(texels.data(), 4, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
            {
                auto s = [&](int sx, int sy) { return unsigned(source[size_t((sy * 4 + sx) * 4 + c)]); };
                const unsigned want =
                    (s(2 * x, 2 * y) + s(2 * x + 1, 2 * y) + s(2 * x, 2 * y + 1) + s(2 * x + 1, 2 * y + 1)) >> 2;
                EXPECT_EQ(texels[size_t((y * 2 + x) * 4 + c)], want) << x << "," << y << " " << c;
            }
}

TEST(AlbedoImage, DilateAndDownsampleChecksItsChartMap)
{
    // 4 x 4 texels, one filled in the top-left block.
    const Texels source = Image(4, 4, {{0, {255, 255, 255, 255}}});
    GIImage image;
    image.texels = source.data();
    image.width = image.height = image.pitch = 4;
    Texels out(4 * 4, 0);
    std::vector<int32_t> values(16, 0);
    GIChartMap map;
    map.values = values.data();
    map.width = map.height = 4;
    ASSERT_TRUE(DilateAndDownsample(image, 1, 1, out.data(), &map));
    // The top-left block is (filled, dilated, dilated, dilated).
    EXPECT_EQ(At(out, 0), (Texels{255, 255, 255, 255}));
    EXPECT_EQ(At(out, 3), (Texels{0, 0, 0, 0}));

    // A map from a file that does not match the image is refused.
    map.width = 2;
    LogCapture log;
    ASSERT_TRUE(DilateAndDownsample(image, 1, 1, out.data(), &map));
    EXPECT_TRUE(log.Contains("does not match the 4x4 albedo image; dilation skipped."));
    EXPECT_EQ(At(out, 0), (Texels{63, 63, 63, 63}));
    // Odd sizes halve to the lower size; impossible ones are refused.
    image.width = 3;
    EXPECT_TRUE(DilateAndDownsample(image, 1, 0, out.data(), nullptr));
    EXPECT_FALSE(DilateAndDownsample(image, 2, 0, out.data(), nullptr));
}

TEST(AlbedoImage, ReadBackTexelsTurnFromARGBToRGBA)
{
    Texels texels = {255, 255, 128, 0, 7, 1, 2, 3};
    ConvertARGBToRGBA(texels.data(), 1, 2);
    EXPECT_EQ(texels, (Texels{255, 128, 0, 255, 1, 2, 3, 7}));
}

TEST(AlbedoImage, EmissionFlags)
{
    const struct
    {
        uint32_t flags;
        bool realtime, baked;
    } cases[] = {{0, false, false}, {1, true, false},  {2, false, true},
                 {3, true, true},   {5, false, false}, {6, false, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsRealtimeEmissiveFlags(c.flags), c.realtime) << c.flags;
        EXPECT_EQ(IsBakedEmissiveFlags(c.flags), c.baked) << c.flags;
    }
}

// A meta pass's read-back (alpha first, as the device gives it) through the
// byte order, dilation within charts and one halving, then into the solver's
// albedo and emissive buffers.
Texels ProcessReadBack(Texels readBack, const GIChartMap* map)
{
    ConvertARGBToRGBA(readBack.data(), 4, 4);
    GIImage image;
    image.texels = readBack.data();
    image.width = image.height = image.pitch = 4;
    Texels out(2 * 2 * 4, 0);
    EXPECT_TRUE(DilateAndDownsample(image, 1, 1, out.data(), map));
    return out;
}

Enlighten::InputBufferSummary BufferOf(const Texels& texels, bool emission)
{
    Enlighten::ClusterAlbedoWorkspaceMaterialData data = {};
    std::vector<uint8_t> workspace(Enlighten::CalcDynamicMaterialWorkspaceSize(&data));
    Enlighten::CreateDynamicMaterialWorkspace(&data, workspace.data());
    std::vector<float> buffer(12, 0.0f);
    Enlighten::AlbedoTextureParameters texture;
    texture.m_Texels = texels.data();
    texture.m_Width = texture.m_Height = 2;
    texture.m_RowBytes = 8;
    const bool ok =
        emission
            ? Enlighten::InitialiseEmissiveBufferFromTexture(workspace.data(), &data, texture, 97.0f, 1, buffer.data())
            : Enlighten::InitialiseAlbedoBufferFromTexture(workspace.data(), &data, texture, 1, buffer.data());
    EXPECT_TRUE(ok);
    return Enlighten::ReadInputBufferSummary(buffer.data());
}

TEST(AlbedoImage, ACannedMetaPassReadBackBecomesTheSystemsAlbedoAndEmission)
{
    // 4 x 4, columns 0-1 chart 0 and columns 2-3 chart 1. Chart 0 is red with
    // green on its last row and a hole at (1, 1); chart 1 has one blue texel
    // at (2, 0), diagonal to the hole.
    const std::vector<uint8_t> red = {255, 255, 0, 0}, green = {255, 0, 255, 0}, blue = {255, 0, 0, 255};
    const Texels albedoReadBack =
        Image(4, 4, {{0, red}, {1, red}, {4, red}, {8, red}, {9, red}, {12, green}, {13, green}, {2, blue}});
    std::vector<int32_t> charts(16);
    for (int i = 0; i < 16; ++i)
        charts[size_t(i)] = (i % 4) < 2 ? 0 : 1;
    GIChartMap map;
    map.values = charts.data();
    map.width = map.height = 4;

    const Texels albedo = ProcessReadBack(albedoReadBack, &map);
    // The hole takes chart 0's red only; chart 1's top rows take the blue;
    // its bottom rows are two texels from any colour and stay empty.
    EXPECT_EQ(At(albedo, 0), (Texels{255, 0, 0, 255}));
    EXPECT_EQ(At(albedo, 1), (Texels{0, 0, 255, 255}));
    EXPECT_EQ(At(albedo, 2), (Texels{127, 127, 0, 255}));
    EXPECT_EQ(At(albedo, 3), (Texels{0, 0, 0, 0}));
    // Without the chart map the hole mixes in the blue.
    EXPECT_NE(At(ProcessReadBack(albedoReadBack, nullptr), 0), (Texels{255, 0, 0, 255}));

    // The albedo is the mean of the three covered texels.
    const Enlighten::InputBufferSummary a = BufferOf(albedo, false);
    ASSERT_TRUE(a.IsValid());
    EXPECT_FLOAT_EQ(a.m_Value[0], (255.0f + 127.0f) / 255.0f / 3.0f);
    EXPECT_FLOAT_EQ(a.m_Value[1], 127.0f / 255.0f / 3.0f);
    EXPECT_FLOAT_EQ(a.m_Value[2], 1.0f / 3.0f);

    // Emission: every texel drawn black but (2, 0) blue; nothing to dilate,
    // and the halving spreads the blue over its block.
    Texels emissionReadBack(16 * 4, 0);
    for (int i = 0; i < 16; ++i)
        emissionReadBack[size_t(i) * 4] = 255;
    emissionReadBack[2 * 4 + 3] = 255;
    const Texels emission = ProcessReadBack(emissionReadBack, &map);
    EXPECT_EQ(At(emission, 1), (Texels{0, 0, 63, 255}));
    const Enlighten::InputBufferSummary e = BufferOf(emission, true);
    ASSERT_TRUE(e.IsValid());
    EXPECT_FLOAT_EQ(e.m_Value[0], 0.0f);
    EXPECT_FLOAT_EQ(e.m_Value[2], 63.0f / 255.0f / 4.0f);
}

class MetaPassTest : public ShaderAssetTest
{
};

TEST_F(MetaPassTest, TheLaterOfTwoMetaPassesIsTaken)
{
    const std::string programs = ShaderProgramsForTests();
    Shader* twice = MakeShader("Shader \"Test/Meta\" { SubShader { Pass { Tags { \"LightMode\" = \"META\" } " +
                               programs + " } Pass { " + programs + " } Pass { Tags { \"LightMode\" = \"Meta\" } " +
                               programs + " } Pass { " + programs + " } } }");
    EXPECT_EQ(FindMetaPass(*MakeMaterial(twice)), 2);
    Shader* none = MakeShader("Shader \"Test/NoMeta\" { SubShader { Pass { " + programs + " } } }");
    EXPECT_EQ(FindMetaPass(*MakeMaterial(none)), -1);
}
} // namespace AlbedoImageOperationsTests
