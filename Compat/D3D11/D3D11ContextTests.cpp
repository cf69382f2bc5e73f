// The immediate context: copies, updates, clears, resolves, mips, maps and
// queries, and the bindings and maps that the draws of one list see.
#include "Compat/D3D11/D3D11LayerForTests.h"
#include "Compat/D3D11/D3D11Layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace d3d11_layer_tests
{
namespace
{
// Each case makes one texture from initial data, copies it whole into a second texture made
// without data, and compares what ReadBack returns. Creation, CopyResource and readback must
// therefore all agree on the byte layout of the format.
TEST_F(D3D11LayerTest, CopiesTexturesOfEachCommonFormatAndReadsThemBack)
{
    struct Case
    {
        DXGI_FORMAT format;
        UINT size;       // texels a side
        UINT blockBytes; // per texel or 4 x 4 block
        UINT block;
    } cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, 8, 4, 1},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 8, 4, 1},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 8, 4, 1},
        {DXGI_FORMAT_A8_UNORM, 8, 1, 1},
        {DXGI_FORMAT_R8_UNORM, 8, 1, 1},
        {DXGI_FORMAT_R16_UNORM, 8, 2, 1},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 8, 1},
        {DXGI_FORMAT_R32_FLOAT, 8, 4, 1},
        {DXGI_FORMAT_R32G32B32A32_FLOAT, 8, 16, 1},
        {DXGI_FORMAT_R10G10B10A2_UNORM, 8, 4, 1},
        {DXGI_FORMAT_BC1_UNORM, 4, 8, 4},
        {DXGI_FORMAT_BC2_UNORM, 8, 16, 4},
        {DXGI_FORMAT_BC3_UNORM, 8, 16, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        // Sizes are counted in blocks, where an uncompressed texel is a block of 1. BC1 at 4
        // texels gives 4 / 4 * 8 = 8 bytes in 1 row, BC3 at 8 texels gives 32 bytes in 2 rows, and
        // R8G8B8A8 at 8 texels gives 32 bytes in 8 rows.
        const UINT rowBytes = c.size / c.block * c.blockBytes;
        const UINT rows = c.size / c.block;
        // Float patterns avoid NaNs that a copy might canonicalise: bytes
        // below 0x7f in the high byte of every half and float.
        std::vector<uint8_t> source = Pattern(rowBytes * rows, static_cast<uint8_t>(c.format));
        if (c.format == DXGI_FORMAT_R16G16B16A16_FLOAT || c.format == DXGI_FORMAT_R32_FLOAT ||
            c.format == DXGI_FORMAT_R32G32B32A32_FLOAT)
        {
            // The step is the size of one component, 2 bytes for a half and 4 for a float, and the
            // little-endian high byte is the last of them. The mask clears the sign and the top
            // exponent bit there, so the exponent can never be all ones, which is what NaNs and
            // infinities need.
            const size_t step = c.format == DXGI_FORMAT_R16G16B16A16_FLOAT ? 2 : 4;
            for (size_t i = step - 1; i < source.size(); i += step)
                source[i] &= 0x3f;
        }
        // The initial rows are given with a wider pitch than they need.
        const UINT pitch = rowBytes + 12;
        // The 12 spare bytes of each row hold 0xee. If creation took the rows as tightly packed,
        // this filler would land in the second row and the comparison would fail. The BC1 case has
        // a single row, so its pitch makes no difference.
        std::vector<uint8_t> padded(pitch * rows, 0xee);
        for (UINT row = 0; row < rows; ++row)
            std::memcpy(&padded[row * pitch], &source[row * rowBytes], rowBytes);
        D3D11_SUBRESOURCE_DATA data{padded.data(), pitch, 0};
        ID3D11Texture2D* first =
            Texture(c.size, c.size, 1, c.format, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, &data);
        ID3D11Texture2D* second =
            Texture(c.size, c.size, 1, c.format, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, nullptr);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        m_Context->CopyResource(second, first);
        // The comparison is with the tight source and not with the padded copy, so ReadBack has to
        // return rows of rowBytes with no gaps, whatever pitch the readback itself used.
        EXPECT_EQ(ReadBack(second, 0, rowBytes, rows), source);
        first->Release();
        second->Release();
    }
}

// Three partial writes go into one two-mip texture that starts as zeros, so a texel written
// outside its rectangle shows up as a byte that should have stayed zero.
TEST_F(D3D11LayerTest, UpdatesABoxAndCopiesARegionIntoAMip)
{
    const std::vector<uint8_t> zeros(8 * 8 * 4, 0);
    // One entry per mip. The same zeros serve both: mip 0 reads 8 rows of 32 bytes, and mip 1
    // reads 4 rows of 16 from the start of the same array.
    D3D11_SUBRESOURCE_DATA data[2] = {{zeros.data(), 32, 0}, {zeros.data(), 16, 0}};
    ID3D11Texture2D* target =
        Texture(8, 8, 2, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, data);
    ASSERT_NE(target, nullptr);
    // A 3 x 2 box at (2, 3) of mip 0, from rows of 20 bytes.
    const std::vector<uint8_t> patch = Pattern(20 * 2, 1);
    // The box is left, top, front, right, bottom, back with exclusive ends, so columns 2 to 4 and
    // rows 3 to 4 change. Its source data starts at the first byte of the patch, not at the box's
    // offset, and 12 of every 20 bytes are used.
    const D3D11_BOX box{2, 3, 0, 5, 5, 1};
    m_Context->UpdateSubresource(target, 0, &box, patch.data(), 20, 0);

    // A 4 x 4 source copied whole into mip 1, and its 2 x 2 middle into
    // mip 0 at (6, 0).
    const std::vector<uint8_t> pixels = Pattern(4 * 4 * 4, 100);
    D3D11_SUBRESOURCE_DATA sourceData{pixels.data(), 16, 0};
    ID3D11Texture2D* source =
        Texture(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, &sourceData);
    ASSERT_NE(source, nullptr);
    // With a single array slice the subresource index equals the mip, so 1 is the 4 x 4 mip. A
    // null box takes the whole source subresource.
    m_Context->CopySubresourceRegion(target, 1, 0, 0, 0, source, 0, nullptr);
    // Columns 1 and 2 of rows 1 and 2. Placed at x = 6 they fill columns 6 and 7, which reaches
    // the right edge of the 8-wide mip exactly.
    const D3D11_BOX middle{1, 1, 0, 3, 3, 1};
    m_Context->CopySubresourceRegion(target, 0, 6, 0, 0, source, 0, &middle);

    // The expected mip is built on the CPU from the same two rectangles, which do not overlap. The
    // patch starts at byte (3 * 8 + 2) * 4 = 104 of the mip, and the middle is taken from byte (1
    // * 4 + 1) * 4 = 20 of the source.
    std::vector<uint8_t> expected0(8 * 8 * 4, 0);
    for (UINT y = 0; y < 2; ++y)
        std::memcpy(&expected0[((3 + y) * 8 + 2) * 4], &patch[y * 20], 12);
    for (UINT y = 0; y < 2; ++y)
        std::memcpy(&expected0[(y * 8 + 6) * 4], &pixels[((1 + y) * 4 + 1) * 4], 8);
    EXPECT_EQ(ReadBack(target, 0, 32, 8), expected0);
    // The copy covered mip 1 completely, so nothing of its initial zeros may remain.
    EXPECT_EQ(ReadBack(target, 1, 16, 4), pixels);
    source->Release();
    target->Release();
    // The layer reports trouble through this log, so an empty one shows that it accepted the calls
    // above without a message.
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// The clears cover the three kinds of view a texture can be cleared through: render target,
// unordered access (as integers and as floats) and depth. Each result is read back from the
// texture itself, and no draw takes part.
TEST_F(D3D11LayerTest, ClearsAndResolvesTargetsAndRandomWriteTextures)
{
    ID3D11Texture2D* target = Texture(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                      D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, nullptr);
    ASSERT_NE(target, nullptr);
    ID3D11RenderTargetView* rtv = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTargetView(target, nullptr, &rtv), S_OK);
    const FLOAT color[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    m_Context->ClearRenderTargetView(rtv, color);
    // UNORM rounds to nearest: 127.5 -> 128, 63.75 -> 64.
    std::vector<uint8_t> expected;
    for (int i = 0; i < 16; ++i)
        expected.insert(expected.end(), {255, 128, 0, 64});
    EXPECT_EQ(ReadBack(target, 0, 16, 4), expected);

    // Four samples resolved into the single-sampled texture.
    ID3D11Texture2D* msaa =
        Texture(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, nullptr, 4);
    ASSERT_NE(msaa, nullptr);
    ID3D11RenderTargetView* msaaView = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTargetView(msaa, nullptr, &msaaView), S_OK);
    // The four samples of a pixel get the same colour, so their average is that colour whatever
    // sample positions the device uses. It differs from the earlier clear in each channel, so a
    // resolve that did nothing would be seen.
    const FLOAT other[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    m_Context->ClearRenderTargetView(msaaView, other);
    m_Context->ResolveSubresource(target, 0, msaa, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    expected.clear();
    for (int i = 0; i < 16; ++i)
        expected.insert(expected.end(), {0, 255, 255, 255});
    EXPECT_EQ(ReadBack(target, 0, 16, 4), expected);

    // A random-write texture cleared with integers.
    ID3D11Texture2D* counts =
        Texture(4, 4, 1, DXGI_FORMAT_R32_UINT, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, nullptr);
    ASSERT_NE(counts, nullptr);
    ID3D11UnorderedAccessView* uav = nullptr;
    ASSERT_EQ(m_Device->CreateUnorderedAccessView(counts, nullptr, &uav), S_OK);
    // The format has one channel, so just the first value reaches the texture. Its bytes are
    // stored low byte first: 0x01020304 reads back as 4, 3, 2, 1.
    const UINT values[4] = {0x01020304u, 0, 0, 0};
    m_Context->ClearUnorderedAccessViewUint(uav, values);
    expected.clear();
    for (int i = 0; i < 16; ++i)
        expected.insert(expected.end(), {4, 3, 2, 1});
    EXPECT_EQ(ReadBack(counts, 0, 16, 4), expected);

    // And one cleared with floats.
    ID3D11Texture2D* levels =
        Texture(4, 4, 1, DXGI_FORMAT_R32_FLOAT, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, nullptr);
    ASSERT_NE(levels, nullptr);
    ID3D11UnorderedAccessView* floatView = nullptr;
    ASSERT_EQ(m_Device->CreateUnorderedAccessView(levels, nullptr, &floatView), S_OK);
    // -2.5 has an exact binary form, so the values can be compared for equality. Being negative
    // and beyond 1, it would also not survive a clamp to the UNORM range.
    const FLOAT floats[4] = {-2.5f, 0, 0, 0};
    m_Context->ClearUnorderedAccessViewFloat(floatView, floats);
    const std::vector<uint8_t> cleared = ReadBack(levels, 0, 16, 4);
    // The loop below indexes up to byte 63, so a failed or short readback must end the test here
    // rather than be read past its end.
    ASSERT_EQ(cleared.size(), 64u);
    for (int i = 0; i < 16; ++i)
    {
        float value = 0.0f;
        std::memcpy(&value, &cleared[i * 4], 4);
        EXPECT_EQ(value, -2.5f) << i;
    }
    floatView->Release();
    levels->Release();

    // A depth texture cleared and read back as floats.
    ID3D11Texture2D* depth =
        Texture(4, 4, 1, DXGI_FORMAT_D32_FLOAT, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, nullptr);
    ASSERT_NE(depth, nullptr);
    ID3D11DepthStencilView* dsv = nullptr;
    ASSERT_EQ(m_Device->CreateDepthStencilView(depth, nullptr, &dsv), S_OK);
    // Just the depth flag is passed because D32_FLOAT has no stencil plane, which makes the
    // stencil value irrelevant. 0.75 is exact in binary, as the equality check needs.
    m_Context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH, 0.75f, 0);
    const std::vector<uint8_t> depths = ReadBack(depth, 0, 16, 4);
    ASSERT_EQ(depths.size(), 64u);
    for (int i = 0; i < 16; ++i)
    {
        float value = 0.0f;
        std::memcpy(&value, &depths[i * 4], 4);
        EXPECT_EQ(value, 0.75f) << i;
    }
    dsv->Release();
    depth->Release();

    uav->Release();
    counts->Release();
    msaaView->Release();
    msaa->Release();
    rtv->Release();
    target->Release();
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// The expected mips are computed on the CPU from the top mip alone, and the lower two are then
// read back and compared channel by channel.
TEST_F(D3D11LayerTest, GeneratesMipsAsTheBoxAverageOfTheMipAbove)
{
    // The description is written out in full to set the misc flag. GenerateMips needs that flag
    // together with both binds, since the mips are read as a shader resource and written as render
    // targets.
    D3D11_TEXTURE2D_DESC desc{4,
                              4,
                              3,
                              1,
                              DXGI_FORMAT_R8G8B8A8_UNORM,
                              {1, 0},
                              D3D11_USAGE_DEFAULT,
                              D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                              0,
                              D3D11_RESOURCE_MISC_GENERATE_MIPS};
    const std::vector<uint8_t> top = Pattern(64, 3);
    const std::vector<uint8_t> zeros(64, 0);
    // Initial data must be given for all three mips once it is given at all, with pitches of 16, 8
    // and 4 bytes for widths of 4, 2 and 1. The lower two start as zeros, so a mip that was never
    // generated reads back as zero.
    D3D11_SUBRESOURCE_DATA data[3] = {{top.data(), 16, 0}, {zeros.data(), 8, 0}, {zeros.data(), 4, 0}};
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(m_Device->CreateTexture2D(&desc, data, &texture), S_OK);
    ID3D11ShaderResourceView* view = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(texture, nullptr, &view), S_OK);
    m_Context->GenerateMips(view);
    const std::vector<uint8_t> mip1 = ReadBack(texture, 1, 8, 2);
    const std::vector<uint8_t> mip2 = ReadBack(texture, 2, 4, 1);
    ASSERT_EQ(mip1.size(), 16u);
    ASSERT_EQ(mip2.size(), 4u);
    for (int c = 0; c < 4; ++c)
    {
        // Gathers the four 2 x 2 sums, and so the sum of the 16 top texels, which is what the
        // single texel of mip 2 is compared with.
        int all = 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
            {
                // The texel (x, y) of mip 1 covers columns 2x and 2x + 1 and rows 2y and 2y + 1 of
                // the top. For x = 1, y = 0, dx = 0, dy = 1 and channel 2 the byte index is (1 * 4
                // + 2) * 4 + 2 = 26.
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += top[((2 * y + dy) * 4 + 2 * x + dx) * 4 + c];
                all += sum;
                // Rounding to a whole byte moves a value by at most 0.5, and the extra 0.01 leaves
                // room for arithmetic error. A sum of 10 averages 2.5, so both 2 and 3 pass,
                // because the rounding direction is not fixed.
                EXPECT_NEAR(mip1[(y * 2 + x) * 4 + c], sum / 4.0, 0.51) << x << "," << y << " channel " << c;
            }
        EXPECT_NEAR(mip2[c], all / 16.0, 0.51) << "channel " << c;
    }
    view->Release();
    texture->Release();
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// First the maps that must work, with their contents checked through copies, then a table of maps
// that must be refused. The resources of the first part are kept alive because the table uses them
// again.
TEST_F(D3D11LayerTest, MapsDynamicAndStagingResourcesAndRefusesTheOthers)
{
    // A dynamic buffer written through a discard map, copied to a staging
    // buffer and read there.
    D3D11_BUFFER_DESC dynamicDesc{256, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* dynamic = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&dynamicDesc, nullptr, &dynamic), S_OK);
    D3D11_BUFFER_DESC stagingDesc{256, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* staging = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&stagingDesc, nullptr, &staging), S_OK);
    // The default buffer sits between the dynamic and the staging one, so a copy is made both into
    // and out of it. It has no CPU access, and later serves as the first refused map.
    D3D11_BUFFER_DESC defaultDesc{256, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    ID3D11Buffer* plain = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&defaultDesc, nullptr, &plain), S_OK);
    const std::vector<uint8_t> bytes = Pattern(256, 9);
    D3D11_MAPPED_SUBRESOURCE mapped;
    // After a discard map the old contents are undefined, so the caller has to write all 256 bytes
    // before the copy reads them.
    ASSERT_EQ(m_Context->Map(dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    std::memcpy(mapped.pData, bytes.data(), 256);
    m_Context->Unmap(dynamic, 0);
    m_Context->CopyResource(plain, dynamic);
    m_Context->CopyResource(staging, plain);
    // A read map without the do-not-wait flag returns once the copies into the staging buffer are
    // finished, so the comparison needs no fence or query of its own.
    ASSERT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    EXPECT_EQ(std::memcmp(mapped.pData, bytes.data(), 256), 0);
    m_Context->Unmap(staging, 0);
    // No-overwrite keeps what the buffer holds: only the second half changes.
    ASSERT_EQ(m_Context->Map(dynamic, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped), S_OK);
    std::memset(static_cast<uint8_t*>(mapped.pData) + 128, 0x5a, 128);
    m_Context->Unmap(dynamic, 0);
    m_Context->CopyResource(staging, dynamic);
    ASSERT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    // The first half must still hold the bytes of the discard map. Fresh memory handed out for the
    // no-overwrite map would lose them. Bytes 128 and 255 then check both ends of the half that
    // was rewritten.
    EXPECT_EQ(std::memcmp(mapped.pData, bytes.data(), 128), 0);
    EXPECT_EQ(static_cast<const uint8_t*>(mapped.pData)[128], 0x5a);
    EXPECT_EQ(static_cast<const uint8_t*>(mapped.pData)[255], 0x5a);
    m_Context->Unmap(staging, 0);

    // A dynamic texture: the map's rows go up at Unmap.
    ID3D11Texture2D* dynamicTexture = Texture(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DYNAMIC,
                                              D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE, nullptr);
    ASSERT_NE(dynamicTexture, nullptr);
    const std::vector<uint8_t> pixels = Pattern(64, 40);
    ASSERT_EQ(m_Context->Map(dynamicTexture, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    // The mapped RowPitch can be larger than the 16 bytes a row holds, so the rows are copied one
    // at a time, each to its own multiple of the pitch.
    for (int row = 0; row < 4; ++row)
        std::memcpy(static_cast<uint8_t*>(mapped.pData) + row * mapped.RowPitch, &pixels[row * 16], 16);
    m_Context->Unmap(dynamicTexture, 0);
    EXPECT_EQ(ReadBack(dynamicTexture, 0, 16, 4), pixels);

    ID3D11Texture2D* readOnly =
        Texture(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, nullptr);
    ASSERT_NE(readOnly, nullptr);
    // Empties the log, so that the first refusal below is judged by its own message and not by an
    // earlier one.
    TakeD3D11DebugLogForTests();
    // Each entry breaks one rule while its resource is unmapped: the usage or CPU access flags do
    // not permit the map type, the subresource is out of range (a one-mip texture has just index
    // 0), or the type is not one D3D11 defines.
    struct Refusal
    {
        const char* name;
        ID3D11Resource* resource;
        UINT sub;
        D3D11_MAP type;
    } refusals[] = {
        {"a default buffer", plain, 0, D3D11_MAP_READ},
        {"a write to a read-only staging texture", readOnly, 0, D3D11_MAP_WRITE},
        {"a read of a dynamic buffer", dynamic, 0, D3D11_MAP_READ},
        {"a plain write to a dynamic buffer", dynamic, 0, D3D11_MAP_WRITE},
        {"a discard of a staging buffer", staging, 0, D3D11_MAP_WRITE_DISCARD},
        {"a subresource past the last", readOnly, 1, D3D11_MAP_READ},
        {"an unknown map type", staging, 0, D3D11_MAP(9)},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.name);
        // Put to a non-null value first, so the check below proves that a refused Map clears the
        // pointer. Otherwise a null left from elsewhere could pass, or a caller could write
        // through a stale address.
        mapped.pData = &mapped;
        EXPECT_EQ(m_Context->Map(r.resource, r.sub, r.type, 0, &mapped), E_INVALIDARG);
        EXPECT_EQ(mapped.pData, nullptr);
        // A search backwards from position 0 can match just at the start, so this is a prefix
        // test. An empty log gives npos and fails: a refusal has to be reported. Taking the log
        // also clears it for the next entry.
        EXPECT_EQ(TakeD3D11DebugLogForTests().rfind("Map: ", 0), 0u);
    }
    // Mapped twice.
    ASSERT_EQ(m_Context->Map(readOnly, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    // A subresource that is already mapped refuses a second map, even of the same type. The first
    // map stays in force, and a single Unmap ends it.
    EXPECT_EQ(m_Context->Map(readOnly, 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
    m_Context->Unmap(readOnly, 0);
    TakeD3D11DebugLogForTests();

    readOnly->Release();
    dynamicTexture->Release();
    plain->Release();
    staging->Release();
    dynamic->Release();
}

// Results arrive some time after the work is submitted, so the first read of a query that has just
// ended goes through the poll below.
TEST_F(D3D11LayerTest, EventAndTimestampQueriesFinishWithTheFence)
{
    D3D11_QUERY_DESC eventDesc{D3D11_QUERY_EVENT, 0};
    ID3D11Query* event = nullptr;
    ASSERT_EQ(m_Device->CreateQuery(&eventDesc, &event), S_OK);
    BOOL done = FALSE;
    // An event query has no Begin, and before its first End there is nothing to wait for. The
    // answer is an error, not S_FALSE, which would make a caller poll for ever.
    EXPECT_EQ(m_Context->GetData(event, &done, sizeof(done), 0), DXGI_ERROR_INVALID_CALL);
    m_Context->End(event);
    // The device finishes when it finishes: poll, sleeping between answers,
    // for as long as a loaded machine may need.
    auto poll = [this](ID3D11Query* query, void* data, UINT size)
    {
        // S_FALSE means not ready yet. If the time runs out, this is what the lambda returns, so
        // the caller's check against S_OK fails instead of the test hanging.
        HRESULT answer = S_FALSE;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // GetData is called before the clock is looked at, so there is at least one answer, and
        // the last one is kept. Any other result, an error included, ends the loop at once. Flags
        // of 0 let GetData submit pending work, without which an End still in the open list could
        // never finish.
        while ((answer = m_Context->GetData(query, data, size, 0)) == S_FALSE &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return answer;
    };
    HRESULT hr = poll(event, &done, sizeof(done));
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(done);
    // A BOOL takes 4 bytes, so a size of 2 is refused even though the result is ready.
    EXPECT_EQ(m_Context->GetData(event, &done, 2, 0), E_INVALIDARG);
    // Ended with nothing recorded since the last submission (whatever the
    // fixture left open is flushed first): done once that submission is.
    m_Context->Flush();
    m_Context->End(event);
    // Reset, so that TRUE below must come from the second End and cannot be left over from the
    // first.
    done = FALSE;
    EXPECT_EQ(poll(event, &done, sizeof(done)), S_OK);
    EXPECT_TRUE(done);

    D3D11_QUERY_DESC disjointDesc{D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    D3D11_QUERY_DESC stampDesc{D3D11_QUERY_TIMESTAMP, 0};
    ID3D11Query* disjoint = nullptr;
    ID3D11Query* stamps[2] = {};
    ASSERT_EQ(m_Device->CreateQuery(&disjointDesc, &disjoint), S_OK);
    ASSERT_EQ(m_Device->CreateQuery(&stampDesc, &stamps[0]), S_OK);
    ASSERT_EQ(m_Device->CreateQuery(&stampDesc, &stamps[1]), S_OK);
    // Timestamps mean something just inside a disjoint query, whose result gives the ticks per
    // second. The stamps themselves have an End and no Begin.
    m_Context->Begin(disjoint);
    m_Context->End(stamps[0]);
    m_Context->End(stamps[1]);
    m_Context->End(disjoint);
    m_Context->Flush();
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT frequency{};
    hr = poll(disjoint, &frequency, sizeof(frequency));
    EXPECT_EQ(hr, S_OK);
    EXPECT_GT(frequency.Frequency, 0u);
    UINT64 first = 0, second = 0;
    // No polling here: the stamps ended before the disjoint query in the same order of commands,
    // so once its result has arrived theirs must be there too.
    EXPECT_EQ(m_Context->GetData(stamps[0], &first, sizeof(first), 0), S_OK);
    EXPECT_EQ(m_Context->GetData(stamps[1], &second, sizeof(second), 0), S_OK);
    // Nothing was recorded between the two stamps, so they may be equal, but the later one may not
    // be smaller.
    EXPECT_LE(first, second);
    // Pipeline statistics are not offered.
    D3D11_QUERY_DESC statistics{D3D11_QUERY_PIPELINE_STATISTICS, 0};
    ID3D11Query* none = nullptr;
    EXPECT_EQ(m_Device->CreateQuery(&statistics, &none), E_NOTIMPL);
    stamps[0]->Release();
    stamps[1]->Release();
    disjoint->Release();
    event->Release();
}

// Two draws share one constant buffer that is rewritten between them, once through
// UpdateSubresource and once through discard maps. If the second write reached the bytes the first
// draw reads, both halves would come out in the right-hand colour.
TEST_F(D3D11DrawTest, FeedsEachDrawTheConstantsWrittenBeforeIt)
{
    BindFullScreen(kConstantColorPixelProgram);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    const float left[4] = {1.0f, 0.0f, 0.2f, 1.0f}, right[4] = {0.0f, 0.6f, 1.0f, 0.4f};
    for (D3D11_USAGE usage : {D3D11_USAGE_DEFAULT, D3D11_USAGE_DYNAMIC})
    {
        // The default buffer is created with the left colour, so its first draw needs no write.
        // The dynamic one is created empty and is mapped before both draws.
        ID3D11Buffer* constants =
            Buffer(D3D11_BIND_CONSTANT_BUFFER, usage == D3D11_USAGE_DEFAULT ? left : nullptr, 16, usage);
        m_Context->PSSetConstantBuffers(0, 1, &constants);
        for (int half = 0; half < 2; ++half)
        {
            const float* color = half == 0 ? left : right;
            if (usage == D3D11_USAGE_DYNAMIC)
            {
                D3D11_MAPPED_SUBRESOURCE mapped;
                ASSERT_EQ(m_Context->Map(constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
                std::memcpy(mapped.pData, color, 16);
                m_Context->Unmap(constants, 0);
            }
            else if (half == 1)
            {
                m_Context->UpdateSubresource(constants, 0, nullptr, color, 0, 0);
            }
            // The full-screen triangle is confined to one half by the viewport: x starts at 0 for
            // the first draw and at kSide / 2 for the second. Together they cover the target, so
            // no clear is needed before them.
            const D3D11_VIEWPORT viewport{half * kSide / 2.0f, 0, kSide / 2.0f, float(kSide), 0, 1};
            m_Context->RSSetViewports(1, &viewport);
            m_Context->Draw(3, 0);
        }
        EXPECT_EQ(Pixels(), Expect([](UINT x, UINT) { return x < kSide / 2; }, left, right)) << usage;
    }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// Each of `draws` draws into its own pixel of a 40 x 25 target with a
// colour written by a discard map just before it: into a constant buffer
// or into a dynamic vertex buffer (both renamed), or into a vertex buffer
// with a shader-resource bind (which waits instead). A write landing on bytes the device has not read
// yet shows as a wrong pixel.
TEST_F(D3D11DrawTest, DiscardMapsOfBusyDynamicBuffersGiveFreshBytesWithoutSubmitting)
{
    // There is room for 1000 draws of one pixel. Draw i goes to column i % 40 of row i / 40, so
    // draw 85 lands at (5, 2).
    constexpr UINT kWidth = 40, kHeight = 25;
    ID3D11RenderTargetView* rtv = nullptr;
    ID3D11Texture2D* target = KeptTarget(kWidth, kHeight, &rtv);
    ASSERT_NE(rtv, nullptr);
    ID3D11RasterizerState* noCulling = SetNoCulling();
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // Red and green together spell i, so no two draws share a colour, and alpha stays at 128 or
    // more, so none matches the clear. Draw 300 gives 44, 1, 103 and 195. Dividing by 255 makes
    // the UNORM target store these same bytes.
    auto colour = [](UINT i, float out[4])
    {
        const UINT bytes[4] = {i & 255u, i >> 8, (i * 37u + 11u) & 255u, 255u - (i * 13u & 127u)};
        for (int c = 0; c < 4; ++c)
            out[c] = bytes[c] / 255.0f;
    };
    const std::vector<uint8_t> vs = Assemble(kDxbcFullScreenVertexIdProgram);
    ID3D11VertexShader* fullScreen = Vs(vs);
    ID3D11PixelShader* constantColour = Ps(kConstantColorPixelProgram);
    struct Case
    {
        const char* name;
        UINT bind;
        UINT draws;
        bool submits; // the wait path: each map submits the draw before it
    };
    // The last case draws just 48 of the 1000 pixels, and the others keep the clear colour. The
    // expected bytes start as zeros to match.
    const Case cases[] = {
        {"constant buffer", D3D11_BIND_CONSTANT_BUFFER, kWidth * kHeight, false},
        {"vertex buffer", D3D11_BIND_VERTEX_BUFFER, kWidth * kHeight, false},
        {"vertex buffer with a shader-resource bind", D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_SHADER_RESOURCE, 48, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool vertices = (c.bind & D3D11_BIND_VERTEX_BUFFER) != 0;
        ID3D11Buffer* buffer = Buffer(c.bind, nullptr, vertices ? 3 * sizeof(Vertex) : 16, D3D11_USAGE_DYNAMIC);
        ASSERT_NE(buffer, nullptr);
        if (vertices)
        {
            BindVertexColor();
            const UINT stride = sizeof(Vertex), offset = 0;
            m_Context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
        }
        else
        {
            // The constant-buffer case draws three vertices without a layout or vertex buffer. The
            // pixel shader reads the mapped bytes directly from slot 0.
            m_Context->IASetInputLayout(nullptr);
            m_Context->VSSetShader(fullScreen, nullptr, 0);
            m_Context->PSSetShader(constantColour, nullptr, 0);
            m_Context->PSSetConstantBuffers(0, 1, &buffer);
        }
        m_Context->OMSetRenderTargets(1, &rtv, nullptr);
        const float clear[4] = {0, 0, 0, 0};
        m_Context->ClearRenderTargetView(rtv, clear);
        // Read after the clear and the bindings, so that the difference taken later counts just
        // what the maps and draws of the loop submit.
        const int submittedBefore = GetD3D11SubmissionsForTests();
        std::vector<uint8_t> expected(kWidth * kHeight * 4, 0);
        for (UINT i = 0; i < c.draws; ++i)
        {
            float rgba[4];
            colour(i, rgba);
            D3D11_MAPPED_SUBRESOURCE mapped;
            // On failure the layer's log is added to the message, which tells why the map was
            // refused.
            ASSERT_EQ(m_Context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK)
                << TakeD3D11DebugLogForTests();
            // The corners (-1, -1), (-1, 3) and (3, -1) enclose the whole clip square, whose far
            // corner (1, 1) lies on the long edge. The three vertices carry one colour, so
            // interpolation cannot change it.
            if (vertices)
            {
                // One triangle over the whole (one-pixel) viewport.
                const Vertex triangle[3] = {{{-1, -1, 0.5f, 1}, {rgba[0], rgba[1], rgba[2], rgba[3]}},
                                            {{-1, 3, 0.5f, 1}, {rgba[0], rgba[1], rgba[2], rgba[3]}},
                                            {{3, -1, 0.5f, 1}, {rgba[0], rgba[1], rgba[2], rgba[3]}}};
                std::memcpy(mapped.pData, triangle, sizeof(triangle));
            }
            else
            {
                std::memcpy(mapped.pData, rgba, 16);
            }
            m_Context->Unmap(buffer, 0);
            const D3D11_VIEWPORT viewport{float(i % kWidth), float(i / kWidth), 1, 1, 0, 1};
            m_Context->RSSetViewports(1, &viewport);
            m_Context->Draw(3, 0);
            const std::vector<uint8_t> bytes = Bytes(rgba);
            std::copy(bytes.begin(), bytes.end(), expected.begin() + i * 4);
        }
        // Taken before ReadBack, which has to submit work of its own to fetch the pixels and would
        // disturb the count.
        const int submitted = GetD3D11SubmissionsForTests() - submittedBefore;
        // On the wait path the first map finds the buffer idle, and each later one has to submit
        // the draw that still uses it: 48 draws give at least 47 submissions. Renaming gives each
        // map other memory and needs none of these.
        if (c.submits)
            EXPECT_GE(submitted, int(c.draws) - 1);
        else
            EXPECT_LE(submitted, 2); // at most the ring's move into a next chunk
        const std::vector<uint8_t> pixels = ReadBack(target, 0, kWidth * 4, kHeight);
        ASSERT_EQ(pixels.size(), expected.size());
        // Pixel i belongs to draw i, so the index in a failure message names the draw that read
        // wrong bytes. The size check above keeps these ranges inside the vector.
        for (UINT i = 0; i < kWidth * kHeight; ++i)
            EXPECT_TRUE(std::equal(expected.begin() + i * 4, expected.begin() + i * 4 + 4, pixels.begin() + i * 4))
                << "pixel " << i << ": " << int(pixels[i * 4]) << " " << int(pixels[i * 4 + 1]) << " "
                << int(pixels[i * 4 + 2]) << " " << int(pixels[i * 4 + 3]);
        // Unbinds this case's buffer and shaders before the next case. ClearState also drops the
        // rasterizer state and the topology, which were set once before the loop, so both have to
        // be set again.
        m_Context->ClearState();
        m_Context->RSSetState(noCulling);
        m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// A renamed constant buffer drawn again without a new map, after more
// uploads than the ring holds, still gives the bytes of its last map; so
// does a copy out of it.
TEST_F(D3D11DrawTest, RenamedDynamicBuffersKeepTheirBytesWhenTheUploadRingComesRound)
{
    // The buffer is bound once and never again, although its bytes move to another place with a
    // map. The layer must therefore follow the renamed memory from the buffer and not from the
    // binding call.
    BindFullScreen(kConstantColorPixelProgram);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    ID3D11Buffer* constants = Buffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, 16, D3D11_USAGE_DYNAMIC);
    m_Context->PSSetConstantBuffers(0, 1, &constants);
    const float first[4] = {1.0f, 0.0f, 0.2f, 1.0f}, second[4] = {0.0f, 0.6f, 1.0f, 0.4f};
    for (const float* color : {first, second})
    {
        // The second map finds the first draw unfinished: fresh bytes.
        D3D11_MAPPED_SUBRESOURCE mapped;
        ASSERT_EQ(m_Context->Map(constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        std::memcpy(mapped.pData, color, 16);
        m_Context->Unmap(constants, 0);
        m_Context->Draw(3, 0);
    }
    // 40 MB through the 32 MB ring in 4 MB uploads.
    ID3D11Texture2D* filler = Keep(Texture(1024, 1024, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                           D3D11_BIND_SHADER_RESOURCE, 0, nullptr));
    ASSERT_NE(filler, nullptr);
    const std::vector<uint8_t> noise = Pattern(1024 * 1024 * 4, 3);
    // Each upload is 1024 * 1024 * 4 bytes, so the ninth no longer fits beside the first eight and
    // ring space has to be used again. The constants are not mapped in this loop: each draw
    // depends on bytes written before it.
    for (int upload = 0; upload < 10; ++upload)
    {
        m_Context->UpdateSubresource(filler, 0, nullptr, noise.data(), 1024 * 4, 0);
        // The clear colour is that of the first map. A draw that is lost, or one that reads the
        // older bytes, leaves this colour, and reused ring memory would show the noise. Neither
        // equals the second colour expected below.
        m_Context->ClearRenderTargetView(m_Rtv, first);
        m_Context->Draw(3, 0);
    }
    EXPECT_EQ(Pixels(), Expect([](UINT, UINT) { return true; }, second, second));
    D3D11_BUFFER_DESC desc{16, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ID3D11Buffer* staging = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&desc, nullptr, &staging), S_OK);
    Keep(staging);
    // The copy must also start from the renamed bytes. Reading the memory the buffer had before
    // its last map would not give the second colour.
    m_Context->CopyResource(staging, constants);
    D3D11_MAPPED_SUBRESOURCE read;
    ASSERT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &read), S_OK);
    EXPECT_EQ(std::memcmp(read.pData, second, 16), 0);
    m_Context->Unmap(staging, 0);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// Draws of one command list that change only some bindings: the first
// constant buffer (a root descriptor) beside the second (in the table), an
// unbound first one reading zeros, and a target view made in the slot of
// one just released.
TEST_F(D3D11DrawTest, DrawsOfOneListSeeEachChangedConstantBufferAndTarget)
{
    BindFullScreen(kTwoConstantsPixelProgram);
    // The components are multiples of 0.2, which is 51 / 255, and no sum used here exceeds 1. The
    // sums therefore store as exact bytes without clamping: a + b is 0.2, 0.6, 0.6, 0.6, or 51,
    // 153, 153, 153.
    const float a[4] = {0.2f, 0.0f, 0.4f, 0.2f}, b[4] = {0.0f, 0.6f, 0.2f, 0.4f}, c[4] = {0.4f, 0.2f, 0.0f, 0.2f};
    const float zero[4] = {0, 0, 0, 0};
    // The two buffers are changed in different ways: the first through discard maps, which can
    // move its address, the second through UpdateSubresource, with its binding left alone.
    ID3D11Buffer* first = Buffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, 16, D3D11_USAGE_DYNAMIC);
    ID3D11Buffer* second = Buffer(D3D11_BIND_CONSTANT_BUFFER, b, 16);
    auto sum = [](const float* x, const float* y, float* out)
    {
        for (int i = 0; i < 4; ++i)
            out[i] = x[i] + y[i];
    };
    // A fatal assertion can be used here because the lambda returns nothing. It leaves just the
    // lambda, so after a failed map the draws still go on.
    auto write = [&](ID3D11Buffer* buffer, const float* value)
    {
        D3D11_MAPPED_SUBRESOURCE mapped;
        ASSERT_EQ(m_Context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        std::memcpy(mapped.pData, value, 16);
        m_Context->Unmap(buffer, 0);
    };
    ID3D11Buffer* both[2] = {first, second};
    m_Context->PSSetConstantBuffers(0, 2, both);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    // Quarters of the target, left to right: a + b, c + b, c + a, 0 + a.
    float expected[4][4];
    for (int quarter = 0; quarter < 4; ++quarter)
    {
        // Each quarter changes one thing and leaves the rest bound, so its draw has to pick up
        // that change without losing what the earlier quarters set.
        if (quarter == 0)
            write(first, a);
        if (quarter == 1)
            write(first, c);
        if (quarter == 2)
            m_Context->UpdateSubresource(second, 0, nullptr, a, 0, 0);
        if (quarter == 3)
        {
            // Constants read from an empty slot are zero. The first buffer itself still holds c
            // and is bound again further down.
            ID3D11Buffer* none = nullptr;
            m_Context->PSSetConstantBuffers(0, 1, &none);
        }
        // The first operand runs a, c, c, zero and the second b, b, a, a, matching the state that
        // the changes above leave behind at each draw.
        sum(quarter == 0 ? a : quarter == 3 ? zero : c, quarter < 2 ? b : a, expected[quarter]);
        const D3D11_VIEWPORT viewport{quarter * kSide / 4.0f, 0, kSide / 4.0f, float(kSide), 0, 1};
        m_Context->RSSetViewports(1, &viewport);
        m_Context->Draw(3, 0);
    }
    const std::vector<uint8_t> pixels = Pixels();
    // The viewports span the full height, so the top row is enough to tell the quarters apart.
    // Column x belongs to quarter x / (kSide / 4).
    for (UINT x = 0; x < kSide; ++x)
    {
        const std::vector<uint8_t> want = Bytes(expected[x / (kSide / 4)]);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels.begin() + x * 4)) << "column " << x;
    }

    // A target view released and another made in its descriptor slot: the
    // next draw goes to the new view's texture.
    ID3D11Texture2D* other = Keep(Texture(kSide, kSide, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                          D3D11_BIND_RENDER_TARGET, 0, nullptr));
    ASSERT_NE(other, nullptr);
    const float clear[4] = {0, 0, 0, 0};
    m_Context->ClearRenderTargetView(m_Rtv, clear);
    const D3D11_VIEWPORT whole{0, 0, float(kSide), float(kSide), 0, 1};
    m_Context->RSSetViewports(1, &whole);
    m_Context->Draw(3, 0); // 0 + a into the first target
    // The view is unbound before it is released, so the context no longer holds it and its
    // descriptor slot can be given to the next view. The draw already recorded with it must still
    // reach the first target.
    m_Context->OMSetRenderTargets(0, nullptr, nullptr);
    m_Rtv->Release();
    // The fixture's member must not keep a pointer to a released view.
    m_Rtv = nullptr;
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTargetView(other, nullptr, &view), S_OK);
    Keep(view);
    m_Context->ClearRenderTargetView(view, clear);
    // The buffer has not been written since the second quarter, so binding it again must bring
    // back c, wherever its last map placed the bytes.
    m_Context->PSSetConstantBuffers(0, 1, &first); // c + a into the second
    m_Context->OMSetRenderTargets(1, &view, nullptr);
    m_Context->Draw(3, 0);
    float ca[4];
    sum(c, a, ca);
    // Both textures are checked. If the reused slot redirected either draw, the first target would
    // hold c + a or the clear colour instead of a, or the second would lack c + a = 0.6, 0.2, 0.4,
    // 0.4.
    EXPECT_EQ(ReadBack(m_Target, 0, kSide * 4, kSide), Expect([](UINT, UINT) { return true; }, a, a));
    EXPECT_EQ(ReadBack(other, 0, kSide * 4, kSide), Expect([](UINT, UINT) { return true; }, ca, ca));
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// Vertex and index buffers, offsets, viewports and scissors changed between
// the draws of one list, and changed back: each draw sees its own.
TEST_F(D3D11DrawTest, DrawsOfOneListSeeEachChangedBufferViewportAndScissor)
{
    BindVertexColor();
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // The two TRUE values are depth clip and scissor. Without the scissor enabled each draw would
    // cover its whole viewport and overwrite the columns of the earlier steps.
    const D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, TRUE, FALSE, FALSE};
    ID3D11RasterizerState* scissored = nullptr;
    ASSERT_EQ(m_Device->CreateRasterizerState(&raster, &scissored), S_OK);
    m_Context->RSSetState(Keep(scissored));
    const float clear[4] = {0, 0, 0, 1};
    const float a[4] = {0.2f, 0.4f, 0.6f, 0.8f}, b[4] = {1.0f, 0.0f, 0.6f, 1.0f}, c[4] = {0.0f, 0.8f, 0.2f, 0.4f};
    auto triangle = [](const float* colour, std::vector<Vertex>* out)
    {
        static const float kCorners[3][2] = {{-1, -1}, {-1, 3}, {3, -1}};
        for (const float* corner : kCorners)
            out->push_back(Vertex{{corner[0], corner[1], 0.5f, 1.0f}, {colour[0], colour[1], colour[2], colour[3]}});
    };
    // The first buffer holds the a triangle in vertices 0 to 2 and the b triangle in 3 to 5. So b
    // can be reached by moving either the vertex offset or the index offset, and an offset that is
    // ignored shows a instead.
    std::vector<Vertex> ab, cc;
    triangle(a, &ab);
    triangle(b, &ab);
    triangle(c, &cc);
    ID3D11Buffer* first = Buffer(D3D11_BIND_VERTEX_BUFFER, ab.data(), UINT(ab.size() * sizeof(Vertex)));
    ID3D11Buffer* second = Buffer(D3D11_BIND_VERTEX_BUFFER, cc.data(), UINT(cc.size() * sizeof(Vertex)));
    const uint16_t indices[] = {0, 1, 2, 3, 4, 5};
    ID3D11Buffer* indexBuffer = Buffer(D3D11_BIND_INDEX_BUFFER, indices, sizeof(indices));
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    m_Context->ClearRenderTargetView(m_Rtv, clear);
    const D3D11_VIEWPORT whole{0, 0, float(kSide), float(kSide), 0, 1};
    const D3D11_VIEWPORT leftHalf{0, 0, kSide / 2.0f, float(kSide), 0, 1};
    // One draw and the colour its column must end up with. Both offsets are in bytes, as the
    // binding calls take them: 3 * sizeof(uint16_t) is 6 and makes the draw use indices 3, 4 and
    // 5.
    struct Step
    {
        ID3D11Buffer* vertices;
        UINT vertexOffset;
        bool indexed;
        UINT indexOffset;
        const D3D11_VIEWPORT* viewport;
        const float* expected;
    };
    // One column each, through its scissor.
    const Step steps[kSide] = {
        {first, 0, false, 0, &whole, a},
        {first, 3 * sizeof(Vertex), false, 0, &whole, b},
        {second, 0, false, 0, &whole, c},
        {first, 0, true, 0, &whole, a},
        {first, 0, true, 3 * sizeof(uint16_t), &whole, b},
        {first, 0, true, 0, &whole, a},
        {first, 0, false, 0, &leftHalf, clear},
        {first, 0, false, 0, &whole, a},
    };
    // All bindings are set anew for each step, though often just one differs from the step before,
    // such as the index offset between the fourth and fifth. A layer that skips unchanged state
    // must still notice that one. The step with the half-width viewport lies outside it, so its
    // column keeps the clear colour.
    for (UINT x = 0; x < kSide; ++x)
    {
        const Step& step = steps[x];
        const UINT stride = sizeof(Vertex);
        ID3D11Buffer* vertices = step.vertices;
        m_Context->IASetVertexBuffers(0, 1, &vertices, &stride, &step.vertexOffset);
        m_Context->IASetIndexBuffer(indexBuffer, DXGI_FORMAT_R16_UINT, step.indexOffset);
        m_Context->RSSetViewports(1, step.viewport);
        // The right and bottom edges are exclusive, so this is a strip one pixel wide over the
        // full height.
        const D3D11_RECT column{LONG(x), 0, LONG(x + 1), LONG(kSide)};
        m_Context->RSSetScissorRects(1, &column);
        // The index buffer stays bound for the plain draws too, which must ignore it.
        step.indexed ? m_Context->DrawIndexed(3, 0, 0) : m_Context->Draw(3, 0);
    }
    const std::vector<uint8_t> pixels = Pixels();
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            const std::vector<uint8_t> want = Bytes(steps[x].expected);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels.begin() + (y * kSide + x) * 4))
                << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// A bound texture written between two draws of one list: the second draw
// moves it back into the state programs read it in and sees its new texel.
TEST_F(D3D11DrawTest, ABoundTextureWrittenBetweenDrawsIsReadInItsNewBytes)
{
    BindFullScreen(kHighSlotsPixelProgram);
    const uint8_t before[4] = {51, 102, 0, 153}, after[4] = {204, 0, 255, 51};
    const D3D11_SUBRESOURCE_DATA data{before, 4, 0};
    ID3D11Texture2D* texture =
        Keep(Texture(1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, &data));
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(texture, nullptr, &srv), S_OK);
    Keep(srv);
    const float zero[4] = {0, 0, 0, 0};
    // The constants are zero, so the expected pixels are the bytes of the texel and nothing else.
    ID3D11Buffer* constants = Buffer(D3D11_BIND_CONSTANT_BUFFER, zero, 16);
    m_Context->PSSetConstantBuffers(5, 1, &constants);
    m_Context->PSSetShaderResources(9, 1, &srv);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    // This looks at the layer's own record of the texture, which notes a state for each
    // subresource; the single mip is entry 0. The record is read again after each step, so it
    // shows the state as the calls change it.
    const d3d11_layer::ResourceBase* record = d3d11_layer::GetResource(texture);
    ASSERT_NE(record, nullptr);
    const D3D12_RESOURCE_STATES read =
        D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
    for (int half = 0; half < 2; ++half)
    {
        if (half == 1)
        {
            m_Context->UpdateSubresource(texture, 0, nullptr, after, 4, 0);
            // The update has to take the texture out of the read state to write it. Nothing is
            // bound again before the next draw, so that draw must check the textures already bound
            // and not just new bindings.
            EXPECT_NE(record->states[0], read);
        }
        const D3D11_VIEWPORT viewport{half * kSide / 2.0f, 0, kSide / 2.0f, float(kSide), 0, 1};
        m_Context->RSSetViewports(1, &viewport);
        m_Context->Draw(3, 0);
        EXPECT_EQ(record->states[0], read) << "half " << half;
    }
    const std::vector<uint8_t> pixels = Pixels();
    // The left half must keep the old texel although the update comes before the list finishes.
    // This shows that the write is ordered between the two draws and does not overtake the first.
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            const uint8_t* want = x < kSide / 2 ? before : after;
            EXPECT_TRUE(std::equal(want, want + 4, pixels.begin() + (y * kSide + x) * 4)) << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// Thousands of draws of one list: the layer hands the list to the device
// on the way (each draw still seeing its own constants), but not while an
// occlusion query counts, whose count covers all its draws.
TEST_F(D3D11DrawTest, ManyDrawsAreSubmittedOnTheWayExceptWhileAnOcclusionQueryCounts)
{
    // One draw per pixel makes 64 * 48 = 3072 draws in each of the two passes.
    constexpr UINT kWidth = 64, kHeight = 48;
    ID3D11RenderTargetView* rtv = nullptr;
    ID3D11Texture2D* target = KeptTarget(kWidth, kHeight, &rtv);
    ASSERT_NE(rtv, nullptr);
    BindFullScreen(kConstantColorPixelProgram);
    ID3D11Buffer* constants = Buffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, 16, D3D11_USAGE_DYNAMIC);
    m_Context->PSSetConstantBuffers(0, 1, &constants);
    m_Context->OMSetRenderTargets(1, &rtv, nullptr);
    const float clear[4] = {0, 0, 0, 0};
    D3D11_QUERY_DESC occlusion{D3D11_QUERY_OCCLUSION, 0};
    ID3D11Query* query = nullptr;
    ASSERT_EQ(m_Device->CreateQuery(&occlusion, &query), S_OK);
    Keep(query);
    // The largest i is 3071, whose upper part is 11, so green reaches at most 220 and stays within
    // a byte. That last draw gives 255, 220, 249, 255.
    auto colour = [](UINT i, float out[4])
    {
        const UINT bytes[4] = {i & 255u, (i >> 8) * 20u, (i * 7u) & 255u, 255u};
        for (int c = 0; c < 4; ++c)
            out[c] = bytes[c] / 255.0f;
    };
    for (bool counted : {false, true})
    {
        SCOPED_TRACE(counted ? "in an occlusion query" : "plain");
        m_Context->ClearRenderTargetView(rtv, clear);
        if (counted)
            m_Context->Begin(query);
        // Read after the clear and Begin, so any submission those make is left out and the
        // difference belongs to the loop.
        const int submittedBefore = GetD3D11SubmissionsForTests();
        std::vector<uint8_t> expected;
        for (UINT i = 0; i < kWidth * kHeight; ++i)
        {
            float rgba[4];
            colour(i, rgba);
            D3D11_MAPPED_SUBRESOURCE mapped;
            ASSERT_EQ(m_Context->Map(constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
            std::memcpy(mapped.pData, rgba, 16);
            m_Context->Unmap(constants, 0);
            const D3D11_VIEWPORT pixel{float(i % kWidth), float(i / kWidth), 1, 1, 0, 1};
            m_Context->RSSetViewports(1, &pixel);
            m_Context->Draw(3, 0);
            // The draws run along the rows from the top, so appending their bytes in order gives
            // the image in the layout ReadBack returns.
            const std::vector<uint8_t> bytes = Bytes(rgba);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        const int submitted = GetD3D11SubmissionsForTests() - submittedBefore;
        if (counted)
        {
            // Submitting closes the list, and a count cannot run on from one list into the next,
            // so all 3072 draws have to stay in the list that is open. End comes after the check,
            // and before the readback that submits the work.
            EXPECT_EQ(submitted, 0);
            m_Context->End(query);
        }
        else
        {
            EXPECT_GE(submitted, 2);
        }
        EXPECT_EQ(ReadBack(target, 0, kWidth * 4, kHeight), expected);
        if (counted)
        {
            UINT64 samples = 0;
            // No polling is needed, because ReadBack has already waited for work recorded after
            // the query's End.
            EXPECT_EQ(m_Context->GetData(query, &samples, sizeof(samples), 0), S_OK);
            // No depth view is bound, so no sample can be rejected, and each draw covers one
            // pixel. The count must be 3072.
            EXPECT_EQ(samples, UINT64(kWidth) * kHeight);
        }
    }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}
} // namespace
} // namespace d3d11_layer_tests
