/*
 * Translates engine render state descriptors into GL values and sends them to the context,
 * skipping what is already applied. RenderStateObjectsGL makes one object per distinct descriptor,
 * so RenderStateGL can compare whole states by pointer first and then, for most of them, value by
 * value. Each cached value must change together with its GL call, or later sets are filtered
 * against the wrong state. Wishes such as forced culling, device bias and sRGB writes are kept
 * apart from the applied values and combined with them when a state is applied.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/RenderStateGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/StateTablesGL.h"

namespace
{
// Equals no GL blend factor or operation, so a cached value set to it differs from whatever comes
// next.
const unsigned kUnknownGL = ~0u;

bool NeedsBlendSubtractGL(unsigned operation)
{
    return operation == GL_FUNC_SUBTRACT || operation == GL_FUNC_REVERSE_SUBTRACT;
}
bool NeedsBlendMinMaxGL(unsigned operation)
{
    return operation == GL_MIN || operation == GL_MAX;
}
// Only the subtract and min/max families depend on a capability; plain addition falls through to
// true.
bool IsBlendOperationSupportedGL(unsigned operation)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (NeedsBlendSubtractGL(operation))
        return caps.hasBlendSub;
    if (NeedsBlendMinMaxGL(operation))
        return caps.hasBlendMinMax;
    return true;
}
void EnableGL(GLenum capability, bool on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}
} // namespace

const DeviceBlendStateGL* RenderStateObjectsGL::Blend(const GfxBlendState& state)
{
    // Map nodes do not move when others are inserted, so the address handed out stays valid while
    // the set grows.
    auto it = m_Blend.find(state);
    if (it == m_Blend.end())
        it = m_Blend.emplace(state, DeviceBlendStateGL{state}).first;
    return &it->second;
}

const DeviceDepthStateGL* RenderStateObjectsGL::Depth(const GfxDepthState& state)
{
    auto it = m_Depth.find(state);
    // The comparison is translated once, when the object is made; later lookups return the stored
    // GL value.
    if (it == m_Depth.end())
        it = m_Depth.emplace(state, DeviceDepthStateGL{state, CompareFunctionGL(state.depthFunc)}).first;
    return &it->second;
}

const DeviceStencilStateGL* RenderStateObjectsGL::Stencil(const GfxStencilState& state)
{
    auto it = m_Stencil.find(state);
    if (it == m_Stencil.end())
    {
        // Both faces are translated here, so SetStencilState can pass the fields straight to GL.
        DeviceStencilStateGL entry;
        entry.source = state;
        entry.funcFront = CompareFunctionGL(state.stencilFuncFront);
        entry.failFront = StencilOperationGL(state.stencilFailOpFront);
        entry.depthFailFront = StencilOperationGL(state.stencilZFailOpFront);
        entry.passFront = StencilOperationGL(state.stencilPassOpFront);
        entry.funcBack = CompareFunctionGL(state.stencilFuncBack);
        entry.failBack = StencilOperationGL(state.stencilFailOpBack);
        entry.depthFailBack = StencilOperationGL(state.stencilZFailOpBack);
        entry.passBack = StencilOperationGL(state.stencilPassOpBack);
        it = m_Stencil.emplace(state, entry).first;
    }
    return &it->second;
}

const DeviceRasterStateGL* RenderStateObjectsGL::Raster(const GfxRasterState& state)
{
    auto it = m_Raster.find(state);
    if (it == m_Raster.end())
        it = m_Raster.emplace(state, DeviceRasterStateGL{state}).first;
    return &it->second;
}

// Resets the applied values to ones no ordinary set matches, and makes no GL call itself. Wishes
// and flags survive: forced cull, biases, the sRGB wish, colour writes off. The front face has no
// cached GL value, so only ApplyFrontFace, or a change of one of its two flags, sends it again.
void RenderStateGL::Invalidate()
{
    m_Blend = nullptr;
    m_Raster = nullptr;
    m_Depth = nullptr;
    m_Stencil = nullptr;
    m_StencilRef = -1;
    m_ColorMask = -1;
    for (unsigned& factor : m_Factors)
        factor = kUnknownGL;
    for (unsigned& operation : m_Operations)
        operation = kUnknownGL;
    m_BlendOn = -1;
    m_CullMode = -1;
    m_OffsetFactor = m_OffsetUnits = -1000.0f;
    m_DepthFunc = -1;
    m_DepthWrite = -1;
    m_SRGBApplied = -1;
}

void RenderStateGL::ApplyColorMask(unsigned mask)
{
    if (m_ColorMask == static_cast<int>(mask))
        return;
    const ColorMaskGL channels = ColorMaskFromBitsGL(mask);
    glColorMask(channels.red, channels.green, channels.blue, channels.alpha);
    m_ColorMask = static_cast<int>(mask);
}

// Drops only the object pointers. The next set runs in full, but factors, masks and functions are
// still filtered by value, so just the real differences are sent.
void RenderStateGL::ForgetBlendAndDepth()
{
    m_Blend = nullptr;
    m_Depth = nullptr;
}

// The current depth object stays recorded, so setting that same object again is skipped and does
// not restore its own write flag. ForgetBlendAndDepth makes that set run.
void RenderStateGL::EnableDepthWrites()
{
    glDepthMask(GL_TRUE);
    m_DepthWrite = 1;
}

void RenderStateGL::SetBlendState(const DeviceBlendStateGL* state)
{
    // The pointer test comes before the colour mask, so a change through SetColorWritesOff shows
    // only with another object or after ForgetBlendAndDepth.
    if (state == nullptr || state == m_Blend)
        return;
    m_Blend = state;
    const GfxBlendState& source = state->source;
    // The mask counts even with blending off, so it is applied before the early return below.
    ApplyColorMask(m_ColorWritesOff ? 0u : (source.renderTargetWriteMask & 15u));

    const unsigned factors[4] = {BlendFactorGL(source.srcBlend), BlendFactorGL(source.dstBlend),
                                 BlendFactorGL(source.srcBlendAlpha), BlendFactorGL(source.dstBlendAlpha)};
    const unsigned operations[2] = {BlendOperationGL(source.blendOp), BlendOperationGL(source.blendOpAlpha)};
    // GL keeps its factors and equation while blending is disabled, so their cached values stay
    // true and need no resend when the same ones return.
    if (!IsBlendingEnabledGL(factors[0], factors[1], factors[2], factors[3]))
    {
        if (m_BlendOn != 0)
            glDisable(GL_BLEND);
        m_BlendOn = 0;
        return;
    }

    const GraphicsCaps& caps = GetGraphicsCaps();
    // All four factors are compared, although without separate alpha blending only the colour pair
    // is sent and used for alpha too.
    if (std::memcmp(factors, m_Factors, sizeof(factors)) != 0)
    {
        if (caps.hasSeparateAlphaBlend)
            glBlendFuncSeparate(factors[0], factors[1], factors[2], factors[3]);
        else
            glBlendFunc(factors[0], factors[1]);
        std::memcpy(m_Factors, factors, sizeof(factors));
    }
    if (operations[0] != m_Operations[0] || operations[1] != m_Operations[1])
    {
        // An operation the driver lacks leaves the applied one in place.
        if (IsBlendOperationSupportedGL(operations[0]) && IsBlendOperationSupportedGL(operations[1]))
        {
            if (caps.hasSeparateAlphaBlend)
                glBlendEquationSeparate(operations[0], operations[1]);
            else
                glBlendEquation(operations[0]);
            // Recorded only when sent, so a skipped operation is tried again by the next state
            // that asks for it.
            m_Operations[0] = operations[0];
            m_Operations[1] = operations[1];
        }
    }
    // True for off (0) and for unknown (-1).
    if (m_BlendOn != 1)
        glEnable(GL_BLEND);
    m_BlendOn = 1;
}

void RenderStateGL::ApplyRaster(const DeviceRasterStateGL& state)
{
    // A forced mode wins over the state's own, and 0 is a forced mode too: it turns culling off.
    // Modes 1 and 2 cull front and back; other values disable culling.
    const int cull = m_ForceCull != -1 ? m_ForceCull : state.source.cullMode;
    if (cull != m_CullMode)
    {
        if (cull == 1 || cull == 2)
        {
            glCullFace(cull == 1 ? GL_FRONT : GL_BACK);
            glEnable(GL_CULL_FACE);
        }
        else
            glDisable(GL_CULL_FACE);
        m_CullMode = cull;
    }
    // With a state bias of 2 and slope 1.5, and a device bias of 1 and slope 0.5, GL gets units 3
    // and factor 2.
    const float factor = state.source.slopeScaledDepthBias + m_DeviceSlopeBias;
    const float units = static_cast<float>(state.source.depthBias) + m_DeviceBias;
    if (factor != m_OffsetFactor || units != m_OffsetUnits)
    {
        glPolygonOffset(factor, units);
        EnableGL(GL_POLYGON_OFFSET_FILL, factor != 0.0f || units != 0.0f);
        m_OffsetFactor = factor;
        m_OffsetUnits = units;
    }
}

void RenderStateGL::SetRasterState(const DeviceRasterStateGL* state)
{
    if (state == nullptr)
    {
        m_Raster = nullptr;
        return;
    }
    if (state == m_Raster)
        return;
    m_Raster = state;
    ApplyRaster(*state);
}

// Comparison 0 means no depth test. It is cached in m_DepthFunc like the others, so one field
// tells both whether the test is on and which function it uses.
void RenderStateGL::SetDepthState(const DeviceDepthStateGL* state)
{
    if (state == nullptr || state == m_Depth)
        return;
    m_Depth = state;
    if (state->source.depthFunc == 0)
    {
        if (m_DepthFunc != 0)
            glDisable(GL_DEPTH_TEST);
        m_DepthFunc = 0;
    }
    else if (m_DepthFunc != state->source.depthFunc)
    {
        glDepthFunc(state->depthFunc);
        // Only from off (0) or unknown (-1) does the test need enabling; going from 5 to 2 just
        // changes the function.
        if (m_DepthFunc <= 0)
            glEnable(GL_DEPTH_TEST);
        m_DepthFunc = state->source.depthFunc;
    }
    const int write = state->source.depthWrite != 0 ? 1 : 0;
    if (write != m_DepthWrite)
    {
        glDepthMask(write ? GL_TRUE : GL_FALSE);
        m_DepthWrite = write;
    }
}

// The reference is not part of the object, so the same object with a new reference is applied
// again. There is no filter per value here: each set that gets past the check sends the whole
// state, even with the test disabled.
void RenderStateGL::SetStencilState(const DeviceStencilStateGL* state, int reference)
{
    if (state == nullptr || (state == m_Stencil && reference == m_StencilRef))
        return;
    m_Stencil = state;
    m_StencilRef = reference;
    const GfxStencilState& source = state->source;
    EnableGL(GL_STENCIL_TEST, source.stencilEnable != 0);
    glStencilFuncSeparate(GL_FRONT, state->funcFront, reference, source.readMask);
    glStencilOpSeparate(GL_FRONT, state->failFront, state->depthFailFront, state->passFront);
    glStencilFuncSeparate(GL_BACK, state->funcBack, reference, source.readMask);
    glStencilOpSeparate(GL_BACK, state->failBack, state->depthFailBack, state->passBack);
    glStencilMask(source.writeMask);
}

void RenderStateGL::ApplyFrontFace()
{
    glFrontFace(FrontFaceGL(m_UserBackface, m_OddNegativeScale));
    // ApplyRaster filters by value, so this sends nothing unless something it combines, such as
    // the device bias, changed since the last time.
    if (m_CullMode > 0 && m_Raster != nullptr)
        ApplyRaster(*m_Raster);
}

void RenderStateGL::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackface)
        return;
    m_UserBackface = enable;
    ApplyFrontFace();
}

void RenderStateGL::SetOddNegativeScale(bool odd)
{
    if (odd == m_OddNegativeScale)
        return;
    m_OddNegativeScale = odd;
    ApplyFrontFace();
}

void RenderStateGL::SetForceCullMode(int mode)
{
    if (mode == m_ForceCull)
        return;
    m_ForceCull = mode;
    // With no current raster state the forced mode waits for the next SetRasterState.
    if (m_Raster != nullptr)
        ApplyRaster(*m_Raster);
}

// Only stores the values. They reach GL when ApplyRaster next runs, for instance on a different
// raster state; setting the current one again is skipped.
void RenderStateGL::SetDeviceDepthBias(float bias, float slopeBias)
{
    m_DeviceBias = bias;
    m_DeviceSlopeBias = slopeBias;
}

void RenderStateGL::ApplySRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasSRGBReadWrite)
        return;
    // The wish is overruled only when both hold: the driver ties sRGB writes to targets and the
    // target is linear.
    const bool on = m_SRGBWish && !(caps.gl.srgbWriteFollowsTargets && m_TargetLinear);
    if (static_cast<int>(on) == m_SRGBApplied)
        return;
    EnableGL(GL_FRAMEBUFFER_SRGB, on);
    m_SRGBApplied = on ? 1 : 0;
}

void RenderStateGL::SetSRGBWrite(bool wish)
{
    m_SRGBWish = wish;
    ApplySRGBWrite();
}

// Reports the wish, not the GL switch: on a linear target this can be true while sRGB writes are
// off.
bool RenderStateGL::GetSRGBWrite() const
{
    return GetGraphicsCaps().hasSRGBReadWrite && m_SRGBWish;
}

void RenderStateGL::SetTargetIsLinear(bool linear)
{
    m_TargetLinear = linear;
    ApplySRGBWrite();
}

// Not filtered, so each call reaches GL. Lines have their own offset switch, while factor and
// units are the ones ApplyRaster sets for fills.
void RenderStateGL::SetWireframe(bool enable)
{
    EnableGL(GL_POLYGON_OFFSET_LINE, enable);
    glPolygonMode(GL_FRONT_AND_BACK, enable ? GL_LINE : GL_FILL);
    m_Wireframe = enable;
}
