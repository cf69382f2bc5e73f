#include "Runtime/GfxDevice/D3D12/D3D12Textures.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12TexturePool.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cstring>
#include <memory>
#include <vector>

namespace d3d12_textures_tests
{
struct DeviceDeleter
{
    void operator()(GfxDeviceD3D12* device) const { QUELT_DELETE(device, kMemGfxDevice); }
};

TEST(D3D12UploadFormats, TheTableByTextureFormatAndColourSpace)
{
    const struct
    {
        int format;
        DXGI_FORMAT linear;
        DXGI_FORMAT srgb;
    } cases[] = {
        {1, DXGI_FORMAT_A8_UNORM, DXGI_FORMAT_A8_UNORM},
        {3, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {4, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {6, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN},
        {9, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM},
        {10, DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB},
        {11, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB},
        {12, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB},
        {14, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM},
        {15, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_UNKNOWN},
        {17, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_UNKNOWN},
        {19, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_UNKNOWN},
        {21, DXGI_FORMAT_YUY2, DXGI_FORMAT_YUY2},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ChooseD3D12UploadFormat(c.format, 0), c.linear) << c.format;
        EXPECT_EQ(ChooseD3D12UploadFormat(c.format, 1), c.srgb) << c.format;
        EXPECT_EQ(ChooseD3D12UploadFormat(c.format, 2), c.srgb) << c.format;
    }
    testing::internal::CaptureStdout();
    const D3D12UploadFormat unknown = GetD3D12UploadFormat(22);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Invalid argument passed to GetUploadFormat. Returning unknown\n");
    EXPECT_EQ(unknown.linear, DXGI_FORMAT_UNKNOWN);
}

TEST(D3D12TextureRows, ABlockFormatKeepsItsLastPartialBlockRow)
{
    EXPECT_EQ(D3D12TextureRowCount(kTexFormatDXT1, 6), 2);
    EXPECT_EQ(D3D12TextureRowCount(kTexFormatDXT1, 2), 1);
    EXPECT_EQ(D3D12TextureRowCount(kTexFormatDXT5, 1), 1);
    EXPECT_EQ(D3D12TextureRowCount(kTexFormatRGBA32, 6), 6);
    EXPECT_EQ(D3D12TextureRowBytes(kTexFormatDXT1, 2), 8u);
    EXPECT_EQ(D3D12TextureRowBytes(kTexFormatDXT5, 8), 32u);
}

class D3D12TextureUploadTest : public D3D12DeviceTest
{
protected:
    void SetUp() override
    {
        D3D12DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Gfx.reset(GfxDeviceD3D12::Create(m_Device, m_Queue, 3, false));
        ASSERT_NE(m_Gfx, nullptr);
    }
    void TearDown() override
    {
        m_Gfx.reset();
        D3D12DeviceTest::TearDown();
    }

    // One level's bytes as the GPU holds them, rows packed.
    std::vector<uint8_t> ReadLevel(TextureID texture, uint32_t level, size_t rowBytes)
    {
        ID3D12Resource* resource = reinterpret_cast<ID3D12Resource*>(m_Gfx->GetNativeTexturePointer(texture));
        EXPECT_NE(resource, nullptr);
        if (resource == nullptr)
            return {};
        const D3D12_RESOURCE_DESC desc = resource->GetDesc();
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout;
        UINT rows = 0;
        UINT64 rowSize = 0, total = 0;
        m_Device->GetCopyableFootprints(&desc, level, 1, 0, &layout, &rows, &rowSize, &total);
        D3D12_HEAP_PROPERTIES heap;
        std::memset(&heap, 0, sizeof(heap));
        heap.Type = D3D12_HEAP_TYPE_READBACK;
        D3D12_RESOURCE_DESC buffer;
        std::memset(&buffer, 0, sizeof(buffer));
        buffer.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        buffer.Width = total;
        buffer.Height = buffer.DepthOrArraySize = buffer.MipLevels = 1;
        buffer.SampleDesc.Count = 1;
        buffer.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        ID3D12Resource* readback = nullptr;
        EXPECT_EQ(m_Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &buffer,
                                                    D3D12_RESOURCE_STATE_COPY_DEST, nullptr, IidOf<ID3D12Resource>(),
                                                    reinterpret_cast<void**>(&readback)),
                  S_OK);
        D3D12DeviceCore& core = m_Gfx->Core();
        core.SetResourceState(readback, kD3D12StateCopyDest);
        D3D12CommandListContext* context = core.CurrentContext();
        context->RequireResourceState(resource, kD3D12StateCopySource);
        D3D12_TEXTURE_COPY_LOCATION dst;
        std::memset(&dst, 0, sizeof(dst));
        dst.pResource = readback;
        dst.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        dst.PlacedFootprint = layout;
        D3D12_TEXTURE_COPY_LOCATION src;
        std::memset(&src, 0, sizeof(src));
        src.pResource = resource;
        src.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        src.SubresourceIndex = level;
        context->GetCommandList()->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        m_Gfx->FinishRendering();
        // Slices of a volume one after another, each of `rows` rows.
        const UINT depth = layout.Footprint.Depth;
        std::vector<uint8_t> packed(rowBytes * rows * depth);
        void* data = nullptr;
        const D3D12_RANGE all = {0, SIZE_T(total)};
        EXPECT_EQ(readback->Map(0, &all, &data), S_OK);
        for (UINT row = 0; row < rows * depth; ++row)
            std::memcpy(packed.data() + row * rowBytes,
                        static_cast<const uint8_t*>(data) + row * layout.Footprint.RowPitch, rowBytes);
        const D3D12_RANGE none = {0, 0};
        readback->Unmap(0, &none);
        core.ForgetResourceState(readback);
        readback->Release();
        return packed;
    }

    std::unique_ptr<GfxDeviceD3D12, DeviceDeleter> m_Gfx;
};

std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed)
{
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(seed + i * 7);
    return data;
}

TEST_F(D3D12TextureUploadTest, EachLevelGoesUpAndComesBackAsItWasGiven)
{
    const struct
    {
        int format;
        int width;
        int height;
        int mips;
        size_t pixelBytes;
    } cases[] = {
        {kTexFormatRGBA32, 8, 4, 2, 4},     {kTexFormatAlpha8, 16, 4, 3, 1},  {kTexFormatR16, 4, 4, 1, 2},
        {kTexFormatBGRA32, 4, 2, 2, 4},     {kTexFormatRGBAHalf, 4, 4, 1, 8}, {kTexFormatRFloat, 8, 8, 4, 4},
        {kTexFormatRGBAFloat, 2, 2, 1, 16},
    };
    TextureID id = 100;
    for (const auto& c : cases)
    {
        const int64_t size = CalculateMipChainSize(c.width, c.height, TextureFormat(c.format), c.mips);
        const std::vector<uint8_t> data = Pattern(size_t(size), uint8_t(c.format));
        m_Gfx->UploadTexture2D(++id, 2, data.data(), data.size(), c.width, c.height, c.format, c.mips, 0, 0, 0);
        const uint8_t* level = data.data();
        int w = c.width, h = c.height;
        for (int mip = 0; mip < c.mips; ++mip)
        {
            const size_t rowBytes = size_t(w) * c.pixelBytes;
            const std::vector<uint8_t> back = ReadLevel(id, uint32_t(mip), rowBytes);
            ASSERT_EQ(back.size(), rowBytes * size_t(h)) << c.format << " mip " << mip;
            EXPECT_EQ(std::memcmp(back.data(), level, back.size()), 0) << c.format << " mip " << mip;
            level += rowBytes * size_t(h);
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        m_Gfx->DeleteTexture(id);
    }
}

TEST_F(D3D12TextureUploadTest, RGB24IsWidenedToRGBA)
{
    const uint8_t rgb[2 * 2 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    m_Gfx->UploadTexture2D(7, 2, rgb, sizeof(rgb), 2, 2, kTexFormatRGB24, 1, 0, 0, 0);
    const std::vector<uint8_t> back = ReadLevel(7, 0, 8);
    const uint8_t expected[16] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
    ASSERT_EQ(back.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(back.data(), expected, sizeof(expected)), 0);
}

// Each texture's record comes from the process-wide pool at its first
// upload (a new shape keeps the record) and goes back at its deletion; a
// second deletion does nothing, and the device's end gives back the rest.
TEST_F(D3D12TextureUploadTest, TextureRecordsComeFromThePoolAndGoBack)
{
    D3D12TexturePool& pool = GetD3D12TexturePool();
    const size_t before = pool.TakenCount();
    const uint8_t pixels[4 * 4 * 4] = {};
    for (TextureID id : {11, 12, 13})
        m_Gfx->UploadTexture2D(id, 2, pixels, sizeof(pixels), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(pool.TakenCount(), before + 3);
    const D3D12TextureRecord* record = m_Gfx->FindTexture(12);
    size_t block = 0;
    int index = 0;
    EXPECT_TRUE(pool.Locate(record, &block, &index));
    m_Gfx->UploadTexture2D(12, 2, pixels, sizeof(pixels), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(m_Gfx->FindTexture(12), record);
    EXPECT_EQ(m_Gfx->FindTexture(12)->width, 4);
    m_Gfx->DeleteTexture(12);
    EXPECT_EQ(pool.TakenCount(), before + 2);
    EXPECT_EQ(m_Gfx->FindTexture(12), nullptr);
    m_Gfx->DeleteTexture(12);
    EXPECT_EQ(pool.TakenCount(), before + 2);
    m_Gfx->FinishRendering();
    m_Gfx.reset();
    EXPECT_EQ(pool.TakenCount(), before);
}

TEST_F(D3D12TextureUploadTest, ABlockLevelSixHighKeepsItsLastBlockRow)
{
    // 24 x 24 of BC1: 6 x 6 blocks, 3 x 3, then the 6 x 6 level's two block
    // rows of two blocks (the second one partial), then 3 x 3 (one block).
    const int64_t size = CalculateMipChainSize(24, 24, kTexFormatDXT1, 4);
    ASSERT_EQ(size, 288 + 72 + 32 + 8);
    const std::vector<uint8_t> data = Pattern(size_t(size), 3);
    m_Gfx->UploadTexture2D(9, 2, data.data(), data.size(), 24, 24, kTexFormatDXT1, 4, 0, 0, 0);
    const std::vector<uint8_t> six = ReadLevel(9, 2, 16);
    ASSERT_EQ(six.size(), 32u);
    EXPECT_EQ(std::memcmp(six.data(), data.data() + 360, 32), 0) << "the partial block row is there";
    const std::vector<uint8_t> three = ReadLevel(9, 3, 8);
    ASSERT_EQ(three.size(), 8u);
    EXPECT_EQ(std::memcmp(three.data(), data.data() + 392, 8), 0);
    const std::vector<uint8_t> top = ReadLevel(9, 0, 48);
    EXPECT_EQ(std::memcmp(top.data(), data.data(), 288), 0);
}

TEST_F(D3D12TextureUploadTest, BadUploadsAreRefusedAndAnotherShapeGetsAnotherResource)
{
    std::vector<uint8_t> data(4 * 4 * 4, 1);
    // Width 0, height 0 and another dimension: nothing.
    m_Gfx->UploadTexture2D(20, 2, data.data(), data.size(), 0, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    m_Gfx->UploadTexture2D(20, 2, data.data(), data.size(), 4, 0, kTexFormatRGBA32, 1, 0, 0, 0);
    m_Gfx->UploadTexture2D(20, 3, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(m_Gfx->FindTexture(20), nullptr);
    // Fewer bytes than the mips need: refused, nothing read past the end.
    m_Gfx->UploadTexture2D(20, 2, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 3, 0, 0, 0);
    EXPECT_EQ(m_Gfx->FindTexture(20), nullptr);
    EXPECT_NE(Printed().find("d3d12: texture 20 has 64 bytes for 3 mips that need 84; not uploaded.\n"),
              std::string::npos);

    // More mips than a 4 x 4 chain has (3), even with bytes enough.
    std::vector<uint8_t> plenty(100000, 1);
    m_Gfx->UploadTexture2D(20, 2, plenty.data(), plenty.size(), 4, 4, kTexFormatRGBA32, 70000, 0, 0, 0);
    m_Gfx->UploadTextureCube(20, plenty.data(), plenty.size(), plenty.size() / 6, 4, kTexFormatRGBA32, 4, 0, 0);
    m_Gfx->UploadTexture3D(20, plenty.data(), plenty.size(), 4, 4, 4, kTexFormatRGBA32, 4, 0);
    EXPECT_EQ(m_Gfx->FindTexture(20), nullptr);
    EXPECT_NE(Printed().find("d3d12: texture 20 asks for 70000 mips of a 4x4x1 chain; not uploaded.\n"),
              std::string::npos);

    m_Gfx->UploadTexture2D(20, 2, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    const intptr_t first = m_Gfx->GetNativeTexturePointer(20);
    ASSERT_NE(first, 0);
    m_Gfx->UploadTexture2D(20, 2, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(m_Gfx->GetNativeTexturePointer(20), first) << "the same shape keeps its resource";
    std::vector<uint8_t> wide = Pattern(8 * 4 * 4, 5);
    m_Gfx->UploadTexture2D(20, 2, wide.data(), wide.size(), 8, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    const D3D12TextureRecord* record = m_Gfx->FindTexture(20);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->resource->GetDesc().Width, 8u) << "another size makes another resource";
    EXPECT_EQ(ReadLevel(20, 0, 32), wide);

    m_Gfx->DeleteTexture(20);
    m_Gfx->DeleteTexture(20);
    EXPECT_EQ(m_Gfx->GetNativeTexturePointer(20), 0);
    // Format 22 has no upload format: nothing is made.
    m_Gfx->UploadTexture2D(21, 2, data.data(), data.size(), 4, 4, 22, 1, 0, 0, 0);
    EXPECT_EQ(m_Gfx->FindTexture(21), nullptr);
}
} // namespace d3d12_textures_tests

namespace d3d12_textures_tests
{
TEST_F(D3D12TextureUploadTest, ASubRectangleLandsInItsLevelAndOneOutsideIsRefused)
{
    std::vector<uint8_t> base(8 * 8 * 4, 0);
    m_Gfx->UploadTexture2D(30, 2, base.data(), base.size(), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
    const uint8_t rgb[2 * 3] = {1, 2, 3, 4, 5, 6};
    m_Gfx->UploadTextureSubData2D(30, rgb, sizeof(rgb), 0, 5, 7, 2, 1, kTexFormatRGB24, 0);
    const std::vector<uint8_t> back = ReadLevel(30, 0, 32);
    const uint8_t expected[8] = {1, 2, 3, 255, 4, 5, 6, 255};
    EXPECT_EQ(std::memcmp(back.data() + 7 * 32 + 5 * 4, expected, 8), 0);
    EXPECT_EQ(back[7 * 32 + 4 * 4], 0) << "left of the rectangle";
    const struct
    {
        int mip, x, y, width, height;
        size_t bytes;
    } refused[] = {{0, 7, 0, 2, 1, 6}, {0, 0, 8, 1, 1, 3}, {0, -1, 0, 1, 1, 3}, {1, 0, 0, 1, 1, 3}, {0, 0, 0, 2, 2, 6}};
    for (const auto& r : refused)
    {
        std::vector<uint8_t> data(r.bytes, 9);
        m_Gfx->UploadTextureSubData2D(30, data.data(), data.size(), r.mip, r.x, r.y, r.width, r.height, kTexFormatRGB24,
                                      0);
        EXPECT_NE(Printed().find("does not fit texture 30; not uploaded."), std::string::npos) << r.x << "," << r.y;
    }
    EXPECT_EQ(ReadLevel(30, 0, 32), back);
}

TEST_F(D3D12TextureUploadTest, CubeFacesAndVolumeSlicesGoToTheirSubresources)
{
    // Six faces of 4 x 4 with two mips, each face a pattern of its own.
    const size_t faceBytes = size_t(CalculateMipChainSize(4, 4, kTexFormatRGBA32, 2));
    std::vector<uint8_t> faces;
    for (int face = 0; face < 6; ++face)
    {
        const std::vector<uint8_t> one = Pattern(faceBytes, uint8_t(40 * face));
        faces.insert(faces.end(), one.begin(), one.end());
    }
    m_Gfx->UploadTextureCube(40, faces.data(), faces.size(), faceBytes, 4, kTexFormatRGBA32, 2, 0, 0);
    const D3D12TextureRecord* cube = m_Gfx->FindTexture(40);
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(cube->resource, nullptr);
    EXPECT_EQ(cube->resource->GetDesc().DepthOrArraySize, 6);
    for (int face = 0; face < 6; ++face)
    {
        const std::vector<uint8_t> top = ReadLevel(40, uint32_t(face * 2), 16);
        EXPECT_EQ(std::memcmp(top.data(), faces.data() + face * faceBytes, 64), 0) << face;
        const std::vector<uint8_t> small = ReadLevel(40, uint32_t(face * 2 + 1), 8);
        EXPECT_EQ(std::memcmp(small.data(), faces.data() + face * faceBytes + 64, 16), 0) << face;
    }
    // A cube of mip count 0 makes its resource and uploads nothing.
    m_Gfx->UploadTextureCube(41, nullptr, 0, 0, 4, kTexFormatRGBA32, 0, 0, 0);
    ASSERT_NE(m_Gfx->FindTexture(41), nullptr);
    EXPECT_NE(m_Gfx->FindTexture(41)->resource, nullptr);

    // 4 x 2 x 3 of R16, then 2 x 1 x 1.
    const std::vector<uint8_t> volume = Pattern(4 * 2 * 3 * 2 + 2 * 1 * 1 * 2, 11);
    m_Gfx->UploadTexture3D(42, volume.data(), volume.size(), 4, 2, 3, kTexFormatR16, 2, 0);
    const D3D12TextureRecord* record = m_Gfx->FindTexture(42);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->resource, nullptr);
    EXPECT_EQ(record->resource->GetDesc().Dimension, D3D12_RESOURCE_DIMENSION_TEXTURE3D);
    EXPECT_EQ(ReadLevel(42, 0, 8), std::vector<uint8_t>(volume.begin(), volume.begin() + 48));
    EXPECT_EQ(ReadLevel(42, 1, 4), std::vector<uint8_t>(volume.begin() + 48, volume.end()));
    // Short data for a volume is refused.
    m_Gfx->UploadTexture3D(43, volume.data(), 10, 4, 2, 3, kTexFormatR16, 1, 0);
    EXPECT_EQ(m_Gfx->FindTexture(43), nullptr);
}
} // namespace d3d12_textures_tests

namespace d3d12_textures_tests
{
TEST_F(D3D12TextureUploadTest, SlotsTakeTheTextureViewAndSamplerUntilTheTextureChanges)
{
    std::vector<uint8_t> data(4 * 4 * 4, 1);
    m_Gfx->UploadTexture2D(50, 2, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    const D3D12TextureRecord* record = m_Gfx->FindTexture(50);
    ASSERT_NE(record, nullptr);
    const GfxTextureBinding bindings[2] = {{3, 1, 50}, {4, 2, 777}};
    m_Gfx->SetTextures(kGfxStageFragment, 2, bindings);
    const D3D12StageDescriptorSources& slots = m_Gfx->DrawState().sources.stages[1];
    const D3D12StageSlotIds& ids = m_Gfx->DrawState().slotIds[1];
    const D3D12_CPU_DESCRIPTOR_HANDLE nullView = m_Gfx->Core().NullDescriptors().texture2D.handle;
    const D3D12_CPU_DESCRIPTOR_HANDLE defaultSampler = m_Gfx->Core().Samplers().DefaultSampler().handle;
    EXPECT_EQ(slots.views[3].ptr, record->srv.handle.ptr);
    EXPECT_EQ(slots.viewResources[3], record->resource);
    EXPECT_EQ(ids.textures[3], 50);
    EXPECT_EQ(ids.samplers[1], 50);
    const SIZE_T firstSampler = slots.samplers[1].ptr;
    EXPECT_NE(firstSampler, 0u);
    // An id without a texture: the null view and the default sampler.
    EXPECT_EQ(slots.views[4].ptr, nullView.ptr);
    EXPECT_EQ(slots.samplers[2].ptr, defaultSampler.ptr);

    // New parameters unbind it; bound again it has the sampler of the new ones.
    m_Gfx->SetTextureParams(50, 2, 1, 1, 0, 0.0f, false, 0, 0);
    EXPECT_EQ(ids.textures[3], -1);
    EXPECT_EQ(slots.views[3].ptr, nullView.ptr);
    EXPECT_EQ(slots.samplers[1].ptr, defaultSampler.ptr);
    m_Gfx->SetTextures(kGfxStageFragment, 1, bindings);
    EXPECT_EQ(slots.views[3].ptr, record->srv.handle.ptr);
    // An upload unbinds it too, and so does deletion.
    m_Gfx->UploadTexture2D(50, 2, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(ids.textures[3], -1);
    m_Gfx->SetTextures(kGfxStageFragment, 1, bindings);
    m_Gfx->DeleteTexture(50);
    EXPECT_EQ(slots.viewResources[3], nullptr);

    // A compute buffer in a texture slot; an unknown id reads as empty.
    m_Gfx->CreateComputeBuffer(9, 4, 16, 0);
    m_Gfx->SetBufferSRV(0, 5, 9);
    const D3D12StageDescriptorSources& vertexSlots = m_Gfx->DrawState().sources.stages[0];
    EXPECT_EQ(vertexSlots.views[5].ptr, m_Gfx->ComputeBuffers().Find(9)->srv.handle.ptr);
    EXPECT_EQ(m_Gfx->DrawState().slotIds[0].buffers[5], 9u);
    m_Gfx->SetBufferSRV(0, 6, 1234);
    EXPECT_EQ(vertexSlots.views[6].ptr, m_Gfx->Core().NullDescriptors().buffer.handle.ptr);
    EXPECT_EQ(vertexSlots.viewResources[6], nullptr);
    // The texture of the first colour target is not read while it is one.
    std::vector<uint8_t> target(4 * 4 * 4, 2);
    m_Gfx->UploadTexture2D(60, 2, target.data(), target.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    RenderSurfaceHandle surface = m_Gfx->AllocRenderSurface(true);
    surface.object->textureID = 60;
    GfxRenderTargetSetup setup;
    setup.color[0] = surface;
    setup.colorCount = 1;
    m_Gfx->SetRenderTargets(setup);
    m_Gfx->SetTexture(1, 0, 0, 60);
    EXPECT_EQ(slots.views[0].ptr, nullView.ptr);
    EXPECT_EQ(slots.samplers[0].ptr, defaultSampler.ptr);
    m_Gfx->SetRenderTargets(GfxRenderTargetSetup());
    m_Gfx->SetTexture(1, 0, 0, 60);
    EXPECT_EQ(slots.views[0].ptr, m_Gfx->FindTexture(60)->srv.handle.ptr);
    m_Gfx->DeallocRenderSurface(surface);
    // Slots past the tables are ignored.
    m_Gfx->SetTexture(1, 99, 0, 50);
    m_Gfx->SetBufferSRV(7, 0, 9);
}
} // namespace d3d12_textures_tests
