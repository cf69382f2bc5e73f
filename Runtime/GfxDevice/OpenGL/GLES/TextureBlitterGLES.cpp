/*
 * Draws a region of a texture into the bound target with a small program built from strings for
 * the context's GL level. Create builds the program, the triangle's buffers and the fixed-function
 * states once, and remembers a failure. Blit turns the region into a UV offset and scale, sets the
 * viewport to the destination and leaves the drawing to Draw. Draw replaces the device's program,
 * blend, depth, stencil and raster state and does not put them back; Blit restores just viewport
 * and scissor. Release must run while the context is alive.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/TextureBlitterGLES.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxStateDescriptors.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"

#include <cstdio>
#include <vector>

namespace
{
// The shader bodies are written once in these macro names; the two sets map them to the old
// attribute/varying syntax and to the in/out one.
const char* kDefinesES2 = "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
                          "#define DECLARE_FRAG_COLOR\n#define FRAG_COLOR gl_FragColor\n"
                          "#define SAMPLE_TEXTURE_2D texture2D\n";
const char* kDefines = "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
                       "#define DECLARE_FRAG_COLOR out vec4 fragColor;\n#define FRAG_COLOR fragColor\n"
                       "#define SAMPLE_TEXTURE_2D texture\n";
// Chosen per channel without a branch: step gives 0 below 0.00313, which takes the straight part,
// and 1 from there on, which takes the curve. 0.002 becomes 0.002 * 12.92 = 0.026, and 0.5 becomes
// about 0.735.
const char* kLinearToSRGB = "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - "
                            "vec3(0.055), step(vec3(0.003130), c));\n}\n";

const char* VersionLine(int level)
{
    if (level == kGfxLevelES2)
        return "";
    // Relies on the ES levels from ES3 to ES31AEP being consecutive in the enum; every level
    // outside that range, apart from ES2, gets the desktop version.
    return level >= kGfxLevelES3 && level <= kGfxLevelES31AEP ? "#version 300 es" : "#version 150";
}

const char* Defines(int level)
{
    return level == kGfxLevelES2 ? kDefinesES2 : kDefines;
}

std::string Format(const char* format, const char* a, const char* b, const char* c = "", const char* d = "")
{
    // The first pass only measures. The buffer has one more char for the terminator, which the
    // returned string leaves out. Arguments the format does not use are ignored, so two or four
    // both work.
    const int length = std::snprintf(nullptr, 0, format, a, b, c, d);
    std::vector<char> text(size_t(length) + 1);
    std::snprintf(text.data(), text.size(), format, a, b, c, d);
    return std::string(text.data(), size_t(length));
}

// Compiles one stage; 0 (reported) when it fails.
GLuint CompileStage(GLFunctionsGLES& gl, GLenum type, const std::string& source)
{
    GLuint shader = gl.glCreateShader(type);
    const char* text = source.c_str();
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    return CheckShaderCompiledGLES(gl, shader) ? shader : 0;
}
} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string BlitterGLES::VertexSource(int level)
{
    // The version line comes first because GLSL allows nothing but blanks and comments before it.
    // The vertex carries its position in xy and its UV in zw.
    return Format("%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
                  "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                  "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n",
                  VersionLine(level), Defines(level));
}

std::string BlitterGLES::FragmentSource(int level, int outputKind, int conversion)
{
    const bool srgb = conversion == kBlitterConversionLinearToSRGB;
    const bool opaque = outputKind == kBlitterOutputOpaque;
    // Alpha is never encoded: it is passed through or replaced by 1.
    const char* output = srgb ? (opaque ? "vec4(LinearToSRGB(c.rgb), 1.0)" : "vec4(LinearToSRGB(c.rgb), c.a)")
                              : (opaque ? "vec4(c.rgb, 1.0)" : "c");
    return Format("%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\nDECLARE_FRAG_COLOR\n"
                  "uniform sampler2D tex;\n%svoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n"
                  "    FRAG_COLOR = %s;\n}\n",
                  VersionLine(level), Defines(level), srgb ? kLinearToSRGB : "", output);
}
#pragma GCC diagnostic pop

BlitterUVGLES BlitterGLES::RegionUV(int sourceWidth, int sourceHeight, int x, int y, int width, int height)
{
    // An empty source would divide by zero; it gets the whole 0..1 range instead. Otherwise region
    // 64,0 64x64 of a 128 x 64 source gives offset (0.5, 0) and scale (0.5, 1).
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return {0, 0, 1, 1};
    const float w = float(sourceWidth), h = float(sourceHeight);
    return {float(x) / w, float(y) / h, float(width) / w, float(height) / h};
}

// Makes no GL calls, so the program and buffers are given back by Release alone.
BlitterGLES::~BlitterGLES() = default;

bool BlitterGLES::Create(GfxDeviceGLES& device, int outputKind, int conversion)
{
    // An existing program is kept even if another output kind or conversion is asked for; changing
    // them takes a Release first.
    if (m_Program != 0)
        return true;
    if (m_Failed)
        return false;
    GLFunctionsGLES& gl = device.GetFunctions();
    const int level = gl.GetLevel();
    GLuint vertex = CompileStage(gl, GL_VERTEX_SHADER, VertexSource(level));
    GLuint fragment = CompileStage(gl, GL_FRAGMENT_SHADER, FragmentSource(level, outputKind, conversion));
    GLuint program = 0;
    if (vertex != 0 && fragment != 0)
    {
        program = gl.glCreateProgram();
        gl.glAttachShader(program, vertex);
        gl.glAttachShader(program, fragment);
        // Must come before the link, which is when the location takes effect. Draw feeds the
        // vertices to attribute 0.
        gl.glBindAttribLocation(program, 0, "vertex");
        gl.glLinkProgram(program);
        // A program that did not link would draw nothing, or garbage.
        if (!CheckProgramLinkedGLES(gl, program))
            program = 0;
    }
    // A linked program no longer needs its shaders. This also frees the stage that compiled when
    // the other one did not.
    if (vertex != 0)
        gl.DeleteShader(vertex);
    if (fragment != 0)
        gl.DeleteShader(fragment);
    if (program == 0 || program == GLuint(-1))
    {
        printf_console("GL: the texture blit program failed to build; texture blits draw nothing\n");
        m_Failed = true;
        return false;
    }
    m_Program = program;
    m_TexLocation = gl.glGetUniformLocation(program, "tex");
    m_UVLocation = gl.glGetUniformLocation(program, "uvOffsetAndScale");

    // One triangle over the viewport, its UVs 0..1 across it.
    static const float kVertices[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
    static const uint16_t kIndices[3] = {0, 1, 2};
    gl.glGenBuffers(1, &m_VertexBuffer);
    gl.BindVertexBuffer(m_VertexBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    gl.glGenBuffers(1, &m_IndexBuffer);
    gl.BindElementBuffer(m_IndexBuffer);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    gl.BindElementBuffer(0);

    // No depth test or write; stencil off (masks 255, always, keep); every
    // channel written unblended; no culling or bias.
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 0;
    m_Depth = device.CreateDepthState(depth);
    m_Stencil = device.CreateStencilState(GfxStencilState());
    m_Blend = device.CreateBlendState(GfxBlendState());
    GfxRasterState raster;
    raster.cullMode = 0;
    m_Raster = device.CreateRasterState(raster);
    return true;
}

bool BlitterGLES::Draw(GfxDeviceGLES& device, TextureID texture, const BlitterUVGLES& uv)
{
    if (m_Program == 0)
    {
        ErrorString("GL: texture blit skipped: the blit program did not build");
        return false;
    }
    GLFunctionsGLES& gl = device.GetFunctions();
    // A render target change may still be waiting; without this the triangle could land in the
    // previous target.
    device.GetFramebuffers().BindPending();
    // The device forgets its program; ours is bound below.
    device.SetShadersThreadable(nullptr, nullptr, nullptr);
    gl.BindProgram(m_Program, false);
    gl.SetVertexAttrib(0, m_VertexBuffer, kGLVertexAttribFloat, 4, 0, 0, 0);
    gl.BindElementBuffer(m_IndexBuffer);
    const GLTextureRecord* record = FindTextureRecordGLES(texture);
    gl.SetActiveTextureUnit(0);
    // An unknown texture id binds name 0; the triangle is still drawn and the result is still
    // true.
    gl.BindTexture(record ? record->name : 0, kTexDim2D);
    // A sampler object left on unit 0 would override the texture's own filter and wrap settings.
    if (GetGraphicsCaps().gl.hasSamplerObjects)
        gl.BindSampler(0, 0);
    gl.glUniform1i(m_TexLocation, 0);
    const float values[4] = {uv.offsetU, uv.offsetV, uv.scaleU, uv.scaleV};
    gl.glUniform4fv(m_UVLocation, 1, values);
    device.SetBlendState(m_Blend);
    device.SetDepthState(m_Depth);
    device.SetStencilState(m_Stencil, 0);
    device.SetRasterState(m_Raster);
    gl.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    gl.BindElementBuffer(0);
    return true;
}

bool BlitterGLES::Blit(GfxDeviceGLES& device, int sourceWidth, int sourceHeight, TextureID texture, int x, int y,
                       int width, int height, int destX, int destY, int destWidth, int destHeight)
{
    const BlitterUVGLES uv = RegionUV(sourceWidth, sourceHeight, x, y, width, height);
    // Read before anything is changed, and put back even when Draw refuses.
    const bool scissor = device.IsScissorEnabled();
    const RectT<int> scissorRect = device.GetScissorRect();
    const RectT<int> viewport = device.GetViewport();
    device.SetViewport(RectT<int>(destX, destY, destWidth, destHeight));
    // The caller's scissor could cut into the destination. Setting the rectangle again below also
    // turns the test back on, so that happens only if it was on.
    device.DisableScissor();
    const bool drawn = Draw(device, texture, uv);
    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
    return drawn;
}

void BlitterGLES::Release(GLFunctionsGLES& gl)
{
    if (m_Program != 0)
        gl.DeleteProgram(m_Program);
    gl.DeleteBuffer(m_VertexBuffer);
    gl.DeleteBuffer(m_IndexBuffer);
    // Also clears the failure mark, so Create may try again, and drops the state pointers.
    Forget();
}
