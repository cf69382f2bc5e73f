#pragma once
// The translation of every engine enum that reaches GL. EnumMapGLES holds
// the entries that depend on the GL level and the caps, rebuilt at every
// activation (a fallback device must not keep the first device's caps); the
// other tables are constant and shared. The GLES format table gives, per
// row, how a texture of that format is allocated, uploaded, swizzled and
// classified.

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstdint>

// No GL equivalent on this device.
const uint32_t kGLNoEquivalent = 0xBEEFBEEF;
// An out-of-range buffer usage.
const uint32_t kGLInvalidUsage = 0xDEADDEAD;

enum FormatFlagsGLES : uint32_t
{
    kFormatFlagCompressed = 0x01,
    kFormatFlagMipChainEndsAt4 = 0x02,
    kFormatFlagImmutableStorage = 0x04,
    kFormatFlagDepth = 0x08,
    kFormatFlagStencil = 0x10,
    kFormatFlagFloat32 = 0x20,
    kFormatFlagFloat16 = 0x40,
    kFormatFlagInteger = 0x80,
};

struct FormatDescGLES
{
    uint32_t internalFormat;
    uint32_t externalFormat;
    uint32_t type;
    uint32_t flags;
    uint32_t swizzle;
};

const int kGLESFormatCount = 73;
const int kGLESTextureFormatCount = 62;
const int kGLESRenderTextureFormatCount = 22;
const int kGLESDepthFormatCount = 3;
const int kGLESVertexTypeCount = 5;
const int kGLESBufferTargetCount = 14;
const int kGLESLabelKindCount = 11;

// One flat block of 32-bit values, in this order.
struct EnumMapGLES
{
    uint32_t framebufferTarget[2]; // draw, read
    uint32_t textureTarget[3];     // dimensions 2, 3, 4
    FormatDescGLES format[kGLESFormatCount];
    int32_t textureFormat[kGLESTextureFormatCount];
    int32_t renderTextureFormat[kGLESRenderTextureFormatCount];
    int32_t depthFormat[kGLESDepthFormatCount];
    uint32_t vertexType[kGLESVertexTypeCount];
    uint32_t bufferTarget[kGLESBufferTargetCount];
    uint32_t labelNamespace[kGLESLabelKindCount];
};

void BuildEnumMapGLES(EnumMapGLES& map, const GraphicsCaps& caps, GfxDeviceLevelGL level);
// The rows alone, for a level and caps.
void BuildFormatTableGLES(FormatDescGLES (&rows)[kGLESFormatCount], const GraphicsCaps& caps, GfxDeviceLevelGL level);
// The sRGB row of a linear-and-sRGB pair (either member gives the sRGB one);
// any other row is its own companion.
int GetSRGBFormatGLES(int row);
// GL target of a texture dimension (2, 3 or 4), kGLNoEquivalent otherwise.
uint32_t GetTextureTargetGLES(const EnumMapGLES& map, int dimension);

// The constant tables.
extern const uint32_t kCompareFunctionGLES[9];
extern const uint32_t kStencilOperationGLES[8];
extern const uint32_t kBlendFactorGLES[11];
extern const uint32_t kBlendOperationGLES[36];
extern const uint32_t kShaderStageGLES[6];
extern const char* const kShaderStageNameGLES[6];
extern const uint32_t kTopologyGLES[6];
extern const uint32_t kDrawBufferGLES[11];
// [with mip levels][point, bilinear, trilinear].
extern const uint32_t kMinFilterGLES[2][3];
extern const uint32_t kMagFilterGLES[3];
extern const uint32_t kWrapModeGLES[2];
extern const uint32_t kClearMaskGLES[4];
extern const uint32_t kCapabilityGLES[27];
extern const uint32_t kBarrierBitsGLES[13];
extern const uint32_t kBufferTargetGLES[kGLESBufferTargetCount];
// Red, green, blue, alpha sources of the nine swizzle kinds.
extern const uint32_t kSwizzleGLES[9][4];
// The shader stage of a GL shader type, kGLNoEquivalent when unknown.
uint32_t GetShaderStageFromGLTypeGLES(uint32_t type);
// Data kind 0-3, component count 1-4 and vertex type 0-4 in one byte.
uint8_t PackVertexAttribGLES(int kind, int componentCount, int vertexType);
