// What the core behind every object does: reference counts, private data
// and the leak audit, the upload ring, and submissions while the device is
// busy.
#include "Compat/D3D11/D3D11LayerForTests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace d3d11_layer_tests
{
namespace
{
TEST_F(D3D11LayerTest, CountsReferencesThroughBindingsAndAuditsLeaksAtTheDevicesRelease)
{
    ID3D11Texture2D* texture = Texture(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                       D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, nullptr);
    ASSERT_NE(texture, nullptr);
    ID3D11ShaderResourceView* srv = nullptr;
    ID3D11RenderTargetView* rtv = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(texture, nullptr, &srv), S_OK);
    ASSERT_EQ(m_Device->CreateRenderTargetView(texture, nullptr, &rtv), S_OK);
    // Each view holds the texture.
    EXPECT_EQ(texture->AddRef(), 4u);
    EXPECT_EQ(texture->Release(), 3u);
    D3D11_SAMPLER_DESC samplerDesc{D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                   D3D11_TEXTURE_ADDRESS_WRAP,
                                   D3D11_TEXTURE_ADDRESS_WRAP,
                                   D3D11_TEXTURE_ADDRESS_WRAP,
                                   0.0f,
                                   1,
                                   D3D11_COMPARISON_NEVER,
                                   {0, 0, 0, 0},
                                   0.0f,
                                   D3D11_FLOAT32_MAX};
    ID3D11SamplerState* samplers[2] = {};
    ASSERT_EQ(m_Device->CreateSamplerState(&samplerDesc, &samplers[0]), S_OK);
    ASSERT_EQ(m_Device->CreateSamplerState(&samplerDesc, &samplers[1]), S_OK);
    EXPECT_NE(samplers[0], samplers[1]);

    m_Context->PSSetShaderResources(3, 1, &srv);
    m_Context->PSSetSamplers(0, 2, samplers);
    m_Context->OMSetRenderTargets(1, &rtv, nullptr);
    EXPECT_EQ(srv->AddRef(), 3u);
    srv->Release();
    ID3D11RenderTargetView* got[2] = {};
    ID3D11DepthStencilView* depth = reinterpret_cast<ID3D11DepthStencilView*>(&got);
    m_Context->OMGetRenderTargets(2, got, &depth);
    EXPECT_EQ(got[0], rtv);
    EXPECT_EQ(got[1], nullptr);
    EXPECT_EQ(depth, nullptr);
    EXPECT_EQ(got[0]->Release(), 2u);
    ID3D11ShaderResourceView* bound = nullptr;
    m_Context->PSGetShaderResources(3, 1, &bound);
    EXPECT_EQ(bound, srv);
    bound->Release();
    ID3D11Device* owner = nullptr;
    srv->GetDevice(&owner);
    EXPECT_EQ(owner, m_Device);
    owner->Release();
    // The views and samplers released here stay bound until ClearState.
    srv->Release();
    rtv->Release();
    samplers[0]->Release();
    samplers[1]->Release();
    texture->Release();
    m_Context->ClearState();
    m_Context->OMGetRenderTargets(1, got, nullptr);
    EXPECT_EQ(got[0], nullptr);

    // A named buffer outlives the device: the audit names it, and the
    // buffer is released safely afterwards.
    D3D11_BUFFER_DESC desc{64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    ID3D11Buffer* leaked = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&desc, nullptr, &leaked), S_OK);
    const char name[] = "Leaky";
    EXPECT_EQ(leaked->SetPrivateData(WKPDID_D3DDebugObjectName, 0, nullptr), S_OK);
    EXPECT_EQ(leaked->SetPrivateData(WKPDID_D3DDebugObjectName, 5, name), S_OK);
    char readName[16] = {};
    UINT size = sizeof(readName);
    EXPECT_EQ(leaked->GetPrivateData(WKPDID_D3DDebugObjectName, &size, readName), S_OK);
    EXPECT_EQ(std::string(readName, size), "Leaky");
    m_Context->Release();
    m_Context = nullptr;
    EXPECT_EQ(m_Device->Release(), 0u);
    m_Device = nullptr;
    EXPECT_NE(TakeD3D11DebugLogForTests().find("leak: Buffer \"Leaky\" still has 1 reference(s)"), std::string::npos);
    leaked->GetDevice(&owner);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(leaked->Release(), 0u);
}

TEST_F(D3D11LayerTest, UploadsRoundTheRingAndPastItsChunks)
{
    // 132 uploads of 256 KB go once round the 32 MB ring and on: the
    // last bytes of each texture arrive whole.
    ID3D11Texture2D* textures[12] = {};
    for (ID3D11Texture2D*& texture : textures)
    {
        texture = Texture(256, 256, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0,
                          nullptr);
        ASSERT_NE(texture, nullptr);
    }
    std::vector<uint8_t> last[12];
    for (int round = 0; round < 11; ++round)
        for (int t = 0; t < 12; ++t)
        {
            last[t] = Pattern(256 * 256 * 4, static_cast<uint8_t>(round * 16 + t));
            m_Context->UpdateSubresource(textures[t], 0, nullptr, last[t].data(), 1024, 0);
        }
    for (int t = 0; t < 12; ++t)
    {
        EXPECT_EQ(ReadBack(textures[t], 0, 1024, 256), last[t]) << "texture " << t;
        textures[t]->Release();
    }
    // 16 MB at once: larger than a chunk, through a buffer of its own.
    const std::vector<uint8_t> large = Pattern(2048 * 2048 * 4, 5);
    D3D11_SUBRESOURCE_DATA data{large.data(), 2048 * 4, 0};
    ID3D11Texture2D* big =
        Texture(2048, 2048, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, &data);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(ReadBack(big, 0, 2048 * 4, 2048) == large);
    big->Release();
}

TEST_F(D3D11LayerTest, FlushesWhileTheDeviceIsBusyLoseNoCopyAndCount)
{
    // A large copy keeps the device busy through the flushes after it.
    constexpr UINT kLarge = 2048;
    ID3D11Texture2D* large[2] = {
        Texture(kLarge, kLarge, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_WRITE, nullptr),
        Texture(kLarge, kLarge, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0,
                nullptr)};
    ASSERT_NE(large[0], nullptr);
    ASSERT_NE(large[1], nullptr);
    m_Context->CopyResource(large[1], large[0]);
    m_Context->Flush();
    // Copies through two staging textures, each flushed at once while the
    // device is still busy: the next map of a staging texture waits for its
    // copy, so every target keeps its own texels.
    constexpr UINT kEdge = 512, kTargets = 8;
    ID3D11Texture2D* staging[2] = {
        Texture(kEdge, kEdge, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_WRITE, nullptr),
        Texture(kEdge, kEdge, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_WRITE, nullptr)};
    ASSERT_NE(staging[0], nullptr);
    ASSERT_NE(staging[1], nullptr);
    std::vector<ID3D11Texture2D*> targets;
    std::vector<std::vector<uint8_t>> sent;
    for (UINT i = 0; i < kTargets; ++i)
    {
        targets.push_back(Texture(kEdge, kEdge, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_SHADER_RESOURCE, 0, nullptr));
        ASSERT_NE(targets.back(), nullptr);
        sent.push_back(Pattern(size_t(kEdge) * kEdge * 4, uint8_t(i * 37)));
        D3D11_MAPPED_SUBRESOURCE mapped;
        ASSERT_EQ(m_Context->Map(staging[i % 2], 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
        for (UINT row = 0; row < kEdge; ++row)
            std::memcpy(static_cast<uint8_t*>(mapped.pData) + size_t(row) * mapped.RowPitch,
                        sent.back().data() + size_t(row) * kEdge * 4, size_t(kEdge) * 4);
        m_Context->Unmap(staging[i % 2], 0);
        m_Context->CopySubresourceRegion(targets.back(), 0, 0, 0, 0, staging[i % 2], 0, nullptr);
        m_Context->Flush();
    }
    for (UINT i = 0; i < kTargets; ++i)
    {
        EXPECT_EQ(ReadBack(targets[i], 0, kEdge * 4, kEdge), sent[i]) << i;
        targets[i]->Release();
    }
    staging[0]->Release();
    staging[1]->Release();

    // The read-backs left the device idle: the large copy goes at once, and
    // the flush after the event, made while it runs, is the one a caller
    // that never lets GetData flush counts on.
    m_Context->CopyResource(large[1], large[0]);
    m_Context->Flush();
    D3D11_QUERY_DESC eventDesc{D3D11_QUERY_EVENT, 0};
    ID3D11Query* event = nullptr;
    ASSERT_EQ(m_Device->CreateQuery(&eventDesc, &event), S_OK);
    m_Context->End(event);
    m_Context->Flush();
    BOOL done = FALSE;
    HRESULT answer = S_FALSE;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((answer = m_Context->GetData(event, &done, sizeof(done), D3D11_ASYNC_GETDATA_DONOTFLUSH)) == S_FALSE &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(answer, S_OK);
    EXPECT_TRUE(done);
    event->Release();
    large[0]->Release();
    large[1]->Release();
}
} // namespace
} // namespace d3d11_layer_tests
