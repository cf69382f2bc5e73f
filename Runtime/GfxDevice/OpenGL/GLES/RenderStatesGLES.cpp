/*
 * Turns engine depth, blend, stencil and raster descriptors into records of GL-ready values and
 * sends the driver only what changed. The Intern functions store one record per distinct value in
 * the sets of GLDeviceState, so equal states share a pointer and the Apply functions can skip them
 * by comparing pointers. The pointers stay usable because std::set does not move its elements. A
 * null current record or forceApply makes an Apply function send everything. Clears use the same
 * route: they derive a record with its write mask open, make it current, then clear.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/RenderStatesGLES.h"

#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"

#include <cstring>

namespace
{
// The table is indexed only below 11; a larger factor falls back to GL_ONE.
uint32_t Factor(uint8_t factor)
{
    return factor < 11 ? kBlendFactorGLES[factor] : GL_ONE;
}
} // namespace

const DeviceDepthStateGLES* InternDepthState(GLDeviceState& state, const GfxDepthState& d)
{
    DeviceDepthStateGLES value;
    // The sets compare records with memcmp, so padding and reserved bytes must be zeroed too, or
    // equal states could end up as separate records.
    std::memset(&value, 0, sizeof(value));
    value.depthWrite = d.depthWrite ? 1 : 0;
    // Clamped before it indexes the table below: a value of 12, say, becomes 8, always.
    value.depthFunc = d.depthFunc <= 8 ? d.depthFunc : 8;
    value.glFunc = uint16_t(kCompareFunctionGLES[value.depthFunc]);
    return InternState(state.depthStates, value);
}

const DeviceBlendStateGLES* InternBlendState(GLDeviceState& state, const GfxBlendState& d)
{
    DeviceBlendStateGLES value;
    std::memset(&value, 0, sizeof(value));
    value.writeMask = d.renderTargetWriteMask & 15;
    value.srcColor = Factor(d.srcBlend);
    value.dstColor = Factor(d.dstBlend);
    value.srcAlpha = Factor(d.srcBlendAlpha);
    value.dstAlpha = Factor(d.dstBlendAlpha);
    // An operation outside the table becomes 0 before the lookup, and the kind chosen further down
    // is based on this corrected value.
    const uint8_t op = d.blendOp < 36 ? d.blendOp : 0;
    const uint8_t opAlpha = d.blendOpAlpha < 36 ? d.blendOpAlpha : 0;
    value.equationColor = kBlendOperationGLES[op];
    value.equationAlpha = kBlendOperationGLES[opAlpha];
    // Logical operations have no GL ES form: add.
    if (value.equationColor == kGLNoEquivalent)
        value.equationColor = GL_FUNC_ADD;
    if (value.equationAlpha == kGLNoEquivalent)
        value.equationAlpha = GL_FUNC_ADD;
    value.alphaToCoverage = d.alphaToMask ? 1 : 0;
    // Min/max counts if either the colour or the alpha operation uses it and is tested first; the
    // advanced kind depends on the colour operation alone. Otherwise the kind stays 0 from the
    // memset.
    if (op == 3 || op == 4 || opAlpha == 3 || opAlpha == 4)
        value.equationKind = 1;
    else if (op >= 21)
        value.equationKind = 2;
    return InternState(state.blendStates, value);
}

// The fields are copied without translation to GL values. The reference value is not part of the
// record; it is kept in stencilRef and passed beside it.
const DeviceStencilStateGLES* InternStencilState(GLDeviceState& state, const GfxStencilState& d)
{
    DeviceStencilStateGLES value;
    std::memset(&value, 0, sizeof(value));
    value.enabled = d.stencilEnable;
    value.readMask = d.readMask;
    value.writeMask = d.writeMask;
    value.frontFunction = d.stencilFuncFront;
    value.frontFail = d.stencilFailOpFront;
    value.frontDepthFail = d.stencilZFailOpFront;
    value.frontPass = d.stencilPassOpFront;
    value.backFunction = d.stencilFuncBack;
    value.backFail = d.stencilFailOpBack;
    value.backDepthFail = d.stencilZFailOpBack;
    value.backPass = d.stencilPassOpBack;
    return InternState(state.stencilStates, value);
}

const DeviceRasterStateGLES* InternRasterState(GLDeviceState& state, const GfxRasterState& d)
{
    DeviceRasterStateGLES value;
    // As the comparison is bytewise, slope biases of 0.0 and -0.0 give two records with the same
    // effect.
    std::memset(&value, 0, sizeof(value));
    value.cullMode = d.cullMode;
    value.depthBias = d.depthBias;
    value.slopeScaledDepthBias = d.slopeScaledDepthBias;
    return InternState(state.rasterStates, value);
}

void ApplyDepthState(GLFunctionsGLES& gl, GLDeviceState& state, const DeviceDepthStateGLES* next)
{
    // Under forceApply the current record is ignored, so even the same pointer is sent again in
    // full. The flag is not cleared here.
    const DeviceDepthStateGLES* previous = state.forceApply ? nullptr : state.depth;
    if (next == nullptr || next == previous)
        return;
    if (previous == nullptr || next->depthFunc != previous->depthFunc)
    {
        if (next->depthFunc == 0)
            gl.Disable(kGLCapDepthTest);
        else
        {
            // Coming from comparison 0 the test is off and must be enabled; between two active
            // comparisons only the function changes.
            if (previous == nullptr || previous->depthFunc == 0)
                gl.Enable(kGLCapDepthTest);
            gl.glDepthFunc(next->glFunc);
        }
    }
    // Sent even when the test is disabled, because depth clears obey this mask as well.
    if (previous == nullptr || next->depthWrite != previous->depthWrite)
        gl.glDepthMask(next->depthWrite ? GL_TRUE : GL_FALSE);
    state.depth = next;
}

void ApplyBlendState(GLFunctionsGLES& gl, GLDeviceState& state, const DeviceBlendStateGLES* next,
                     const BlendSupportGLES& support)
{
    const DeviceBlendStateGLES* previous = state.forceApply ? nullptr : state.blend;
    if (next == nullptr || next == previous)
        return;
    if (previous == nullptr || next->writeMask != previous->writeMask)
        gl.glColorMask((next->writeMask & 8) != 0, (next->writeMask & 4) != 0, (next->writeMask & 2) != 0,
                       (next->writeMask & 1) != 0);
    const bool wasBlending = previous != nullptr && previous->Blends();
    if (next->Blends())
    {
        if (!wasBlending)
            gl.Enable(kGLCapBlend);
        // While blending is off, new factors and equations are not sent, so the previous record
        // does not tell what the driver holds. Turning blending on therefore sends them all.
        if (!wasBlending || next->srcColor != previous->srcColor || next->dstColor != previous->dstColor ||
            next->srcAlpha != previous->srcAlpha || next->dstAlpha != previous->dstAlpha)
            gl.glBlendFuncSeparate(next->srcColor, next->dstColor, next->srcAlpha, next->dstAlpha);
        if (!wasBlending || next->equationColor != previous->equationColor ||
            next->equationAlpha != previous->equationAlpha)
        {
            // Advanced equations are set through glBlendEquation, as the separate form does not
            // accept them.
            if (next->equationKind == 2)
            {
                if (support.advanced)
                    gl.glBlendEquation(next->equationColor);
            }
            else if (next->equationKind != 1 || support.minMax)
                gl.glBlendEquationSeparate(next->equationColor, next->equationAlpha);
        }
    }
    else if (previous == nullptr || wasBlending)
        gl.Disable(kGLCapBlend);
    // Independent of blending, so it is compared whether or not the state blends.
    if (previous == nullptr || next->alphaToCoverage != previous->alphaToCoverage)
    {
        if (next->alphaToCoverage)
            gl.Enable(kGLCapSampleAlphaToCoverage);
        else
            gl.Disable(kGLCapSampleAlphaToCoverage);
    }
    state.blend = next;
}

void ApplyRasterState(GLFunctionsGLES& gl, GLDeviceState& state, const DeviceRasterStateGLES* next)
{
    const DeviceRasterStateGLES* previous = state.forceApply ? nullptr : state.raster;
    if (next == nullptr || next == previous)
        return;
    if (previous == nullptr || next->cullMode != previous->cullMode)
        gl.SetCullMode(next->cullMode);
    if (previous == nullptr || next->depthBias != previous->depthBias ||
        next->slopeScaledDepthBias != previous->slopeScaledDepthBias)
    {
        // GL takes the slope factor first and the constant units second. The capability stays on
        // if either is nonzero, so a bias of 0 with a slope of 1 still offsets.
        gl.glPolygonOffset(next->slopeScaledDepthBias, float(next->depthBias));
        if (next->depthBias != 0 || next->slopeScaledDepthBias != 0.0f)
            gl.Enable(kGLCapPolygonOffsetFill);
        else
            gl.Disable(kGLCapPolygonOffsetFill);
    }
    state.raster = next;
}

// GL clears obey the colour, depth and stencil write masks, so a closed mask would make the clear
// do nothing. The opened record becomes the current one, and the next Apply call sees the
// difference and closes the mask again. If no blend or depth state is current, opaque and
// defaultDepth must already be set, as they are dereferenced.
void ClearWithState(GLFunctionsGLES& gl, GLDeviceState& state, uint32_t clearFlags, const float color[4], float depth,
                    int stencil, bool coverageBit, const BlendSupportGLES& support)
{
    GLbitfield mask = 0;
    if (clearFlags & kGfxClearColor)
    {
        if (state.blend == nullptr || state.blend->writeMask != 15)
        {
            DeviceBlendStateGLES writeAll = state.blend ? *state.blend : *state.opaque;
            writeAll.writeMask = 15;
            ApplyBlendState(gl, state, InternState(state.blendStates, writeAll), support);
        }
        mask |= GL_COLOR_BUFFER_BIT;
        // Added only together with a colour clear; a depth or stencil clear alone does not carry
        // it.
        if (coverageBit)
            mask |= 0x8000;
    }
    if (clearFlags & kGfxClearDepth)
    {
        if (state.depth == nullptr || !state.depth->depthWrite)
        {
            DeviceDepthStateGLES writing = state.depth ? *state.depth : *state.defaultDepth;
            writing.depthWrite = 1;
            ApplyDepthState(gl, state, InternState(state.depthStates, writing));
        }
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearStencil)
    {
        // Stencil has no Apply function here: the record is made current directly and handed to
        // the function layer with the existing reference value.
        if (state.stencil == nullptr || state.stencil->writeMask != 255)
        {
            DeviceStencilStateGLES writing;
            if (state.stencil)
                writing = *state.stencil;
            else
            {
                std::memset(&writing, 0, sizeof(writing));
                writing.readMask = 255;
                writing.frontFunction = writing.backFunction = 8;
            }
            writing.writeMask = 255;
            state.stencil = InternState(state.stencilStates, writing);
            gl.SetStencilState(state.stencil, state.stencilRef);
        }
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // With none of the three clear flags set, nothing is sent and the current states stay as they
    // were.
    if (mask != 0)
        gl.Clear(mask, color, depth, stencil);
}
