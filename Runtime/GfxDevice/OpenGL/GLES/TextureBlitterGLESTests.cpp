/*
 * Checks the blitter first as plain functions, for the UV mapping and the shader sources, then by
 * drawing on real devices and reading the pixels back. Sources and targets of the pixel tests are
 * float textures, so values survive without 8-bit rounding. Targets start at 0.25 in all channels,
 * which tells untouched pixels from drawn ones. The link failure test swaps two entries of the
 * device's function table for hooks that talk to it through globals, and must put the real ones
 * back before the blitter can build again.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/TextureBlitterGLES.h"

#include "Runtime/GfxDevice/OpenGL/GLES/RenderTargetsGLESForTests.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
// The source's texels as floats, row by row.
struct BlitSource
{
    int width, height;
    // Four floats per texel, so the vector must hold width * height * 4 of them; the upload reads
    // that many.
    std::vector<float> texels;
};

// The hooks are plain function pointers, so the real entries and what the hooks saw are kept in
// globals.
PFNGLGETPROGRAMIVPROC gDriverGetProgramiv;
int gLinks;
PFNGLLINKPROGRAMPROC gDriverLinkProgram;
void APIENTRY RefusingGetProgramiv(GLuint program, GLenum name, GLint* value)
{
    // The driver answers first and just the link status is overwritten, so other queries about the
    // program keep their true answers.
    gDriverGetProgramiv(program, name, value);
    if (name == GL_LINK_STATUS)
        *value = GL_FALSE;
}
GLuint gLinked;
void APIENTRY CountingLinkProgram(GLuint program)
{
    ++gLinks;
    // Kept so the test can ask afterwards whether this very program still exists.
    gLinked = program;
    gDriverLinkProgram(program);
}
} // namespace

class TextureBlitterGLESTest : public RenderTargetsGLESTest
{
protected:
    // A float texture of the source, to sample exact values.
    TextureID MakeSource(const BlitSource& source)
    {
        const TextureID id = MakeTexture(GL_RGBA32F, source.width, source.height);
        m_GL->glTextureSubImage2D(TextureName(id), 0, 0, 0, source.width, source.height, GL_RGBA, GL_FLOAT,
                                  source.texels.data());
        return id;
    }
    // Binds a float target of the size, cleared to (0.25, 0.25, 0.25, 0.25).
    RenderSurfaceGLES* BindTarget(int width, int height)
    {
        RenderSurfaceGLES* target = MakeColor(width, height, kTexDim2D, 1, GL_RGBA32F);
        m_Manager->SetRenderTargets(Setup({target}));
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0.25f, 0.25f, 0.25f, 0.25f), 1.0f, 0);
        return target;
    }
    std::vector<float> ReadTarget(RenderSurfaceGLES* target)
    {
        std::vector<float> pixels(size_t(target->width * target->height * 4));
        // The buffer size is given in bytes, four per float.
        m_GL->glGetTextureImage(TextureName(target->textureID), 0, GL_RGBA, GL_FLOAT, GLsizei(pixels.size() * 4),
                                pixels.data());
        return pixels;
    }
};

TEST(TextureBlitterGLES, ARegionMapsToItsUVOffsetAndScale)
{
    // The third case divides out as 25/100, 10/50, 50/100 and 25/50. The last has no width and
    // must give the whole range, not a division by zero.
    const struct
    {
        int sourceWidth, sourceHeight, x, y, width, height;
        BlitterUVGLES uv;
    } cases[] = {
        {128, 64, 64, 0, 64, 64, {0.5f, 0, 0.5f, 1}},
        {128, 64, 0, 0, 128, 64, {0, 0, 1, 1}},
        {100, 50, 25, 10, 50, 25, {0.25f, 0.2f, 0.5f, 0.5f}},
        {0, 64, 0, 0, 1, 1, {0, 0, 1, 1}},
    };
    for (const auto& c : cases)
    {
        const BlitterUVGLES uv = BlitterGLES::RegionUV(c.sourceWidth, c.sourceHeight, c.x, c.y, c.width, c.height);
        EXPECT_FLOAT_EQ(uv.offsetU, c.uv.offsetU) << c.sourceWidth << " " << c.x;
        EXPECT_FLOAT_EQ(uv.offsetV, c.uv.offsetV) << c.sourceWidth << " " << c.x;
        EXPECT_FLOAT_EQ(uv.scaleU, c.uv.scaleU) << c.sourceWidth << " " << c.x;
        EXPECT_FLOAT_EQ(uv.scaleV, c.uv.scaleV) << c.sourceWidth << " " << c.x;
    }
}

TEST(TextureBlitterGLES, TheSourcesFollowTheLevel)
{
    // A null version means that no version line may appear in either source. The words are looked
    // for in both sources together.
    const struct
    {
        int level;
        const char* version;
        std::vector<const char*> words;
    } cases[] = {
        {kGfxLevelES2,
         nullptr,
         {"#define ATTRIBUTE_IN attribute\n", "#define VARYING_OUT varying\n", "#define FRAG_COLOR gl_FragColor\n",
          "#define SAMPLE_TEXTURE_2D texture2D\n"}},
        {kGfxLevelES3,
         "#version 300 es\n",
         {"#define ATTRIBUTE_IN in\n", "#define DECLARE_FRAG_COLOR out vec4 fragColor;\n",
          "#define SAMPLE_TEXTURE_2D texture\n"}},
        {kGfxLevelES31AEP, "#version 300 es\n", {"#define VARYING_IN in\n"}},
        {kGfxLevelCore32, "#version 150\n", {"#define FRAG_COLOR fragColor\n"}},
        {kGfxLevelCore45, "#version 150\n", {"ATTRIBUTE_IN vec4 vertex;", "uniform vec4 uvOffsetAndScale;"}},
    };
    for (const auto& c : cases)
    {
        const std::string vertex = BlitterGLES::VertexSource(c.level);
        const std::string fragment = BlitterGLES::FragmentSource(c.level, kBlitterOutputKeepAlpha, 0);
        const std::string both = vertex + fragment;
        if (c.version)
            EXPECT_EQ(vertex.rfind(c.version, 0), 0u) << c.level;
        else
            EXPECT_EQ(both.find("#version"), std::string::npos) << c.level;
        for (const char* word : c.words)
            EXPECT_NE(both.find(word), std::string::npos) << c.level << ": " << word;
    }
    const std::string opaque = BlitterGLES::FragmentSource(kGfxLevelCore45, kBlitterOutputOpaque, 1);
    EXPECT_NE(opaque.find("vec4(LinearToSRGB(c.rgb), 1.0)"), std::string::npos);
    EXPECT_EQ(BlitterGLES::FragmentSource(kGfxLevelCore45, kBlitterOutputKeepAlpha, 0).find("LinearToSRGB"),
              std::string::npos);
}

TEST_F(TextureBlitterGLESTest, ARegionOfTheSourceFillsTheDestination)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    // Four columns of 32 texels, each its own red value.
    BlitSource source{128, 64, {}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            source.texels.insert(source.texels.end(), {float(x / 32 + 1) / 8.0f, float(y) / 64.0f, 0, 1});
    const TextureID texture = MakeSource(source);
    RenderSurfaceGLES* target = BindTarget(64, 64);
    BlitterGLES& blitter = m_Manager->GetBlitter();
    ASSERT_TRUE(blitter.IsReady());
    // The right half of the source goes to a target of the same 64 x 64 size, so pixel centres
    // fall on texel centres and exact values can be expected.
    ASSERT_TRUE(blitter.Blit(*m_Device, 128, 64, texture, 64, 0, 64, 64, 0, 0, 64, 64));
    float uv[4] = {};
    GLEntry<void (*)(GLuint, GLint, float*)>("glGetUniformfv")(
        blitter.GetProgram(), m_GL->glGetUniformLocation(blitter.GetProgram(), "uvOffsetAndScale"), uv);
    // Reads back what Draw put into the uniform: 64/128 = 0.5 as offset and as scale in U, and the
    // full height in V.
    EXPECT_EQ(std::vector<float>(uv, uv + 4), (std::vector<float>{0.5f, 0, 0.5f, 1}));
    const std::vector<float> pixels = ReadTarget(target);
    // 31 and 32 lie on either side of the border between the two columns; 0 and 63 are the outer
    // edges.
    for (int x : {0, 31, 32, 63})
        for (int y : {0, 63})
        {
            const float* p = &pixels[size_t(y * 64 + x) * 4];
            // The region starts at the third column, hence + 3: pixels 0 to 31 hold 3/8 and 32 to
            // 63 hold 4/8.
            EXPECT_FLOAT_EQ(p[0], float(x / 32 + 3) / 8.0f) << x << "," << y;
            EXPECT_FLOAT_EQ(p[1], float(y) / 64.0f) << x << "," << y;
        }
}

TEST_F(TextureBlitterGLESTest, TheSRGBBlitEncodesAndTheOpaqueOutputWritesAlphaOne)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    const struct
    {
        float linear, alpha;
        int output;
        float encoded, alphaOut;
    } cases[] = {
        {0.5f, 0.5f, kBlitterOutputKeepAlpha, 0.735f, 0.5f},
        {0.5f, 0.5f, kBlitterOutputOpaque, 0.735f, 1.0f},
        {0.002f, 0.25f, kBlitterOutputKeepAlpha, 0.002f * 12.92f, 0.25f},
        {1.0f, 0.0f, kBlitterOutputOpaque, 1.0f, 1.0f},
        {0.0f, 1.0f, kBlitterOutputKeepAlpha, 0.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        const TextureID texture = MakeSource({1, 1, {c.linear, c.linear, c.linear, c.alpha}});
        RenderSurfaceGLES* target = BindTarget(4, 4);
        // A new blitter for each case, because Create keeps a program that already exists whatever
        // output kind is asked for.
        BlitterGLES blitter;
        ASSERT_TRUE(blitter.Create(*m_Device, c.output, kBlitterConversionLinearToSRGB));
        EXPECT_TRUE(blitter.Draw(*m_Device, texture, {0, 0, 1, 1}));
        const std::vector<float> pixels = ReadTarget(target);
        // The tolerance allows for the rounded constants in the shader and its medium precision.
        // Alpha goes through no curve and is compared as a float.
        EXPECT_NEAR(pixels[0], c.encoded, 0.002f) << c.linear;
        EXPECT_NEAR(pixels[2], c.encoded, 0.002f) << c.linear;
        EXPECT_FLOAT_EQ(pixels[3], c.alphaOut) << c.linear << " output " << c.output;
        blitter.Release(*m_GL);
    }
}

TEST_F(TextureBlitterGLESTest, ABlitLeavesViewportAndScissorAsTheyWere)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    const TextureID texture = MakeSource({1, 1, {1, 0, 0, 1}});
    RenderSurfaceGLES* target = BindTarget(32, 32);
    for (bool scissor : {false, true})
    {
        // Neither rectangle equals the blit's 8,8 8x8, so a state left behind by the blit would
        // show.
        m_Device->SetViewport(RectT<int>(1, 2, 20, 24));
        if (scissor)
            m_Device->SetScissorRect(RectT<int>(3, 4, 5, 6));
        else
            m_Device->DisableScissor();
        ASSERT_TRUE(m_Manager->GetBlitter().Blit(*m_Device, 1, 1, texture, 0, 0, 1, 1, 8, 8, 8, 8));
        const RectT<int> viewport = m_Device->GetViewport();
        EXPECT_EQ(viewport, RectT<int>(1, 2, 20, 24));
        EXPECT_EQ(m_Device->IsScissorEnabled(), scissor);
        // The device's record could be right while GL still holds the blit's viewport, so GL
        // itself is asked as well.
        GLint applied[4] = {};
        m_GL->glGetIntegerv(GL_VIEWPORT, applied);
        EXPECT_EQ(std::vector<GLint>(applied, applied + 4), (std::vector<GLint>{1, 2, 20, 24}));
        if (scissor)
        {
            EXPECT_EQ(m_Device->GetScissorRect(), RectT<int>(3, 4, 5, 6));
            EXPECT_TRUE(m_GL->glIsEnabled(GL_SCISSOR_TEST));
        }
    }
    // The blit drew into its rectangle only, whatever the scissor was.
    const std::vector<float> pixels = ReadTarget(target);
    // The rectangle covers pixels 8 to 15 both ways: its first and last corners are red, and the
    // diagonal neighbours at 7 and 16 keep the clear value.
    EXPECT_FLOAT_EQ(pixels[size_t(8 * 32 + 8) * 4], 1.0f);
    EXPECT_FLOAT_EQ(pixels[size_t(15 * 32 + 15) * 4], 1.0f);
    EXPECT_FLOAT_EQ(pixels[size_t(16 * 32 + 16) * 4], 0.25f);
    EXPECT_FLOAT_EQ(pixels[size_t(7 * 32 + 7) * 4], 0.25f);
}

TEST_F(TextureBlitterGLESTest, AProgramThatFailsToLinkMakesBlitsReportAndDrawNothing)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    const TextureID texture = MakeSource({1, 1, {1, 0, 0, 1}});
    RenderSurfaceGLES* target = BindTarget(4, 4);
    // The real entries are saved before the hooks go in, since the hooks call them.
    gDriverGetProgramiv = m_GL->glGetProgramiv;
    gDriverLinkProgram = m_GL->glLinkProgram;
    m_GL->glGetProgramiv = &RefusingGetProgramiv;
    m_GL->glLinkProgram = &CountingLinkProgram;
    gLinks = 0;
    BlitterGLES blitter;
    {
        LogCapture log;
        // The two messages take different ways: the failed build is looked for on the console, the
        // link report and the skipped blit in the log.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(blitter.Create(*m_Device, kBlitterOutputKeepAlpha, 0));
        EXPECT_FALSE(blitter.Create(*m_Device, kBlitterOutputKeepAlpha, 0)) << "not tried again";
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_NE(console.find("GL: the texture blit program failed to build"), std::string::npos) << console;
        EXPECT_TRUE(log.Contains("GLSL link")) << "the driver's report is passed on";
        EXPECT_FALSE(blitter.Blit(*m_Device, 1, 1, texture, 0, 0, 1, 1, 0, 0, 4, 4));
        EXPECT_TRUE(log.Contains("texture blit skipped"));
    }
    // Put back before the last Create, which has to link for real.
    m_GL->glGetProgramiv = gDriverGetProgramiv;
    m_GL->glLinkProgram = gDriverLinkProgram;
    // Create ran twice, but the second call stopped at the remembered failure and never reached
    // the linker.
    EXPECT_EQ(gLinks, 1);
    EXPECT_FALSE(GLEntry<GLboolean (*)(GLuint)>("glIsProgram")(gLinked)) << "the program that failed was deleted";
    EXPECT_FALSE(blitter.IsReady());
    EXPECT_FLOAT_EQ(ReadTarget(target)[0], 0.25f) << "nothing drawn";
    // There is no program to delete here; the call is made because it clears the failure mark.
    blitter.Release(*m_GL);
    EXPECT_TRUE(blitter.Create(*m_Device, kBlitterOutputKeepAlpha, 0)) << "a release allows another try";
    blitter.Release(*m_GL);
}

TEST_F(TextureBlitterGLESTest, TheProgramBuildsOnEveryFamily)
{
    SKIP_WITHOUT_GL();
    // One level for each kind of source: no version line, ES 3.00 and desktop 1.50.
    for (GfxDeviceLevelGL level : {kGfxLevelES2, kGfxLevelES3, kGfxLevelCore32})
    {
        if (MakeDevice(level) == nullptr)
        {
            // Reported as a failure rather than skipped, and the loop goes on so the other levels
            // are still checked.
            ADD_FAILURE() << "no device at level " << level;
            continue;
        }
        // Both conversions, since the sRGB function is compiled only when it is asked for.
        for (int conversion : {0, 1})
        {
            BlitterGLES blitter;
            EXPECT_TRUE(blitter.Create(*m_Device, kBlitterOutputOpaque, conversion)) << level << " " << conversion;
            blitter.Release(m_Device->GetFunctions());
        }
    }
}
