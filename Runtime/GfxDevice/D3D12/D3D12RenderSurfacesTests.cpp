#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/D3D12/D3D12BuiltinPrograms.h"
#include "Runtime/GfxDevice/D3D12/D3D12GfxDeviceFixtureForTests.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestReadback.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GraphicsCapsForTests.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace d3d12_render_surfaces_tests
{
const ColorRGBAf kRed(1, 0, 0, 1);
const ColorRGBAf kGreen(0, 1, 0, 1);
const ColorRGBAf kBlue(0, 0, 1, 1);

class D3D12RenderSurfaceTest : public D3D12GfxDeviceTest
{
protected:
    void SetCapsBeforeTheDevice() override
    {
        m_Caps->hasRenderToTexture = true;
        for (bool& supported : m_Caps->supportsRenderTextureFormat)
            supported = true;
    }
    void TearDown() override
    {
        if (m_Gfx != nullptr)
            for (RenderSurfaceHandle& surface : m_Surfaces)
                m_Gfx->DestroyRenderSurface(surface);
        D3D12GfxDeviceTest::TearDown();
    }

    D3D12RenderSurface* Color(int width, int height, int format, uint32_t flags = 0, int samples = 1, int dim = 2,
                              bool texture = true)
    {
        const TextureID id = texture ? m_Gfx->CreateTextureID() : 0;
        m_Surfaces.push_back(
            m_Gfx->CreateRenderColorSurface(id, width, height, samples, 1, dim, uint32_t(format), flags));
        return static_cast<D3D12RenderSurface*>(m_Surfaces.back().object);
    }
    D3D12RenderSurface* Depth(int width, int height, int mode, bool texture, uint32_t flags = 0)
    {
        const TextureID id = texture ? m_Gfx->CreateTextureID() : 0;
        m_Surfaces.push_back(m_Gfx->CreateRenderDepthSurface(id, width, height, 1, 2, uint32_t(mode), flags));
        return static_cast<D3D12RenderSurface*>(m_Surfaces.back().object);
    }
    void Bind(D3D12RenderSurface* color, int face = 0)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = RenderSurfaceHandle(color);
        setup.colorCount = color != nullptr ? 1 : 0;
        setup.cubemapFace = face;
        m_Gfx->SetRenderTargets(setup);
        if (color != nullptr)
            m_Gfx->SetViewport(RectT<int>(0, 0, color->width, color->height));
    }
    void ClearRect(const RectT<int>& rect, const ColorRGBAf& color)
    {
        m_Gfx->SetViewport(rect);
        m_Gfx->Clear(1, color, 1.0f, 0);
    }
    // Level `subresource` of an RGBA8 texture, copied back by the GPU.
    std::vector<uint8_t> ReadSubresource(ID3D12Resource* resource, uint32_t subresource, int width, int height)
    {
        D3D12DeviceCore& core = m_Gfx->Core();
        D3D12_RESOURCE_DESC desc = resource->GetDesc();
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
        UINT64 total = 0;
        core.Device()->GetCopyableFootprints(&desc, subresource, 1, 0, &footprint, nullptr, nullptr, &total);
        D3D12_HEAP_PROPERTIES heap;
        std::memset(&heap, 0, sizeof(heap));
        heap.Type = D3D12_HEAP_TYPE_READBACK;
        D3D12_RESOURCE_DESC bufferDesc;
        std::memset(&bufferDesc, 0, sizeof(bufferDesc));
        bufferDesc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        bufferDesc.Width = total;
        bufferDesc.Height = bufferDesc.DepthOrArraySize = bufferDesc.MipLevels = 1;
        bufferDesc.SampleDesc.Count = 1;
        bufferDesc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        ID3D12Resource* buffer = nullptr;
        EXPECT_EQ(core.Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                                         D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                         IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&buffer)),
                  S_OK);
        core.SetResourceState(buffer, kD3D12StateCopyDest);
        D3D12CommandListContext* context = core.CurrentContext();
        context->RequireResourceState(resource, kD3D12StateCopySource);
        context->RequireResourceState(buffer, kD3D12StateCopyDest);
        footprint.Offset = 0;
        footprint.Footprint.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        D3D12_TEXTURE_COPY_LOCATION to = {};
        to.pResource = buffer;
        to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        to.PlacedFootprint = footprint;
        D3D12_TEXTURE_COPY_LOCATION from = {};
        from.pResource = resource;
        from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        from.SubresourceIndex = subresource;
        context->GetCommandList()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        core.FinishRendering();
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        void* mapped = nullptr;
        EXPECT_EQ(buffer->Map(0, nullptr, &mapped), S_OK);
        for (int row = 0; row < height; ++row)
            std::memcpy(pixels.data() + size_t(row) * size_t(width) * 4,
                        static_cast<uint8_t*>(mapped) + size_t(row) * footprint.Footprint.RowPitch, size_t(width) * 4);
        buffer->Unmap(0, nullptr);
        core.ForgetResourceState(buffer);
        buffer->Release();
        return pixels;
    }

    ScopedGraphicsCaps m_Caps;
    std::vector<RenderSurfaceHandle> m_Surfaces;
};

bool PixelIs(const uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b)
{
    return pixel[0] == r && pixel[1] == g && pixel[2] == b;
}

// The programs held in the executable are the assembler's, with the prefix
// of their counts.
TEST(D3D12BuiltinProgramsTest, TheCopyProgramsAreTheAssembledTextsWithTheirCounts)
{
    const struct
    {
        const char* source;
        const uint8_t* code;
        size_t size;
        uint8_t prefix[5];
    } programs[] = {
        {kDxbcBlitVertexProgram, kD3D12CopyVertexProgram, kD3D12CopyVertexProgramSize, {1, 0, 0, 0, 0}},
        {kDxbcBlitPixelProgram, kD3D12CopyPixelProgram, kD3D12CopyPixelProgramSize, {1, 1, 0, 1, 0}},
        {kDxbcBlitArrayPixelProgram, kD3D12CopyArrayPixelProgram, kD3D12CopyArrayPixelProgramSize, {1, 1, 0, 1, 0}}};
    for (const auto& program : programs)
    {
        std::vector<uint8_t> container;
        std::string error;
        ASSERT_TRUE(AssembleDxbc("copy", program.source, &container, &error)) << error;
        ASSERT_EQ(program.size, container.size() + 5);
        EXPECT_EQ(std::memcmp(program.code, program.prefix, 5), 0);
        EXPECT_EQ(std::memcmp(program.code + 5, container.data(), container.size()), 0);
    }
}

TEST_F(D3D12RenderSurfaceTest, ColourAndDepthSurfacesGetTheirResourcesViewsAndTextureRecords)
{
    D3D12RenderSurface* color = Color(64, 32, 0, kSurfaceFlagSRGB);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(color->resource, nullptr);
    EXPECT_EQ(color->resource->GetDesc().Format, DXGI_FORMAT_R8G8B8A8_TYPELESS);
    EXPECT_EQ(color->viewFormat, uint32_t(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB));
    EXPECT_EQ(color->linearFormat, uint32_t(DXGI_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(m_Gfx->GetNativeTexturePointer(color->textureID), reinterpret_cast<intptr_t>(color->resource));

    // A depth format as colour without random write: no resource, but the
    // texture still has its record and views.
    D3D12RenderSurface* noStorage = Color(16, 16, 1);
    EXPECT_EQ(noStorage->resource, nullptr);
    ASSERT_NE(m_Gfx->FindTexture(noStorage->textureID), nullptr);
    EXPECT_TRUE(m_Gfx->FindTexture(noStorage->textureID)->srv.IsValid());

    D3D12RenderSurface* depth = Depth(64, 32, 2, true);
    ASSERT_NE(depth->resource, nullptr);
    EXPECT_EQ(depth->resource->GetDesc().Format, DXGI_FORMAT_R24G8_TYPELESS);
    EXPECT_EQ(depth->viewFormat, uint32_t(DXGI_FORMAT_D24_UNORM_S8_UINT));
    D3D12RenderSurface* shadow = Depth(16, 16, 1, false);
    EXPECT_EQ(shadow->resource->GetDesc().Format, DXGI_FORMAT_R16_TYPELESS);
    EXPECT_NE(shadow->resource->GetDesc().Flags & D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE, 0);
    EXPECT_EQ(Depth(16, 16, 0, true)->resource, nullptr);

    // A format the caps call unsupported is refused before anything is made.
    m_Caps->supportsRenderTextureFormat[2] = false;
    D3D12RenderSurface* refused = Color(16, 16, 2);
    EXPECT_NE(refused->flags & kSurfaceCreateFailed, 0u);
    EXPECT_EQ(refused->resource, nullptr);

    // Destroyed: the texture forgets it.
    const TextureID id = color->textureID;
    m_Gfx->DestroyRenderSurface(m_Surfaces[0]);
    EXPECT_EQ(m_Gfx->GetNativeTexturePointer(id), 0);
}

// Clears within a viewport land where the engine's rectangles say, and the
// screenshot's row 0 is the bottom of the picture.
TEST_F(D3D12RenderSurfaceTest, ScreenshotsAndImageReadbackKeepTheRowOrderAndClipTheRectangle)
{
    D3D12RenderSurface* color = Color(8, 8, 0);
    Bind(color);
    ClearRect(RectT<int>(0, 0, 8, 8), kRed);
    ClearRect(RectT<int>(0, 0, 8, 2), kGreen); // the top two rows of the texture
    std::vector<uint8_t> shot(8 * 8 * 4, 0);
    ASSERT_TRUE(m_Gfx->CaptureScreenshot(0, 0, 8, 8, shot.data()));
    EXPECT_TRUE(PixelIs(&shot[(7 * 8) * 4], 0, 255, 0)) << "top row last";
    EXPECT_TRUE(PixelIs(&shot[(6 * 8 + 3) * 4], 0, 255, 0));
    EXPECT_TRUE(PixelIs(&shot[0], 255, 0, 0)) << "bottom row first";
    // Past the target: refused, the buffer untouched.
    std::vector<uint8_t> small(4 * 4 * 4, 7);
    EXPECT_FALSE(m_Gfx->CaptureScreenshot(6, 6, 4, 4, small.data()));
    EXPECT_EQ(small[0], 7);

    Image image(4, 4, kTexFormatRGBA32);
    image.ClearImage(ColorRGBA32(1, 2, 3, 4));
    // A rectangle reaching past the target's top right corner is clipped to
    // its last 2 x 3 pixels and written at the destination position, the
    // image's rows going up from the rectangle's bottom (engine row 5, red).
    ASSERT_TRUE(m_Gfx->ReadbackImage(image, 6, 5, 4, 4, 1, 0));
    EXPECT_TRUE(PixelIs(image.GetRowPtr(0) + 4, 255, 0, 0)) << "engine row 5";
    EXPECT_TRUE(PixelIs(image.GetRowPtr(1) + 8, 0, 255, 0)) << "engine row 6";
    EXPECT_TRUE(PixelIs(image.GetRowPtr(2) + 4, 0, 255, 0)) << "engine row 7, the top";
    EXPECT_TRUE(PixelIs(image.GetRowPtr(0), 1, 2, 3)) << "left of the rectangle";
    EXPECT_TRUE(PixelIs(image.GetRowPtr(3) + 4, 1, 2, 3)) << "above the clipped height";
    EXPECT_TRUE(PixelIs(image.GetRowPtr(1) + 12, 1, 2, 3)) << "past the clipped width";
    // Entirely outside: nothing to read.
    EXPECT_FALSE(m_Gfx->ReadbackImage(image, 9, 0, 2, 2, 0, 0));
}

TEST_F(D3D12RenderSurfaceTest, FloatTargetsGiveNoScreenshotButReadBackAsFloats)
{
    D3D12RenderSurface* color = Color(4, 4, 11); // RGBA float
    Bind(color);
    ClearRect(RectT<int>(0, 0, 4, 4), ColorRGBAf(0.25f, 2.0f, -1.0f, 1.0f));
    std::vector<uint8_t> shot(4 * 4 * 4);
    EXPECT_FALSE(m_Gfx->CaptureScreenshot(0, 0, 4, 4, shot.data()));
    Image image(4, 4, kTexFormatRGBAFloat);
    ASSERT_TRUE(m_Gfx->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    const float* pixel = reinterpret_cast<const float*>(image.GetRowPtr(3));
    EXPECT_EQ(pixel[0], 0.25f);
    EXPECT_EQ(pixel[1], 2.0f);
    EXPECT_EQ(pixel[2], -1.0f);
}

// 256 x 64 has 9 levels: leaving it as a target draws levels 1 to 8, each
// from the one above, the last 1 x 1.
TEST_F(D3D12RenderSurfaceTest, LeavingATargetWithAutomaticMipsGeneratesEveryLevel)
{
    D3D12RenderSurface* color = Color(256, 64, 0, kSurfaceFlagMipMap | kSurfaceFlagAutoMips);
    ASSERT_EQ(color->mipCount, 9);
    EXPECT_EQ(color->mipViewCount, 8u);
    Bind(color);
    ClearRect(RectT<int>(0, 0, 256, 64), kBlue);
    D3D12RenderSurface* other = Color(4, 4, 0);
    Bind(other);
    const std::vector<uint8_t> last = ReadSubresource(color->resource, 8, 1, 1);
    EXPECT_TRUE(PixelIs(last.data(), 0, 0, 255));
    const std::vector<uint8_t> level3 = ReadSubresource(color->resource, 3, 32, 8);
    EXPECT_TRUE(PixelIs(&level3[(7 * 32 + 31) * 4], 0, 0, 255));

    // Rebinding the same target generates nothing; without the automatic
    // flag leaving it generates nothing either.
    D3D12RenderSurface* manual = Color(16, 16, 0, kSurfaceFlagMipMap);
    Bind(manual);
    ClearRect(RectT<int>(0, 0, 16, 16), kGreen);
    Bind(other);
    EXPECT_FALSE(PixelIs(ReadSubresource(manual->resource, 4, 1, 1).data(), 0, 255, 0));
}

// A cube left while face 3 is bound gets the mips of face 3 only.
TEST_F(D3D12RenderSurfaceTest, ACubeGeneratesTheMipsOfTheBoundFaceOnly)
{
    D3D12RenderSurface* cube = Color(8, 8, 0, kSurfaceFlagMipMap | kSurfaceFlagAutoMips, 1, 4);
    ASSERT_EQ(cube->mipCount, 4);
    EXPECT_EQ(cube->mipViewCount, 18u);
    for (int face = 0; face < 6; ++face)
    {
        Bind(cube, face);
        ClearRect(RectT<int>(0, 0, 8, 8), face == 3 ? kGreen : kRed);
    }
    Bind(cube, 3);
    Bind(nullptr);
    EXPECT_TRUE(PixelIs(ReadSubresource(cube->resource, 3 * 4 + 3, 1, 1).data(), 0, 255, 0));
    EXPECT_FALSE(PixelIs(ReadSubresource(cube->resource, 2 * 4 + 3, 1, 1).data(), 255, 0, 0));
}

TEST_F(D3D12RenderSurfaceTest, ResolvesCopySingleSampleSurfacesAndResolveMultisampledOnes)
{
    D3D12RenderSurface* multisampled = Color(8, 8, 0, 0, 4, 2, false);
    ASSERT_NE(multisampled->resource, nullptr);
    EXPECT_EQ(multisampled->resource->GetDesc().SampleDesc.Count, 4u);
    D3D12RenderSurface* resolved = Color(8, 8, 0);
    Bind(multisampled);
    ClearRect(RectT<int>(0, 0, 8, 8), kGreen);
    // The screenshot resolves first.
    std::vector<uint8_t> shot(8 * 8 * 4);
    ASSERT_TRUE(m_Gfx->CaptureScreenshot(0, 0, 8, 8, shot.data()));
    EXPECT_TRUE(PixelIs(&shot[0], 0, 255, 0));
    m_Gfx->ResolveColorSurface(RenderSurfaceHandle(multisampled), RenderSurfaceHandle(resolved));
    EXPECT_TRUE(PixelIs(ReadSubresource(resolved->resource, 0, 8, 8).data(), 0, 255, 0));

    D3D12RenderSurface* copy = Color(8, 8, 0);
    m_Gfx->ResolveColorSurface(RenderSurfaceHandle(resolved), RenderSurfaceHandle(copy));
    EXPECT_TRUE(PixelIs(ReadSubresource(copy->resource, 0, 8, 8).data(), 0, 255, 0));

    // Mismatches are refused: nothing is recorded into the other size.
    D3D12RenderSurface* other = Color(4, 4, 0);
    Bind(other);
    ClearRect(RectT<int>(0, 0, 4, 4), kRed);
    m_Gfx->ResolveColorSurface(RenderSurfaceHandle(resolved), RenderSurfaceHandle(other));
    m_Gfx->ResolveColorSurface(RenderSurfaceHandle(Depth(4, 4, 2, true)), RenderSurfaceHandle(other));
    EXPECT_TRUE(PixelIs(ReadSubresource(other->resource, 0, 4, 4).data(), 255, 0, 0));
}

// A grab of the same size of pixel copies; another format draws the quad,
// each picking the engine rectangle (origin bottom left).
TEST_F(D3D12RenderSurfaceTest, GrabsCopyOrDrawTheRectangle)
{
    D3D12RenderSurface* color = Color(8, 8, 0);
    Bind(color);
    ClearRect(RectT<int>(0, 0, 8, 8), kRed);
    ClearRect(RectT<int>(0, 4, 8, 4), kGreen); // the texture's bottom half
    D3D12RenderSurface* copied = Color(4, 4, 0);
    D3D12RenderSurface* drawn = Color(4, 4, 2); // half floats: drawn
    m_Gfx->GrabIntoRenderTexture(RenderSurfaceHandle(copied), RenderSurfaceHandle(), 0, 0, 4, 4);
    m_Gfx->GrabIntoRenderTexture(RenderSurfaceHandle(drawn), RenderSurfaceHandle(), 0, 0, 4, 4);
    // Past the source: nothing.
    m_Gfx->GrabIntoRenderTexture(RenderSurfaceHandle(copied), RenderSurfaceHandle(), 6, 6, 4, 4);
    EXPECT_TRUE(PixelIs(ReadSubresource(copied->resource, 0, 4, 4).data(), 0, 255, 0));
    Bind(drawn);
    Image image(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(m_Gfx->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(PixelIs(image.GetRowPtr(row) + 8, 0, 255, 0)) << row;
}

TEST_F(D3D12RenderSurfaceTest, ComputeBufferDataComesBackNoLongerThanTheBuffer)
{
    const ComputeBufferID id = 41;
    m_Gfx->CreateComputeBuffer(id, 4, 4, 0);
    const D3D12ComputeBufferRecord* record = m_Gfx->ComputeBuffers().Find(id);
    ASSERT_NE(record, nullptr);
    const std::vector<uint8_t> bytes = ReadD3D12BufferBack(m_Gfx->Core(), *record->buffer);
    ASSERT_EQ(bytes.size(), 16u);
    uint32_t back[6] = {9, 9, 9, 9, 9, 9};
    m_Gfx->GetComputeBufferData(id, back, sizeof(back));
    EXPECT_EQ(std::memcmp(back, bytes.data(), 16), 0);
    EXPECT_EQ(back[4], 9u);
    EXPECT_EQ(back[5], 9u);
    // Unknown ids, no destination or no size: nothing.
    m_Gfx->GetComputeBufferData(id + 1, back, sizeof(back));
    m_Gfx->GetComputeBufferData(id, nullptr, sizeof(back));
    m_Gfx->DestroyComputeBuffer(id);
}

TEST_F(D3D12RenderSurfaceTest, ResolvingDepthCopiesTheBoundDepthSurface)
{
    D3D12RenderSurface* color = Color(8, 8, 0);
    D3D12RenderSurface* depth = Depth(8, 8, 2, false);
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(color);
    setup.colorCount = 1;
    setup.depth = RenderSurfaceHandle(depth);
    m_Gfx->SetRenderTargets(setup);
    m_Gfx->SetViewport(RectT<int>(0, 0, 8, 8));
    m_Gfx->Clear(2, kRed, 0.5f, 0);
    D3D12RenderSurface* copy = Depth(8, 8, 2, true);
    m_Gfx->ResolveDepthIntoTexture(RenderSurfaceHandle(), RenderSurfaceHandle(copy));
    m_Gfx->Core().FinishRendering();
    EXPECT_EQ(m_Gfx->GetActiveRenderDepthSurface().object, depth);
}
} // namespace d3d12_render_surfaces_tests

namespace d3d12_render_surfaces_tests
{
// A viewport reaching past the target, or wholly beside it, clears only what
// lies inside it, colour and depth together: a rectangle past the edges was
// written beyond the image's memory by the driver.
TEST_F(D3D12RenderSurfaceTest, AClearIsCutToTheEdgesOfItsTargets)
{
    struct Case
    {
        RectT<int> viewport;
        int left, top, right, bottom; // the part that turns green
    };
    const Case cases[] = {
        {RectT<int>(0, 0, 16, 16), 0, 0, 4, 4},
        {RectT<int>(2, 1, 8, 8), 2, 1, 4, 4},
        {RectT<int>(-2, -3, 4, 5), 0, 0, 2, 2},
        {RectT<int>(6, 0, 4, 4), 0, 0, 0, 0},
    };
    D3D12RenderSurface* color = Color(4, 4, 0);
    D3D12RenderSurface* depth = Depth(4, 4, 2, false);
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(color);
    setup.colorCount = 1;
    setup.depth = RenderSurfaceHandle(depth);
    m_Gfx->SetRenderTargets(setup);
    for (const Case& c : cases)
    {
        m_Gfx->SetViewport(RectT<int>(0, 0, 4, 4));
        m_Gfx->Clear(7, kRed, 1.0f, 0);
        m_Gfx->SetViewport(c.viewport);
        m_Gfx->Clear(7, kGreen, 0.5f, 1);
        const std::vector<uint8_t> pixels = ReadSubresource(color->resource, 0, 4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                const uint8_t* p = &pixels[size_t(y * 4 + x) * 4];
                EXPECT_EQ(p[0], inside ? 0 : 255) << c.viewport.x << "," << c.viewport.y << " at " << x << "," << y;
                EXPECT_EQ(p[1], inside ? 255 : 0) << c.viewport.x << "," << c.viewport.y << " at " << x << "," << y;
            }
    }
    m_Gfx->SetRenderTargets(GfxRenderTargetSetup());
}
} // namespace d3d12_render_surfaces_tests

namespace d3d12_render_surfaces_tests
{
// Draws through the device that sample textures: a full-target quad whose
// texture coordinates run from (0, 0) at the top left to (1, 1), each
// pixel reading the texel under it in a texture of the target's size.
class D3D12SampledSurfaceTest : public D3D12RenderSurfaceTest
{
protected:
    void SetUp() override
    {
        D3D12RenderSurfaceTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Vertex = MakeProgram(16, kDxbcBlitVertexProgram);
        ASSERT_NE(m_Vertex, nullptr);
        ChannelLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        layout.channels[kShaderChannelTexCoord0] = {0, 12, 0, 2};
        m_Declaration = m_Gfx->GetVertexDeclaration(layout);
        const float quad[6][5] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0},  {-1, -1, 0, 0, 1},
                                  {1, 1, 0, 1, 0},  {1, -1, 0, 1, 1}, {-1, -1, 0, 0, 1}};
        m_Quad = m_Gfx->CreateVertexBuffer();
        m_Gfx->UpdateBuffer(m_Quad, kGfxBufferUsageStatic, 0, sizeof(quad), quad, 0);
        GfxRasterState noCulling;
        noCulling.cullMode = 0;
        m_Gfx->SetRasterState(m_Gfx->CreateRasterState(noCulling));
    }
    void TearDown() override
    {
        if (m_Gfx != nullptr)
        {
            if (m_Quad != nullptr)
                m_Gfx->DeleteBuffer(m_Quad);
            for (GpuProgram* program : m_Programs)
                m_Gfx->DestroyGpuProgram(program);
        }
        D3D12RenderSurfaceTest::TearDown();
    }

    // A pixel program reads one texture and one sampler.
    GpuProgram* MakeProgram(int type, const char* source)
    {
        std::vector<uint8_t> container;
        std::string error;
        EXPECT_TRUE(AssembleDxbc("sampling", source, &container, &error)) << error;
        const bool pixel = type == 18;
        std::vector<uint8_t> blob = {1, uint8_t(pixel ? 1 : 0), 0, uint8_t(pixel ? 1 : 0), 0};
        blob.insert(blob.end(), container.begin(), container.end());
        CreateGpuProgramOutput output;
        output.sourceLength = blob.size();
        GpuProgram* program = m_Gfx->CreateGpuProgram(type, reinterpret_cast<const char*>(blob.data()), output);
        if (program != nullptr)
            m_Programs.push_back(program);
        return program;
    }

    // The quad into `target`, the pixel program reading `texture` through
    // slot 0 and sampler 0.
    void DrawSampling(D3D12RenderSurface* target, GpuProgram* pixel, TextureID texture)
    {
        Bind(target);
        GpuProgram* programs[kGfxStageCount] = {nullptr, m_Vertex, pixel, nullptr, nullptr, nullptr};
        m_Gfx->SetShadersThreadable(programs, nullptr, nullptr);
        m_Gfx->SetTexture(1, 0, 0, texture);
        VertexStreamSource stream;
        stream.buffer = m_Quad;
        stream.stride = 20;
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 6;
        m_Gfx->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Declaration, ChannelAssigns());
    }

    GpuProgram* m_Vertex = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
    GfxBuffer* m_Quad = nullptr;
    std::vector<GpuProgram*> m_Programs;
};

// A render texture drawn into and then sampled, drawn into again and
// sampled again, all in one list: each use finds it in its own state (the
// shader views' layout for sampling, the target's for drawing).
TEST_F(D3D12SampledSurfaceTest, ADrawSamplesARenderTextureJustRenderedToAndItIsATargetAgainAfter)
{
    GpuProgram* copy = MakeProgram(18, kDxbcBlitPixelProgram);
    ASSERT_NE(copy, nullptr);
    D3D12RenderSurface* source = Color(8, 8, 0);
    D3D12RenderSurface* first = Color(8, 8, 0);
    D3D12RenderSurface* second = Color(8, 8, 0);
    Bind(source);
    ClearRect(RectT<int>(0, 0, 8, 8), kRed);
    ClearRect(RectT<int>(0, 4, 8, 4), kGreen); // rows 4 to 7
    DrawSampling(first, copy, source->textureID);
    Bind(source);
    ClearRect(RectT<int>(0, 0, 8, 8), kBlue);
    DrawSampling(second, copy, source->textureID);
    // A draw into the texture itself reads the null view, not the target.
    DrawSampling(source, copy, source->textureID);
    m_Gfx->Core().FinishRendering();

    const std::vector<uint8_t> a = ReadSubresource(first->resource, 0, 8, 8);
    EXPECT_TRUE(PixelIs(&a[(1 * 8 + 2) * 4], 255, 0, 0));
    EXPECT_TRUE(PixelIs(&a[(6 * 8 + 5) * 4], 0, 255, 0));
    const std::vector<uint8_t> b = ReadSubresource(second->resource, 0, 8, 8);
    EXPECT_TRUE(PixelIs(&b[(1 * 8 + 2) * 4], 0, 0, 255));
    EXPECT_TRUE(PixelIs(&b[(6 * 8 + 5) * 4], 0, 0, 255));
    EXPECT_TRUE(PixelIs(ReadSubresource(source->resource, 0, 8, 8).data(), 0, 0, 0));
}

// Textures uploaded from the CPU are sampled after each upload: copy
// destination, then the shader-resource state, within one list.
TEST_F(D3D12SampledSurfaceTest, AnUploadedTextureIsSampledAfterEachUpload)
{
    GpuProgram* copy = MakeProgram(18, kDxbcBlitPixelProgram);
    ASSERT_NE(copy, nullptr);
    const TextureID texture = m_Gfx->CreateTextureID();
    std::vector<uint8_t> pixels(8 * 8 * 4);
    D3D12RenderSurface* targets[2] = {Color(8, 8, 0), Color(8, 8, 0)};
    const uint8_t colours[2][4] = {{255, 0, 0, 255}, {0, 0, 255, 255}};
    for (int i = 0; i < 2; ++i)
    {
        for (size_t p = 0; p < pixels.size(); p += 4)
            std::memcpy(&pixels[p], colours[i], 4);
        m_Gfx->UploadTexture2D(texture, 2, pixels.data(), pixels.size(), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
        DrawSampling(targets[i], copy, texture);
    }
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(PixelIs(&ReadSubresource(targets[i]->resource, 0, 8, 8)[(3 * 8 + 3) * 4], colours[i][0],
                            colours[i][1], colours[i][2]))
            << i;
    m_Gfx->DeleteTexture(texture);
}

// Textures that a submitted draw sampled, used again in the next list and
// gone before that list runs (as at quit, when the last frame's list runs
// at shut-down): the list still moves each from the shader-resource state
// the draw left it in, not from the common state, and the validation layer
// (checked at tear-down) sees each barrier start from the layout the
// texture has.
TEST_F(D3D12SampledSurfaceTest, TexturesGoneBeforeTheirLastListRunsAreMovedFromTheStateADrawLeft)
{
    GpuProgram* copy = MakeProgram(18, kDxbcBlitPixelProgram);
    ASSERT_NE(copy, nullptr);
    D3D12RenderSurface* target = Color(8, 8, 0);
    // A render texture and an uploaded texture, both sampled by a draw.
    GfxRenderTargetSetup setup;
    const TextureID rendered = m_Gfx->CreateTextureID();
    RenderSurfaceHandle source = m_Gfx->CreateRenderColorSurface(rendered, 8, 8, 1, 1, 2, 0, 0);
    ASSERT_NE(source.object, nullptr);
    Bind(static_cast<D3D12RenderSurface*>(source.object));
    ClearRect(RectT<int>(0, 0, 8, 8), kRed);
    const TextureID uploaded = m_Gfx->CreateTextureID();
    std::vector<uint8_t> pixels(8 * 8 * 4, 255);
    m_Gfx->UploadTexture2D(uploaded, 2, pixels.data(), pixels.size(), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
    DrawSampling(target, copy, rendered);
    DrawSampling(target, copy, uploaded);
    m_Gfx->Core().FinishRendering();
    ID3D12Resource* resources[2] = {static_cast<D3D12RenderSurface*>(source.object)->resource,
                                    m_Gfx->FindTexture(uploaded)->resource};
    for (ID3D12Resource* resource : resources)
    {
        uint16_t state = 0;
        ASSERT_TRUE(m_Gfx->Core().GetResourceState(resource, &state));
        EXPECT_EQ(state, kD3D12StateShaderResource);
    }
    // The next list draws into the one and uploads to the other; both go
    // before it is submitted, and their states stay known until it has run.
    Bind(static_cast<D3D12RenderSurface*>(source.object));
    ClearRect(RectT<int>(0, 0, 8, 8), kBlue);
    m_Gfx->UploadTexture2D(uploaded, 2, pixels.data(), pixels.size(), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
    Bind(target);
    m_Gfx->DestroyRenderSurface(source);
    m_Gfx->DeleteTexture(uploaded);
    for (ID3D12Resource* resource : resources)
    {
        uint16_t state = 0;
        EXPECT_TRUE(m_Gfx->Core().GetResourceState(resource, &state));
        EXPECT_EQ(state, kD3D12StateShaderResource);
    }
    m_Gfx->Core().FinishRendering();
    const std::string printed = Printed();
    EXPECT_EQ(UnexpectedD3D12ValidationMessages(printed), "") << printed;
}

// A shadow map's texture compares: its sampler has the comparison flag
// (other depth textures' have not) and keeps it through new parameters; a
// draw reading it with a comparison passes where the reference (the
// texture coordinate u) is less than the stored depth, for the point and
// the bilinear comparison filters.
TEST_F(D3D12SampledSurfaceTest, AShadowMapIsSampledThroughAComparisonSampler)
{
    GpuProgram* compare = MakeProgram(18, kDxbcShadowComparePixelProgram);
    ASSERT_NE(compare, nullptr);
    D3D12RenderSurface* shadow = Depth(8, 8, 2, true, kSurfaceFlagShadowMap);
    D3D12RenderSurface* plain = Depth(8, 8, 2, true);
    ASSERT_NE(shadow->resource, nullptr);
    EXPECT_EQ(shadow->resource->GetDesc().Format, DXGI_FORMAT_R16_TYPELESS);
    ASSERT_NE(m_Gfx->FindTexture(shadow->textureID), nullptr);
    EXPECT_EQ(m_Gfx->FindTexture(shadow->textureID)->sampler.Key().flags, kD3D12SamplerFlagCompare);
    EXPECT_EQ(m_Gfx->FindTexture(plain->textureID)->sampler.Key().flags, 0);

    const struct
    {
        int filter;
        const char* name;
    } filters[] = {{kTexFilterNearest, "point"}, {kTexFilterBilinear, "bilinear"}};
    for (const auto& f : filters)
    {
        SCOPED_TRACE(f.name);
        m_Gfx->SetTextureParams(shadow->textureID, 2, f.filter, kTexWrapClamp, 0, 0.0f, false, 0, 0);
        EXPECT_EQ(m_Gfx->FindTexture(shadow->textureID)->sampler.Key().flags & kD3D12SamplerFlagCompare,
                  kD3D12SamplerFlagCompare);
        // Depth 0.25 in rows 0 to 3, 0.75 in rows 4 to 7, written as the
        // depth target; then read by the draw into a colour target.
        GfxRenderTargetSetup setup;
        setup.depth = RenderSurfaceHandle(shadow);
        m_Gfx->SetRenderTargets(setup);
        m_Gfx->SetViewport(RectT<int>(0, 0, 8, 4));
        m_Gfx->Clear(2, kRed, 0.25f, 0);
        m_Gfx->SetViewport(RectT<int>(0, 4, 8, 4));
        m_Gfx->Clear(2, kRed, 0.75f, 0);
        D3D12RenderSurface* target = Color(8, 8, 0);
        DrawSampling(target, compare, shadow->textureID);
        const std::vector<uint8_t> pixels = ReadSubresource(target->resource, 0, 8, 8);
        // Row by row, 1 where the comparison passed.
        std::string passed, expected;
        for (int y = 0; y < 8; ++y)
        {
            for (int x = 0; x < 8; ++x)
            {
                const uint8_t red = pixels[size_t(y * 8 + x) * 4];
                passed += red == 255 ? '1' : red == 0 ? '0' : '?';
                expected += (float(x) + 0.5f) / 8.0f < (y < 4 ? 0.25f : 0.75f) ? '1' : '0';
            }
            passed += ' ';
            expected += ' ';
        }
        EXPECT_EQ(passed, expected);
    }
}
// A slot whose program declares a cube but holds a shadow map (a stale
// binding another pass left) reads as empty through the empty cube, and
// the sampler the program pairs with it is the default one, not the shadow
// map's comparison sampler: the software driver does not survive compiling
// a comparison on the empty cube's colour format. The shadow map bound
// where the program declares a 2D texture keeps its own sampler.
TEST_F(D3D12SampledSurfaceTest, ACubeSlotHoldingAShadowMapReadsEmptyThroughTheDefaultSampler)
{
    GpuProgram* cube = MakeProgram(18, R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
output SV_Target 0 o0 xyzw
dcl_sampler s0
dcl_resource_texturecube t0
dcl_output o0.xyzw
sample o0.xyzw, l(1.0, 0.2, 0.3, 0.0), t0.xyzw, s0
mov o0.w, l(1.0)
ret
)");
    GpuProgram* compare = MakeProgram(18, kDxbcShadowComparePixelProgram);
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(compare, nullptr);
    D3D12RenderSurface* shadow = Depth(8, 8, 2, true, kSurfaceFlagShadowMap);
    ASSERT_EQ(m_Gfx->FindTexture(shadow->textureID)->sampler.Key().flags, kD3D12SamplerFlagCompare);
    GfxRenderTargetSetup setup;
    setup.depth = RenderSurfaceHandle(shadow);
    m_Gfx->SetRenderTargets(setup);
    m_Gfx->SetViewport(RectT<int>(0, 0, 8, 8));
    m_Gfx->Clear(2, kRed, 0.75f, 0);

    GpuProgramParameters cubeParams, flatParams;
    cubeParams.AddTextureParam("_Cube", 0, 0, kTexDimCube, nullptr);
    flatParams.AddTextureParam("_ShadowMap", 0, 0, kTexDim2D, nullptr);
    cubeParams.MakeReady();
    flatParams.MakeReady();
    const struct
    {
        GpuProgram* program;
        const GpuProgramParameters* params;
        const char* what;
        // At texel (2, 2), over the green clear: the empty cube's zeros, or
        // the comparison's pass (u 0.3125 below the stored 0.75) in every
        // channel.
        uint8_t value;
    } cases[] = {{cube, &cubeParams, "a cube declared: empty", 0}, {compare, &flatParams, "2D declared", 255}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        D3D12RenderSurface* target = Color(8, 8, 0);
        Bind(target);
        ClearRect(RectT<int>(0, 0, 8, 8), kGreen);
        GpuProgram* programs[kGfxStageCount] = {nullptr, m_Vertex, c.program, nullptr, nullptr, nullptr};
        const GpuProgramParameters* params[kGfxStageCount] = {nullptr, nullptr, c.params, nullptr, nullptr, nullptr};
        m_Gfx->SetShadersThreadable(programs, params, nullptr);
        m_Gfx->SetTexture(1, 0, 0, shadow->textureID);
        VertexStreamSource stream;
        stream.buffer = m_Quad;
        stream.stride = 20;
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 6;
        m_Gfx->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Declaration, ChannelAssigns());
        const std::vector<uint8_t> pixels = ReadSubresource(target->resource, 0, 8, 8);
        EXPECT_TRUE(PixelIs(&pixels[(2 * 8 + 2) * 4], c.value, c.value, c.value));
    }
}
} // namespace d3d12_render_surfaces_tests
