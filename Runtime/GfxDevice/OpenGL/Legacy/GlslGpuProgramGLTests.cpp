/*
 * Builds real GLSL programs on a live legacy context and checks which parameters they report, how
 * failed builds end and which values are sent to GL. Sends are counted by swapping two of GLEW's
 * function pointers for wrappers that count and then forward to the saved originals, so GL still
 * receives each value. The counts live in one global that the fixture resets and fills once the
 * entry points are loaded; its teardown puts the pointers back before the base class tears down.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/LegacyContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/GlslGpuProgramGL.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Tests/Support/LogCapture.h"

#include <cstring>
#include <string>
#include <vector>

namespace glsl_program_gl_tests
{
// Shared by the two wrappers and the tests, and global because a plain GL function pointer can
// carry no state of its own.
struct UploadCounts
{
    int vector4 = 0;
    int integer1 = 0;
    GLint lastInteger = 0;
    PFNGLUNIFORM4FVARBPROC vector4Entry = nullptr;
    PFNGLUNIFORM1IVARBPROC integer1Entry = nullptr;
};
UploadCounts gUploads;

// Forwards through the saved pointer: glUniform4fvARB is GLEW's macro for the very pointer that
// now leads here, so calling it would recurse without end. The signature and GLAPIENTRY must match
// the pointer type, or the stack could be corrupted where the conventions differ.
void GLAPIENTRY CountUniform4fv(GLint location, GLsizei count, const GLfloat* values)
{
    ++gUploads.vector4;
    gUploads.vector4Entry(location, count, values);
}
void GLAPIENTRY CountUniform1iv(GLint location, GLsizei count, const GLint* values)
{
    ++gUploads.integer1;
    // Keeps only the first integer, which is enough for the scalar _Mode.
    gUploads.lastInteger = values[0];
    gUploads.integer1Entry(location, count, values);
}

class GlslProgramGLTest : public ContextGLTest
{
protected:
    void SetUp() override
    {
        ContextGLTest::SetUp();
        if (!WGLIsAvailableForTests())
            return;
        ASSERT_NO_FATAL_FAILURE(StartLegacyContextGL(GetGraphicsCaps()));
        // The wrappers go in after StartLegacyContextGL, which loads GLEW's pointers. The
        // originals are saved before they are replaced, otherwise each wrapper would forward to
        // itself.
        gUploads = UploadCounts();
        gUploads.vector4Entry = __glewUniform4fvARB;
        gUploads.integer1Entry = __glewUniform1ivARB;
        __glewUniform4fvARB = &CountUniform4fv;
        __glewUniform1ivARB = &CountUniform1iv;
    }
    void TearDown() override
    {
        // The saved pointer is null until a SetUp has got as far as installing the wrappers;
        // writing it back then would leave GLEW with null entries.
        if (gUploads.vector4Entry != nullptr)
        {
            __glewUniform4fvARB = gUploads.vector4Entry;
            __glewUniform1ivARB = gUploads.integer1Entry;
        }
        ContextGLTest::TearDown();
    }
    GpuProgramParameters parameters;
    ChannelAssigns channels;
};

// _Big has 120 elements, over the limit of 99, and is indexed by a vertex attribute, so the GLSL
// compiler cannot tell which elements go unused and drop them. The other uniforms add a vector, an
// integer, a matrix and two kinds of sampler.
const char kArrayProgram[] = "#version 120\n"
                             "#ifdef VERTEX\n"
                             "attribute vec4 _glesVertex;\n"
                             "uniform vec4 _Big[120];\n"
                             "uniform mediump vec4 _Tint;\n"
                             "uniform int _Mode;\n"
                             "uniform mat4 _Object2World;\n"
                             "void main() {\n"
                             "  gl_Position = gl_ModelViewProjectionMatrix * (_Object2World * gl_Vertex) +\n"
                             "                _Big[int(_glesVertex.x)] + _Tint * float(_Mode);\n"
                             "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                             "}\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "uniform sampler2D _MainTex;\n"
                             "uniform samplerCube _Cube;\n"
                             "void main() { gl_FragColor = texture2D(_MainTex, gl_TexCoord[0].xy) +\n"
                             "                             textureCube(_Cube, gl_TexCoord[0].xyz); }\n"
                             "#endif\n";

TEST_F(GlslProgramGLTest, LargeArraysAreCutToNinetyNineElements)
{
    SKIP_WITHOUT_GL();
    LogCapture log;
    GlslGpuProgramGL program(kArrayProgram, parameters, channels);
    ASSERT_TRUE(program.IsSupported());
    EXPECT_TRUE(log.Contains("GLSL: array sizes larger than 99 not supported"));
    parameters.MakeReady();
    // Array elements become parameters of their own, named by the base name and the index without
    // brackets. Keeping 99 elements leaves 0 to 98, so 98 is the last one found and _Big99 the
    // first one missing; 9 and 10 cover the step from one digit to two.
    for (int element : {0, 9, 10, 98})
    {
        const std::string name = "_Big" + std::to_string(element);
        EXPECT_NE(parameters.FindParam(ShaderLang::FastPropertyName(name.c_str())), nullptr) << name;
    }
    EXPECT_EQ(parameters.FindParam(ShaderLang::FastPropertyName("_Big99")), nullptr);
    EXPECT_EQ(parameters.FindParam(ShaderLang::FastPropertyName("_Big")), nullptr);
    EXPECT_NE(parameters.FindParam(ShaderLang::FastPropertyName("_Tint")), nullptr);
    const auto& textures = parameters.GetTextureParams();
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(program.GetTextureParameterCount(), 2);
    // The built-in inputs bind their fixed slots; the engine-named one its
    // generic attribute only when its name is a channel's.
    EXPECT_EQ(channels.GetSourceForTarget(kVertexInputVertex), kShaderChannelVertex);
    EXPECT_EQ(channels.GetSourceForTarget(kVertexInputTexCoord0), kShaderChannelTexCoord0);
}

TEST_F(GlslProgramGLTest, FailedCompileIsLoggedAndMarksTheProgramNotSupported)
{
    SKIP_WITHOUT_GL();
    // In turn: an undeclared name in the vertex stage, an integer assigned to a vec4 in the
    // fragment stage, a function declared but never defined, which compiles and fails only at the
    // link, and an empty source, which has no message to look for.
    const struct
    {
        const char* source;
        const char* message;
    } cases[] = {
        {"#ifdef VERTEX\nvoid main() { gl_Position = undefined_thing; }\n#endif\n"
         "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n",
         "GLSL shader load error (stage 1 shader "},
        {"#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
         "#ifdef FRAGMENT\nvoid main() { gl_FragColor = 1; }\n#endif\n",
         "GLSL shader load error (stage 2 shader "},
        {"#ifdef VERTEX\nvoid helper();\nvoid main() { helper(); gl_Position = vec4(0.0); }\n#endif\n"
         "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n",
         "GLSL program load error (program "},
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        // Made anew for each case, so a message or parameter left by an earlier case cannot
        // satisfy or spoil this one's checks.
        LogCapture log;
        GpuProgramParameters params;
        ChannelAssigns bindings;
        GlslGpuProgramGL program(c.source, params, bindings);
        EXPECT_FALSE(program.IsSupported()) << c.source;
        // A failed link deletes the program; a failed stage only its shader.
        if (c.message == nullptr || std::strstr(c.message, "program") != nullptr)
        {
            // Reached by the link case, whose message contains "program", and by the empty source;
            // the two stage messages say only "shader".
            EXPECT_EQ(program.GetProgramName(), 0u) << c.source;
        }
        if (c.message)
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.source;
        }
        EXPECT_TRUE(params.GetValueParams().empty());
    }
}

TEST_F(GlslProgramGLTest, ValuesGoOutOnceWithFilteringAndIntegersAreTruncated)
{
    SKIP_WITHOUT_GL();
    GlslGpuProgramGL program(kArrayProgram, parameters, channels);
    ASSERT_TRUE(program.IsSupported());
    parameters.MakeReady();
    const auto& values = parameters.GetValueParams();
    // Positions are looked up by name because GL does not fix the order of active uniforms. A name
    // not found leaves -1, which the asserts must catch, since in the stream it would read as the
    // end mark.
    int tint = -1, mode = -1;
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (values[i].name == ShaderLang::FastPropertyName("_Tint"))
            tint = int(i);
        if (values[i].name == ShaderLang::FastPropertyName("_Mode"))
            mode = int(i);
    }
    ASSERT_GE(tint, 0);
    ASSERT_GE(mode, 0);
    std::vector<uint8_t> stream;
    // Appends raw bytes without padding. The finished stream is 4 + 16 + 4 + 16 + 4 = 44 bytes:
    // index and four floats twice, then the end mark.
    auto put = [&stream](const void* data, size_t bytes)
    {
        const uint8_t* b = static_cast<const uint8_t*>(data);
        stream.insert(stream.end(), b, b + bytes);
    };
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // An integer parameter still takes four floats in the stream. -1.7 tells truncation from the
    // alternatives: it gives -1, where rounding or flooring would give -2.
    const float modeValue[4] = {-1.7f, 0, 0, 0};
    const int32_t end = -1;
    put(&tint, 4);
    put(colour, 16);
    put(&mode, 4);
    put(modeValue, 16);
    put(&end, 4);
    // ApplyValues sends to whichever program is bound, so this one has to be current first.
    glUseProgramObjectARB(program.GetProgramName());
    // Unfiltered first: the cache stays empty, so the filtered pass sends once.
    for (bool filter : {false, true})
    {
        gUploads.vector4 = 0;
        gUploads.integer1 = 0;
        // The same stream goes out twice. Unfiltered, both calls send, which makes 2 of each kind;
        // filtered, the first call fills the cache and the second finds equal values, which makes
        // 1. Either way the returned position is just past the end mark.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(program.ApplyValues(parameters, stream.data(), filter), stream.data() + stream.size());
        EXPECT_EQ(gUploads.vector4, filter ? 1 : 2) << filter;
        EXPECT_EQ(gUploads.integer1, filter ? 1 : 2) << filter;
        EXPECT_EQ(gUploads.lastInteger, -1);
    }
    // A stream naming a parameter the program does not have stops there.
    const int32_t bad[2] = {int32_t(values.size()) + 5, -1};
    EXPECT_EQ(program.ApplyValues(parameters, reinterpret_cast<const uint8_t*>(bad), false), nullptr);
}
} // namespace glsl_program_gl_tests
