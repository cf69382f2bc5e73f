#pragma once
// The Direct3D 11 calls of the back-end's pipeline parts: state objects,
// buffers, input layouts, constant-buffer and shader binding. Values are the
// API's own enumeration numbers; the back-end hands in the one over the
// device (CreateD3D11PipelineApi), tests a recording one. Objects are
// counted like the texture store's (D3D11Object, one reference per owner).
// Used only by the thread that owns the device.

#include <cstddef>
#include <cstdint>

struct D3D11Object;

namespace d3d11pipe
{
constexpr uint32_t kBlendZero = 1;
constexpr uint32_t kBlendOne = 2;
constexpr uint32_t kBlendSrcColor = 3;
constexpr uint32_t kBlendInvSrcColor = 4;
constexpr uint32_t kBlendSrcAlpha = 5;
constexpr uint32_t kBlendInvSrcAlpha = 6;
constexpr uint32_t kBlendDestAlpha = 7;
constexpr uint32_t kBlendInvDestAlpha = 8;
constexpr uint32_t kBlendDestColor = 9;
constexpr uint32_t kBlendInvDestColor = 10;
constexpr uint32_t kBlendSrcAlphaSat = 11;
constexpr uint32_t kBlendOpAdd = 1;
constexpr uint32_t kLogicOpXor = 10;

constexpr uint32_t kComparisonNever = 1;
constexpr uint32_t kComparisonLess = 2;
constexpr uint32_t kComparisonLessEqual = 4;
constexpr uint32_t kComparisonAlways = 8;
constexpr uint32_t kStencilOpKeep = 1;
constexpr uint32_t kStencilOpReplace = 3;
constexpr uint32_t kStencilOpIncrSat = 4;

constexpr uint32_t kFillWireframe = 2;
constexpr uint32_t kFillSolid = 3;
constexpr uint32_t kCullNone = 1;
constexpr uint32_t kCullFront = 2;
constexpr uint32_t kCullBack = 3;

constexpr uint32_t kUsageDefault = 0;
constexpr uint32_t kUsageDynamic = 2;
constexpr uint32_t kBindVertexBuffer = 0x1;
constexpr uint32_t kBindIndexBuffer = 0x2;
constexpr uint32_t kBindConstantBuffer = 0x4;
constexpr uint32_t kBindStreamOutput = 0x10;
constexpr uint32_t kCpuAccessWrite = 0x10000;
constexpr uint32_t kMapWrite = 2;
constexpr uint32_t kMapWriteDiscard = 4;
constexpr uint32_t kMapWriteNoOverwrite = 5;

constexpr uint32_t kFormatUnknown = 0;
constexpr uint32_t kFormatR32G32B32A32Float = 2;
constexpr uint32_t kFormatR32G32B32A32Sint = 4;
constexpr uint32_t kFormatR32G32B32Float = 6;
constexpr uint32_t kFormatR16G16B16A16Float = 10;
constexpr uint32_t kFormatR32G32Float = 16;
constexpr uint32_t kFormatR32G32Sint = 18;
constexpr uint32_t kFormatR8G8B8A8Unorm = 28;
constexpr uint32_t kFormatR8G8B8A8Snorm = 31;
constexpr uint32_t kFormatR16G16Float = 34;
constexpr uint32_t kFormatR32Float = 41;
constexpr uint32_t kFormatR32Sint = 43;
} // namespace d3d11pipe

// D3D11_RENDER_TARGET_BLEND_DESC1 of render target 0 and the description's
// alpha-to-coverage flag; independent blending is always off. With
// logicOpEnable the ID3D11Device1 form is made.
struct D3D11BlendDesc
{
    bool alphaToCoverage = false;
    bool blendEnable = false;
    bool logicOpEnable = false;
    uint32_t srcBlend = 0, destBlend = 0, blendOp = 0;
    uint32_t srcBlendAlpha = 0, destBlendAlpha = 0, blendOpAlpha = 0;
    uint32_t logicOp = 0;
    uint8_t writeMask = 0;
};

struct D3D11StencilFaceDesc
{
    uint32_t failOp = 0, depthFailOp = 0, passOp = 0, func = 0;
    bool operator==(const D3D11StencilFaceDesc& o) const
    {
        return failOp == o.failOp && depthFailOp == o.depthFailOp && passOp == o.passOp && func == o.func;
    }
};

struct D3D11DepthStencilDesc
{
    bool depthEnable = false;
    uint32_t depthWriteMask = 0; // 0 zero, 1 all
    uint32_t depthFunc = 0;
    bool stencilEnable = false;
    uint8_t stencilReadMask = 0, stencilWriteMask = 0;
    D3D11StencilFaceDesc front, back;
};

struct D3D11RasterizerDesc
{
    uint32_t fillMode = 0, cullMode = 0;
    bool frontCounterClockwise = false;
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f, slopeScaledDepthBias = 0.0f;
    bool depthClipEnable = false, scissorEnable = false, multisampleEnable = false, antialiasedLineEnable = false;
};

struct D3D11BufferDesc
{
    uint32_t byteWidth = 0, usage = 0, bindFlags = 0, cpuAccess = 0, miscFlags = 0;
};

// D3D11_INPUT_ELEMENT_DESC; the semantic name points at a string that lives
// for the program.
struct D3D11InputElement
{
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    uint32_t format = 0;
    uint32_t inputSlot = 0;
    uint32_t alignedByteOffset = 0;
    uint32_t inputSlotClass = 0; // 0 per vertex
    uint32_t instanceDataStepRate = 0;
};

class D3D11PipelineApi
{
public:
    virtual ~D3D11PipelineApi() = default;

    virtual uint32_t Release(D3D11Object* object) = 0;
    virtual void SetDebugName(D3D11Object* object, const char* name) = 0;

    // HRESULT values as the API gives them (negative: failure).
    virtual int32_t CreateBlendState(const D3D11BlendDesc& desc, D3D11Object** state) = 0;
    virtual int32_t CreateDepthStencilState(const D3D11DepthStencilDesc& desc, D3D11Object** state) = 0;
    virtual int32_t CreateRasterizerState(const D3D11RasterizerDesc& desc, D3D11Object** state) = 0;
    // Initial contents optional (null).
    virtual int32_t CreateBuffer(const D3D11BufferDesc& desc, const void* initialData, D3D11Object** buffer) = 0;
    virtual int32_t CreateInputLayout(const D3D11InputElement* elements, uint32_t count, const void* signature,
                                      size_t signatureSize, D3D11Object** layout) = 0;

    // Subresource 0 of a buffer.
    virtual int32_t Map(D3D11Object* buffer, uint32_t mapType, void** data) = 0;
    virtual void Unmap(D3D11Object* buffer) = 0;

    // No blend factor, sample mask all ones.
    virtual void SetBlendState(D3D11Object* state) = 0;
    virtual void SetDepthStencilState(D3D11Object* state, uint32_t stencilRef) = 0;
    virtual void SetRasterizerState(D3D11Object* state) = 0;
    // Shader stages 1 to 5 (vertex, pixel, geometry, hull, domain).
    virtual void SetConstantBuffer(int stage, int slot, D3D11Object* buffer) = 0;
    virtual void SetShader(int stage, D3D11Object* shader) = 0;
};
