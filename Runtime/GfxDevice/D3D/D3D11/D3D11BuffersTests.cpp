/*
 * Checks GfxBufferD3D11 twice over: on a real Direct3D 11 device, where contents are read back
 * through a staging copy and descriptions come from the native buffer, and on a recording API that
 * can make a map fail. The fixture owns the device, the pipeline API and the buffers, and takes
 * them down in the reverse order of their making. Console text and the layer's debug log are part
 * of what is checked, so changing a message in the buffer code can break a test here.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Buffers.h"

#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineApiDevice.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineRecordingForTests.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11StoreFixtureForTests.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStoreDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace d3d11_buffers_tests
{
using namespace d3d11test;

// Buffers on a device of the Direct3D 11 layer (vkd3d on the machine's
// Vulkan device); skipped where there is none.
class D3D11BufferDeviceTest : public ::testing::Test
{
protected:
    // A skip here still runs TearDown, which is why that tests device for null before cleaning up.
    void SetUp() override
    {
        if (!InitializeD3D11())
            GTEST_SKIP() << "no Direct3D 11 device (no Vulkan device here)";
        device = GetD3D11Device();
        context = GetD3D11Context();
        api = CreateD3D11PipelineApi(device, context);
        // Taking the log empties it of what device creation wrote, so later checks see just this
        // test's messages.
        TakeD3D11DebugLogForTests();
    }
    // The buffers release their objects through api, so they go first, then api, then the device.
    // The live object count at the end turns a leaked reference into a failure.
    void TearDown() override
    {
        buffers.clear();
        api.reset();
        if (device)
        {
            CleanupD3D11();
            EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), 0);
        }
    }
    // Held by unique_ptr so that a returned reference stays valid when a later Make grows the
    // vector.
    GfxBufferD3D11& Make(GfxBufferKind kind)
    {
        buffers.push_back(std::make_unique<GfxBufferD3D11>(*api, kind));
        return *buffers.back();
    }
    ID3D11Buffer* Native(const GfxBufferD3D11& b) { return static_cast<ID3D11Buffer*>(AsD3D11Child(b.GetBuffer())); }
    // Default and dynamic buffers cannot be mapped for reading, so the contents are copied into a
    // staging buffer first. If that cannot be created or mapped, the result is empty and the
    // caller's comparison fails.
    std::vector<uint8_t> ReadBack(const GfxBufferD3D11& b)
    {
        D3D11_BUFFER_DESC desc = {};
        desc.ByteWidth = UINT(b.GetBufferSize());
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Buffer* staging = nullptr;
        EXPECT_EQ(device->CreateBuffer(&desc, nullptr, &staging), S_OK);
        if (!staging)
            return {};
        context->CopyResource(staging, Native(b));
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        std::vector<uint8_t> bytes;
        // Mapping for read without the do-not-wait flag blocks until the copy is done, so no
        // separate flush or query is needed.
        if (SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)))
        {
            const uint8_t* p = static_cast<const uint8_t*>(mapped.pData);
            bytes.assign(p, p + b.GetBufferSize());
            context->Unmap(staging, 0);
        }
        staging->Release();
        return bytes;
    }
    // Wraps at 256: seed 1 gives 1, 14, 27 and so on. As 13 is odd, 256 bytes in a row are all
    // different, so a shifted or partly written buffer shows up; after that the pattern repeats.
    static std::vector<uint8_t> Bytes(size_t n, uint8_t seed)
    {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = uint8_t(seed + i * 13);
        return v;
    }

    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    std::unique_ptr<D3D11PipelineApi> api;
    std::vector<std::unique_ptr<GfxBufferD3D11>> buffers;
};

TEST_F(D3D11BufferDeviceTest, UpdatesReuseDynamicBuffersOfTheSameSizeAndRecreateOthers)
{
    for (GfxBufferKind kind : {kGfxBufferKindVertex, kGfxBufferKindIndex})
    {
        SCOPED_TRACE(kind == kGfxBufferKindVertex ? "vertex" : "index");
        GfxBufferD3D11& b = Make(kind);
        // Two patterns of one size and a third of another: the first pair exercises the reuse
        // path, the third forces a new buffer.
        const std::vector<uint8_t> first = Bytes(256, 1), second = Bytes(256, 7), third = Bytes(512, 3);
        b.Update(kD3D11BufferModeDynamic, 4, first.size(), first.data());
        ID3D11Buffer* made = Native(b);
        ASSERT_NE(made, nullptr);
        D3D11_BUFFER_DESC desc = {};
        made->GetDesc(&desc);
        EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
        EXPECT_EQ(desc.CPUAccessFlags, UINT(D3D11_CPU_ACCESS_WRITE));
        EXPECT_EQ(desc.BindFlags,
                  UINT(kind == kGfxBufferKindVertex ? D3D11_BIND_VERTEX_BUFFER : D3D11_BIND_INDEX_BUFFER));
        EXPECT_EQ(ReadBack(b), first);
        // The target is stored on each update, including those that keep the buffer.
        EXPECT_EQ(b.GetTarget(), 4);

        // Same size and mode: written in place.
        b.Update(kD3D11BufferModeDynamic, 5, second.size(), second.data());
        // The same native pointer shows that the bytes were written through a map and not by
        // creating a buffer.
        EXPECT_EQ(Native(b), made);
        EXPECT_EQ(ReadBack(b), second);
        // Without data: kept as it is.
        b.Update(kD3D11BufferModeDynamic, 5, second.size(), nullptr);
        EXPECT_EQ(ReadBack(b), second);

        // Another size: a new buffer.
        b.Update(kD3D11BufferModeDynamic, 5, third.size(), third.data());
        EXPECT_EQ(b.GetBufferSize(), 512u);
        EXPECT_EQ(ReadBack(b), third);

        // Static: made anew on every update, default usage, no CPU access.
        b.Update(kD3D11BufferModeStatic, 5, first.size(), first.data());
        b.Update(kD3D11BufferModeStatic, 5, second.size(), second.data());
        Native(b)->GetDesc(&desc);
        EXPECT_EQ(desc.Usage, D3D11_USAGE_DEFAULT);
        EXPECT_EQ(desc.CPUAccessFlags, 0u);
        EXPECT_EQ(ReadBack(b), second);

        b.ReleaseDeviceMemory();
        EXPECT_EQ(b.GetBuffer(), nullptr);
        EXPECT_EQ(b.GetMode(), kD3D11BufferModeReleased);
        EXPECT_EQ(b.GetBufferSize(), 0u);
    }
    // The layer reports misuse in its log even where the calls seem to work, so the log is
    // searched after both kinds have run.
    EXPECT_EQ(TakeD3D11DebugLogForTests().find("error"), std::string::npos);
}

TEST_F(D3D11BufferDeviceTest, StreamedWritesPastTheStartKeepWhatIsThere)
{
    GfxBufferD3D11& b = Make(kGfxBufferKindVertex);
    const std::vector<uint8_t> start = Bytes(512, 9), tail = Bytes(256, 100);
    // The first Update fills the buffer at creation, so the write at 256 below is the first map
    // this buffer sees.
    b.Update(kD3D11BufferModeStream, 0, start.size(), start.data());
    ASSERT_NE(b.GetBuffer(), nullptr);
    EXPECT_EQ(b.MapTypeFor(0), UINT(D3D11_MAP_WRITE_DISCARD));
    EXPECT_EQ(b.MapTypeFor(256), UINT(D3D11_MAP_WRITE_NO_OVERWRITE));
    void* out = b.BeginWrite(256, tail.size());
    ASSERT_NE(out, nullptr);
    std::memcpy(out, tail.data(), tail.size());
    b.EndWrite();
    // The first 256 bytes must be the original ones. A discarding map at offset 256 would leave
    // them undefined, which is what the no-overwrite type prevents.
    std::vector<uint8_t> expected(start.begin(), start.begin() + 256);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(ReadBack(b), expected);

    // A stream-output target is bound as one.
    GfxBufferD3D11& so = Make(kGfxBufferKindVertex);
    so.Update(kD3D11BufferModeStreamOutput, 0, 1024, nullptr);
    ASSERT_NE(so.GetBuffer(), nullptr);
    D3D11_BUFFER_DESC desc = {};
    Native(so)->GetDesc(&desc);
    EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_STREAM_OUTPUT));
    ID3D11Buffer* targets[1] = {Native(so)};
    const UINT offsets[1] = {0};
    // Binding the buffer as an output target exercises the flag in use, and the second call
    // unbinds it so that the context no longer refers to it at teardown.
    context->SOSetTargets(1, targets, offsets);
    context->SOSetTargets(0, nullptr, nullptr);
}

TEST_F(D3D11BufferDeviceTest, WritesThatCannotBeMappedAreRefusedWithTheirMessage)
{
    // Capture has to start before the first refused write, since the messages are compared at the
    // end of the test.
    ConsoleCapture console;
    GfxBufferD3D11& never = Make(kGfxBufferKindIndex);
    EXPECT_EQ(never.BeginWrite(0, 16), nullptr);
    GfxBufferD3D11& neverVertex = Make(kGfxBufferKindVertex);
    EXPECT_EQ(neverVertex.BeginWrite(0, 16), nullptr);

    GfxBufferD3D11& fixed = Make(kGfxBufferKindVertex);
    // Creation works, but a static buffer has no CPU access, so the failure comes from Map and not
    // from the checks before it.
    fixed.Update(kD3D11BufferModeStatic, 0, 64, Bytes(64, 0).data());
    EXPECT_EQ(fixed.BeginWrite(0, 64), nullptr);

    // Ranges past the end, and creation of nothing.
    GfxBufferD3D11& dynamic = Make(kGfxBufferKindVertex);
    dynamic.Update(kD3D11BufferModeDynamic, 0, 64, nullptr);
    // Starts inside the buffer but ends at 96, past its 64 bytes.
    EXPECT_EQ(dynamic.BeginWrite(32, 64), nullptr);
    // Offset plus size would wrap around to 16 and look valid, so this only fails because the
    // offset is compared with the size on its own.
    EXPECT_EQ(dynamic.BeginWrite(size_t(-16), 32), nullptr);
    GfxBufferD3D11& empty = Make(kGfxBufferKindIndex);
    // Size 0 is refused before the API is called, and an index buffer then reports the released
    // mode.
    empty.Update(kD3D11BufferModeStatic, 0, 0, nullptr);
    EXPECT_EQ(empty.GetBuffer(), nullptr);
    EXPECT_EQ(empty.GetMode(), kD3D11BufferModeReleased);

    // The layer says why the static buffer would not map.
    EXPECT_NE(TakeD3D11DebugLogForTests().find("no CPU access"), std::string::npos);
    const std::string& text = console.Text();
    EXPECT_NE(text.find("d3d11: attempt to lock null index buffer\n"), std::string::npos);
    EXPECT_NE(text.find("d3d11: attempt to lock null vertex buffer\n"), std::string::npos);
    EXPECT_NE(text.find("d3d11: failed to lock vertex buffer"), std::string::npos);
    // This is the static buffer's message, which prints the whole buffer size and not the size of
    // the write.
    EXPECT_NE(text.find("of size 64 ["), std::string::npos);
    EXPECT_NE(text.find("d3d11: vertex buffer write of 64 bytes at 32 is past its size 64"), std::string::npos);
    EXPECT_NE(text.find("d3d11: failed to create index buffer of size 0 [0x80070057]"), std::string::npos);
}

// Map failures on the reuse path, which the layer does not produce on its
// own: the recording stand-in.
TEST(D3D11BufferRecordingTest, AFailedIndexMapReleasesTheBufferAndTheNextUpdateMakesOne)
{
    RecordingPipelineApi api;
    GfxBufferD3D11 b(api, kGfxBufferKindIndex);
    std::vector<uint8_t> bytes(64, 5);
    b.Update(kD3D11BufferModeDynamic, 0, bytes.size(), bytes.data());
    ConsoleCapture console;
    // Set after the first Update, which creates the buffer with its data and maps nothing. The
    // failure therefore hits the second Update, which takes the reuse path.
    api.failMaps = 1;
    b.Update(kD3D11BufferModeDynamic, 0, bytes.size(), bytes.data());
    EXPECT_EQ(b.GetBuffer(), nullptr);
    EXPECT_EQ(b.GetMode(), kD3D11BufferModeReleased);
    EXPECT_TRUE(api.Live("buffer").empty());
    EXPECT_NE(console.Text().find("d3d11: failed to lock index buffer"), std::string::npos);
    // No buffer is left, so this goes through creation without a map. That makes two buffers in
    // all: the first one and this one.
    b.Update(kD3D11BufferModeDynamic, 0, bytes.size(), bytes.data());
    ASSERT_NE(b.GetBuffer(), nullptr);
    EXPECT_EQ(Pipe(b.GetBuffer())->bytes, bytes);
    EXPECT_EQ(api.Made("buffer"), 2u);
}
} // namespace d3d11_buffers_tests
