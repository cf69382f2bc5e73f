/*
 * Checks the upload format table, the row arithmetic and the device's texture uploads and
 * bindings. Most tests upload through GfxDeviceD3D12, have the GPU copy a subresource back with
 * ReadLevel, and compare it with the bytes given or with the shared decoder's pixels. Tests of
 * refused uploads look for the reason in the printed text and for the absence of a record. The
 * second fixture changes the global graphics caps around the life of the device, so its order of
 * set-up and tear-down matters.
 */
#include "Runtime/GfxDevice/D3D12/D3D12Textures.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12TexturePool.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/MobileTextureFixturesForTests.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace d3d12_textures_tests
{
// Lets unique_ptr destroy the device through the engine's delete macro and its memory label
// instead of a plain delete.
struct DeviceDeleter
{
    void operator()(GfxDeviceD3D12* device) const { QUELT_DELETE(device, kMemGfxDevice); }
};

// Each row is asked for in colour spaces 0, 1 and 2, and the last two must agree. A format whose
// second column is UNKNOWN must give UNKNOWN there and not fall back to its linear format.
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
    // The message is part of what is checked, so standard output is captured around the call.
    // Format 22 is the first number past the table's last entry, 21.
    testing::internal::CaptureStdout();
    const D3D12UploadFormat unknown = GetD3D12UploadFormat(22);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Invalid argument passed to GetUploadFormat. Returning unknown\n");
    EXPECT_EQ(unknown.linear, DXGI_FORMAT_UNKNOWN);
}

// Block counts round up: (6 + 3) / 4 = 2 rows for a height of 6, and 1 for heights of 2 and 1.
// Rows of bytes do the same: width 2 in DXT1 is one 8-byte block, width 8 in DXT5 two 16-byte
// blocks.
TEST(D3D12TextureRows, ABlockFormatKeepsItsLastPartialBlockRow)
{
    EXPECT_EQ(D3D12TextureRowCount(kTexFormatDXT1, 6), 2);
    EXPECT_EQ(D3D12TextureRowCount(kTexFormatDXT1, 2), 1);
    EXPECT_EQ(D3D12TextureRowCount(kTexFormatDXT5, 1), 1);
    EXPECT_EQ(D3D12TextureRowCount(kTexFormatRGBA32, 6), 6);
    EXPECT_EQ(D3D12TextureRowBytes(kTexFormatDXT1, 2), 8u);
    EXPECT_EQ(D3D12TextureRowBytes(kTexFormatDXT5, 8), 32u);
}

// Puts a GfxDeviceD3D12 on top of the D3D12 device and queue of the base fixture, one for each
// test, so texture ids need to be distinct only within a test.
class D3D12TextureUploadTest : public D3D12DeviceTest
{
protected:
    void SetUp() override
    {
        D3D12DeviceTest::SetUp();
        // A fatal failure in the base set-up only returns from that function; without this check
        // the device would be created from members that were not set.
        if (HasFatalFailure())
            return;
        m_Gfx.reset(GfxDeviceD3D12::Create(m_Device, m_Queue, 3, false));
        ASSERT_NE(m_Gfx, nullptr);
    }
    void TearDown() override
    {
        // Destroyed before the base tears down the device and queue it was created on.
        m_Gfx.reset();
        D3D12DeviceTest::TearDown();
    }

    // One level's bytes as the GPU holds them, rows packed.
    std::vector<uint8_t> ReadLevel(TextureID texture, uint32_t level, size_t rowBytes)
    {
        // `level` is a subresource index: for a cube the callers pass face * mips + mip.
        // `rowBytes` is the packed length of a row, counted in blocks for block formats.
        ID3D12Resource* resource = reinterpret_cast<ID3D12Resource*>(m_Gfx->GetNativeTexturePointer(texture));
        EXPECT_NE(resource, nullptr);
        if (resource == nullptr)
            return {};
        const D3D12_RESOURCE_DESC desc = resource->GetDesc();
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout;
        UINT rows = 0;
        UINT64 rowSize = 0, total = 0;
        // Gives the pitch and row count the GPU will use for the copy; for block formats `rows`
        // counts block rows.
        m_Device->GetCopyableFootprints(&desc, level, 1, 0, &layout, &rows, &rowSize, &total);
        D3D12_HEAP_PROPERTIES heap;
        std::memset(&heap, 0, sizeof(heap));
        heap.Type = D3D12_HEAP_TYPE_READBACK;
        D3D12_RESOURCE_DESC buffer;
        std::memset(&buffer, 0, sizeof(buffer));
        buffer.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        buffer.Width = total;
        // D3D12 describes a buffer as one row of bytes: height, depth and mip count of 1, one
        // sample, row-major layout and, from the memset, an unknown format.
        buffer.Height = buffer.DepthOrArraySize = buffer.MipLevels = 1;
        buffer.SampleDesc.Count = 1;
        buffer.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        ID3D12Resource* readback = nullptr;
        EXPECT_EQ(m_Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &buffer,
                                                    D3D12_RESOURCE_STATE_COPY_DEST, nullptr, IidOf<ID3D12Resource>(),
                                                    reinterpret_cast<void**>(&readback)),
                  S_OK);
        D3D12DeviceCore& core = m_Gfx->Core();
        // The state the buffer was created in, entered with the core so that its tracking starts
        // from the truth.
        core.SetResourceState(readback, kD3D12StateCopyDest);
        D3D12CommandListContext* context = core.CurrentContext();
        context->RequireResourceState(resource, kD3D12StateCopySource);
        D3D12_TEXTURE_COPY_LOCATION dst;
        std::memset(&dst, 0, sizeof(dst));
        dst.pResource = readback;
        dst.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        // Used unchanged: it was computed for offset 0, and the readback buffer holds nothing
        // else.
        dst.PlacedFootprint = layout;
        D3D12_TEXTURE_COPY_LOCATION src;
        std::memset(&src, 0, sizeof(src));
        src.pResource = resource;
        src.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        src.SubresourceIndex = level;
        context->GetCommandList()->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        // Runs the recorded copy, and any upload still waiting in the same list, before the buffer
        // is mapped.
        m_Gfx->FinishRendering();
        // Slices of a volume one after another, each of `rows` rows.
        const UINT depth = layout.Footprint.Depth;
        std::vector<uint8_t> packed(rowBytes * rows * depth);
        void* data = nullptr;
        const D3D12_RANGE all = {0, SIZE_T(total)};
        EXPECT_EQ(readback->Map(0, &all, &data), S_OK);
        // Drops the padding after each row. Slices follow each other at rows * RowPitch, so one
        // loop over rows * depth passes through the whole volume.
        for (UINT row = 0; row < rows * depth; ++row)
            std::memcpy(packed.data() + row * rowBytes,
                        static_cast<const uint8_t*>(data) + row * layout.Footprint.RowPitch, rowBytes);
        const D3D12_RANGE none = {0, 0};
        readback->Unmap(0, &none);
        // Dropped before the release, so that no entry stays behind under a pointer that a later
        // resource may get.
        core.ForgetResourceState(readback);
        readback->Release();
        return packed;
    }

    std::unique_ptr<GfxDeviceD3D12, DeviceDeleter> m_Gfx;
};

// The step of 7 is odd, so 256 bytes in a row are all different and a shifted or repeated row
// shows up. Values wrap at 256: seed 3 gives 3, 10, 17 and so on.
std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed)
{
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(seed + i * 7);
    return data;
}

// Covers formats that go up without a change of their bytes, with pixels of 1 to 16 bytes, so the
// packed readback must equal the source exactly.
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
    // Incremented before each upload, so the first texture has id 101.
    TextureID id = 100;
    for (const auto& c : cases)
    {
        const int64_t size = CalculateMipChainSize(c.width, c.height, TextureFormat(c.format), c.mips);
        // Seeding with the format gives each case data of its own, so bytes left from an earlier
        // texture would not pass.
        const std::vector<uint8_t> data = Pattern(size_t(size), uint8_t(c.format));
        m_Gfx->UploadTexture2D(++id, 2, data.data(), data.size(), c.width, c.height, c.format, c.mips, 0, 0, 0);
        const uint8_t* level = data.data();
        int w = c.width, h = c.height;
        for (int mip = 0; mip < c.mips; ++mip)
        {
            // Source levels are packed, so a row is width times pixel size, with none of the
            // 256-byte pitch in it.
            const size_t rowBytes = size_t(w) * c.pixelBytes;
            const std::vector<uint8_t> back = ReadLevel(id, uint32_t(mip), rowBytes);
            ASSERT_EQ(back.size(), rowBytes * size_t(h)) << c.format << " mip " << mip;
            EXPECT_EQ(std::memcmp(back.data(), level, back.size()), 0) << c.format << " mip " << mip;
            level += rowBytes * size_t(h);
            // Sides halve separately and stop at 1: 16 x 4 goes to 8 x 2 and then to 4 x 1.
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        m_Gfx->DeleteTexture(id);
    }
}

// Source rows are 6 bytes and come back as 8: three channels in their order and an alpha of 255
// for each pixel.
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
    // The pool is shared by the whole process, so only differences from this count mean something.
    const size_t before = pool.TakenCount();
    // 64 bytes, enough for the 4 x 4 upload below; the 2 x 2 ones need 16 of them.
    const uint8_t pixels[4 * 4 * 4] = {};
    for (TextureID id : {11, 12, 13})
        m_Gfx->UploadTexture2D(id, 2, pixels, sizeof(pixels), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(pool.TakenCount(), before + 3);
    const D3D12TextureRecord* record = m_Gfx->FindTexture(12);
    size_t block = 0;
    int index = 0;
    EXPECT_TRUE(pool.Locate(record, &block, &index));
    m_Gfx->UploadTexture2D(12, 2, pixels, sizeof(pixels), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    // The device changes the record in place for the new size, so a pointer to it stays good until
    // the texture is deleted.
    EXPECT_EQ(m_Gfx->FindTexture(12), record);
    EXPECT_EQ(m_Gfx->FindTexture(12)->width, 4);
    m_Gfx->DeleteTexture(12);
    EXPECT_EQ(pool.TakenCount(), before + 2);
    EXPECT_EQ(m_Gfx->FindTexture(12), nullptr);
    m_Gfx->DeleteTexture(12);
    EXPECT_EQ(pool.TakenCount(), before + 2);
    m_Gfx->FinishRendering();
    // Ids 11 and 13 are still alive here; destroying the device has to return their records. The
    // reset in TearDown then finds nothing to do.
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
    // Two blocks of 8 bytes make a row of 16, and two such rows are the 32 bytes of the level.
    const std::vector<uint8_t> six = ReadLevel(9, 2, 16);
    ASSERT_EQ(six.size(), 32u);
    // The level starts after the first two, at 288 + 72 = 360; the next one starts at 360 + 32 =
    // 392.
    EXPECT_EQ(std::memcmp(six.data(), data.data() + 360, 32), 0) << "the partial block row is there";
    const std::vector<uint8_t> three = ReadLevel(9, 3, 8);
    ASSERT_EQ(three.size(), 8u);
    EXPECT_EQ(std::memcmp(three.data(), data.data() + 392, 8), 0);
    // Six blocks of 8 bytes give rows of 48, and six rows of them the 288 bytes of the top level.
    const std::vector<uint8_t> top = ReadLevel(9, 0, 48);
    EXPECT_EQ(std::memcmp(top.data(), data.data(), 288), 0);
}

// One id is used throughout, so each refusal also shows that nothing of it was kept, up to the
// first upload that is accepted.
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
    // 4 x 4 RGBA32 with three mips needs 64 + 16 + 4 = 84 bytes, and the data has 64.
    EXPECT_NE(Printed().find("d3d12: texture 20 has 64 bytes for 3 mips that need 84; not uploaded.\n"),
              std::string::npos);

    // More mips than a 4 x 4 chain has (3), even with bytes enough.
    std::vector<uint8_t> plenty(100000, 1);
    m_Gfx->UploadTexture2D(20, 2, plenty.data(), plenty.size(), 4, 4, kTexFormatRGBA32, 70000, 0, 0, 0);
    // The cube and the volume ask for 4 mips of a side of 4, one more than the 4, 2, 1 there are.
    m_Gfx->UploadTextureCube(20, plenty.data(), plenty.size(), plenty.size() / 6, 4, kTexFormatRGBA32, 4, 0, 0);
    m_Gfx->UploadTexture3D(20, plenty.data(), plenty.size(), 4, 4, 4, kTexFormatRGBA32, 4, 0);
    EXPECT_EQ(m_Gfx->FindTexture(20), nullptr);
    EXPECT_NE(Printed().find("d3d12: texture 20 asks for 70000 mips of a 4x4x1 chain; not uploaded.\n"),
              std::string::npos);

    m_Gfx->UploadTexture2D(20, 2, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    const intptr_t first = m_Gfx->GetNativeTexturePointer(20);
    ASSERT_NE(first, 0);
    m_Gfx->UploadTexture2D(20, 2, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    // The resource pointer stands for its identity: an upload of the same shape writes into the
    // resource that exists.
    EXPECT_EQ(m_Gfx->GetNativeTexturePointer(20), first) << "the same shape keeps its resource";
    std::vector<uint8_t> wide = Pattern(8 * 4 * 4, 5);
    m_Gfx->UploadTexture2D(20, 2, wide.data(), wide.size(), 8, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    const D3D12TextureRecord* record = m_Gfx->FindTexture(20);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->resource->GetDesc().Width, 8u) << "another size makes another resource";
    // Read back whole: 4 rows of 32 bytes are the 128 given, so the replacement holds the new data
    // and not the old.
    EXPECT_EQ(ReadLevel(20, 0, 32), wide);

    m_Gfx->DeleteTexture(20);
    // Deleting an id that is already gone must do nothing.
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
    // All zeros, so the two pixels written below can be told from everything around them.
    std::vector<uint8_t> base(8 * 8 * 4, 0);
    m_Gfx->UploadTexture2D(30, 2, base.data(), base.size(), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
    const uint8_t rgb[2 * 3] = {1, 2, 3, 4, 5, 6};
    // Two pixels at x 5, y 7 in mip 0: they lie in the last row and end at x 6, inside the 8 x 8
    // level.
    m_Gfx->UploadTextureSubData2D(30, rgb, sizeof(rgb), 0, 5, 7, 2, 1, kTexFormatRGB24, 0);
    const std::vector<uint8_t> back = ReadLevel(30, 0, 32);
    const uint8_t expected[8] = {1, 2, 3, 255, 4, 5, 6, 255};
    // Row 7 starts at 7 * 32 = 224 and pixel 5 at 20 more, so the rectangle begins at byte 244.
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
    // Compared with the level read after the accepted upload: none of the refused ones changed a
    // byte.
    EXPECT_EQ(ReadLevel(30, 0, 32), back);
}

// Subresources are numbered mips first and then faces, so with two mips face 3 has 6 and 7. A
// volume has one subresource per mip, which holds all its slices.
TEST_F(D3D12TextureUploadTest, CubeFacesAndVolumeSlicesGoToTheirSubresources)
{
    // Six faces of 4 x 4 with two mips, each face a pattern of its own.
    const size_t faceBytes = size_t(CalculateMipChainSize(4, 4, kTexFormatRGBA32, 2));
    std::vector<uint8_t> faces;
    for (int face = 0; face < 6; ++face)
    {
        // Seeds run from 0 to 200 in steps of 40, so a face that lands in another's place does not
        // compare equal.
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
        // Each face has 64 bytes for 4 x 4 and then 16 for 2 x 2, which gives the offset of 64 for
        // the small level below.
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
    // ReadLevel puts the three slices one after another, two rows of 8 bytes each, in the order
    // the source has them.
    EXPECT_EQ(ReadLevel(42, 0, 8), std::vector<uint8_t>(volume.begin(), volume.begin() + 48));
    EXPECT_EQ(ReadLevel(42, 1, 4), std::vector<uint8_t>(volume.begin() + 48, volume.end()));
    // Short data for a volume is refused.
    m_Gfx->UploadTexture3D(43, volume.data(), 10, 4, 2, 3, kTexFormatR16, 1, 0);
    EXPECT_EQ(m_Gfx->FindTexture(43), nullptr);
}
} // namespace d3d12_textures_tests

namespace d3d12_textures_tests
{
// Follows the descriptor tables of the draw state as textures are bound, changed, replaced and
// deleted. `slots` and `ids` are references into that state, so each check sees what the last call
// left there.
TEST_F(D3D12TextureUploadTest, SlotsTakeTheTextureViewAndSamplerUntilTheTextureChanges)
{
    std::vector<uint8_t> data(4 * 4 * 4, 1);
    m_Gfx->UploadTexture2D(50, 2, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    const D3D12TextureRecord* record = m_Gfx->FindTexture(50);
    ASSERT_NE(record, nullptr);
    // Each binding is a texture slot, a sampler slot and a texture id: texture 50 goes to view
    // slot 3 and sampler slot 1. Id 777 was never uploaded.
    const GfxTextureBinding bindings[2] = {{3, 1, 50}, {4, 2, 777}};
    m_Gfx->SetTextures(kGfxStageFragment, 2, bindings);
    const D3D12StageDescriptorSources& slots = m_Gfx->DrawState().sources.stages[1];
    const D3D12StageSlotIds& ids = m_Gfx->DrawState().slotIds[1];
    const D3D12_CPU_DESCRIPTOR_HANDLE nullView = m_Gfx->Core().NullDescriptors().texture2D.handle;
    const D3D12_CPU_DESCRIPTOR_HANDLE defaultSampler = m_Gfx->Core().Samplers().DefaultSampler().handle;
    EXPECT_EQ(slots.views[3].ptr, record->srv.handle.ptr);
    // The slot carries the resource next to its view, and it must be the one the record owns.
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
    // -1 marks a texture slot without a texture. View and sampler go back to the null view and the
    // default sampler, so the tables still hold valid descriptors.
    EXPECT_EQ(ids.textures[3], -1);
    EXPECT_EQ(slots.views[3].ptr, nullView.ptr);
    EXPECT_EQ(slots.samplers[1].ptr, defaultSampler.ptr);
    m_Gfx->SetTextures(kGfxStageFragment, 1, bindings);
    EXPECT_EQ(slots.views[3].ptr, record->srv.handle.ptr);
    // An upload unbinds it too, and so does deletion.
    m_Gfx->UploadTexture2D(50, 2, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    // This upload keeps the shape, and the slot is emptied all the same, so the texture has to be
    // bound again after it.
    EXPECT_EQ(ids.textures[3], -1);
    m_Gfx->SetTextures(kGfxStageFragment, 1, bindings);
    m_Gfx->DeleteTexture(50);
    // After deletion the slot must not point to the resource any more.
    EXPECT_EQ(slots.viewResources[3], nullptr);

    // A compute buffer in a texture slot; an unknown id reads as empty.
    m_Gfx->CreateComputeBuffer(9, 4, 16, 0);
    // Stage 0, slot 5, buffer 9: buffers share the view table with textures but have ids in a list
    // of their own.
    m_Gfx->SetBufferSRV(0, 5, 9);
    const D3D12StageDescriptorSources& vertexSlots = m_Gfx->DrawState().sources.stages[0];
    EXPECT_EQ(vertexSlots.views[5].ptr, m_Gfx->ComputeBuffers().Find(9)->srv.handle.ptr);
    EXPECT_EQ(m_Gfx->DrawState().slotIds[0].buffers[5], 9u);
    m_Gfx->SetBufferSRV(0, 6, 1234);
    // The empty view here is the one for buffers, not the 2D texture one used above.
    EXPECT_EQ(vertexSlots.views[6].ptr, m_Gfx->Core().NullDescriptors().buffer.handle.ptr);
    EXPECT_EQ(vertexSlots.viewResources[6], nullptr);
    // The texture of the first colour target is not read while it is one.
    std::vector<uint8_t> target(4 * 4 * 4, 2);
    m_Gfx->UploadTexture2D(60, 2, target.data(), target.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    RenderSurfaceHandle surface = m_Gfx->AllocRenderSurface(true);
    // Ties the surface to texture 60, which is how the device can tell that the colour target and
    // the texture are the same.
    surface.object->textureID = 60;
    GfxRenderTargetSetup setup;
    setup.color[0] = surface;
    setup.colorCount = 1;
    m_Gfx->SetRenderTargets(setup);
    m_Gfx->SetTexture(1, 0, 0, 60);
    // Asked for while it is the target, the texture is replaced by the null view and the default
    // sampler.
    EXPECT_EQ(slots.views[0].ptr, nullView.ptr);
    EXPECT_EQ(slots.samplers[0].ptr, defaultSampler.ptr);
    // An empty setup takes the target away; the same SetTexture call then binds the real view.
    m_Gfx->SetRenderTargets(GfxRenderTargetSetup());
    m_Gfx->SetTexture(1, 0, 0, 60);
    EXPECT_EQ(slots.views[0].ptr, m_Gfx->FindTexture(60)->srv.handle.ptr);
    m_Gfx->DeallocRenderSurface(surface);
    // Slots past the tables are ignored.
    m_Gfx->SetTexture(1, 99, 0, 50);
    m_Gfx->SetBufferSRV(7, 0, 9);
}
} // namespace d3d12_textures_tests

namespace d3d12_textures_tests
{
// The caps the texture decisions read: DXT sampled, RGBM data not kept
// encoded. Put back at the end.
class D3D12DecodedTextureUploadTest : public D3D12TextureUploadTest
{
protected:
    void SetUp() override
    {
        // Saved and changed before the base set-up creates the device, so what it reads while
        // starting up is already the caps wanted here.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasFeature9 = false;
        for (int format = kTexFormatDXT1; format <= kTexFormatDXT5; ++format)
            caps.supportsTextureFormat[format] = true;
        D3D12TextureUploadTest::SetUp();
    }
    void TearDown() override
    {
        // The device goes first, so it runs under the test's caps to its end and the next test
        // finds the old ones.
        D3D12TextureUploadTest::TearDown();
        GetGraphicsCaps() = m_SavedCaps;
    }
    // The device's lines printed since the last call.
    std::string NewlyPrinted()
    {
        const std::string all = Printed();
        std::string lines;
        // Collects each line from its "d3d12:" prefix to the line's end and starts at the length
        // seen last time, so other output is left out. An unfinished last line is taken as far as
        // it goes.
        for (size_t at = all.find("d3d12:", m_Seen); at != std::string::npos; at = all.find("d3d12:", at + 1))
            lines += all.substr(at, all.find('\n', at) - at) + "\n";
        m_Seen = all.size();
        return lines;
    }

    GraphicsCaps m_SavedCaps;
    size_t m_Seen = 0;
};

// One upload: its name in failure messages, the format and top size, the number of mips, and the
// usage mode and colour space handed to the device.
struct DecodedTextureCase
{
    const char* what;
    int format, width, height, mips, usageMode, colorSpace;
};
// Each chain runs down to 1 x 1, so levels smaller than a block are covered, and sizes such as 13
// and 6 leave partial blocks. The DXT rows are formats the caps above allow; they are decoded
// because of their colour space or their RGBM data.
const DecodedTextureCase kDecodedTextureCases[] = {
    {"PVRTC RGBA 4 bits", kTexFormatPVRTC_RGBA4, 16, 16, 5, 0, 0},
    {"PVRTC RGB 2 bits", kTexFormatPVRTC_RGB2, 32, 16, 6, 0, 1},
    {"ATC RGB", kTexFormatATC_RGB4, 12, 8, 4, 0, 0},
    {"ATC RGBA", kTexFormatATC_RGBA8, 8, 8, 4, 0, 2},
    {"ASTC RGBA 4x4", kTexFormatASTC_RGBA_4x4, 8, 8, 4, 0, 0},
    {"ASTC RGB 12x12", kTexFormatASTC_RGB_12x12, 13, 13, 4, 0, 1},
    {"ETC1", kTexFormatETC_RGB4, 16, 8, 5, 0, 0},
    {"ETC2 RGBA", kTexFormatETC2_RGBA8, 12, 12, 4, 0, 1},
    {"DXT1 in colour space 2", kTexFormatDXT1, 6, 6, 3, 0, 2},
    {"DXT5 in colour space 2", kTexFormatDXT5, 8, 8, 4, 0, 2},
    {"DXT5 of RGBM data", kTexFormatDXT5, 8, 8, 4, 2, 0},
};

// A level as the shared decoder gives it, rows packed (optionally as B, G,
// R, A).
std::vector<uint8_t> DecodedLevel(int format, int width, int height, const uint8_t* data, size_t available,
                                  int usageMode, bool bgra = false)
{
    std::vector<uint8_t> decoded;
    int rowBytes = 0;
    EXPECT_TRUE(DecompressTextureImageForUpload(width, height, format, data, available, decoded, rowBytes, usageMode));
    std::vector<uint8_t> packed;
    // The decoder's rows are at least 4 pixels apart: a level 1 wide has a stride of 16 bytes, of
    // which 4 are kept.
    const size_t stride = size_t(std::max(width, 4)) * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = &decoded[size_t(y) * stride + size_t(x) * 4];
            if (bgra)
                packed.insert(packed.end(), {p[2], p[1], p[0], p[3]});
            else
                packed.insert(packed.end(), p, p + 4);
        }
    return packed;
}

// A chain whose bytes differ from face to face (ASTC encoded from a gradient
// of the face's own).
std::vector<uint8_t> FaceChain(int format, int size, int mips, int face)
{
    // Formats before the ASTC ones take their bytes from the fixture and have them altered in
    // place. ASTC has bit patterns that are not valid blocks, so its faces are made different
    // before encoding, not after.
    if (format < kTexFormatASTC_RGB_4x4)
    {
        std::vector<uint8_t> chain = MobileTextureChainForTests(format, size, size, mips);
        for (size_t i = 0; i < chain.size(); ++i)
            chain[i] = uint8_t(chain[i] ^ (face * 37 + int(i % 5)));
        return chain;
    }
    const int edges[6] = {4, 5, 6, 8, 10, 12};
    std::vector<uint8_t> chain;
    for (int level = 0, s = size; level < mips; ++level, s = std::max(1, s / 2))
    {
        std::vector<uint8_t> rgba(size_t(s) * s * 4);
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = uint8_t(i * 11 + face * 40 + level * 7);
        // The remainder by 6 gives the RGB and RGBA formats of one block size the same edge:
        // ASTC_RGB_12x12 is the sixth and gives 12.
        const std::vector<uint8_t> blocks =
            EncodeASTCForTests(edges[(format - kTexFormatASTC_RGB_4x4) % 6], s, s, rgba);
        chain.insert(chain.end(), blocks.begin(), blocks.end());
    }
    return chain;
}

// The expected pixels come from the same decoder the upload uses, so this checks the path around
// it: the choice to decode, the offsets of the levels, the pitch and the resource's format.
TEST_F(D3D12DecodedTextureUploadTest, BlockDataTheDeviceCannotTakeGoesUpAsTheSharedDecodersPixels)
{
    NewlyPrinted(); // the runtime's own lines
    TextureID id = 200;
    for (const DecodedTextureCase& c : kDecodedTextureCases)
    {
        ++id;
        const std::vector<uint8_t> chain = MobileTextureChainForTests(c.format, c.width, c.height, c.mips);
        ASSERT_FALSE(chain.empty()) << c.what;
        m_Gfx->UploadTexture2D(id, 2, chain.data(), chain.size(), c.width, c.height, c.format, c.mips, 0, c.usageMode,
                               c.colorSpace);
        // A failed decode prints a line, so an empty string here says that no level was given up.
        EXPECT_EQ(NewlyPrinted(), "") << c.what;
        const D3D12TextureRecord* record = m_Gfx->FindTexture(id);
        ASSERT_NE(record, nullptr) << c.what;
        ASSERT_NE(record->resource, nullptr) << c.what;
        // Decoded data always goes into an 8-bit RGBA resource; a colour space of 1 or 2 only
        // picks its sRGB twin.
        EXPECT_EQ(record->resource->GetDesc().Format,
                  c.colorSpace != 0 ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM)
            << c.what;
        size_t offset = 0;
        for (int level = 0, w = c.width, h = c.height; level < c.mips; ++level)
        {
            // The decoder is told how many bytes are left in the chain from this level on, not
            // just the level's own size.
            const std::vector<uint8_t> expected =
                DecodedLevel(c.format, w, h, chain.data() + offset, chain.size() - offset, c.usageMode);
            if (c.usageMode == 2)
            {
                // Without this check the comparison below would also pass if both sides ignored
                // the usage mode.
                EXPECT_NE(expected, DecodedLevel(c.format, w, h, chain.data() + offset, chain.size() - offset, 0))
                    << c.what << ": the RGBM decode changes the pixels";
            }
            EXPECT_EQ(ReadLevel(id, uint32_t(level), size_t(w) * 4), expected) << c.what << " level " << level;
            // Advances by the compressed size, as the source is still in blocks.
            offset += size_t(CalculateImageSize(w, h, TextureFormat(c.format)));
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        // The levels must use up the chain exactly; a wrong size for one of them would show here.
        EXPECT_EQ(offset, chain.size()) << c.what;
    }
}

TEST_F(D3D12DecodedTextureUploadTest, CubeFacesOfBlockDataTheDeviceCannotTakeAreDecodedFaceByFace)
{
    NewlyPrinted(); // the runtime's own lines
    TextureID id = 300;
    for (const DecodedTextureCase& c : kDecodedTextureCases)
    {
        // Counted before the skip, so an id always belongs to the same row of the table.
        ++id;
        // Faces carry no usage mode: RGBM data in DXT goes up as stored.
        if (c.usageMode != 0)
            continue;
        // Square, and for PVRTC a power of two.
        const int size = std::min(c.width, c.height);
        const int mips = std::min(c.mips, CalculateMipMapCount3D(size, size, 1));
        std::vector<uint8_t> faces;
        size_t faceBytes = 0;
        for (int face = 0; face < 6; ++face)
        {
            const std::vector<uint8_t> chain = FaceChain(c.format, size, mips, face);
            ASSERT_FALSE(chain.empty()) << c.what;
            // The same for each face, since size, format and mips do not change; it is the
            // distance between faces in the upload.
            faceBytes = chain.size();
            faces.insert(faces.end(), chain.begin(), chain.end());
        }
        m_Gfx->UploadTextureCube(id, faces.data(), faces.size(), faceBytes, size, c.format, mips, 0, c.colorSpace);
        EXPECT_EQ(NewlyPrinted(), "") << c.what;
        const D3D12TextureRecord* record = m_Gfx->FindTexture(id);
        ASSERT_NE(record, nullptr) << c.what;
        ASSERT_NE(record->resource, nullptr) << c.what;
        EXPECT_TRUE(record->cube) << c.what;
        EXPECT_EQ(record->resource->GetDesc().Format,
                  c.colorSpace != 0 ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM)
            << c.what;
        for (int face = 0; face < 6; ++face)
        {
            const uint8_t* chain = faces.data() + size_t(face) * faceBytes;
            size_t offset = 0;
            for (int level = 0, s = size; level < mips; ++level, s = std::max(1, s / 2))
            {
                // The decoder gets only what is left of this face, so the expected pixels cannot
                // draw on the next one.
                EXPECT_EQ(ReadLevel(id, uint32_t(face * mips + level), size_t(s) * 4),
                          DecodedLevel(c.format, s, s, chain + offset, faceBytes - offset, 0))
                    << c.what << " face " << face << " level " << level;
                offset += size_t(CalculateImageSize(s, s, TextureFormat(c.format)));
            }
        }
        m_Gfx->DeleteTexture(id);
    }
}

// RGBM: each colour channel times 5 x alpha / 510 (at most 255), alpha 255.
std::vector<uint8_t> RGBMDecoded(const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> out(rgba);
    for (size_t i = 0; i < out.size(); i += 4)
    {
        // Alpha 102 leaves a colour as it is, 51 halves it (100 * 5 * 51 / 510 = 50) and 255
        // multiplies it by 2.5, so 200 would be 500 and stops at 255. The largest product, 255 * 5
        // * 255, fits easily in 32 bits.
        for (size_t c = 0; c < 3; ++c)
            out[i + c] = uint8_t(std::min<unsigned>(255u, unsigned(rgba[i + c]) * 5u * rgba[i + 3] / 510u));
        out[i + 3] = 255;
    }
    return out;
}

// Takes the pixels by value, so the caller's vector keeps its order. Green and alpha stay where
// they are.
std::vector<uint8_t> SwappedRedAndBlue(std::vector<uint8_t> pixels)
{
    for (size_t i = 0; i < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

TEST_F(D3D12DecodedTextureUploadTest, RGBMDataIsDecodedAndTheBGRAFlagSwapsWhatGoesUp)
{
    // 2 x 2 RGBA32: alphas that scale the colour down, up and past 255.
    const std::vector<uint8_t> rgba = {100, 50, 20, 51, 10, 200, 30, 255, 255, 128, 0, 102, 60, 70, 80, 0};
    // The same four pixels with alpha first, so ARGB32 must come out the same as RGBA32 after the
    // decode.
    const std::vector<uint8_t> argb = {51, 100, 50, 20, 255, 10, 200, 30, 102, 255, 128, 0, 0, 60, 70, 80};
    const std::vector<uint8_t> rgb = {100, 50, 20, 10, 200, 30, 255, 128, 0, 60, 70, 80};
    // The RGB24 pixels with the alpha of 255 they get when widened. As RGBM data they are
    // therefore scaled by 2.5.
    const std::vector<uint8_t> opaque = {100, 50, 20, 255, 10, 200, 30, 255, 255, 128, 0, 255, 60, 70, 80, 255};
    const std::vector<uint8_t> etc = MobileTextureChainForTests(kTexFormatETC_RGB4, 4, 4, 1);
    const struct
    {
        const char* what;
        int format;
        // Refers to the vectors above, which have to outlive the table.
        const std::vector<uint8_t>& data;
        int usageMode, colorSpace;
        // 4 is the flag that asks for a BGRA resource; it must change both the format and the
        // order of the bytes.
        uint32_t flags;
        DXGI_FORMAT resource;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"RGBA32 of RGBM data", kTexFormatRGBA32, rgba, 2, 0, 0, DXGI_FORMAT_R8G8B8A8_UNORM, RGBMDecoded(rgba)},
        {"ARGB32 of RGBM data", kTexFormatARGB32, argb, 2, 1, 0, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, RGBMDecoded(rgba)},
        {"RGB24 of RGBM data", kTexFormatRGB24, rgb, 2, 0, 0, DXGI_FORMAT_R8G8B8A8_UNORM, RGBMDecoded(opaque)},
        {"RGBA32 in colour space 2", kTexFormatRGBA32, rgba, 0, 2, 0, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, rgba},
        {"RGBM usage 7 is no usage", kTexFormatRGBA32, rgba, 7, 0, 0, DXGI_FORMAT_R8G8B8A8_UNORM, rgba},
        {"RGBA32 as BGRA", kTexFormatRGBA32, rgba, 0, 0, 4, DXGI_FORMAT_B8G8R8A8_UNORM, SwappedRedAndBlue(rgba)},
        {"RGB24 as BGRA", kTexFormatRGB24, rgb, 0, 1, 4, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, SwappedRedAndBlue(opaque)},
        {"RGBA32 of RGBM data as BGRA", kTexFormatRGBA32, rgba, 2, 0, 4, DXGI_FORMAT_B8G8R8A8_UNORM,
         SwappedRedAndBlue(RGBMDecoded(rgba))},
        {"ETC1 as BGRA", kTexFormatETC_RGB4, etc, 0, 0, 4, DXGI_FORMAT_B8G8R8A8_UNORM,
         DecodedLevel(kTexFormatETC_RGB4, 4, 4, etc.data(), etc.size(), 0, true)},
    };
    TextureID id = 400;
    for (const auto& c : cases)
    {
        ++id;
        // ETC data comes as one whole 4 x 4 block; the other cases have four pixels.
        const int size = c.format == kTexFormatETC_RGB4 ? 4 : 2;
        m_Gfx->UploadTexture2D(id, 2, c.data.data(), c.data.size(), size, size, c.format, 1, c.flags, c.usageMode,
                               c.colorSpace);
        const D3D12TextureRecord* record = m_Gfx->FindTexture(id);
        ASSERT_NE(record, nullptr) << c.what;
        ASSERT_NE(record->resource, nullptr) << c.what;
        // The format alone would not show swapped channels and the bytes alone would not show a
        // wrong format, so both are compared.
        EXPECT_EQ(record->resource->GetDesc().Format, c.resource) << c.what;
        EXPECT_EQ(ReadLevel(id, 0, size_t(size) * 4), c.expected) << c.what;
    }
}
} // namespace d3d12_textures_tests

namespace d3d12_textures_tests
{
// Two kinds of failure: data too short, found before a resource is made, and data of full length
// that the decoder itself rejects.
TEST_F(D3D12DecodedTextureUploadTest, ShortOrUndecodableBlockDataStopsWithItsReasonAndNothingIsReadPastIt)
{
    TextureID id = 500;
    for (const DecodedTextureCase& c : kDecodedTextureCases)
    {
        ++id;
        // One byte short of the top level: refused before anything is made.
        std::vector<uint8_t> chain = MobileTextureChainForTests(c.format, c.width, c.height, 1);
        // The vector is now one byte below what the level needs, which is why the message must
        // name size + 1.
        chain.pop_back();
        const GuardedBytesForTests guarded(chain);
        m_Gfx->UploadTexture2D(id, 2, guarded.data(), chain.size(), c.width, c.height, c.format, 1, 0, c.usageMode,
                               c.colorSpace);
        const std::string needs = " bytes for 1 mips that need " + std::to_string(chain.size() + 1) + "; not uploaded.";
        EXPECT_NE(
            Printed().find("d3d12: texture " + std::to_string(id) + " has " + std::to_string(chain.size()) + needs),
            std::string::npos)
            << c.what;
        EXPECT_EQ(m_Gfx->FindTexture(id), nullptr) << c.what;
        // A cube whose faces are each one byte short.
        const int size = std::min(c.width, c.height);
        // Each face is a byte short and the faces are packed at that shorter distance, so the
        // check has to be made per face and not on the sum.
        std::vector<uint8_t> face = MobileTextureChainForTests(c.format, size, size, 1);
        face.pop_back();
        std::vector<uint8_t> faces;
        for (int i = 0; i < 6; ++i)
            faces.insert(faces.end(), face.begin(), face.end());
        const GuardedBytesForTests guardedFaces(faces);
        m_Gfx->UploadTextureCube(id, guardedFaces.data(), faces.size(), face.size(), size, c.format, 1, 0,
                                 c.colorSpace);
        // The message gives the bytes of one face. The id is the one just refused as a 2D texture,
        // which left no record behind.
        EXPECT_NE(Printed().find("d3d12: cube texture " + std::to_string(id) + " has " + std::to_string(face.size()) +
                                 " bytes a face for 1 mips that need " + std::to_string(face.size() + 1)),
                  std::string::npos)
            << c.what;
        EXPECT_EQ(m_Gfx->FindTexture(id), nullptr) << c.what;
    }

    // Whole PVRTC data of a level that is not a power of two: the decoder's
    // reason, and the levels after it are not tried.
    const std::vector<uint8_t> pvrtc = MobileTextureChainForTests(kTexFormatPVRTC_RGBA4, 12, 12, 2);
    const GuardedBytesForTests guarded(pvrtc);
    m_Gfx->UploadTexture2D(600, 2, guarded.data(), pvrtc.size(), 12, 12, kTexFormatPVRTC_RGBA4, 2, 0, 0, 0);
    const std::string printed = Printed();
    const std::string prefix = "d3d12: cannot decode a 12x12 level of texture format 33: ";
    const size_t at = printed.find(prefix);
    // Fatal, because the position found is where the next search starts: the reason has to follow
    // this prefix.
    ASSERT_NE(at, std::string::npos) << printed;
    EXPECT_NE(printed.find("not a power of two", at), std::string::npos) << printed;
    // The second level of the chain would be 6 x 6; a line about it would mean the upload went on
    // after the first failure.
    EXPECT_EQ(printed.find("cannot decode a 6x6"), std::string::npos) << printed;
}
} // namespace d3d12_textures_tests
