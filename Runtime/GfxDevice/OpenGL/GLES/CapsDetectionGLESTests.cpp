/*
 * Runs DetectCaps against a scripted fake driver and checks the caps record, the final level and
 * the console text it leaves behind. A test writes the driver's answers (version, strings,
 * integers, extension names) into m_Driver, calls Detect with a requested level, then compares the
 * filled GraphicsCaps with a table row. Detect builds a new function table on each call, but
 * m_Driver lives as long as the test, so an answer set for one row still stands in the next unless
 * that row writes it again. The expectations don't stop a test on failure, so the rows after a
 * failing one still run and the streamed text tells which row broke.
 */
#include "Runtime/GfxDevice/OpenGL/ContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/CapsDetectionGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FakeDriverGLESForTests.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// GoogleTest builds a new fixture object for each TEST_F, so driver answers set in one test don't
// reach another; within a test they carry over from call to call.
class CapsDetectionGLESTest : public ContextGLTest
{
protected:
    // Detects over the fake driver at the requested level; the level seen
    // comes back.
    GfxDeviceLevelGL Detect(GfxDeviceLevelGL request, GraphicsCaps& caps)
    {
        // A local table per call keeps the level and entry points of an earlier detection out of
        // this one.
        GLFunctionsGLES functions;
        m_Driver.Install(functions);
        // Must come before DetectCaps, which takes the request from the table; the level variable
        // below is where the final one comes back.
        functions.SetLevel(request);
        GfxDeviceLevelGL level = request;
        // GoogleTest allows one stdout capture at a time, so each start needs the matching
        // GetCapturedStdout before Detect can be called again.
        testing::internal::CaptureStdout();
        DetectCaps(functions, caps, level);
        m_Console = testing::internal::GetCapturedStdout();
        // Checked on each detection in this suite: the table has to end on the same level the
        // caller gets, also when the driver lowered the request.
        EXPECT_EQ(functions.GetLevel(), level);
        return level;
    }
    FakeDriverGLES m_Driver;
    // Replaced by each Detect, so it holds the console text of the latest detection alone.
    std::string m_Console;
};
} // namespace

TEST_F(CapsDetectionGLESTest, DriverVersionCapsCoreRequests)
{
    // The driver version is a ceiling, not a target: 4.5 asked on a 3.3 driver gives 3.3, while
    // 3.3 asked on 4.6 stays 3.3. A 3.1 driver still gives 3.2, the lowest core result expected
    // here. The 5.0 row catches a comparison of minor numbers alone, and the last row shows that
    // an ES request isn't lowered, even by a driver reporting 3.0.
    const struct
    {
        GfxDeviceLevelGL request;
        int major, minor;
        GfxDeviceLevelGL level;
    } cases[] = {
        {kGfxLevelCore45, 3, 3, kGfxLevelCore33}, {kGfxLevelCore45, 3, 1, kGfxLevelCore32},
        {kGfxLevelCore45, 4, 3, kGfxLevelCore43}, {kGfxLevelCore33, 4, 6, kGfxLevelCore33},
        {kGfxLevelCore45, 5, 0, kGfxLevelCore45}, {kGfxLevelES31, 3, 0, kGfxLevelES31},
    };
    for (const auto& c : cases)
    {
        m_Driver.ints[GL_MAJOR_VERSION] = c.major;
        m_Driver.ints[GL_MINOR_VERSION] = c.minor;
        GraphicsCaps caps;
        EXPECT_EQ(Detect(c.request, caps), c.level) << c.major << "." << c.minor;
        // The final level is stored twice, in the GL part and in the shared fields, and the two
        // must agree.
        EXPECT_EQ(caps.gl.apiLevel, c.level);
        EXPECT_EQ(caps.glLevel, c.level);
    }
}

TEST_F(CapsDetectionGLESTest, VersionStringGivesESVersionDriverAndFixedVersion)
{
    // The ES prefix must match exactly, space included: "OpenGLES 3.0" counts as not ES, so its
    // major version is 0 and "OpenGL " is put in front of the string. The driver name is the word
    // after the version number, "Mesa" without its own "22.3.6"; it is "n/a" when nothing follows
    // or the string isn't an ES one.
    const struct
    {
        const char* version;
        int esMajor;
        const char* driver;
        const char* fixed;
    } cases[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", 3, "Mesa", "OpenGL ES 3.2 Mesa 22.3.6"},
        {"OpenGL ES 2.0", 2, "n/a", "OpenGL ES 2.0"},
        {"4.5 (Core Profile) Mesa 22.3.6", 0, "n/a", "OpenGL 4.5 (Core Profile) Mesa 22.3.6"},
        {"OpenGLES 3.0", 0, "n/a", "OpenGL OpenGLES 3.0"},
    };
    for (const auto& c : cases)
    {
        m_Driver.version = c.version;
        GraphicsCaps caps;
        // The request is the same ES level for each row, so a major version of 0 or 2 can only
        // come from the string, not from the level.
        Detect(kGfxLevelES3, caps);
        EXPECT_EQ(caps.gl.esMajorVersion, c.esMajor) << c.version;
        EXPECT_STREQ(caps.driverLibraryString.c_str(), c.driver) << c.version;
        EXPECT_STREQ(caps.fixedVersionString.c_str(), c.fixed) << c.version;
        // The console shows the driver's string as received, without the prefix the fixed version
        // may gain; the newline in the search makes sure nothing is appended.
        EXPECT_NE(m_Console.find(std::string("Version:  ") + c.version + "\n"), std::string::npos) << m_Console;
        EXPECT_NE(m_Console.find("GLES:     " + std::to_string(c.esMajor) + "\n"), std::string::npos);
    }
}

TEST_F(CapsDetectionGLESTest, ConsoleNamesTheDriverAndReportsAnEmptyExtensionList)
{
    m_Driver.vendor = "Quelt Labs";
    m_Driver.renderer = "Test Rasterizer";
    GraphicsCaps caps;
    Detect(kGfxLevelCore45, caps);
    // One search over both lines also pins their order, renderer first and vendor directly below.
    EXPECT_NE(m_Console.find("Renderer: Test Rasterizer\nVendor:   Quelt Labs\n"), std::string::npos) << m_Console;
    // No extension names have been set yet, and an empty list is reported as a failure of the
    // query.
    EXPECT_NE(m_Console.find("glGetString(GL_EXTENSIONS) - failure"), std::string::npos);
    m_Driver.extensions = {"GL_ARB_one", "GL_ARB_two"};
    Detect(kGfxLevelCore45, caps);
    // Detect has replaced the captured text, so the message from the first run can't be found here
    // by mistake.
    EXPECT_EQ(m_Console.find("failure"), std::string::npos);
    EXPECT_NE(m_Console.find("GL_ARB_one GL_ARB_two"), std::string::npos);
}

TEST_F(CapsDetectionGLESTest, VendorsDecideFlagsAndTheBinaryCache)
{
    // Set for all rows, so a false in the binary column comes from the level or the renderer, not
    // from a driver without binary formats.
    m_Driver.ints[GL_NUM_PROGRAM_BINARY_FORMATS] = 1;
    // Some flags depend on level and name together: a Mali lacks highp on ES 2.0 but has it on ES
    // 3. Immersion and Vivante lose the program binary on the same ES 3 level where Mali keeps it.
    // On core, 4.1 has it and 4.0 doesn't. The NVIDIA flag reads the vendor string, so a renderer
    // containing "NVIDIA" with vendor "X" leaves it false.
    const struct
    {
        const char* vendor;
        const char* renderer;
        GfxDeviceLevelGL level;
        bool binary, highp, tiled, adreno, nvidia;
    } cases[] = {
        {"X", "Mali-G71", kGfxLevelES2, false, false, true, false, false},
        {"X", "Adreno (TM) 540", kGfxLevelES2, false, true, false, true, false},
        {"X", "NVIDIA Tegra", kGfxLevelES2, false, true, false, false, false},
        {"X", "Mali-G71", kGfxLevelES3, true, true, true, false, false},
        {"X", "Immersion 3D", kGfxLevelES3, false, true, false, false, false},
        {"X", "Vivante GC7000", kGfxLevelES3, false, true, false, false, false},
        {"NVIDIA Corporation", "GeForce", kGfxLevelCore41, true, true, false, false, true},
        {"X", "GeForce NVIDIA", kGfxLevelCore40, false, true, false, false, false},
    };
    for (const auto& c : cases)
    {
        m_Driver.vendor = c.vendor;
        m_Driver.renderer = c.renderer;
        // High enough that the 4.0 and 4.1 core requests are kept as asked; a lower version would
        // change the level under test.
        m_Driver.ints[GL_MAJOR_VERSION] = 4;
        m_Driver.ints[GL_MINOR_VERSION] = 5;
        GraphicsCaps caps;
        Detect(c.level, caps);
        const GLCaps& gl = caps.gl;
        EXPECT_EQ(gl.hasProgramBinary, c.binary) << c.renderer;
        EXPECT_EQ(gl.hasHighpFragment, c.highp) << c.renderer;
        EXPECT_EQ(gl.tiledFramebufferPath, c.tiled) << c.renderer;
        EXPECT_EQ(gl.adrenoFramebufferPath, c.adreno) << c.renderer;
        // The expectation uses the detected uniform buffer flag, so the table needn't say which
        // levels have them; an Adreno must give false either way.
        EXPECT_EQ(gl.useUniformBufferForSkinning, gl.hasUniformBuffers && !c.adreno) << c.renderer;
        EXPECT_EQ(gl.isNVIDIA, c.nvidia) << c.renderer;
    }
}

TEST_F(CapsDetectionGLESTest, LimitsAreClamped)
{
    m_Driver.ints[GL_MAJOR_VERSION] = 4;
    m_Driver.ints[GL_MINOR_VERSION] = 5;
    // The driver values from here to the color attachments lie above the engine's ceilings, so
    // each result below is the ceiling itself: 16 attributes become 11, 90 uniform buffer bindings
    // become 64, 192 texture units become 32.
    m_Driver.ints[GL_MAX_VERTEX_ATTRIBS] = 16;
    m_Driver.ints[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 90;
    m_Driver.ints[GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS] = 32;
    m_Driver.ints[GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS] = 16;
    m_Driver.ints[GL_MAX_TRANSFORM_FEEDBACK_BUFFERS] = 6;
    m_Driver.ints[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 192;
    m_Driver.ints[GL_MAX_COLOR_ATTACHMENTS] = 12;
    // Both forms of the uniform limit are set to amounts that don't match, 256 vectors against
    // 4096 components, so the result reveals which one a level reads.
    m_Driver.ints[GL_MAX_VERTEX_UNIFORM_VECTORS] = 256;
    m_Driver.ints[GL_MAX_VERTEX_UNIFORM_COMPONENTS] = 4096;
    GraphicsCaps caps;
    Detect(kGfxLevelCore45, caps);
    EXPECT_EQ(caps.gl.maxVertexAttribs, 11);
    EXPECT_EQ(caps.gl.maxUniformBufferBindings, 64);
    EXPECT_EQ(caps.gl.maxStorageBufferBindings, 24);
    EXPECT_EQ(caps.gl.maxAtomicCounterBufferBindings, 8);
    EXPECT_EQ(caps.gl.transformFeedbackLevel, 4);
    EXPECT_EQ(caps.maxTexImageUnits, 32);
    EXPECT_EQ(caps.maxMRTs, 8);
    EXPECT_EQ(caps.gl.maxVertexUniformComponents, 4096);
    EXPECT_EQ(caps.shaderCaps, 50);
    // The same record is used again on purpose to be overwritten: the feedback level must drop
    // from 4 to 0 although the driver still reports 6 buffers, and 256 vectors must give 256 * 4 =
    // 1024 components.
    Detect(kGfxLevelES2, caps);
    EXPECT_EQ(caps.gl.maxVertexUniformComponents, 1024) << "four per vector on OpenGL ES 2.0";
    EXPECT_EQ(caps.gl.transformFeedbackLevel, 0);
    EXPECT_EQ(caps.shaderCaps, 30);
}

TEST_F(CapsDetectionGLESTest, ForceClampedKeepsWhatTheLevelGuarantees)
{
    // The same names are offered to each row, so differences between rows come from the options
    // and the level.
    m_Driver.extensions = {
        "GL_ARB_compute_shader",          "GL_ARB_shader_image_load_store", "GL_ARB_shader_storage_buffer_object",
        "GL_ARB_direct_state_access",     "GL_OES_vertex_array_object",     "GL_OES_texture_3D",
        "GL_EXT_texture_compression_s3tc"};
    m_Driver.ints[GL_MAJOR_VERSION] = 4;
    m_Driver.ints[GL_MINOR_VERSION] = 5;
    // Without options the extensions supply everything, even on ES 2.0. Clamped, compute
    // disappears on core 3.3 but stays on 4.3, where the level itself has it; direct state access
    // and DXT disappear on both.
    const struct
    {
        std::vector<const char*> options;
        GfxDeviceLevelGL level;
        bool compute, dsa, vao, texture3D, dxt;
    } cases[] = {
        {{}, kGfxLevelCore33, true, true, true, true, true},
        {{"-force-clamped"}, kGfxLevelCore33, false, false, true, true, false},
        {{"-force-clamped"}, kGfxLevelCore43, true, false, true, true, false},
        // Names tested even when extensions are ignored still count; with
        // no extensions at all nothing does.
        {{"-force-clamped"}, kGfxLevelES2, false, false, true, true, false},
        {{"-no-extensions"}, kGfxLevelES2, false, false, false, false, false},
        {{}, kGfxLevelES2, true, true, true, true, true},
    };
    for (const auto& c : cases)
    {
        // Starts over with just the program name, so an option from the previous row doesn't pile
        // up in this one.
        m_Arguments.assign(1, "test");
        m_Arguments.insert(m_Arguments.end(), c.options.begin(), c.options.end());
        // Has to follow the insert, which may move the vector's storage, and precede Detect, which
        // is expected to act on the options.
        SetupArgv(int(m_Arguments.size()), m_Arguments.data());
        GraphicsCaps caps;
        Detect(c.level, caps);
        const std::string label = std::to_string(c.level) + (c.options.empty() ? "" : c.options[0]);
        // Only the clamped option sets this flag; "-no-extensions" leaves it false. The empty
        // check comes first because options[0] doesn't exist in rows without options.
        EXPECT_EQ(caps.gl.extensionsIgnored, !c.options.empty() && std::string(c.options[0]) == "-force-clamped");
        EXPECT_EQ(caps.hasComputeShaders, c.compute) << label;
        EXPECT_EQ(caps.gl.hasDirectStateAccess, c.dsa) << label;
        EXPECT_EQ(caps.gl.hasVertexArrayObjects, c.vao) << label;
        EXPECT_EQ(caps.has3DTextures, c.texture3D) << label;
        EXPECT_EQ(caps.supportsTextureFormat[12], c.dxt) << label;
    }
}

TEST_F(CapsDetectionGLESTest, TextureFormatsFollowLevelAndExtensions)
{
    // Most formats come in pairs that differ in one condition. Format 45 needs ES 3, format 34
    // needs its extension on ES 2.0 or core 4.3, and format 9 is there on core but needs the
    // norm16 extension on ES 3. On ES 2.0 the float extension is enough for format 20, while
    // format 18 needs the rg extension as well.
    const struct
    {
        GfxDeviceLevelGL level;
        std::vector<std::string> extensions;
        int format;
        bool supported;
    } cases[] = {
        {kGfxLevelCore45, {}, 8, true},
        {kGfxLevelES3, {}, 8, false},
        {kGfxLevelES3, {}, 45, true},
        {kGfxLevelES2, {}, 45, false},
        {kGfxLevelES2, {"GL_OES_compressed_ETC1_RGB8_texture"}, 34, true},
        {kGfxLevelES2, {}, 34, false},
        {kGfxLevelCore33, {}, 34, false},
        {kGfxLevelCore43, {}, 34, true},
        {kGfxLevelES2, {"GL_OES_texture_float"}, 20, true},
        {kGfxLevelES2, {"GL_OES_texture_float"}, 18, false},
        {kGfxLevelES2, {"GL_OES_texture_float", "GL_EXT_texture_rg"}, 18, true},
        {kGfxLevelES3, {"GL_KHR_texture_compression_astc_ldr"}, 50, true},
        {kGfxLevelCore45, {}, 2, false},
        {kGfxLevelCore45, {}, 9, true},
        {kGfxLevelES3, {}, 9, false},
        {kGfxLevelES3, {"GL_EXT_texture_norm16"}, 9, true},
    };
    for (const auto& c : cases)
    {
        // Assigns the whole list, so a row with no names really runs without extensions.
        m_Driver.extensions = c.extensions;
        m_Driver.ints[GL_MAJOR_VERSION] = 4;
        m_Driver.ints[GL_MINOR_VERSION] = 5;
        GraphicsCaps caps;
        Detect(c.level, caps);
        EXPECT_EQ(caps.supportsTextureFormat[c.format], c.supported) << "level " << c.level << " format " << c.format;
    }
}

TEST_F(CapsDetectionGLESTest, SharedFlagsOfShadowsSRGBTimersTiledGPUsAndTheAPI)
{
    // The bools are filled by position, so a new column must be added at the same place in each
    // row. Shadows need either shadow samplers or depth textures: the PowerVR row has only the
    // former, the Mali row only the latter. The Vivante row expects skinning on ES 3 even with
    // zero feedback buffers reported.
    const struct
    {
        GfxDeviceLevelGL request;
        const char* renderer;
        std::vector<std::string> extensions;
        int feedbackBuffers;
        bool shadowSamplers, shadows, depthCube, srgbReadWrite, timers, tiled, hiddenSurface, skinning, es, core;
    } cases[] = {
        // A bare ES 2.0 Adreno: no depth textures, no shadow samplers, no
        // depth cube maps (Adreno), no timers, no feedback.
        {kGfxLevelES2, "Adreno 330", {}, 0, false, false, false, false, false, true, false, false, true, false},
        {kGfxLevelES2,
         "PowerVR SGX",
         {"GL_EXT_shadow_samplers", "GL_EXT_sRGB", "GL_EXT_disjoint_timer_query"},
         0,
         true,
         true,
         true,
         true,
         true,
         true,
         true,
         false,
         true,
         false},
        // Depth textures alone give shadows.
        {kGfxLevelES2,
         "Mali-400",
         {"GL_OES_depth_texture"},
         0,
         false,
         true,
         true,
         false,
         false,
         true,
         false,
         false,
         true,
         false},
        {kGfxLevelES3, "Vivante GC2000", {}, 0, true, true, true, true, false, true, false, true, true, false},
        {kGfxLevelCore32, "llvmpipe", {}, 4, true, true, true, true, false, false, false, true, false, true},
        {kGfxLevelCore45, "llvmpipe", {}, 4, true, true, true, true, true, false, false, true, false, true},
    };
    for (const auto& c : cases)
    {
        m_Driver.renderer = c.renderer;
        m_Driver.extensions = c.extensions;
        // Relies on the enum placing the ES levels up to this one before the core levels. The
        // string and the two integers must describe the same driver, and 4.5 leaves the core
        // requests unlowered.
        m_Driver.version = c.request <= kGfxLevelES31AEP ? "OpenGL ES 3.2" : "4.5";
        m_Driver.ints[GL_MAJOR_VERSION] = c.request <= kGfxLevelES31AEP ? 3 : 4;
        m_Driver.ints[GL_MINOR_VERSION] = c.request <= kGfxLevelES31AEP ? 2 : 5;
        m_Driver.ints[GL_MAX_TRANSFORM_FEEDBACK_BUFFERS] = c.feedbackBuffers;
        GraphicsCaps caps;
        const GfxDeviceLevelGL level = Detect(c.request, caps);
        const std::string label = std::string(c.renderer) + " at " + std::to_string(level);
        EXPECT_EQ(caps.hasShadowComparisonSamplers, c.shadowSamplers) << label;
        EXPECT_EQ(caps.hasShadows, c.shadows) << label;
        EXPECT_EQ(caps.hasNativeDepthCubemap, c.depthCube) << label;
        EXPECT_EQ(caps.hasSRGBReadWrite, c.srgbReadWrite) << label;
        EXPECT_EQ(caps.hasTimerQuery, c.timers) << label;
        // Wider than tiledFramebufferPath: Adreno and Vivante count as tiled here, although the
        // vendor test expects that path to be off for both.
        EXPECT_EQ(caps.hasTiledGPU, c.tiled) << label;
        EXPECT_EQ(caps.hasHiddenSurfaceRemovalGPU, c.hiddenSurface) << label;
        EXPECT_EQ(caps.hasGPUSkinning, c.skinning) << label;
        EXPECT_EQ(caps.usesOpenGLES, c.es) << label;
        EXPECT_EQ(caps.usesOpenGLCore, c.core) << label;
        EXPECT_TRUE(caps.hasMipMapGeneration && caps.hasBlendSquare) << label;
        // One constant for all rows, so the mask must not vary with level, renderer or extensions.
        EXPECT_EQ(caps.deviceFeatureMask, 134u) << label;
    }
}

// The device never inverts the projection for a render texture, so the
// engine must not flip what it reads back from one, nor negate its texel
// height, on any level.
TEST_F(CapsDetectionGLESTest, RenderTexturesAreNeverUpsideDown)
{
    // Two ES and two core levels, so both API families are covered at a low and a higher level.
    for (GfxDeviceLevelGL level : {kGfxLevelES2, kGfxLevelES3, kGfxLevelCore32, kGfxLevelCore45})
    {
        m_Driver.version = level <= kGfxLevelES31AEP ? "OpenGL ES 3.2" : "4.5";
        m_Driver.ints[GL_MAJOR_VERSION] = level <= kGfxLevelES31AEP ? 3 : 4;
        m_Driver.ints[GL_MINOR_VERSION] = level <= kGfxLevelES31AEP ? 2 : 5;
        GraphicsCaps caps;
        Detect(level, caps);
        EXPECT_TRUE(caps.usesBottomUpTexcoords) << "level " << level;
    }
}

TEST_F(CapsDetectionGLESTest, RandomWriteFormatsNeedComputeAndCoreAddsSix)
{
    // Formats appear only with compute: core 4.2 has none until the three extensions are named,
    // then gets the same twelve as 4.3. ES 3.1 has six, and core adds 8, 12, 13, 15, 16 and 18 to
    // them.
    const struct
    {
        GfxDeviceLevelGL request;
        std::vector<std::string> extensions;
        std::vector<int> formats;
    } cases[] = {
        {kGfxLevelCore42, {}, {}},
        {kGfxLevelCore43, {}, {0, 2, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {kGfxLevelCore42,
         {"GL_ARB_compute_shader", "GL_ARB_shader_image_load_store", "GL_ARB_shader_storage_buffer_object"},
         {0, 2, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {kGfxLevelES31, {}, {0, 2, 11, 14, 17, 19}},
        {kGfxLevelES3, {}, {}},
    };
    for (const auto& c : cases)
    {
        m_Driver.extensions = c.extensions;
        m_Driver.version = c.request <= kGfxLevelES31AEP ? "OpenGL ES 3.2" : "4.5";
        // The core 4.2 rows run on a driver reporting 4.5, and the request isn't raised to it;
        // otherwise the first row would gain compute from the level.
        m_Driver.ints[GL_MAJOR_VERSION] = c.request <= kGfxLevelES31AEP ? 3 : 4;
        m_Driver.ints[GL_MINOR_VERSION] = c.request <= kGfxLevelES31AEP ? 2 : 5;
        GraphicsCaps caps;
        Detect(c.request, caps);
        // Walks the whole array rather than the listed formats, so a format wrongly switched on
        // fails too: format 8 on ES 3.1 isn't in the list and must be false.
        for (int format = 0; format < kGraphicsCapsRenderTextureFormatCount; ++format)
        {
            const bool expected = std::find(c.formats.begin(), c.formats.end(), format) != c.formats.end();
            EXPECT_EQ(caps.supportsRandomWriteRenderTextureFormat[format], expected)
                << "level " << c.request << ", format " << format;
        }
    }
}

TEST_F(CapsDetectionGLESTest, TheDXTFlagFollowsTheS3TCNamesOnly)
{
    // The flag and the per-format entry are checked side by side because they can differ: either
    // s3tc name sets both, the dxt1 name sets the entry alone.
    const struct
    {
        std::vector<std::string> extensions;
        bool dxt, dxt1;
    } cases[] = {
        {{}, false, false},
        {{"GL_EXT_texture_compression_s3tc"}, true, true},
        {{"WEBGL_compressed_texture_s3tc"}, true, true},
        // A format's own extension supports the format, not the flag.
        {{"GL_EXT_texture_compression_dxt1"}, false, true},
    };
    for (const auto& c : cases)
    {
        m_Driver.extensions = c.extensions;
        GraphicsCaps caps;
        Detect(kGfxLevelCore45, caps);
        EXPECT_EQ(caps.hasDXTCompression, c.dxt) << c.extensions.size();
        EXPECT_EQ(caps.supportsTextureFormat[10], c.dxt1) << c.extensions.size();
    }
}
