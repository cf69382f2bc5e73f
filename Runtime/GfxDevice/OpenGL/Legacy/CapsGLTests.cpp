/*
 * Checks the capability pass against a driver made of tables, so that version parsing, log text,
 * driver corrections, limits and extension rules can be tested without a GL context; GLEW serves
 * here for its constants. A test builds a driver with MakeDriver, adds integers to it and hands it
 * to Fill, which returns the record and keeps the printed text for later searches. Features
 * without a field in the record are read from GetLegacyFeaturesGL, which is shared, so they show
 * the latest Fill. One environment variable switches the workarounds, and the fixture removes it
 * after each test.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace caps_gl_tests
{
// A driver that answers from tables; integers it does not list fail.
class FakeQueries : public GLQueriesGL
{
public:
    std::map<unsigned, std::string> strings;
    std::map<unsigned, std::vector<int>> integers;
    bool stereo = false;

    const char* GetString(unsigned name) override
    {
        auto it = strings.find(name);
        // The pointer leads into the map's own string, so it holds until that entry changes or the
        // driver goes away.
        return it == strings.end() ? nullptr : it->second.c_str();
    }
    bool GetIntegers(unsigned name, int* values, int count) override
    {
        auto it = integers.find(name);
        // Failing on an unlisted name leaves values untouched, so the caller's own default shows
        // in the record.
        if (it == integers.end())
            return false;
        // A list shorter than count fills the front of values, and the rest keeps what the caller
        // had there.
        for (int i = 0; i < count && size_t(i) < it->second.size(); ++i)
            values[i] = it->second[size_t(i)];
        return true;
    }
    bool GetBoolean(unsigned name) override { return name == GL_STEREO && stereo; }
};

FakeQueries MakeDriver(const char* version, const char* vendor, const char* renderer, const char* extensions)
{
    FakeQueries driver;
    driver.strings[GL_VERSION] = version;
    driver.strings[GL_VENDOR] = vendor;
    driver.strings[GL_RENDERER] = renderer;
    driver.strings[GL_EXTENSIONS] = extensions;
    // The texture size is listed from the start; other limits fail until a test adds them.
    driver.integers[GL_MAX_TEXTURE_SIZE] = {8192};
    return driver;
}

class CapsGLTest : public ::testing::Test
{
protected:
    // The variable belongs to the process: left set, it would switch the corrections off for the
    // tests that run afterwards.
    void TearDown() override { unsetenv("QUELT_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS"); }
    // Fills the record, keeping what was printed.
    GraphicsCaps Fill(FakeQueries& driver)
    {
        GraphicsCaps caps;
        // The capture has to start before the fill and end after it. Each Fill overwrites
        // m_Console, so a test must search the text before filling again.
        testing::internal::CaptureStdout();
        FillGraphicsCapsGL(caps, driver);
        m_Console = testing::internal::GetCapturedStdout();
        return caps;
    }
    size_t CountLines(const std::string& line) const
    {
        size_t count = 0;
        // The search goes on one character after the last hit, so a line printed twice counts as
        // 2.
        for (size_t at = m_Console.find(line); at != std::string::npos; at = m_Console.find(line, at + 1))
            ++count;
        return count;
    }
    std::string m_Console;
};

TEST_F(CapsGLTest, VersionTextGivesTheVersionNumber)
{
    // The first dot decides: "2.1 Mesa 22.3.6" gives 2 * 10 + 1 = 21 and the later digits are not
    // read. "12 build" has no minor digit and gives 120, and "3.x" stops at the letter and gives
    // 30.
    const struct
    {
        const char* text;
        int number, major, minor;
    } cases[] = {
        {"4.5.0 NVIDIA 390.12", 45, 4, 5},
        {"2.1", 21, 2, 1},
        {"2.1 Mesa 22.3.6", 21, 2, 1},
        {"3", 30, 3, 0},
        {"12 build", 120, 12, 0},
        {"", 0, 0, 0},
        {"x.5", 0, 0, 0},
        {"3.x", 30, 3, 0},
    };
    for (const auto& c : cases)
    {
        // Starting at -1 shows that the parser writes both outputs even for the empty text, where
        // they become 0.
        int major = -1, minor = -1;
        EXPECT_EQ(ParseGLVersionNumber(c.text, &major, &minor), c.number) << c.text;
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
        FakeQueries driver = MakeDriver(c.text, "Quelt Labs", "Test Rasterizer", "");
        const GraphicsCaps caps = Fill(driver);
        EXPECT_EQ(caps.legacyOpenGLVersion, c.number) << c.text;
        // The boundary is 20: "2.1" parses to 21 and gives 30, while the empty text parses to 0
        // and gives 20.
        EXPECT_EQ(caps.shaderCaps, c.number >= 20 ? 30 : 20) << c.text;
        const std::string display =
            "OpenGL " + std::to_string(c.major) + "." + std::to_string(c.minor) + " [" + c.text + "]";
        EXPECT_EQ(std::string(caps.fixedVersionString.c_str()), display);
        EXPECT_NE(m_Console.find("    Version:  " + display + "\n"), std::string::npos) << m_Console;
    }
    // A null text counts as version 0, and both outputs may be null.
    EXPECT_EQ(ParseGLVersionNumber(nullptr, nullptr, nullptr), 0);
}

TEST_F(CapsGLTest, LogBlockNamesTheDriverAndItsExtensions)
{
    FakeQueries driver = MakeDriver("2.1 Mesa", "Quelt Labs", "Test Rasterizer", "GL_ARB_one GL_ARB_two");
    const GraphicsCaps caps = Fill(driver);
    EXPECT_NE(
        m_Console.find("OpenGL:\n    Version:  OpenGL 2.1 [2.1 Mesa]\n    Renderer: Test Rasterizer\n    Vendor:   "
                       "Quelt Labs\n"),
        std::string::npos)
        << m_Console;
    EXPECT_NE(m_Console.find("    Extensions: GL_ARB_one GL_ARB_two\n"), std::string::npos);
    EXPECT_NE(m_Console.find("GL: Detected "), std::string::npos);
    EXPECT_EQ(std::string(caps.driverLibraryString.c_str()), "n/a");
}

TEST_F(CapsGLTest, SiSDriverThatOverstatesItsVersionIsTreatedAsOnePointOne)
{
    FakeQueries driver = MakeDriver("2.1.0 build 77", "SiS Inc", "Compatible VGA", "");
    GraphicsCaps caps = Fill(driver);
    EXPECT_EQ(caps.legacyOpenGLVersion, 11);
    // The number is the corrected one, while the brackets keep the driver's own text.
    EXPECT_EQ(std::string(caps.fixedVersionString.c_str()), "OpenGL 1.1 [2.1.0 build 77]");
    EXPECT_EQ(CountLines("GL: Wrong GL version reported, treating as GL 1.1\n"), 1u);
    // The shader level follows the corrected version: 11 is below 20, although the text alone
    // would have given 21.
    EXPECT_EQ(caps.shaderCaps, 20);

    // Not SiS, or another SiS part: the version stands.
    for (auto names : {std::pair<const char*, const char*>{"Quelt SiS", "Compatible VGA"}, {"SiS Inc", "Mirage 3"}})
    {
        // A vendor that merely contains the word, or another renderer under the right vendor, does
        // not match; both have to fit.
        FakeQueries other = MakeDriver("2.1", names.first, names.second, "");
        caps = Fill(other);
        EXPECT_EQ(caps.legacyOpenGLVersion, 21) << names.first << " " << names.second;
    }
}

TEST_F(CapsGLTest, WorkaroundsSwitchedOffPrintTheirLineTwiceAndSkipCorrections)
{
    setenv("QUELT_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", "YES", 1);
    FakeQueries driver = MakeDriver("2.1", "SiS Inc", "630/730", "GL_EXT_framebuffer_object GL_ARB_depth_texture");
    const GraphicsCaps caps = Fill(driver);
    EXPECT_EQ(CountLines("GL: disabling graphics workarounds\n"), 2u) << m_Console;
    EXPECT_EQ(caps.legacyOpenGLVersion, 21);
    EXPECT_EQ(m_Console.find("Wrong GL version"), std::string::npos);
    EXPECT_EQ(m_Console.find("GL: Detected "), std::string::npos);
    EXPECT_FALSE(GetLegacyFeaturesGL().depthOnlyNeedsColorBuffer);

    // Anything but yes leaves them on.
    setenv("QUELT_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", "1", 1);
    // The record is dropped here, because the checks read the console text and the shared
    // features. The driver is the same as above, so the change in the flag comes from the variable
    // alone.
    Fill(driver);
    EXPECT_EQ(CountLines("GL: disabling graphics workarounds\n"), 0u);
    EXPECT_TRUE(GetLegacyFeaturesGL().depthOnlyNeedsColorBuffer);
}

TEST_F(CapsGLTest, IntelRulesBelowThreePointOne)
{
    // Every row gets the same extensions, so differences in the results come from the version and
    // the renderer.
    const char* kRT = "GL_EXT_framebuffer_object GL_ARB_depth_texture GL_ARB_draw_buffers";
    // Version 3.0 parses to 30 and loses depth textures and shadows but keeps render textures on
    // the first renderer. The next two renderers lose render textures as well. The last row
    // repeats a refused renderer at 3.1, and there nothing is taken away.
    const struct
    {
        const char* version;
        const char* renderer;
        bool renderTextures;
        bool depthTextures;
        bool shadowLine;
    } cases[] = {
        {"3.0", "Intel HD", true, false, true},
        {"2.1", "Intel 965/963 Graphics", false, false, true},
        {"2.1", "Intel Broadwater G", false, false, true},
        {"3.1", "Intel 965/963 Graphics", true, true, false},
    };
    for (const auto& c : cases)
    {
        FakeQueries driver = MakeDriver(c.version, "Intel", c.renderer, kRT);
        // Four draw buffers make the loss visible: maxMRTs is 4 with render textures and falls to
        // 1 without them.
        driver.integers[GL_MAX_DRAW_BUFFERS] = {4};
        const GraphicsCaps caps = Fill(driver);
        EXPECT_EQ(caps.hasRenderToTexture, c.renderTextures) << c.renderer << " " << c.version;
        EXPECT_EQ(caps.supportsRenderTextureFormat[0], c.renderTextures) << c.renderer;
        EXPECT_EQ(caps.maxMRTs, c.renderTextures ? 4 : 1) << c.renderer;
        EXPECT_EQ(caps.supportsRenderTextureFormat[1], c.depthTextures) << c.renderer;
        EXPECT_EQ(caps.hasShadows, c.depthTextures) << c.renderer;
        EXPECT_EQ(m_Console.find("GL: disabling shadows on Intel 9xx (buggy)\n") != std::string::npos, c.shadowLine);
        EXPECT_EQ(m_Console.find("GL: Disabling render to texture on Intel card (buggy)\n") != std::string::npos,
                  !c.renderTextures);
    }
}

TEST_F(CapsGLTest, LimitsAreClampedAndFailedQueriesKeepTheirDefaults)
{
    // 12 is cut to 8, 0 is raised to 1 and 3 passes unchanged. The empty list stands for a failed
    // query, which leaves 1.
    const struct
    {
        std::vector<int> drawBuffers;
        int expected;
    } cases[] = {{{12}, 8}, {{0}, 1}, {{3}, 3}, {{}, 1}};
    for (const auto& c : cases)
    {
        FakeQueries driver = MakeDriver("2.1", "Quelt Labs", "Test", "GL_ARB_draw_buffers GL_EXT_framebuffer_object");
        // Leaving the name out makes GetIntegers return false; an empty list in the table would
        // return true with nothing filled.
        if (!c.drawBuffers.empty())
            driver.integers[GL_MAX_DRAW_BUFFERS] = c.drawBuffers;
        EXPECT_EQ(Fill(driver).maxMRTs, c.expected);
    }
    FakeQueries driver = MakeDriver("2.1", "Quelt Labs", "Test", "GL_EXT_texture_filter_anisotropic");
    // These three lie above their caps: 32 becomes 8, 64 becomes 32 and 29 becomes 16.
    driver.integers[GL_MAX_TEXTURE_COORDS] = {32};
    driver.integers[GL_MAX_TEXTURE_IMAGE_UNITS] = {64};
    driver.integers[GL_MAX_VERTEX_ATTRIBS] = {29};
    GraphicsCaps caps = Fill(driver);
    // Neither the texture unit limit nor the anisotropy limit is listed, so both stay at 1, even
    // though the extension turns hasAnisoFilter on.
    EXPECT_EQ(caps.maxTexUnits, 1);
    EXPECT_EQ(caps.maxAnisoLevel, 1);
    EXPECT_TRUE(caps.hasAnisoFilter);
    EXPECT_EQ(caps.maxTexCoords, 8);
    EXPECT_EQ(caps.maxTexImageUnits, 32);
    EXPECT_EQ(GetLegacyFeaturesGL().maxVertexAttribs, 16);
    EXPECT_EQ(GetLegacyFeaturesGL().maxSamples, 1);
    EXPECT_EQ(caps.maxTextureSize, 8192);
    EXPECT_EQ(caps.maxRenderTextureSize, 8192);
    // Once the limit is listed, the same driver gives 48 cut to 32 instead of the default.
    driver.integers[GL_MAX_TEXTURE_UNITS] = {48};
    EXPECT_EQ(Fill(driver).maxTexUnits, 32);
}

TEST_F(CapsGLTest, ExtensionsDecideFeatures)
{
    FakeQueries bare = MakeDriver("1.3", "Quelt Labs", "Test", "");
    GraphicsCaps caps = Fill(bare);
    EXPECT_FALSE(caps.hasRenderToTexture);
    EXPECT_FALSE(caps.hasDXTCompression);
    EXPECT_FALSE(caps.supportsTextureFormat[20]);
    EXPECT_TRUE(caps.supportsTextureFormat[4]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[8]);
    EXPECT_FALSE(caps.hasMipLevelBias);
    EXPECT_EQ(caps.npotTextures, 0);

    // The S3TC extension alone is not enough: the formats must be listed.
    FakeQueries s3tc = MakeDriver("2.1", "Quelt Labs", "Test", "GL_EXT_texture_compression_s3tc");
    // DXT1 and DXT5 without DXT3 are refused: all three formats must be in the list.
    s3tc.integers[GL_NUM_COMPRESSED_TEXTURE_FORMATS] = {2};
    s3tc.integers[GL_COMPRESSED_TEXTURE_FORMATS] = {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
    EXPECT_FALSE(Fill(s3tc).hasDXTCompression);
    s3tc.integers[GL_NUM_COMPRESSED_TEXTURE_FORMATS] = {3};
    s3tc.integers[GL_COMPRESSED_TEXTURE_FORMATS] = {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
                                                    GL_COMPRESSED_RGBA_S3TC_DXT3_EXT};
    EXPECT_TRUE(Fill(s3tc).hasDXTCompression);
    // An impossible count is not believed.
    s3tc.integers[GL_NUM_COMPRESSED_TEXTURE_FORMATS] = {1 << 30};
    // The list still holds the three good formats, so the refusal comes from the count of 2^30
    // alone.
    EXPECT_FALSE(Fill(s3tc).hasDXTCompression);

    FakeQueries full = MakeDriver("3.0", "ATI Technologies", "Radeon",
                                  "GL_EXT_framebuffer_object GL_ARB_texture_rg GL_ARB_half_float_pixel "
                                  "GL_ARB_color_buffer_float GL_EXT_blend_func_separate GL_EXT_blend_subtract "
                                  "GL_ARB_texture_non_power_of_two");
    caps = Fill(full);
    // The vendor text decides this flag, and the filtering of uniform values comes with it.
    EXPECT_TRUE(caps.gl.isAMD);
    EXPECT_TRUE(GetLegacyFeaturesGL().filterUniformValues);
    EXPECT_TRUE(caps.supportsTextureFormat[18]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[2]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[14]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[16]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[10]);
    // Subtract with separate blending needs the separate equation too.
    EXPECT_FALSE(caps.hasBlendSub);
    EXPECT_EQ(caps.npotTextures, 2);
}
} // namespace caps_gl_tests
