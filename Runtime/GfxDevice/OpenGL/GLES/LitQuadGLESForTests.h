/*
 * The constructor uploads the texture and geometry, builds the program, packs the shader values
 * into a byte stream and sets the fixed device state. Draw then only hands over pointers to what
 * was prepared, so nothing it points at may change or move in between. Callers ask IsReady before
 * drawing, and the destructor gives everything back to the same device.
 */
#pragma once
// A lit, textured quad over the whole target through a GLES device, for the
// draw tests and the draw benchmark: its program, mesh, texture and value
// stream, made once and drawn as often as asked.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cstring>
#include <vector>

// Holds the device by reference and releases its resources through it, so the device must outlive
// the quad.
struct LitQuadGLES
{
    // One source serves both stages, chosen by the VERTEX and FRAGMENT macros. The text starts
    // right after the opening parenthesis because #version must come before anything else in GLSL.
    static constexpr const char* kSource = R"(#version 150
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
    // A fixed id, so two quads alive on one device would share and overwrite the same texture.
    static constexpr TextureID kTexture = 77;

    GfxDeviceGLES& device;
    CreateGpuProgramOutput output;
    GpuProgram* program = nullptr;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    ChannelLayout layout;
    std::vector<uint8_t> stream;
    int32_t lightIndex = -1;
    GpuProgram* programs[kGfxStageCount] = {};
    const GpuProgramParameters* params[kGfxStageCount] = {};
    const uint8_t* buffers[kGfxStageCount] = {};

    // With identity matrices the positions are already clip coordinates: an extent of 1 fills the
    // viewport, 0.5 covers the middle half in each direction, a quarter of the area.
    explicit LitQuadGLES(GfxDeviceGLES& d, float extent = 1.0f) : device(d)
    {
        // Red, green below; blue, white above.
        const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        device.UploadTexture2D(kTexture, kTexDim2D, texels, sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
        device.SetTextureParams(kTexture, kTexDim2D, 0, 1, 0, 0.0f, false, 0, 0);
        output.name = "LitTextured";
        program = device.CreateGpuProgram(kShaderGpuProgramGLCore32, kSource, output);
        const float e = extent;
        const Vertex vertices[4] = {{{-e, -e, 0}, {0, 0, 1}, {0, 0}},
                                    {{e, -e, 0}, {0, 0, 1}, {1, 0}},
                                    {{e, e, 0}, {0, 0, 1}, {1, 1}},
                                    {{-e, e, 0}, {0, 0, 1}, {0, 1}}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        vertexBuffer = device.CreateVertexBuffer();
        indexBuffer = device.CreateIndexBuffer();
        device.UpdateBuffer(vertexBuffer, 0, 0, sizeof(vertices), vertices, 0);
        device.UpdateBuffer(indexBuffer, 0, 0, sizeof(indices), indices, 0);
        std::memset(&layout, 0, sizeof(layout));
        // The offsets follow Vertex: 12 bytes of position, 12 of normal, then the UV at 24, for a
        // stride of 32. A change to Vertex must be repeated here.
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelTexCoord0] = {0, 24, kChannelFormatFloat, 2};

        // The place of a value in the parameter list is not known beforehand, so it is found by
        // name. It stays -1 if the program has no such value.
        const auto& values = output.parameters->GetValueParams();
        for (size_t i = 0; i < values.size(); ++i)
            if (std::strcmp(values[i].name.GetName(), "_LightDir") == 0)
                lightIndex = int32_t(i);
        // The normal is (0, 0, 1), so the dot product is 0.5 and each texel comes out at half
        // brightness.
        const float light[4] = {0.0f, 0.0f, 0.5f, 0.0f};
        // The order is fixed: value index, its 16 bytes, -1, 1, one texture binding, -1, which is
        // 32 bytes plus the binding. The device gets a bare pointer with no length, so the layout
        // alone tells it where to stop.
        Write(&lightIndex, 4);
        Write(light, 16);
        WriteInt(-1);
        WriteInt(1);
        const GfxTextureBinding binding = {0, 0, kTexture};
        Write(&binding, sizeof(binding));
        WriteInt(-1);
        programs[kGfxStageVertex] = program;
        params[kGfxStageVertex] = output.parameters;
        // Taken after the last write, since growing the vector may move its storage and leave the
        // pointer dangling.
        buffers[kGfxStageVertex] = stream.data();

        device.SetViewport(RectT<int>(0, 0, 32, 32));
        device.SetWorldMatrix(Matrix4x4f::identity);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetProjectionMatrix(Matrix4x4f::identity);
        GfxRasterState noCull;
        noCull.cullMode = 0;
        device.SetRasterState(device.CreateRasterState(noCull));
    }
    ~LitQuadGLES()
    {
        device.DeleteBuffer(vertexBuffer);
        device.DeleteBuffer(indexBuffer);
        device.DestroyGpuProgram(program);
        QUELT_DELETE(output.parameters, kMemShader);
        QUELT_DELETE(output.channelAssigns, kMemShader);
        device.DeleteTexture(kTexture);
    }
    bool IsReady() const { return program != nullptr && program->IsSupported() && lightIndex >= 0; }

    // Without setShaders it draws with the program and values as they are.
    void Draw(bool setShaders = true)
    {
        // The first draw must set the shaders. Later ones may leave it out as long as nothing else
        // has set a program on the device since.
        if (setShaders)
            device.SetShadersThreadable(programs, params, buffers);
        VertexStreamSource source;
        source.buffer = vertexBuffer;
        source.stride = sizeof(Vertex);
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        device.DrawBuffers(indexBuffer, &source, 1, &range, 1, device.GetVertexDeclaration(layout),
                           *output.channelAssigns);
    }

private:
    void Write(const void* data, size_t size)
    {
        // The old size is the write position, so it is read before the resize. Values are copied
        // as bytes because the stream does not align them.
        const size_t at = stream.size();
        stream.resize(at + size);
        std::memcpy(&stream[at], data, size);
    }
    void WriteInt(int32_t value) { Write(&value, 4); }
};
