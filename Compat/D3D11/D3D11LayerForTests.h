#pragma once
// Tests: the layer's device with the validation layer on, whose messages
// fail the test (D3D11LayerTest), and a device drawing into an 8 x 8 target
// with the programs and buffers a draw needs (D3D11DrawTest); the pixel
// programs several test files draw with.

#include "Compat/D3D11/D3D11.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace d3d11_layer_tests
{
// Message IDs that vkd3d 1.2 itself raises on lavapipe, each with why it is
// not the layer's.
const char* const kKnownValidationMessages[] = {
    // vkd3d moves a new texture out of its undefined layout in the first list
    // that uses it, after the barriers recorded before that use.
    "MessageID = 0x4dae5635",
    "MessageID = 0xa1662b9",
};

inline std::string UnexpectedValidationMessages(const std::string& text)
{
    std::string unexpected;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find("Validation") == std::string::npos && line.find("VUID") == std::string::npos &&
            line.find("UNASSIGNED") == std::string::npos)
            continue;
        bool known = false;
        for (const char* id : kKnownValidationMessages)
            known = known || line.find(id) != std::string::npos;
        if (!known)
            unexpected += line + "\n";
    }
    return unexpected;
}

inline HRESULT MakeDevice(D3D_DRIVER_TYPE type, ID3D11Device** device, ID3D11DeviceContext** context,
                          D3D_FEATURE_LEVEL* level = nullptr)
{
    return D3D11CreateDevice(nullptr, type, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, device, level, context);
}

// The device with the validation layer on; its messages, caught on the
// standard output, fail the test. Skips without a Vulkan device.
class D3D11LayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
        m_LiveBefore = GetLiveD3D11ObjectCountForTests();
        TakeD3D11DebugLogForTests();
        ::testing::internal::CaptureStdout();
        m_Capturing = true;
        if (FAILED(MakeDevice(D3D_DRIVER_TYPE_HARDWARE, &m_Device, &m_Context)))
            GTEST_SKIP() << "no Vulkan device";
    }
    void TearDown() override
    {
        if (m_Context != nullptr)
            m_Context->Release();
        if (m_Device != nullptr)
        {
            EXPECT_EQ(m_Device->Release(), 0u);
        }
        std::fflush(stdout);
        const std::string text = m_Capturing ? ::testing::internal::GetCapturedStdout() : "";
        EXPECT_EQ(UnexpectedValidationMessages(text), "") << text;
        // Failures reported while the output was captured went there too.
        if (HasFailure())
            std::fprintf(stderr, "%s", text.c_str());
        EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), m_LiveBefore);
        // No child outlived the device.
        EXPECT_EQ(TakeD3D11DebugLogForTests().find("leak:"), std::string::npos);
    }

    ID3D11Texture2D* Texture(UINT width, UINT height, UINT mips, DXGI_FORMAT format, D3D11_USAGE usage, UINT bind,
                             UINT cpu, const D3D11_SUBRESOURCE_DATA* data, UINT samples = 1)
    {
        D3D11_TEXTURE2D_DESC desc{width, height, mips, 1, format, {samples, 0}, usage, bind, cpu, 0};
        ID3D11Texture2D* texture = nullptr;
        EXPECT_EQ(m_Device->CreateTexture2D(&desc, data, &texture), S_OK) << TakeD3D11DebugLogForTests();
        return texture;
    }
    // The bytes of subresource `sub` of `source`, rows packed, through a
    // staging texture of the same shape.
    std::vector<uint8_t> ReadBack(ID3D11Texture2D* source, UINT sub, UINT rowBytes, UINT rows)
    {
        D3D11_TEXTURE2D_DESC desc;
        source->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        desc.MiscFlags = 0;
        ID3D11Texture2D* staging = nullptr;
        EXPECT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
        std::vector<uint8_t> out;
        if (staging == nullptr)
            return out;
        m_Context->CopyResource(staging, source);
        D3D11_MAPPED_SUBRESOURCE mapped;
        EXPECT_EQ(m_Context->Map(staging, sub, D3D11_MAP_READ, 0, &mapped), S_OK);
        for (UINT row = 0; row < rows && mapped.pData != nullptr; ++row)
        {
            const uint8_t* line = static_cast<const uint8_t*>(mapped.pData) + row * mapped.RowPitch;
            out.insert(out.end(), line, line + rowBytes);
        }
        m_Context->Unmap(staging, sub);
        staging->Release();
        return out;
    }

    ID3D11Device* m_Device = nullptr;
    ID3D11DeviceContext* m_Context = nullptr;
    int m_LiveBefore = 0;
    bool m_Capturing = false;
};

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 5));
    return bytes;
}

constexpr UINT kSide = 8;

struct Vertex
{
    float position[4];
    float color[4];
};

// A colour's 8-bit UNORM channels.
inline std::vector<uint8_t> Bytes(const float color[4])
{
    std::vector<uint8_t> out;
    for (int c = 0; c < 4; ++c)
        out.push_back(static_cast<uint8_t>(std::lround(color[c] * 255.0f)));
    return out;
}

class D3D11DrawTest : public D3D11LayerTest
{
protected:
    void SetUp() override
    {
        D3D11LayerTest::SetUp();
        if (m_Device == nullptr)
            return;
        m_Target = Texture(kSide, kSide, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET,
                           0, nullptr);
        ASSERT_NE(m_Target, nullptr);
        ASSERT_EQ(m_Device->CreateRenderTargetView(m_Target, nullptr, &m_Rtv), S_OK);
        const D3D11_VIEWPORT viewport{0, 0, float(kSide), float(kSide), 0, 1};
        m_Context->RSSetViewports(1, &viewport);
    }
    void TearDown() override
    {
        m_Context != nullptr ? m_Context->ClearState() : void();
        for (IUnknown* object : m_Objects)
            object->Release();
        if (m_Rtv != nullptr)
            m_Rtv->Release();
        if (m_Target != nullptr)
            m_Target->Release();
        D3D11LayerTest::TearDown();
    }
    template <typename T> T* Keep(T* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object);
        return object;
    }
    static std::vector<uint8_t> Assemble(const char* source)
    {
        std::vector<uint8_t> container;
        std::string error;
        EXPECT_TRUE(AssembleDxbc("test", source, &container, &error)) << error;
        return container;
    }
    ID3D11VertexShader* Vs(const std::vector<uint8_t>& code)
    {
        ID3D11VertexShader* shader = nullptr;
        EXPECT_EQ(m_Device->CreateVertexShader(code.data(), code.size(), nullptr, &shader), S_OK)
            << TakeD3D11DebugLogForTests();
        return Keep(shader);
    }
    ID3D11PixelShader* Ps(const char* source)
    {
        const std::vector<uint8_t> code = Assemble(source);
        ID3D11PixelShader* shader = nullptr;
        EXPECT_EQ(m_Device->CreatePixelShader(code.data(), code.size(), nullptr, &shader), S_OK)
            << TakeD3D11DebugLogForTests();
        return Keep(shader);
    }
    ID3D11Buffer* Buffer(UINT bind, const void* data, UINT size, D3D11_USAGE usage = D3D11_USAGE_DEFAULT, UINT misc = 0,
                         UINT stride = 0)
    {
        D3D11_BUFFER_DESC desc{size, usage, bind, usage == D3D11_USAGE_DYNAMIC ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u,
                               misc, stride};
        D3D11_SUBRESOURCE_DATA init{data, 0, 0};
        ID3D11Buffer* buffer = nullptr;
        EXPECT_EQ(m_Device->CreateBuffer(&desc, data != nullptr ? &init : nullptr, &buffer), S_OK)
            << TakeD3D11DebugLogForTests();
        return Keep(buffer);
    }
    // The vertex-colour pair with its layout (POSITION then COLOR, four floats each).
    void BindVertexColor()
    {
        const std::vector<uint8_t> vs = Assemble(kDxbcVertexColorVertexProgram);
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA,
             0}};
        ID3D11InputLayout* layout = nullptr;
        ASSERT_EQ(m_Device->CreateInputLayout(elements, 2, vs.data(), vs.size(), &layout), S_OK)
            << TakeD3D11DebugLogForTests();
        Keep(layout);
        m_Context->IASetInputLayout(layout);
        m_Context->VSSetShader(Vs(vs), nullptr, 0);
        m_Context->PSSetShader(Ps(kDxbcVertexColorPixelProgram), nullptr, 0);
    }
    // No culling, as the full-screen program's triangle winds counter-clockwise.
    ID3D11RasterizerState* SetNoCulling()
    {
        const D3D11_RASTERIZER_DESC raster{
            D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
        ID3D11RasterizerState* state = nullptr;
        EXPECT_EQ(m_Device->CreateRasterizerState(&raster, &state), S_OK);
        m_Context->RSSetState(Keep(state));
        return state;
    }
    // The full-screen program's triangle as a triangle list, not culled, with
    // the given pixel program.
    void BindFullScreen(const char* pixelProgram)
    {
        m_Context->VSSetShader(Vs(Assemble(kDxbcFullScreenVertexIdProgram)), nullptr, 0);
        m_Context->PSSetShader(Ps(pixelProgram), nullptr, 0);
        m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        SetNoCulling();
    }
    // A width x height RGBA8 render target and its view (null where either
    // could not be made), both kept.
    ID3D11Texture2D* KeptTarget(UINT width, UINT height, ID3D11RenderTargetView** view)
    {
        *view = nullptr;
        ID3D11Texture2D* target = Keep(Texture(width, height, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                               D3D11_BIND_RENDER_TARGET, 0, nullptr));
        EXPECT_NE(target, nullptr);
        if (target != nullptr)
        {
            EXPECT_EQ(m_Device->CreateRenderTargetView(target, nullptr, view), S_OK);
            Keep(*view);
        }
        return target;
    }
    void BindVertices(const std::vector<Vertex>& vertices)
    {
        ID3D11Buffer* buffer =
            Buffer(D3D11_BIND_VERTEX_BUFFER, vertices.data(), UINT(vertices.size() * sizeof(Vertex)));
        const UINT stride = sizeof(Vertex), offset = 0;
        m_Context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
    }
    std::vector<uint8_t> Pixels() { return ReadBack(m_Target, 0, kSide * 4, kSide); }
    // The target's expected bytes: `inside(x, y)` picks `a`, else `b`.
    template <typename F> static std::vector<uint8_t> Expect(F inside, const float a[4], const float b[4])
    {
        std::vector<uint8_t> out;
        for (UINT y = 0; y < kSide; ++y)
            for (UINT x = 0; x < kSide; ++x)
            {
                const std::vector<uint8_t> pixel = Bytes(inside(x, y) ? a : b);
                out.insert(out.end(), pixel.begin(), pixel.end());
            }
        return out;
    }

    ID3D11Texture2D* m_Target = nullptr;
    ID3D11RenderTargetView* m_Rtv = nullptr;
    std::vector<IUnknown*> m_Objects;
};

// The first constant of cb0 as the colour.
const char* const kConstantColorPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[1]
dcl_output o0.xyzw
mov o0.xyzw, cb0[0].xyzw
ret
)";

// cb0 plus cb1 as the colour.
const char* const kTwoConstantsPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[1]
dcl_constantbuffer cb1[1]
dcl_output o0.xyzw
add o0.xyzw, cb0[0].xyzw, cb1[0].xyzw
ret
)";

// A texel of t9 through s3 plus cb5[0]: slots far from the first.
const char* const kHighSlotsPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb5[1]
dcl_sampler s3
dcl_resource_texture2d t9
dcl_temps 1
dcl_output o0.xyzw
sample r0.xyzw, l(0.5, 0.5, 0.0, 0.0), t9.xyzw, s3
add o0.xyzw, r0.xyzw, cb5[0].xyzw
ret
)";
} // namespace d3d11_layer_tests
