/*
 * Carries out the pipeline calls on a Direct3D 11 device and its context. Creation methods
 * translate the back-end's plain descriptions into the API's structures and call the device;
 * mapping and binding go to the context. Objects cross the interface as opaque D3D11Object
 * pointers, which are cast back to their interface when used. A successful creation hands its
 * reference to the caller, who gives it up through Release, while a failed one returns the HRESULT
 * and leaves the output null.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineApiDevice.h"

#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStoreDevice.h"

#include <cstring>
#include <vector>

namespace
{
// The downcast is not checked at run time: the caller must pass an object of the kind that T
// names, such as a buffer to SetConstantBuffer.
template <typename T> T* AsPipe(D3D11Object* object)
{
    return static_cast<T*>(AsD3D11Child(object));
}

// The fields a render target's blend description has in both of its forms
// (with and without the logic operation).
template <typename Target> void FillBlendTarget(const D3D11BlendDesc& desc, Target& rt)
{
    rt.BlendEnable = desc.blendEnable;
    // The description already holds the API's numbers, so a cast is the whole translation:
    // kBlendSrcAlpha is 5, and so is D3D11_BLEND_SRC_ALPHA.
    rt.SrcBlend = D3D11_BLEND(desc.srcBlend);
    rt.DestBlend = D3D11_BLEND(desc.destBlend);
    rt.BlendOp = D3D11_BLEND_OP(desc.blendOp);
    rt.SrcBlendAlpha = D3D11_BLEND(desc.srcBlendAlpha);
    rt.DestBlendAlpha = D3D11_BLEND(desc.destBlendAlpha);
    rt.BlendOpAlpha = D3D11_BLEND_OP(desc.blendOpAlpha);
    rt.RenderTargetWriteMask = desc.writeMask;
}

class DevicePipelineApi final : public D3D11PipelineApi
{
public:
    DevicePipelineApi(ID3D11Device* device, ID3D11DeviceContext* context) : m_Device(device), m_Context(context)
    {
        // References of its own keep the device and context alive for as long as this object,
        // whatever the creator does with its own.
        m_Device->AddRef();
        m_Context->AddRef();
        void* out = nullptr;
        // The query adds a reference, which the destructor releases. On failure m_Device1 stays
        // null and only blend states with a logic operation are affected.
        if (SUCCEEDED(m_Device->QueryInterface(IidOf<ID3D11Device1>(), &out)))
            m_Device1 = static_cast<ID3D11Device1*>(out);
    }
    ~DevicePipelineApi() override
    {
        if (m_Device1)
            m_Device1->Release();
        m_Context->Release();
        m_Device->Release();
    }

    // Answers the count that remains after the release, as COM reports it.
    uint32_t Release(D3D11Object* object) override { return AsD3D11Child(object)->Release(); }
    void SetDebugName(D3D11Object* object, const char* name) override
    {
        // The size is that of the characters alone, without the terminator: "quad" is passed as 4
        // bytes.
        AsD3D11Child(object)->SetPrivateData(WKPDID_D3DDebugObjectName, UINT(std::strlen(name)), name);
    }

    int32_t CreateBlendState(const D3D11BlendDesc& desc, D3D11Object** state) override
    {
        *state = nullptr;
        // Logic operations exist only in the ID3D11Device1 description, so they need a path of
        // their own; other states are made without that interface.
        if (desc.logicOpEnable)
        {
            // Fails rather than making a state that would quietly blend without the requested
            // operation.
            if (!m_Device1)
                return E_NOINTERFACE;
            // Zeroing leaves IndependentBlendEnable false, so the API applies render target 0's
            // entry to all targets.
            D3D11_BLEND_DESC1 d = {};
            d.AlphaToCoverageEnable = desc.alphaToCoverage;
            D3D11_RENDER_TARGET_BLEND_DESC1& rt = d.RenderTarget[0];
            FillBlendTarget(desc, rt);
            rt.LogicOpEnable = TRUE;
            rt.LogicOp = D3D11_LOGIC_OP(desc.logicOp);
            ID3D11BlendState1* out = nullptr;
            const HRESULT hr = m_Device1->CreateBlendState1(&d, &out);
            // ID3D11BlendState1 derives from ID3D11BlendState, so SetBlendState can bind either
            // form through the base interface.
            if (SUCCEEDED(hr))
                *state = AsD3D11Object(out);
            return hr;
        }
        D3D11_BLEND_DESC d = {};
        d.AlphaToCoverageEnable = desc.alphaToCoverage;
        FillBlendTarget(desc, d.RenderTarget[0]);
        ID3D11BlendState* out = nullptr;
        const HRESULT hr = m_Device->CreateBlendState(&d, &out);
        if (SUCCEEDED(hr))
            *state = AsD3D11Object(out);
        return hr;
    }

    int32_t CreateDepthStencilState(const D3D11DepthStencilDesc& desc, D3D11Object** state) override
    {
        *state = nullptr;
        D3D11_DEPTH_STENCIL_DESC d = {};
        d.DepthEnable = desc.depthEnable;
        d.DepthWriteMask = D3D11_DEPTH_WRITE_MASK(desc.depthWriteMask);
        d.DepthFunc = D3D11_COMPARISON_FUNC(desc.depthFunc);
        d.StencilEnable = desc.stencilEnable;
        d.StencilReadMask = desc.stencilReadMask;
        d.StencilWriteMask = desc.stencilWriteMask;
        // The two arrays pair source and destination by index, front at 0 and back at 1; both must
        // keep the same order.
        const D3D11StencilFaceDesc* faces[2] = {&desc.front, &desc.back};
        D3D11_DEPTH_STENCILOP_DESC* out[2] = {&d.FrontFace, &d.BackFace};
        for (int i = 0; i < 2; ++i)
        {
            out[i]->StencilFailOp = D3D11_STENCIL_OP(faces[i]->failOp);
            out[i]->StencilDepthFailOp = D3D11_STENCIL_OP(faces[i]->depthFailOp);
            out[i]->StencilPassOp = D3D11_STENCIL_OP(faces[i]->passOp);
            out[i]->StencilFunc = D3D11_COMPARISON_FUNC(faces[i]->func);
        }
        ID3D11DepthStencilState* made = nullptr;
        const HRESULT hr = m_Device->CreateDepthStencilState(&d, &made);
        if (SUCCEEDED(hr))
            *state = AsD3D11Object(made);
        return hr;
    }

    int32_t CreateRasterizerState(const D3D11RasterizerDesc& desc, D3D11Object** state) override
    {
        *state = nullptr;
        D3D11_RASTERIZER_DESC d = {};
        d.FillMode = D3D11_FILL_MODE(desc.fillMode);
        d.CullMode = D3D11_CULL_MODE(desc.cullMode);
        d.FrontCounterClockwise = desc.frontCounterClockwise;
        d.DepthBias = desc.depthBias;
        d.DepthBiasClamp = desc.depthBiasClamp;
        d.SlopeScaledDepthBias = desc.slopeScaledDepthBias;
        d.DepthClipEnable = desc.depthClipEnable;
        d.ScissorEnable = desc.scissorEnable;
        d.MultisampleEnable = desc.multisampleEnable;
        d.AntialiasedLineEnable = desc.antialiasedLineEnable;
        ID3D11RasterizerState* made = nullptr;
        const HRESULT hr = m_Device->CreateRasterizerState(&d, &made);
        if (SUCCEEDED(hr))
            *state = AsD3D11Object(made);
        return hr;
    }

    int32_t CreateBuffer(const D3D11BufferDesc& desc, const void* initialData, D3D11Object** buffer) override
    {
        *buffer = nullptr;
        D3D11_BUFFER_DESC d = {};
        d.ByteWidth = desc.byteWidth;
        d.Usage = D3D11_USAGE(desc.usage);
        d.BindFlags = desc.bindFlags;
        d.CPUAccessFlags = desc.cpuAccess;
        d.MiscFlags = desc.miscFlags;
        D3D11_SUBRESOURCE_DATA data = {};
        data.pSysMem = initialData;
        ID3D11Buffer* made = nullptr;
        // Without initial contents the API must get a null pointer, not a description whose
        // pSysMem is null. The pitches stay zero because they have no meaning for buffers.
        const HRESULT hr = m_Device->CreateBuffer(&d, initialData ? &data : nullptr, &made);
        if (SUCCEEDED(hr))
            *buffer = AsD3D11Object(made);
        return hr;
    }

    int32_t CreateInputLayout(const D3D11InputElement* elements, uint32_t count, const void* signature,
                              size_t signatureSize, D3D11Object** layout) override
    {
        *layout = nullptr;
        std::vector<D3D11_INPUT_ELEMENT_DESC> d(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            // Only the pointer is copied, so the name must stay valid at least until the creation
            // call returns.
            d[i].SemanticName = elements[i].semanticName;
            d[i].SemanticIndex = elements[i].semanticIndex;
            d[i].Format = DXGI_FORMAT(elements[i].format);
            d[i].InputSlot = elements[i].inputSlot;
            d[i].AlignedByteOffset = elements[i].alignedByteOffset;
            d[i].InputSlotClass = D3D11_INPUT_CLASSIFICATION(elements[i].inputSlotClass);
            d[i].InstanceDataStepRate = elements[i].instanceDataStepRate;
        }
        ID3D11InputLayout* made = nullptr;
        // The signature is the compiled shader blob, or its input signature part, against which
        // the API checks the elements.
        const HRESULT hr = m_Device->CreateInputLayout(d.data(), count, signature, signatureSize, &made);
        if (SUCCEEDED(hr))
            *layout = AsD3D11Object(made);
        return hr;
    }

    int32_t Map(D3D11Object* buffer, uint32_t mapType, void** data) override
    {
        *data = nullptr;
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        // With map flags of 0 the call may wait for the GPU rather than return a still-drawing
        // error. The map type is the API's number, for example 4 for write-discard.
        const HRESULT hr = m_Context->Map(AsPipe<ID3D11Resource>(buffer), 0, D3D11_MAP(mapType), 0, &mapped);
        if (SUCCEEDED(hr))
            *data = mapped.pData;
        return hr;
    }
    // To be called once for each successful Map; the pointer that Map gave is invalid afterwards.
    void Unmap(D3D11Object* buffer) override { m_Context->Unmap(AsPipe<ID3D11Resource>(buffer), 0); }

    void SetBlendState(D3D11Object* state) override
    {
        // A null factor stands for 1 in all four channels, and the full mask lets every sample be
        // written.
        m_Context->OMSetBlendState(AsPipe<ID3D11BlendState>(state), nullptr, 0xFFFFFFFFu);
    }
    void SetDepthStencilState(D3D11Object* state, uint32_t stencilRef) override
    {
        m_Context->OMSetDepthStencilState(AsPipe<ID3D11DepthStencilState>(state), stencilRef);
    }
    void SetRasterizerState(D3D11Object* state) override
    {
        m_Context->RSSetState(AsPipe<ID3D11RasterizerState>(state));
    }
    void SetConstantBuffer(int stage, int slot, D3D11Object* buffer) override
    {
        // The API takes an array of buffers, so the address of this local serves as an array of
        // one.
        ID3D11Buffer* b = AsPipe<ID3D11Buffer>(buffer);
        // Only the given slot of the given stage changes: stage 3 with slot 2 becomes
        // GSSetConstantBuffers(2, 1, &b). Stage numbers outside 1 to 5 are ignored.
        switch (stage)
        {
        case 1:
            m_Context->VSSetConstantBuffers(UINT(slot), 1, &b);
            break;
        case 2:
            m_Context->PSSetConstantBuffers(UINT(slot), 1, &b);
            break;
        case 3:
            m_Context->GSSetConstantBuffers(UINT(slot), 1, &b);
            break;
        case 4:
            m_Context->HSSetConstantBuffers(UINT(slot), 1, &b);
            break;
        case 5:
            m_Context->DSSetConstantBuffers(UINT(slot), 1, &b);
            break;
        default:
            break;
        }
    }
    void SetShader(int stage, D3D11Object* shader) override
    {
        // Uses the same stage numbers as SetConstantBuffer, so the two switches must stay in step.
        // No class instances are passed, as dynamic shader linkage is not used.
        switch (stage)
        {
        case 1:
            m_Context->VSSetShader(AsPipe<ID3D11VertexShader>(shader), nullptr, 0);
            break;
        case 2:
            m_Context->PSSetShader(AsPipe<ID3D11PixelShader>(shader), nullptr, 0);
            break;
        case 3:
            m_Context->GSSetShader(AsPipe<ID3D11GeometryShader>(shader), nullptr, 0);
            break;
        case 4:
            m_Context->HSSetShader(AsPipe<ID3D11HullShader>(shader), nullptr, 0);
            break;
        case 5:
            m_Context->DSSetShader(AsPipe<ID3D11DomainShader>(shader), nullptr, 0);
            break;
        default:
            break;
        }
    }

private:
    ID3D11Device* m_Device;
    ID3D11DeviceContext* m_Context;
    // Null when the device does not offer the interface; check it before use.
    ID3D11Device1* m_Device1 = nullptr;
};
} // namespace

std::unique_ptr<D3D11PipelineApi> CreateD3D11PipelineApi(ID3D11Device* device, ID3D11DeviceContext* context)
{
    return std::make_unique<DevicePipelineApi>(device, context);
}
