#include "Runtime/GfxDevice/OpenGL/GLES/ProgramReflectionGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// A program's active uniforms as a driver lists them; locations from 100
// up, one per element.
struct FakeUniform
{
    // Arrays must be spelled with a trailing [0], the way GL lists them; Declare relies on it.
    std::string name;
    GLint size;
    GLenum type;
};
std::vector<FakeUniform> gUniforms;
// Holds each listed name and, for arrays, each element's name as well.
std::map<std::string, GLint> gLocations;

// Any query other than the uniform count answers 0.
void APIENTRY GetProgramiv(GLuint, GLenum name, GLint* value)
{
    *value = name == GL_ACTIVE_UNIFORMS ? GLint(gUniforms.size()) : 0;
}
void APIENTRY GetActiveUniform(GLuint, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type,
                               GLchar* name)
{
    const FakeUniform& u = gUniforms[index];
    std::strncpy(name, u.name.c_str(), size_t(bufSize));
    *length = GLsizei(u.name.size());
    *size = u.size;
    *type = u.type;
}
GLint APIENTRY GetUniformLocation(GLuint, const GLchar* name)
{
    // An unknown name gives -1, as GL does.
    auto found = gLocations.find(name);
    return found == gLocations.end() ? -1 : found->second;
}
void APIENTRY Uniform1i(GLint, GLint) {}

// Replaces both tables, so a test can call it once per case without leftovers from the case
// before.
void Declare(std::vector<FakeUniform> uniforms)
{
    gUniforms = std::move(uniforms);
    gLocations.clear();
    GLint next = 100;
    for (const FakeUniform& u : gUniforms)
    {
        gLocations[u.name] = next;
        if (u.size > 1)
        {
            // Cuts the [0] to form element names: weights[0] with size 4 at 100 gives weights[0]
            // to weights[3] the locations 100 to 103.
            const std::string base = u.name.substr(0, u.name.size() - 3);
            for (GLint i = 0; i < u.size; ++i)
                gLocations[base + "[" + std::to_string(i) + "]"] = next + i;
        }
        // Moves on by the element count, so the uniform after an array of four at 100 starts at
        // 104.
        next += u.size;
    }
}

class ProgramReflectionGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the entry points that reflection calls without uniform blocks are filled in.
        m_Functions.glGetProgramiv = &GetProgramiv;
        m_Functions.glGetActiveUniform = &GetActiveUniform;
        m_Functions.glGetUniformLocation = &GetUniformLocation;
        m_Functions.glUniform1i = &Uniform1i;
        m_Previous = gCurrentGLFunctions;
        gCurrentGLFunctions = &m_Functions;
        m_Saved = GetGraphicsCaps().gl;
        // Switches off the block path, whose functions have no replacement here. The capabilities
        // are saved first so that TearDown can restore them.
        GetGraphicsCaps().gl.hasUniformBuffers = false;
        m_Program.program = 1;
    }
    void TearDown() override
    {
        m_Program.program = 0;
        GetGraphicsCaps().gl = m_Saved;
        // The pointer refers to a member of the fixture and has to be put back before the fixture
        // is destroyed.
        gCurrentGLFunctions = m_Previous;
    }
    // Collects into a set, so a name recorded twice counts once.
    std::set<std::string> ValueNames(const GpuProgramParameters& params)
    {
        std::set<std::string> names;
        for (const auto& p : params.GetValueParams())
            names.insert(p.name.GetName());
        return names;
    }

    GLFunctionsGLES m_Functions;
    GLFunctionsGLES* m_Previous = nullptr;
    GraphicsCapsGL m_Saved;
    GLShaderProgram m_Program;
};
} // namespace

TEST_F(ProgramReflectionGLESTest, ArraysGiveTheirBaseAndEveryElement)
{
    // A size of 4 gives the base and four elements, so five names. 99 is the largest size taken
    // whole, with 100 names; 150 is cut to 99, so it gives the same 100 names plus an error.
    const struct
    {
        GLint size;
        size_t params;
        bool error;
    } cases[] = {{4, 5, false}, {99, 100, false}, {150, 100, true}};
    for (const auto& c : cases)
    {
        Declare({{"weights[0]", c.size, GL_FLOAT_VEC4}});
        GpuProgramParameters params;
        LogCapture log;
        ReflectProgramGLES(m_Program, params);
        params.MakeReady();
        const std::set<std::string> names = ValueNames(params);
        EXPECT_EQ(names.size(), c.params) << c.size;
        EXPECT_TRUE(names.count("weights"));
        EXPECT_TRUE(names.count("weights0"));
        // Element 98 exists only when the declared size reaches 99, which separates the first case
        // from the other two.
        EXPECT_TRUE(names.count("weights98") == (c.size > 98));
        EXPECT_FALSE(names.count("weights99"));
        EXPECT_EQ(log.Contains("GLSL: array sizes larger than 99 not supported"), c.error) << c.size;
        for (const auto& p : params.GetValueParams())
        {
            if (std::strcmp(p.name.GetName(), "weights3") == 0)
            {
                EXPECT_EQ(p.index, 103) << "element 3 at the location of weights[3]";
            }
        }
    }
}

TEST_F(ProgramReflectionGLESTest, NamesBecomeTheEnginesOwn)
{
    // Each entry has size 1, so locations follow the order of the list: the first is 100 and the
    // light, fifth in line, is 104. Inserting an entry shifts the numbers expected below.
    Declare({{"gl_ModelViewProjectionMatrix", 1, GL_FLOAT_MAT4},
             {"hlslcc_zcmp_ShadowMapTexture", 1, GL_SAMPLER_2D_SHADOW},
             {"_MainTex", 1, GL_SAMPLER_2D},
             {"gl_DepthRange.near", 1, GL_FLOAT},
             {"_glesLightSource[2].position", 1, GL_FLOAT_VEC4},
             {"_Color", 1, GL_FLOAT_VEC4},
             {"_Rotation", 1, GL_FLOAT_MAT3}});
    GpuProgramParameters params;
    ReflectProgramGLES(m_Program, params);
    params.MakeReady();
    // The matrix is looked up through its per-draw slot, which shows that the translated name was
    // recognised as a built-in.
    EXPECT_EQ(params.GetPerDrawMatrix(kShaderPerDrawMatrixMVP).index, 100);
    std::set<std::string> textures;
    for (const auto& t : params.GetTextureParams())
        textures.insert(t.name.GetName());
    // The shadow sampler is expected without its hlslcc_zcmp prefix, the plain sampler unchanged.
    EXPECT_EQ(textures, (std::set<std::string>{"_ShadowMapTexture", "_MainTex"}));
    const std::set<std::string> names = ValueNames(params);
    EXPECT_FALSE(names.count("gl_DepthRange.near")) << "GL's own names are skipped";
    const auto* light = params.FindParam(ShaderLang::FastPropertyName("glstate_light2_position"));
    ASSERT_NE(light, nullptr) << "a light of GL's becomes the engine's built-in";
    EXPECT_EQ(light->index, 104);
    EXPECT_TRUE(names.count("_Color"));
    EXPECT_TRUE(names.count("_Rotation"));
    EXPECT_STREQ(GetEngineNameOfGLBuiltinGLES("_glesLightModel.ambient"), "glstate_lightmodel_ambient");
    // A gl_ prefix alone earns no engine name; the name has to be in the table.
    EXPECT_EQ(GetEngineNameOfGLBuiltinGLES("gl_Color"), nullptr);
}
