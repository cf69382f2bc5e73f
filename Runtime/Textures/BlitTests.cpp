/*
 * Checks the blits by the device calls they leave behind instead of by rendered pixels. The
 * fixture builds materials from generated shader text and render targets of a chosen size; a test
 * clears m_Recording, makes a blit and then filters the recorded calls by name, to count quads or
 * to read coordinates back as strings. The clearing has to come right before the blit under test,
 * or calls from the preparation would be counted too. A flipped source is set up, or recognised,
 * by a negative texel height.
 */
#include "Runtime/Textures/Blit.h"

#include "Runtime/Rendering/CameraPassesForTests.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class BlitTest : public CameraPassTest
{
protected:
    // Repeats one identical Pass block, so the material's pass count equals the number asked for.
    // The material gets the name as well as the shader, because the refusal message quotes the
    // material's name.
    Quelt::Material* MaterialWithPasses(const char* name, int passes)
    {
        std::string text =
            std::string("Shader \"") + name + "\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { ";
        for (int i = 0; i < passes; ++i)
            text += "Pass { " + ShaderProgramsForTests() + " } ";
        text += "} }";
        Quelt::Material* material = MakeMaterial(MakeShader(text));
        material->SetName(name);
        return material;
    }
    // The size is set before AwakeFromLoad, so the target wakes with its final dimensions.
    RenderTexture* MakeTarget(int width, int height)
    {
        RenderTexture* texture = Make<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->AwakeFromLoad(kAwakeCreatedFromCode);
        return texture;
    }
    // Copies the matching calls in recording order, so a result already taken is unaffected by a
    // later ClearCalls. An empty result means no such call since the last clear.
    std::vector<RecordedGfxCall> Calls(const char* name) const
    {
        std::vector<RecordedGfxCall> calls;
        for (const RecordedGfxCall& call : m_Recording->GetCalls())
            if (std::strcmp(call.name, name) == 0)
                calls.push_back(call);
        return calls;
    }
    // The v coordinate of each ImmediateTexCoordAll, in order.
    std::vector<std::string> Vs() const
    {
        std::vector<std::string> vs;
        for (const RecordedGfxCall& call : Calls("ImmediateTexCoordAll"))
            vs.push_back(call.args[1]);
        return vs;
    }
};
} // namespace

// Draws the same quad twice with just the sign of the source's texel height changed. Corner 1 is
// (0, 1) and corner 3 is (1, 0): unflipped they read v = 1 and v = 0, the corner's own y, and
// flipped they read 0 and 1, which is 1 - y.
TEST_F(BlitTest, AFlippedSourceSwapsTheQuadsVCoordinates)
{
    Quelt::Material* material = MaterialWithPasses("Quad", 1);
    RenderTexture* source = MakeTarget(64, 32);
    RenderTexture* destination = MakeTarget(64, 32);
    for (bool flipped : {false, true})
    {
        SCOPED_TRACE(flipped);
        source->SetTexelSize(1.0f / 64, flipped ? -1.0f / 32 : 1.0f / 32);
        m_Recording->ClearCalls();
        BlitWithMaterial(source, destination, material, 0, true, -1, Vector2f(1, 1), Vector2f(0, 0));
        ASSERT_EQ(Calls("ImmediateBegin").size(), 1u);
        const std::vector<std::string> expected =
            flipped ? std::vector<std::string>{"1", "0", "0", "1"} : std::vector<std::string>{"0", "1", "1", "0"};
        EXPECT_EQ(Vs(), expected);
        // The quad's corners, in the order of the texture coordinates.
        const std::vector<RecordedGfxCall> vertices = Calls("ImmediateVertex");
        // An ASSERT, because indexes 1 and 3 below would run past a shorter vector.
        ASSERT_EQ(vertices.size(), 4u);
        EXPECT_EQ(vertices[1].args[0] + "," + vertices[1].args[1], "0,1");
        EXPECT_EQ(vertices[3].args[0] + "," + vertices[3].args[1], "1,0");
        EXPECT_EQ(RenderTexture::GetActive(0), destination);
    }
    // The main texture is put back afterwards.
    EXPECT_EQ(material->GetTexture(ShaderLang::FastPropertyName("_MainTex")), nullptr);
}

// A refused pass draws nothing and logs both the number asked for and the material's pass count.
// -2 is refused just like 5, so being negative is not enough to mean every pass.
TEST_F(BlitTest, PassesOutsideTheMaterialAreRefusedWithTheirNumbers)
{
    Quelt::Material* material = MaterialWithPasses("TwoPasses", 2);
    RenderTexture* destination = MakeTarget(16, 16);
    struct
    {
        int pass;
        size_t quads;
        const char* error;
    } cases[] = {{-1, 2, nullptr},
                 {1, 1, nullptr},
                 {5, 0, "Invalid pass number (5) for Graphics.Blit. Material=TwoPasses, npasses=2"},
                 {-2, 0, "Invalid pass number (-2) for Graphics.Blit. Material=TwoPasses, npasses=2"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pass);
        m_Recording->ClearCalls();
        // A new capture per case, so the zero messages expected of an accepted pass are not upset
        // by another case.
        LogCapture log;
        BlitWithMaterial(nullptr, destination, material, c.pass, true, -1, Vector2f(1, 1), Vector2f(0, 0));
        EXPECT_EQ(Calls("ImmediateBegin").size(), c.quads);
        if (c.error != nullptr)
            EXPECT_TRUE(log.Contains(c.error));
        else
            EXPECT_EQ(log.Count(), 0u);
    }
}

// With a null source and a current camera the copy is a grab of the screen, not a quad. The target
// is 128 x 64 while the grab is 80 x 60, which shows that the size comes from the camera's
// rectangle and not from the destination.
TEST_F(BlitTest, APlainBlitWithoutSourceGrabsTheCurrentCamerasRectangle)
{
    m_Camera->SetNormalizedViewportRect(RectT<float>(0.25f, 0.5f, 0.1f, 0.1f));
    GetRenderManager().SetCurrentCamera(m_Camera);
    RenderTexture* destination = MakeTarget(128, 64);
    m_Recording->ClearCalls();
    BlitCopyTexture(nullptr, destination);
    const std::vector<RecordedGfxCall> grabs = Calls("GrabIntoRenderTexture");
    ASSERT_EQ(grabs.size(), 1u);
    // 800 x 600 screen: (200, 300, 80, 60).
    EXPECT_EQ(std::vector<std::string>(grabs[0].args.begin() + 2, grabs[0].args.end()),
              (std::vector<std::string>{"200", "300", "80", "60"}));
    EXPECT_TRUE(Calls("ImmediateBegin").empty());

    // With a source, the copy material draws it over the destination.
    RenderTexture* source = MakeTarget(128, 64);
    // The camera is still current here, so it is the source alone that switches the copy from a
    // grab to a quad.
    m_Recording->ClearCalls();
    BlitCopyTexture(source, destination);
    EXPECT_EQ(Calls("ImmediateBegin").size(), 1u);
    EXPECT_TRUE(Calls("GrabIntoRenderTexture").empty());
}

// Where texture rows run from the top (Direct3D), the grabbed screen is
// upside down for the next blit that reads it: it is marked flipped and that
// blit swaps its v coordinates; where they run from the bottom (OpenGL),
// nothing changes.
TEST_F(BlitTest, AGrabbedScreenIsReadTheRightWayUpByTheNextBlit)
{
    Quelt::Material* material = MaterialWithPasses("Tint", 1);
    // The caps are shared state, so the old value is kept and put back at the end. The checks in
    // the loop are EXPECTs, which carry on after a failure, so the restoring line is still
    // reached.
    const bool saved = GetGraphicsCaps().usesBottomUpTexcoords;
    struct
    {
        bool bottomUp;
        std::vector<std::string> vs;
    } cases[] = {{false, {"1", "0", "0", "1"}}, {true, {"0", "1", "1", "0"}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bottomUp);
        GetGraphicsCaps().usesBottomUpTexcoords = c.bottomUp;
        // A new target per case, so a flip mark left by the first case cannot reach the second.
        RenderTexture* copy = MakeTarget(64, 32);
        BlitCopyTexture(nullptr, copy);
        EXPECT_EQ(copy->GetTexelSizeY() < 0.0f, !c.bottomUp);
        m_Recording->ClearCalls();
        BlitWithMaterial(copy, nullptr, material, 0, true, -1, Vector2f(1, 1), Vector2f(0, 0));
        EXPECT_EQ(Vs(), c.vs);
    }
    GetGraphicsCaps().usesBottomUpTexcoords = saved;
}

// Each of the quad's 4 corners sends one coordinate per tap, hence 8 calls for 2 taps, with the
// tap number as first argument and u and v after it. An offset is multiplied by the texel size and
// added to the corner: the negative height turns 4 into -4/32, so v is 1 - 0.125 = 0.875.
TEST_F(BlitTest, MultiTapSpreadsTheOffsetsOverTheTexelsOfTheSource)
{
    Quelt::Material* material = MaterialWithPasses("Taps", 1);
    RenderTexture* source = MakeTarget(64, 32);
    source->SetTexelSize(1.0f / 64, -1.0f / 32);
    RenderTexture* destination = MakeTarget(64, 32);
    const Vector2f offsets[2] = {Vector2f(2, 4), Vector2f(-1, 0)};
    m_Recording->ClearCalls();
    BlitMultiTap(source, destination, material, 2, offsets, -1);
    const std::vector<RecordedGfxCall> taps = Calls("ImmediateTexCoord");
    ASSERT_EQ(taps.size(), 8u);
    // First corner (0, a) with a = 1 when flipped: tap 0 at (2/64, 1 - 4/32).
    EXPECT_EQ(taps[0].args[0], "0");
    EXPECT_FLOAT_EQ(std::stof(taps[0].args[1]), 2.0f / 64);
    EXPECT_FLOAT_EQ(std::stof(taps[0].args[2]), 1.0f - 4.0f / 32);
    EXPECT_EQ(taps[1].args[0], "1");
    EXPECT_FLOAT_EQ(std::stof(taps[1].args[1]), -1.0f / 64);
    // The first tap's offset (2, 4) also reaches the material, in r and g and without the texel
    // scaling.
    ColorRGBAf blur = material->GetColor(ShaderLang::FastPropertyName("_BlurOffsets"));
    EXPECT_EQ(blur.r, 2.0f);
    EXPECT_EQ(blur.g, 4.0f);
    EXPECT_EQ(blur.a, 1.0f);
}
