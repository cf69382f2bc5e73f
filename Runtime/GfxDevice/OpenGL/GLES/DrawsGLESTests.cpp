#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cstring>
#include <vector>

namespace
{
const char kLitTexturedGLSL[] = R"(#version 150
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform vec4 _LightDir;
out vec2 uv;
out float light;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
    light = max(dot(_glesNormal, _LightDir.xyz), 0.0);
}
#endif
#ifdef FRAGMENT
in vec2 uv;
in float light;
out vec4 color;
uniform sampler2D _MainTex;
void main()
{
    color = texture(_MainTex, uv) * light;
}
#endif
)";

struct Vertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// Appends a parameter's entry to a value stream: its index and 16 bytes.
void WriteVector(std::vector<uint8_t>& stream, int32_t index, const float (&value)[4])
{
    const size_t at = stream.size();
    stream.resize(at + 20);
    std::memcpy(&stream[at], &index, 4);
    std::memcpy(&stream[at + 4], value, 16);
}
void WriteInt(std::vector<uint8_t>& stream, int32_t value)
{
    const size_t at = stream.size();
    stream.resize(at + 4);
    std::memcpy(&stream[at], &value, 4);
}

int gUniform4Calls;
PFNGLUNIFORM4FVPROC gDriverUniform4fv;
void APIENTRY CountingUniform4fv(GLint location, GLsizei count, const GLfloat* value)
{
    ++gUniform4Calls;
    gDriverUniform4fv(location, count, value);
}

class DrawsGLESTest : public DeviceGLESTest
{
protected:
    // The lit, textured quad over the whole 32 x 32 target, read back.
    std::vector<uint8_t> DrawQuad(bool twice = false)
    {
        GfxDeviceGLES& device = *m_Device;
        const TextureID texture = 77;
        const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        device.UploadTexture2D(texture, kTexDim2D, texels, sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
        device.SetTextureParams(texture, kTexDim2D, 0, 1, 0, 0.0f, false, 0, 0);

        CreateGpuProgramOutput output;
        output.name = "LitTextured";
        GpuProgram* program = device.CreateGpuProgram(kShaderGpuProgramGLCore32, kLitTexturedGLSL, output);
        EXPECT_TRUE(program && program->IsSupported());
        GpuProgramParameters& params = *output.parameters;
        EXPECT_GE(params.GetPerDrawMatrix(kShaderPerDrawMatrixMVP).index, 0);

        const Vertex vertices[4] = {{{-1, -1, 0}, {0, 0, 1}, {0, 0}},
                                    {{1, -1, 0}, {0, 0, 1}, {1, 0}},
                                    {{1, 1, 0}, {0, 0, 1}, {1, 1}},
                                    {{-1, 1, 0}, {0, 0, 1}, {0, 1}}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        GfxBuffer* vb = device.CreateVertexBuffer();
        GfxBuffer* ib = device.CreateIndexBuffer();
        device.UpdateBuffer(vb, 0, 0, sizeof(vertices), vertices, 0);
        device.UpdateBuffer(ib, 0, 0, sizeof(indices), indices, 0);
        ChannelLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelTexCoord0] = {0, 24, kChannelFormatFloat, 2};

        std::vector<uint8_t> stream;
        int32_t lightIndex = -1;
        const auto& values = params.GetValueParams();
        for (size_t i = 0; i < values.size(); ++i)
            if (std::strcmp(values[i].name.GetName(), "_LightDir") == 0)
                lightIndex = int32_t(i);
        EXPECT_GE(lightIndex, 0);
        WriteVector(stream, lightIndex, {0.0f, 0.0f, 0.5f, 0.0f});
        WriteInt(stream, -1);
        WriteInt(stream, 1);
        const GfxTextureBinding binding = {0, 0, texture};
        const size_t at = stream.size();
        stream.resize(at + sizeof(binding));
        std::memcpy(&stream[at], &binding, sizeof(binding));
        WriteInt(stream, -1);

        GpuProgram* programs[kGfxStageCount] = {};
        const GpuProgramParameters* paramList[kGfxStageCount] = {};
        const uint8_t* buffers[kGfxStageCount] = {};
        programs[kGfxStageVertex] = program;
        paramList[kGfxStageVertex] = &params;
        buffers[kGfxStageVertex] = stream.data();

        device.SetViewport(RectT<int>(0, 0, 32, 32));
        device.SetWorldMatrix(Matrix4x4f::identity);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetProjectionMatrix(Matrix4x4f::identity);
        GfxRasterState noCull;
        noCull.cullMode = 0;
        device.SetRasterState(device.CreateRasterState(noCull));
        device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        GLFunctionsGLES& gl = device.GetFunctions();
        gDriverUniform4fv = gl.glUniform4fv;
        gl.glUniform4fv = &CountingUniform4fv;
        gUniform4Calls = 0;
        for (int pass = 0; pass < (twice ? 2 : 1); ++pass)
        {
            device.SetShadersThreadable(programs, paramList, buffers);
            VertexStreamSource source;
            source.buffer = vb;
            source.stride = sizeof(Vertex);
            DrawBuffersRange range;
            range.indexCount = 6;
            range.vertexCount = 4;
            device.DrawBuffers(ib, &source, 1, &range, 1, device.GetVertexDeclaration(layout), *output.channelAssigns);
        }
        m_Uniform4Calls = gUniform4Calls;
        gl.glUniform4fv = gDriverUniform4fv;
        std::vector<uint8_t> pixels(32 * 32 * 4);
        EXPECT_TRUE(device.CaptureScreenshot(0, 0, 32, 32, pixels.data()));
        EXPECT_EQ(device.GetFrameStats().counters.drawPrimitives, twice ? 4 : 2);

        device.DeleteBuffer(vb);
        device.DeleteBuffer(ib);
        device.DestroyGpuProgram(program);
        QUELT_DELETE(output.parameters, kMemShader);
        QUELT_DELETE(output.channelAssigns, kMemShader);
        device.DeleteTexture(texture);
        return pixels;
    }
    int m_Uniform4Calls = 0;
};

void ExpectPixel(const std::vector<uint8_t>& pixels, int x, int y, int r, int g, int b, const char* label)
{
    const uint8_t* p = &pixels[size_t(y * 32 + x) * 4];
    EXPECT_NEAR(p[0], r, 1) << label << " at " << x << "," << y;
    EXPECT_NEAR(p[1], g, 1) << label << " at " << x << "," << y;
    EXPECT_NEAR(p[2], b, 1) << label << " at " << x << "," << y;
}
} // namespace

TEST_F(DrawsGLESTest, ALitTexturedQuadGivesTheExpectedPixels)
{
    SKIP_WITHOUT_GL();
    for (bool directStateAccess : {true, false})
    {
        ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
        ASSERT_TRUE(GetGraphicsCaps().gl.hasDirectStateAccess);
        GetGraphicsCaps().gl.hasDirectStateAccess = directStateAccess;
        const char* label = directStateAccess ? "direct state access" : "bind path";
        const std::vector<uint8_t> pixels = DrawQuad();
        // Texels at half light: red, green below; blue, white above.
        ExpectPixel(pixels, 8, 8, 128, 0, 0, label);
        ExpectPixel(pixels, 24, 8, 0, 128, 0, label);
        ExpectPixel(pixels, 8, 24, 0, 0, 128, label);
        ExpectPixel(pixels, 24, 24, 128, 128, 128, label);
        DestroyDevice();
    }
}

TEST_F(DrawsGLESTest, AnEqualVectorIsSentOnce)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    DrawQuad(true);
    EXPECT_EQ(m_Uniform4Calls, 1);
}
