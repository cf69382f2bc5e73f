/*
 * Tests the skybox probe at two levels. The plain tests feed hand-made texels to the face
 * functions and compare with the shared sRGB curves, so no device is involved. The
 * SkyboxDrawingTest cases run the whole capture on a recording device and inspect its draws,
 * clears and read-backs, or its refusal to draw.
 */
#include "Runtime/GI/Enlighten/SkyboxAmbientProbe.h"

#include "Runtime/GI/Enlighten/GIInputKeys.h"

#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Shaders/ActiveColorSpaceForTests.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// These repeat the face table of the code under test, which is local to its file; kDirection is
// the negated w there. A change to one has to be made in the other.
const Vector3f kU[6] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {-1, 0, 0}};
const Vector3f kV[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
const Vector3f kDirection[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Six uniform faces of one texel value per channel (alpha first).
template <class Texel, class Add>
SphericalHarmonicsL2 UniformSky(int size, Texel r, Texel g, Texel b, float scale, float intensity, bool linear, Add add)
{
    std::vector<Texel> texels(size_t(size) * size_t(size) * 4);
    for (size_t i = 0; i < texels.size(); i += 4)
    {
        // Alpha differs from the colours used in the float cases, so reading a channel one place
        // too early would show up in red.
        texels[i] = Texel(1);
        texels[i + 1] = r;
        texels[i + 2] = g;
        texels[i + 3] = b;
    }
    SphericalHarmonicsL2 probe;
    // All six faces are needed, since each call adds only its sixth of the sphere.
    for (int f = 0; f < 6; ++f)
        add(texels.data(), size, kU[f], kV[f], kDirection[f], scale, intensity, linear, probe);
    return probe;
}

// A constant integrates to zero against every basis function above the first, so coefficients 1 to
// 8 may hold only rounding and sampling error.
void ExpectConstantOnly(const SphericalHarmonicsL2& probe, const float expected[3], float tolerance)
{
    for (int channel = 0; channel < 3; ++channel)
    {
        EXPECT_NEAR(probe.GetCoefficient(channel, 0), expected[channel], tolerance) << channel;
        for (int k = 1; k < 9; ++k)
            EXPECT_LT(std::fabs(probe.GetCoefficient(channel, k)), 1e-4f) << channel << " " << k;
    }
}
} // namespace

TEST(SkyboxAmbientProbe, AUniformSkyGivesItsColourAsTheConstantTerm)
{
    // Float texels in linear space, intensity 1: the constant term is L.
    const float linear[3] = {0.25f, 0.5f, 0.75f};
    ExpectConstantOnly(UniformSky<float>(16, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, true, &AddCubeFaceToSHFloat), linear,
                       1e-4f);
    // Gamma space: the texel times the intensity, then made linear.
    const float gamma[3] = {GammaToLinearValue(0.5f), GammaToLinearValue(0.25f), GammaToLinearValue(1.0f)};
    // 0.25, 0.125 and 0.5 times 2 give 0.5, 0.25 and 1, the last being the point where the curve
    // returns exactly 1.
    ExpectConstantOnly(UniformSky<float>(16, 0.25f, 0.125f, 0.5f, 1.0f, 2.0f, false, &AddCubeFaceToSHFloat), gamma,
                       1e-4f);
    // Linear space with an intensity: applied in gamma space.
    const float scaled[3] = {GammaToLinearValue(LinearToGammaValue(0.25f) * 1.5f), 0.0f, 0.0f};
    // 0.25 is about 0.537 in gamma, 0.806 after the intensity and 0.61 when linear again;
    // multiplying the linear value would give 0.375.
    ExpectConstantOnly(UniformSky<float>(8, 0.25f, 0.0f, 0.0f, 1.0f, 1.5f, true, &AddCubeFaceToSHFloat), scaled, 1e-4f);
    // Bytes scaled by 1/255.
    const float bytes[3] = {GammaToLinearValue(51.0f / 255.0f), GammaToLinearValue(1.0f), 0.0f};
    // 51/255 is 0.2, about 0.033 when linear.
    ExpectConstantOnly(UniformSky<uint8_t>(8, 51, 255, 0, 1.0f / 255.0f, 1.0f, false, &AddCubeFaceToSHByte), bytes,
                       1e-4f);
}

TEST(SkyboxAmbientProbe, ALightFromAboveFillsTheLinearYTerm)
{
    // Only the +Y face is lit: the probe leans up (basis 1 is -y, its factor negative).
    std::vector<float> lit(8 * 8 * 4, 0.0f), dark(8 * 8 * 4, 0.0f);
    // Offset 1 is red, so green and blue stay black even on the lit face.
    for (size_t i = 0; i < lit.size(); i += 4)
        lit[i + 1] = 1.0f;
    SphericalHarmonicsL2 probe;
    for (int f = 0; f < 6; ++f)
        AddCubeFaceToSHFloat((f == 2 ? lit : dark).data(), 8, kU[f], kV[f], kDirection[f], 1.0f, 1.0f, true, probe);
    EXPECT_GT(probe.GetCoefficient(0, 1), 0.05f);
    // The lit face is symmetric in x and z, so those terms cancel in pairs.
    EXPECT_NEAR(probe.GetCoefficient(0, 2), 0.0f, 1e-5f);
    EXPECT_NEAR(probe.GetCoefficient(0, 3), 0.0f, 1e-5f);
    // Exact equality holds because black texels add zero times each weight.
    EXPECT_EQ(probe.GetCoefficient(1, 0), 0.0f);
}

namespace
{
// Builds a shader with count passes; that number decides whether the capture draws single faces
// (exactly 6) or the whole sphere.
std::string Passes(int count, const char* tags = "")
{
    std::string text = "Shader \"Sky\" { SubShader { ";
    for (int i = 0; i < count; ++i)
        text += std::string("Pass { ") + tags + ShaderProgramsForTests() + " } ";
    return text + "} }";
}

// Runs the capture on a recording device with a real render buffer manager. UseDevice may be
// called again within a test to swap the device for one with other capabilities.
class SkyboxDrawingTest : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        // The device is in place before the surface map and the buffer manager are created.
        UseDevice(true);
        RenderTexture::CreateSurfaceMap();
        CreateRenderBufferManager();
    }
    void TearDown() override
    {
        ReleaseSkyboxBuffers();
        ReleaseRenderBufferManager();
        RenderTexture::DestroySurfaceMap();
        m_Recording.reset();
        m_Scope.reset();
        ShaderAssetTest::TearDown();
    }
    void UseDevice(bool renderTextures)
    {
        // Skybox buffers are released while the device they were used with is still current.
        ReleaseSkyboxBuffers();
        // The scope was built on the old device, so it ends before the assignment below destroys
        // that device.
        m_Scope.reset();
        m_Recording = std::make_unique<RecordingGfxDevice>(kGfxRendererNull,
                                                           [renderTextures](GraphicsCaps& c)
                                                           {
                                                               // With this off, RenderSkyboxFaces returns before
                                                               // drawing. All formats are on, so a capture gets the
                                                               // float target, and 256 leaves room for the
                                                               // 128-texel faces of ComputeSkyboxAmbientProbe.
                                                               c.hasRenderToTexture = renderTextures;
                                                               c.maxRenderTextureSize = 256;
                                                               c.npotRenderTextures = 1;
                                                               for (bool& f : c.supportsRenderTextureFormat)
                                                                   f = true;
                                                           });
        m_Scope = std::make_unique<ScopedMainGfxDevice>(*m_Recording);
    }
    Quelt::Material* SkyMaterial(const std::string& text) { return MakeMaterial(MakeShader(text)); }
    // First vertex of each draw in order, which identifies the cube face drawn. at(0) throws for a
    // draw without ranges.
    std::vector<uint32_t> DrawnFirstVertices() const
    {
        std::vector<uint32_t> out;
        for (const RecordedGfxDraw& draw : m_Recording->GetDraws())
            out.push_back(draw.ranges.at(0).firstVertex);
        return out;
    }

    std::unique_ptr<RecordingGfxDevice> m_Recording;
    std::unique_ptr<ScopedMainGfxDevice> m_Scope;
};
} // namespace

TEST_F(SkyboxDrawingTest, TheProbeCaptureDrawsEachFaceWithItsPassAndReadsItBack)
{
    Quelt::Material* sky = SkyMaterial(Passes(6));
    // Drops whatever was recorded while the material was made, so the counts below belong to the
    // capture alone.
    m_Recording->ClearCalls();
    SphericalHarmonicsL2 probe;
    probe[0] = 5.0f;
    bool hdr = false;
    ASSERT_TRUE(RenderSkyboxToSH(*sky, 16, probe, 1.0f, &hdr));
    EXPECT_TRUE(hdr);
    // The cube face of pass p starts at vertex 6p: passes 2, 3, 4, 5, 0, 1.
    EXPECT_EQ(DrawnFirstVertices(), (std::vector<uint32_t>{12, 18, 24, 30, 0, 6}));
    EXPECT_EQ(m_Recording->CountCalls("Clear"), 6);
    EXPECT_EQ(m_Recording->CountCalls("ReadbackImage"), 6);
    // A material of another pass count draws the whole sphere for every face.
    m_Recording->ClearCalls();
    Quelt::Material* sphere = SkyMaterial(Passes(2));
    ASSERT_TRUE(RenderSkyboxToSH(*sphere, 8, probe, 1.0f, nullptr));
    // Six faces times two passes: the sphere is drawn once per pass for every face.
    ASSERT_EQ(m_Recording->GetDraws().size(), 12u);
    EXPECT_EQ(m_Recording->GetDraws()[0].ranges.at(0).vertexCount, kSkyboxSphereVertexCount);
}

TEST_F(SkyboxDrawingTest, WithoutRenderTexturesThereIsNoProbe)
{
    UseDevice(false);
    Quelt::Material* sky = SkyMaterial(Passes(6));
    SphericalHarmonicsL2 probe;
    // A marker value, to show that the probe is cleared even when nothing can be rendered.
    probe[3] = 1.0f;
    EXPECT_FALSE(ComputeSkyboxAmbientProbe(sky, probe, 1.0f));
    EXPECT_EQ(probe[3], 0.0f);
    EXPECT_FALSE(ComputeSkyboxAmbientProbe(nullptr, probe, 1.0f));
    // An invalid device state ends the frame it began.
    UseDevice(true);
    // Makes the capture stop at CanDraw. No frame is open beforehand, so the check afterwards
    // proves that none is left open.
    m_Recording->SetValidState(false);
    EXPECT_FALSE(m_Recording->IsInsideFrame());
    EXPECT_FALSE(RenderSkyboxToSH(*sky, 16, probe, 1.0f, nullptr));
    EXPECT_FALSE(m_Recording->IsInsideFrame());
}

namespace SkyboxCubeTests
{
TEST(SkyboxCubeFaces, FloatFacesBecomeLinearColoursTimesTheIntensity)
{
    const int n = 2;
    std::vector<float> face(size_t(n * n * 4));
    for (size_t i = 0; i < face.size(); i += 4)
    {
        face[i] = 1.0f;
        face[i + 1] = 0.25f;
        face[i + 2] = 0.0625f;
        // Above 1 in order to reach the plain power branches of both curves.
        face[i + 3] = 2.0f;
    }
    for (bool linearSpace : {false, true})
    {
        // -1 cannot result from these non-negative texels, so it marks places that were not
        // written.
        std::vector<float> buffer(size_t(6 * n * n * 4), -1.0f);
        ConvertFloatFaceToEnvironment(3, face.data(), n, buffer.data(), 2.0f, linearSpace);
        auto expected = [&](float v)
        { return linearSpace ? GammaToLinearValue(LinearToGammaValue(v) * 2.0f) : GammaToLinearValue(v * 2.0f); };
        for (int i = 0; i < 6 * n * n; ++i)
        {
            const float* texel = &buffer[size_t(i) * 4];
            // Four texels per face: face 3 owns texels 12 to 15.
            if (i / (n * n) != 3)
            {
                ASSERT_EQ(texel[0], -1.0f) << "other faces untouched";
                continue;
            }
            ASSERT_NEAR(texel[0], expected(0.25f), 1e-6f) << linearSpace;
            ASSERT_NEAR(texel[1], expected(0.0625f), 1e-6f) << linearSpace;
            // In gamma space this is 4 to the power 2.2, about 21.1, where neighbouring floats are
            // already 1.9e-6 apart, so 1e-6 would be too tight.
            ASSERT_NEAR(texel[2], expected(2.0f), 1e-5f) << linearSpace;
            ASSERT_EQ(texel[3], 1.0f);
        }
    }
}

TEST(SkyboxCubeFaces, AByteTexelGoesThroughTheGammaCurve)
{
    // Alpha, red, green, blue. A single texel is enough here because the conversion takes no
    // samples across the face; the 24 floats are six faces of one texel.
    const uint8_t texel[4] = {255, 255, 128, 0};
    std::vector<float> buffer(24, 0.0f);
    ConvertByteFaceToEnvironment(0, texel, 1, buffer.data(), 1.0f);
    EXPECT_EQ(buffer[0], 1.0f);
    // 128/255 is about 0.502, which becomes about 0.216.
    EXPECT_NEAR(buffer[1], std::pow((128.0f / 255.0f + 0.055f) / 1.055f, 2.4f), 1e-6f);
    EXPECT_EQ(buffer[2], 0.0f);
    EXPECT_EQ(buffer[3], 1.0f);
}
} // namespace SkyboxCubeTests
