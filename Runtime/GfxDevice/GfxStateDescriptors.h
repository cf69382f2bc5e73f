#pragma once
// The descriptors a caller fills to ask a device for a render-state object.
// Devices and the client key their caches on the raw bytes, so every byte,
// padding included, is set by the constructors.

#include <cstdint>
#include <cstring>

// Write mask bit 0 alpha, 1 blue, 2 green, 3 red; factors 0 to 10,
// operations 0 to 35.
struct GfxBlendState
{
    uint32_t renderTargetWriteMask;
    uint8_t srcBlend;
    uint8_t dstBlend;
    uint8_t srcBlendAlpha;
    uint8_t dstBlendAlpha;
    uint8_t blendOp;
    uint8_t blendOpAlpha;
    uint8_t alphaToMask;
    uint8_t reserved;

    // All channels written, one and zero, add.
    GfxBlendState()
    {
        std::memset(this, 0, sizeof(*this));
        renderTargetWriteMask = 15;
        srcBlend = srcBlendAlpha = 1;
    }
    bool operator==(const GfxBlendState& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};
static_assert(sizeof(GfxBlendState) == 12, "twelve bytes");

// Comparison 0 disabled, 1 never to 8 always.
struct GfxDepthState
{
    uint8_t depthWrite = 1;
    uint8_t depthFunc = 4;

    bool operator==(const GfxDepthState& o) const { return depthWrite == o.depthWrite && depthFunc == o.depthFunc; }
};
static_assert(sizeof(GfxDepthState) == 2, "two bytes");

// Each face: comparison 0 to 8, then the pass, fail and depth-fail
// operations 0 to 7.
struct GfxStencilState
{
    uint8_t stencilEnable;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t reserved;
    uint8_t stencilFuncFront;
    uint8_t stencilPassOpFront;
    uint8_t stencilFailOpFront;
    uint8_t stencilZFailOpFront;
    uint8_t stencilFuncBack;
    uint8_t stencilPassOpBack;
    uint8_t stencilFailOpBack;
    uint8_t stencilZFailOpBack;

    // Disabled, masks 255, both faces always and keep.
    GfxStencilState()
    {
        std::memset(this, 0, sizeof(*this));
        readMask = writeMask = 255;
        stencilFuncFront = stencilFuncBack = 8;
    }
    bool operator==(const GfxStencilState& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};
static_assert(sizeof(GfxStencilState) == 12, "twelve bytes");

// Cull 0 off, 1 front, 2 back.
struct GfxRasterState
{
    int32_t cullMode = 2;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;

    bool operator==(const GfxRasterState& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};
static_assert(sizeof(GfxRasterState) == 12, "twelve bytes");
