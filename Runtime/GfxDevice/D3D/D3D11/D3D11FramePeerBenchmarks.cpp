// The Direct3D 11 side of the Direct3D 9 frame benchmark
// (D3D9/D3D9FrameBenchmarks.cpp): the same frame on the Direct3D 11 layer
// with its swap chain on a window of its own. Kept in a file of its own:
// the layer's types (vkd3d's) and the Direct3D 9 stand-in's (Win32's) do
// not share a translation unit.
#include "Compat/D3D11/D3D11.h"
#include "Compat/D3D11/D3D11SwapChain.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace d3d11_frame_peer
{
// Everything one benchmark window needs. Each pointer owns one reference and starts out null,
// which lets Destroy take a Peer that Create filled only in part.
struct Peer
{
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    ID3D11LayerSwapChain* chain = nullptr;
    ID3D11RenderTargetView* target = nullptr;
    ID3D11VertexShader* vs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    ID3D11InputLayout* layout = nullptr;
    ID3D11Buffer* vertices = nullptr;
    ID3D11Query* done = nullptr;
    uint32_t width = 0, height = 0, vertexCount = 0;
};

// Accepts null and a half-built Peer. The objects go in reverse order of use, with the context and
// then the device last.
void Destroy(Peer* peer)
{
    if (peer == nullptr)
        return;
    IUnknown* objects[] = {peer->done,   peer->vertices, peer->layout,  peer->ps,    peer->vs,
                           peer->target, peer->chain,    peer->context, peer->device};
    // The context holds references to whatever is bound to it. Clearing its state first drops
    // those, so the releases below can really free the objects.
    if (peer->context != nullptr)
        peer->context->ClearState();
    for (IUnknown* object : objects)
        if (object != nullptr)
            object->Release();
    delete peer;
}

// Vertices of 8 floats: position (x, y, z, w), colour (r, g, b, a).
Peer* Create(void* display, unsigned long window, uint32_t width, uint32_t height, const uint8_t* vs, size_t vsSize,
             const uint8_t* ps, size_t psSize, const float* vertices, uint32_t vertexCount, std::string* error)
{
    Peer* peer = new Peer;
    peer->width = width;
    peer->height = height;
    peer->vertexCount = vertexCount;
    // Common exit for each failed step: it stores the reason, releases what exists so far and
    // yields null. `error` is written without a check, so the caller must pass a valid string.
    auto fail = [&](const char* what)
    {
        *error = what;
        Destroy(peer);
        return nullptr;
    };
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                 &peer->device, nullptr, &peer->context)))
        return fail("no Direct3D 11 device");
    DXGI_SWAP_CHAIN_DESC1 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Width = width;
    desc.Height = height;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = 0x20;
    desc.BufferCount = 1;
    if (FAILED(CreateD3D11LayerSwapChainForWindow(peer->device, display, window, &desc, &peer->chain)))
        return fail("no swap chain on the window");
    ID3D11Texture2D* buffer = nullptr;
    if (FAILED(peer->chain->GetBuffer(0, IidOf<ID3D11Texture2D>(), reinterpret_cast<void**>(&buffer))))
        return fail("no buffer of the chain");
    const HRESULT made = peer->device->CreateRenderTargetView(buffer, nullptr, &peer->target);
    // The view keeps its own reference to the texture, so this one is given back at once, before
    // the result is tested, and neither outcome leaks it.
    buffer->Release();
    if (FAILED(made))
        return fail("no view of the chain's buffer");
    if (FAILED(peer->device->CreateVertexShader(vs, vsSize, nullptr, &peer->vs)) ||
        FAILED(peer->device->CreatePixelShader(ps, psSize, nullptr, &peer->ps)))
        return fail("the programs were refused");
    // Position takes 4 floats, or 16 bytes, so colour starts at offset 16 and a vertex spans 32
    // bytes. The buffer size below and the stride in Frame depend on the same 32. The vertex
    // shader's bytecode is passed to the layout because its input signature is matched against
    // these names.
    const D3D11_INPUT_ELEMENT_DESC elements[2] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    if (FAILED(peer->device->CreateInputLayout(elements, 2, vs, vsSize, &peer->layout)))
        return fail("no input layout");
    const D3D11_BUFFER_DESC bufferDesc{vertexCount * 32u, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    // CreateBuffer copies the data, so the caller's array need not outlive this call. Three
    // vertices make a buffer of 96 bytes.
    const D3D11_SUBRESOURCE_DATA initial{vertices, 0, 0};
    if (FAILED(peer->device->CreateBuffer(&bufferDesc, &initial, &peer->vertices)))
        return fail("no vertex buffer");
    const D3D11_QUERY_DESC query{D3D11_QUERY_EVENT, 0};
    if (FAILED(peer->device->CreateQuery(&query, &peer->done)))
        return fail("no event query");
    return peer;
}

// Clear, the triangles, present; then waits until the device is done.
bool Frame(Peer* peer)
{
    ID3D11DeviceContext& c = *peer->context;
    const float clear[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    c.OMSetRenderTargets(1, &peer->target, nullptr);
    c.ClearRenderTargetView(peer->target, clear);
    const D3D11_VIEWPORT viewport{0.0f, 0.0f, float(peer->width), float(peer->height), 0.0f, 1.0f};
    c.RSSetViewports(1, &viewport);
    const UINT stride = 32, offset = 0;
    c.IASetInputLayout(peer->layout);
    c.IASetVertexBuffers(0, 1, &peer->vertices, &stride, &offset);
    c.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    c.VSSetShader(peer->vs, nullptr, 0);
    c.PSSetShader(peer->ps, nullptr, 0);
    c.Draw(peer->vertexCount, 0);
    // Sync interval 0 presents without waiting for a vertical blank, which would otherwise cap the
    // frame rate.
    if (FAILED(peer->chain->Present(0, 0)))
        return false;
    // An event query has an End and no Begin; it signals once the device has finished the commands
    // issued before it.
    c.End(peer->done);
    BOOL finished = FALSE;
    // Spins without sleeping while the answer is S_FALSE. Flags of 0 let GetData flush the queued
    // commands, without which the event might never be reached. A failure code also ends the loop.
    while (c.GetData(peer->done, &finished, sizeof(finished), 0) == S_FALSE)
    {
    }
    return true;
}
} // namespace d3d11_frame_peer
