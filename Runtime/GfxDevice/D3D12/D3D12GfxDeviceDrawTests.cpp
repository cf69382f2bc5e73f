/*
 * Draws small triangles through the D3D12 device, copies the colour target back and compares its
 * bytes with what a CPU rasterisation expects; some tests stop short of drawing and look at the
 * pending draw state or a constant buffer record instead. The fixture makes a vertex and pixel
 * program pair and a 64 x 64 target before the test body runs. A drawing test binds them, clears,
 * draws, and calls ReadTarget, which must finish the GPU work before the bytes can be judged. Raw
 * resources and surfaces go into two lists that TearDown gives back. The closing statistics test
 * is a plain function check without a device.
 */
#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12GpuProgram.h"
#include "Runtime/GfxDevice/D3D12/D3D12GfxDeviceFixtureForTests.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace d3d12_gfx_device_draw_tests
{
constexpr uint32_t kSide = 64;
// 64 pixels of 4 bytes make 256, which is exactly the row pitch alignment D3D12 demands of a
// buffer footprint. A side that breaks this multiple needs a padded pitch in ReadTarget and a
// row-by-row copy.
constexpr uint32_t kPitch = kSide * 4;

// Owns what the drawing tests share. Tests that add a resource or surface of their own push it
// onto the same lists, so it is given back even when an ASSERT leaves the test early.
class GfxDeviceD3D12DrawTest : public D3D12GfxDeviceTest
{
protected:
    void SetUp() override
    {
        D3D12GfxDeviceTest::SetUp();
        // An ASSERT that fails inside the base SetUp returns from that function alone, so the
        // failure has to be asked for here before m_Gfx is used.
        if (HasFatalFailure())
            return;
        m_Vertex = MakeProgram(16, "vertex colour vs", kDxbcVertexColorVertexProgram);
        m_Pixel = MakeProgram(18, "vertex colour ps", kDxbcVertexColorPixelProgram);
        ASSERT_NE(m_Vertex, nullptr);
        ASSERT_NE(m_Pixel, nullptr);
        m_Target = MakeTarget();
        ASSERT_NE(m_Target, nullptr);
    }
    void TearDown() override
    {
        // googletest runs TearDown even after a failed SetUp, so the device may not exist here.
        if (m_Gfx != nullptr)
        {
            for (ID3D12Resource* resource : m_Resources)
            {
                // States are looked up by resource pointer. The entry goes before the release,
                // because a later resource could be given the same address and would then be found
                // with a stale state.
                m_Gfx->Core().ForgetResourceState(resource);
                resource->Release();
            }
            for (D3D12RenderSurface* surface : m_Surfaces)
                m_Gfx->DeallocRenderSurface(RenderSurfaceHandle(surface));
            m_Gfx->DestroyGpuProgram(m_Vertex);
            m_Gfx->DestroyGpuProgram(m_Pixel);
        }
        // The base comes last: the calls above still need the device it set up.
        D3D12GfxDeviceTest::TearDown();
    }

    // `views` and `samplers`: the counts the blob's prefix gives.
    GpuProgram* MakeProgram(int type, const char* name, const char* source, uint8_t views = 0, uint8_t samplers = 0)
    {
        std::vector<uint8_t> container;
        std::string error;
        // ASSERT macros need a function returning void, so a failed assembly is recorded and the
        // creation still goes ahead. Callers check the returned pointer themselves.
        EXPECT_TRUE(AssembleDxbc(name, source, &container, &error)) << error;
        // Five bytes precede the container. The second, third and fourth are the counts of views,
        // constant buffers and samplers, so a program sampling one texture starts 1, 1, 0, 1, 0.
        // The buffer count is fixed at 0 here; a program that declares a constant buffer needs
        // another prefix.
        std::vector<uint8_t> blob = {1, views, 0, samplers, 0};
        blob.insert(blob.end(), container.begin(), container.end());
        CreateGpuProgramOutput output;
        // The blob is binary and its third byte is already 0, so the length has to be passed
        // along; it can't be found by looking for a terminator.
        output.sourceLength = blob.size();
        return m_Gfx->CreateGpuProgram(type, reinterpret_cast<const char*>(blob.data()), output);
    }

    // A 64 x 64 colour target, linear view RGBA8 and sRGB view RGBA8 sRGB.
    D3D12RenderSurface* MakeTarget()
    {
        D3D12_HEAP_PROPERTIES heap;
        std::memset(&heap, 0, sizeof(heap));
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_RESOURCE_DESC desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = desc.Height = kSide;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        // A typeless resource can be viewed both as UNORM and as UNORM_SRGB, which the sRGB write
        // test relies on.
        desc.Format = DXGI_FORMAT_R8G8B8A8_TYPELESS;
        desc.SampleDesc.Count = 1;
        desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        ID3D12Resource* resource = nullptr;
        if (m_Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                              IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&resource)) != S_OK)
            return nullptr;
        // Listed as soon as it exists, so TearDown releases it whatever happens afterwards.
        m_Resources.push_back(resource);
        // Has to match the initial state given to CreateCommittedResource, or the first barrier
        // would start from a state the resource is not in.
        m_Gfx->Core().SetResourceState(resource, kD3D12StateCommon);
        // The argument is true for a colour surface; the depth test passes false. The surface
        // refers to the resource, while the reference to release stays in m_Resources.
        D3D12RenderSurface* surface = static_cast<D3D12RenderSurface*>(m_Gfx->AllocRenderSurface(true).object);
        m_Surfaces.push_back(surface);
        surface->width = surface->height = kSide;
        surface->dim = 2;
        surface->resource = resource;
        surface->linearFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
        surface->viewFormat = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        return surface;
    }

    // Gives a test a known starting point: one colour target without depth, the full viewport, the
    // plain program pair and no culling. The target is set before the viewport because the stored
    // rectangle depends on the kind of target that is bound, as the back buffer test checks.
    void BindTargetAndPrograms()
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = RenderSurfaceHandle(m_Target);
        setup.colorCount = 1;
        m_Gfx->SetRenderTargets(setup);
        m_Gfx->SetViewport(RectT<int>(0, 0, kSide, kSide));
        // Slot 1 takes the vertex program and slot 2 the pixel program; the other stages stay
        // empty.
        GpuProgram* programs[kGfxStageCount] = {nullptr, m_Vertex, m_Pixel, nullptr, nullptr, nullptr};
        m_Gfx->SetShadersThreadable(programs, nullptr, nullptr);
        GfxRasterState noCulling;
        // With culling off a triangle is drawn whichever way it winds, which agrees with
        // CheckTriangle accepting both windings.
        noCulling.cullMode = 0;
        m_Gfx->SetRasterState(m_Gfx->CreateRasterState(noCulling));
    }

    // Describes the vertices TriangleVertices builds: four floats for channel 0 at byte 0 and four
    // for channel 2 at byte 16. The offsets, the 32-byte stride in the tests and the float order
    // there have to change together.
    VertexDeclaration* PositionColorDeclaration()
    {
        ChannelLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        layout.channels[0] = {0, 0, 0, 4};
        layout.channels[2] = {0, 16, 0, 4};
        return m_Gfx->GetVertexDeclaration(layout);
    }

    // Interleaves eight floats per vertex: x, y, a depth of 0.5, a w of 1 and the colour. With w
    // at 1 the positions are already normalised device coordinates, and the depth test counts on
    // that 0.5. The caller deletes the buffer.
    GfxBuffer* TriangleVertices(const float (*positions)[2], const float* colour)
    {
        std::vector<float> vertices;
        for (int i = 0; i < 3; ++i)
            vertices.insert(vertices.end(),
                            {positions[i][0], positions[i][1], 0.5f, 1.0f, colour[0], colour[1], colour[2], colour[3]});
        GfxBuffer* buffer = m_Gfx->CreateVertexBuffer();
        // 3 vertices of 8 floats are 24 floats, so 96 bytes are uploaded.
        m_Gfx->UpdateBuffer(buffer, kGfxBufferUsageStatic, 0, vertices.size() * 4, vertices.data(), 0);
        return buffer;
    }

    // The target's pixels, copied back once the GPU is done.
    std::vector<uint8_t> ReadTarget()
    {
        D3D12_HEAP_PROPERTIES heap;
        std::memset(&heap, 0, sizeof(heap));
        heap.Type = D3D12_HEAP_TYPE_READBACK;
        D3D12_RESOURCE_DESC desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        // 256 bytes by 64 rows, 16384 in all. A buffer is described as one row, hence the height
        // of 1.
        desc.Width = kPitch * kSide;
        desc.Height = desc.DepthOrArraySize = desc.MipLevels = 1;
        desc.SampleDesc.Count = 1;
        desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        ID3D12Resource* readback = nullptr;
        EXPECT_EQ(m_Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST,
                                                    nullptr, IidOf<ID3D12Resource>(),
                                                    reinterpret_cast<void**>(&readback)),
                  S_OK);
        // Starts zeroed, and these zeros are what a failed creation or Map returns. They don't
        // pass for a real image, since the tests clear to an alpha of 255.
        std::vector<uint8_t> pixels(kPitch * kSide);
        if (readback == nullptr)
            return pixels;
        D3D12DeviceCore& core = m_Gfx->Core();
        // A readback heap resource has to be created in the copy destination state and stay there;
        // the tracker is told the same.
        core.SetResourceState(readback, kD3D12StateCopyDest);
        D3D12CommandListContext* context = core.CurrentContext();
        // The target was last a render target, so the copy needs it moved to the copy source state
        // first. It is left there; a following draw or clear has to bring it back.
        context->RequireResourceState(m_Target->resource, kD3D12StateCopySource);
        D3D12_TEXTURE_COPY_LOCATION dst;
        std::memset(&dst, 0, sizeof(dst));
        dst.pResource = readback;
        dst.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        // The copy moves raw bytes within the RGBA8 family, without any sRGB decoding. What was
        // written through the sRGB view is therefore read back in its encoded form.
        dst.PlacedFootprint.Footprint = {DXGI_FORMAT_R8G8B8A8_UNORM, kSide, kSide, 1, kPitch};
        D3D12_TEXTURE_COPY_LOCATION src;
        std::memset(&src, 0, sizeof(src));
        src.pResource = m_Target->resource;
        src.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        context->GetCommandList()->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        // Must come between recording the copy and mapping the buffer: Map does not wait for the
        // GPU, so the bytes would otherwise be read before they arrive. It also makes the Release
        // further down possible, as the GPU no longer uses the buffer.
        m_Gfx->FinishRendering();
        void* data = nullptr;
        const D3D12_RANGE all = {0, kPitch * kSide};
        if (readback->Map(0, &all, &data) == S_OK)
        {
            // One copy is enough because the rows are packed without padding.
            std::memcpy(pixels.data(), data, pixels.size());
            // An empty range tells D3D12 that the CPU wrote nothing.
            const D3D12_RANGE none = {0, 0};
            readback->Unmap(0, &none);
        }
        core.ForgetResourceState(readback);
        readback->Release();
        return pixels;
    }

    GpuProgram* m_Vertex = nullptr;
    GpuProgram* m_Pixel = nullptr;
    // Also listed in m_Surfaces, and its resource in m_Resources, so it is not freed separately.
    D3D12RenderSurface* m_Target = nullptr;
    // Holds one reference to each resource, released in TearDown after its tracked state is
    // dropped.
    std::vector<ID3D12Resource*> m_Resources;
    std::vector<D3D12RenderSurface*> m_Surfaces;
};

// Pixels against a CPU rasterisation of the triangle (pixel centres, those
// within a hundredth of a pixel of an edge skipped); the count of pixels
// inside and the first mismatches.
struct TriangleCheck
{
    // The two counts leave out pixels near an edge, so together they may fall short of 4096. Tests
    // want a minimum inside, so that a triangle skipped or missed entirely can't pass with zero
    // mismatches.
    int inside = 0;
    int outside = 0;
    // Counts every mismatch, although just the first five are printed.
    int mismatches = 0;
};
// Decides for each pixel centre whether the triangle covers it and compares the four bytes there
// with `in` or `out`. The comparison is exact, so the expected colours have to be ones that 8 bits
// hold without rounding doubt.
TriangleCheck CheckTriangle(const std::vector<uint8_t>& pixels, const float (*positions)[2], const uint8_t* in,
                            const uint8_t* out)
{
    TriangleCheck check;
    float px[3], py[3];
    for (int i = 0; i < 3; ++i)
    {
        // Maps -1..1 to 0..64: an x of -0.8 becomes 0.2 * 0.5 * 64 = 6.4.
        px[i] = (positions[i][0] + 1.0f) * 0.5f * kSide;
        // Row 0 is the top of the target while y points up in device coordinates, so y is turned
        // over: 0.8 becomes 0.2 * 0.5 * 64 = 6.4, near the top.
        py[i] = (1.0f - positions[i][1]) * 0.5f * kSide;
    }
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
        {
            const float cx = x + 0.5f, cy = y + 0.5f;
            float edges[3];
            bool nearEdge = false;
            for (int e = 0; e < 3; ++e)
            {
                const int a = e, b = (e + 1) % 3;
                const float ex = px[b] - px[a], ey = py[b] - py[a];
                // The cross product of the edge with the vector to the pixel centre. Its sign
                // tells the side, and divided by the edge's length it is the distance to the
                // edge's line in pixels.
                edges[e] = (cx - px[a]) * ey - (cy - py[a]) * ex;
                nearEdge = nearEdge || std::fabs(edges[e]) / std::sqrt(ex * ex + ey * ey) < 0.01f;
            }
            // Close to an edge, the float arithmetic here and the GPU's fixed-point vertex
            // positions may disagree about coverage, so such pixels are not judged.
            if (nearEdge)
                continue;
            // The three signs have to agree, but either sign will do, so the order of the corners
            // doesn't matter.
            const bool inside =
                (edges[0] > 0 && edges[1] > 0 && edges[2] > 0) || (edges[0] < 0 && edges[1] < 0 && edges[2] < 0);
            const uint8_t* p = pixels.data() + y * kPitch + x * 4;
            // The increment sits behind the && and runs for mismatching pixels alone; from the
            // sixth on they are counted without a message.
            if (std::memcmp(p, inside ? in : out, 4) != 0 && ++check.mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1]) << " "
                              << int(p[2]) << " " << int(p[3]) << ", expected " << (inside ? "the triangle" : "clear");
            (inside ? check.inside : check.outside)++;
        }
    return check;
}

// In pixels the corners are (6.4, 54.4), (33.6, 6.4) and (56, 49.6), an area of about 1125 out of
// 4096. That leaves room above the tests' limits of 800 inside and 1500 outside.
const float kTriangle[3][2] = {{-0.8f, -0.7f}, {0.05f, 0.8f}, {0.75f, -0.55f}};
// Multiples of 0.2 land on whole bytes: 0.2 * 255 = 51 and 0.6 * 255 = 153, so the exact
// comparison holds.
const float kColour[4] = {1.0f, 0.2f, 0.6f, 1.0f};

TEST_F(GfxDeviceD3D12DrawTest, FirstLightThroughTheDeviceAClearAndAnIndexedTriangle)
{
    BindTargetAndPrograms();
    m_Gfx->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    GfxBuffer* vertices = TriangleVertices(kTriangle, kColour);
    // The range starts 6 bytes in: at index 3.
    const uint16_t indexData[6] = {2, 2, 2, 0, 1, 2};
    GfxBuffer* indices = m_Gfx->CreateIndexBuffer();
    m_Gfx->UpdateBuffer(indices, kGfxBufferUsageStatic, 0, sizeof(indexData), indexData, 0);
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 32;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    // 6 bytes of 16-bit indices skip three entries and leave 0, 1, 2. If the offset were ignored,
    // the draw would read 2, 2, 2, a triangle without area, and the inside pixels would keep the
    // clear colour.
    range.firstIndexByte = 6;
    range.indexCount = 3;
    range.vertexCount = 3;
    // Just the one draw lies between start and stop, so the three counters are expected to be 1.
    m_Gfx->StartStatsTimer();
    m_Gfx->DrawBuffers(indices, &stream, 1, &range, 1, PositionColorDeclaration(), ChannelAssigns());
    m_Gfx->StopStatsTimer();
    EXPECT_EQ(m_Gfx->GetFrameStats().counters.drawCalls, 1);
    EXPECT_EQ(m_Gfx->GetFrameStats().counters.drawPrimitives, 1);
    EXPECT_EQ(m_Gfx->GetFrameStats().counters.drawBatches, 1);
    const std::vector<uint8_t> pixels = ReadTarget();
    const uint8_t in[4] = {255, 51, 153, 255};
    const uint8_t out[4] = {0, 0, 0, 255};
    const TriangleCheck check = CheckTriangle(pixels, kTriangle, in, out);
    EXPECT_EQ(check.mismatches, 0);
    EXPECT_GT(check.inside, 800);
    EXPECT_GT(check.outside, 1500);
    // The GPU may read them until the frame after next is done.
    EXPECT_NE(static_cast<D3D12Buffer*>(vertices)->Resource(), nullptr);
    m_Gfx->DeleteBuffer(vertices);
    m_Gfx->DeleteBuffer(indices);
}

TEST_F(GfxDeviceD3D12DrawTest, ADynamicChunkDrawsFromItsUploadPage)
{
    BindTargetAndPrograms();
    m_Gfx->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    DynamicGeometryBuffer* geometry = m_Gfx->GetDynamicGeometryBuffer();
    ASSERT_NE(geometry, nullptr);
    DynamicGeometryChunkHandle chunk;
    // Asks for three vertices of 32 bytes and three indices. The chunk gives pointers that the
    // test fills in place.
    ASSERT_TRUE(geometry->GetChunk(32, 3, 3, kPrimitiveTriangles, chunk));
    float* vertices = static_cast<float*>(chunk.vertexData);
    for (int i = 0; i < 3; ++i, vertices += 8)
    {
        const float vertex[8] = {kTriangle[i][0], kTriangle[i][1], 0.5f,       1.0f,
                                 kColour[0],      kColour[1],      kColour[2], kColour[3]};
        std::memcpy(vertices, vertex, sizeof(vertex));
    }
    for (uint16_t i = 0; i < 3; ++i)
        chunk.indexData[i] = i;
    // The chunk is handed back with the counts really written before it is drawn; nothing may be
    // written through its pointers after this.
    geometry->ReleaseChunk(chunk, 3, 3);
    // The mask has bits 0 and 2 set, for the two channels that the declaration fills.
    geometry->DrawChunk(chunk, ChannelAssigns(), 1u | 4u, PositionColorDeclaration());
    const std::vector<uint8_t> pixels = ReadTarget();
    const uint8_t in[4] = {255, 51, 153, 255};
    const uint8_t out[4] = {0, 0, 0, 255};
    const TriangleCheck check = CheckTriangle(pixels, kTriangle, in, out);
    EXPECT_EQ(check.mismatches, 0);
    EXPECT_GT(check.inside, 800);
}

// The input assembler's buffers are set only when they differ from the last
// draw's: draws in one list that change buffers (a second vertex buffer, a
// dynamic chunk from an upload page and back) each read their own.
TEST_F(GfxDeviceD3D12DrawTest, DrawsInOneListThatChangeBuffersEachReadTheirOwn)
{
    BindTargetAndPrograms();
    const float other[4] = {0.2f, 0.8f, 0.4f, 1.0f};
    GfxBuffer* first = TriangleVertices(kTriangle, kColour);
    GfxBuffer* second = TriangleVertices(kTriangle, other);
    const uint16_t indexData[3] = {0, 1, 2};
    GfxBuffer* indices = m_Gfx->CreateIndexBuffer();
    m_Gfx->UpdateBuffer(indices, kGfxBufferUsageStatic, 0, sizeof(indexData), indexData, 0);
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.indexCount = 3;
    range.vertexCount = 3;
    // Both static buffers go through the same index buffer and range, so between two of these
    // draws the vertex buffer is the only thing that changes.
    auto draw = [&](GfxBuffer* vertices)
    {
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = 32;
        m_Gfx->DrawBuffers(indices, &stream, 1, &range, 1, PositionColorDeclaration(), ChannelAssigns());
    };
    // A chunk brings its own vertices and indices, so drawing it changes both bindings, and a
    // static draw after it has to set both again. A failing ASSERT leaves just this lambda: the
    // failure is recorded and the case goes on.
    auto drawChunk = [&](const float* colour)
    {
        DynamicGeometryBuffer* geometry = m_Gfx->GetDynamicGeometryBuffer();
        DynamicGeometryChunkHandle chunk;
        ASSERT_TRUE(geometry->GetChunk(32, 3, 3, kPrimitiveTriangles, chunk));
        float* vertices = static_cast<float*>(chunk.vertexData);
        for (int i = 0; i < 3; ++i, vertices += 8)
        {
            const float vertex[8] = {kTriangle[i][0], kTriangle[i][1], 0.5f,      1.0f,
                                     colour[0],       colour[1],       colour[2], colour[3]};
            std::memcpy(vertices, vertex, sizeof(vertex));
        }
        for (uint16_t i = 0; i < 3; ++i)
            chunk.indexData[i] = i;
        geometry->ReleaseChunk(chunk, 3, 3);
        geometry->DrawChunk(chunk, ChannelAssigns(), 1u | 4u, PositionColorDeclaration());
    };
    const uint8_t firstPixel[4] = {255, 51, 153, 255};
    const uint8_t otherPixel[4] = {51, 204, 102, 255};
    const uint8_t out[4] = {0, 0, 0, 255};
    struct Case
    {
        const char* name;
        std::function<void()> run;
        const uint8_t* expected;
    };
    // The draws of a case cover the same pixels, so the last one decides the colour. If a chunk
    // after the first buffer still read the old binding, the pixels would be 255, 51, 153 instead
    // of 51, 204, 102. The three-draw case also catches a return to a buffer that is wrongly taken
    // as still bound.
    const Case cases[] = {
        {"first buffer, then the second", [&] { draw(first), draw(second); }, otherPixel},
        {"a chunk, then the first buffer", [&] { drawChunk(other), draw(first); }, firstPixel},
        {"the first buffer, then a chunk", [&] { draw(first), drawChunk(other); }, otherPixel},
        {"first, chunk, first", [&] { draw(first), drawChunk(other), draw(first); }, firstPixel},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removes the previous case's triangle, which could otherwise stand in for a draw that did
        // nothing.
        m_Gfx->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        c.run();
        // ReadTarget finishes the rendering, so it follows the whole case; reading between the
        // draws would split them over several lists.
        const TriangleCheck check = CheckTriangle(ReadTarget(), kTriangle, c.expected, out);
        EXPECT_EQ(check.mismatches, 0);
        EXPECT_GT(check.inside, 800);
    }
    m_Gfx->DeleteBuffer(first);
    m_Gfx->DeleteBuffer(second);
    m_Gfx->DeleteBuffer(indices);
}

TEST_F(GfxDeviceD3D12DrawTest, TogglingSRGBWritesRebindsTheTargetWithItsOtherViewFormat)
{
    BindTargetAndPrograms();
    GfxBuffer* vertices = TriangleVertices(kTriangle, kColour);
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 32;
    DrawBuffersRange range;
    range.vertexCount = 3;
    const struct
    {
        bool srgb;
        uint32_t format;
        // The expected first byte of a cleared pixel. Through the linear view 0.5 * 255 = 127.5
        // gives 128; the sRGB curve turns 0.5 into about 0.735, and 0.735 * 255 gives 188. The
        // check allows a difference of 1 for rounding.
        uint8_t cleared;
    } cases[] = {
        {false, DXGI_FORMAT_R8G8B8A8_UNORM, 128},
        // 0.5 written through the sRGB view is stored encoded.
        {true, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 188},
    };
    for (const auto& c : cases)
    {
        // The targets are not set again in this loop, so the switch alone has to bring the other
        // view in. It comes before the clear because the clear must go through the new view too.
        m_Gfx->SetSRGBWrite(c.srgb);
        m_Gfx->Clear(1, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), 1.0f, 0);
        // Without an index buffer the range's vertexCount says how much is drawn.
        m_Gfx->DrawBuffers(nullptr, &stream, 1, &range, 1, PositionColorDeclaration(), ChannelAssigns());
        // The pipeline key has to name the same format as the bound view, so it is read after the
        // draw has settled the state.
        EXPECT_EQ(m_Gfx->DrawState().pending.key.renderTargetFormats[0], c.format) << c.srgb;
        const std::vector<uint8_t> pixels = ReadTarget();
        // A corner the triangle does not reach.
        EXPECT_NEAR(pixels[0], c.cleared, 1) << c.srgb;
    }
    m_Gfx->DeleteBuffer(vertices);
}

TEST_F(GfxDeviceD3D12DrawTest, AClearWithAZeroViewportClearsNothing)
{
    BindTargetAndPrograms();
    // Fills the target while the viewport still covers it, so the pixel checked at the end has a
    // known colour.
    m_Gfx->Clear(1, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    m_Gfx->SetViewport(RectT<int>(0, 0, 0, 0));
    // Red must not reach the target: a clear is confined to the viewport, and this one has no
    // area.
    m_Gfx->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    const std::vector<uint8_t> pixels = ReadTarget();
    const uint8_t blue[4] = {0, 0, 255, 255};
    // Column 10 of row 10, at byte 10 * 256 + 40 = 2600.
    EXPECT_EQ(std::memcmp(pixels.data() + 10 * kPitch + 10 * 4, blue, 4), 0);
}

TEST_F(GfxDeviceD3D12DrawTest, TheBackBufferTurnsViewportAndScissorUpsideDown)
{
    RenderSurfaceBase* back = m_Gfx->GetBackBufferColorSurface().object;
    // The size is set by hand since the flip is computed from the height. Nothing is drawn here;
    // the test reads the pending state alone.
    back->width = 800;
    back->height = 600;
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(back);
    setup.colorCount = 1;
    m_Gfx->SetRenderTargets(setup);
    m_Gfx->SetViewport(RectT<int>(0, 0, 100, 50));
    // A reference, so the later comparisons see what the calls in between have changed.
    const D3D12PendingBlock& pending = m_Gfx->DrawState().pending;
    // The flipped y is the target height less the rectangle's y and height: 600 - 0 - 50 = 550.
    // The other three values stay as given.
    const int32_t flipped[4] = {0, 550, 100, 50};
    EXPECT_EQ(std::memcmp(pending.viewport, flipped, sizeof(flipped)), 0);
    EXPECT_EQ(m_Gfx->GetViewport().y, 0) << "the getter answers what was asked";
    EXPECT_EQ(std::memcmp(pending.scissor, flipped, sizeof(flipped)), 0) << "a disabled scissor follows";
    m_Gfx->SetScissorRect(RectT<int>(10, 0, 20, 30));
    // The same flip with the scissor's own height: 600 - 0 - 30 = 570.
    const int32_t scissor[4] = {10, 570, 20, 30};
    EXPECT_EQ(std::memcmp(pending.scissor, scissor, sizeof(scissor)), 0);
    EXPECT_TRUE(m_Gfx->IsScissorEnabled());
    m_Gfx->SetViewport(RectT<int>(0, 0, 200, 100));
    EXPECT_EQ(std::memcmp(pending.scissor, scissor, sizeof(scissor)), 0) << "an enabled scissor stays";
    // The viewport was changed while the scissor was enabled, so this checks that the scissor
    // takes up the current viewport and not the one from before it was enabled.
    m_Gfx->DisableScissor();
    EXPECT_EQ(std::memcmp(pending.scissor, pending.viewport, sizeof(scissor)), 0);
    // A target that is not the back buffer keeps the rectangle as given.
    setup.color[0] = RenderSurfaceHandle(m_Target);
    m_Gfx->SetRenderTargets(setup);
    // The rectangle is set again after the change of target, so it is stored for the new one,
    // without a flip.
    m_Gfx->SetViewport(RectT<int>(0, 0, 100, 50));
    const int32_t kept[4] = {0, 0, 100, 50};
    EXPECT_EQ(std::memcmp(pending.viewport, kept, sizeof(kept)), 0);
    m_Gfx->SetRenderTargets(GfxRenderTargetSetup());
}

TEST_F(GfxDeviceD3D12DrawTest, ProgramsFillTheCountKeyOnlyAsAVertexAndPixelPair)
{
    // Counts from the blob: two views, one buffer, three samplers.
    const uint8_t blob[] = {1, 2, 1, 3, 0};
    CreateGpuProgramOutput output;
    output.sourceLength = sizeof(blob);
    // The blob ends after its prefix, with no container behind it. That is enough to carry the
    // counts, and the program is not used for a draw.
    GpuProgram* counted = m_Gfx->CreateGpuProgram(18, reinterpret_cast<const char*>(blob), output);
    ASSERT_NE(counted, nullptr);
    GpuProgram* vertexOnly[kGfxStageCount] = {nullptr, m_Vertex, nullptr, nullptr, nullptr, nullptr};
    m_Gfx->SetShadersThreadable(vertexOnly, nullptr, nullptr);
    // A reference again: the comparisons after the second SetShadersThreadable read the updated
    // key through it.
    const D3D12RootSignatureKey& key = m_Gfx->DrawState().pending.countKey;
    const D3D12RootSignatureKey zero = {};
    // The vertex program alone leaves the whole key at zero, although the stage itself already
    // counts as active.
    EXPECT_EQ(std::memcmp(&key, &zero, sizeof(key)), 0);
    EXPECT_TRUE(m_Gfx->IsShaderActive(kGfxStageVertex));
    EXPECT_FALSE(m_Gfx->IsShaderActive(kGfxStageFragment));
    GpuProgram* pair[kGfxStageCount] = {nullptr, m_Vertex, counted, nullptr, nullptr, nullptr};
    m_Gfx->SetShadersThreadable(pair, nullptr, nullptr);
    // In the key, index 0 is the vertex stage and index 1 the pixel stage, unlike the program
    // array with its slots 1 and 2. The vertex program's prefix says no views, hence the 0 for
    // srvCount[0].
    EXPECT_EQ(key.srvCount[1], 2);
    EXPECT_EQ(key.cbvCount[1], 1);
    EXPECT_EQ(key.samplerCount[1], 3);
    EXPECT_EQ(key.srvCount[0], 0);
    m_Gfx->DestroyGpuProgram(counted);
}

TEST_F(GfxDeviceD3D12DrawTest, BuiltInMatricesGoIntoTheConstantBuffersOfTheBoundPrograms)
{
    GpuProgramParameters params;
    // 128 bytes hold two 4 x 4 float matrices of 64 bytes, placed at offsets 0 and 64.
    const int buffer = params.AddConstantBuffer("PerDrawCB", 128, 0);
    params.AddMatrixParam("glstate_matrix_mvp", 0, kShaderParamFloat, 4, 4, buffer, nullptr);
    params.AddMatrixParam("_Object2World", 64, kShaderParamFloat, 4, 4, buffer, nullptr);
    params.MakeReady();
    const int nameID = params.GetConstantBuffers()[0].name.index;
    // The parameters find their buffer by a key made of name and size, so the pair registered with
    // the device has to be the same one.
    ASSERT_EQ(params.GetPerDrawMatrix(0).constantBufferInfo, GfxDeviceD3D12::ConstantBufferKey(nameID, 128));
    m_Gfx->RegisterConstantBuffer(nameID, 128);
    GpuProgram* programs[kGfxStageCount] = {nullptr, m_Vertex, m_Pixel, nullptr, nullptr, nullptr};
    // Just the vertex stage has parameters; the pixel program is there to complete the pair.
    const GpuProgramParameters* stageParams[kGfxStageCount] = {nullptr, &params, nullptr, nullptr, nullptr, nullptr};
    m_Gfx->SetShadersThreadable(programs, stageParams, nullptr);
    Matrix4x4f view = Matrix4x4f::identity, projection = Matrix4x4f::identity, world = Matrix4x4f::identity;
    // The three matrices differ from each other and from identity, and this view and projection
    // don't commute. A matrix at the wrong offset or a product in the wrong order therefore shows
    // in the bytes.
    view.m_Data[12] = 3.0f;
    projection.m_Data[0] = 2.0f;
    world.m_Data[13] = 5.0f;
    m_Gfx->SetProjectionMatrix(projection);
    m_Gfx->SetViewMatrix(view);
    m_Gfx->SetWorldMatrix(world);
    D3D12ConstantBufferRecord* record = m_Gfx->FindConstantBuffer(nameID, 128);
    ASSERT_NE(record, nullptr);
    // Cleared by hand so that a set flag afterwards can only come from BeforeDrawCall.
    record->dirty = false;
    m_Gfx->BeforeDrawCall();
    EXPECT_TRUE(record->dirty);
    Matrix4x4f worldView, mvp;
    MultiplyMatrices4x4(&view, &world, &worldView);
    // Uses the projection as the device keeps it, which need not equal the one passed to
    // SetProjectionMatrix. The order is projection * (view * world).
    MultiplyMatrices4x4(&m_Gfx->GetDeviceProjectionMatrix(), &worldView, &mvp);
    EXPECT_EQ(std::memcmp(record->data, mvp.GetPtr(), 64), 0);
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(record->data) + 64, world.GetPtr(), 64), 0);
    EXPECT_EQ(std::memcmp(&m_Gfx->GetWorldViewMatrix(), &worldView, 64), 0);
    // Without a pixel program nothing is written.
    GpuProgram* vertexOnly[kGfxStageCount] = {nullptr, m_Vertex, nullptr, nullptr, nullptr, nullptr};
    m_Gfx->SetShadersThreadable(vertexOnly, stageParams, nullptr);
    record->dirty = false;
    m_Gfx->BeforeDrawCall();
    EXPECT_FALSE(record->dirty);
}

// A program that declares t0 a cube or a 2D texture reads only a view of
// that kind there: with nothing bound, or a texture of the other kind, the
// slot reads as empty (zero) through a null view of the declared kind, which
// the validation layer accepts; the texture of the declared kind is sampled.
TEST_F(GfxDeviceD3D12DrawTest, ASlotReadsOnlyATextureOfTheKindItsProgramDeclares)
{
    // Samples in a constant direction, so the whole triangle has one colour. The view and sampler
    // declared here must agree with the counts of 1 and 1 given to MakeProgram.
    const char* const kCubePixel = "ps_5_0\ninput SV_Position 0 v0 xyzw\ninput COLOR 0 v1 xyzw\n"
                                   "output SV_Target 0 o0 xyzw\ndcl_sampler s0\ndcl_resource_texturecube t0\n"
                                   "dcl_output o0.xyzw\nsample o0.xyzw, l(1.0, 0.2, 0.3, 0.0), t0.xyzw, s0\nret\n";
    const char* const k2DPixel = "ps_5_0\ninput SV_Position 0 v0 xyzw\ninput COLOR 0 v1 xyzw\n"
                                 "output SV_Target 0 o0 xyzw\ndcl_sampler s0\ndcl_resource_texture2d t0\n"
                                 "dcl_output o0.xyzw\nsample o0.xyzw, l(0.5, 0.5, 0.0, 0.0), t0.xyzw, s0\nret\n";
    GpuProgram* cubePixel = MakeProgram(18, "cube ps", kCubePixel, 1, 1);
    GpuProgram* flatPixel = MakeProgram(18, "2D ps", k2DPixel, 1, 1);
    ASSERT_NE(cubePixel, nullptr);
    ASSERT_NE(flatPixel, nullptr);
    GpuProgramParameters cubeParams, flatParams;
    cubeParams.AddTextureParam("_Cube", 0, 0, kTexDimCube, nullptr);
    flatParams.AddTextureParam("_Flat", 0, 0, kTexDim2D, nullptr);
    cubeParams.MakeReady();
    flatParams.MakeReady();
    // The IDs have to differ from 0, which stands for no texture in the cases.
    const TextureID flat = 41, cube = 42;
    const uint8_t green[4] = {0, 255, 0, 255}, blue[4] = {0, 0, 255, 255};
    m_Gfx->UploadTexture2D(flat, kTexDim2D, green, sizeof(green), 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    // Six faces of one RGBA pixel lie together as 24 bytes. They are all blue, so it doesn't
    // matter which face the direction hits.
    uint8_t faces[6][4];
    for (auto& face : faces)
        std::memcpy(face, blue, 4);
    m_Gfx->UploadTextureCube(cube, &faces[0][0], sizeof(faces), 4, 1, kTexFormatRGBA32, 1, 0, 0);

    // An empty slot reads zero even in alpha, while the clear is opaque red. A draw that didn't
    // happen is thus told apart from one that sampled nothing.
    const uint8_t none[4] = {0, 0, 0, 0}, cleared[4] = {255, 0, 0, 255};
    const struct
    {
        bool declaresCube;
        TextureID bound; // 0: nothing
        const uint8_t* expected;
    } cases[] = {
        {true, 0, none}, {true, flat, none}, {true, cube, blue}, {false, cube, none}, {false, flat, green},
    };
    GfxBuffer* vertices = TriangleVertices(kTriangle, kColour);
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 32;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.declaresCube ? "cube" : "2D") + " program, texture " + std::to_string(c.bound));
        // Resets target, viewport and programs for the case; the programs are then replaced by the
        // pair under test.
        BindTargetAndPrograms();
        GpuProgram* programs[kGfxStageCount] = {nullptr, m_Vertex, c.declaresCube ? cubePixel : flatPixel,
                                                nullptr, nullptr,  nullptr};
        const GpuProgramParameters* stageParams[kGfxStageCount] = {
            nullptr, nullptr, c.declaresCube ? &cubeParams : &flatParams, nullptr, nullptr, nullptr};
        // The parameters go in together with the programs, since they carry the declared texture
        // kind, cube or 2D, for the pixel stage.
        m_Gfx->SetShadersThreadable(programs, stageParams, nullptr);
        m_Gfx->SetTexture(1, 0, 0, c.bound);
        m_Gfx->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        m_Gfx->DrawBuffers(nullptr, &stream, 1, &range, 1, PositionColorDeclaration(), ChannelAssigns());
        const TriangleCheck check = CheckTriangle(ReadTarget(), kTriangle, c.expected, cleared);
        EXPECT_EQ(check.mismatches, 0);
        EXPECT_GT(check.inside, 800);
    }
    m_Gfx->DeleteBuffer(vertices);
    m_Gfx->DeleteTexture(flat);
    m_Gfx->DeleteTexture(cube);
    m_Gfx->DestroyGpuProgram(cubePixel);
    m_Gfx->DestroyGpuProgram(flatPixel);
}

// A depth target that a draw only tests against (depth writes off and no
// stencil writes) is bound through its read-only view in the depth-read
// state: vkd3d runs such a draw's render pass in the read-only depth layout,
// and the validation layer then sees every render pass begin in the layout
// the target is in. Draws that write depth or stencil go back to the
// writable view. Each draw's tests pass and fail against what the clears
// and the writing draws left: the top half of the target starts at depth
// 0.25, the bottom half at 1, the stencil at 0; the triangle lies at 0.5.
TEST_F(GfxDeviceD3D12DrawTest, ADrawThatOnlyTestsDepthReadsItsTargetThroughTheReadOnlyView)
{
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = desc.Height = kSide;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    // Typeless storage for the D24S8 views; the surface names the typed format further down.
    desc.Format = DXGI_FORMAT_R24G8_TYPELESS;
    desc.SampleDesc.Count = 1;
    desc.Flags =
        D3D12_RESOURCE_FLAGS(D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL | D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE);
    ID3D12Resource* resource = nullptr;
    ASSERT_EQ(m_Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON,
                                                nullptr, IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&resource)),
              S_OK);
    m_Resources.push_back(resource);
    m_Gfx->Core().SetResourceState(resource, kD3D12StateCommon);
    D3D12RenderSurface* depth = static_cast<D3D12RenderSurface*>(m_Gfx->AllocRenderSurface(false).object);
    m_Surfaces.push_back(depth);
    depth->width = depth->height = kSide;
    depth->dim = 2;
    depth->resource = resource;
    // Depth has no sRGB variant, so both formats are the same.
    depth->linearFormat = depth->viewFormat = DXGI_FORMAT_D24_UNORM_S8_UINT;

    BindTargetAndPrograms();
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(m_Target);
    setup.colorCount = 1;
    setup.depth = RenderSurfaceHandle(depth);
    // Binds the targets again, now with depth; programs, viewport and raster state from
    // BindTargetAndPrograms stay in use.
    m_Gfx->SetRenderTargets(setup);
    // 7 clears colour, depth and stencil together; the 2 used next clears depth alone.
    m_Gfx->Clear(7, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // The clear is confined to the viewport, so half the height limits the 0.25 to rows 0 to 31.
    // The full viewport has to be back before the draws.
    m_Gfx->SetViewport(RectT<int>(0, 0, kSide, kSide / 2));
    m_Gfx->Clear(2, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 0.25f, 0);
    m_Gfx->SetViewport(RectT<int>(0, 0, kSide, kSide));

    const float kOther[4] = {0.2f, 0.8f, 0.4f, 1.0f};
    GfxBuffer* buffers[2] = {TriangleVertices(kTriangle, kColour), TriangleVertices(kTriangle, kOther)};
    const uint8_t pink[4] = {255, 51, 153, 255}, green[4] = {51, 204, 102, 255}, black[4] = {0, 0, 0, 255};
    GfxStencilState noStencil, writeOne, testOne;
    writeOne.stencilEnable = testOne.stencilEnable = 1;
    writeOne.stencilPassOpFront = writeOne.stencilPassOpBack = 2; // replace
    testOne.stencilFuncFront = testOne.stencilFuncBack = 3;       // equal
    // With no bits writable the stencil is tested but not changed, so such a draw still counts as
    // read-only.
    testOne.writeMask = 0;
    // Depth functions: 2 less, 4 less or equal, 8 always.
    const struct
    {
        // The steps build on each other and can't be reordered, as nothing is cleared between
        // them. At first 0.5 fails against 0.25 in the top half and passes against 1 in the bottom
        // half. After the third step has written 0.5 everywhere in the triangle, "less" fails in
        // both halves and the pink stays, although green was drawn.
        const char* what;
        GfxDepthState depth;
        const GfxStencilState* stencil;
        // Index into `buffers`: 0 draws pink, 1 green. Neighbouring steps mostly change it, so a
        // draw that passes leaves a visible trace.
        int colour;
        const uint8_t* top;
        const uint8_t* bottom;
        // The state in which the depth resource must be tracked after the draw. The stencil step
        // expects the write state even with depth writes off.
        uint16_t state;
    } steps[] = {
        {"no writes, less or equal", {0, 4}, &noStencil, 0, black, pink, kD3D12StateDepthRead},
        {"no writes, less: the one before wrote nothing", {0, 2}, &noStencil, 1, black, green, kD3D12StateDepthRead},
        {"depth writes, always", {1, 8}, &noStencil, 0, pink, pink, kD3D12StateDepthWrite},
        {"no writes, less: the one before wrote 0.5", {0, 2}, &noStencil, 1, pink, pink, kD3D12StateDepthRead},
        {"stencil writes", {0, 8}, &writeOne, 1, green, green, kD3D12StateDepthWrite},
        {"a stencil test without writes: the one before wrote 1",
         {0, 8},
         &testOne,
         0,
         pink,
         pink,
         kD3D12StateDepthRead},
    };
    VertexStreamSource stream;
    stream.stride = 32;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        m_Gfx->SetDepthState(m_Gfx->CreateDepthState(step.depth));
        // The reference value is 1: the writing state stores it and the testing state compares
        // with it.
        m_Gfx->SetStencilState(m_Gfx->CreateStencilState(*step.stencil), 1);
        stream.buffer = buffers[step.colour];
        m_Gfx->DrawBuffers(nullptr, &stream, 1, &range, 1, PositionColorDeclaration(), ChannelAssigns());
        // Reading back moves the colour target alone, so the depth resource's state can still be
        // checked afterwards.
        const std::vector<uint8_t> pixels = ReadTarget();
        // Inside the triangle in the top and the bottom half; outside it.
        EXPECT_EQ(std::memcmp(&pixels[20 * kPitch + 32 * 4], step.top, 4), 0);
        // Row 45 lies in the half cleared to 1, row 20 in the half cleared to 0.25; column 32 is
        // inside the triangle in both.
        EXPECT_EQ(std::memcmp(&pixels[45 * kPitch + 32 * 4], step.bottom, 4), 0);
        EXPECT_EQ(std::memcmp(&pixels[4 * kPitch + 4 * 4], black, 4), 0);
        uint16_t state = 0;
        EXPECT_TRUE(m_Gfx->Core().GetResourceState(resource, &state));
        EXPECT_EQ(state, step.state);
    }
    m_Gfx->SetRenderTargets(GfxRenderTargetSetup());
    for (GfxBuffer* buffer : buffers)
        m_Gfx->DeleteBuffer(buffer);
    // Finishes the outstanding work first, so that messages it causes are part of the text
    // examined next.
    m_Gfx->FinishRendering();
    // None of the layer's messages names the read-only layout (the known
    // list lets some through: a render pass in it, a barrier finding it).
    const std::string printed = Printed();
    EXPECT_EQ(printed.find("VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL"), std::string::npos) << printed;
}

// Uses TEST and not the fixture, as D3D12PrimitiveCount needs no device.
TEST(D3D12DrawStatistics, PrimitivesByTopology)
{
    const struct
    {
        GfxPrimitiveType topology;
        uint32_t count;
        // Lists divide and strips subtract: 9 / 3 = 3 triangles, 5 - 2 = 3 for a strip, 4 - 1 = 3
        // for a line strip. A strip of 1 must give 0, where an unsigned 1 - 2 would wrap round.
        // Quads count as two triangles, so 8 give 4.
        uint32_t primitives;
    } cases[] = {{kPrimitiveTriangles, 9, 3}, {kPrimitiveTriangleStrip, 5, 3}, {kPrimitiveTriangleStrip, 1, 0},
                 {kPrimitiveQuads, 8, 4},     {kPrimitiveLines, 6, 3},         {kPrimitiveLineStrip, 4, 3},
                 {kPrimitivePoints, 7, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(D3D12PrimitiveCount(c.topology, c.count), c.primitives) << c.topology << " " << c.count;
}
} // namespace d3d12_gfx_device_draw_tests
