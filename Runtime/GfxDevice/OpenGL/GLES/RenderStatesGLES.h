#pragma once
// Render-state objects of the OpenGL / OpenGL ES device: the GL form of each
// descriptor, kept once per distinct value (compared bytewise) in the device
// state, and applied by difference: only the GL calls in which a state
// differs from the one applied before reach the driver. Device thread.

#include "Runtime/GfxDevice/GfxStateDescriptors.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"

#include <cstdint>
#include <set>

struct DeviceDepthStateGLES
{
    uint8_t depthWrite;
    // Engine comparison: 0 disabled, 1 never ... 8 always.
    uint8_t depthFunc;
    uint16_t glFunc;
};

struct DeviceBlendStateGLES
{
    // Red 8, green 4, blue 2, alpha 1.
    uint32_t writeMask;
    uint32_t srcColor, dstColor, srcAlpha, dstAlpha;
    uint32_t equationColor, equationAlpha;
    uint8_t alphaToCoverage;
    // 1 min/max, 2 advanced.
    uint8_t equationKind;
    uint8_t reserved[2];

    bool Blends() const
    {
        return !(srcColor == GL_ONE && dstColor == GL_ZERO && srcAlpha == GL_ONE && dstAlpha == GL_ZERO);
    }
};

struct DeviceRasterStateGLES
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;
};

template <class T> struct BytewiseLess
{
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
};

// The render-state cache of the device: every state object made, the ones
// applied, and the bindings the device tracks besides the function layer.
struct GLDeviceState
{
    std::set<DeviceDepthStateGLES, BytewiseLess<DeviceDepthStateGLES>> depthStates;
    std::set<DeviceBlendStateGLES, BytewiseLess<DeviceBlendStateGLES>> blendStates;
    std::set<DeviceStencilStateGLES, BytewiseLess<DeviceStencilStateGLES>> stencilStates;
    std::set<DeviceRasterStateGLES, BytewiseLess<DeviceRasterStateGLES>> rasterStates;

    const DeviceDepthStateGLES* depth = nullptr;
    const DeviceBlendStateGLES* blend = nullptr;
    const DeviceStencilStateGLES* stencil = nullptr;
    const DeviceRasterStateGLES* raster = nullptr;
    int stencilRef = 0;
    const DeviceDepthStateGLES* defaultDepth = nullptr;
    const DeviceBlendStateGLES* noColorWrites = nullptr;
    const DeviceBlendStateGLES* opaque = nullptr;
    // World 1, view 2, projection 4.
    uint32_t matrixDirty = 7;
    // The next application sends every field.
    bool forceApply = true;
};

const DeviceDepthStateGLES* InternDepthState(GLDeviceState& state, const GfxDepthState& descriptor);
const DeviceBlendStateGLES* InternBlendState(GLDeviceState& state, const GfxBlendState& descriptor);
const DeviceStencilStateGLES* InternStencilState(GLDeviceState& state, const GfxStencilState& descriptor);
const DeviceRasterStateGLES* InternRasterState(GLDeviceState& state, const GfxRasterState& descriptor);
template <class T, class Set> const T* InternState(Set& set, const T& value)
{
    return &*set.insert(value).first;
}

// Whether the device can use min/max and advanced equations.
struct BlendSupportGLES
{
    bool minMax = true;
    bool advanced = false;
};

void ApplyDepthState(GLFunctionsGLES& gl, GLDeviceState& state, const DeviceDepthStateGLES* next);
void ApplyBlendState(GLFunctionsGLES& gl, GLDeviceState& state, const DeviceBlendStateGLES* next,
                     const BlendSupportGLES& support);
void ApplyRasterState(GLFunctionsGLES& gl, GLDeviceState& state, const DeviceRasterStateGLES* next);
// The clear with the write masks it needs made current (they stay so).
void ClearWithState(GLFunctionsGLES& gl, GLDeviceState& state, uint32_t clearFlags, const float color[4], float depth,
                    int stencil, bool coverageBit, const BlendSupportGLES& support);
