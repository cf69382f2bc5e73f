/*
 * Drives the draw calls on a real context and reads the state back through the context's own
 * getters, so both the rules and their translation are covered. Each block makes its own
 * draw-calls object, which gives up its reference on the context when the block ends. That, and
 * the release of each resource made, comes before the final clean-up of the device. The clear is
 * checked by its pixels, copied to a texture the processor can read.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11DrawCallsDevice.h"

#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"

#include <gtest/gtest.h>

// The input-assembler calls reach a context of the Direct3D 11 layer, read
// back from it; skipped where there is no Vulkan device.
TEST(D3D11DrawCallsDeviceTest, TheContextHoldsWhatTheRulesSetAndAClearedRenderTextureReadsBack)
{
    if (!InitializeD3D11())
        GTEST_SKIP() << "no Direct3D 11 device (no Vulkan device here)";
    ID3D11DeviceContext* context = GetD3D11Context();
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = 64;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_INDEX_BUFFER;
    ID3D11Buffer* indices = nullptr;
    ASSERT_TRUE(SUCCEEDED(GetD3D11Device()->CreateBuffer(&desc, nullptr, &indices)));
    {
        std::unique_ptr<d3d11draw::DrawCalls> calls = CreateD3D11DrawCalls(context);
        struct Case
        {
            GfxPrimitiveType type;
            bool tessellating;
            D3D11_PRIMITIVE_TOPOLOGY expected;
        };
        // Covers a patch list, quads falling back to a triangle list, a plain strip, and the
        // smallest patch list. Patch lists start at 33 for one control point, so three points give
        // 35.
        const Case cases[] = {
            {kPrimitiveTriangles, true, D3D11_PRIMITIVE_TOPOLOGY(35)}, // 3 control points
            {kPrimitiveQuads, false, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST},
            {kPrimitiveLineStrip, false, D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP},
            {kPrimitivePoints, true, D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(static_cast<int>(c.type));
            calls->SetPrimitiveTopology(d3d11draw::Topology(c.type, c.tessellating));
            // Starts as undefined, so a getter that wrote nothing would fail the comparison.
            D3D11_PRIMITIVE_TOPOLOGY got = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
            context->IAGetPrimitiveTopology(&got);
            EXPECT_EQ(got, c.expected);
        }
        calls->SetIndexBuffer16(indices);
        ID3D11Buffer* bound = nullptr;
        DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
        // Deliberately not 0, so that the check below proves the offset was written.
        UINT offset = 7;
        context->IAGetIndexBuffer(&bound, &format, &offset);
        EXPECT_EQ(bound, indices);
        EXPECT_EQ(format, DXGI_FORMAT_R16_UINT);
        EXPECT_EQ(offset, 0u);
        // The getter adds a reference to the buffer it returns, which has to be given back.
        if (bound)
            bound->Release();
        // Null unbinds the buffer; afterwards the getter must return null, so there is no
        // reference to drop.
        calls->SetIndexBuffer16(nullptr);
        context->IAGetIndexBuffer(&bound, &format, &offset);
        EXPECT_EQ(bound, nullptr);
    }
    {
        // The mirrored band of a window buffer 600 rows high.
        std::unique_ptr<d3d11draw::DrawCalls> calls = CreateD3D11DrawCalls(context);
        d3d11draw::ViewportScissor state;
        // Mirrored from the bottom: 600 - 0 - 100 puts the top at 500, while x and the size stay
        // as they are.
        state.SetViewport(*calls, d3d11draw::Rect{0, 0, 800, 100}, true, 600);
        // Here 600 - 20 - 40 = 540 is the top and 540 + 40 = 580 the bottom; horizontally 10 + 30
        // = 40 is the right edge.
        state.SetScissorRect(*calls, d3d11draw::Rect{10, 20, 30, 40}, true, 600);
        // In and out: the room in the array going in, the number of viewports coming out. It is
        // set to 1 again before the scissor getter for the same reason.
        UINT count = 1;
        D3D11_VIEWPORT viewport = {};
        context->RSGetViewports(&count, &viewport);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(viewport.TopLeftX, 0.0f);
        EXPECT_EQ(viewport.TopLeftY, 500.0f);
        EXPECT_EQ(viewport.Width, 800.0f);
        EXPECT_EQ(viewport.Height, 100.0f);
        EXPECT_EQ(viewport.MaxDepth, 1.0f);
        D3D11_RECT scissor = {};
        count = 1;
        context->RSGetScissorRects(&count, &scissor);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(scissor.left, 10);
        EXPECT_EQ(scissor.top, 540);
        EXPECT_EQ(scissor.right, 40);
        EXPECT_EQ(scissor.bottom, 580);
    }
    {
        // A render texture cleared through the rules and read back.
        D3D11_TEXTURE2D_DESC desc{
            4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
        ID3D11Texture2D* texture = nullptr;
        ASSERT_EQ(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &texture), S_OK);
        ID3D11RenderTargetView* view = nullptr;
        ASSERT_EQ(GetD3D11Device()->CreateRenderTargetView(texture, nullptr, &view), S_OK);
        std::unique_ptr<d3d11draw::DrawCalls> calls = CreateD3D11DrawCalls(context);
        const void* views[] = {view};
        const float colour[4] = {0.25f, 0.5f, 1.0f, 0.0f};
        // The depth bit is set although there is no depth view: the colour must still be cleared
        // and the depth part skipped.
        d3d11draw::ClearTargets(*calls, views, 1, nullptr, d3d11draw::kClearColorBit | d3d11draw::kClearDepthBit,
                                colour, 1.0f, 0);
        // The description is reused so that size and format match, as CopyResource demands. A
        // staging texture may have no bind flags, and it is the kind that can be mapped for
        // reading.
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        ASSERT_EQ(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &staging), S_OK);
        context->CopyResource(staging, texture);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        // Mapping for reading without the do-not-wait flag blocks until the copy is finished, so
        // no separate wait is needed.
        ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        // Unorm 8: round(c x 255).
        const int expected[4] = {64, 128, 255, 0};
        // Rows are stepped by RowPitch, which may be larger than the 16 bytes of four pixels. The
        // tolerance of 1 allows either rounding of 0.5 x 255 = 127.5.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(static_cast<const uint8_t*>(mapped.pData)[y * mapped.RowPitch + x * 4 + c], expected[c],
                                1)
                        << x << "," << y << " channel " << c;
        context->Unmap(staging, 0);
        staging->Release();
        view->Release();
        texture->Release();
    }
    {
        // A vertex stream at slot 1 with its stride.
        D3D11_BUFFER_DESC vertexDesc = {};
        vertexDesc.ByteWidth = 96;
        vertexDesc.Usage = D3D11_USAGE_DEFAULT;
        vertexDesc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        ID3D11Buffer* vertices = nullptr;
        ASSERT_TRUE(SUCCEEDED(GetD3D11Device()->CreateBuffer(&vertexDesc, nullptr, &vertices)));
        std::unique_ptr<d3d11draw::DrawCalls> calls = CreateD3D11DrawCalls(context);
        // Slot 0 has no buffer and is passed over; the second stream must still land in slot 1 and
        // not move up.
        const d3d11draw::VertexStream streams[] = {{nullptr, 0}, {vertices, 24}};
        d3d11draw::BindVertexStreams(*calls, streams, 2);
        ID3D11Buffer* bound = nullptr;
        UINT stride = 0, offset = 5;
        context->IAGetVertexBuffers(1, 1, &bound, &stride, &offset);
        EXPECT_EQ(bound, vertices);
        EXPECT_EQ(stride, 24u);
        EXPECT_EQ(offset, 0u);
        if (bound)
            bound->Release();
        vertices->Release();
    }
    // The last resource held by the test goes before the device is taken down.
    indices->Release();
    CleanupD3D11();
}
