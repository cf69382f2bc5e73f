/*
 * Draws a texture over the whole target as a quad of four vertices, straight through the immediate
 * context. The shaders, input layout, vertex buffer and state objects are made on first use and
 * kept in one global set until ReleaseD3D11InternalBlit. With a host, the host sets the render
 * states and may supply the sampler; without one, the blit uses its own states and puts the
 * context's blend, depth and rasterizer states back afterwards. Everything that can make a blit
 * fail comes before the context's states are saved, so an early return has nothing to restore.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InternalBlit.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11BlitPrograms.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"

#include <cstdio>
#include <cstring>

namespace
{
// The exact layout of the vertex buffer: 20 bytes, position at offset 0 and texture coordinates at
// 12. The element descriptions in CreateGeometry repeat these offsets and must change with it.
struct BlitVertex
{
    float x, y, z;
    float u, v;
};

// The bytecode to create the shaders from. The pointers are not owned; a default-constructed value
// names the built-in programs.
struct Programs
{
    const uint8_t* vertex = kD3D11BlitVertexProgram;
    size_t vertexSize = kD3D11BlitVertexProgramSize;
    const uint8_t* pixel = kD3D11BlitPixelProgram;
    size_t pixelSize = kD3D11BlitPixelProgramSize;
};
Programs gPrograms;

// One reference per non-null pointer. Null means not made yet or refused, and the next blit that
// needs the object tries again.
struct BlitResources
{
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
    ID3D11InputLayout* layout = nullptr;
    ID3D11Buffer* vertices = nullptr;
    // Used without a host.
    ID3D11BlendState* blend = nullptr;
    ID3D11DepthStencilState* depth = nullptr;
    ID3D11RasterizerState* raster = nullptr;
    // Index 0 filters by point, index 1 bilinearly.
    ID3D11SamplerState* samplers[2] = {};
};
// The objects belong to the device they were made on, and the null checks do not compare devices.
// ReleaseD3D11InternalBlit must therefore run before another device takes over.
BlitResources gBlit;

// Takes the pointer by reference and clears it, so a repeated release does nothing and the next
// blit creates the object anew.
template <typename T> void ReleaseBlitObject(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Returns false so that a caller can log and fail in one statement. The result is printed in
// hexadecimal: E_FAIL reads HR=80004005.
bool LogFailure(const char* what, HRESULT hr)
{
    char message[96];
    std::snprintf(message, sizeof(message), "d3d11: failed to create internal blit %s, HR=%x", what, unsigned(hr));
    DebugStringToFile(message, 0, __FILE__, __LINE__, kLogModeError);
    return false;
}

// Makes the vertex shader before the pixel shader, so a pixel shader never exists without its
// vertex shader. If only the pixel shader was refused, the next call keeps the vertex shader and
// retries the other.
bool CreatePrograms(ID3D11Device* device, D3D11BlitHost* host)
{
    if (gBlit.vertexShader != nullptr && gBlit.pixelShader != nullptr)
        return true;
    HRESULT hr = S_OK;
    if (gBlit.vertexShader == nullptr)
    {
        hr = device->CreateVertexShader(gPrograms.vertex, gPrograms.vertexSize, nullptr, &gBlit.vertexShader);
        // A success code with a null object counts as a failure too, since the later steps rely on
        // the pointer.
        if (FAILED(hr) || gBlit.vertexShader == nullptr)
        {
            gBlit.vertexShader = nullptr;
            return LogFailure("vertex shader", hr);
        }
        SetD3D11DebugName(gBlit.vertexShader, "InternalBlit-VertexShader");
        // Reached only when the vertex shader has just been created, not at each blit.
        if (host != nullptr)
            host->InternInputSignature(gPrograms.vertex, gPrograms.vertexSize);
    }
    hr = device->CreatePixelShader(gPrograms.pixel, gPrograms.pixelSize, nullptr, &gBlit.pixelShader);
    if (FAILED(hr) || gBlit.pixelShader == nullptr)
    {
        gBlit.pixelShader = nullptr;
        return LogFailure("pixel shader", hr);
    }
    SetD3D11DebugName(gBlit.pixelShader, "InternalBlit-PixelShader");
    return true;
}

// The quad's layout and dynamic vertex buffer; false (with a console line)
// when the layer refuses them.
bool CreateGeometry(ID3D11Device* device)
{
    // Direct3D checks the elements against the input signature in the vertex program's bytecode,
    // so a layout is tied to that program and has to be released when the bytecode is replaced.
    if (gBlit.layout == nullptr)
    {
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        const HRESULT hr =
            device->CreateInputLayout(elements, 2, gPrograms.vertex, gPrograms.vertexSize, &gBlit.layout);
        if (FAILED(hr) || gBlit.layout == nullptr)
        {
            gBlit.layout = nullptr;
            printf_console("d3d11: failed to create the internal blit's input layout [0x%X]\n", unsigned(hr));
            return false;
        }
        SetD3D11DebugName(gBlit.layout, "InternalBlit-InputLayout");
    }
    if (gBlit.vertices == nullptr)
    {
        D3D11_BUFFER_DESC desc;
        std::memset(&desc, 0, sizeof(desc));
        // Four vertices of 20 bytes: 80 bytes, rewritten at each blit.
        desc.ByteWidth = UINT(4 * sizeof(BlitVertex));
        // Dynamic usage with CPU write access is what Map with D3D11_MAP_WRITE_DISCARD requires.
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        const HRESULT hr = device->CreateBuffer(&desc, nullptr, &gBlit.vertices);
        if (FAILED(hr) || gBlit.vertices == nullptr)
        {
            gBlit.vertices = nullptr;
            printf_console("d3d11: failed to create the internal blit's vertex buffer [0x%X]\n", unsigned(hr));
            return false;
        }
        SetD3D11DebugName(gBlit.vertices, "InternalBlit-VertexBuffer");
    }
    return true;
}

// The states for a blit without a host. A refused state does not stop the others from being tried,
// nothing is logged, and the result is true only when all three exist.
bool CreateOwnStates(ID3D11Device* device)
{
    if (gBlit.blend == nullptr)
    {
        D3D11_BLEND_DESC desc;
        // Zeroing leaves blending disabled, so the source overwrites the target. The factors and
        // operations are filled in all the same, because zero is not a valid value for them.
        std::memset(&desc, 0, sizeof(desc));
        D3D11_RENDER_TARGET_BLEND_DESC& rt = desc.RenderTarget[0];
        rt.SrcBlend = rt.SrcBlendAlpha = D3D11_BLEND_ONE;
        rt.DestBlend = rt.DestBlendAlpha = D3D11_BLEND_ZERO;
        rt.BlendOp = rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        rt.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
        if (FAILED(device->CreateBlendState(&desc, &gBlit.blend)))
            gBlit.blend = nullptr;
    }
    if (gBlit.depth == nullptr)
    {
        D3D11_DEPTH_STENCIL_DESC desc;
        std::memset(&desc, 0, sizeof(desc));
        // Depth testing is on but passes for every pixel and writes nothing, so the depth buffer
        // neither hides the quad nor changes.
        desc.DepthEnable = TRUE;
        desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
        desc.DepthFunc = D3D11_COMPARISON_ALWAYS;
        // Stencilling stays disabled, yet the operations need valid values, and zero is not one of
        // them.
        desc.FrontFace.StencilFailOp = desc.FrontFace.StencilDepthFailOp = desc.FrontFace.StencilPassOp =
            D3D11_STENCIL_OP_KEEP;
        desc.FrontFace.StencilFunc = D3D11_COMPARISON_ALWAYS;
        desc.BackFace = desc.FrontFace;
        if (FAILED(device->CreateDepthStencilState(&desc, &gBlit.depth)))
            gBlit.depth = nullptr;
    }
    if (gBlit.raster == nullptr)
    {
        D3D11_RASTERIZER_DESC desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.FillMode = D3D11_FILL_SOLID;
        // With culling off, the winding of the strip's triangles does not matter.
        desc.CullMode = D3D11_CULL_NONE;
        desc.DepthClipEnable = TRUE;
        if (FAILED(device->CreateRasterizerState(&desc, &gBlit.raster)))
            gBlit.raster = nullptr;
    }
    return gBlit.blend != nullptr && gBlit.depth != nullptr && gBlit.raster != nullptr;
}

// Any filter other than bilinear gets the point sampler. The result is null when creation fails;
// binding null makes Direct3D use its default sampler state.
ID3D11SamplerState* OwnSampler(ID3D11Device* device, D3D11BlitFilter filter)
{
    const int kind = filter == kD3D11BlitBilinear ? 1 : 0;
    if (gBlit.samplers[kind] == nullptr)
    {
        D3D11_SAMPLER_DESC desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.Filter = kind == 1 ? D3D11_FILTER_MIN_MAG_MIP_LINEAR : D3D11_FILTER_MIN_MAG_MIP_POINT;
        desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
        // The largest float, so no mip level is cut off. The zero left by memset would confine
        // sampling to the most detailed level.
        desc.MaxLOD = 3.402823466e+38f;
        if (FAILED(device->CreateSamplerState(&desc, &gBlit.samplers[kind])))
            gBlit.samplers[kind] = nullptr;
    }
    return gBlit.samplers[kind];
}

// The context's state objects, put back after a blit without a host.
struct SavedStates
{
    ID3D11BlendState* blend = nullptr;
    FLOAT factor[4] = {};
    UINT mask = 0;
    ID3D11DepthStencilState* depth = nullptr;
    UINT stencilRef = 0;
    ID3D11RasterizerState* raster = nullptr;

    // The getters add a reference to each object they return, so every Save needs one Restore. A
    // null result stands for the default state and is put back as null.
    void Save(ID3D11DeviceContext* context)
    {
        context->OMGetBlendState(&blend, factor, &mask);
        context->OMGetDepthStencilState(&depth, &stencilRef);
        context->RSGetState(&raster);
    }
    // Sets the states before dropping the references: the context takes its own reference when a
    // state is set, whereas an object released first could already be gone.
    void Restore(ID3D11DeviceContext* context)
    {
        context->OMSetBlendState(blend, factor, mask);
        context->OMSetDepthStencilState(depth, stencilRef);
        context->RSSetState(raster);
        ReleaseBlitObject(blend);
        ReleaseBlitObject(depth);
        ReleaseBlitObject(raster);
    }
};
} // namespace

// Maps (s0, t0) to the lower left corner and (s1, t1) to the upper right; swapping t0 and t1 flips
// the picture. Returns false when the device, context or view is missing or a needed object cannot
// be made, in which case nothing is drawn.
bool BlitQuadD3D11(float s0, float t0, float s1, float t1, ID3D11ShaderResourceView* view, D3D11BlitHost* host,
                   D3D11BlitFilter filter)
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (device == nullptr || context == nullptr || view == nullptr)
        return false;
    if (host == nullptr && !CreateOwnStates(device))
        return false;
    if (host != nullptr)
        host->SetBlitStates();
    if (!CreatePrograms(device, host) || !CreateGeometry(device))
        return false;

    // (-1, -1), (-1, 1), (1, 1), (1, -1) as a strip.
    const BlitVertex quad[4] = {{-1.0f, -1.0f, 0.1f, s0, t0},
                                {-1.0f, 1.0f, 0.1f, s0, t1},
                                {1.0f, -1.0f, 0.1f, s1, t0},
                                {1.0f, 1.0f, 0.1f, s1, t1}};
    D3D11_MAPPED_SUBRESOURCE mapped;
    // Discarding gives the buffer fresh memory, so draws still queued from earlier blits keep
    // their own coordinates.
    const HRESULT hr = context->Map(gBlit.vertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    if (FAILED(hr) || mapped.pData == nullptr)
    {
        printf_console("d3d11: failed to lock the internal blit's vertex buffer [0x%X]\n", unsigned(hr));
        return false;
    }
    std::memcpy(mapped.pData, quad, sizeof(quad));
    // The buffer must be unmapped before the draw can read it.
    context->Unmap(gBlit.vertices, 0);

    SavedStates saved;
    ID3D11SamplerState* sampler = nullptr;
    if (host != nullptr)
    {
        // The bindings below go straight to the context and not through the host, so the host is
        // told before they change.
        host->ForgetBindings();
        sampler = host->SlotZeroSampler(int(filter));
    }
    else
    {
        // Must come before the blit's own states are set, or those would be saved in place of the
        // caller's.
        saved.Save(context);
        const FLOAT factor[4] = {0, 0, 0, 0};
        // The factor has no effect while blending is off; the mask with all bits set writes every
        // sample.
        context->OMSetBlendState(gBlit.blend, factor, 0xFFFFFFFFu);
        context->OMSetDepthStencilState(gBlit.depth, 0);
        context->RSSetState(gBlit.raster);
    }
    // Covers both a blit without a host and a host that has no sampler for this filter.
    if (sampler == nullptr)
        sampler = OwnSampler(device, filter);

    context->VSSetShader(gBlit.vertexShader, nullptr, 0);
    context->PSSetShader(gBlit.pixelShader, nullptr, 0);
    // No geometry, hull or domain program for the quad.
    context->GSSetShader(nullptr, nullptr, 0);
    context->HSSetShader(nullptr, nullptr, 0);
    context->DSSetShader(nullptr, nullptr, 0);
    context->IASetInputLayout(gBlit.layout);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    const UINT stride = sizeof(BlitVertex), offset = 0;
    context->IASetVertexBuffers(0, 1, &gBlit.vertices, &stride, &offset);
    context->PSSetShaderResources(0, 1, &view);
    context->PSSetSamplers(0, 1, &sampler);
    // Four strip vertices make two triangles, vertices 0, 1, 2 and 1, 2, 3, which share the
    // diagonal and together fill clip space from -1 to 1.
    context->Draw(4, 0);
    ID3D11ShaderResourceView* none = nullptr;
    // Unbinds the texture so that it can become a render target next; Direct3D 11 does not allow a
    // resource to be bound for reading and writing at once. Slot 0 stays empty, as the earlier
    // view is not put back.
    context->PSSetShaderResources(0, 1, &none);
    // Only the blend, depth and rasterizer states return. The shaders, layout, topology, vertex
    // buffer and sampler of the blit stay bound, so the next draw has to set its own.
    if (host == nullptr)
        saved.Restore(context);
    return true;
}

// Can be called at any time, even when nothing was created. The chosen bytecode is kept, and the
// next blit builds the objects again from it.
void ReleaseD3D11InternalBlit()
{
    ReleaseBlitObject(gBlit.vertexShader);
    ReleaseBlitObject(gBlit.pixelShader);
    ReleaseBlitObject(gBlit.layout);
    ReleaseBlitObject(gBlit.vertices);
    ReleaseBlitObject(gBlit.blend);
    ReleaseBlitObject(gBlit.depth);
    ReleaseBlitObject(gBlit.raster);
    ReleaseBlitObject(gBlit.samplers[0]);
    ReleaseBlitObject(gBlit.samplers[1]);
}

// Returns the stored pointer without adding a reference; null before the first blit and after a
// release.
ID3D11VertexShader* GetD3D11BlitVertexShaderForTests()
{
    return gBlit.vertexShader;
}

// A null program selects the built-in one, even if an earlier call had replaced it. The bytecode
// is not copied, so it must stay valid for as long as it is selected.
void SetD3D11BlitProgramsForTests(const uint8_t* vertex, size_t vertexSize, const uint8_t* pixel, size_t pixelSize)
{
    // Objects made from the old bytecode go first; otherwise their non-null pointers would keep
    // the new programs from being used.
    ReleaseD3D11InternalBlit();
    gPrograms = Programs();
    if (vertex != nullptr)
    {
        gPrograms.vertex = vertex;
        gPrograms.vertexSize = vertexSize;
    }
    if (pixel != nullptr)
    {
        gPrograms.pixel = pixel;
        gPrograms.pixelSize = pixelSize;
    }
}
