/*
 * Carries out the abstract draw calls on a Direct3D 11 device context, nearly one context call for
 * each. The drawing rules decide what to call and pass plain numbers and untyped pointers; here
 * these are cast back to the API's types. The casts of topologies and clear flags hold only
 * because the numbers agree, which the static assertions check at compile time. Nothing is
 * filtered or remembered, so each call reaches the context.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11DrawCallsDevice.h"

// The topology numbers of the draw rules are the API's own.
static_assert(d3d11draw::kTopologyPointList == D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
static_assert(d3d11draw::kTopologyLineList == D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
static_assert(d3d11draw::kTopologyLineStrip == D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP);
static_assert(d3d11draw::kTopologyTriangleList == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
static_assert(d3d11draw::kTopologyTriangleStrip == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
// The clear bits sit one place higher than the API's flags: depth is 2 against 1, stencil 4
// against 2.
static_assert(d3d11draw::kClearDepthBit >> 1 == D3D11_CLEAR_DEPTH);
static_assert(d3d11draw::kClearStencilBit >> 1 == D3D11_CLEAR_STENCIL);
// The patch lists are numbered consecutively in the API, so checking the first one anchors the
// rest.
static_assert(d3d11draw::PatchList(1) == D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST);

namespace
{
class ContextDrawCalls final : public d3d11draw::DrawCalls
{
public:
    // The reference taken here and dropped in the destructor keeps the context alive as long as
    // this object. The context must not be null.
    explicit ContextDrawCalls(ID3D11DeviceContext* context) : m_Context(context) { m_Context->AddRef(); }
    ~ContextDrawCalls() override { m_Context->Release(); }

    void SetPrimitiveTopology(uint32_t topology) override
    {
        m_Context->IASetPrimitiveTopology(static_cast<D3D11_PRIMITIVE_TOPOLOGY>(topology));
    }
    void SetVertexBuffer(int slot, const void* buffer, uint32_t stride) override
    {
        // The API takes non-const pointers, so the const of the interface is cast away. The
        // pointer must really be an ID3D11Buffer, as nothing checks it.
        ID3D11Buffer* d3dBuffer = static_cast<ID3D11Buffer*>(const_cast<void*>(buffer));
        const UINT offset = 0;
        m_Context->IASetVertexBuffers(UINT(slot), 1, &d3dBuffer, &stride, &offset);
    }
    void SetInputLayout(const void* layout) override
    {
        m_Context->IASetInputLayout(static_cast<ID3D11InputLayout*>(const_cast<void*>(layout)));
    }
    void SetIndexBuffer16(const void* buffer) override
    {
        // Fixed to 16-bit indices from offset 0; a draw reaches later indices through its first
        // index.
        m_Context->IASetIndexBuffer(static_cast<ID3D11Buffer*>(const_cast<void*>(buffer)), DXGI_FORMAT_R16_UINT, 0);
    }
    void Draw(uint32_t vertexCount, uint32_t firstVertex) override { m_Context->Draw(vertexCount, firstVertex); }
    void DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex) override
    {
        m_Context->DrawIndexed(indexCount, firstIndex, baseVertex);
    }
    void DrawInstanced(uint32_t vertexCount, uint32_t instanceCount) override
    {
        m_Context->DrawInstanced(vertexCount, instanceCount, 0, 0);
    }
    void ClearColor(const void* view, const float colour[4]) override
    {
        m_Context->ClearRenderTargetView(static_cast<ID3D11RenderTargetView*>(const_cast<void*>(view)), colour);
    }
    void ClearDepthStencil(const void* view, uint32_t flags, float depth, uint8_t stencil) override
    {
        m_Context->ClearDepthStencilView(static_cast<ID3D11DepthStencilView*>(const_cast<void*>(view)), flags, depth,
                                         stencil);
    }
    void SetViewport(const d3d11draw::Rect& rect) override
    {
        D3D11_VIEWPORT viewport = {};
        viewport.TopLeftX = FLOAT(rect.x);
        viewport.TopLeftY = FLOAT(rect.y);
        viewport.Width = FLOAT(rect.width);
        viewport.Height = FLOAT(rect.height);
        // The full depth range is set with each viewport, because the rectangle carries none.
        viewport.MinDepth = 0.0f;
        viewport.MaxDepth = 1.0f;
        m_Context->RSSetViewports(1, &viewport);
    }
    void SetScissorRect(const d3d11draw::Rect& rect) override
    {
        D3D11_RECT scissor = {};
        scissor.left = rect.x;
        scissor.top = rect.y;
        // Direct3D wants edges, not a size: x 10 with width 30 gives left 10 and right 40, the
        // right edge being exclusive.
        scissor.right = rect.x + rect.width;
        scissor.bottom = rect.y + rect.height;
        m_Context->RSSetScissorRects(1, &scissor);
    }

private:
    ID3D11DeviceContext* m_Context;
};
} // namespace

std::unique_ptr<d3d11draw::DrawCalls> CreateD3D11DrawCalls(ID3D11DeviceContext* context)
{
    return std::make_unique<ContextDrawCalls>(context);
}
