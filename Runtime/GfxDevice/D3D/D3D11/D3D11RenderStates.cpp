/*
 * Translates engine render states into Direct3D 11 state objects and binds them with as few device
 * calls as it can. Blend states become device objects on creation and are bound at once. Depth,
 * stencil and raster states are only recorded, since their device objects also depend on winding,
 * bias and override settings. The setters clear the applied pointer when something changes, and
 * ApplyDepthStencilState and ApplyRasterState, which have to run before a draw, look up or create
 * the object for the combined key. Setters and apply methods meet in the m_Current, m_Applied and
 * m_Bound members.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderStates.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdio>
#include <utility>
#include <tuple>

namespace
{
// Indexed by the engine's compare function. Entries 0 and 8 are both "always", so a zeroed state
// lets everything pass.
const uint32_t kCompare[9] = {d3d11pipe::kComparisonAlways,
                              d3d11pipe::kComparisonNever,
                              d3d11pipe::kComparisonLess,
                              3,
                              d3d11pipe::kComparisonLessEqual,
                              5,
                              6,
                              7,
                              d3d11pipe::kComparisonAlways};
// Keep, zero, replace, increment-saturate, decrement-saturate, invert,
// increment-wrap, decrement-wrap.
const uint32_t kStencilOp[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// Indexed by the engine's blend factor; the order differs from the device's numbering, so a cast
// would not do.
const uint32_t kColorFactor[11] = {
    d3d11pipe::kBlendZero,        d3d11pipe::kBlendOne,          d3d11pipe::kBlendDestColor,
    d3d11pipe::kBlendSrcColor,    d3d11pipe::kBlendInvDestColor, d3d11pipe::kBlendSrcAlpha,
    d3d11pipe::kBlendInvSrcColor, d3d11pipe::kBlendDestAlpha,    d3d11pipe::kBlendInvDestAlpha,
    d3d11pipe::kBlendSrcAlphaSat, d3d11pipe::kBlendInvSrcAlpha};
// Same indices as kColorFactor, but colour factors give way to their alpha counterparts, because
// Direct3D 11 rejects colour factors in the alpha equation. Index 3, for example, is source colour
// there and source alpha here.
const uint32_t kAlphaFactor[11] = {
    d3d11pipe::kBlendZero,        d3d11pipe::kBlendOne,          d3d11pipe::kBlendDestAlpha,
    d3d11pipe::kBlendSrcAlpha,    d3d11pipe::kBlendInvDestAlpha, d3d11pipe::kBlendSrcAlpha,
    d3d11pipe::kBlendInvSrcAlpha, d3d11pipe::kBlendDestAlpha,    d3d11pipe::kBlendInvDestAlpha,
    d3d11pipe::kBlendSrcAlphaSat, d3d11pipe::kBlendInvSrcAlpha};

// Values beyond the table fall back to "always" rather than reading past its end; the helpers
// below guard their tables the same way.
uint32_t Compare(uint8_t f)
{
    return f < 9 ? kCompare[f] : d3d11pipe::kComparisonAlways;
}
uint32_t StencilOp(uint8_t op)
{
    return op < 8 ? kStencilOp[op] : d3d11pipe::kStencilOpKeep;
}
uint32_t ColorFactor(uint8_t f)
{
    return f < 11 ? kColorFactor[f] : d3d11pipe::kBlendOne;
}
uint32_t AlphaFactor(uint8_t f)
{
    return f < 11 ? kAlphaFactor[f] : d3d11pipe::kBlendOne;
}
// Add, subtract, reverse subtract, min, max; the logical operations (5 up)
// are add in a plain description.
uint32_t BlendOp(uint8_t op)
{
    return op < 5 ? uint32_t(op) + 1 : d3d11pipe::kBlendOpAdd;
}
// The engine keeps the four channel bits in the opposite order to the device, so they are
// mirrored: 8 becomes 1 and 1 becomes 8. A mask of 14 (8 + 4 + 2) turns into 1 + 2 + 4 = 7. Higher
// bits are dropped.
uint8_t WriteMask(uint32_t engineMask)
{
    uint8_t mask = 0;
    if (engineMask & 8)
        mask |= 1;
    if (engineMask & 4)
        mask |= 2;
    if (engineMask & 2)
        mask |= 4;
    if (engineMask & 1)
        mask |= 8;
    return mask;
}
D3D11StencilFaceDesc Face(uint8_t func, uint8_t pass, uint8_t fail, uint8_t depthFail)
{
    D3D11StencilFaceDesc face;
    face.func = Compare(func);
    face.passOp = StencilOp(pass);
    face.failOp = StencilOp(fail);
    face.depthFailOp = StencilOp(depthFail);
    return face;
}
} // namespace

bool RenderStatesD3D11::DepthStencilKey::operator<(const DepthStencilKey& o) const
{
    if (depth.depthWrite != o.depth.depthWrite)
        return depth.depthWrite < o.depth.depthWrite;
    if (depth.depthFunc != o.depth.depthFunc)
        return depth.depthFunc < o.depth.depthFunc;
    // Compares raw bytes, padding included. The resulting order has no meaning beyond being
    // consistent, which is all the map lookup needs.
    const int c = std::memcmp(&stencil, &o.stencil, sizeof(stencil));
    if (c != 0)
        return c < 0;
    return flip < o.flip;
}

bool RenderStatesD3D11::RasterKey::operator<(const RasterKey& o) const
{
    return std::tie(cull, bias, slope, flip, projectionFlip, wireframe, scissor) <
           std::tie(o.cull, o.bias, o.slope, o.flip, o.projectionFlip, o.wireframe, o.scissor);
}

// Gives back the creation reference of each cached object, so m_Api has to outlive this object.
// Depth, stencil and raster records own nothing; their device objects live in the two object maps.
RenderStatesD3D11::~RenderStatesD3D11()
{
    for (auto& entry : m_Blend)
        if (entry.second.object)
            m_Api.Release(entry.second.object);
    for (auto& entry : m_DepthStencilObjects)
        m_Api.Release(entry.second);
    for (auto& entry : m_RasterObjects)
        m_Api.Release(entry.second);
}

// Returns the cached record for an equal state or builds one. The pointer leads into m_Blend, so
// entries must stay in place while callers hold it.
const DeviceBlendStateD3D11* RenderStatesD3D11::CreateBlendState(const GfxBlendState& state)
{
    auto found = m_Blend.find(state);
    if (found != m_Blend.end())
        return &found->second;

    D3D11BlendDesc desc;
    desc.alphaToCoverage = m_Caps.deviceLevel > 2 && state.alphaToMask != 0;
    desc.writeMask = WriteMask(state.renderTargetWriteMask);
    // Engine operations 5 to 20 are the sixteen logical ones and map to device values 0 to 15; 7
    // becomes 2. Without device support they take the other branch, where BlendOp turns them into
    // add.
    const bool logical = state.blendOp >= 5 && state.blendOp <= 20;
    if (logical && m_Caps.hasBlendLogicOps)
    {
        desc.logicOpEnable = true;
        desc.logicOp = uint32_t(state.blendOp) - 5;
        // Source times one plus destination times zero: neutral factors, as the logical operation
        // does the combining.
        desc.srcBlend = desc.srcBlendAlpha = d3d11pipe::kBlendOne;
        desc.destBlend = desc.destBlendAlpha = d3d11pipe::kBlendZero;
        desc.blendOp = desc.blendOpAlpha = d3d11pipe::kBlendOpAdd;
    }
    else
    {
        desc.blendEnable =
            !(state.srcBlend == 1 && state.dstBlend == 0 && state.srcBlendAlpha == 1 && state.dstBlendAlpha == 0);
        desc.srcBlend = ColorFactor(state.srcBlend);
        desc.destBlend = ColorFactor(state.dstBlend);
        desc.srcBlendAlpha = AlphaFactor(state.srcBlendAlpha);
        desc.destBlendAlpha = AlphaFactor(state.dstBlendAlpha);
        desc.blendOp = BlendOp(state.blendOp);
        desc.blendOpAlpha = BlendOp(state.blendOpAlpha);
    }
    D3D11Object* object = nullptr;
    const int32_t hr = m_Api.CreateBlendState(desc, &object);
    if (hr < 0 || !object)
    {
        printf_console("d3d11: failed to create blend state [0x%X]\n", unsigned(hr));
        // Nothing has been inserted yet, so the next request for this state tries again.
        return nullptr;
    }
    char name[64];
    std::snprintf(name, sizeof(name), "BlendState-%d-%d", desc.logicOpEnable ? 0 : int(desc.srcBlend),
                  desc.logicOpEnable ? 0 : int(desc.destBlend));
    m_Api.SetDebugName(object, name);
    DeviceBlendStateD3D11& record = m_Blend[state];
    record.source = state;
    record.object = object;
    return &record;
}

// Makes no device object, as that needs the stencil state and winding too. Equal states share one
// record, which lets SetDepthState detect a change by comparing pointers.
const DeviceDepthStateD3D11* RenderStatesD3D11::CreateDepthState(const GfxDepthState& state)
{
    DeviceDepthStateD3D11& record = m_Depth[state];
    record.source = state;
    return &record;
}

const DeviceStencilStateD3D11* RenderStatesD3D11::CreateStencilState(const GfxStencilState& state)
{
    DeviceStencilStateD3D11& record = m_Stencil[state];
    record.source = state;
    return &record;
}

// Only records the state; ApplyRasterState builds the device object once the global settings are
// known.
const DeviceRasterStateD3D11* RenderStatesD3D11::CreateRasterState(const GfxRasterState& state)
{
    DeviceRasterStateD3D11& record = m_Raster[state];
    record.source = state;
    return &record;
}

void RenderStatesD3D11::SetBlendState(const DeviceBlendStateD3D11* state)
{
    // m_BlendApplied tells "null was set" from "nothing set yet", so the first call reaches the
    // device even when state is null.
    if (m_BlendApplied && state == m_CurrentBlend)
        return;
    m_CurrentBlend = state;
    m_BlendApplied = true;
    m_Api.SetBlendState(state ? state->object : nullptr);
}

void RenderStatesD3D11::SetDepthState(const DeviceDepthStateD3D11* state)
{
    if (state == m_CurrentDepth)
        return;
    m_CurrentDepth = state;
    // Null marks the combined object as stale; the next ApplyDepthStencilState resolves it.
    // Several changes between two draws thus cost one lookup.
    m_AppliedDepthStencil = nullptr;
}

void RenderStatesD3D11::SetStencilState(const DeviceStencilStateD3D11* state, int stencilRef)
{
    // Stored before the early return: a new reference value with the same state needs a rebind but
    // no new object.
    m_StencilRef = stencilRef;
    if (state == m_CurrentStencil)
        return;
    m_CurrentStencil = state;
    m_AppliedDepthStencil = nullptr;
}

void RenderStatesD3D11::SetRasterState(const DeviceRasterStateD3D11* state)
{
    if (state == m_CurrentRaster)
        return;
    m_CurrentRaster = state;
    m_AppliedRaster = nullptr;
}

void RenderStatesD3D11::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackface)
        return;
    m_UserBackface = enable;
    // Both keys contain the result of WindingFlip(), so both objects have to be resolved again.
    m_AppliedRaster = nullptr;
    m_AppliedDepthStencil = nullptr;
}

void RenderStatesD3D11::SetOddNegativeScale(bool odd)
{
    if (odd == m_OddNegativeScale)
        return;
    m_OddNegativeScale = odd;
    m_AppliedRaster = nullptr;
    m_AppliedDepthStencil = nullptr;
}

// A mode of -1 means no override; any other value replaces the cull mode of the raster state.
void RenderStatesD3D11::SetForceCullMode(int mode)
{
    if (mode == m_ForceCull)
        return;
    m_ForceCull = mode;
    m_AppliedRaster = nullptr;
}

void RenderStatesD3D11::SetWireframe(bool wireframe)
{
    if (wireframe == m_Wireframe)
        return;
    m_Wireframe = wireframe;
    m_AppliedRaster = nullptr;
}

// Added on top of the bias of each raster state. There is no check for equal values, so every call
// leads to a new lookup, which finds the cached object if the sums are unchanged.
void RenderStatesD3D11::SetGlobalDepthBias(float bias, float slope)
{
    m_GlobalBias = bias;
    m_GlobalSlope = slope;
    m_AppliedRaster = nullptr;
}

void RenderStatesD3D11::SetInvertProjection(bool invert)
{
    if (invert == m_InvertProjection)
        return;
    m_InvertProjection = invert;
    // Only the raster key holds the projection flip, so the depth stencil object stays valid.
    m_AppliedRaster = nullptr;
}

void RenderStatesD3D11::SetScissorEnabled(bool enabled)
{
    if (enabled == m_ScissorEnabled)
        return;
    m_ScissorEnabled = enabled;
    m_AppliedRaster = nullptr;
}

void RenderStatesD3D11::ApplyDepthStencilState()
{
    if (!m_AppliedDepthStencil)
    {
        DepthStencilKey key;
        // Clears padding as well, because the stencil part of the key is compared with memcmp and
        // stray bytes could make equal states look different.
        std::memset(static_cast<void*>(&key), 0, sizeof(key));
        if (m_CurrentDepth)
            key.depth = m_CurrentDepth->source;
        if (m_CurrentStencil)
            key.stencil = m_CurrentStencil->source;
        key.flip = WindingFlip() ? 1 : 0;
        auto found = m_DepthStencilObjects.find(key);
        if (found != m_DepthStencilObjects.end())
            m_AppliedDepthStencil = found->second;
        else
        {
            D3D11DepthStencilDesc desc;
            if (m_CurrentDepth)
            {
                desc.depthEnable = true;
                desc.depthWriteMask = m_CurrentDepth->source.depthWrite ? 1 : 0;
                desc.depthFunc = Compare(m_CurrentDepth->source.depthFunc);
            }
            if (m_CurrentStencil)
            {
                const GfxStencilState& s = m_CurrentStencil->source;
                desc.stencilEnable = s.stencilEnable != 0;
                desc.stencilReadMask = s.readMask;
                desc.stencilWriteMask = s.writeMask;
                desc.front =
                    Face(s.stencilFuncFront, s.stencilPassOpFront, s.stencilFailOpFront, s.stencilZFailOpFront);
                desc.back = Face(s.stencilFuncBack, s.stencilPassOpBack, s.stencilFailOpBack, s.stencilZFailOpBack);
                // With flipped winding the device sees front faces as back faces, so the two
                // descriptions trade places to keep each operation on the face the engine meant.
                if (key.flip)
                    std::swap(desc.front, desc.back);
            }
            D3D11Object* object = nullptr;
            const int32_t hr = m_Api.CreateDepthStencilState(desc, &object);
            if (hr >= 0 && object)
            {
                char name[64];
                std::snprintf(name, sizeof(name), "DepthStencilState-%d-%d", int(desc.depthWriteMask),
                              int(desc.depthFunc));
                m_Api.SetDebugName(object, name);
                m_DepthStencilObjects[key] = object;
                m_AppliedDepthStencil = object;
            }
            else
            {
                // Not cached, tried again at the next draw; the context
                // meanwhile holds the default state rather than a stale one.
                printf_console("d3d11: failed to create depth stencil state [0x%X]\n", unsigned(hr));
            }
        }
    }
    // Compares with what the device holds, so repeated draws with the same object and reference
    // make no call. The bound flag forces the first call, when there is nothing to compare with.
    if (!m_DepthStencilBound || m_AppliedDepthStencil != m_BoundDepthStencil || m_StencilRef != m_BoundStencilRef)
    {
        m_Api.SetDepthStencilState(m_AppliedDepthStencil, uint32_t(m_StencilRef));
        m_DepthStencilBound = true;
        m_BoundDepthStencil = m_AppliedDepthStencil;
        m_BoundStencilRef = m_StencilRef;
    }
}

void RenderStatesD3D11::ApplyRasterState()
{
    // Without a raster state nothing is bound, and the device keeps what it had.
    if (!m_CurrentRaster)
        return;
    if (!m_AppliedRaster)
    {
        const GfxRasterState& r = m_CurrentRaster->source;
        RasterKey key;
        std::memset(static_cast<void*>(&key), 0, sizeof(key));
        // The override comes in before the key is built, so forced and ordinary uses of the same
        // cull mode share an object.
        key.cull = m_ForceCull != -1 ? m_ForceCull : r.cullMode;
        // The sum is cut towards zero: 1 + 0.75 gives 1, and -1 - 0.75 gives -1.
        key.bias = int32_t(float(r.depthBias) + m_GlobalBias);
        key.slope = r.slopeScaledDepthBias + m_GlobalSlope;
        // Winding does not matter without culling; forcing 0 there avoids a second, identical
        // object.
        key.flip = key.cull != 0 && WindingFlip() ? 1 : 0;
        key.projectionFlip = m_InvertProjection ? 1 : 0;
        key.wireframe = m_Wireframe ? 1 : 0;
        key.scissor = m_ScissorEnabled ? 1 : 0;
        auto found = m_RasterObjects.find(key);
        if (found != m_RasterObjects.end())
            m_AppliedRaster = found->second;
        else
        {
            D3D11RasterizerDesc desc;
            desc.fillMode = key.wireframe ? d3d11pipe::kFillWireframe : d3d11pipe::kFillSolid;
            switch (key.cull)
            {
            case 0:
                desc.cullMode = d3d11pipe::kCullNone;
                break;
            case 1:
                // Flipped winding is handled by culling the opposite side: mode 1 culls front
                // faces normally and back faces when flipped, and mode 2 is the mirror of that.
                desc.cullMode = key.flip ? d3d11pipe::kCullBack : d3d11pipe::kCullFront;
                break;
            case 2:
                desc.cullMode = key.flip ? d3d11pipe::kCullFront : d3d11pipe::kCullBack;
                break;
            default:
                ErrorString("Unsupported cull mode!");
                break;
            }
            // An inverted projection mirrors the image and with it the winding on screen, so the
            // definition of a front face changes here, separately from the cull swap above.
            desc.frontCounterClockwise = key.projectionFlip != 0;
            // Only the constant bias is dropped on devices flagged noDepthBias; the slope-scaled
            // part is still passed on.
            desc.depthBias = m_Caps.noDepthBias ? 0 : key.bias;
            desc.depthBiasClamp = 0.0f;
            desc.slopeScaledDepthBias = key.slope;
            desc.depthClipEnable = true;
            desc.scissorEnable = key.scissor != 0;
            desc.multisampleEnable = true;
            desc.antialiasedLineEnable = false;
            D3D11Object* object = nullptr;
            const int32_t hr = m_Api.CreateRasterizerState(desc, &object);
            if (hr >= 0 && object)
            {
                char name[64];
                std::snprintf(name, sizeof(name), "RasterizerState-%d-%d", desc.frontCounterClockwise ? 1 : 0,
                              int(desc.fillMode));
                m_Api.SetDebugName(object, name);
                m_RasterObjects[key] = object;
                m_AppliedRaster = object;
            }
            else
                printf_console("d3d11: failed to create rasterizer state [0x%X]\n", unsigned(hr));
        }
    }
    if (!m_RasterBound || m_AppliedRaster != m_BoundRaster)
    {
        m_Api.SetRasterizerState(m_AppliedRaster);
        m_RasterBound = true;
        m_BoundRaster = m_AppliedRaster;
    }
}

// Forgets what is selected and bound, for when the device context no longer matches the members
// here. Cached objects survive, as do wireframe, bias, scissor, cull override and winding
// settings. States have to be set again afterwards; until a raster state is, ApplyRasterState does
// nothing.
void RenderStatesD3D11::Invalidate()
{
    m_CurrentBlend = nullptr;
    m_BlendApplied = false;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    m_AppliedDepthStencil = nullptr;
    m_AppliedRaster = nullptr;
    // Clearing the bound flags makes the next apply call the device even if it resolves to the
    // same object, or to null.
    m_DepthStencilBound = false;
    m_RasterBound = false;
    m_BoundDepthStencil = nullptr;
    m_BoundRaster = nullptr;
    m_BoundStencilRef = -1;
}
