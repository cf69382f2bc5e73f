// Buffers, textures, views and state objects: descriptions checked and
// refused, initial data of every subresource, sampled depth textures.
#include "Compat/D3D11/D3D11LayerForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace d3d11_layer_tests
{
namespace
{
// Takes three typeless depth formats through both of their uses. One texture carries both bind
// flags, so the same texels must serve a depth-stencil view in the depth format and a shader view
// in the sampled format. For R24G8 the sampled form reads the 24 depth bits and leaves the 8
// stencil bits out.
TEST_F(D3D11LayerTest, MakesSampledDepthTexturesOfTheTypelessDepthFamilies)
{
    struct Case
    {
        DXGI_FORMAT texture, depth, sampled;
    } cases[] = {
        {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS},
        {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM},
        {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_FLOAT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.texture);
        ID3D11Texture2D* texture = Texture(8, 8, 1, c.texture, D3D11_USAGE_DEFAULT,
                                           D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE, 0, nullptr);
        ASSERT_NE(texture, nullptr);
        D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
        dsvDesc.Format = c.depth;
        dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
        ID3D11DepthStencilView* dsv = nullptr;
        ASSERT_EQ(m_Device->CreateDepthStencilView(texture, &dsvDesc, &dsv), S_OK);
        D3D11_SHADER_RESOURCE_VIEW_DESC srvDesc{};
        srvDesc.Format = c.sampled;
        srvDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        // Starts at mip 0 and takes one mip, which is the whole texture because it was made with a
        // single level.
        srvDesc.Texture2D = {0, 1};
        ID3D11ShaderResourceView* srv = nullptr;
        ASSERT_EQ(m_Device->CreateShaderResourceView(texture, &srvDesc, &srv), S_OK);
        // A depth-stencil view of the sampled format is refused.
        dsvDesc.Format = c.sampled;
        ID3D11DepthStencilView* wrong = nullptr;
        EXPECT_EQ(m_Device->CreateDepthStencilView(texture, &dsvDesc, &wrong), E_INVALIDARG);
        // The texture is bound as depth target, cleared, then bound as pixel shader input, with no
        // draw and no result checked: the calls only have to run through. The stencil flag is
        // passed for D16 and D32 as well, although those formats have no stencil bits.
        m_Context->OMSetRenderTargets(0, nullptr, dsv);
        m_Context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0x80);
        m_Context->PSSetShaderResources(0, 1, &srv);
        // Drops both bindings before the test gives up its own references to the views.
        m_Context->ClearState();
        srv->Release();
        dsv->Release();
        texture->Release();
    }
    // Throws away what the refused views logged, so that it is not left for a later check to find.
    TakeD3D11DebugLogForTests();
}

// Create calls are judged by their HRESULT. The copy and bind calls return nothing, so for them
// the debug log has to show the refusal. Messages are matched by fragments of their text, so
// rewording one of those in the layer breaks this test.
TEST_F(D3D11LayerTest, DebugChecksRefuseBadViewsCopiesAndDescriptions)
{
    // Four mips are the full chain of an 8 x 8 texture (8, 4, 2, 1), so valid mip indices run from
    // 0 to 3. The last two view cases depend on that count.
    ID3D11Texture2D* typeless =
        Texture(8, 8, 4, DXGI_FORMAT_R8G8B8A8_TYPELESS, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, nullptr);
    ASSERT_NE(typeless, nullptr);
    TakeD3D11DebugLogForTests();
    D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    srv.Texture2D = {0, UINT(-1)};
    ID3D11ShaderResourceView* view = nullptr;
    // A mip count of UINT(-1) asks for all mips from mostDetailed on. Mips 2 to 4 are refused
    // because 2 + 3 = 5 exceeds the 4 levels, and a first mip of 4 is refused because nothing is
    // left to view there.
    struct ViewCase
    {
        const char* name;
        DXGI_FORMAT format;
        UINT mostDetailed, mips;
        HRESULT expected;
    } views[] = {
        {"a typed view of its family", DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0, UINT(-1), S_OK},
        {"the typeless format itself", DXGI_FORMAT_R8G8B8A8_TYPELESS, 0, UINT(-1), E_INVALIDARG},
        {"a format of another family", DXGI_FORMAT_R32_FLOAT, 0, UINT(-1), E_INVALIDARG},
        {"mips past the last", DXGI_FORMAT_R8G8B8A8_UNORM, 2, 3, E_INVALIDARG},
        {"a first mip past the last", DXGI_FORMAT_R8G8B8A8_UNORM, 4, UINT(-1), E_INVALIDARG},
    };
    for (const ViewCase& c : views)
    {
        SCOPED_TRACE(c.name);
        srv.Format = c.format;
        srv.Texture2D = {c.mostDetailed, c.mips};
        EXPECT_EQ(m_Device->CreateShaderResourceView(typeless, &srv, &view), c.expected);
        if (view != nullptr)
            view->Release();
        // Cleared for the next case: if a refused call left the pointer alone, the release above
        // would otherwise hit the previous case's view a second time.
        view = nullptr;
        const std::string log = TakeD3D11DebugLogForTests();
        // The log must be empty exactly when a view is expected, so a success that complains fails
        // here just as a silent refusal does.
        EXPECT_EQ(log.empty(), c.expected == S_OK) << log;
    }
    // Without a description a typeless texture has no view format.
    EXPECT_EQ(m_Device->CreateShaderResourceView(typeless, nullptr, &view), E_INVALIDARG);
    // A render-target view of a texture without that bind flag.
    ID3D11RenderTargetView* rtv = nullptr;
    D3D11_RENDER_TARGET_VIEW_DESC rtvDesc{};
    // A typed format of the texture's own family, so that the missing render-target bind flag is
    // the one thing wrong with this view.
    rtvDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    rtvDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    EXPECT_EQ(m_Device->CreateRenderTargetView(typeless, &rtvDesc, &rtv), E_INVALIDARG);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("bind flag"), std::string::npos);

    // A copy box outside the source changes nothing and says why.
    ID3D11Texture2D* small =
        Texture(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, nullptr);
    ASSERT_NE(small, nullptr);
    // Left, top, front, then right, bottom, back, with the far edges exclusive. The box covers
    // texels 2 to 5 on both axes, while the source ends at texel 3.
    const D3D11_BOX outside{2, 2, 0, 6, 6, 1};
    m_Context->CopySubresourceRegion(typeless, 0, 0, 0, 0, small, 0, &outside);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("CopySubresourceRegion: the source box"), std::string::npos);
    // Here the source is the whole 4 x 4 texture and the destination offset is at fault: 6 + 4 =
    // 10 runs past the 8 texels of mip 0.
    m_Context->CopySubresourceRegion(typeless, 0, 6, 6, 0, small, 0, nullptr);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("past the destination"), std::string::npos);
    // Random-write slots past the eighth: nothing is bound.
    ID3D11Texture2D* writable =
        Texture(4, 4, 1, DXGI_FORMAT_R32_FLOAT, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, nullptr);
    ASSERT_NE(writable, nullptr);
    ID3D11UnorderedAccessView* uavs[2] = {};
    ASSERT_EQ(m_Device->CreateUnorderedAccessView(writable, nullptr, &uavs[0]), S_OK);
    // The same view fills both entries without a further AddRef, so the test owns one reference
    // and releases it once at the end.
    uavs[1] = uavs[0];
    // Slots 7 and 8 are asked for, and the last valid one is 7. The call must be refused as a
    // whole, not cut down to the slot that fits.
    m_Context->CSSetUnorderedAccessViews(7, 2, uavs, nullptr);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("CSSetUnorderedAccessViews: slots past the eighth"), std::string::npos);
    // Starts out non-null, so the null expected below proves that the getter wrote the empty
    // slot's value.
    ID3D11UnorderedAccessView* bound = uavs[0];
    m_Context->CSGetUnorderedAccessViews(7, 1, &bound);
    EXPECT_EQ(bound, nullptr);
    // The same two views one slot lower fill slots 6 and 7, which is the highest range that fits.
    m_Context->CSSetUnorderedAccessViews(6, 2, uavs, nullptr);
    m_Context->CSGetUnorderedAccessViews(7, 1, &bound);
    EXPECT_EQ(bound, uavs[0]);
    // Gives back the reference the getter added. The binding's own goes with ClearState.
    bound->Release();
    m_Context->ClearState();
    uavs[0]->Release();
    writable->Release();
    small->Release();
    typeless->Release();
}

// Starts from one valid 8 x 8 description and spoils a fresh copy of it per case, so a case cannot
// affect the next. A refusal has to show in three places: the HRESULT, a null output pointer and a
// log message that names the call.
TEST_F(D3D11LayerTest, RefusesBadDescriptionsWithoutAllocating)
{
    D3D11_TEXTURE2D_DESC good{
        8, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    // The edits are lambdas without captures, since they must convert to a plain function pointer.
    // Some limits follow from the 8 x 8 base: it has at most 4 mips, so 5 is one too many. A cube
    // needs six slices, and the base has one.
    struct Case
    {
        const char* name;
        void (*edit)(D3D11_TEXTURE2D_DESC&);
    } cases[] = {
        {"width 0", [](D3D11_TEXTURE2D_DESC& d) { d.Width = 0; }},
        {"a million texels wide", [](D3D11_TEXTURE2D_DESC& d) { d.Width = 1u << 20; }},
        {"no slices", [](D3D11_TEXTURE2D_DESC& d) { d.ArraySize = 0; }},
        {"mips past the size", [](D3D11_TEXTURE2D_DESC& d) { d.MipLevels = 5; }},
        {"an unknown format", [](D3D11_TEXTURE2D_DESC& d) { d.Format = DXGI_FORMAT(200); }},
        {"a BC1 texture of 6 texels",
         [](D3D11_TEXTURE2D_DESC& d)
         {
             // BC1 stores blocks of 4 x 4 texels, so the top level's sides must be multiples of 4.
             // The width of 6 is not, while the height stays at a valid 8.
             d.Format = DXGI_FORMAT_BC1_UNORM;
             d.Width = 6;
         }},
        {"4 GB of floats",
         [](D3D11_TEXTURE2D_DESC& d)
         {
             // Each side is within the D3D11 limit of 16384, but 16384 x 16384 x 16 bytes is
             // exactly 2^32, one more than a 32-bit size can hold. The total has to be computed in
             // a wider type to be caught.
             d.Width = d.Height = 16384;
             d.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
         }},
        {"3 samples", [](D3D11_TEXTURE2D_DESC& d) { d.SampleDesc.Count = 3; }},
        {"0 samples", [](D3D11_TEXTURE2D_DESC& d) { d.SampleDesc.Count = 0; }},
        {"an immutable texture without data", [](D3D11_TEXTURE2D_DESC& d) { d.Usage = D3D11_USAGE_IMMUTABLE; }},
        {"a staging texture with a bind flag",
         [](D3D11_TEXTURE2D_DESC& d)
         {
             // Staging usage with read access is valid by itself. The flaw is the shader-resource
             // bind flag still there from the base description.
             d.Usage = D3D11_USAGE_STAGING;
             d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
         }},
        {"a cube of one slice", [](D3D11_TEXTURE2D_DESC& d) { d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        D3D11_TEXTURE2D_DESC desc = good;
        c.edit(desc);
        // A non-null junk pointer that must not be used: it is there so that the null check below
        // proves the failing call cleared the output.
        ID3D11Texture2D* texture = reinterpret_cast<ID3D11Texture2D*>(&desc);
        EXPECT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &texture), E_INVALIDARG);
        EXPECT_EQ(texture, nullptr);
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // log begins with the call's name.
        EXPECT_EQ(TakeD3D11DebugLogForTests().rfind("CreateTexture2D: ", 0), 0u);
    }
    ID3D11Texture2D* texture = nullptr;
    EXPECT_EQ(m_Device->CreateTexture2D(nullptr, nullptr, &texture), E_INVALIDARG);
    ID3D11Buffer* buffer = nullptr;
    EXPECT_EQ(m_Device->CreateBuffer(nullptr, nullptr, &buffer), E_INVALIDARG);
    // Constant buffers come in multiples of 16 bytes. 20 is not one, 0 is empty, and 0xffffffff
    // would wrap round to 0 if it were rounded up in 32 bits.
    for (UINT size : {0u, 0xffffffffu, 20u})
    {
        D3D11_BUFFER_DESC desc{size, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        EXPECT_EQ(m_Device->CreateBuffer(&desc, nullptr, &buffer), E_INVALIDARG) << size;
        EXPECT_EQ(buffer, nullptr);
    }
    ID3D11SamplerState* sampler = nullptr;
    EXPECT_EQ(m_Device->CreateSamplerState(nullptr, &sampler), E_INVALIDARG);
    ID3D11ShaderResourceView* view = nullptr;
    EXPECT_EQ(m_Device->CreateShaderResourceView(nullptr, nullptr, &view), E_INVALIDARG);
    TakeD3D11DebugLogForTests();
}

// State objects are followed through creation, binding, reading back and release, with the
// reference counts checked on the way. After that, single fields are set to values outside their
// enums and must be refused.
TEST_F(D3D11LayerTest, HoldsStateDescriptionsForThePipelineAndRefusesUnknownValues)
{
    D3D11_BLEND_DESC blend{};
    // Targets 1 to 7 stay zero, which is no valid blend factor. Creation must still accept them,
    // because with IndependentBlendEnable off only target 0 counts.
    blend.RenderTarget[0] = {TRUE,
                             D3D11_BLEND_SRC_ALPHA,
                             D3D11_BLEND_INV_SRC_ALPHA,
                             D3D11_BLEND_OP_ADD,
                             D3D11_BLEND_ONE,
                             D3D11_BLEND_ZERO,
                             D3D11_BLEND_OP_ADD,
                             D3D11_COLOR_WRITE_ENABLE_ALL};
    // The stencil operations stay zero too, no valid values either, and pass because StencilEnable
    // is off.
    D3D11_DEPTH_STENCIL_DESC depth{};
    depth.DepthEnable = TRUE;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
    D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, 0, 0.0f, 0.0f, TRUE, FALSE, FALSE, FALSE};
    ID3D11BlendState* blendState = nullptr;
    ID3D11DepthStencilState* depthState = nullptr;
    ID3D11RasterizerState* rasterState = nullptr;
    ASSERT_EQ(m_Device->CreateBlendState(&blend, &blendState), S_OK);
    ASSERT_EQ(m_Device->CreateDepthStencilState(&depth, &depthState), S_OK);
    ASSERT_EQ(m_Device->CreateRasterizerState(&raster, &rasterState), S_OK);
    D3D11_BLEND_DESC blendBack{};
    blendState->GetDesc(&blendBack);
    // The whole structure is compared byte by byte, so the layer has to hand back the description
    // as it was given, the unused targets included.
    EXPECT_EQ(std::memcmp(&blendBack, &blend, sizeof(blend)), 0);
    const FLOAT factor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    m_Context->OMSetBlendState(blendState, factor, 0xf);
    m_Context->OMSetDepthStencilState(depthState, 3);
    m_Context->RSSetState(rasterState);
    ID3D11BlendState* gotBlend = nullptr;
    FLOAT gotFactor[4] = {};
    UINT mask = 0;
    m_Context->OMGetBlendState(&gotBlend, gotFactor, &mask);
    EXPECT_EQ(gotBlend, blendState);
    EXPECT_EQ(gotFactor[0], 0.5f);
    EXPECT_EQ(mask, 0xfu);
    // Held by the caller, the binding and the getter's reference.
    EXPECT_EQ(gotBlend->Release(), 2u);
    // The pipeline holds a reference to each bound state. Without this call the releases below
    // would not reach 0.
    m_Context->ClearState();
    EXPECT_EQ(blendState->Release(), 0u);
    EXPECT_EQ(depthState->Release(), 0u);
    EXPECT_EQ(rasterState->Release(), 0u);

    TakeD3D11DebugLogForTests();
    D3D11_BLEND_DESC badBlend = blend;
    // 12 lies in a gap of the blend enum, which goes from 11 to 14. A plain check against the
    // largest value would let it through.
    badBlend.RenderTarget[0].SrcBlend = D3D11_BLEND(12);
    D3D11_BLEND_DESC badMask = blend;
    // The four colour channels use bits 0 to 3, so 15 is the largest mask and 16 the first value
    // outside it.
    badMask.RenderTarget[0].RenderTargetWriteMask = 16;
    EXPECT_EQ(m_Device->CreateBlendState(&badBlend, &blendState), E_INVALIDARG);
    EXPECT_EQ(m_Device->CreateBlendState(&badMask, &blendState), E_INVALIDARG);
    EXPECT_EQ(m_Device->CreateBlendState(nullptr, &blendState), E_INVALIDARG);
    // The variable still held the address of the state released above, so null here shows that
    // failed creation overwrites the output.
    EXPECT_EQ(blendState, nullptr);
    D3D11_DEPTH_STENCIL_DESC badDepth = depth;
    // Comparison functions and, further down, cull modes are numbered from 1, so a field left at
    // zero counts as an unknown value.
    badDepth.DepthFunc = D3D11_COMPARISON_FUNC(0);
    EXPECT_EQ(m_Device->CreateDepthStencilState(&badDepth, &depthState), E_INVALIDARG);
    D3D11_RASTERIZER_DESC badRaster = raster;
    badRaster.CullMode = D3D11_CULL_MODE(0);
    EXPECT_EQ(m_Device->CreateRasterizerState(&badRaster, &rasterState), E_INVALIDARG);
    EXPECT_EQ(rasterState, nullptr);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("CreateRasterizerState: an unknown fill or cull mode"),
              std::string::npos);
    // Four bytes are no program.
    ID3D11PixelShader* shader = nullptr;
    // The length of 4 covers just the container's tag, with no header or code behind it.
    EXPECT_EQ(m_Device->CreatePixelShader("DXBC", 4, nullptr, &shader), E_INVALIDARG);
    EXPECT_EQ(shader, nullptr);
}

// Gives each subresource contents of its own and reads them back, so that a mixed-up index, pitch
// or slice shows as wrong bytes. The log must be empty at the end: none of these calls may draw a
// complaint.
TEST_F(D3D11LayerTest, UploadsEverySubresourceOfArraysCubesVolumesAndLines)
{
    // A cube of 4 x 4 faces with 3 mips: 18 subresources, each its own bytes.
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<D3D11_SUBRESOURCE_DATA> data;
    // Faces outside and mips inside give the D3D11 subresource order, face * 3 + mip. The seed
    // face * 16 + mip is different for all 18, from 0 to 82.
    for (UINT face = 0; face < 6; ++face)
        for (UINT mip = 0; mip < 3; ++mip)
        {
            const UINT side = 4u >> mip;
            bytes.push_back(Pattern(side * side * 4, static_cast<uint8_t>(face * 16 + mip)));
        }
    // The row pitch is worked out from the byte count: 64 bytes are 16 texels, so the side is 4
    // and the pitch 16; the next mips give 8 and 4. The entries point into the vectors in bytes,
    // which must stay unchanged until the texture is made.
    for (const auto& b : bytes)
        data.push_back({b.data(), UINT(std::sqrt(b.size() / 4.0)) * 4, 0});
    D3D11_TEXTURE2D_DESC cubeDesc{4,
                                  4,
                                  3,
                                  6,
                                  DXGI_FORMAT_R8G8B8A8_UNORM,
                                  {1, 0},
                                  D3D11_USAGE_IMMUTABLE,
                                  D3D11_BIND_SHADER_RESOURCE,
                                  0,
                                  D3D11_RESOURCE_MISC_TEXTURECUBE};
    ID3D11Texture2D* cube = nullptr;
    ASSERT_EQ(m_Device->CreateTexture2D(&cubeDesc, data.data(), &cube), S_OK);
    ID3D11ShaderResourceView* cubeView = nullptr;
    // With no description the view takes its kind from the texture, and the cube flag must make it
    // a cube view rather than an array of six slices.
    ASSERT_EQ(m_Device->CreateShaderResourceView(cube, nullptr, &cubeView), S_OK);
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc;
    cubeView->GetDesc(&viewDesc);
    EXPECT_EQ(viewDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBE);
    for (UINT sub = 0; sub < 18; ++sub)
    {
        // Three mips per face make sub % 3 the mip. Subresource 7, for example, is face 2, mip 1,
        // with a side of 2 and rows of 8 bytes.
        const UINT side = 4u >> (sub % 3);
        EXPECT_EQ(ReadBack(cube, sub, side * 4, side), bytes[sub]) << "subresource " << sub;
    }
    cubeView->Release();
    cube->Release();

    // A 4 x 4 x 4 volume: its slices come back through a staging volume.
    const std::vector<uint8_t> volumeBytes = Pattern(4 * 4 * 4 * 4, 77);
    D3D11_SUBRESOURCE_DATA volumeData{volumeBytes.data(), 16, 64};
    D3D11_TEXTURE3D_DESC volumeDesc{
        4, 4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ID3D11Texture3D* volume = nullptr;
    ASSERT_EQ(m_Device->CreateTexture3D(&volumeDesc, &volumeData, &volume), S_OK);
    // The same description is reused for the staging copy, since CopyResource needs matching sizes
    // and formats. The bind flags have to go because staging textures may not have any.
    volumeDesc.Usage = D3D11_USAGE_STAGING;
    volumeDesc.BindFlags = 0;
    volumeDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture3D* volumeStaging = nullptr;
    ASSERT_EQ(m_Device->CreateTexture3D(&volumeDesc, nullptr, &volumeStaging), S_OK);
    m_Context->CopyResource(volumeStaging, volume);
    D3D11_MAPPED_SUBRESOURCE mapped;
    ASSERT_EQ(m_Context->Map(volumeStaging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    // Rows are compared one at a time because the mapped pitches may be larger than the 16 and 64
    // bytes of the packed source. Row 1 of slice 2 starts at byte 2 * 64 + 16 = 144 there.
    for (UINT z = 0; z < 4; ++z)
        for (UINT y = 0; y < 4; ++y)
            EXPECT_EQ(
                std::memcmp(static_cast<const uint8_t*>(mapped.pData) + z * mapped.DepthPitch + y * mapped.RowPitch,
                            &volumeBytes[z * 64 + y * 16], 16),
                0)
                << z << "," << y;
    m_Context->Unmap(volumeStaging, 0);
    volumeStaging->Release();
    volume->Release();

    // A line array written through a staging line array, then read back.
    D3D11_TEXTURE1D_DESC lineDesc{
        8, 1, 2, DXGI_FORMAT_R32_FLOAT, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, 0};
    ID3D11Texture1D* lineStaging = nullptr;
    ASSERT_EQ(m_Device->CreateTexture1D(&lineDesc, nullptr, &lineStaging), S_OK);
    const float values[8] = {0.5f, 1.5f, -2.0f, 3.25f, 4.0f, 5.5f, 6.0f, 7.75f};
    // With one mip per slice the subresource index equals the slice. Slice 1 gets doubled values,
    // so swapped slices would not go unnoticed.
    for (UINT slice = 0; slice < 2; ++slice)
    {
        ASSERT_EQ(m_Context->Map(lineStaging, slice, D3D11_MAP_WRITE, 0, &mapped), S_OK);
        for (int i = 0; i < 8; ++i)
            static_cast<float*>(mapped.pData)[i] = values[i] * float(slice + 1);
        m_Context->Unmap(lineStaging, slice);
    }
    lineDesc.Usage = D3D11_USAGE_DEFAULT;
    lineDesc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    lineDesc.CPUAccessFlags = 0;
    ID3D11Texture1D* line = nullptr;
    ASSERT_EQ(m_Device->CreateTexture1D(&lineDesc, nullptr, &line), S_OK);
    m_Context->CopyResource(line, lineStaging);
    // Overwrite the staging copy, then fetch the lines back from the device.
    ASSERT_EQ(m_Context->Map(lineStaging, 1, D3D11_MAP_WRITE, 0, &mapped), S_OK);
    // Clears the 8 floats of slice 1, so the values read below can only have come from the device
    // texture. The copy made before this must keep the old values, even if the GPU has not yet run
    // it.
    std::memset(mapped.pData, 0, 32);
    m_Context->Unmap(lineStaging, 1);
    m_Context->CopyResource(lineStaging, line);
    ASSERT_EQ(m_Context->Map(lineStaging, 1, D3D11_MAP_READ, 0, &mapped), S_OK);
    // Doubling these floats is exact, so they can be compared without a tolerance.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<const float*>(mapped.pData)[i], values[i] * 2.0f) << i;
    m_Context->Unmap(lineStaging, 1);
    line->Release();
    lineStaging->Release();
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}
} // namespace
} // namespace d3d11_layer_tests
