/*
 * Translates engine render state into Direct3D 12 descriptions and creates pipeline states from
 * them. A graphics key feeds BuildD3D12GraphicsPipelineDesc, which gathers shader code, blend,
 * raster and depth-stencil state, input layout and target formats; the create function then passes
 * the result to the device. Engine enumerations go through small tables or offsets with a valid
 * fallback for out-of-range values. The descriptions borrow pointers from the key's objects, so
 * those must outlive the creation call.
 */
#include "Runtime/GfxDevice/D3D12/D3D12PipelineState.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12VertexDeclaration.h"

#include <cstring>

namespace
{
// Engine blend factors in engine order: zero, one, destination colour,
// source colour, one minus destination colour, source alpha, one minus
// source colour, destination alpha, one minus destination alpha, source
// alpha saturate, one minus source alpha.
const uint8_t kColorFactors[11] = {1, 2, 9, 3, 10, 5, 4, 7, 8, 11, 6};
// Colour factors become their alpha counterparts.
const uint8_t kAlphaFactors[11] = {1, 2, 7, 5, 8, 5, 6, 7, 8, 11, 6};
// Engine comparisons: disabled, never, less, equal, less-equal, greater,
// not-equal, greater-equal, always.
const uint8_t kComparisons[9] = {8, 1, 2, 3, 4, 5, 6, 7, 8};

// Values past the table fall back to 2, D3D12_BLEND_ONE.
D3D12_BLEND ColorFactor(uint8_t factor)
{
    return D3D12_BLEND(factor < 11 ? kColorFactors[factor] : 2);
}

// Direct3D 12 does not accept colour factors in the alpha slots, hence the second table: engine
// factor 2, destination colour, gives 9 in the colour table but 7, destination alpha, here.
D3D12_BLEND AlphaFactor(uint8_t factor)
{
    return D3D12_BLEND(factor < 11 ? kAlphaFactors[factor] : 2);
}

D3D12_BLEND_OP BlendOp(uint8_t op)
{
    // Add, subtract, reverse subtract, min, max; logical ones (and anything
    // else) blend as add.
    return D3D12_BLEND_OP(op < 5 ? op + 1 : 1);
}

// Both a disabled comparison (0) and an out-of-range one become 8, always, so the test passes.
D3D12_COMPARISON_FUNC Comparison(uint8_t function)
{
    return D3D12_COMPARISON_FUNC(function < 9 ? kComparisons[function] : 8);
}

// The engine's order is Direct3D 12's less one: 0 becomes 1, keep, and 7 becomes 8. Larger values
// also become keep.
D3D12_STENCIL_OP StencilOp(uint8_t op)
{
    return D3D12_STENCIL_OP(op < 8 ? op + 1 : 1);
}

// An absent stage becomes a null pointer with length 0, which is how Direct3D 12 is told that a
// stage is unused.
D3D12_SHADER_BYTECODE Bytecode(const D3D12ProgramCode* program)
{
    D3D12_SHADER_BYTECODE code = {nullptr, 0};
    if (program != nullptr)
    {
        code.pShaderBytecode = program->code;
        code.BytecodeLength = program->length;
    }
    return code;
}

// Counts the low three bits only. The rasterizer uses just the parity, so two set flags cancel
// out: flags 3 count 2 and leave the winding clockwise, flags 7 count 3 and turn it over.
int PopCount3(uint32_t flags)
{
    return int((flags & 1) != 0) + int((flags & 2) != 0) + int((flags & 4) != 0);
}
} // namespace

// Start every key here. The caches hash and compare raw bytes, so padding and unused fields must
// be zero or equal states would miss each other.
D3D12GraphicsPipelineKey D3D12GraphicsPipelineKey::Make()
{
    D3D12GraphicsPipelineKey key;
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    // -1 means nothing is forced; 0 could not serve, as it is a real cull mode, no culling.
    key.forcedCullMode = -1;
    key.sampleCount = 1;
    return key;
}

// IndependentBlendEnable stays FALSE from the memset, so with a blend state only RenderTarget[0]
// is filled and the device applies it to all targets.
D3D12_BLEND_DESC BuildD3D12BlendDesc(const GfxBlendState* blend, bool logicOps)
{
    D3D12_BLEND_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    if (blend == nullptr)
    {
        // Without a blend state the source overwrites the target in all channels. The factors and
        // operations are still filled in, because zero is not a valid value for them.
        for (D3D12_RENDER_TARGET_BLEND_DESC& target : desc.RenderTarget)
        {
            target.SrcBlend = D3D12_BLEND_ONE;
            target.DestBlend = D3D12_BLEND_ZERO;
            target.BlendOp = D3D12_BLEND_OP_ADD;
            target.SrcBlendAlpha = D3D12_BLEND_ONE;
            target.DestBlendAlpha = D3D12_BLEND_ZERO;
            target.BlendOpAlpha = D3D12_BLEND_OP_ADD;
            target.LogicOp = D3D12_LOGIC_OP_NOOP;
            target.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
        }
        return desc;
    }
    desc.AlphaToCoverageEnable = blend->alphaToMask != 0;
    D3D12_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[0];
    // Values 5 to 20 are the sixteen logic operations; 7 becomes 2, D3D12_LOGIC_OP_COPY.
    // BlendEnable stays FALSE here, as Direct3D 12 forbids both on one target. On a device without
    // logic operations they go to the other branch, where BlendOp turns them into add.
    if (blend->blendOp >= 5 && blend->blendOp <= 20 && logicOps)
    {
        target.LogicOpEnable = TRUE;
        // Engine order less 5 is Direct3D 12's: clear, set, copy, ...
        target.LogicOp = D3D12_LOGIC_OP(blend->blendOp - 5);
    }
    else
    {
        // Factors one and zero for both colour and alpha just copy the source, so blending is
        // switched off for them.
        target.BlendEnable =
            !(blend->srcBlend == 1 && blend->dstBlend == 0 && blend->srcBlendAlpha == 1 && blend->dstBlendAlpha == 0);
        target.SrcBlend = ColorFactor(blend->srcBlend);
        target.DestBlend = ColorFactor(blend->dstBlend);
        target.SrcBlendAlpha = AlphaFactor(blend->srcBlendAlpha);
        target.DestBlendAlpha = AlphaFactor(blend->dstBlendAlpha);
        target.BlendOp = BlendOp(blend->blendOp);
        target.BlendOpAlpha = BlendOp(blend->blendOpAlpha);
    }
    const uint32_t mask = blend->renderTargetWriteMask;
    // The engine's mask runs in the opposite bit order: its 8 is red and its 1 is alpha, while
    // Direct3D 12 has red at 1 and alpha at 8. An engine mask of 14 therefore becomes 7, colour
    // without alpha.
    target.RenderTargetWriteMask =
        uint8_t(((mask & 8) ? 1 : 0) | ((mask & 4) ? 2 : 0) | ((mask & 2) ? 4 : 0) | ((mask & 1) ? 8 : 0));
    return desc;
}

D3D12_RASTERIZER_DESC BuildD3D12RasterizerDesc(const GfxRasterState* raster, const D3D12GraphicsPipelineKey& key)
{
    D3D12_RASTERIZER_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    // Set before the early return so that both paths clip; the memset alone would leave depth
    // clipping off.
    desc.DepthClipEnable = TRUE;
    if (raster == nullptr)
    {
        desc.FillMode = D3D12_FILL_MODE_SOLID;
        desc.CullMode = D3D12_CULL_MODE_NONE;
        return desc;
    }
    desc.FillMode = (key.flags & kD3D12PipelineWireframe) != 0 ? D3D12_FILL_MODE_WIREFRAME : D3D12_FILL_MODE_SOLID;
    // A forced mode of 0 does override the state and turns culling off; only -1 defers to it.
    const int32_t cull = key.forcedCullMode != -1 ? key.forcedCullMode : raster->cullMode;
    desc.CullMode = cull == 1 ? D3D12_CULL_MODE_FRONT : cull == 2 ? D3D12_CULL_MODE_BACK : D3D12_CULL_MODE_NONE;
    // Winding follows the state's own cull mode, not the forced one.
    desc.FrontCounterClockwise = raster->cullMode != 0 && (PopCount3(key.flags) & 1) != 0;
    // The sum is made in float and then truncated towards zero: a state bias of 2 with a global
    // bias of 0.75 gives 2, but with 1.5 it gives 3.
    desc.DepthBias = int32_t(float(raster->depthBias) + key.globalDepthBias);
    desc.SlopeScaledDepthBias = raster->slopeScaledDepthBias + key.globalSlopeDepthBias;
    // Zero means that the bias is not clamped.
    desc.DepthBiasClamp = 0.0f;
    desc.MultisampleEnable = TRUE;
    return desc;
}

// Either state may be null, and each half is then filled with values that switch it off.
// StencilEnable stays FALSE from the memset in that case.
D3D12_DEPTH_STENCIL_DESC BuildD3D12DepthStencilDesc(const GfxDepthState* depth, const GfxStencilState* stencil)
{
    D3D12_DEPTH_STENCIL_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    if (depth != nullptr)
    {
        desc.DepthEnable = TRUE;
        desc.DepthWriteMask = depth->depthWrite != 0 ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
        desc.DepthFunc = Comparison(depth->depthFunc);
    }
    else
    {
        // Depth off; the function must still be a valid one.
        desc.DepthFunc = D3D12_COMPARISON_FUNC_ALWAYS;
    }
    if (stencil != nullptr)
    {
        desc.StencilEnable = stencil->stencilEnable != 0;
        desc.StencilReadMask = stencil->readMask;
        desc.StencilWriteMask = stencil->writeMask;
        desc.FrontFace.StencilFailOp = StencilOp(stencil->stencilFailOpFront);
        desc.FrontFace.StencilDepthFailOp = StencilOp(stencil->stencilZFailOpFront);
        desc.FrontFace.StencilPassOp = StencilOp(stencil->stencilPassOpFront);
        desc.FrontFace.StencilFunc = Comparison(stencil->stencilFuncFront);
        desc.BackFace.StencilFailOp = StencilOp(stencil->stencilFailOpBack);
        desc.BackFace.StencilDepthFailOp = StencilOp(stencil->stencilZFailOpBack);
        desc.BackFace.StencilPassOp = StencilOp(stencil->stencilPassOpBack);
        desc.BackFace.StencilFunc = Comparison(stencil->stencilFuncBack);
    }
    else
    {
        // Stencil is off here, yet zero is no valid operation or comparison, so both faces get
        // neutral ones.
        desc.StencilReadMask = 0xFF;
        desc.StencilWriteMask = 0xFF;
        for (D3D12_DEPTH_STENCILOP_DESC* face : {&desc.FrontFace, &desc.BackFace})
        {
            face->StencilFailOp = face->StencilDepthFailOp = face->StencilPassOp = D3D12_STENCIL_OP_KEEP;
            face->StencilFunc = D3D12_COMPARISON_FUNC_ALWAYS;
        }
    }
    return desc;
}

// Asks the same description that the pipeline state is built from, so the two cannot disagree.
// Stencil counts as written whenever it is enabled with a nonzero write mask, even if all its
// operations are keep.
bool D3D12WritesDepthOrStencil(const GfxDepthState* depth, const GfxStencilState* stencil)
{
    const D3D12_DEPTH_STENCIL_DESC desc = BuildD3D12DepthStencilDesc(depth, stencil);
    return (desc.DepthEnable && desc.DepthWriteMask != D3D12_DEPTH_WRITE_MASK_ZERO) ||
           (desc.StencilEnable && desc.StencilWriteMask != 0);
}

D3D12_PRIMITIVE_TOPOLOGY_TYPE D3D12TopologyType(uint32_t primitiveType, bool tessellated)
{
    // Tessellation outranks the primitive type, because a hull shader takes its input as patches.
    if (tessellated)
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH;
    switch (primitiveType)
    {
    case kPrimitiveLines:
    case kPrimitiveLineStrip:
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
    case kPrimitivePoints:
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
    default:
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    }
}

// Has to be called with the same tessellation choice as the bound pipeline state, since Direct3D
// 12 requires the draw topology to belong to the state's topology type. Strips have no patch form
// and give UNDEFINED. Index 2 is a triangle list when plain but patches of 4 control points when
// tessellated.
D3D_PRIMITIVE_TOPOLOGY D3D12DrawTopology(uint32_t primitiveType, bool tessellated)
{
    static const D3D_PRIMITIVE_TOPOLOGY kPlain[6] = {
        D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
        D3D_PRIMITIVE_TOPOLOGY_LINELIST,     D3D_PRIMITIVE_TOPOLOGY_LINESTRIP,     D3D_PRIMITIVE_TOPOLOGY_POINTLIST};
    static const D3D_PRIMITIVE_TOPOLOGY kPatches[6] = {D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST,
                                                       D3D_PRIMITIVE_TOPOLOGY_UNDEFINED,
                                                       D3D_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST,
                                                       D3D_PRIMITIVE_TOPOLOGY_2_CONTROL_POINT_PATCHLIST,
                                                       D3D_PRIMITIVE_TOPOLOGY_UNDEFINED,
                                                       D3D_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST};
    // Keeps the lookup inside the six-entry tables.
    if (primitiveType >= 6)
        return D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    return tessellated ? kPatches[primitiveType] : kPlain[primitiveType];
}

D3D12_GRAPHICS_PIPELINE_STATE_DESC BuildD3D12GraphicsPipelineDesc(const D3D12GraphicsPipelineKey& key, bool logicOps)
{
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.pRootSignature = key.rootSignature;
    desc.VS = Bytecode(key.vertex);
    desc.PS = Bytecode(key.pixel);
    desc.DS = Bytecode(key.domain);
    desc.HS = Bytecode(key.hull);
    desc.GS = Bytecode(key.geometry);
    desc.BlendState = BuildD3D12BlendDesc(key.blend, logicOps);
    // All samples are enabled; the zero left by the memset would discard every one of them.
    desc.SampleMask = 0xFFFFFFFFu;
    desc.RasterizerState = BuildD3D12RasterizerDesc(key.raster, key);
    desc.DepthStencilState = BuildD3D12DepthStencilDesc(key.depth, key.stencil);
    if (key.vertexDeclaration != nullptr)
    {
        // The declaration keeps the element array and only lends it. The variant bits of the
        // flags, shifted down, choose which layout it returns.
        const D3D12_INPUT_ELEMENT_DESC* elements = nullptr;
        uint32_t count = 0;
        key.vertexDeclaration->GetInputElements((key.flags & kD3D12PipelineVariantMask) >> kD3D12PipelineVariantShift,
                                                &elements, &count);
        desc.InputLayout.pInputElementDescs = elements;
        desc.InputLayout.NumElements = count;
    }
    // Either stage alone is enough to select patches.
    const bool tessellated = key.hull != nullptr || key.domain != nullptr;
    desc.PrimitiveTopologyType = D3D12TopologyType(key.primitiveType, tessellated);
    // The result is a count, not the highest slot in use, so formats must fill the slots from 0
    // without gaps: slots 0 and 1 set give 2. Format 0 is DXGI_FORMAT_UNKNOWN, an empty slot.
    for (int i = 0; i < 8; ++i)
    {
        desc.RTVFormats[i] = DXGI_FORMAT(key.renderTargetFormats[i]);
        if (key.renderTargetFormats[i] != 0)
            ++desc.NumRenderTargets;
    }
    desc.DSVFormat = DXGI_FORMAT(key.depthStencilFormat);
    desc.SampleDesc.Count = key.sampleCount;
    desc.SampleDesc.Quality = 0;
    return desc;
}

// Returns one reference, owned by the caller, or null after logging. The graphics cache stores
// either result, so a failure is logged once per key for as long as its entry stays.
ID3D12PipelineState* CreateD3D12GraphicsPipelineState(ID3D12Device* device, const D3D12GraphicsPipelineKey& key,
                                                      bool logicOps)
{
    // A program that could not be made (a shader without programs for this
    // device) leaves no vertex code: vkd3d makes such a state, and the
    // software Vulkan driver crashes on its first draw.
    if (key.vertex == nullptr || key.vertex->code == nullptr || key.vertex->length == 0)
    {
        printf_console("d3d12: a pipeline state without vertex program code is not made\n");
        return nullptr;
    }
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = BuildD3D12GraphicsPipelineDesc(key, logicOps);
    ID3D12PipelineState* state = nullptr;
    const HRESULT hr =
        device->CreateGraphicsPipelineState(&desc, IidOf<ID3D12PipelineState>(), reinterpret_cast<void**>(&state));
    // A success code without an object is treated as a failure as well, so a non-null result can
    // be used without another check.
    if (FAILED(hr) || state == nullptr)
    {
        printf_console("d3d12: could not create a pipeline state object [%x]\n", unsigned(hr));
        if (state != nullptr)
            state->Release();
        return nullptr;
    }
    return state;
}

// The key doubles as the device's own compute description, so it is passed straight on with no
// translation step. Ownership and failure work as for graphics states.
ID3D12PipelineState* CreateD3D12ComputePipelineState(ID3D12Device* device, const D3D12ComputePipelineKey& key)
{
    ID3D12PipelineState* state = nullptr;
    const HRESULT hr =
        device->CreateComputePipelineState(&key, IidOf<ID3D12PipelineState>(), reinterpret_cast<void**>(&state));
    if (FAILED(hr) || state == nullptr)
    {
        printf_console("d3d12: could not create a compute pipeline state object [%x]\n", unsigned(hr));
        if (state != nullptr)
            state->Release();
        return nullptr;
    }
    return state;
}
