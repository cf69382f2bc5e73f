/*
 * Checks how one GLSL text becomes a program, from the cut into stages through the level repairs
 * to the build and the messages of a failure. The two plain tests run tables of texts through the
 * split and the repair and need no GL context. The fixture tests make a device at a chosen level,
 * skip where there is no GL, and give the program back to that device at the end. The repair takes
 * its level from the global graphics caps, so tests steer it by writing there.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Tests/Support/LogCapture.h"

TEST(ShaderProgramGLES, SplitsOneTextIntoStages)
{
    // A block ends at the #endif that balances its opening line, so the nested #if A pair stays
    // inside the vertex text of the second row. In the unterminated rows the last #endif closes an
    // inner directive and the block stays open. Removed blocks leave line ends in the common text,
    // which is why four of them follow "common;".
    const struct
    {
        const char* text;
        bool ok;
        const char* vertex;
        const char* fragment;
        // Only presence is compared. The two line ends inside an empty block make no stage; the
        // third character that g adds does.
        bool geometry;
        // A part of the expected message; rows that succeed leave it empty and never use it.
        const char* error;
    } cases[] = {
        {"common;\n#ifdef VERTEX\nv;\n#endif\n#ifdef FRAGMENT\nf;\n#endif\n", true, "common;\n\n\n\nv;",
         "common;\n\n\n\nf;", false, ""},
        {"#ifdef VERTEX\n#if A\nv;\n#endif\nw;\n#endif\n#ifdef FRAGMENT\nf;\n#endif\n#ifdef GEOMETRY\ng;\n#endif\n",
         true, "#if A\nv;\n#endif\nw;", "f;", true, ""},
        // Two characters are no geometry stage.
        {"#ifdef VERTEX\nv\n#endif\n#ifdef GEOMETRY\n\n#endif\n", true, "v", "", false, ""},
        {"#ifdef VERTEX\nv\n#endif\n#ifdef GEOMETRY\ng\n#endif\n", true, "v", "", true, ""},
        {"#ifdef FRAGMENT\nf;\n#endif\n", false, "", "", false, "no \"VERTEX\" block"},
        {"#ifdef VERTEXES\nv;\n#endif\n", false, "", "", false, "no \"VERTEX\" block"},
        {"#ifdef VERTEX\nv;\n#ifdef FRAGMENT\nf;\n#endif\n", false, "", "", false, "unterminated \"VERTEX\""},
        {"#ifdef VERTEX\nv;\n#endif\n#ifdef FRAGMENT\n#if X\nf;\n#endif\n", false, "", "", false,
         "unterminated \"FRAGMENT\""},
        {"", false, "", "", false, "no \"VERTEX\" block"},
    };
    for (const auto& c : cases)
    {
        GLSLStagesGLES stages;
        std::string error;
        ASSERT_EQ(SplitGLSLStages(c.text, stages, error), c.ok) << c.text;
        if (!c.ok)
        {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(stages.vertex, c.vertex);
        EXPECT_EQ(stages.fragment, c.fragment);
        EXPECT_EQ(!stages.geometry.empty(), c.geometry) << c.text;
    }
}

TEST(ShaderProgramGLES, RepairsFitTheLevel)
{
    // A copy, because the loop overwrites the level and two capabilities in the global caps, which
    // later tests read too.
    const GraphicsCapsGL saved = GetGraphicsCaps().gl;
    const struct
    {
        GfxDeviceLevelGL level;
        // The second flag picks the default precision an ES2 fragment text gets, highp or mediump.
        bool vertexFetch, highp;
        const char* vertex;
        const char* fragment;
        bool ok;
        const char* vertexOut;
        // The precision line goes below the leading directives, indented ones included, since GLSL
        // wants #extension ahead of other code. A text with its own precision gets no second one.
        // Null means the fragment is not compared.
        const char* fragmentOut;
    } cases[] = {
        {kGfxLevelES2, true, true, "v", "#extension A : enable\n  #define B 1\nvoid main(){}", true, "#version 100\nv",
         "#version 100\n#extension A : enable\n  #define B 1\nprecision highp float;\nvoid main(){}"},
        {kGfxLevelES2, true, false, "v", "f", true, "#version 100\nv", "#version 100\nprecision mediump float;\nf"},
        {kGfxLevelES2, true, true, "v", "precision mediump float;\nf", true, "#version 100\nv",
         "#version 100\nprecision mediump float;\nf"},
        {kGfxLevelES3, true, true, "#version 300 es\nv", "#version 300 es\nf", true, "#version 300 es\nv",
         "#version 300 es\nf"},
        {kGfxLevelCore45, true, true, "v", "f", true, "v", "f"},
        // Even a comment that names it counts.
        {kGfxLevelES2, false, true, "// tex2D here\nv", "f", false, "", ""},
        {kGfxLevelES2, false, true, "texture2D(s, uv)", "f", false, "", ""},
        {kGfxLevelES2, true, true, "// tex2D here\nv", "f", true, "#version 100\n// tex2D here\nv", nullptr},
    };
    for (const auto& c : cases)
    {
        // Written before the call, as the repair has no parameter for the level.
        GraphicsCapsGL& gl = GetGraphicsCaps().gl;
        gl.apiLevel = c.level;
        gl.hasVertexTextureFetch = c.vertexFetch;
        gl.hasHighpFragment = c.highp;
        GLSLStagesGLES stages;
        stages.vertex = c.vertex;
        stages.fragment = c.fragment;
        std::string error;
        ASSERT_EQ(RepairGLSLStagesForLevel(stages, error), c.ok) << c.vertex;
        if (!c.ok)
        {
            EXPECT_EQ(error, "GLES20: vprog textures are used, but not supported.\n");
            continue;
        }
        EXPECT_EQ(stages.vertex, c.vertexOut);
        if (c.fragmentOut)
        {
            EXPECT_EQ(stages.fragment, c.fragmentOut);
        }
    }
    GetGraphicsCaps().gl = saved;
}

namespace
{
// The common part starts with #version, which must lead both stages. The vertex stage reads every
// input, because a linker may drop an unread one and glGetAttribLocation would then answer -1.
const char kTangentProgram[] =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\nin vec4 in_TEXCOORD0;\nin vec4 in_TEXCOORD1;\nin vec4 _glesTANGENT;\n"
    "out vec4 c;\n"
    "void main() { c = in_TEXCOORD0 + in_TEXCOORD1 + _glesTANGENT; gl_Position = _glesVertex; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n"
    "#endif\n";
} // namespace

using ShaderProgramGLESTest = DeviceGLESTest;

TEST_F(ShaderProgramGLESTest, TheTangentTakesTheFirstFreeSlotAfterTheTextureCoordinates)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    ChannelAssigns channels;
    GpuProgramParameters params;
    GLShaderProgram* program = CreateGLShaderProgram(kTangentProgram, "Tangent", channels, params);
    ASSERT_TRUE(program->IsSupported());
    // Target slots count one above attribute locations: the tangent at location 5 is slot 6, and
    // the second texture coordinate at location 4 is slot 5.
    EXPECT_EQ(channels.GetSourceForTarget(VertexInputSlot(6)), kShaderChannelTangent);
    EXPECT_EQ(channels.GetSourceForTarget(VertexInputSlot(4)), kShaderChannelTexCoord0);
    EXPECT_EQ(channels.GetSourceForTarget(VertexInputSlot(5)), kShaderChannelTexCoord1);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    EXPECT_EQ(gl.glGetAttribLocation(program->program, "_glesTANGENT"), 5);
    EXPECT_EQ(gl.glGetAttribLocation(program->program, "in_TEXCOORD1"), 4);
    // Comes last, because the location queries need the linked program alive.
    m_Device->DestroyGpuProgram(program);
}

TEST_F(ShaderProgramGLESTest, ABrokenShaderPrintsItsSourceStageAndDriverLog)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    // Only the fragment stage is wrong, through an undeclared name, so the report has to single
    // out that stage.
    const char broken[] =
        "#version 150\r\n#ifdef VERTEX\r\nin vec4 _glesVertex;\r\nvoid main() { gl_Position = _glesVertex; }\r\n"
        "#endif\r\n#ifdef FRAGMENT\r\nout vec4 o;\r\nvoid main() { o = undefinedThing; }\r\n#endif\r\n";
    ChannelAssigns channels;
    GpuProgramParameters params;
    LogCapture log;
    // The report is printed during creation, so the capture starts before the call and is read
    // right after it.
    testing::internal::CaptureStdout();
    GLShaderProgram* program = CreateGLShaderProgram(broken, "Broken", channels, params);
    const std::string console = testing::internal::GetCapturedStdout();
    // A failed build still returns an object, unsupported and not null, which therefore has to be
    // destroyed as well.
    EXPECT_FALSE(program->IsSupported());
    // The two positions are starting points for later searches: the source is sought from the
    // headline on, the driver's log from the stage on.
    const size_t failed = console.find("-------- Shader compilation failed\n");
    const size_t stage = console.find("-------- failed compiling:\nfragment evaluation shader\n");
    ASSERT_NE(failed, std::string::npos) << console;
    ASSERT_NE(stage, std::string::npos) << console;
    // Each source line once, no empty lines from the CR LF ends.
    EXPECT_NE(console.find("\nout vec4 o;\nvoid main() { o = undefinedThing; }\n", failed), std::string::npos)
        << console;
    EXPECT_EQ(console.find("\n\n", failed), std::string::npos) << console;
    EXPECT_EQ(console.find('\r'), std::string::npos);
    // The driver's own words follow the stage.
    EXPECT_NE(console.find("undefinedThing", stage), std::string::npos) << console;
    EXPECT_NE(console.find("Note: Creation of internal variant of shader 'Broken' failed.\n"), std::string::npos);
    m_Device->DestroyGpuProgram(program);
}

TEST_F(ShaderProgramGLESTest, TextsWithoutTheirBlocksGiveUnsupportedProgramsWithTheirMessage)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelES2), nullptr);
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"void main() {}\n", "no \"VERTEX\" block"},
        {"#ifdef VERTEX\nvoid main() {}\n", "unterminated \"VERTEX\" block"},
    };
    for (const auto& c : cases)
    {
        // New for each row, so that a message logged for one text cannot satisfy the check of the
        // next.
        ChannelAssigns channels;
        GpuProgramParameters params;
        LogCapture log;
        testing::internal::CaptureStdout();
        GLShaderProgram* program = CreateGLShaderProgram(c.text, nullptr, channels, params);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(program->IsSupported());
        // The cause is sought in the log, the note with the shader's name on standard output.
        EXPECT_TRUE(log.Contains(c.message)) << c.text;
        EXPECT_NE(console.find("shader '<unknown>' failed"), std::string::npos);
        m_Device->DestroyGpuProgram(program);
    }
    // A vertex stage that samples where the device cannot.
    GetGraphicsCaps().gl.hasVertexTextureFetch = false;
    ChannelAssigns channels;
    GpuProgramParameters params;
    LogCapture log;
    testing::internal::CaptureStdout();
    // The word tex2D stands only in a comment and the rest is plain ES2 code, so the refusal comes
    // from the text search and not from the driver.
    GLShaderProgram* program = CreateGLShaderProgram(
        "#ifdef VERTEX\n// tex2D\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
        "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n",
        "Fetch", channels, params);
    // Ends the capture and drops its text; the message is looked for in the log.
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(program->IsSupported());
    EXPECT_TRUE(log.Contains("GLES20: vprog textures are used, but not supported."));
    m_Device->DestroyGpuProgram(program);
}
