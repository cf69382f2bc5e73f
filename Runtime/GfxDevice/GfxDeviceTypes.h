#pragma once
// Small types that the device interface carries and that the rendering core
// and the player share without pulling in the whole device.

#include <cstdint>

// Which back-end a device is.
enum GfxDeviceRenderer
{
    kGfxRendererOpenGL = 0,
    kGfxRendererD3D9 = 1,
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
    kGfxRendererUnset = -1,
};

// Device ids come from process-wide counters starting at 1; 0 is none.
// Unsigned, so comparisons never turn an id above 2^31 negative.
typedef uint32_t TextureID;
typedef uint32_t ComputeBufferID;
const TextureID kNoTextureID = 0;
const ComputeBufferID kNoComputeBufferID = 0;

// One texture bound to a shader stage, as GfxDevice::SetTextures takes it
// (12 bytes).
struct GfxTextureBinding
{
    int32_t textureUnit;
    int32_t samplerUnit;
    TextureID texture;
};

enum GfxPrimitiveType : int
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim1D = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDimAny = 5,
};

enum GfxThreadingMode
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeThreaded = 1,
    kGfxThreadingModeNonThreaded = 2,
};

enum GfxBufferUsage : int
{
    kGfxBufferUsageStatic = 0,
    kGfxBufferUsageDynamic = 1,
    kGfxBufferUsageStream = 2,
};

enum GfxClearFlags
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};
