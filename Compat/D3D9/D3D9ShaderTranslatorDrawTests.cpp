// The translated programs drawn through the Direct3D 11 layer (vkd3d on the
// software Vulkan device): the builder's lit and blit programs over a quad
// into a float target, each pixel against the value computed here; and the
// lit shader's caster against its vertex program in depth, translated and
// as the builder's own shader model 5 programs.
#include "Compat/D3D11/D3D11.h"
#include "Compat/D3D9/D3D9ShaderTranslator.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"
#include "Tools/DxbcAssembler/ShaderModel3Assembler.h"
#include "Tools/DxbcAssembler/ShaderModel3Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr UINT kSide = 4;

struct Vec3
{
    float x, y, z;
};

Vec3 Sub(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Normalized(Vec3 v)
{
    const float length = std::sqrt(Dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

// A 4 x 4 matrix by rows, as the registers hold it.
struct Rows
{
    float m[4][4];
    Vec3 Point(Vec3 p) const
    {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
    Vec3 Direction(Vec3 p) const
    {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
    }
};

// The quad's object-space normal, away from the rotation's axis.
constexpr Vec3 kNormal = {0.6f, 0.0f, -0.8f};

// The vertex colours of the quad's left and right edges.
constexpr float kLeftColor[4] = {1.0f, 0.5f, 0.0f, 0.5f};
constexpr float kRightColor[4] = {0.0f, 0.5f, 1.0f, 1.0f};

// A register file of the translation's constant buffer layout.
struct RegisterFile
{
    float vectors[kD3D9ConstantBufferVectors][4] = {};
    void Set(int reg, const float value[4]) { std::memcpy(vectors[reg], value, 16); }
    void Set(int reg, const Rows& rows) { std::memcpy(vectors[reg], rows.m, 64); }
    void SetInteger(int reg, int32_t x)
    {
        const int32_t value[4] = {x, 0, 0, 0};
        std::memcpy(vectors[kD3D9IntegerConstantBase + reg], value, 16);
    }
};

class D3D9TranslatedDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                     &m_Device, nullptr, &m_Context)))
            GTEST_SKIP() << "no Vulkan device";
        D3D11_TEXTURE2D_DESC desc{
            kSide, kSide, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET,
            0,     0};
        ASSERT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &m_Target), S_OK);
        ASSERT_EQ(m_Device->CreateRenderTargetView(m_Target, nullptr, &m_Rtv), S_OK);
        const D3D11_VIEWPORT viewport{0, 0, float(kSide), float(kSide), 0, 1};
        m_Context->RSSetViewports(1, &viewport);
        D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
        ID3D11RasterizerState* noCulling = nullptr;
        ASSERT_EQ(m_Device->CreateRasterizerState(&raster, &noCulling), S_OK);
        m_Context->RSSetState(Keep(noCulling));
        m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
        const float clear[4] = {0, 0, 0, 0};
        m_Context->ClearRenderTargetView(m_Rtv, clear);
    }
    void TearDown() override
    {
        if (m_Context != nullptr)
            m_Context->ClearState();
        for (IUnknown* object : m_Objects)
            object->Release();
        for (IUnknown* object :
             {static_cast<IUnknown*>(m_Rtv), static_cast<IUnknown*>(m_Target), static_cast<IUnknown*>(m_Context)})
            if (object != nullptr)
                object->Release();
        if (m_Device != nullptr)
        {
            EXPECT_EQ(m_Device->Release(), 0u);
        }
    }
    template <typename T> T* Keep(T* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object);
        return object;
    }
    static std::vector<uint8_t> Translate(const char* source)
    {
        std::vector<uint32_t> tokens;
        std::vector<uint8_t> dxbc;
        std::string error;
        EXPECT_TRUE(AssembleShaderModel3("draw", source, &tokens, &error)) << error;
        EXPECT_TRUE(D3D9TranslateShaderModel3(tokens.data(), tokens.size(), dxbc, error)) << error;
        return dxbc;
    }
    ID3D11Buffer* Constants(const RegisterFile& file)
    {
        D3D11_BUFFER_DESC desc{sizeof(file.vectors), D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA init{file.vectors, 0, 0};
        ID3D11Buffer* buffer = nullptr;
        EXPECT_EQ(m_Device->CreateBuffer(&desc, &init, &buffer), S_OK);
        return Keep(buffer);
    }
    // The programs bound with their register files, the vertices (position,
    // normal, texture coordinate) of a quad over the target and a 1 x 1
    // texture of `texel` at t0/s0.
    void Draw(const char* vertexSource, const char* pixelSource, const RegisterFile& vertexFile,
              const RegisterFile& pixelFile, const float texel[4])
    {
        const std::vector<uint8_t> vs = Translate(vertexSource), ps = Translate(pixelSource);
        ID3D11VertexShader* vertex = nullptr;
        ID3D11PixelShader* pixel = nullptr;
        ASSERT_EQ(m_Device->CreateVertexShader(vs.data(), vs.size(), nullptr, &vertex), S_OK)
            << TakeD3D11DebugLogForTests();
        ASSERT_EQ(m_Device->CreatePixelShader(ps.data(), ps.size(), nullptr, &pixel), S_OK)
            << TakeD3D11DebugLogForTests();
        m_Context->VSSetShader(Keep(vertex), nullptr, 0);
        m_Context->PSSetShader(Keep(pixel), nullptr, 0);
        // The inputs the vertex program declares, from one vertex of a
        // position, a normal, a texture coordinate and a colour.
        const D3D11_INPUT_ELEMENT_DESC all[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        const char* const declarations[] = {"dcl_position v", "dcl_normal v", "dcl_texcoord0 v", "dcl_color0 v"};
        std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
        for (int i = 0; i < 4; ++i)
            if (std::strstr(vertexSource, declarations[i]) != nullptr)
                elements.push_back(all[i]);
        ID3D11InputLayout* layout = nullptr;
        ASSERT_EQ(m_Device->CreateInputLayout(elements.data(), UINT(elements.size()), vs.data(), vs.size(), &layout),
                  S_OK)
            << TakeD3D11DebugLogForTests();
        m_Context->IASetInputLayout(Keep(layout));
        // Corners from the top left; the colour from the vertex's column.
        std::vector<float> quad;
        for (int corner = 0; corner < 4; ++corner)
        {
            const float x = corner % 2 == 0 ? -1.0f : 1.0f, y = corner < 2 ? 1.0f : -1.0f;
            const float* colour = corner % 2 == 0 ? kLeftColor : kRightColor;
            const float vertex[] = {
                x,         y,         0.5f,      kNormal.x, kNormal.y, kNormal.z, 0.5f + 0.25f * x, 0.5f - 0.25f * y,
                colour[0], colour[1], colour[2], colour[3]};
            quad.insert(quad.end(), vertex, vertex + 12);
        }
        D3D11_BUFFER_DESC desc{UINT(quad.size() * 4), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA init{quad.data(), 0, 0};
        ID3D11Buffer* vertices = nullptr;
        ASSERT_EQ(m_Device->CreateBuffer(&desc, &init, &vertices), S_OK);
        const UINT stride = 48, offset = 0;
        m_Context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
        Keep(vertices);
        ID3D11Buffer* vertexConstants = Constants(vertexFile);
        ID3D11Buffer* pixelConstants = Constants(pixelFile);
        m_Context->VSSetConstantBuffers(kD3D9ConstantBufferSlot, 1, &vertexConstants);
        m_Context->PSSetConstantBuffers(kD3D9ConstantBufferSlot, 1, &pixelConstants);
        D3D11_TEXTURE2D_DESC textureDesc{
            1, 1, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, {1, 0}, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE,
            0, 0};
        const D3D11_SUBRESOURCE_DATA texelData{texel, 16, 0};
        ID3D11Texture2D* texture = nullptr;
        ASSERT_EQ(m_Device->CreateTexture2D(&textureDesc, &texelData, &texture), S_OK);
        ID3D11ShaderResourceView* srv = nullptr;
        ASSERT_EQ(m_Device->CreateShaderResourceView(Keep(texture), nullptr, &srv), S_OK);
        D3D11_SAMPLER_DESC point{};
        point.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
        point.AddressU = point.AddressV = point.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        point.MaxLOD = D3D11_FLOAT32_MAX;
        ID3D11SamplerState* sampler = nullptr;
        ASSERT_EQ(m_Device->CreateSamplerState(&point, &sampler), S_OK);
        m_Context->PSSetShaderResources(0, 1, &srv);
        m_Context->PSSetSamplers(0, 1, &sampler);
        Keep(srv);
        Keep(sampler);
        m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        m_Context->Draw(4, 0);
    }
    // The target's pixels, four floats each, rows from the top.
    std::vector<float> Pixels()
    {
        D3D11_TEXTURE2D_DESC desc;
        m_Target->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        EXPECT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
        std::vector<float> out;
        if (staging == nullptr)
            return out;
        m_Context->CopyResource(staging, m_Target);
        D3D11_MAPPED_SUBRESOURCE mapped;
        EXPECT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        for (UINT row = 0; row < kSide && mapped.pData != nullptr; ++row)
        {
            const float* line =
                reinterpret_cast<const float*>(static_cast<const uint8_t*>(mapped.pData) + row * mapped.RowPitch);
            out.insert(out.end(), line, line + 4 * kSide);
        }
        m_Context->Unmap(staging, 0);
        staging->Release();
        return out;
    }
    // A pixel's centre in clip space.
    static float ClipX(UINT x) { return (x + 0.5f) / kSide * 2.0f - 1.0f; }
    static float ClipY(UINT y) { return 1.0f - (y + 0.5f) / kSide * 2.0f; }

    ID3D11Device* m_Device = nullptr;
    ID3D11DeviceContext* m_Context = nullptr;
    ID3D11Texture2D* m_Target = nullptr;
    ID3D11RenderTargetView* m_Rtv = nullptr;
    std::vector<IUnknown*> m_Objects;
};

// The model-view-projection: a scale and a shift in x, so that a wrong row
// order moves the quad off the target; the object-to-world: a rotation
// about z with a shift, not symmetric, so that a normal through the wrong
// rows turns the other way.
Rows Mvp()
{
    return {{{0.5f, 0, 0, 0.5f}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

Rows ObjectToWorld()
{
    const float c = 0.8f, s = 0.6f;
    return {{{c, -s, 0, 1.0f}, {s, c, 0, -0.5f}, {0, 0, 1, 2.0f}, {0, 0, 0, 1}}};
}

// The lit shader's base pass: the quad's normal through the rotation, lit
// by a directional light, tinted by the texel and colour; the quad covers
// the right half of the target.
TEST_F(D3D9TranslatedDrawTest, TheLitBasePassLightsTheQuadAsComputedHere)
{
    RegisterFile vertex, pixel;
    vertex.Set(0, Mvp());
    vertex.Set(4, ObjectToWorld());
    const float color[4] = {0.9f, 0.8f, 0.5f, 0.75f}, light[4] = {0.3f, -0.4f, -1.0f, 0.0f},
                lightColor[4] = {1.0f, 0.5f, 0.25f, 1.0f}, ambient[4] = {0.1f, 0.2f, 0.3f, 1.0f},
                texel[4] = {0.5f, 1.0f, 0.75f, 0.5f};
    pixel.Set(0, color);
    pixel.Set(1, light);
    pixel.Set(2, lightColor);
    pixel.Set(3, ambient);
    Draw(kShaderModel3LitVertexProgram, kShaderModel3LitBasePixelProgram, vertex, pixel, texel);
    const Vec3 normal = Normalized(ObjectToWorld().Direction(kNormal));
    const float lit = std::max(0.0f, Dot(normal, Normalized({light[0], light[1], light[2]})));
    const std::vector<float> pixels = Pixels();
    ASSERT_EQ(pixels.size(), 4u * kSide * kSide);
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            const bool inside = ClipX(x) > 0.0f;
            for (int c = 0; c < 4; ++c)
            {
                const float expected = !inside ? 0.0f
                                       : c < 3 ? texel[c] * color[c] * (lightColor[c] * lit + ambient[c])
                                               : texel[3] * color[3];
                EXPECT_NEAR(pixels[(y * kSide + x) * 4 + c], expected, 1e-4f) << x << ", " << y << " channel " << c;
            }
        }
}

// The add pass for a point light: the world position of each pixel through
// _LightMatrix0 gives the attenuation, zero past the range; the direction to
// the light changes over the quad.
TEST_F(D3D9TranslatedDrawTest, TheLitAddPassAttenuatesAPointLightAsComputedHere)
{
    RegisterFile vertex, pixel;
    const Rows identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    vertex.Set(0, identity);
    vertex.Set(4, ObjectToWorld());
    const float color[4] = {1.0f, 0.5f, 0.8f, 1.0f}, light[4] = {1.2f, -0.3f, 2.0f, 1.0f},
                lightColor[4] = {0.9f, 0.7f, 1.0f, 1.0f}, texel[4] = {1.0f, 1.0f, 0.5f, 1.0f};
    // Light space: centred on the light, a range of 1.2.
    const float k = 1.0f / 1.2f;
    const Rows lightMatrix = {
        {{k, 0, 0, -k * light[0]}, {0, k, 0, -k * light[1]}, {0, 0, k, -k * light[2]}, {0, 0, 0, 1}}};
    pixel.Set(0, color);
    pixel.Set(1, light);
    pixel.Set(2, lightColor);
    pixel.Set(3, lightMatrix);
    Draw(kShaderModel3LitVertexProgram, kShaderModel3LitAddPixelProgram, vertex, pixel, texel);
    const Vec3 normal = Normalized(ObjectToWorld().Direction(kNormal));
    const std::vector<float> pixels = Pixels();
    ASSERT_EQ(pixels.size(), 4u * kSide * kSide);
    int lit = 0, dark = 0;
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            const Vec3 world = ObjectToWorld().Point({ClipX(x), ClipY(y), 0.5f});
            const Vec3 inLight = lightMatrix.Point(world);
            const float q = Dot(inLight, inLight);
            const float attenuation = q < 1.0f ? 1.0f / (1.0f + 25.0f * q) : 0.0f;
            const Vec3 toLight = Normalized(Sub({light[0], light[1], light[2]}, world));
            const float shade = std::max(0.0f, Dot(normal, toLight)) * attenuation;
            (shade > 0.0f ? lit : dark) += 1;
            for (int c = 0; c < 4; ++c)
            {
                const float expected = c < 3 ? texel[c] * color[c] * lightColor[c] * shade : 0.0f;
                EXPECT_NEAR(pixels[(y * kSide + x) * 4 + c], expected, 1e-4f) << x << ", " << y << " channel " << c;
            }
        }
    // The range cuts through the quad.
    EXPECT_GT(lit, 0);
    EXPECT_GT(dark, 0);
}

// The blit copy: the texel through the sampler at s0, the quad through the
// matrix rows, the left half untouched.
TEST_F(D3D9TranslatedDrawTest, TheBlitCopyWritesItsTexelWhereTheMatrixPutsTheQuad)
{
    RegisterFile vertex, pixel;
    vertex.Set(0, Mvp());
    const float texel[4] = {0.25f, 0.5f, 1.0f, 0.125f};
    Draw(kShaderModel3MvpTexcoordVertexProgram, kShaderModel3BlitPixelProgram, vertex, pixel, texel);
    const std::vector<float> pixels = Pixels();
    ASSERT_EQ(pixels.size(), 4u * kSide * kSide);
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(pixels[(y * kSide + x) * 4 + c], ClipX(x) > 0.0f ? texel[c] : 0.0f) << x << ", " << y;
}
// The textured, vertex-coloured programs: the colour interpolated across
// the quad (COLOR 0 placed by usage through both stages), tinted by _Color
// in c4 for the sprites, times the texel; for text the colour with the
// texel's alpha.
TEST_F(D3D9TranslatedDrawTest, TheVertexColouredTexturedProgramsTintTheTexelAsComputedHere)
{
    const struct
    {
        const char* vertex;
        const char* pixel;
        bool tinted, text;
    } cases[] = {
        {kShaderModel3ColorTexcoordVertexProgram, kShaderModel3ColorTexturePixelProgram, false, false},
        {kShaderModel3TintedColorTexcoordVertexProgram, kShaderModel3ColorTexturePixelProgram, true, false},
        {kShaderModel3ColorTexcoordVertexProgram, kShaderModel3TextPixelProgram, false, true},
    };
    const float tint[4] = {0.5f, 1.0f, 0.25f, 0.75f}, texel[4] = {0.75f, 0.5f, 1.0f, 0.25f};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.tinted ? "tinted" : "plain") + (c.text ? " text" : ""));
        RegisterFile vertex, pixel;
        vertex.Set(0, Mvp());
        vertex.Set(4, tint);
        const float clear[4] = {0, 0, 0, 0};
        m_Context->ClearRenderTargetView(m_Rtv, clear);
        Draw(c.vertex, c.pixel, vertex, pixel, texel);
        const std::vector<float> pixels = Pixels();
        ASSERT_EQ(pixels.size(), 4u * kSide * kSide);
        for (UINT y = 0; y < kSide; ++y)
            for (UINT x = 0; x < kSide; ++x)
            {
                // The quad's own x at this pixel: the matrix halves and shifts it.
                const float t = ((ClipX(x) - 0.5f) / 0.5f + 1.0f) / 2.0f;
                for (int k = 0; k < 4; ++k)
                {
                    float colour = kLeftColor[k] + (kRightColor[k] - kLeftColor[k]) * t;
                    colour *= c.tinted ? tint[k] : 1.0f;
                    const float expected = ClipX(x) < 0.0f ? 0.0f
                                           : c.text        ? (k < 3 ? colour : colour * texel[3])
                                                           : colour * texel[k];
                    EXPECT_NEAR(pixels[(y * kSide + x) * 4 + k], expected, 1e-4f) << x << ", " << y << " channel " << k;
                }
            }
    }
}
// A rep block runs as often as its integer register's x says, read from the
// integer part of the buffer or from the program's defi, and a break_ge
// leaves it early.
TEST_F(D3D9TranslatedDrawTest, RepBlocksCountTheirIntegerRegister)
{
    const char* const repeated = R"(ps_3_0
def c1, 0, 0, 0, 0
mov r0, c1
rep i2
add r0, r0, c0
break_ge r0.x, c3.x
endrep
mov oC0, r0
)";
    const char* const defined = R"(ps_3_0
def c1, 0, 0, 0, 0
defi i2, 5, 0, 0, 0
mov r0, c1
rep i2
add r0, r0, c0
endrep
mov oC0, r0
)";
    const float step[4] = {0.125f, 0.25f, 0.0625f, 0.1f}, never[4] = {100.0f, 0, 0, 0}, early[4] = {0.25f, 0, 0, 0};
    const struct
    {
        const char* program;
        int count;
        const float* stop;
        float times;
    } cases[] = {{repeated, 3, never, 3}, {repeated, 0, never, 0}, {repeated, 6, early, 2}, {defined, 1, never, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + " times " + std::to_string(c.times));
        RegisterFile vertex, pixel;
        vertex.Set(0, Mvp());
        pixel.Set(0, step);
        pixel.Set(3, c.stop);
        pixel.SetInteger(2, c.count);
        const float texel[4] = {0, 0, 0, 0};
        Draw(kShaderModel3MvpTexcoordVertexProgram, c.program, vertex, pixel, texel);
        const std::vector<float> pixels = Pixels();
        ASSERT_EQ(pixels.size(), 4u * kSide * kSide);
        // A pixel the quad covers.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(pixels[(kSide - 1) * 4 + k], step[k] * c.times, 1e-5f) << k;
    }
}
} // namespace

// A deferred camera draws its forward-only objects' depth with the lit
// shader's caster pass (no bias), and their forward passes then test
// LessEqual against it: the caster's clip position must be the lit vertex
// program's bit for bit, or the objects get holes. The lit program writes a
// tilted quad's depth in perspective over a larger target; the caster then
// draws it again with an equal depth test and must reach every pixel, in
// shader model 3 (translated) and in shader model 5 (the builder's DXBC).
TEST_F(D3D9TranslatedDrawTest, TheCasterWithoutBiasMeetsTheLitVertexProgramsDepthExactly)
{
    constexpr UINT kLarge = 64;
    D3D11_TEXTURE2D_DESC colourDesc{
        kLarge, kLarge, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET,
        0,      0};
    ID3D11Texture2D* colour = nullptr;
    ASSERT_EQ(m_Device->CreateTexture2D(&colourDesc, nullptr, &colour), S_OK);
    ID3D11RenderTargetView* rtv = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTargetView(Keep(colour), nullptr, &rtv), S_OK);
    D3D11_TEXTURE2D_DESC depthDesc = colourDesc;
    depthDesc.Format = DXGI_FORMAT_D32_FLOAT;
    depthDesc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    ID3D11Texture2D* depth = nullptr;
    ASSERT_EQ(m_Device->CreateTexture2D(&depthDesc, nullptr, &depth), S_OK);
    ID3D11DepthStencilView* dsv = nullptr;
    ASSERT_EQ(m_Device->CreateDepthStencilView(Keep(depth), nullptr, &dsv), S_OK);
    Keep(rtv);
    Keep(dsv);
    D3D11_DEPTH_STENCIL_DESC write{};
    write.DepthEnable = TRUE;
    write.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    write.DepthFunc = D3D11_COMPARISON_LESS;
    D3D11_DEPTH_STENCIL_DESC equal = write;
    equal.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
    equal.DepthFunc = D3D11_COMPARISON_EQUAL;
    ID3D11DepthStencilState *writing = nullptr, *testing = nullptr;
    ASSERT_EQ(m_Device->CreateDepthStencilState(&write, &writing), S_OK);
    ASSERT_EQ(m_Device->CreateDepthStencilState(&equal, &testing), S_OK);
    Keep(writing);
    Keep(testing);
    const D3D11_VIEWPORT viewport{0, 0, float(kLarge), float(kLarge), 0, 1};
    m_Context->RSSetViewports(1, &viewport);
    m_Context->OMSetRenderTargets(1, &rtv, dsv);

    // A perspective with every entry set; an object-to-world of a rotation,
    // a non-uniform scale and a shift, and its inverse as float rows.
    const Rows mvp = {{{0.31f, 0.023f, 0.011f, 0.013f},
                       {-0.012f, 0.29f, 0.021f, -0.017f},
                       {0.013f, 0.017f, 0.083f, 0.47f},
                       {0.021f, -0.013f, 0.051f, 1.0f}}};
    const double c = 0.8, s = 0.6, scale[3] = {1.3, 0.7, 1.1}, shift[3] = {0.37, -0.21, 0.13};
    const double rotation[3][3] = {{c, -s, 0}, {s * 0.6, c * 0.6, -0.8}, {s * 0.8, c * 0.8, 0.6}};
    Rows toWorld{}, toObject{};
    for (int r = 0; r < 3; ++r)
    {
        for (int k = 0; k < 3; ++k)
        {
            toWorld.m[r][k] = float(rotation[r][k] * scale[k]);
            toObject.m[k][r] = float(rotation[r][k] / scale[k]);
        }
        toWorld.m[r][3] = float(shift[r]);
    }
    for (int k = 0; k < 3; ++k)
    {
        double t = 0;
        for (int r = 0; r < 3; ++r)
            t -= rotation[r][k] / scale[k] * shift[r];
        toObject.m[k][3] = float(t);
    }
    toWorld.m[3][3] = toObject.m[3][3] = 1.0f;
    const float light[4] = {0.3f, 0.8f, -0.5f, 0.0f}, noBias[4] = {0, 0, 0, 0}, magenta[4] = {1, 0, 1, 1};

    // The quad's corners (position, normal, texture coordinate), tilted in z.
    std::vector<float> quad;
    for (int corner = 0; corner < 4; ++corner)
    {
        const float x = corner % 2 == 0 ? -5.0f : 5.0f, y = corner < 2 ? 5.0f : -5.0f;
        const float vertex[] = {x, y, 0.31f * x - 0.17f * y, kNormal.x, kNormal.y, kNormal.z, 0.0f, 0.0f};
        quad.insert(quad.end(), vertex, vertex + 8);
    }
    D3D11_BUFFER_DESC vertexDesc{UINT(quad.size() * 4), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    D3D11_SUBRESOURCE_DATA vertexData{quad.data(), 0, 0};
    ID3D11Buffer* vertices = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&vertexDesc, &vertexData, &vertices), S_OK);
    const UINT stride = 32, offset = 0;
    m_Context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    Keep(vertices);
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0}};

    const struct
    {
        const char* name;
        bool shaderModel5; // the builder's DXBC, its matrices by columns
        const char *litVertex, *casterVertex, *zeroPixel, *colourPixel;
    } cases[] = {
        {"shader model 3", false, kShaderModel3LitVertexProgram, kShaderModel3LitCasterVertexProgram,
         kShaderModel3ZeroPixelProgram, kShaderModel3ColorPixelProgram},
        {"shader model 5", true, kDxbcLitVertexProgram, kDxbcLitCasterVertexProgram, kDxbcZeroPixelProgram,
         kDxbcMagentaPixelProgram},
    };
    for (const auto& program : cases)
    {
        SCOPED_TRACE(program.name);
        auto compile = [&](const char* source)
        {
            if (!program.shaderModel5)
                return Translate(source);
            std::vector<uint8_t> dxbc;
            std::string error;
            EXPECT_TRUE(AssembleDxbc("draw", source, &dxbc, &error)) << error;
            return dxbc;
        };
        auto matrix = [&](RegisterFile& file, int reg, const Rows& rows)
        {
            Rows stored = rows;
            if (program.shaderModel5)
                for (int r = 0; r < 4; ++r)
                    for (int k = 0; k < 4; ++k)
                        stored.m[k][r] = rows.m[r][k];
            file.Set(reg, stored);
        };
        RegisterFile vertexFile, pixelFile;
        matrix(vertexFile, 0, mvp);
        matrix(vertexFile, 4, toWorld);
        matrix(vertexFile, 8, toObject);
        vertexFile.Set(12, light);
        vertexFile.Set(13, noBias);
        pixelFile.Set(0, magenta);
        ID3D11Buffer* vertexConstants = Constants(vertexFile);
        ID3D11Buffer* pixelConstants = Constants(pixelFile);
        m_Context->VSSetConstantBuffers(kD3D9ConstantBufferSlot, 1, &vertexConstants);
        m_Context->PSSetConstantBuffers(kD3D9ConstantBufferSlot, 1, &pixelConstants);
        const float cleared[4] = {0.25f, 0.25f, 0.25f, 0.25f};
        m_Context->ClearRenderTargetView(rtv, cleared);
        m_Context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH, 1.0f, 0);
        for (int pass = 0; pass < 2; ++pass)
        {
            const std::vector<uint8_t> vs = compile(pass == 0 ? program.litVertex : program.casterVertex);
            const std::vector<uint8_t> ps = compile(pass == 0 ? program.zeroPixel : program.colourPixel);
            ID3D11VertexShader* vertex = nullptr;
            ID3D11PixelShader* pixel = nullptr;
            ID3D11InputLayout* layout = nullptr;
            ASSERT_EQ(m_Device->CreateVertexShader(vs.data(), vs.size(), nullptr, &vertex), S_OK)
                << TakeD3D11DebugLogForTests();
            ASSERT_EQ(m_Device->CreatePixelShader(ps.data(), ps.size(), nullptr, &pixel), S_OK)
                << TakeD3D11DebugLogForTests();
            ASSERT_EQ(m_Device->CreateInputLayout(elements, pass == 0 ? 3 : 2, vs.data(), vs.size(), &layout), S_OK)
                << TakeD3D11DebugLogForTests();
            m_Context->VSSetShader(Keep(vertex), nullptr, 0);
            m_Context->PSSetShader(Keep(pixel), nullptr, 0);
            m_Context->IASetInputLayout(Keep(layout));
            m_Context->OMSetDepthStencilState(pass == 0 ? writing : testing, 0);
            m_Context->Draw(4, 0);
        }
        // Cleared where the quad is clipped away, magenta where the caster
        // met the depth, zero where it missed.
        D3D11_TEXTURE2D_DESC stagingDesc = colourDesc;
        stagingDesc.Usage = D3D11_USAGE_STAGING;
        stagingDesc.BindFlags = 0;
        stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        ASSERT_EQ(m_Device->CreateTexture2D(&stagingDesc, nullptr, &staging), S_OK);
        Keep(staging);
        m_Context->CopyResource(staging, colour);
        D3D11_MAPPED_SUBRESOURCE mapped;
        ASSERT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        int met = 0, missed = 0;
        for (UINT row = 0; row < kLarge; ++row)
        {
            const float* line =
                reinterpret_cast<const float*>(static_cast<const uint8_t*>(mapped.pData) + row * mapped.RowPitch);
            for (UINT x = 0; x < kLarge; ++x)
            {
                met += line[4 * x] == 1.0f ? 1 : 0;
                missed += line[4 * x] == 0.0f ? 1 : 0;
            }
        }
        m_Context->Unmap(staging, 0);
        EXPECT_EQ(missed, 0) << met << " pixels met";
        EXPECT_GT(met, int(kLarge * kLarge / 2));
    }
}
