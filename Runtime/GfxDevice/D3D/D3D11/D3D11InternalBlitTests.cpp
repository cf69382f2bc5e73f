/*
 * Checks the internal blit by drawing a 2 x 2 texture over a 2 x 2 target and comparing the texels
 * read back. The fixture makes the device, textures and views for each test and catches log lines
 * in a global list, so that tests can check both the pixels and what was reported. The blit keeps
 * its programs between calls, which is why forged programs are taken out again in TearDown, ahead
 * of the device cleanup. One test stands apart: it needs no device and compares the built-in
 * program blobs with freshly assembled ones.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InternalBlit.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11BlitHostForTests.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11BlitPrograms.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The blobs held in the executable are the assembler's output.
TEST(D3D11BlitProgramsTest, TheBlitProgramsAreTheAssembledTexts)
{
    const struct
    {
        const char* source;
        const uint8_t* code;
        size_t size;
    } programs[] = {{kDxbcBlitVertexProgram, kD3D11BlitVertexProgram, kD3D11BlitVertexProgramSize},
                    {kDxbcBlitPixelProgram, kD3D11BlitPixelProgram, kD3D11BlitPixelProgramSize}};
    for (const auto& program : programs)
    {
        std::vector<uint8_t> container;
        std::string error;
        ASSERT_TRUE(AssembleDxbc("blit", program.source, &container, &error)) << error;
        // The sizes must agree before the memcmp, which would otherwise read past the end of the
        // shorter blob.
        ASSERT_EQ(program.size, container.size());
        EXPECT_EQ(std::memcmp(program.code, container.data(), container.size()), 0);
    }
}

// Global because the log handler is a plain function without a context argument; SetUp empties it
// for each test.
std::vector<std::string> gBlitLog;
bool RecordBlitLog(LogType, const char* format, va_list args)
{
    // Longer messages are cut to 511 characters, which is enough for the prefixes the tests
    // compare.
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    gBlitLog.push_back(text);
    return true;
}

using RecordingHost = RecordingBlitHostForTests;

// The process's device, a 2 x 2 source texture with its view and a 2 x 2
// target bound; skips without a Vulkan device.
class D3D11InternalBlitTest : public ::testing::Test
{
protected:
    // Four different colours, so that any flip, mirroring or mixing of texels changes the result.
    // In memory the bytes run R, G, B, A: 0xFF0000FF is opaque red at the top left, followed by
    // green, then blue and grey in the lower row.
    static constexpr uint32_t kTexels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF808080u};

    void SetUp() override
    {
        SetupArgv(0, nullptr);
        if (!InitializeD3D11())
            GTEST_SKIP() << "no Vulkan device";
        D3D11_TEXTURE2D_DESC desc{
            2, 2, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
        // The row pitch is 8 bytes: two texels of four bytes each.
        D3D11_SUBRESOURCE_DATA data{kTexels, 8, 0};
        ASSERT_EQ(GetD3D11Device()->CreateTexture2D(&desc, &data, &m_Source), S_OK);
        ASSERT_EQ(GetD3D11Device()->CreateShaderResourceView(m_Source, nullptr, &m_SourceView), S_OK);
        // The target has the source's size and format, so a correct copy compares equal bit for
        // bit.
        desc.BindFlags = D3D11_BIND_RENDER_TARGET;
        ASSERT_EQ(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &m_Target), S_OK);
        ASSERT_EQ(GetD3D11Device()->CreateRenderTargetView(m_Target, nullptr, &m_TargetView), S_OK);
        GetD3D11Context()->OMSetRenderTargets(1, &m_TargetView, nullptr);
        // The viewport covers the target exactly. With coordinates running from 0 to 1, the pixel
        // centres fall at 0.25 and 0.75, which are also the texel centres of the source.
        const D3D11_VIEWPORT viewport = {0, 0, 2, 2, 0, 1};
        GetD3D11Context()->RSSetViewports(1, &viewport);
        gBlitLog.clear();
        // Added last, so that messages from the device's creation do not disturb the exact line
        // counts the tests expect.
        AddConsoleLogHandler(&RecordBlitLog);
    }
    void TearDown() override
    {
        RemoveConsoleLogHandler(&RecordBlitLog);
        // Puts the built-in programs back even when a failed assertion left a test early with
        // forged ones set.
        SetD3D11BlitProgramsForTests(nullptr, 0, nullptr, 0);
        // TearDown also runs after a skipped or failed SetUp, when some of these are still null.
        for (IUnknown* object : std::initializer_list<IUnknown*>{m_Source, m_SourceView, m_Target, m_TargetView})
            if (object != nullptr)
                object->Release();
        CleanupD3D11();
    }
    // Reads the target back through a staging copy, as a default-usage texture cannot be mapped
    // for reading here. The texels come row by row from the top. When the copy cannot be made or
    // mapped the result is empty and so matches no expected value.
    std::vector<uint32_t> Target()
    {
        D3D11_TEXTURE2D_DESC desc;
        m_Target->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        // A staging texture may have no bind flags, so the render target flag copied from the
        // target has to go.
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        EXPECT_EQ(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &staging), S_OK);
        if (staging == nullptr)
            return {};
        GetD3D11Context()->CopyResource(staging, m_Target);
        D3D11_MAPPED_SUBRESOURCE mapped;
        std::vector<uint32_t> texels;
        if (GetD3D11Context()->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK)
        {
            for (UINT row = 0; row < desc.Height; ++row)
                for (UINT x = 0; x < desc.Width; ++x)
                {
                    uint32_t texel;
                    // Rows are stepped by RowPitch, which may be larger than the 8 bytes of texels
                    // in a row.
                    std::memcpy(&texel, static_cast<const uint8_t*>(mapped.pData) + row * mapped.RowPitch + x * 4, 4);
                    texels.push_back(texel);
                }
            GetD3D11Context()->Unmap(staging, 0);
        }
        staging->Release();
        return texels;
    }

    ID3D11Texture2D* m_Source = nullptr;
    ID3D11ShaderResourceView* m_SourceView = nullptr;
    ID3D11Texture2D* m_Target = nullptr;
    ID3D11RenderTargetView* m_TargetView = nullptr;
};

TEST_F(D3D11InternalBlitTest, TheQuadMapsItsCornersToTheGivenCoordinatesAndPutsTheContextBack)
{
    ID3D11BlendState* before = nullptr;
    D3D11_BLEND_DESC blendDesc;
    std::memset(&blendDesc, 0, sizeof(blendDesc));
    // A red-only write mask serves as the state to be put back, and would show in the target if
    // the blit drew with it.
    blendDesc.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_RED;
    ASSERT_EQ(GetD3D11Device()->CreateBlendState(&blendDesc, &before), S_OK);
    const FLOAT factor[4] = {0, 0, 0, 0};
    GetD3D11Context()->OMSetBlendState(before, factor, 0xFFFFFFFFu);

    // Bottom-left (s0, t0) = (0, 1), top-right (s1, t1) = (1, 0): the
    // texture as it lies, every channel written despite the red-only blend.
    ASSERT_TRUE(BlitQuadD3D11(0, 1, 1, 0, m_SourceView, nullptr));
    EXPECT_EQ(Target(), std::vector<uint32_t>(kTexels, kTexels + 4));
    // (0, 0) at the bottom: upside down; then mirrored as well.
    ASSERT_TRUE(BlitQuadD3D11(0, 0, 1, 1, m_SourceView, nullptr));
    // The top row now samples t = 0.75, the lower source row, so texels 2 and 3 come first.
    EXPECT_EQ(Target(), (std::vector<uint32_t>{kTexels[2], kTexels[3], kTexels[0], kTexels[1]}));
    ASSERT_TRUE(BlitQuadD3D11(1, 0, 0, 1, m_SourceView, nullptr, kD3D11BlitBilinear));
    // The top-left pixel samples (0.75, 0.75), the centre of texel 3, where bilinear weights leave
    // the neighbours out.
    EXPECT_EQ(Target(), (std::vector<uint32_t>{kTexels[3], kTexels[2], kTexels[1], kTexels[0]}))
        << "texel centres sample exactly when bilinear";
    // Half the texture over the whole target: its top-left texel everywhere.
    ASSERT_TRUE(BlitQuadD3D11(0, 0.5f, 0.5f, 0, m_SourceView, nullptr));
    // Pixel centres sample at 0.125 and 0.375 both ways, and all of these lie inside texel 0,
    // which spans 0 to 0.5.
    EXPECT_EQ(Target(), std::vector<uint32_t>(4, kTexels[0]));

    // Starts non-null, so that the check below passes only if the query really wrote null.
    ID3D11ShaderResourceView* slot = m_SourceView;
    GetD3D11Context()->PSGetShaderResources(0, 1, &slot);
    EXPECT_EQ(slot, nullptr) << "slot 0 unbound after the blit";
    ID3D11BlendState* after = nullptr;
    FLOAT gotFactor[4];
    UINT mask = 0;
    GetD3D11Context()->OMGetBlendState(&after, gotFactor, &mask);
    EXPECT_EQ(after, before) << "without a host the context's states are put back";
    // The query added a reference to the state it returned.
    if (after != nullptr)
        after->Release();
    before->Release();
    // A null view draws nothing and is not an error: the log stays empty.
    EXPECT_FALSE(BlitQuadD3D11(0, 0, 1, 1, nullptr, nullptr));
    EXPECT_TRUE(gBlitLog.empty());
}

TEST_F(D3D11InternalBlitTest, AHostSetsTheStatesAndForgetsItsBindingsEachTime)
{
    RecordingHost host;
    ASSERT_TRUE(BlitQuadD3D11(0, 1, 1, 0, m_SourceView, &host));
    // The order counts: the states are set first, and the signature is interned before the host is
    // told to forget its bindings, since that step makes it the current one.
    EXPECT_EQ(host.calls, "states;intern;forget;sampler0;");
    EXPECT_EQ(host.internedSize, kD3D11BlitVertexProgramSize);
    EXPECT_EQ(Target(), std::vector<uint32_t>(kTexels, kTexels + 4));
    host.calls.clear();
    ASSERT_TRUE(BlitQuadD3D11(0, 1, 1, 0, m_SourceView, &host, kD3D11BlitBilinear));
    EXPECT_EQ(host.calls, "states;forget;sampler1;") << "the signature is interned once";
}

TEST_F(D3D11InternalBlitTest, AProgramTheLayerRefusesIsLoggedEndsTheBlitAndIsTriedAgain)
{
    // The vertex program's container magic broken; then the pixel program's.
    std::vector<uint8_t> forged(kD3D11BlitVertexProgram, kD3D11BlitVertexProgram + kD3D11BlitVertexProgramSize);
    // One changed byte in the magic is enough for the container to be refused.
    forged[0] = 'X';
    SetD3D11BlitProgramsForTests(forged.data(), forged.size(), nullptr, 0);
    EXPECT_FALSE(BlitQuadD3D11(0, 1, 1, 0, m_SourceView, nullptr));
    ASSERT_EQ(gBlitLog.size(), 1u);
    EXPECT_EQ(gBlitLog[0].rfind("d3d11: failed to create internal blit vertex shader, HR=", 0), 0u) << gBlitLog[0];
    EXPECT_EQ(GetD3D11BlitVertexShaderForTests(), nullptr);
    EXPECT_FALSE(BlitQuadD3D11(0, 1, 1, 0, m_SourceView, nullptr));
    EXPECT_EQ(gBlitLog.size(), 2u) << "each blit tries again";

    gBlitLog.clear();
    std::vector<uint8_t> pixel(kD3D11BlitPixelProgram, kD3D11BlitPixelProgram + kD3D11BlitPixelProgramSize);
    pixel[0] = 'X';
    // The null vertex blob selects the built-in one again, so this time the blit gets as far as
    // the pixel program.
    SetD3D11BlitProgramsForTests(nullptr, 0, pixel.data(), pixel.size());
    EXPECT_FALSE(BlitQuadD3D11(0, 1, 1, 0, m_SourceView, nullptr));
    ASSERT_EQ(gBlitLog.size(), 1u);
    EXPECT_EQ(gBlitLog[0].rfind("d3d11: failed to create internal blit pixel shader, HR=", 0), 0u) << gBlitLog[0];

    // The earlier failures must leave nothing behind that keeps a blit with good programs from
    // drawing.
    SetD3D11BlitProgramsForTests(nullptr, 0, nullptr, 0);
    EXPECT_TRUE(BlitQuadD3D11(0, 1, 1, 0, m_SourceView, nullptr));
    EXPECT_EQ(Target(), std::vector<uint32_t>(kTexels, kTexels + 4));
}
} // namespace
