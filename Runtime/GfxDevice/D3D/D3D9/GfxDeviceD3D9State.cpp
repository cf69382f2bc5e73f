// The Direct3D 9 device's render state, matrices, viewport, scissor, clear
// and draws, and the operations it forwards to its units.
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"

#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9GraphicsCaps.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/PrimitiveCount.h"

#include <algorithm>
#include <cstring>

namespace
{
// The index is the engine's blend factor, so the order matters: 5 gives D3DBLEND_SRCALPHA and 10
// gives D3DBLEND_INVSRCALPHA.
const DWORD kBlendFactors[11] = {D3DBLEND_ZERO,         D3DBLEND_ONE,         D3DBLEND_DESTCOLOR,   D3DBLEND_SRCCOLOR,
                                 D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHA,    D3DBLEND_INVSRCCOLOR, D3DBLEND_DESTALPHA,
                                 D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHASAT, D3DBLEND_INVSRCALPHA};
// Entries 5 to 8 repeat ADD, so those engine values blend by addition. Entries 1 to 4 are the ones
// NeedsBlendOpCaps tests for, so the two must change together.
const DWORD kBlendOps[9] = {D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT, D3DBLENDOP_MIN, D3DBLENDOP_MAX,
                            D3DBLENDOP_ADD, D3DBLENDOP_ADD,      D3DBLENDOP_ADD,         D3DBLENDOP_ADD};
const DWORD kCompareFuncs[9] = {D3DCMP_ALWAYS,  D3DCMP_NEVER,    D3DCMP_LESS,         D3DCMP_EQUAL, D3DCMP_LESSEQUAL,
                                D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};
// D3DSTENCILOP_KEEP, _ZERO, _REPLACE, _INCRSAT, _DECRSAT, _INVERT, _INCR, _DECR.
const DWORD kStencilOps[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// D3DCOLORWRITEENABLE_RED, _GREEN, _BLUE and _ALPHA.
constexpr DWORD kWriteRed = 1, kWriteGreen = 2, kWriteBlue = 4, kWriteAlpha = 8;

// An index at or past count falls back to entry 0 instead of reading beyond the table: 11 in the
// 11 blend factors gives D3DBLEND_ZERO.
DWORD Lookup(const DWORD* table, size_t count, unsigned index)
{
    return table[index < count ? index : 0];
}

// The key is the raw bytes, so two descriptions share a state object exactly when their bytes
// match, padding included. T has to be a plain value type.
template <class T> std::vector<uint8_t> KeyOf(const T& value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(bytes, bytes + sizeof(T));
}

DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// These four values map to SUBTRACT, REVSUBTRACT, MIN and MAX, which need D3DPMISCCAPS_BLENDOP.
// Other values map to ADD, which does not.
bool NeedsBlendOpCaps(uint8_t engineOp)
{
    return engineOp >= 1 && engineOp <= 4;
}

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}
} // namespace

D3DCOLOR D3D9ColorFromFloats(const ColorRGBAf& color)
{
    // Clamping keeps a channel within its eight bits, so it cannot spill into its neighbour, and
    // adding 0.5 makes the truncating cast round: 0.5 gives 127.5 + 0.5 = 128.
    auto byte = [](float value) { return DWORD(Clamp01(value) * 255.0f + 0.5f); };
    return (byte(color.a) << 24) | (byte(color.r) << 16) | (byte(color.g) << 8) | byte(color.b);
}

// Every branch writes type, the one for unknown topologies included, so callers may pass an
// uninitialised variable. Type and count have to agree: 8 quad indices give a triangle list of 4.
UINT D3D9PrimitiveCount(GfxPrimitiveType topology, UINT count, D3DPRIMITIVETYPE* type)
{
    switch (topology)
    {
    case kPrimitiveTriangleStrip:
        *type = D3DPT_TRIANGLESTRIP;
        break;
    case kPrimitiveLines:
        *type = D3DPT_LINELIST;
        break;
    case kPrimitiveLineStrip:
        *type = D3DPT_LINESTRIP;
        break;
    case kPrimitivePoints:
        *type = D3DPT_POINTLIST;
        break;
    default:
        // Quads go out as a triangle list too.
        *type = D3DPT_TRIANGLELIST;
        break;
    }
    return PrimitiveCountFromIndices(topology, count);
}

// m_RenderStates mirrors the last value sent, and a repeat is dropped here. Code that calls
// SetRenderState on the device directly has to update the map too, or a later change may be
// skipped as a repeat.
void GfxDeviceD3D9::SetRenderStateCached(D3DRENDERSTATETYPE state, DWORD value)
{
    if (m_Device == nullptr)
        return;
    const auto found = m_RenderStates.find(state);
    if (found != m_RenderStates.end() && found->second == value)
        return;
    m_Device->SetRenderState(state, value);
    m_RenderStates[state] = value;
}

// ---- State objects ----

DeviceBlendState* GfxDeviceD3D9::CreateBlendState(const GfxBlendState& state)
{
    // The map owns the object, and operator[] makes an empty slot for a new key. Equal
    // descriptions therefore yield one pointer, which lets SetBlendState compare states by
    // address.
    std::unique_ptr<DeviceBlendState>& slot = m_BlendStates[KeyOf(state)];
    if (slot == nullptr)
    {
        slot.reset(new DeviceBlendState());
        DeviceBlendState& d = *slot;
        d.source = state;
        const uint32_t mask = state.renderTargetWriteMask;
        // The engine's mask runs from red in bit 3 to alpha in bit 0, the reverse of Direct3D's
        // order. A mask of 14, colour without alpha, becomes 1 | 2 | 4 = 7.
        d.writeMask = ((mask & 8) ? kWriteRed : 0) | ((mask & 4) ? kWriteGreen : 0) | ((mask & 2) ? kWriteBlue : 0) |
                      ((mask & 1) ? kWriteAlpha : 0);
        d.srcBlend = Lookup(kBlendFactors, 11, state.srcBlend);
        d.dstBlend = Lookup(kBlendFactors, 11, state.dstBlend);
        d.srcBlendAlpha = Lookup(kBlendFactors, 11, state.srcBlendAlpha);
        d.dstBlendAlpha = Lookup(kBlendFactors, 11, state.dstBlendAlpha);
        d.blendOp = Lookup(kBlendOps, 9, state.blendOp);
        d.blendOpAlpha = Lookup(kBlendOps, 9, state.blendOpAlpha);
        // The engine's operations are kept beside the translated ones because the capability check
        // works on engine values.
        d.engineOp = state.blendOp;
        d.engineOpAlpha = state.blendOpAlpha;
    }
    return slot.get();
}

DeviceDepthState* GfxDeviceD3D9::CreateDepthState(const GfxDepthState& state)
{
    std::unique_ptr<DeviceDepthState>& slot = m_DepthStates[KeyOf(state)];
    if (slot == nullptr)
    {
        slot.reset(new DeviceDepthState());
        slot->source = state;
        slot->func = Lookup(kCompareFuncs, 9, state.depthFunc);
    }
    return slot.get();
}

DeviceStencilState* GfxDeviceD3D9::CreateStencilState(const GfxStencilState& state)
{
    // Settings stay under their front and back names here. Which winding each belongs to is
    // decided in ApplyStencilFaces, since that can change while the state is bound.
    std::unique_ptr<DeviceStencilState>& slot = m_StencilStates[KeyOf(state)];
    if (slot == nullptr)
    {
        slot.reset(new DeviceStencilState());
        DeviceStencilState& d = *slot;
        d.source = state;
        d.funcFront = Lookup(kCompareFuncs, 9, state.stencilFuncFront);
        d.passFront = Lookup(kStencilOps, 8, state.stencilPassOpFront);
        d.failFront = Lookup(kStencilOps, 8, state.stencilFailOpFront);
        d.zFailFront = Lookup(kStencilOps, 8, state.stencilZFailOpFront);
        d.funcBack = Lookup(kCompareFuncs, 9, state.stencilFuncBack);
        d.passBack = Lookup(kStencilOps, 8, state.stencilPassOpBack);
        d.failBack = Lookup(kStencilOps, 8, state.stencilFailOpBack);
        d.zFailBack = Lookup(kStencilOps, 8, state.stencilZFailOpBack);
    }
    return slot.get();
}

DeviceRasterState* GfxDeviceD3D9::CreateRasterState(const GfxRasterState& state)
{
    // Nothing is translated ahead: culling and bias also depend on the forced cull mode, the
    // winding and the global bias, so they are worked out when the state is bound.
    std::unique_ptr<DeviceRasterState>& slot = m_RasterStates[KeyOf(state)];
    if (slot == nullptr)
    {
        slot.reset(new DeviceRasterState());
        slot->source = state;
    }
    return slot.get();
}

bool GfxDeviceD3D9::ColorWriteAllowed() const
{
    return IsD3D9ColorWriteAllowed(m_Units->targets);
}

void GfxDeviceD3D9::SetBlendState(const DeviceBlendState* state)
{
    // Binding the current object again sends nothing, so a state changed directly on the device
    // stays changed until InvalidateState forgets the current object.
    if (state == m_CurrentBlend)
        return;
    m_CurrentBlend = state;
    if (state == nullptr)
        return;
    const D3DCAPS9& caps = GetGraphicsCapsD3D9().d3d;
    const DWORD mask = ColorWriteAllowed() ? state->writeMask : 0;
    const auto known = m_RenderStates.find(D3DRS_COLORWRITEENABLE);
    // The cached first mask stands for the other three as well, because masks 1 to 3 are written
    // in the same step.
    if (known == m_RenderStates.end() || known->second != mask)
    {
        SetRenderStateCached(D3DRS_COLORWRITEENABLE, mask);
        if (caps.PrimitiveMiscCaps & D3DPMISCCAPS_INDEPENDENTWRITEMASKS)
        {
            SetRenderStateCached(D3DRS_COLORWRITEENABLE1, mask);
            SetRenderStateCached(D3DRS_COLORWRITEENABLE2, mask);
            SetRenderStateCached(D3DRS_COLORWRITEENABLE3, mask);
        }
    }
    // One and zero for both colour and alpha mean the source replaces the target, so blending is
    // switched off. The blend operation is not consulted, and the factors on the device and in the
    // cache stay as they were.
    if (state->srcBlend == D3DBLEND_ONE && state->dstBlend == D3DBLEND_ZERO && state->srcBlendAlpha == D3DBLEND_ONE &&
        state->dstBlendAlpha == D3DBLEND_ZERO)
    {
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, FALSE);
        return;
    }
    auto differs = [this](D3DRENDERSTATETYPE type, DWORD value)
    {
        const auto found = m_RenderStates.find(type);
        return found == m_RenderStates.end() || found->second != value;
    };
    // The factors are sent as a pair when either changed. These calls bypass SetRenderStateCached,
    // so the cache is updated by hand.
    if (differs(D3DRS_SRCBLEND, state->srcBlend) || differs(D3DRS_DESTBLEND, state->dstBlend))
    {
        m_Device->SetRenderState(D3DRS_SRCBLEND, state->srcBlend);
        m_Device->SetRenderState(D3DRS_DESTBLEND, state->dstBlend);
        m_RenderStates[D3DRS_SRCBLEND] = state->srcBlend;
        m_RenderStates[D3DRS_DESTBLEND] = state->dstBlend;
    }
    // An operation the device cannot perform is neither sent nor cached, so the cache keeps
    // describing what the device really holds.
    const bool hasBlendOp = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) != 0;
    if (hasBlendOp || !NeedsBlendOpCaps(state->engineOp))
        SetRenderStateCached(D3DRS_BLENDOP, state->blendOp);
    if ((caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND) &&
        (differs(D3DRS_SRCBLENDALPHA, state->srcBlendAlpha) || differs(D3DRS_DESTBLENDALPHA, state->dstBlendAlpha) ||
         differs(D3DRS_BLENDOPALPHA, state->blendOpAlpha)))
    {
        const bool separate = state->srcBlendAlpha != state->srcBlend || state->dstBlendAlpha != state->dstBlend ||
                              state->blendOpAlpha != state->blendOp;
        SetRenderStateCached(D3DRS_SEPARATEALPHABLENDENABLE, separate ? TRUE : FALSE);
        SetRenderStateCached(D3DRS_SRCBLENDALPHA, state->srcBlendAlpha);
        SetRenderStateCached(D3DRS_DESTBLENDALPHA, state->dstBlendAlpha);
        if (hasBlendOp || !NeedsBlendOpCaps(state->engineOpAlpha))
            SetRenderStateCached(D3DRS_BLENDOPALPHA, state->blendOpAlpha);
    }
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, TRUE);
}

void GfxDeviceD3D9::SetDepthState(const DeviceDepthState* state)
{
    // There is no early return for the same object, unlike blend and stencil; the render-state
    // cache drops the repeats.
    m_CurrentDepth = state;
    if (state == nullptr)
        return;
    SetRenderStateCached(D3DRS_ZFUNC, state->func);
    SetRenderStateCached(D3DRS_ZWRITEENABLE, state->source.depthWrite ? TRUE : FALSE);
}

// In two-sided mode the plain stencil states serve clockwise triangles and the CCW states the
// others. A flipped winding swaps the two sets, so a mirrored object keeps its front operations on
// its front faces.
void GfxDeviceD3D9::ApplyStencilFaces()
{
    if (m_CurrentStencil == nullptr || m_Device == nullptr)
        return;
    const DeviceStencilState& s = *m_CurrentStencil;
    const bool flip = WindingFlipped();
    const DWORD cw[4] = {flip ? s.funcBack : s.funcFront, flip ? s.failBack : s.failFront,
                         flip ? s.zFailBack : s.zFailFront, flip ? s.passBack : s.passFront};
    const DWORD ccw[4] = {flip ? s.funcFront : s.funcBack, flip ? s.failFront : s.failBack,
                          flip ? s.zFailFront : s.zFailBack, flip ? s.passFront : s.passBack};
    // These arrays share the order function, fail, depth fail, pass with cw and ccw, and the loop
    // pairs them by index.
    const D3DRENDERSTATETYPE cwStates[4] = {D3DRS_STENCILFUNC, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL,
                                            D3DRS_STENCILPASS};
    const D3DRENDERSTATETYPE ccwStates[4] = {D3DRS_CCW_STENCILFUNC, D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL,
                                             D3DRS_CCW_STENCILPASS};
    for (int i = 0; i < 4; ++i)
    {
        m_Device->SetRenderState(cwStates[i], cw[i]);
        m_RenderStates[cwStates[i]] = cw[i];
        m_Device->SetRenderState(ccwStates[i], ccw[i]);
        m_RenderStates[ccwStates[i]] = ccw[i];
    }
}

void GfxDeviceD3D9::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference is part of the test because one state object can be bound with different
    // references.
    if (state == m_CurrentStencil && stencilRef == m_CurrentStencilRef)
        return;
    m_CurrentStencil = state;
    m_CurrentStencilRef = stencilRef;
    if (state == nullptr)
        return;
    SetRenderStateCached(D3DRS_STENCILENABLE, state->source.stencilEnable ? TRUE : FALSE);
    SetRenderStateCached(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    SetRenderStateCached(D3DRS_STENCILMASK, state->source.readMask);
    SetRenderStateCached(D3DRS_STENCILWRITEMASK, state->source.writeMask);
    SetRenderStateCached(D3DRS_STENCILREF, DWORD(stencilRef));
    ApplyStencilFaces();
}

void GfxDeviceD3D9::ApplyCullMode()
{
    // A forced mode other than -1 overrides the raster state's. Mode 1 culls clockwise and mode 2
    // counter-clockwise triangles, swapped when the winding is flipped; other values cull nothing.
    const int mode = m_ForceCullMode != -1 ? m_ForceCullMode : m_RasterCullMode;
    DWORD cull = D3DCULL_NONE;
    if (mode == 1)
        cull = WindingFlipped() ? D3DCULL_CCW : D3DCULL_CW;
    else if (mode == 2)
        cull = WindingFlipped() ? D3DCULL_CW : D3DCULL_CCW;
    SetRenderStateCached(D3DRS_CULLMODE, cull);
}

void GfxDeviceD3D9::SetRasterState(const DeviceRasterState* state)
{
    m_CurrentRaster = state;
    if (state == nullptr)
        return;
    // The mode is copied out so that ApplyCullMode can run again later, when the winding or the
    // forced mode changes.
    m_RasterCullMode = state->source.cullMode;
    ApplyCullMode();
    const float bias = float(state->source.depthBias) + m_GlobalDepthBias;
    const float slope = state->source.slopeScaledDepthBias + m_GlobalSlopeDepthBias;
    // The shadows hold the sums last applied, so a changed global bias is picked up at the next
    // call even with the same state object.
    if (bias != m_DepthBiasShadow || slope != m_SlopeBiasShadow)
    {
        const D3DCAPS9& caps = GetGraphicsCapsD3D9().d3d;
        if (caps.RasterCaps & D3DPRASTERCAPS_DEPTHBIAS)
            SetRenderStateCached(D3DRS_DEPTHBIAS, FloatBits(bias * 1.44e-6f));
        if (caps.RasterCaps & D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS)
            SetRenderStateCached(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(slope));
        m_DepthBiasShadow = bias;
        m_SlopeBiasShadow = slope;
    }
}

void GfxDeviceD3D9::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    // On a linear target the conversion stays off although m_SRGBWrite keeps the request. The
    // targets record the value sent, 0 or 1, or -1 after InvalidateState.
    const DWORD value = enable && !IsLinearTarget() ? TRUE : FALSE;
    SetRenderStateCached(D3DRS_SRGBWRITEENABLE, value);
    m_Units->targets.sRGBWrite = int(value);
}

void GfxDeviceD3D9::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = enable;
    // Culling and stencil faces both follow the winding. Updating culling alone would leave front
    // and back stencil operations on the wrong faces.
    ApplyCullMode();
    ApplyStencilFaces();
}

void GfxDeviceD3D9::SetForceCullMode(int cullMode)
{
    if (cullMode == m_ForceCullMode)
        return;
    m_ForceCullMode = cullMode;
    // A forced mode does not alter the winding, so the stencil faces need no update.
    ApplyCullMode();
}

void GfxDeviceD3D9::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjectionMatrix)
        return;
    // The base call comes first so that the winding used by the two Apply calls already reflects
    // the new flag.
    GfxDevice::SetInvertProjectionMatrix(enable);
    ApplyCullMode();
    ApplyStencilFaces();
    m_MatricesChanged = true;
}

void GfxDeviceD3D9::SetOddNegativeScale(bool odd)
{
    if (odd == m_OddNegativeScale)
        return;
    m_OddNegativeScale = odd;
    ApplyCullMode();
    ApplyStencilFaces();
}

void GfxDeviceD3D9::SetWireframe(bool enable)
{
    SetRenderStateCached(D3DRS_FILLMODE, enable ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    m_Wireframe = enable;
}

// ---- Matrices, viewport and scissor ----

void GfxDeviceD3D9::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    m_WorldViewStale = true;
}

void GfxDeviceD3D9::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_ViewMatrix = matrix;
    MultiplyMatrices4x4(&m_DeviceProjection, &m_ViewMatrix, &m_ViewProjection);
    m_BuiltinParamValues.GetMatrixParam(kShaderMatView) = matrix;
    // A new view resets the world matrix to identity, so a world matrix has to be set after the
    // view, not before it.
    m_WorldMatrix = Matrix4x4f::identity;
    m_WorldViewStale = true;
}

void GfxDeviceD3D9::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    // The caller's matrix is kept as given, while shaders receive a copy converted for the device,
    // which takes the invert flag into account.
    Matrix4x4f device = matrix;
    CalculateDeviceProjectionMatrix(device, false, m_InvertProjectionMatrix);
    m_DeviceProjection = device;
    m_BuiltinParamValues.GetMatrixParam(kShaderMatProj) = device;
    m_MatricesChanged = true;
}

const Matrix4x4f& GfxDeviceD3D9::GetWorldViewMatrix() const
{
    // The product, view times world, is made on demand, so several world changes between two reads
    // cost one multiplication.
    if (m_WorldViewStale)
    {
        MultiplyMatrices4x4(&m_ViewMatrix, &m_WorldMatrix, &m_WorldView);
        m_WorldViewStale = false;
    }
    return m_WorldView;
}

namespace
{
// The height the back buffer's rectangles flip in: a secondary display
// standing for the back buffer has its own.
int BackBufferHeight(const D3D9RenderTargetState& targets, const RenderSurfaceBase* active)
{
    if (active == targets.colorProxy && targets.displayBackColor != nullptr)
        return targets.displayBackColor->height;
    return active->height;
}
} // namespace

void GfxDeviceD3D9::SetViewport(const RectT<int>& rect)
{
    m_Viewport = rect;
    RectT<int> applied = rect;
    const RenderSurfaceHandle active = GetActiveRenderColorSurface(0);
    // The engine counts rows from the bottom and Direct3D from the top. In a back buffer 16 high,
    // y 2 with height 4 becomes 16 - 2 - 4 = 10. m_Viewport keeps the caller's rectangle.
    if (active.IsValid() && active.object->backBuffer)
        applied = FlipRectVertically(rect, BackBufferHeight(m_Units->targets, active.object));
    if (m_Device == nullptr)
        return;
    // A negative value cast to DWORD would become huge, so each is raised to 0 first.
    D3DVIEWPORT9 viewport = {DWORD(std::max(applied.x, 0)),
                             DWORD(std::max(applied.y, 0)),
                             DWORD(std::max(applied.width, 0)),
                             DWORD(std::max(applied.height, 0)),
                             0.0f,
                             1.0f};
    m_Device->SetViewport(&viewport);
}

void GfxDeviceD3D9::SetScissorRect(const RectT<int>& rect)
{
    const bool capable = (GetGraphicsCapsD3D9().d3d.RasterCaps & D3DPRASTERCAPS_SCISSORTEST) != 0;
    if (!m_ScissorEnabled && capable)
        SetRenderStateCached(D3DRS_SCISSORTESTENABLE, TRUE);
    m_ScissorEnabled = true;
    m_Scissor = rect;
    RectT<int> applied = rect;
    const RenderSurfaceHandle active = GetActiveRenderColorSurface(0);
    if (active.IsValid() && active.object->backBuffer)
        applied = FlipRectVertically(rect, BackBufferHeight(m_Units->targets, active.object));
    if (m_Device == nullptr)
        return;
    // RECT stores exclusive right and bottom edges, not a size: x 3 with width 4 gives right 7.
    const RECT r = {applied.x, applied.y, applied.x + applied.width, applied.y + applied.height};
    m_Device->SetScissorRect(&r);
}

void GfxDeviceD3D9::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    if (GetGraphicsCapsD3D9().d3d.RasterCaps & D3DPRASTERCAPS_SCISSORTEST)
        SetRenderStateCached(D3DRS_SCISSORTESTENABLE, FALSE);
    m_ScissorEnabled = false;
}

// ---- Clear and draws ----

void GfxDeviceD3D9::Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (m_Device == nullptr)
        return;
    // The engine's flags are used as D3DCLEAR bits without translation, so their values have to
    // agree.
    DWORD d3dFlags = flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    // Direct3D rejects a whole clear that names a depth or stencil buffer that is not there,
    // colour included, so such flags are dropped beforehand.
    if (!IsDepthBound())
        d3dFlags &= ~(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    if (!ColorWriteAllowed())
        d3dFlags &= ~D3DCLEAR_TARGET;
    if (GetD3DFormatStencilBits(GetBoundDepthFormat()) == 0)
        d3dFlags &= ~D3DCLEAR_STENCIL;
    m_Device->Clear(0, nullptr, d3dFlags, D3D9ColorFromFloats(color), depth, stencil);
}

void GfxDeviceD3D9::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                const ChannelAssigns&)
{
    if (m_Device == nullptr)
        return;
    for (int stream = 0; stream < streamCount; ++stream)
    {
        GfxBufferD3D9* buffer = static_cast<GfxBufferD3D9*>(streams[stream].buffer);
        // A stream without a Direct3D buffer ends the call before anything is drawn, though
        // earlier streams stay bound.
        if (buffer == nullptr || buffer->m_Vertex == nullptr)
            return;
        m_Device->SetStreamSource(UINT(stream), buffer->m_Vertex, 0, streams[stream].stride);
    }
    GfxBufferD3D9* indices = static_cast<GfxBufferD3D9*>(indexBuffer);
    // A null index buffer selects a plain draw below, but one whose Direct3D buffer does not exist
    // ends the call.
    if (indices != nullptr && indices->m_Index == nullptr)
        return;
    VertexDeclarationD3D9* d3dDeclaration = static_cast<VertexDeclarationD3D9*>(declaration);
    m_Device->SetVertexDeclaration(d3dDeclaration != nullptr ? d3dDeclaration->Get() : nullptr);
    BeforeDrawCall();
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        D3DPRIMITIVETYPE type;
        UINT primitives;
        if (indices != nullptr)
        {
            primitives = D3D9PrimitiveCount(range.topology, range.indexCount, &type);
            m_Device->SetIndices(indices->m_Index);
            // Indices are 16 bits wide, so a byte offset of 12 becomes start index 6.
            m_Device->DrawIndexedPrimitive(type, INT(range.baseVertex), range.firstVertex, range.vertexCount,
                                           range.firstIndexByte / 2, primitives);
        }
        else
        {
            primitives = D3D9PrimitiveCount(range.topology, range.vertexCount, &type);
            m_Device->DrawPrimitive(type, range.firstVertex, primitives);
        }
        // The last argument counts a batch for the first range alone: two ranges give two draw
        // calls and one batch.
        AddDrawCallStats(int(primitives), int(range.vertexCount), i == 0 ? 1 : 0);
    }
}

void GfxDeviceD3D9::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_WorldMatrix = m_ViewMatrix = m_ProjectionMatrix = Matrix4x4f::identity;
    m_DeviceProjection = m_ViewProjection = m_WorldView = Matrix4x4f::identity;
    m_WorldViewStale = true;
    m_MatricesChanged = true;
    // Emptying the cache makes the next request for a state go out whatever its value, and the
    // null current objects below defeat the early returns in the same way.
    m_RenderStates.clear();
    // The sentinel differs from ordinary bias sums, so the next SetRasterState applies its bias
    // again.
    m_DepthBiasShadow = -1000.0f;
    m_SlopeBiasShadow = -1000.0f;
    m_CurrentBlend = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    m_CurrentStencilRef = -1;
    m_Units->shaders.Invalidate();
    m_Units->textureBindings.Invalidate();
    m_Units->targets.sRGBWrite = -1;
    // A lost device is left alone. Otherwise the programs are unbound and a known cull mode is
    // sent, which also enters the emptied cache.
    if (m_Device != nullptr && !m_DeviceLost)
    {
        m_Device->SetVertexShader(nullptr);
        m_Device->SetPixelShader(nullptr);
        ApplyCullMode();
        SetRenderStateCached(D3DRS_LOCALVIEWER, TRUE);
    }
}
