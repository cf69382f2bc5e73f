/*
 * Exercises the Direct3D 11 device by driving its public calls and checking what comes out: pixels
 * read back, state asked of the D3D11 context, frame counters and printed messages. A fixture
 * starts the back-end with chosen command-line arguments, creates the one device, and records the
 * surfaces, buffers and programs the tests make so that it can free them before the device goes.
 * Most drawing tests follow one path: assemble shaders, bind a colour target, set viewport and
 * states, draw, then compare a read-back with values computed on the CPU. Tear-down then requires
 * that no D3D11 object is left alive and that the debug log is empty. The last test needs no
 * device and checks which operations the device class leaves to its base.
 */
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Compute.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderTargets.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GfxStateDescriptors.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsCapsForTests.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace gfx_device_d3d11_tests
{
// At 64 pixels one pixel is 1/32 of clip space, so shapes with edges at multiples of 1/32 cover
// whole pixels. The expected counts (16 * 32) and grab columns (16 to 48) in the tests are worked
// out for this size.
constexpr int kSide = 64;

// The member order is also the order in which the vertex data and the pixel comparison use the
// channels.
struct Rgba
{
    float r, g, b, a;
};

// The device on the process's Direct3D 11 device; skips without Vulkan.
class GfxDeviceD3D11Test : public ::testing::Test
{
protected:
    void SetUp() override { Start({}); }
    // Runs once from SetUp, and again from tests that need other arguments; it tears the previous
    // device down first, because a second device is refused while one exists. The skip and the
    // assertion return from this function alone, so a test that calls it must check m_Gfx for null
    // before going on.
    void Start(std::vector<std::string> args)
    {
        Stop();
        m_Args = std::move(args);
        // Takes the place of the program name, so the real arguments begin at index 1.
        m_Args.insert(m_Args.begin(), "player");
        // The pointers are taken once m_Args has its final contents, since inserting a string
        // could move the others. Both vectors are members, which keeps the pointers valid until
        // the next Start.
        m_Pointers.clear();
        for (const std::string& arg : m_Args)
            m_Pointers.push_back(arg.c_str());
        SetupArgv(int(m_Pointers.size()), m_Pointers.data());
        // On failure m_Gfx stays null, as Stop left it, and the later steps are not run.
        if (!InitializeD3D11())
            GTEST_SKIP() << "no Vulkan device";
        // A map that exists already is used and left alone; m_MadeMap makes Stop destroy just the
        // one created here.
        if (GetTextureIdMap() == nullptr)
        {
            CreateTextureIdMap();
            m_MadeMap = true;
        }
        ::testing::internal::CaptureStdout();
        // Filled again on each Start, before the device is created, so that arguments such as a
        // forced feature level show in the capabilities. What it prints is captured and dropped to
        // keep the test output readable.
        d3d11::FillGraphicsCapsD3D11(GetGraphicsCaps());
        ::testing::internal::GetCapturedStdout();
        m_Gfx = GfxDeviceD3D11::Create();
        ASSERT_NE(m_Gfx, nullptr);
    }
    // Can be called at any time, also twice or after a failed Start: without a device the first
    // block is passed over. Inside it the order matters, since surfaces, buffers and programs are
    // destroyed through the device and so must go before it does.
    void Stop()
    {
        if (m_Gfx != nullptr)
        {
            // The back buffer bound again: no surface goes while bound.
            Bind(m_Gfx->GetBackBufferColorSurface(), m_Gfx->GetBackBufferDepthSurface());
            for (RenderSurfaceHandle& surface : m_Surfaces)
                m_Gfx->DestroyRenderSurface(surface);
            m_Surfaces.clear();
            for (GfxBuffer* buffer : m_Buffers)
                m_Gfx->DeleteBuffer(buffer);
            m_Buffers.clear();
            for (GpuProgram* program : m_Programs)
                m_Gfx->DestroyGpuProgram(program);
            m_Programs.clear();
            QUELT_DELETE(m_Gfx, kMemGfxDevice);
            m_Gfx = nullptr;
        }
        // Runs even when no device was made, so a Start that got no further than the
        // initialisation is undone too.
        CleanupD3D11();
        if (m_MadeMap)
            DestroyTextureIdMap();
        m_MadeMap = false;
    }
    void TearDown() override
    {
        // Must come before the two checks below: until the fixture's resources and the device are
        // gone, their D3D11 objects still count as live.
        Stop();
        SetupArgv(0, nullptr);
        // A test that forgets to free something it made outside the fixture's lists fails here,
        // not in its own body.
        EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), 0);
        EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
    }

    // Assembles the text into a DXBC container, puts five leading bytes before it and hands the
    // whole to the device. The program is recorded for Stop. Null comes back if the device refuses
    // it, which callers check; a failed assembly is reported but does not end the test by itself.
    GpuProgram* MakeProgram(int type, const char* name, const char* source)
    {
        std::vector<uint8_t> container;
        std::string error;
        EXPECT_TRUE(AssembleDxbc(name, source, &container, &error)) << error;
        std::vector<uint8_t> blob = {1, 0, 0, 0, 0};
        blob.insert(blob.end(), container.begin(), container.end());
        CreateGpuProgramOutput output;
        // Counts the five leading bytes as well as the container.
        output.sourceLength = blob.size();
        GpuProgram* program = m_Gfx->CreateGpuProgram(type, reinterpret_cast<const char*>(blob.data()), output);
        if (program != nullptr)
            m_Programs.push_back(program);
        return program;
    }

    // The surface is recorded for Stop whether or not its creation succeeded, so tests that depend
    // on it check kSurfaceCreateFailed. The caller passes the texture id because some tests go on
    // to bind the same texture for reading.
    RenderSurfaceHandle MakeColorTarget(TextureID id, int samples = 1, int format = 0, int side = kSide)
    {
        RenderSurfaceHandle color = m_Gfx->CreateRenderColorSurface(id, side, side, samples, 1, 2, format, 0);
        m_Surfaces.push_back(color);
        return color;
    }

    // Binds a single colour surface. With the default, empty depth handle there is no depth or
    // stencil view, which the clear test relies on.
    void Bind(RenderSurfaceHandle color, RenderSurfaceHandle depth = RenderSurfaceHandle())
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        m_Gfx->SetRenderTargets(setup);
    }

    // Makes the tests independent of triangle winding, which the mirrored projection of the matrix
    // test reverses.
    void SetNoCulling()
    {
        GfxRasterState noCulling;
        noCulling.cullMode = 0;
        m_Gfx->SetRasterState(m_Gfx->CreateRasterState(noCulling));
    }

    // A new colour target over the whole viewport, not culled, each draw
    // added to what is there, through the two programs.
    void DrawAddingIntoANewTarget(GpuProgram* vertex, GpuProgram* pixel)
    {
        Bind(MakeColorTarget(m_Gfx->CreateTextureID()));
        m_Gfx->SetViewport(RectT<int>(0, 0, kSide, kSide));
        SetNoCulling();
        GfxBlendState add;
        // A factor of 1 on both sides, for colour and for alpha, makes the result source plus
        // destination, so the green value in the target counts the instances drawn.
        add.srcBlend = add.dstBlend = add.srcBlendAlpha = add.dstBlendAlpha = 1;
        m_Gfx->SetBlendState(m_Gfx->CreateBlendState(add));
        // Indexed by shader stage: the vertex program goes in slot 1 and the pixel program in slot
        // 2; the strip test uses slot 4 for its hull program.
        GpuProgram* programs[kGfxStageCount] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
        m_Gfx->SetShadersThreadable(programs, nullptr, nullptr);
    }

    // Rows bottom first, as the device's screenshots give them.
    std::vector<uint8_t> Screenshot()
    {
        // Four bytes a pixel, read from the target bound at the time, so a test has to bind the
        // surface it wants to look at first. If the capture fails, the failure is recorded and the
        // zeroed pixels are returned.
        std::vector<uint8_t> pixels(kSide * kSide * 4, 0);
        EXPECT_TRUE(m_Gfx->CaptureScreenshot(0, 0, kSide, kSide, pixels.data()));
        return pixels;
    }

    GfxDeviceD3D11* m_Gfx = nullptr;
    // True only while the texture id map is one that Start created and Stop therefore has to
    // destroy.
    bool m_MadeMap = false;
    // Backing storage for m_Pointers; changing it after SetupArgv would leave those pointers
    // dangling.
    std::vector<std::string> m_Args;
    std::vector<const char*> m_Pointers;
    std::vector<RenderSurfaceHandle> m_Surfaces;
    // Tests assign this list as a whole after creating their buffers. A second assignment in the
    // same test would drop the first buffers from it, and Stop would no longer delete them.
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<GpuProgram*> m_Programs;
};

uint8_t ToByte(float value)
{
    return uint8_t(std::lround(value * 255.0f));
}

// A described scene: two quads of their own colour, the second over the
// first, through the builder's vertex-colour programs into a render texture,
// read back and compared with what the test works out for every pixel.
TEST_F(GfxDeviceD3D11Test, TheDeviceDrawsTwoColouredQuadsIntoARenderTexture)
{
    GpuProgram* vertex = MakeProgram(16, "vertex colour vs", kDxbcVertexColorVertexProgram);
    GpuProgram* pixel = MakeProgram(18, "vertex colour ps", kDxbcVertexColorPixelProgram);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);

    RenderSurfaceHandle target = MakeColorTarget(m_Gfx->CreateTextureID());
    ASSERT_TRUE(target.IsValid());
    // A handle can be valid although the surface behind it could not be made, so the flag is
    // checked as well.
    ASSERT_EQ(target.object->flags & kSurfaceCreateFailed, 0u);
    Bind(target);
    m_Gfx->SetViewport(RectT<int>(0, 0, kSide, kSide));
    const Rgba clear = {0.0f, 0.0f, 0.5f, 1.0f};
    m_Gfx->Clear(1, ColorRGBAf(clear.r, clear.g, clear.b, clear.a), 1.0f, 0);

    SetNoCulling();
    GpuProgram* programs[kGfxStageCount] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
    m_Gfx->SetShadersThreadable(programs, nullptr, nullptr);
    EXPECT_TRUE(m_Gfx->IsShaderActive(kGfxStageVertex));
    // Direct3D 11 matches vertex layouts against the signature of the vertex shader, so the device
    // must have taken one from the program just bound.
    EXPECT_NE(m_Gfx->CurrentInputSignature(), nullptr);

    // Quad edges on pixel boundaries (multiples of 1/32 in clip space).
    struct Quad
    {
        float x0, y0, x1, y1;
        Rgba colour;
    };
    // In pixels the first quad covers columns 0 to 31 over the full height, the second columns 16
    // to 47 of rows 32 to 47. They overlap in columns 16 to 31, where the second must win, so a
    // wrong draw order shows as well as a wrong position.
    const Quad quads[2] = {{-1.0f, -1.0f, 0.0f, 1.0f, {1.0f, 0.25f, 0.0f, 1.0f}},
                           {-0.5f, 0.0f, 0.5f, 0.5f, {0.0f, 0.75f, 0.5f, 1.0f}}};
    // Eight floats a vertex, position then colour. The x loop is outside the y loop, which gives
    // the corner order that the indices below count on.
    std::vector<float> vertices;
    for (const Quad& q : quads)
        for (const float* corner : {&q.x0, &q.x1})
            for (const float* up : {&q.y0, &q.y1})
                vertices.insert(vertices.end(),
                                {*corner, *up, 0.5f, 1.0f, q.colour.r, q.colour.g, q.colour.b, q.colour.a});
    // Corners 0 (x0,y0), 1 (x0,y1), 2 (x1,y0), 3 (x1,y1) of each quad.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    GfxBuffer* vertexBuffer = m_Gfx->CreateVertexBuffer();
    GfxBuffer* indexBuffer = m_Gfx->CreateIndexBuffer();
    // Recorded before the buffers are filled, so they are deleted even if a later assertion ends
    // the test.
    m_Buffers = {vertexBuffer, indexBuffer};
    m_Gfx->UpdateBuffer(vertexBuffer, kGfxBufferUsageStatic, 0, vertices.size() * 4, vertices.data(), 0);
    m_Gfx->UpdateBuffer(indexBuffer, kGfxBufferUsageStatic, 0, sizeof(indices), indices, 0);

    ChannelLayout layout;
    // Channels left at zero have no components and so take no part in the layout.
    std::memset(&layout, 0, sizeof(layout));
    // The second value is the byte offset in the vertex and the last the number of floats:
    // position at bytes 0 to 15, colour at 16 to 31, which makes the stride of 32.
    layout.channels[0] = {0, 0, 0, 4};
    layout.channels[2] = {0, 16, 0, 4};
    VertexDeclaration* declaration = m_Gfx->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);
    VertexStreamSource stream;
    stream.buffer = vertexBuffer;
    stream.stride = 32;
    // The second quad by its base vertex, as quads (already triangles).
    DrawBuffersRange ranges[2];
    ranges[0].topology = kPrimitiveTriangles;
    ranges[0].indexCount = 6;
    ranges[0].vertexCount = 4;
    ranges[1].topology = kPrimitiveQuads;
    ranges[1].indexCount = 6;
    // Added to each index, so the same six indices 0 to 3 read vertices 4 to 7, the second quad.
    ranges[1].baseVertex = 4;
    ranges[1].vertexCount = 4;
    // The counters are cleared here and read after the timer has stopped, so they cover this one
    // DrawBuffers call.
    m_Gfx->ResetFrameStats();
    m_Gfx->StartStatsTimer();
    m_Gfx->DrawBuffers(indexBuffer, &stream, 1, ranges, 2, declaration, ChannelAssigns());
    m_Gfx->StopStatsTimer();
    const GfxDeviceStats::Counters& counters = m_Gfx->GetFrameStats().counters;
    EXPECT_EQ(counters.drawCalls, 2);
    // Two triangles, and 6 / 4 x 2 for the quads range.
    EXPECT_EQ(counters.drawPrimitives, 4);
    // The sum of the two vertexCount values, 4 + 4, not the 12 indices.
    EXPECT_EQ(counters.drawVertices, 8);
    // The two ranges went in with one DrawBuffers call, which counts as one batch and two draw
    // calls.
    EXPECT_EQ(counters.drawBatches, 1);

    const std::vector<uint8_t> pixels = Screenshot();
    // Both loops stop at five bad pixels, so a completely wrong picture does not flood the log
    // with 4096 failures.
    int mismatches = 0;
    for (int row = 0; row < kSide && mismatches < 5; ++row)
        for (int x = 0; x < kSide && mismatches < 5; ++x)
        {
            // Screenshot row 0 is the bottom: clip y grows with the row.
            const float cx = (x + 0.5f) / (kSide / 2) - 1.0f;
            // The centre of the pixel in clip space: row 31 gives -0.015625 and row 32 gives
            // 0.015625. Centres lie half a pixel away from the quads' edges, so the strict
            // comparisons below never meet a tie.
            const float cy = (row + 0.5f) / (kSide / 2) - 1.0f;
            Rgba expected = clear;
            // Goes through the quads in draw order without stopping, so a later quad replaces an
            // earlier one as it does on the target.
            for (const Quad& q : quads)
                if (cx > q.x0 && cx < q.x1 && cy > q.y0 && cy < q.y1)
                    expected = q.colour;
            const uint8_t* p = &pixels[size_t(row * kSide + x) * 4];
            const uint8_t want[4] = {ToByte(expected.r), ToByte(expected.g), ToByte(expected.b), ToByte(expected.a)};
            // A difference of 1 is allowed because a value such as 0.5, which is 127.5 in bytes,
            // may be rounded either way. The first bad channel ends the pixel, so each pixel is
            // reported once.
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(p[c]) - int(want[c])) > 1)
                {
                    ADD_FAILURE() << "pixel (" << x << ", " << row << ") channel " << c << ": " << int(p[c])
                                  << " instead of " << int(want[c]);
                    ++mismatches;
                    break;
                }
        }
}

// The vertex program reads the model-view-projection matrix from its
// constant buffer, which the per-draw set-up fills from the device's world,
// view and projection; the rectangle the test projects itself is what the
// target shows, the inverted projection mirroring it.
TEST_F(GfxDeviceD3D11Test, ThePerDrawMatrixReachesTheVertexProgramThroughItsConstantBuffer)
{
    GpuProgram* vertex = MakeProgram(16, "vertex colour mvp vs", kDxbcVertexColorMvpVertexProgram);
    GpuProgram* pixel = MakeProgram(18, "vertex colour ps", kDxbcVertexColorPixelProgram);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    GpuProgramParameters params;
    // The program reads the first; the others are where the set-up writes
    // them.
    const int buffer = params.AddConstantBuffer("PerDrawCB", 256, 0);
    // The matrices take 64 bytes each, at 0, 64, 128 and 192, and fill the 256-byte buffer
    // exactly.
    params.AddMatrixParam("glstate_matrix_mvp", 0, kShaderParamFloat, 4, 4, buffer, nullptr);
    params.AddMatrixParam("_Object2World", 64, kShaderParamFloat, 4, 4, buffer, nullptr);
    params.AddMatrixParam("_World2Object", 128, kShaderParamFloat, 4, 4, buffer, nullptr);
    params.AddMatrixParam("glstate_matrix_modelview0", 192, kShaderParamFloat, 4, 4, buffer, nullptr);
    params.MakeReady();
    // The name index and the size together identify the buffer on the device; the same pair is
    // used below to find its shadow copy.
    const int nameID = params.GetConstantBuffers()[0].name.index;
    m_Gfx->RegisterConstantBuffer(nameID, 256);

    RenderSurfaceHandle target = MakeColorTarget(m_Gfx->CreateTextureID());
    Bind(target);
    m_Gfx->SetViewport(RectT<int>(0, 0, kSide, kSide));
    SetNoCulling();
    GpuProgram* programs[kGfxStageCount] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
    // Indexed by stage like the programs; the vertex stage alone has parameters here, and so alone
    // has a value stream.
    const GpuProgramParameters* stageParams[kGfxStageCount] = {nullptr, &params, nullptr, nullptr, nullptr, nullptr};
    // The pass's values: no value outside the buffer, none in it (the
    // matrix is the draw's), no textures, no buffers.
    const int32_t values[4] = {-1, -1, 0, -1};
    const uint8_t* streams[kGfxStageCount] = {
        nullptr, reinterpret_cast<const uint8_t*>(values), nullptr, nullptr, nullptr, nullptr};

    // The unit square, magenta.
    std::vector<float> vertices;
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    // Seven floats a vertex: x, y, z and then the colour, which makes the stride of 28. The corner
    // order suits the same index pattern as in the quad test.
    for (const auto& c : corners)
        vertices.insert(vertices.end(), {c[0], c[1], 0.5f, 1.0f, 0.0f, 1.0f, 1.0f});
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    GfxBuffer* vertexBuffer = m_Gfx->CreateVertexBuffer();
    GfxBuffer* indexBuffer = m_Gfx->CreateIndexBuffer();
    m_Buffers = {vertexBuffer, indexBuffer};
    m_Gfx->UpdateBuffer(vertexBuffer, kGfxBufferUsageStatic, 0, vertices.size() * 4, vertices.data(), 0);
    m_Gfx->UpdateBuffer(indexBuffer, kGfxBufferUsageStatic, 0, sizeof(indices), indices, 0);
    ChannelLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    // The position has three floats here; Direct3D supplies 1 for the missing w. The colour
    // therefore starts at byte 12.
    layout.channels[0] = {0, 0, 0, 3};
    layout.channels[2] = {0, 12, 0, 4};
    VertexDeclaration* declaration = m_Gfx->GetVertexDeclaration(layout);
    VertexStreamSource stream;
    stream.buffer = vertexBuffer;
    stream.stride = 28;
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;

    // World: the square half a unit left and a quarter down; view: half a
    // unit right; projection: x halved. Clip x 0 to 0.5 and y -0.25 to 0.75:
    // pixel boundaries.
    Matrix4x4f world = Matrix4x4f::identity, view = Matrix4x4f::identity, projection = Matrix4x4f::identity;
    // Elements 12 and 13 hold the x and y translation, as the matrices are stored column by
    // column.
    world.m_Data[12] = -0.5f;
    world.m_Data[13] = -0.25f;
    view.m_Data[12] = 0.5f;
    projection.m_Data[0] = 0.5f;
    // Both passes draw into the same target, so each clears it first; otherwise the first
    // rectangle would still be there in the second pass.
    for (bool invert : {false, true})
    {
        SCOPED_TRACE(invert);
        m_Gfx->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        m_Gfx->SetInvertProjectionMatrix(invert);
        m_Gfx->SetShadersThreadable(programs, stageParams, streams);
        m_Gfx->SetProjectionMatrix(projection);
        m_Gfx->SetViewMatrix(view);
        m_Gfx->SetWorldMatrix(world);
        // The shadow copy is looked at after this call because the matrices are written to the
        // constant buffer during the draw's set-up.
        m_Gfx->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, ChannelAssigns());
        // World, its inverse and world-view where the parameters put them.
        const int index = m_Gfx->ConstantBuffers().FindIndex(ConstantBuffersD3D11::Key(nameID, 256));
        // A negative index means no buffer is registered under this name and size, and the shadow
        // could not be fetched.
        ASSERT_GE(index, 0);
        const std::vector<uint8_t>& shadow = m_Gfx->ConstantBuffers().GetShadow(index);
        Matrix4x4f inverse = Matrix4x4f::identity, worldView;
        // World is a pure translation, so its inverse is the opposite translation: (-0.5, -0.25)
        // becomes (0.5, 0.25).
        inverse.m_Data[12] = -world.m_Data[12];
        inverse.m_Data[13] = -world.m_Data[13];
        // The x translations cancel, -0.5 + 0.5 = 0, which leaves (0, -0.25). The projection is in
        // none of the three matrices, so the same values are expected with and without inversion.
        // They are exact in binary, which permits the exact comparison below.
        MultiplyMatrices4x4(&view, &world, &worldView);
        for (const auto& [offset, expected] :
             {std::pair<int, const Matrix4x4f*>{64, &world}, {128, &inverse}, {192, &worldView}})
        {
            // Copied out as bytes, since the shadow is a plain byte vector.
            float written[16];
            std::memcpy(written, shadow.data() + offset, 64);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(written[i], expected->m_Data[i]) << offset << " " << i;
        }

        // The rectangle as the test works it out: x and y of the corners
        // through projection x view x world, mirrored when inverted.
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const auto& c : corners)
        {
            // For corner (1, 1) this gives wx = 1 - 0.5 + 0.5 = 1 and wy = 1 - 0.25 = 0.75, so x
            // is 0.5 after the projection. Inverted, the y range -0.25 to 0.75 becomes -0.75 to
            // 0.25, and since the range is not symmetric the mirroring is visible.
            const float wx = c[0] + world.m_Data[12] + view.m_Data[12];
            const float wy = c[1] + world.m_Data[13] + view.m_Data[13];
            const float x = wx * projection.m_Data[0];
            const float y = invert ? -wy : wy;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        const std::vector<uint8_t> pixels = Screenshot();
        int inside = 0, wrong = 0;
        for (int row = 0; row < kSide; ++row)
            for (int x = 0; x < kSide; ++x)
            {
                const float cx = (x + 0.5f) / (kSide / 2) - 1.0f;
                const float cy = (row + 0.5f) / (kSide / 2) - 1.0f;
                const bool in = cx > minX && cx < maxX && cy > minY && cy < maxY;
                inside += in ? 1 : 0;
                const uint8_t* p = &pixels[size_t(row * kSide + x) * 4];
                // Channels are compared exactly, because 0 and 1 convert to bytes without
                // rounding.
                const uint8_t want[3] = {uint8_t(in ? 255 : 0), 0, uint8_t(in ? 255 : 0)};
                if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2])
                    ++wrong;
            }
        // Clip width 0.5 is 16 columns and clip height 1 is 32 rows, inverted or not. The check
        // also guards the test itself: if the expected rectangle were empty, a blank target would
        // pass.
        EXPECT_EQ(inside, 16 * 32);
        EXPECT_EQ(wrong, 0);
    }
}

// Draws without vertex buffers: a full-screen triangle from the vertex id,
// its constant quarter green added once per instance.
TEST_F(GfxDeviceD3D11Test, DrawsWithoutGeometryDrawEveryInstance)
{
    GpuProgram* vertex = MakeProgram(16, "full screen vs", kDxbcFullScreenVertexIdProgram);
    GpuProgram* pixel = MakeProgram(18, "quarter green ps", R"(ps_5_0
input SV_Position 0 v0 xyzw
output SV_Target 0 o0 xyzw
dcl_output o0.xyzw
mov o0.xyzw, l(0.0, 0.25, 0.0, 0.25)
ret
)");
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    DrawAddingIntoANewTarget(vertex, pixel);
    // An instance count of 0 is expected to draw once, like 1. Three instances add up to 0.75,
    // which is 191 as a byte; summed in an 8-bit target they may come to 3 x 64 = 192, hence the
    // tolerance of 1.
    const struct
    {
        int instances;
        int green;
    } cases[] = {{0, 64}, {1, 64}, {2, 128}, {3, 191}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.instances);
        // Cleared for each case, since the additive draws would otherwise pile up from one case to
        // the next.
        m_Gfx->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        m_Gfx->DrawNullGeometry(kPrimitiveTriangles, 3, c.instances);
        // Three pixels are sampled: the first, the start of row 32 and the last. The offsets are
        // multiples of 4, so adding 1 gives the green channel.
        const std::vector<uint8_t> pixels = Screenshot();
        for (size_t at : {size_t(0), pixels.size() / 2, pixels.size() - 4})
            EXPECT_NEAR(int(pixels[at + 1]), c.green, 1) << at / 4;
    }
}

// While a hull program is bound, strips have no patch list: their draws are
// skipped without a message; without one the same draw is made.
TEST_F(GfxDeviceD3D11Test, StripsAreSkippedWhileAHullProgramIsBound)
{
    GpuProgram* vertex = MakeProgram(16, "vertex colour vs", kDxbcVertexColorVertexProgram);
    GpuProgram* pixel = MakeProgram(18, "vertex colour ps", kDxbcVertexColorPixelProgram);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    // A hull program whose shader could not be made still counts as bound.
    const uint8_t notBytecode[16] = {1, 0, 0, 0, 0, 'n', 'o', 't', ' ', 'D', 'X', 'B', 'C'};
    CreateGpuProgramOutput output;
    // Covers the whole array: the five leading bytes, text that is no DXBC container, and trailing
    // zeros.
    output.sourceLength = sizeof(notBytecode);
    ::testing::internal::CaptureStdout();
    GpuProgram* hull =
        m_Gfx->CreateGpuProgram(kShaderGpuProgramDX11HullSM50, reinterpret_cast<const char*>(notBytecode), output);
    ::testing::internal::GetCapturedStdout();
    // The device returns a program object even though the bytes hold no shader, and the test
    // depends on that.
    ASSERT_NE(hull, nullptr);
    // Added by hand, because this program did not go through MakeProgram.
    m_Programs.push_back(hull);

    Bind(MakeColorTarget(m_Gfx->CreateTextureID()));
    m_Gfx->SetViewport(RectT<int>(0, 0, kSide, kSide));
    SetNoCulling();
    // The whole target as a strip of four white vertices.
    std::vector<float> vertices;
    // With x outside and y inside the vertices run bottom left, top left, bottom right, top right,
    // which is the order a strip needs to cover the target with two triangles.
    for (float x : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
            vertices.insert(vertices.end(), {x, y, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    GfxBuffer* vertexBuffer = m_Gfx->CreateVertexBuffer();
    m_Buffers = {vertexBuffer};
    m_Gfx->UpdateBuffer(vertexBuffer, kGfxBufferUsageStatic, 0, vertices.size() * 4, vertices.data(), 0);
    ChannelLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[0] = {0, 0, 0, 4};
    layout.channels[2] = {0, 16, 0, 4};
    VertexDeclaration* declaration = m_Gfx->GetVertexDeclaration(layout);
    VertexStreamSource stream;
    stream.buffer = vertexBuffer;
    stream.stride = 32;
    // The last case repeats the first without the hull program. It proves that the draw itself
    // works, so the black target of the first case can only come from the skipping.
    const struct
    {
        GfxPrimitiveType topology;
        bool hullBound;
        int drawCalls;
        uint8_t red;
    } cases[] = {
        {kPrimitiveTriangleStrip, true, 0, 0},
        {kPrimitiveLineStrip, true, 0, 0},
        {kPrimitiveTriangleStrip, false, 1, 255},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.topology << " " << c.hullBound);
        GpuProgram* programs[kGfxStageCount] = {nullptr, vertex, pixel, nullptr, c.hullBound ? hull : nullptr, nullptr};
        m_Gfx->SetShadersThreadable(programs, nullptr, nullptr);
        // Confirms that the hull stage follows the program array in both directions: bound in the
        // first two cases and cleared in the third.
        EXPECT_EQ(m_Gfx->IsShaderActive(kGfxStageHull), c.hullBound);
        m_Gfx->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        DrawBuffersRange range;
        range.topology = c.topology;
        range.vertexCount = 4;
        m_Gfx->ResetFrameStats();
        m_Gfx->StartStatsTimer();
        ::testing::internal::CaptureStdout();
        // There is no index buffer, so the range is drawn by its vertexCount. The output is
        // captured around this call alone, so a message from the set-up cannot fail the check that
        // skipping is silent.
        m_Gfx->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, ChannelAssigns());
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        m_Gfx->StopStatsTimer();
        EXPECT_EQ(m_Gfx->GetFrameStats().counters.drawCalls, c.drawCalls);
        // A skipped draw must not count as a batch either, so the one expected number serves both
        // counters.
        EXPECT_EQ(m_Gfx->GetFrameStats().counters.drawBatches, c.drawCalls);
        const std::vector<uint8_t> pixels = Screenshot();
        // The red channel of the first pixel in row 32, which the strip covers when it is drawn.
        EXPECT_EQ(pixels[pixels.size() / 2], c.red);
    }
}

// The first argument of Clear is a mask: 1 for colour, 2 for depth, 4 for stencil. The target is
// first made red, and the later clears carry green, so if either touched the colour it would show.
TEST_F(GfxDeviceD3D11Test, ClearsTouchOnlyWhatIsBoundAndAsked)
{
    RenderSurfaceHandle target = MakeColorTarget(m_Gfx->CreateTextureID());
    Bind(target);
    m_Gfx->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // Stencil alone without a depth view: nothing is cleared.
    m_Gfx->Clear(4, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 7);
    // Depth alone does not touch the colour either.
    m_Gfx->Clear(2, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    std::vector<uint8_t> pixels = Screenshot();
    // Compares every pixel but stops at the first wrong one, whose index is printed.
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ(std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 4),
                  (std::vector<uint8_t>{255, 0, 0, 255}))
            << i / 4;
}

// A resolve copies or resolves between colour surfaces of one type, format
// and size; any other pair is refused with the first reason and leaves the
// destination as it was.
TEST_F(GfxDeviceD3D11Test, ResolvesRefuseMismatchedSurfacesAndLeaveTheDestination)
{
    // The rows describe the source; the destination is always a single-sampled, format 0 colour
    // surface of side kSide. A source is red and the destination green beforehand, so the colour
    // found afterwards tells whether the resolve took place.
    const struct
    {
        int samples, format, side;
        bool depth;
        const char* message; // null: resolved
    } cases[] = {
        {4, 0, kSide, false, nullptr},
        {1, 0, kSide, false, nullptr},
        {4, 2, kSide, false, "RenderTexture: Resolving surfaces of different formats."},
        {1, 0, kSide / 2, false, "RenderTexture: Resolving surfaces of different sizes."},
        {1, 0, kSide, true, "RenderTexture: Resolving non-color surfaces."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message != nullptr ? c.message : "resolved");
        RenderSurfaceHandle source;
        // Depth surfaces do not come from MakeColorTarget, so this one is recorded for Stop by
        // hand. It is not cleared, as its contents must never reach the destination.
        if (c.depth)
        {
            source = m_Gfx->CreateRenderDepthSurface(m_Gfx->CreateTextureID(), c.side, c.side, 1, 2, 2, 0);
            m_Surfaces.push_back(source);
        }
        else
        {
            source = MakeColorTarget(m_Gfx->CreateTextureID(), c.samples, c.format, c.side);
            Bind(source);
            m_Gfx->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        }
        // Without this, a source that could not be created might be refused for that reason and
        // hide what the case is about.
        ASSERT_EQ(source.object->flags & kSurfaceCreateFailed, 0u);
        if (!c.depth)
        {
            // The multisampled sources are resolved, not copied.
            D3D11_TEXTURE2D_DESC desc;
            reinterpret_cast<ID3D11Texture2D*>(static_cast<RenderColorSurfaceD3D11*>(source.object)->m_Texture)
                ->GetDesc(&desc);
            EXPECT_EQ(int(desc.SampleDesc.Count), c.samples);
        }
        RenderSurfaceHandle destination = MakeColorTarget(m_Gfx->CreateTextureID());
        Bind(destination);
        m_Gfx->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
        // Moves the binding away, so neither surface is the current render target while the
        // resolve runs.
        Bind(m_Gfx->GetBackBufferColorSurface(), m_Gfx->GetBackBufferDepthSurface());
        ::testing::internal::CaptureStdout();
        m_Gfx->ResolveColorSurface(source, destination);
        const std::string console = ::testing::internal::GetCapturedStdout();
        // Refusals must print their exact reason; a successful resolve must print nothing that
        // begins with the common prefix.
        if (c.message != nullptr)
            EXPECT_NE(console.find(c.message), std::string::npos) << console;
        else
            EXPECT_EQ(console.find("RenderTexture:"), std::string::npos) << console;
        Bind(destination);
        const std::vector<uint8_t> pixels = Screenshot();
        const std::vector<uint8_t> expected =
            c.message != nullptr ? std::vector<uint8_t>{0, 255, 0, 255} : std::vector<uint8_t>{255, 0, 0, 255};
        // The first and the last pixel are opposite corners, so a resolve that reached just part
        // of the destination is noticed.
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), expected);
        EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()), expected);
    }
}

// Viewports and scissor rectangles are mirrored inside a window buffer of
// height 600 and kept elsewhere; the getters answer them as given.
TEST_F(GfxDeviceD3D11Test, ViewportAndScissorAreMirroredOnTheWindowBufferOnly)
{
    ActiveRenderTargetsD3D11& targets = m_Gfx->Targets();
    // The tests have no swap chain, so the window buffer is given a size here; its height is what
    // the mirroring is calculated from.
    targets.SetBackBufferPlaceholderSize(800, 600);
    // On the window buffer the applied y is 600 - y - height: 600 - 0 - 100 = 500, 600 - 500 - 100
    // = 0, 600 - 20 - 40 = 540. On a texture it is the y that was given.
    const struct
    {
        bool windowBuffer;
        RectT<int> rect;
        int appliedY;
    } cases[] = {
        {true, RectT<int>(0, 0, 800, 100), 500}, {true, RectT<int>(0, 500, 800, 100), 0},
        {true, RectT<int>(10, 20, 30, 40), 540}, {false, RectT<int>(0, 0, 32, 16), 0},
        {false, RectT<int>(4, 8, 16, 16), 8},
    };
    RenderSurfaceHandle texture = MakeColorTarget(m_Gfx->CreateTextureID());
    // The expected positions are read from the context itself, because the device's getters return
    // the values before mirroring.
    ID3D11DeviceContext* context = GetD3D11Context();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.windowBuffer << " " << c.rect.y);
        // The target is bound before the rectangles are set, since the kind of target decides
        // whether they are mirrored.
        if (c.windowBuffer)
            Bind(m_Gfx->GetBackBufferColorSurface(), m_Gfx->GetBackBufferDepthSurface());
        else
            Bind(texture);
        m_Gfx->SetViewport(c.rect);
        EXPECT_EQ(m_Gfx->GetViewport().y, c.rect.y);
        UINT count = 1;
        D3D11_VIEWPORT viewport = {};
        context->RSGetViewports(&count, &viewport);
        EXPECT_EQ(viewport.TopLeftX, float(c.rect.x));
        EXPECT_EQ(viewport.TopLeftY, float(c.appliedY));
        EXPECT_EQ(viewport.Width, float(c.rect.width));
        EXPECT_EQ(viewport.Height, float(c.rect.height));
        EXPECT_EQ(viewport.MaxDepth, 1.0f);

        m_Gfx->SetScissorRect(c.rect);
        EXPECT_TRUE(m_Gfx->IsScissorEnabled());
        EXPECT_EQ(m_Gfx->GetScissorRect().y, c.rect.y);
        D3D11_RECT scissor = {};
        // The viewport query wrote its own result into count, so the capacity is set again before
        // the next query.
        count = 1;
        context->RSGetScissorRects(&count, &scissor);
        EXPECT_EQ(scissor.left, c.rect.x);
        EXPECT_EQ(scissor.top, c.appliedY);
        // D3D11_RECT holds edges, not a size. The rectangle (10, 20, 30, 40) on the window buffer
        // becomes left 10, top 540, right 40, bottom 580.
        EXPECT_EQ(scissor.right, c.rect.x + c.rect.width);
        EXPECT_EQ(scissor.bottom, c.appliedY + c.rect.height);
        m_Gfx->DisableScissor();
        EXPECT_FALSE(m_Gfx->IsScissorEnabled());
    }
}

// A red 2 x 2 texture (format 4, RGBA32).
void UploadRed(GfxDevice& device, TextureID id)
{
    const uint8_t texels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    device.UploadTexture2D(id, 2, texels, sizeof(texels), 2, 2, 4, 1, 0, 0, 0);
}

// Asks the context which view a pixel shader slot really holds, past the device's own cache. The
// getter adds a reference, which is released at once so the leak check in TearDown still passes;
// callers just compare the pointer with null and must not keep it.
ID3D11ShaderResourceView* PixelView(int slot)
{
    ID3D11ShaderResourceView* view = nullptr;
    GetD3D11Context()->PSGetShaderResources(UINT(slot), 1, &view);
    if (view != nullptr)
        view->Release();
    return view;
}

TEST_F(GfxDeviceD3D11Test, TextureBindingsAreCachedAndLeaveEveryStageBeforeTheTextureChanges)
{
    const TextureID id = m_Gfx->CreateTextureID();
    UploadRed(*m_Gfx, id);
    // Texture slot, sampler slot and texture id. A sampler slot of -1, used further down, means
    // the binding has no sampler.
    const GfxTextureBinding withSampler = {3, 3, id};
    m_Gfx->SetTextures(kGfxStageFragment, 1, &withSampler);
    EXPECT_EQ(m_Gfx->CachedTexture(kGfxStageFragment, 3), int32_t(id));
    EXPECT_EQ(m_Gfx->CachedSampler(kGfxStageFragment, 3), int32_t(id));
    ASSERT_NE(PixelView(3), nullptr);

    // Taken off behind the device's back: the same binding again is known
    // and not made again, one without a sampler always goes to the store.
    ID3D11ShaderResourceView* none = nullptr;
    // Goes straight to the context, so the device's cache still lists the texture. The slot then
    // tells whether the device made the next binding or took it for already made.
    GetD3D11Context()->PSSetShaderResources(3, 1, &none);
    m_Gfx->SetTextures(kGfxStageFragment, 1, &withSampler);
    EXPECT_EQ(PixelView(3), nullptr);
    const GfxTextureBinding withoutSampler = {3, -1, id};
    m_Gfx->SetTextures(kGfxStageFragment, 1, &withoutSampler);
    EXPECT_NE(PixelView(3), nullptr);

    // An upload into the bound texture binds null at its slot first.
    UploadRed(*m_Gfx, id);
    EXPECT_EQ(PixelView(3), nullptr);
    EXPECT_EQ(m_Gfx->CachedTexture(kGfxStageFragment, 3), -1);
    EXPECT_EQ(m_Gfx->CachedSampler(kGfxStageFragment, 3), -1);

    // The texture being rendered into reads nothing at the slot, not what
    // was bound there before.
    const TextureID targetID = m_Gfx->CreateTextureID();
    Bind(MakeColorTarget(targetID));
    UploadRed(*m_Gfx, id);
    m_Gfx->SetTextures(kGfxStageFragment, 1, &withSampler);
    // Makes sure that a view is in the slot again; the null expected after binding the target
    // would otherwise prove nothing.
    ASSERT_NE(PixelView(3), nullptr);
    const GfxTextureBinding target = {3, 3, targetID};
    m_Gfx->SetTextures(kGfxStageFragment, 1, &target);
    EXPECT_EQ(PixelView(3), nullptr);
    EXPECT_EQ(m_Gfx->CachedTexture(kGfxStageFragment, 3), -1);

    // Invalidation forgets every binding.
    m_Gfx->SetTextures(kGfxStageVertex, 1, &withSampler);
    EXPECT_EQ(m_Gfx->CachedTexture(kGfxStageVertex, 3), int32_t(id));
    m_Gfx->InvalidateState();
    EXPECT_EQ(m_Gfx->CachedTexture(kGfxStageVertex, 3), -1);
    // A texture uploaded by a test is in none of the fixture's lists, so the test deletes it
    // itself.
    m_Gfx->DeleteTexture(id);
}

TEST_F(GfxDeviceD3D11Test, ARemovedDeviceLeavesTheStateInvalidForGood)
{
    EXPECT_TRUE(m_Gfx->IsValidState());
    // A failure that is no removal leaves the device valid.
    EXPECT_FALSE(m_Gfx->NoteDeviceResult(int32_t(0x80004005u)));
    EXPECT_TRUE(m_Gfx->IsValidState());
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(m_Gfx->NoteDeviceResult(int32_t(0x887A0005u)));
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("0x887A0005"), std::string::npos) << console;
    EXPECT_FALSE(m_Gfx->IsValidState());
    EXPECT_FALSE(m_Gfx->HandleInvalidState());
    // A later success is reported as such, but it neither makes the state valid again nor replaces
    // the recorded removal reason.
    EXPECT_TRUE(m_Gfx->NoteDeviceResult(0));
    EXPECT_FALSE(m_Gfx->IsValidState());
    EXPECT_EQ(m_Gfx->GetRemovalReason(), int32_t(0x887A0005u));
}

TEST_F(GfxDeviceD3D11Test, TheForcedGpuCountIsClampedAndNoPresentWithoutASwapChainMovesTheGpu)
{
    // The accepted range is 1 to 4: 9 is lowered to 4 and 0 raised to 1. An option without its
    // number, like no option at all, gives 1.
    const struct
    {
        std::vector<std::string> args;
        int count;
    } cases[] = {
        {{}, 1},
        {{"-force-multigpu", "3"}, 3},
        {{"-force-multigpu", "9"}, 4},
        {{"-force-multigpu", "0"}, 1},
        {{"-force-multigpu"}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        // Builds a new device for each case, so that the arguments are in place before it is
        // created.
        Start(c.args);
        // Start may have skipped or failed, and that returned only from Start; the test has to
        // stop here itself.
        if (m_Gfx == nullptr)
            return;
        EXPECT_EQ(m_Gfx->GetActiveGPUCount(), c.count);
        // Without a swap chain nothing is presented and the GPU stays (the
        // on-screen swap-chain tests see it cycle).
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(m_Gfx->GetCurrentGPUIndex(), 0);
            m_Gfx->PresentBuffers();
        }
    }
}

// Half-precision bits as a float (normal values and zero are enough here).
float HalfToFloat(uint16_t h)
{
    // Splits off the five exponent bits and ten mantissa bits. For 0x3C00 the exponent is 15 and
    // the mantissa 0, which gives 1.0; an exponent of 0 takes the other branch, where a zero
    // mantissa gives 0.
    const int exponent = (h >> 10) & 31, mantissa = h & 1023;
    const float magnitude =
        exponent == 0 ? std::ldexp(float(mantissa), -24) : std::ldexp(1.0f + float(mantissa) / 1024.0f, exponent - 15);
    return (h & 0x8000) ? -magnitude : magnitude;
}

// Bytes of a Direct3D buffer, through a staging copy.
template <typename T> std::vector<T> ReadBuffer(D3D11Object* object, size_t count)
{
    // The object remains the caller's and is not released here.
    ID3D11Buffer* buffer = reinterpret_cast<ID3D11Buffer*>(object);
    D3D11_BUFFER_DESC desc = {};
    // The copy below has no box and so takes the whole source, which means that count elements
    // must come to exactly the size of the source buffer.
    desc.ByteWidth = UINT(count * sizeof(T));
    // The CPU cannot map an ordinary GPU buffer for reading, so the bytes go through a buffer it
    // may read.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Buffer* staging = nullptr;
    std::vector<T> values(count);
    // An empty vector reports failure, so callers compare the size before they look at values.
    if (buffer == nullptr || FAILED(GetD3D11Device()->CreateBuffer(&desc, nullptr, &staging)) || staging == nullptr)
        return {};
    GetD3D11Context()->CopySubresourceRegion(staging, 0, 0, 0, 0, buffer, 0, nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // With no flags the call waits until the GPU has finished the copy. If it fails, the values
    // stay zero.
    if (SUCCEEDED(GetD3D11Context()->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)))
    {
        std::memcpy(values.data(), mapped.pData, count * sizeof(T));
        GetD3D11Context()->Unmap(staging, 0);
    }
    staging->Release();
    return values;
}

// A compute program through the device's compute operations: the output
// buffer read back holds input x scale + offset + the thread index, which
// the test works out; then the program's output, copied by hand into an
// arguments buffer, says how many instances an indirect draw makes.
TEST_F(GfxDeviceD3D11Test, ComputeProgramsRunThroughTheDeviceAndTheirBuffersFeedIndirectDraws)
{
    std::vector<uint8_t> code;
    std::string error;
    ASSERT_TRUE(AssembleDxbc("scale offset", kDxbcScaleOffsetComputeProgram, &code, &error)) << error;
    ComputeProgramHandle program = m_Gfx->CreateComputeProgram(code.data(), code.size());
    ASSERT_TRUE(program.IsValid());
    const ComputeBufferID input = m_Gfx->CreateComputeBufferID(), output = m_Gfx->CreateComputeBufferID();
    // Eight elements of four bytes, one float each, which matches the vectors used below.
    m_Gfx->CreateComputeBuffer(input, 8, 4, 0);
    m_Gfx->CreateComputeBuffer(output, 8, 4, 0);
    std::vector<float> inputs(8);
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = 0.75f * float(i) - 2.0f;
    m_Gfx->SetComputeBufferData(input, inputs.data(), inputs.size() * 4);
    const uint32_t size = 16, offset = 0;
    const int bindPoint = 0;
    ComputeConstantBufferID constants = 0;
    m_Gfx->CreateComputeConstantBuffers(1, &size, &constants);
    ASSERT_NE(constants, 0u);
    const float scaleOffset[4] = {3.0f, -1.5f, 0.0f, 0.0f};
    // The call takes arrays, here with one entry each: one buffer of 16 bytes, its data at offset
    // 0, bound at point 0.
    m_Gfx->UpdateComputeConstantBuffers(1, &constants, 1, sizeof(scaleOffset),
                                        reinterpret_cast<const uint8_t*>(scaleOffset), &size, &offset, &bindPoint);
    const ComputeBufferResource in{input, 0, -1, -1};
    const ComputeBufferResource out{output, 0, -1, -1};
    m_Gfx->UpdateComputeResources(0, nullptr, 0, nullptr, 1, &in, 1, &out);
    // Two thread groups have to fill the eight elements; the read-back looks at each of them.
    m_Gfx->DispatchComputeProgram(program, 2, 1, 1);
    // Starts from -100, so an element that was never read back stands out.
    std::vector<float> got(8, -100.0f);
    m_Gfx->GetComputeBufferData(output, got.data(), got.size() * 4);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], float(i) * 3.0f + inputs[i] - 1.5f) << i;
    // The buffer's record is the texture store's, as the stage binding and
    // indirect draws find it.
    ASSERT_NE(m_Gfx->Store().FindComputeBuffer(output), nullptr);

    // Two argument sets (3 vertices x 1 instance, 3 vertices x 3 instances)
    // in one buffer; each draw adds a quarter green per instance.
    GpuProgram* vertex = MakeProgram(16, "full screen vs", kDxbcFullScreenVertexIdProgram);
    GpuProgram* pixel = MakeProgram(18, "quarter green ps", R"(ps_5_0
input SV_Position 0 v0 xyzw
output SV_Target 0 o0 xyzw
dcl_output o0.xyzw
mov o0.xyzw, l(0.0, 0.25, 0.0, 0.25)
ret
)");
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    const ComputeBufferID arguments = m_Gfx->CreateComputeBufferID();
    m_Gfx->CreateComputeBuffer(arguments, 8, 4, 0x100);
    // Each set is four integers in the order Direct3D defines for indirect draws: vertex count,
    // instance count, first vertex, first instance. A set takes 16 bytes, so the second begins at
    // offset 16.
    const uint32_t sets[8] = {3, 1, 0, 0, 3, 3, 0, 0};
    m_Gfx->SetComputeBufferData(arguments, sets, sizeof(sets));
    DrawAddingIntoANewTarget(vertex, pixel);
    // One and three instances give 64 and 191, as in the instancing test. The last case names a
    // buffer that was never created; nothing may be drawn, so the green stays 0.
    const struct
    {
        ComputeBufferID buffer;
        uint32_t offset;
        int green;
    } cases[] = {{arguments, 0, 64}, {arguments, 16, 191}, {ComputeBufferID(12345), 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        m_Gfx->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        m_Gfx->DrawNullGeometryIndirect(kPrimitiveTriangles, c.buffer, c.offset);
        const std::vector<uint8_t> pixels = Screenshot();
        for (size_t at : {size_t(0), pixels.size() / 2, pixels.size() - 4})
            EXPECT_NEAR(int(pixels[at + 1]), c.green, 1) << at / 4;
    }
    // Compute objects are not in the fixture's lists, so the test destroys them while the device
    // still exists.
    m_Gfx->DestroyComputeConstantBuffers(1, &constants);
    for (ComputeBufferID id : {input, output, arguments})
        m_Gfx->DestroyComputeBuffer(id);
    EXPECT_EQ(m_Gfx->Compute().GetComputeBufferCount(), 0u);
    m_Gfx->DestroyComputeProgram(program);
}

// A skinned mesh (positions and normals, two bones a vertex) through the
// device's skinning operations into a stream-output buffer, against the
// weighted bone transforms the test applies itself; a level-9.3 device
// makes no skinning at all.
TEST_F(GfxDeviceD3D11Test, SkinnedMeshesAreSkinnedOnTheGpuThroughTheDevice)
{
    ASSERT_NE(m_Gfx->Skinning(), nullptr);
    std::vector<Matrix4x4f> pose(3);
    // A row is the scale followed by the x, y and z translation. The first bone is the identity.
    const float moves[3][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {2.0f, 1.0f, -2.0f, 0.5f}, {0.5f, -3.0f, 4.0f, 1.0f}};
    for (int b = 0; b < 3; ++b)
    {
        Matrix4x4f& m = pose[size_t(b)];
        m = Matrix4x4f::identity;
        // Scale, a quarter turn about z for the last bone, a translation.
        const float sc = moves[b][0];
        // The last bone has scale 0.5 and turns (x, y) into (-0.5y, 0.5x) before its translation,
        // which would show up swapped rows and columns.
        m.Get(0, 0) = b == 2 ? 0.0f : sc;
        m.Get(0, 1) = b == 2 ? -sc : 0.0f;
        m.Get(1, 0) = b == 2 ? sc : 0.0f;
        m.Get(1, 1) = b == 2 ? 0.0f : sc;
        m.Get(2, 2) = sc;
        m.Get(0, 3) = moves[b][1];
        m.Get(1, 3) = moves[b][2];
        m.Get(2, 3) = moves[b][3];
    }
    const int vertexCount = 5;
    std::vector<float> source;
    std::vector<uint8_t> skin;
    std::vector<double> expected;
    for (int v = 0; v < vertexCount; ++v)
    {
        const float position[3] = {float(v), 1.0f - v, 0.5f * v};
        const float normal[3] = {0.0f, 1.0f, 0.25f * v};
        source.insert(source.end(), position, position + 3);
        source.insert(source.end(), normal, normal + 3);
        // The weights add up to 1, so positions are a true average of the two bones' results.
        const float weights[2] = {0.75f, 0.25f};
        // Neighbouring bones with wrap-around: vertex 2 uses bones 2 and 0. Five vertices thus use
        // each of the three bones.
        const int bones[2] = {v % 3, (v + 1) % 3};
        // A vertex takes 16 bytes in the skin buffer: two float weights, then two integer bone
        // indices.
        skin.insert(skin.end(), reinterpret_cast<const uint8_t*>(weights),
                    reinterpret_cast<const uint8_t*>(weights) + 8);
        skin.insert(skin.end(), reinterpret_cast<const uint8_t*>(bones), reinterpret_cast<const uint8_t*>(bones) + 8);
        // Positions come first with w = 1, then normals with w = 0, which keeps the translation
        // out of them. For vertex 0, position (0, 1, 0) becomes 0.75 x (0, 1, 0) + 0.25 x (1, 0,
        // 0.5) = (0.25, 0.75, 0.125), and normal (0, 1, 0) becomes (0, 1.25, 0), not normalised.
        for (int w : {1, 0})
        {
            const float* in = w ? position : normal;
            for (int r = 0; r < 3; ++r)
            {
                double sum = 0.0;
                for (int i = 0; i < 2; ++i)
                {
                    const Matrix4x4f& m = pose[size_t(bones[i])];
                    sum += weights[i] * (double(m.Get(r, 0)) * in[0] + double(m.Get(r, 1)) * in[1] +
                                         double(m.Get(r, 2)) * in[2] + double(m.Get(r, 3)) * w);
                }
                expected.push_back(sum);
            }
        }
    }
    GfxBuffer* from = m_Gfx->CreateVertexBuffer();
    GfxBuffer* weights = m_Gfx->CreateVertexBuffer();
    GfxBuffer* to = m_Gfx->CreateVertexBuffer();
    m_Buffers = {from, weights, to};
    m_Gfx->UpdateBuffer(from, kGfxBufferUsageStatic, 0, source.size() * 4, source.data(), 0);
    m_Gfx->UpdateBuffer(weights, kGfxBufferUsageStatic, 0, skin.size(), skin.data(), 0);
    // Created without data, as the skinning writes it. The size counts four bytes a value because
    // the GPU writes floats, though the expected values are kept as doubles: 5 vertices x 6 values
    // x 4 = 120 bytes.
    m_Gfx->UpdateBuffer(to, 3, 0, expected.size() * 4, nullptr, 0);
    GpuSkinningInfo* info = m_Gfx->CreateGpuSkinningInfo();
    ASSERT_NE(info, nullptr);
    m_Gfx->UpdateSkinPoseBuffer(info, pose.data(), int(pose.size()));
    // 24 is the source stride, six floats for position and normal; the pose has to be uploaded
    // before this call, which reads it.
    m_Gfx->SkinOnGPU(from, 24, weights, info, to, vertexCount, 2, 3, true);
    const std::vector<float> got = ReadBuffer<float>(static_cast<GfxBufferD3D11*>(to)->GetBuffer(), expected.size());
    // ReadBuffer returns an empty vector on failure, so this has to hold before the values are
    // indexed.
    ASSERT_EQ(got.size(), expected.size());
    // The tolerance grows with the value, because the GPU computes in single precision.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-4 * (1.0 + std::fabs(expected[i]))) << i;
    // The info belongs to the current device and the fixture does not track it, so it goes before
    // Start replaces that device.
    m_Gfx->DeleteGpuSkinningInfo(info);

    Start({"-force-feature-level-9-3"});
    if (m_Gfx == nullptr)
        return;
    // Confirms that the argument took effect; otherwise the two null checks would not be about the
    // lower feature level.
    ASSERT_EQ(GetGraphicsCaps().d3d11FeatureLevel, 2);
    EXPECT_EQ(m_Gfx->Skinning(), nullptr);
    EXPECT_EQ(m_Gfx->CreateGpuSkinningInfo(), nullptr);
}

// A grab from an RGBA8 target into a half-float render texture: the pixel
// sizes differ, so the internal blit draws the rectangle (rows counted from
// the bottom) over the whole destination, and the device's scissor and
// targets are as before afterwards.
TEST_F(GfxDeviceD3D11Test, AGrabIntoAHalfFloatTextureIsDrawnWithTheBlit)
{
    GpuProgram* vertex = MakeProgram(16, "vertex colour vs", kDxbcVertexColorVertexProgram);
    GpuProgram* pixel = MakeProgram(18, "vertex colour ps", kDxbcVertexColorPixelProgram);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    RenderSurfaceHandle source = MakeColorTarget(m_Gfx->CreateTextureID());
    Bind(source);
    m_Gfx->SetViewport(RectT<int>(0, 0, kSide, kSide));
    m_Gfx->Clear(1, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    SetNoCulling();
    GpuProgram* programs[kGfxStageCount] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
    m_Gfx->SetShadersThreadable(programs, nullptr, nullptr);
    // The bottom-left quarter red (clip -1..0 both ways).
    const float quad[4][8] = {{-1, -1, 0.5f, 1, 1, 0, 0, 1},
                              {-1, 0, 0.5f, 1, 1, 0, 0, 1},
                              {0, -1, 0.5f, 1, 1, 0, 0, 1},
                              {0, 0, 0.5f, 1, 1, 0, 0, 1}};
    GfxBuffer* vertices = m_Gfx->CreateVertexBuffer();
    m_Buffers = {vertices};
    m_Gfx->UpdateBuffer(vertices, kGfxBufferUsageStatic, 0, sizeof(quad), quad, 0);
    ChannelLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[0] = {0, 0, 0, 4};
    layout.channels[2] = {0, 16, 0, 4};
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 32;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangleStrip;
    range.vertexCount = 4;
    m_Gfx->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Gfx->GetVertexDeclaration(layout), ChannelAssigns());

    // The destination: 32 x 32 half floats (render-texture format 2).
    const TextureID grabbedID = m_Gfx->CreateTextureID();
    // One sample, format 2, side 32: as large as the grabbed rectangle, so source and destination
    // pixels correspond one to one.
    RenderSurfaceHandle grabbed = MakeColorTarget(grabbedID, 1, 2, 32);
    ASSERT_EQ(grabbed.object->flags & kSurfaceCreateFailed, 0u);
    // Deliberately smaller than the destination. If the blit obeyed this scissor, most of the
    // grabbed texture would stay unwritten and the comparison below would fail.
    m_Gfx->SetScissorRect(RectT<int>(1, 2, 3, 4));
    m_Gfx->ResetFrameStats();
    // Columns 16 to 48 of the bottom 32 rows: the left half red, the right
    // half blue.
    m_Gfx->GrabIntoRenderTexture(grabbed, RenderSurfaceHandle(), 16, 0, 32, 32);
    EXPECT_EQ(m_Gfx->GetFrameStats().counters.screenGrabs, 1);
    EXPECT_TRUE(m_Gfx->IsScissorEnabled());
    EXPECT_EQ(m_Gfx->GetScissorRect(), RectT<int>(1, 2, 3, 4));
    // The source must be bound again after the blit, which had to draw into the destination.
    EXPECT_EQ(m_Gfx->GetActiveRenderColorSurface(0).object, source.object);
    m_Gfx->DisableScissor();

    Bind(grabbed);
    std::vector<uint16_t> halves(32 * 32 * 4, 0);
    // Four half floats make 8 bytes a pixel, so a row is 32 * 8 = 256 bytes. The image writes into
    // halves and does not own it, so the vector has to outlive it.
    ImageReference image(32, 32, 32 * 8, kTexFormatRGBAHalf, halves.data());
    ASSERT_TRUE(m_Gfx->ReadbackImage(image, 0, 0, 32, 32, 0, 0));
    int wrong = 0;
    for (int row = 0; row < 32; ++row)
        for (int x = 0; x < 32; ++x)
        {
            // Column x of the result is column x + 16 of the source, where red ends at column 32;
            // hence red for x below 16 and blue from there on.
            const float want[4] = {x < 16 ? 1.0f : 0.0f, 0.0f, x < 16 ? 0.0f : 1.0f, 1.0f};
            const uint16_t* p = &halves[size_t(row * 32 + x) * 4];
            for (int c = 0; c < 4; ++c)
                if (std::fabs(HalfToFloat(p[c]) - want[c]) > 1e-3f && ++wrong < 5)
                    ADD_FAILURE() << "(" << x << ", " << row << ") channel " << c << ": " << HalfToFloat(p[c]);
        }
    EXPECT_EQ(wrong, 0);
    // Without a destination record nothing is grabbed.
    Bind(source);
    m_Gfx->ResetFrameStats();
    m_Gfx->GrabIntoRenderTexture(RenderSurfaceHandle(), RenderSurfaceHandle(), 0, 0, 8, 8);
    // The refused grab must not be counted either.
    EXPECT_EQ(m_Gfx->GetFrameStats().counters.screenGrabs, 0);
}

TEST_F(GfxDeviceD3D11Test, OnlyOneDeviceObjectAtATimeAndItsSecondaryDisplaysRefuse)
{
    ::testing::internal::CaptureStdout();
    // The fixture already holds a device, so a second one must be refused with a message, and the
    // first must remain the current one.
    EXPECT_EQ(GfxDeviceD3D11::Create(), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("exists already"), std::string::npos);
    EXPECT_EQ(GetCurrentD3D11Device(), m_Gfx);
    EXPECT_EQ(m_Gfx->GetRenderer(), kGfxRendererD3D11);
    EXPECT_EQ(m_Gfx->GetMaxBufferedFrames(), 1);
    EXPECT_EQ(m_Gfx->GetDepthFormat(), 2);
    EXPECT_EQ(m_Gfx->GetNativeGfxDevice(), GetD3D11Device());
    EXPECT_FALSE(m_Gfx->ActivateDisplay(0));
    EXPECT_FALSE(m_Gfx->ActivateDisplay(1));
    EXPECT_FALSE(m_Gfx->SetActiveDisplay(1)) << "display 1 has no swap chain";
    EXPECT_TRUE(m_Gfx->SetActiveDisplay(0)) << "display 0 is the main back buffer";
    // Selecting display 0 also binds the main back buffer as the render target.
    EXPECT_EQ(m_Gfx->GetActiveRenderColorSurface(0).object, m_Gfx->GetBackBufferColorSurface().object);
}
} // namespace gfx_device_d3d11_tests

namespace gfx_device_d3d11_tests
{
// Uses no fixture: the list is obtained from the class type alone, so this runs even where no
// device can be created.
TEST(GfxDeviceD3D11Operations, OnlyTheOperationsOutsideTheDeviceKeepTheBaseBodies)
{
    // What keeps the base behaviour on this device, and only that: thread
    // ownership (the context has no thread of its own), the HDR format and
    // stereo targets (this DXGI makes no stereo swap chains), and the two
    // compute operations this back-end has nothing for (its compute
    // programs take their values through constant buffers).
    std::string names;
    // Each name is followed by a space, so the expected string ends with one too. The comparison
    // covers names and order: overriding one of these operations, or leaving another to the base,
    // changes the string and fails the test.
    for (const char* name : FindInheritedBackEndOperations<GfxDeviceD3D11>())
        names += std::string(name) + " ";
    EXPECT_EQ(names, "AcquireThreadOwnership ReleaseThreadOwnership GetDefaultHDRRTFormat "
                     "ResolveComputeProgramResources SetComputeUniform SetStereoTarget ");
}
} // namespace gfx_device_d3d11_tests
