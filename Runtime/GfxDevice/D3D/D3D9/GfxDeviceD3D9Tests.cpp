/*
 * Checks the Direct3D 9 device by driving it over a scripted Direct3D layer, whose adapters, call
 * results and debug log the tests control. The fixture makes a 16 x 16 device, draws coloured
 * quads through the device's buffers and draw path, reads the surface back and compares it with a
 * picture computed on the CPU. Lost devices are simulated by queuing HRESULTs before the call that
 * should receive them. Callbacks count device events and clean-ups in globals that SetUp zeroes.
 * Tear-down destroys the device before it compares the number of live Direct3D objects, so a test
 * has to release what it creates itself.
 */
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9GraphicsCaps.h"
#include "Runtime/GfxDevice/GfxDeviceCleanupCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"
#include "Tests/Support/StdoutCapture.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"
#include "Tools/DxbcAssembler/ShaderModel3Assembler.h"
#include "Tools/DxbcAssembler/ShaderModel3Programs.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Textures/TextureFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Quad coordinates run from 0 to this size. As it is a power of two, the conversion to clip space
// is exact in float.
constexpr int kSide = 16;

// Indexed by event type. SetUp zeroes the counts, but making another device within a test does
// not, so they add up over the devices of one test.
int gDeviceEvents[4] = {};
void CountDeviceEvent(int eventType)
{
    // Event types outside the array are ignored rather than written past its end.
    if (eventType >= 0 && eventType < 4)
        ++gDeviceEvents[eventType];
}

int gCleanupCalls = 0;
void CountCleanup()
{
    ++gCleanupCalls;
}

// Counts what the device asks of the secondary displays.
struct RecordingDisplays : D3D9DisplayUnit
{
    // Both requests for a secondary display are refused; the tests look at the counters below
    // instead.
    bool ActivateDisplay(uint32_t) override { return false; }
    bool SetDisplayRenderTarget(uint32_t) override { return false; }
    void PresentDisplays() override { ++presents; }
    void ReleaseSwapChains() override { ++released; }
    void RecreateSwapChains() override { ++recreated; }
    void DestroyDisplays() override { ++destroyed; }
    // The tests read these counts after the device is destroyed, so a recorder has to outlive the
    // device it is given to.
    int presents = 0, released = 0, recreated = 0, destroyed = 0;
};

// A failed assembly is reported as a non-fatal failure, and the container is returned as it
// stands.
std::vector<uint8_t> Assemble(const char* source)
{
    std::vector<uint8_t> container;
    std::string error;
    EXPECT_TRUE(AssembleDxbc("test", source, &container, &error)) << error;
    return container;
}

// One scripted adapter of the layer; a 16 x 16 windowed device over it.
// Skips without a Vulkan device. Every Direct3D object must be gone, with no
// leak logged, once the device is destroyed.
class GfxDeviceD3D9Test : public ::testing::Test
{
public:
    struct Quad
    {
        int x0, y0, x1, y1; // pixels, top-left origin, right and bottom excluded
        float color[4];
    };

protected:
    void SetUp() override
    {
        RegisterD3D9SystemModule();
        ClearD3D9ScriptForTests();
        // Taking the log empties it, so messages left by an earlier test cannot affect the
        // searches made in this one.
        TakeD3D9DebugLogForTests();
        // The baseline is read before a device exists, and TearDown expects exactly this number
        // again.
        m_LiveBefore = GetLiveD3D9ObjectCountForTests();
        D3D9AdapterForTests adapter;
        adapter.modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}};
        SetD3D9AdaptersForTests({adapter});
        std::memset(gDeviceEvents, 0, sizeof(gDeviceEvents));
        GlobalCallbacks::Get().graphicsDeviceEvent.Register(&CountDeviceEvent);
        gCleanupCalls = 0;
        GetGfxDeviceCleanupCallbacks().Register(&CountCleanup);
    }
    void TearDown() override
    {
        // The device goes first: its shutdown event still finds the callback registered, and its
        // objects are gone before the count below is compared.
        DestroyDevice();
        GetGfxDeviceCleanupCallbacks().Unregister(&CountCleanup);
        GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(&CountDeviceEvent);
        ClearD3D9ScriptForTests();
        ResetD3D9AdaptersForTests();
        EXPECT_EQ(GetLiveD3D9ObjectCountForTests(), m_LiveBefore);
        EXPECT_EQ(TakeD3D9DebugLogForTests().find("leak:"), std::string::npos);
    }
    // The device at kSide x kSide; false (skipping) without a Vulkan device.
    bool MakeDevice()
    {
        // Creation may return null, which callers turn into a skip. What it prints is collected in
        // m_Console instead of mixing with the test output.
        m_Console += CaptureStdout([&] { m_Device = static_cast<GfxDeviceD3D9*>(CreateGfxDeviceD3D9(false)); });
        if (m_Device == nullptr)
            return false;
        // The first pair of sizes is the window's and the second the rendering size. Equal pairs
        // mean no scaled target is needed.
        EXPECT_TRUE(m_Device->InitializeOrResetD3DDevice(nullptr, kSide, kSide, kSide, kSide, 0, false, 0, 0, nullptr,
                                                         nullptr, nullptr, nullptr));
        // The display unit is attached after the first initialisation, so a recorder does not
        // count what that step does.
        m_Device->SetDisplayUnit(m_Displays);
        return true;
    }
    // Can be called repeatedly, since released pointers are nulled; TearDown calls it even after a
    // test has done so. Programs and buffers are released while the device that made them still
    // exists.
    void DestroyDevice()
    {
        ReleasePrograms();
        for (GfxBuffer* buffer : {m_Vertices, m_Indices, m_Dynamic})
            if (buffer != nullptr && m_Device != nullptr)
                m_Device->DeleteBuffer(buffer);
        m_Vertices = m_Indices = m_Dynamic = nullptr;
        if (m_Device != nullptr)
        {
            GfxDeviceD3D9* device = m_Device;
            m_Device = nullptr;
            QUELT_DELETE(device, kMemGfxDevice);
        }
    }
    // The vertex-colour programs, set straight on the Direct3D device (the
    // program unit is another's).
    void SetPrograms()
    {
        IDirect3DDevice9* d3d = m_Device->GetD3DDevice();
        // The programs are made once per device and kept until ReleasePrograms, but bound again on
        // each call because other code may have changed the binding.
        if (m_Vs == nullptr)
        {
            const std::vector<uint8_t> vs = Assemble(kDxbcVertexColorVertexProgram);
            const std::vector<uint8_t> ps = Assemble(kDxbcVertexColorPixelProgram);
            ASSERT_EQ(d3d->CreateVertexShaderOfSize(vs.data(), vs.size(), &m_Vs), D3D_OK);
            ASSERT_EQ(d3d->CreatePixelShaderOfSize(ps.data(), ps.size(), &m_Ps), D3D_OK);
        }
        d3d->SetVertexShader(m_Vs);
        d3d->SetPixelShader(m_Ps);
    }
    void ReleasePrograms()
    {
        // The device holds references to the bound programs, so they are unbound before the
        // fixture gives up its own references.
        if (m_Device != nullptr && m_Device->GetD3DDevice() != nullptr)
        {
            m_Device->GetD3DDevice()->SetVertexShader(nullptr);
            m_Device->GetD3DDevice()->SetPixelShader(nullptr);
        }
        if (m_Vs != nullptr)
            m_Vs->Release();
        if (m_Ps != nullptr)
            m_Ps->Release();
        m_Vs = nullptr;
        m_Ps = nullptr;
    }

    // Two quads in one vertex and one index buffer, positions in clip space
    // at Direct3D 9 pixel centres, colours as four floats.
    void DrawQuads(const std::vector<Quad>& quads)
    {
        std::vector<float> vertices;
        std::vector<uint16_t> indices;
        for (const Quad& q : quads)
        {
            // A vertex is eight floats, four of position and four of colour. For the second quad
            // 32 floats are present, so its indices start at 4.
            const uint16_t base = uint16_t(vertices.size() / 8);
            // Pixel 2 of 16 becomes 2 / 16 * 2 - 1 = -0.75. The y values are subtracted from 1
            // because clip space points up while pixel rows count down.
            const float xs[2] = {float(q.x0) / kSide * 2 - 1, float(q.x1) / kSide * 2 - 1};
            const float ys[2] = {1 - float(q.y0) / kSide * 2, 1 - float(q.y1) / kSide * 2};
            // Bit 0 of the corner picks left or right and bit 1 picks top or bottom, giving the
            // order top left, top right, bottom left, bottom right.
            for (int corner = 0; corner < 4; ++corner)
            {
                vertices.insert(vertices.end(), {xs[corner & 1], ys[corner >> 1], 0.5f, 1.0f});
                vertices.insert(vertices.end(), q.color, q.color + 4);
            }
            // Two triangles, corners 0 1 2 and 2 1 3, share the diagonal from top right to bottom
            // left.
            indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2),
                                           uint16_t(base + 1), uint16_t(base + 3)});
        }
        // The buffers are reused by later calls and deleted by DestroyDevice, which nulls them so
        // that the next device makes its own.
        if (m_Vertices == nullptr)
        {
            m_Vertices = m_Device->CreateVertexBuffer();
            m_Indices = m_Device->CreateIndexBuffer();
        }
        m_Device->UpdateBuffer(m_Vertices, kGfxBufferUsageStatic, 0, vertices.size() * 4, vertices.data(), 0);
        m_Device->UpdateBuffer(m_Indices, kGfxBufferUsageStatic, 0, indices.size() * 2, indices.data(), 0);
        // A channel holds stream, byte offset, format and component count. Position at 0 and
        // colour at 16 fill the 32-byte stride given to the stream below.
        ChannelLayout layout{};
        layout.channels[0] = {0, 0, 0, 4};  // VERTEX
        layout.channels[2] = {0, 16, 0, 4}; // COLOR
        VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
        ASSERT_NE(declaration, nullptr);
        SetPrograms();
        GfxRasterState raster;
        raster.cullMode = 0;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GfxDepthState depth;
        // Value 8 is D3DCMP_ALWAYS in the device's table. Both quads lie at depth 0.5, so a later
        // quad covers an earlier one, as ExpectScene assumes.
        depth.depthFunc = 8;
        m_Device->SetDepthState(m_Device->CreateDepthState(depth));
        // The rectangle covers the whole target, so the vertical flip on the back buffer leaves it
        // unchanged.
        m_Device->SetViewport(RectT<int>(0, 0, kSide, kSide));
        // One range a quad: the second starts at a byte offset into the indices.
        const VertexStreamSource stream = {m_Vertices, 32};
        std::vector<DrawBuffersRange> ranges(quads.size());
        for (size_t i = 0; i < quads.size(); ++i)
        {
            ranges[i].topology = kPrimitiveTriangles;
            // Six 16-bit indices take 12 bytes, so the second quad starts at byte 12.
            ranges[i].firstIndexByte = uint32_t(i * 6 * 2);
            ranges[i].indexCount = 6;
            // The indices are absolute within the shared vertex buffer, so each range names all of
            // its vertices: 8 for two quads.
            ranges[i].vertexCount = uint32_t(vertices.size() / 8);
        }
        m_Device->DrawBuffers(m_Indices, &stream, 1, ranges.data(), int(ranges.size()), declaration, ChannelAssigns());
    }
    // The main colour surface through GetRenderTargetData: a D3DCOLOR per
    // pixel, alpha dropped, rows from the top.
    std::vector<D3DCOLOR> ReadBackBuffer()
    {
        std::vector<D3DCOLOR> pixels;
        IDirect3DDevice9* d3d = m_Device->GetD3DDevice();
        // The device owns this surface; it is borrowed here and not released.
        IDirect3DSurface9* target = m_Device->MainColor().surface;
        // An empty result makes the size check in ExpectScene fail, so a failed read-back cannot
        // pass as a match.
        if (target == nullptr)
            return pixels;
        D3DSURFACE_DESC desc{};
        target->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        // GetRenderTargetData needs a system-memory surface with the size and format of the
        // source, so the description is taken from the target itself.
        EXPECT_EQ(
            d3d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
            D3D_OK);
        if (copy == nullptr)
            return pixels;
        EXPECT_EQ(d3d->GetRenderTargetData(target, copy), D3D_OK) << TakeD3D9DebugLogForTests();
        D3DLOCKED_RECT locked{};
        if (copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK)
        {
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x)
                {
                    D3DCOLOR c;
                    // Rows are stepped by the locked pitch, which may be larger than four bytes
                    // times the width.
                    std::memcpy(&c, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
                    pixels.push_back(c & 0x00FFFFFFu);
                }
            copy->UnlockRect();
        }
        // The copy is a live Direct3D object and would show up in the count checked by TearDown.
        copy->Release();
        return pixels;
    }
    // A second implementation of the rounding, so the expected colours do not come from the
    // function under test. The colour 1, 0, 0.5 gives 0xFF0080.
    static D3DCOLOR Rgb(const float* c)
    {
        auto byte = [](float v) { return D3DCOLOR(v <= 0 ? 0 : v >= 1 ? 255 : int(v * 255 + 0.5f)); };
        return byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
    }
    // The scene's picture computed here: each pixel the last quad covering
    // it, else the clear colour; pixels on a quad's edge are not compared.
    void ExpectScene(const std::vector<Quad>& quads, D3DCOLOR clear)
    {
        const std::vector<D3DCOLOR> pixels = ReadBackBuffer();
        ASSERT_EQ(pixels.size(), size_t(kSide * kSide));
        int compared = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                // Quads are visited in drawing order and later ones overwrite the result, so the
                // last one covering the pixel decides.
                D3DCOLOR expected = clear;
                bool edge = false;
                for (const Quad& q : quads)
                {
                    // The first and last covered pixels and the one just outside are left out on
                    // both axes, because edge coverage depends on the rasteriser's pixel-centre
                    // rule.
                    edge = edge || ((x == q.x0 || x == q.x1 - 1 || x == q.x1) && y >= q.y0 && y <= q.y1) ||
                           ((y == q.y0 || y == q.y1 - 1 || y == q.y1) && x >= q.x0 && x <= q.x1);
                    if (x >= q.x0 && x < q.x1 && y >= q.y0 && y < q.y1)
                        expected = Rgb(q.color);
                }
                if (edge)
                    continue;
                ++compared;
                EXPECT_EQ(pixels[y * kSide + x], expected) << "pixel " << x << ", " << y;
            }
        // Guards against a comparison that skips nearly everything. For kScene 71 pixels lie on
        // edges, which leaves 185 of 256.
        EXPECT_GT(compared, kSide * kSide / 2);
    }

    // Owned by the fixture and deleted in DestroyDevice.
    GfxDeviceD3D9* m_Device = nullptr;
    // Borrowed. A test sets it before MakeDevice and nulls it again before its recorder goes out
    // of scope.
    D3D9DisplayUnit* m_Displays = nullptr;
    GfxBuffer* m_Vertices = nullptr;
    GfxBuffer* m_Indices = nullptr;
    // Holds a test's own dynamic buffer, so that DestroyDevice deletes it even when an assertion
    // ends the test early.
    GfxBuffer* m_Dynamic = nullptr;
    IDirect3DVertexShader9* m_Vs = nullptr;
    IDirect3DPixelShader9* m_Ps = nullptr;
    std::string m_Console;
    int m_LiveBefore = 0;
};

// The quads overlap in columns 6 and 7, rows 5 to 7, where the second has to win. Channels are 0
// or 1, so rounding plays no part in these colours.
const std::vector<GfxDeviceD3D9Test::Quad> kScene = {
    {2, 2, 8, 8, {1.0f, 0.0f, 0.0f, 1.0f}},
    {6, 5, 14, 12, {0.0f, 1.0f, 1.0f, 1.0f}},
};

TEST(GfxDeviceD3D9Colors, ClearColoursAreClampedRoundedAndPackedAsARGB)
{
    struct Case
    {
        ColorRGBAf color;
        D3DCOLOR expected;
    };
    // The cases cover values outside the range, zero alpha and rounding in both directions: 0.1
    // gives 26, or 0x1A, and 0.75 gives 191.75, cut to 0xBF.
    const Case cases[] = {
        {ColorRGBAf(1.5f, -0.2f, 0.5f, 1.0f), 0xFFFF0080u},
        {ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0x00000000u},
        {ColorRGBAf(0.25f, 0.5f, 0.75f, 0.1f), 0x1A4080BFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(D3D9ColorFromFloats(c.color), c.expected);
}

TEST(GfxDeviceD3D9Declarations, StreamsInOrderAndUnsupportedTypesUnused)
{
    // Channels are filled in index order, but the tangent, channel 7, belongs to stream 0 while
    // channel 4 belongs to stream 1. The output therefore has to be grouped by stream, not just
    // copied in channel order.
    ChannelLayout layout{};
    layout.channels[0] = {0, 0, 0, 3};  // VERTEX float3
    layout.channels[1] = {0, 12, 1, 3}; // NORMAL half3: no such type
    layout.channels[2] = {0, 18, 2, 4}; // COLOR bytes
    layout.channels[4] = {1, 0, 1, 2};  // TEXCOORD1 half2, stream 1
    layout.channels[7] = {0, 22, 0, 4}; // TANGENT float4
    std::vector<D3DVERTEXELEMENT9> elements;
    BuildD3D9VertexElements(layout, elements);
    // Five channels and the end marker. The unsupported half3 normal keeps its place as an unused
    // element instead of being dropped.
    ASSERT_EQ(elements.size(), 6u);
    const BYTE types[] = {D3DDECLTYPE_FLOAT3, D3DDECLTYPE_UNUSED,    D3DDECLTYPE_D3DCOLOR,
                          D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT16_2, D3DDECLTYPE_UNUSED};
    const BYTE usages[] = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_NORMAL, D3DDECLUSAGE_COLOR, D3DDECLUSAGE_TANGENT,
                           D3DDECLUSAGE_TEXCOORD};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(elements[i].Type, types[i]) << i;
        EXPECT_EQ(elements[i].Usage, usages[i]) << i;
        EXPECT_EQ(elements[i].Stream, i < 4 ? 0 : 1) << i;
    }
    // Channel 4 is the second texture coordinate, so it carries usage index 1.
    EXPECT_EQ(elements[4].UsageIndex, 1);
    // Stream 0xFF is how Direct3D 9 recognises the end of a declaration.
    EXPECT_EQ(elements[5].Stream, 0xFF);

    struct Count
    {
        GfxPrimitiveType topology;
        UINT n, primitives;
        D3DPRIMITIVETYPE type;
    };
    // Lists divide and strips subtract: 12 / 3 = 4 triangles, 6 - 2 = 4 in a strip, 6 - 1 = 5 line
    // segments. Eight quad indices give two quads of two triangles. An unknown topology counts 0.
    const Count counts[] = {
        {kPrimitiveTriangles, 12, 4, D3DPT_TRIANGLELIST}, {kPrimitiveTriangleStrip, 6, 4, D3DPT_TRIANGLESTRIP},
        {kPrimitiveQuads, 8, 4, D3DPT_TRIANGLELIST},      {kPrimitiveLines, 6, 3, D3DPT_LINELIST},
        {kPrimitiveLineStrip, 6, 5, D3DPT_LINESTRIP},     {kPrimitivePoints, 6, 6, D3DPT_POINTLIST},
        {GfxPrimitiveType(9), 6, 0, D3DPT_TRIANGLELIST}};
    for (const Count& c : counts)
    {
        // Zero is not a primitive type, so the check fails if the function leaves the variable
        // untouched.
        D3DPRIMITIVETYPE type = 0;
        EXPECT_EQ(D3D9PrimitiveCount(c.topology, c.n, &type), c.primitives) << int(c.topology);
        EXPECT_EQ(type, c.type) << int(c.topology);
    }
}

TEST_F(GfxDeviceD3D9Test, ClearsAndDrawsTwoQuadsIntoTheBackBuffer)
{
    if (!MakeDevice())
        GTEST_SKIP() << "no Vulkan device";
    EXPECT_EQ(gDeviceEvents[kGfxDeviceEventInitialize], 1);
    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererD3D9);
    EXPECT_EQ(m_Device->GetPresentParams().BackBufferWidth, UINT(kSide));
    // The depth buffer is not created by Direct3D along with the device, so the next check makes
    // sure the device made one itself.
    EXPECT_EQ(m_Device->GetPresentParams().EnableAutoDepthStencil, FALSE);
    ASSERT_NE(m_Device->MainDepth().surface, nullptr);

    m_Device->BeginFrame();
    EXPECT_TRUE(m_Device->IsInScene());
    // (1.5, -0.2, 0.5) clamps and rounds to red 255, green 0, blue 128.
    m_Device->Clear(kGfxClearAll, ColorRGBAf(1.5f, -0.2f, 0.5f, 1.0f), 1.0f, 0);
    const float clampedClear[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    // With no quads there are no edges to skip, so the whole target is compared with the clear
    // colour.
    ExpectScene({}, Rgb(clampedClear));
    // The counters are reset and timed around the draw alone, which keeps the earlier clear out of
    // the numbers.
    m_Device->ResetFrameStats();
    m_Device->StartStatsTimer();
    DrawQuads(kScene);
    m_Device->StopStatsTimer();
    // Two ranges: one batch, two draw calls.
    EXPECT_EQ(m_Device->GetFrameStats().counters.drawCalls, 2);
    EXPECT_EQ(m_Device->GetFrameStats().counters.drawBatches, 1);
    // Two quads of two triangles each.
    EXPECT_EQ(m_Device->GetFrameStats().counters.drawPrimitives, 4);
    m_Device->EndFrame();
    EXPECT_FALSE(m_Device->IsInScene());
    // Read before presenting, while the colour surface still holds the finished frame.
    ExpectScene(kScene, Rgb(clampedClear));
    m_Device->PresentBuffers();
    EXPECT_FALSE(m_Device->IsDeviceLost());
    EXPECT_EQ(m_Device->GetQueuedFrameCount(), 1u);
    // The layer's log would contain this word stem, as in refused or refusal, if it had rejected
    // one of the calls.
    EXPECT_EQ(TakeD3D9DebugLogForTests().find("refus"), std::string::npos);
}

TEST_F(GfxDeviceD3D9Test, StateObjectsAreSharedAndRenderStatesSentOnlyOnChange)
{
    if (!MakeDevice())
        GTEST_SKIP() << "no Vulkan device";
    // Values 5 and 10 are looked up in the device's factor table. The alpha pair of one and zero
    // differs from the colour pair, so the opaque shortcut is not taken.
    GfxBlendState blend;
    blend.srcBlend = 5;  // source alpha
    blend.dstBlend = 10; // inverse source alpha
    blend.srcBlendAlpha = 1;
    blend.dstBlendAlpha = 0;
    DeviceBlendState* a = m_Device->CreateBlendState(blend);
    // An equal description returns the same pointer, not merely an equal object.
    EXPECT_EQ(m_Device->CreateBlendState(blend), a);
    m_Device->SetBlendState(a);
    IDirect3DDevice9* d3d = m_Device->GetD3DDevice();
    DWORD value = 0;
    d3d->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, DWORD(D3DBLEND_SRCALPHA));
    d3d->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, DWORD(TRUE));
    // A change made behind the device's back stays: the same object sends nothing.
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    m_Device->SetBlendState(a);
    d3d->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, DWORD(D3DBLEND_ZERO));
    // One / zero for colour and alpha turns blending off even with MAX.
    GfxBlendState opaque;
    // Value 4 is MAX. The factors keep their defaults of one and zero, so blending is expected to
    // end up disabled.
    opaque.blendOp = 4;
    m_Device->SetBlendState(m_Device->CreateBlendState(opaque));
    d3d->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, DWORD(FALSE));

    // MIN without the blend-operation capability is neither sent nor kept.
    D3DCAPS9& caps = GetGraphicsCapsD3D9().d3d;
    // The capabilities are shared by the whole process, so the original value is saved here and
    // put back below.
    const DWORD miscCaps = caps.PrimitiveMiscCaps;
    caps.PrimitiveMiscCaps &= ~DWORD(D3DPMISCCAPS_BLENDOP);
    // The operation in force is read first, because the expected outcome is that it does not
    // change.
    DWORD opBefore = 0;
    d3d->GetRenderState(D3DRS_BLENDOP, &opBefore);
    GfxBlendState minimum = blend;
    minimum.blendOp = 3;
    // The state object is made and bound, but its MIN operation is held back at binding time.
    m_Device->SetBlendState(m_Device->CreateBlendState(minimum));
    d3d->GetRenderState(D3DRS_BLENDOP, &value);
    EXPECT_EQ(value, opBefore);
    EXPECT_NE(value, DWORD(D3DBLENDOP_MIN));
    caps.PrimitiveMiscCaps = miscCaps;
    // Another state is bound in between, since binding the same object again would return early.
    // This time MIN is sent, which shows that the earlier attempt left no trace in the cache.
    m_Device->SetBlendState(m_Device->CreateBlendState(blend));
    m_Device->SetBlendState(m_Device->CreateBlendState(minimum));
    d3d->GetRenderState(D3DRS_BLENDOP, &value);
    EXPECT_EQ(value, DWORD(D3DBLENDOP_MIN));

    // Negative scale and an inverted projection cancel: back faces cull
    // counter-clockwise as without either.
    GfxRasterState raster;
    // Mode 2 culls counter-clockwise triangles as long as the winding is not flipped.
    raster.cullMode = 2;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    d3d->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CCW));
    // One flip swaps the direction without the raster state being bound again.
    m_Device->SetOddNegativeScale(true);
    d3d->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CW));
    m_Device->SetInvertProjectionMatrix(true);
    d3d->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CCW));
    // Both flags are put back, so the steps below start from an unflipped winding.
    m_Device->SetInvertProjectionMatrix(false);
    m_Device->SetOddNegativeScale(false);

    // After invalidation the same state is sent again.
    m_Device->InvalidateState();
    // The device is given a different factor after the cache was emptied. Only a real resend by
    // the next line can bring D3DBLEND_SRCALPHA back.
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    m_Device->SetBlendState(a);
    d3d->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, DWORD(D3DBLEND_SRCALPHA));

    // Stencil clears need stencil bits: the layer's D24S8 has them.
    EXPECT_EQ(GetD3DFormatStencilBits(m_Device->GetBoundDepthFormat()) > 0,
              m_Device->GetBoundDepthFormat() == D3DFMT_D24S8);
}

TEST_F(GfxDeviceD3D9Test, DynamicBuffersAreRemadeInTheDefaultPoolAndStreamAppendsDoNotOverwrite)
{
    if (!MakeDevice())
        GTEST_SKIP() << "no Vulkan device";
    GfxBufferD3D9* buffer = static_cast<GfxBufferD3D9*>(m_Device->CreateVertexBuffer());
    // Stored in the fixture as well, so DestroyDevice deletes it.
    m_Dynamic = buffer;
    const std::vector<uint8_t> bytes(512, 7);
    m_Device->UpdateBuffer(buffer, kGfxBufferUsageStatic, 0, bytes.size(), bytes.data(), 0);
    IDirect3DVertexBuffer9* first = buffer->m_Vertex;
    ASSERT_NE(first, nullptr);
    D3DVERTEXBUFFER_DESC desc{};
    first->GetDesc(&desc);
    // Managed buffers survive a device reset, which is why static contents are placed there.
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    // Same size and mode: rewritten in place.
    m_Device->UpdateBuffer(buffer, kGfxBufferUsageStatic, 0, bytes.size(), bytes.data(), 0);
    EXPECT_EQ(buffer->m_Vertex, first);
    // Mode 0 to mode 2: a new buffer in the default pool.
    m_Device->UpdateBuffer(buffer, kGfxBufferUsageStream, 0, bytes.size(), nullptr, 0);
    ASSERT_NE(buffer->m_Vertex, nullptr);
    buffer->m_Vertex->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    // Direct3D 9 does not allow a dynamic buffer in the managed pool, so the change of usage calls
    // for a new buffer and not just new contents.
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
    // Writes 64 bytes at offset 256, inside the 512-byte buffer.
    uint8_t* write = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, 256, 64));
    ASSERT_NE(write, nullptr);
    std::memset(write, 9, 64);
    m_Device->EndBufferWrite(buffer, 64);
    // Bad input: a write past the buffer is refused, not made.
    std::string console = CaptureStdout([&] { EXPECT_EQ(m_Device->BeginBufferWrite(buffer, 500, 64), nullptr); });
    EXPECT_NE(console.find("D3D9: failed to lock vertex buffer"), std::string::npos) << console;
    // Discards the layer's messages about the provoked failure, so the log printed for the reset
    // below shows nothing else.
    TakeD3D9DebugLogForTests();
    // A mode switch releases it (the reset is refused while it is held)
    // together with the dynamic geometry buffer's; it is made again, of its
    // size, on the next update.
    ASSERT_NE(m_Device->GetDynamicGeometryBuffer(), nullptr);
    // Taking and releasing a chunk of four vertices and six indices puts the shared geometry
    // buffer to use before the reset.
    DynamicGeometryChunkHandle chunk;
    ASSERT_TRUE(m_Device->GetDynamicGeometryBuffer()->GetChunk(32, 4, 6, kPrimitiveTriangles, chunk));
    m_Device->GetDynamicGeometryBuffer()->ReleaseChunk(chunk, 4, 6);
    EXPECT_TRUE(m_Device->InitializeOrResetD3DDevice(nullptr, kSide, kSide, kSide, kSide, 0, false, 0, 0, nullptr,
                                                     nullptr, nullptr, nullptr))
        << TakeD3D9DebugLogForTests();
    // The geometry buffer is dropped as a whole, while the caller's buffer object below survives
    // and is merely marked for recreation.
    EXPECT_FALSE(m_Device->HasDynamicGeometryBuffer());
    EXPECT_TRUE(buffer->NeedsRecreate());
    m_Device->UpdateBuffer(buffer, kGfxBufferUsageStream, 0, bytes.size(), bytes.data(), 0);
    EXPECT_FALSE(buffer->NeedsRecreate());
    // No Direct3D buffer: the draw stops before Direct3D sees it.
    GfxBufferD3D9* empty = static_cast<GfxBufferD3D9*>(m_Device->CreateVertexBuffer());
    const VertexStreamSource stream = {empty, 32};
    DrawBuffersRange range;
    range.vertexCount = 3;
    m_Device->ResetFrameStats();
    m_Device->StartStatsTimer();
    // The new buffer has no vertex buffer behind it, so DrawBuffers returns in its stream loop,
    // before statistics are counted.
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, ChannelAssigns());
    m_Device->StopStatsTimer();
    EXPECT_EQ(m_Device->GetFrameStats().counters.drawCalls, 0);
    // This one is not held by the fixture, so it is deleted by hand.
    m_Device->DeleteBuffer(empty);
}

// The three ways back from a lost device; each leaves the device drawing
// the scene again with its back-buffer surfaces made once more.
TEST_F(GfxDeviceD3D9Test, RecoversFromLossesWithDynamicResourcesReleasedAndRemadeOnce)
{
    struct Case
    {
        const char* name;
        std::vector<HRESULT> cooperative; // scripted TestCooperativeLevel answers
        std::vector<HRESULT> resets;      // scripted Reset answers
        int failedAttempts;               // HandleInvalidState calls answering false
        const char* console;              // a line the failed attempts print
        int resetsOfSwapChains;           // display swap chains released and made again
    };
    // Scripted answers are used up one per call, after which the layer answers for itself. Swap
    // chains are released before each reset attempt and remade after the one that succeeds, so a
    // failed first reset gives 2 releases and 1 recreation.
    const Case cases[] = {
        {"lost", {D3DERR_DEVICELOST, D3DERR_DEVICELOST}, {}, 2, "  HandleD3DDeviceLost: still lost\n", 1},
        {"not reset", {}, {}, 0, "  HandleD3DDeviceLost: needs reset, doing it\n", 1},
        {"reset failed", {}, {D3DERR_DRIVERINTERNALERROR}, 1, "D3D device reset failed [internal driver error]", 2},
        {"reset lost again", {}, {D3DERR_DEVICELOST}, 1, "set device to lost\n", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DestroyDevice();
        // Lives for one pass of the loop, so the device using it has to be destroyed before the
        // pass ends.
        RecordingDisplays displays;
        m_Displays = &displays;
        if (!MakeDevice())
            GTEST_SKIP() << "no Vulkan device";
        m_Dynamic = m_Device->CreateVertexBuffer();
        // Three vertices of 32 bytes, enough for the single triangle drawn below.
        const std::vector<uint8_t> bytes(96, 1);
        m_Device->UpdateBuffer(m_Dynamic, kGfxBufferUsageDynamic, 0, bytes.size(), bytes.data(), 0);
        // Not held by the fixture, so it is deleted further down, once its state has been checked.
        GfxBuffer* dynamicIndices = m_Device->CreateIndexBuffer();
        const uint16_t triangle[3] = {0, 1, 2};
        m_Device->UpdateBuffer(dynamicIndices, kGfxBufferUsageStream, 0, sizeof triangle, triangle, 0);
        m_Device->BeginFrame();
        {
            // Drawn from before the loss: the device's stream and index
            // bindings still name both dynamic buffers.
            ChannelLayout layout{};
            layout.channels[0] = {0, 0, 0, 4}; // VERTEX
            SetPrograms();
            const VertexStreamSource stream = {m_Dynamic, 32};
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.indexCount = 3;
            range.vertexCount = 3;
            m_Device->DrawBuffers(dynamicIndices, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(layout),
                                  ChannelAssigns());
        }
        {
            // A render target texture sampled last and released by its owner
            // since, as a render texture is: only the device's pixel and
            // vertex sampler bindings keep it alive.
            IDirect3DTexture9* sampled = nullptr;
            // A texture in the default pool blocks a reset while it is alive, so recovery succeeds
            // only if the device clears these sampler bindings.
            ASSERT_EQ(m_Device->GetD3DDevice()->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                              D3DPOOL_DEFAULT, &sampled, nullptr),
                      D3D_OK);
            EXPECT_EQ(m_Device->GetD3DDevice()->SetTexture(3, sampled), D3D_OK);
            // Vertex samplers have their own number range; clearing just the pixel samplers would
            // leave this reference behind.
            EXPECT_EQ(m_Device->GetD3DDevice()->SetTexture(D3DVERTEXTEXTURESAMPLER0 + 1, sampled), D3D_OK);
            sampled->Release();
        }
        m_Device->EndFrame();
        // The scripted failure is taken by the next present, which marks the device lost.
        ScriptD3D9ResultsForTests(D3D9ScriptedCall::Present, {D3DERR_DEVICELOST});
        m_Device->PresentBuffers();
        ASSERT_TRUE(m_Device->IsDeviceLost());
        EXPECT_FALSE(m_Device->IsValidState());
        // Lost: nothing is begun or presented.
        m_Device->BeginFrame();
        EXPECT_FALSE(m_Device->IsInScene());
        // The count is compared before and after, because the failing present may already have
        // reached the displays.
        const int presents = displays.presents;
        m_Device->PresentBuffers();
        EXPECT_EQ(displays.presents, presents);
        m_Device->EndFrame();

        // Both scripts are queued before the first recovery attempt, so the sequence of answers is
        // fixed for the whole case.
        ScriptD3D9ResultsForTests(D3D9ScriptedCall::TestCooperativeLevel, c.cooperative);
        ScriptD3D9ResultsForTests(D3D9ScriptedCall::Reset, c.resets);
        gCleanupCalls = 0;
        std::string console;
        // These attempts are expected to fail and leave the device invalid. Their output is
        // gathered because the expected line may come from them.
        for (int attempt = 0; attempt < c.failedAttempts; ++attempt)
            console += CaptureStdout([&] { EXPECT_FALSE(m_Device->HandleInvalidState()); });
        EXPECT_FALSE(m_Device->IsValidState());
        // Earlier failed attempts may have run the release list too, so only the difference made
        // by the last attempt is checked.
        const int cleanupsBefore = gCleanupCalls;
        const std::string last = CaptureStdout([&] { EXPECT_TRUE(m_Device->HandleInvalidState()); });
        // The expected line is looked for in both parts, since in the case without failed attempts
        // the successful one prints it.
        EXPECT_NE((console + last).find(c.console), std::string::npos) << console << last;
        EXPECT_NE(last.find("D3Dwindow device not lost anymore"), std::string::npos) << last;
        EXPECT_TRUE(m_Device->IsValidState());
        // The release list ran in HandleInvalidState and again before the reset.
        EXPECT_EQ(gCleanupCalls - cleanupsBefore, 2);
        EXPECT_EQ(displays.released, c.resetsOfSwapChains);
        EXPECT_EQ(displays.recreated, 1);
        EXPECT_TRUE(static_cast<GfxBufferD3D9*>(m_Dynamic)->NeedsRecreate());
        EXPECT_TRUE(static_cast<GfxBufferD3D9*>(dynamicIndices)->NeedsRecreate());
        // Their owners learn that the contents are gone and write them again.
        EXPECT_TRUE(m_Dynamic->IsLost());
        EXPECT_TRUE(dynamicIndices->IsLost());
        m_Device->DeleteBuffer(dynamicIndices);
        // Frame queries have to be given up before a reset, so none is left in the queue.
        EXPECT_EQ(m_Device->GetQueuedFrameCount(), 0u);
        ASSERT_NE(m_Device->MainColor().surface, nullptr);
        ASSERT_NE(m_Device->MainDepth().surface, nullptr);
        // A lower bound, because the events add up over the cases already run in this test.
        EXPECT_GE(gDeviceEvents[kGfxDeviceEventAfterReset], 2);

        // Usable after: the scene draws and presents.
        m_Device->UpdateBuffer(m_Dynamic, kGfxBufferUsageDynamic, 0, bytes.size(), bytes.data(), 0);
        EXPECT_FALSE(static_cast<GfxBufferD3D9*>(m_Dynamic)->NeedsRecreate());
        EXPECT_FALSE(m_Dynamic->IsLost());
        m_Device->BeginFrame();
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        DrawQuads(kScene);
        m_Device->EndFrame();
        ExpectScene(kScene, Rgb(black));
        m_Device->PresentBuffers();
        EXPECT_FALSE(m_Device->IsDeviceLost());
        // Nulled before the recorder goes out of scope, so a later MakeDevice cannot pick up a
        // dangling pointer.
        m_Displays = nullptr;
        DestroyDevice();
        // Read while the recorder is still alive: destroying the device tears the displays down
        // exactly once.
        EXPECT_EQ(displays.destroyed, 1);
    }
}

// A present that fails with an internal driver error marks the device lost
// though it is not: it comes back without a reset, keeps its surfaces, and
// its displays' swap chains, never released, are not made a second time.
TEST_F(GfxDeviceD3D9Test, RecoveryWithoutAResetKeepsSurfacesAndSwapChains)
{
    RecordingDisplays displays;
    m_Displays = &displays;
    if (!MakeDevice())
        GTEST_SKIP() << "no Vulkan device";
    // Kept as a plain pointer for the comparison below; no reference is taken.
    IDirect3DSurface9* color = m_Device->MainColor().surface;
    ScriptD3D9ResultsForTests(D3D9ScriptedCall::Present, {D3DERR_DRIVERINTERNALERROR});
    m_Device->PresentBuffers();
    ASSERT_TRUE(m_Device->IsDeviceLost());
    const int afterResets = gDeviceEvents[kGfxDeviceEventAfterReset];
    // The device is reported as working, so recovery has no reason to reset it.
    ScriptD3D9ResultsForTests(D3D9ScriptedCall::TestCooperativeLevel, {D3D_OK});
    const std::string console = CaptureStdout([&] { EXPECT_TRUE(m_Device->HandleInvalidState()); });
    EXPECT_EQ(console.find("needs reset"), std::string::npos) << console;
    EXPECT_EQ(m_Device->MainColor().surface, color);
    // An unchanged count shows that no reset ran, independently of what was printed.
    EXPECT_EQ(gDeviceEvents[kGfxDeviceEventAfterReset], afterResets);
    EXPECT_EQ(displays.released, 0);
    EXPECT_EQ(displays.recreated, 0);
    m_Displays = nullptr;
    DestroyDevice();
}

TEST_F(GfxDeviceD3D9Test, PluginsHearOfTheDeviceOnlyWhenItWasMade)
{
    // A device that cannot be made (a window wider than any back buffer):
    // no initialise event, and the back-end is unloaded again.
    struct WideScreen : ScreenManager
    {
        int GetWidth() const override { return 20000; }
        int GetHeight() const override { return 16; }
    } wide;
    // The screen manager is global and this one is a local object, so it is removed right after
    // the attempt.
    SetScreenManager(&wide);
    const std::string console = CaptureStdout([&] { EXPECT_EQ(CreateGfxDeviceD3D9(false), nullptr); });
    SetScreenManager(nullptr);
    EXPECT_NE(console.find("d3d: creation params: flags=40 swap=1 vsync=80000000 w=20000 h=16"), std::string::npos)
        << console;
    EXPECT_NE(console.find("d3d: failed to create device [invalid call]"), std::string::npos) << console;
    EXPECT_EQ(gDeviceEvents[kGfxDeviceEventInitialize], 0);
    // The Direct3D object is released after the failure, so the later MakeDevice starts from
    // nothing.
    EXPECT_EQ(GetD3DObject(), nullptr);

    // The last adapter names PerfHUD: the device goes on it, as the
    // reference type.
    D3D9AdapterForTests adapter;
    adapter.modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}};
    // Copies the ordinary adapter and changes its description alone, so the name is the one
    // difference the device can react to.
    D3D9AdapterForTests perfHud = adapter;
    std::strcpy(perfHud.identifier.Description, "NVIDIA PerfHUD");
    SetD3D9AdaptersForTests({adapter, perfHud});
    if (!MakeDevice())
        GTEST_SKIP() << "no Vulkan device";
    D3DDEVICE_CREATION_PARAMETERS creation{};
    m_Device->GetD3DDevice()->GetCreationParameters(&creation);
    // Asked from Direct3D itself, so it reflects how the device was really created.
    EXPECT_EQ(creation.DeviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(gDeviceEvents[kGfxDeviceEventInitialize], 1);
    DestroyDevice();
    EXPECT_EQ(gDeviceEvents[kGfxDeviceEventShutdown], 1);

    // With the special adapter gone, an ordinary device is made. The expected counts become 2
    // because the events of the first device are still included.
    SetD3D9AdaptersForTests({adapter});
    if (!MakeDevice())
        GTEST_SKIP() << "no Vulkan device";
    EXPECT_EQ(gDeviceEvents[kGfxDeviceEventInitialize], 2);
    DestroyDevice();
    EXPECT_EQ(gDeviceEvents[kGfxDeviceEventShutdown], 2);
}

// A threaded client in front of the device answers the back buffer's
// depth kind from its own copy: creation and resets update it.
TEST_F(GfxDeviceD3D9Test, TheMainDeviceInFrontLearnsTheBackBufferDepthKind)
{
    // Owned by this test, which has to unregister and delete it on both paths below.
    GfxDevice* client = nullptr;
    CaptureStdout([&] { client = CreateNullGfxDevice(); });
    // Starts from 0, so the 2 read later must have been passed on by the device.
    client->SetBackBufferDepthFormat(0);
    SetGfxDevice(client);
    // The result is kept and the skip postponed to the end, because GTEST_SKIP returns at once and
    // would leave the client registered.
    const bool made = MakeDevice();
    if (made)
    {
        EXPECT_EQ(m_Device->GetDepthFormat(), 2);
        EXPECT_EQ(client->GetDepthFormat(), m_Device->GetDepthFormat());
        // Cleared again to tell the reset's update apart from the one made at creation.
        client->SetBackBufferDepthFormat(0);
        EXPECT_TRUE(m_Device->InitializeOrResetD3DDevice(nullptr, kSide, kSide, kSide, kSide, 0, false, 0, 0, nullptr,
                                                         nullptr, nullptr, nullptr));
        EXPECT_EQ(client->GetDepthFormat(), 2);
        // The device is destroyed while the client it reports to is still registered.
        DestroyDevice();
    }
    SetGfxDevice(nullptr);
    QUELT_DELETE(client, kMemGfxDevice);
    if (!made)
        GTEST_SKIP() << "no Vulkan device";
}

TEST_F(GfxDeviceD3D9Test, ForceD3D9SelectsTheDeviceAndPluginsGetTheDirect3DObject)
{
    const char* const arguments[] = {"player", "-force-d3d9"};
    // The order matters: the arguments are in place before the selection is reset and parsed from
    // them.
    SetupArgv(2, arguments);
    ResetGfxDeviceSelection();
    ParseGfxDeviceArgs();
    // The factory table is global, so the previous entry is kept and restored on both ways out of
    // the test.
    const GfxDeviceFactoryFunc previous = GetGfxDeviceFactory(kGfxRendererD3D9);
    RegisterGfxDeviceFactoryD3D9(nullptr, nullptr, nullptr, nullptr);
    GfxDevice* device = nullptr;
    CaptureStdout([&] { device = CreateGfxDevice(kGfxCreateDirect); });
    if (device == nullptr)
    {
        SetGfxDeviceFactory(kGfxRendererD3D9, previous);
        // An argument count of 1 leaves just the program name, which takes the force flag away
        // from later tests.
        SetupArgv(1, arguments);
        ResetGfxDeviceSelection();
        GTEST_SKIP() << "no Vulkan device";
    }
    EXPECT_EQ(&GetGfxDevice(), device);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererD3D9);
    EXPECT_EQ(GetCurrentD3D9Device(), device);
    // The stand-in makes timestamp and frequency queries.
    EXPECT_TRUE(GetGraphicsCaps().hasTimerQuery);
    // The plug-ins' Direct3D 9 interface answers the back-end's objects.
    PluginInterfaceTable* table = GetPluginInterfaceTable();
    // Registration comes before the lookup, which finds the interface by the two halves of its
    // identifier.
    RegisterGraphicsPluginInterfaces();
    auto* d3d9 = static_cast<D3D9PluginInterface*>(
        table->GetInterface({QUELT_D3D9_INTERFACE_GUID_HIGH, QUELT_D3D9_INTERFACE_GUID_LOW}));
    ASSERT_NE(d3d9, nullptr);
    EXPECT_EQ(d3d9->GetD3D(), static_cast<void*>(GetD3DObject()));
    EXPECT_NE(d3d9->GetD3D(), nullptr);
    EXPECT_EQ(d3d9->GetDevice(), device->GetNativeGfxDevice());
    // The screen's mode switch resets it.
    int colorBytes = 0, frontBytes = 0, depthBytes = 0, samples = -1;
    EXPECT_TRUE(SwitchD3D9Resolution(*device, nullptr, 32, 24, 32, 24, 60, false, 1, 0, &colorBytes, &frontBytes,
                                     &depthBytes, &samples));
    EXPECT_EQ(colorBytes, 4);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(GetCurrentD3D9Device()->GetPresentParams().BackBufferWidth, 32u);
    DestroyGfxDevice();
    // The interface object is still usable after the device is gone and then answers null instead
    // of a stale pointer.
    EXPECT_EQ(d3d9->GetD3D(), nullptr);
    SetGfxDeviceFactory(kGfxRendererD3D9, previous);
    SetupArgv(1, arguments);
    ResetGfxDeviceSelection();
}
} // namespace

namespace
{
// A window larger than the rendering size: the scene goes into a render
// target of the rendering size, stretched into the window's back buffer at
// each present, and both come back after a mode switch.
TEST_F(GfxDeviceD3D9Test, ARenderingSizeBelowTheWindowsIsDrawnIntoAScaledTargetAndStretched)
{
    if (!MakeDevice())
        GTEST_SKIP() << "no Vulkan device";
    // The second round repeats the mode switch while a scaled target already exists, which has to
    // be released and made again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // The window is 32 x 32 and the rendering size 16 x 16.
        ASSERT_TRUE(m_Device->InitializeOrResetD3DDevice(nullptr, kSide * 2, kSide * 2, kSide, kSide, 0, false, 0, 0,
                                                         nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(m_Device->IsBackBufferScaled());
        ASSERT_NE(m_Device->RealBackBuffer().surface, nullptr);
        ASSERT_NE(m_Device->MainColor().surface, nullptr);
        EXPECT_NE(m_Device->RealBackBuffer().surface, m_Device->MainColor().surface);
        EXPECT_EQ(m_Device->GetPresentParams().BackBufferWidth, UINT(kSide * 2));
        D3DSURFACE_DESC desc{};
        m_Device->MainColor().surface->GetDesc(&desc);
        EXPECT_EQ(desc.Width, UINT(kSide));
        // Code that asks for the back buffer sees the rendering size; the window's size shows only
        // in the real back buffer.
        EXPECT_EQ(m_Device->GetBackBufferColorSurface().object->width, kSide);
        EXPECT_EQ(m_Device->RealBackBuffer().width, kSide * 2);

        m_Device->BeginFrame();
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        DrawQuads(kScene);
        m_Device->EndFrame();
        // The scene is checked at its own size first, before presenting stretches it.
        ExpectScene(kScene, 0x0000FF);
        m_Device->PresentBuffers();
        EXPECT_FALSE(m_Device->IsDeviceLost());
        // The window's back buffer holds the stretched scene: the middle of
        // the first quad's doubled area is red.
        IDirect3DDevice9* d3d = m_Device->GetD3DDevice();
        IDirect3DSurface9* copy = nullptr;
        // The copy has the window's size, as it is filled from the real back buffer and not from
        // the scene's target.
        ASSERT_EQ(d3d->CreateOffscreenPlainSurface(kSide * 2, kSide * 2, m_Device->GetPresentParams().BackBufferFormat,
                                                   D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        ASSERT_EQ(d3d->GetRenderTargetData(m_Device->RealBackBuffer().surface, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        auto pixel = [&](int x, int y)
        {
            D3DCOLOR c;
            std::memcpy(&c, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            return c & 0x00FFFFFFu;
        };
        // Pixel (10, 10) comes from (5, 5) in the scene, which lies inside the first quad and left
        // of the second. Pixel (2, 30) comes from (1, 15), outside both, and shows the blue clear
        // colour.
        EXPECT_EQ(pixel(10, 10), 0xFF0000u);
        EXPECT_EQ(pixel(2, 30), 0x0000FFu);
        copy->UnlockRect();
        // Released within the round, so that no extra object is alive at the next mode switch.
        copy->Release();
    }
    // Back to the window's size: no scaled target any more.
    ASSERT_TRUE(m_Device->InitializeOrResetD3DDevice(nullptr, kSide, kSide, 0, 0, 0, false, 0, 0, nullptr, nullptr,
                                                     nullptr, nullptr));
    // The rendering size given was 0 x 0. It is raised to 1, which still differs from the window's
    // 16, so the target stays scaled.
    EXPECT_TRUE(m_Device->IsBackBufferScaled());
    EXPECT_EQ(m_Device->MainColor().width, 1);
    ASSERT_TRUE(m_Device->InitializeOrResetD3DDevice(nullptr, kSide, kSide, kSide, kSide, 0, false, 0, 0, nullptr,
                                                     nullptr, nullptr, nullptr));
    EXPECT_FALSE(m_Device->IsBackBufferScaled());
    // Without scaling, the scene is drawn straight into the window's back buffer and no second
    // surface is kept.
    EXPECT_EQ(m_Device->RealBackBuffer().surface, nullptr);
}

TEST_F(GfxDeviceD3D9Test, PresentsKeepAtMostTheQueuedFrameBoundAndTheViewportCountsFromTheBottom)
{
    if (!MakeDevice())
        GTEST_SKIP() << "no Vulkan device";
    for (int present = 0; present < 3; ++present)
        m_Device->PresentBuffers();
    // Three presents leave one queued frame, so under the initial bound older ones are waited for
    // and taken out.
    EXPECT_EQ(m_Device->GetQueuedFrameCount(), 1u);
    m_Device->SetMaxBufferedFrames(2);
    for (int present = 0; present < 3; ++present)
        m_Device->PresentBuffers();
    EXPECT_EQ(m_Device->GetQueuedFrameCount(), 2u);
    // With -1 no queries are issued; those queued stay until released.
    m_Device->SetMaxBufferedFrames(-1);
    // Releases the queries still queued under the earlier bound; the present that follows adds
    // none, so the count is 0.
    m_Device->ResetDynamicResources();
    m_Device->PresentBuffers();
    EXPECT_EQ(m_Device->GetQueuedFrameCount(), 0u);

    // On the back buffer, rectangles are flipped within its height.
    m_Device->SetViewport(RectT<int>(1, 2, 8, 4));
    D3DVIEWPORT9 viewport{};
    m_Device->GetD3DDevice()->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, 1u);
    // Two rows up from the bottom with a height of 4 is row 16 - 2 - 4 = 10 from the top.
    EXPECT_EQ(viewport.Y, UINT(kSide - 2 - 4));
    EXPECT_EQ(viewport.Width, 8u);
    EXPECT_EQ(viewport.Height, 4u);
    // The getter returns the caller's rectangle, not the flipped one sent to Direct3D.
    EXPECT_EQ(m_Device->GetViewport().y, 2);
    m_Device->SetScissorRect(RectT<int>(0, 0, 4, 4));
    RECT scissor{};
    m_Device->GetD3DDevice()->GetScissorRect(&scissor);
    // A rectangle 4 high at the bottom covers rows 12 to 15, with the exclusive bottom edge at 16.
    EXPECT_EQ(scissor.top, kSide - 4);
    EXPECT_EQ(scissor.bottom, kSide);
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    m_Device->DisableScissor();
    // Starts as enabled, so FALSE has to come from the query.
    DWORD enabled = 1;
    m_Device->GetD3DDevice()->GetRenderState(D3DRS_SCISSORTESTENABLE, &enabled);
    EXPECT_EQ(enabled, DWORD(FALSE));
}
} // namespace

namespace
{
// What the device leaves to the base is what Direct3D 9 lacks: constant
// buffers, GPU skinning, sparse textures, object names, compute and
// random-write targets, draws without geometry and stereo targets.
TEST(GfxDeviceD3D9Operations, OnlyFeaturesDirect3D9LacksKeepTheBaseBodies)
{
    // The names are joined in the order the search returns them, each followed by a space, and
    // compared as one string. Overriding another operation in the device therefore means taking
    // its name out of the expected text.
    std::string names;
    for (const char* name : FindInheritedBackEndOperations<GfxDeviceD3D9>())
        names += std::string(name) + " ";
    EXPECT_EQ(names, "RegisterConstantBuffer CreateGpuSkinningInfo DeleteGpuSkinningInfo UpdateSkinPoseBuffer "
                     "SkinOnGPU CreateSparseTexture UploadSparseTextureTile SetTextureName SetRenderSurfaceName "
                     "SetBufferName SetGpuProgramName SetComputeBufferData GetComputeBufferData "
                     "CopyComputeBufferCount SetRandomWriteTargetTexture SetRandomWriteTargetBuffer "
                     "ClearRandomWriteTargets HasActiveRandomWriteTarget CreateComputeProgram DestroyComputeProgram "
                     "ResolveComputeProgramResources CreateComputeConstantBuffers DestroyComputeConstantBuffers "
                     "CreateComputeBuffer DestroyComputeBuffer SetComputeUniform UpdateComputeConstantBuffers "
                     "UpdateComputeResources DispatchComputeProgram DrawNullGeometry DrawNullGeometryIndirect "
                     "SetStereoTarget ");
}
} // namespace

// The builder's shader model 3 blit programs, made by the device, draw a
// 2 x 2 texture uploaded through it over the whole target; the screenshot
// (bottom row first, alpha 255 from the X8R8G8B8 back buffer) shows each
// texel over its quarter. Pixels next to the middle lines are not compared.
TEST_F(GfxDeviceD3D9Test, ShaderModel3ProgramsDrawAnUploadedTextureReadBackByTheScreenshot)
{
    if (!MakeDevice())
        GTEST_SKIP() << "no Vulkan device";
    auto program = [&](int type, const char* source) -> GpuProgram*
    {
        std::vector<uint32_t> tokens;
        std::string error;
        EXPECT_TRUE(AssembleShaderModel3("quad", source, &tokens, &error)) << error;
        CreateGpuProgramOutput output;
        // The length is in bytes, while the assembler returns 32-bit tokens.
        output.sourceLength = tokens.size() * 4;
        return m_Device->CreateGpuProgram(type, reinterpret_cast<const char*>(tokens.data()), output);
    };
    GpuProgram* vertex = program(kD3D9ProgramTypeVertex30, kShaderModel3MvpTexcoordVertexProgram);
    GpuProgram* pixel = program(kD3D9ProgramTypePixel30, kShaderModel3BlitPixelProgram);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    EXPECT_TRUE(vertex->IsSupported());
    EXPECT_TRUE(pixel->IsSupported());

    // Texels in memory order: the first row is the top of the picture.
    const uint8_t texels[4][4] = {{200, 30, 10, 255}, {20, 180, 40, 255}, {50, 60, 220, 255}, {240, 230, 90, 255}};
    const TextureID texture = 41;
    // The map from texture ids to native textures has to exist before the upload and is destroyed
    // at the end.
    CreateTextureIdMap();
    m_Device->UploadTexture2D(texture, kTexDim2D, &texels[0][0], sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    m_Device->SetTextureParams(texture, kTexDim2D, 0, 1, 1, 0.0f, false, 0, 0);
    EXPECT_NE(m_Device->GetNativeTexturePointer(texture), 0);

    GpuProgramParameters vertexParams;
    // The parameter names and registers describe what the assembled programs expect: a 4 x 4
    // matrix from register 0 and one 2D texture.
    vertexParams.AddMatrixParam("glstate_matrix_mvp", 0, kShaderParamFloat, 4, 4, -1, nullptr);
    GpuProgramParameters pixelParams;
    pixelParams.AddTextureParam("_MainTex", 0, 0, kTexDim2D, nullptr);
    // Each stream: no values (-1), then the texture section.
    const int32_t noTextures[2] = {-1, 0};
    // Eight bytes hold the two leading integers, -1 and the texture count of 1. One binding record
    // follows them directly.
    std::vector<uint8_t> pixelStream(8 + sizeof(GfxTextureBinding));
    const int32_t oneTexture[2] = {-1, 1};
    const GfxTextureBinding binding = {0, 0, texture};
    std::memcpy(pixelStream.data(), oneTexture, 8);
    std::memcpy(pixelStream.data() + 8, &binding, sizeof(binding));
    // The arrays are indexed by stage: 0 is left empty, 1 is the vertex stage and 2 the pixel
    // stage, the numbers IsShaderActive takes below.
    GpuProgram* programs[kGfxStageCount] = {nullptr, vertex, pixel};
    const GpuProgramParameters* params[kGfxStageCount] = {nullptr, &vertexParams, &pixelParams};
    const uint8_t* streams[kGfxStageCount] = {nullptr, reinterpret_cast<const uint8_t*>(noTextures),
                                              pixelStream.data()};

    // Positions in clip space through the identity matrices; v = 0 at the top.
    const float vertices[4][5] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    m_Vertices = m_Device->CreateVertexBuffer();
    m_Indices = m_Device->CreateIndexBuffer();
    m_Device->UpdateBuffer(m_Vertices, kGfxBufferUsageStatic, 0, sizeof(vertices), vertices, 0);
    m_Device->UpdateBuffer(m_Indices, kGfxBufferUsageStatic, 0, sizeof(indices), indices, 0);
    ChannelLayout layout{};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelTexCoord0] = {0, 12, kChannelFormatFloat, 2};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);

    m_Device->BeginFrame();
    // World comes before view here, although SetViewMatrix resets it; with identity matrices the
    // outcome is the same.
    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    m_Device->SetViewMatrix(Matrix4x4f::identity);
    m_Device->SetProjectionMatrix(Matrix4x4f::identity);
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    GfxRasterState raster;
    raster.cullMode = 0;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    GfxDepthState depth;
    depth.depthFunc = 8;
    m_Device->SetDepthState(m_Device->CreateDepthState(depth));
    m_Device->SetViewport(RectT<int>(0, 0, kSide, kSide));
    // The programs are bound through the device this time, not straight on Direct3D as in
    // SetPrograms.
    m_Device->SetShadersThreadable(programs, params, streams);
    EXPECT_TRUE(m_Device->IsShaderActive(1));
    EXPECT_TRUE(m_Device->IsShaderActive(2));
    const VertexStreamSource stream = {m_Vertices, 20};
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.indexCount = 6;
    range.vertexCount = 4;
    m_Device->DrawBuffers(m_Indices, &stream, 1, &range, 1, declaration, ChannelAssigns());
    m_Device->EndFrame();

    std::vector<uint8_t> shot(kSide * kSide * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kSide, kSide, shot.data()));
    int compared = 0;
    for (int row = 0; row < kSide; ++row)
        for (int x = 0; x < kSide; ++x)
        {
            // Row 0 of the screenshot is the bottom of the picture, so it is compared as y = 15.
            const int y = kSide - 1 - row; // from the top
            // Texels may blend next to the borders between quarters, so two columns and two rows
            // are left out.
            if (x == kSide / 2 - 1 || x == kSide / 2 || y == kSide / 2 - 1 || y == kSide / 2)
                continue;
            // The lower half adds 2 and the right half adds 1, matching the texels' row order.
            const uint8_t* texel = texels[(y >= kSide / 2 ? 2 : 0) + (x >= kSide / 2 ? 1 : 0)];
            const uint8_t* pixel = &shot[size_t(row * kSide + x) * 4];
            ++compared;
            ASSERT_EQ(std::vector<int>(pixel, pixel + 4), std::vector<int>({texel[0], texel[1], texel[2], 255}))
                << "pixel " << x << ", " << y;
        }
    // Leaving out two of 16 in both directions gives 14 * 14 = 196, so no other pixel was skipped.
    EXPECT_EQ(compared, (kSide - 2) * (kSide - 2));
    EXPECT_EQ(TakeD3D9DebugLogForTests().find("refus"), std::string::npos);

    // Destroying a program that is still bound also has to clear the device's record of it, as the
    // next two checks show.
    m_Device->DestroyGpuProgram(vertex);
    m_Device->DestroyGpuProgram(pixel);
    EXPECT_FALSE(m_Device->IsShaderActive(1));
    EXPECT_FALSE(m_Device->IsShaderActive(2));
    // The texture is deleted by its id, so this happens before the id map is destroyed.
    m_Device->DeleteTexture(texture);
    DestroyTextureIdMap();
}
