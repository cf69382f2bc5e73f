#pragma once
// GraphicsCaps: the one process-wide record of what the GPU and driver can
// do. Default-constructed with the process, filled by the back-end while its
// device starts, finished by device creation (FinishInit), then only read,
// from any thread. Its texts are released when the device goes away.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/GfxDevice/GraphicsCapsGL.h"

#include <cstdint>

enum GfxDeviceLevelGL
{
    kGfxLevelUninitialized = 0,
    kGfxLevelES2 = 1,
    kGfxLevelES3 = 2,
    kGfxLevelES31 = 3,
    kGfxLevelES31AEP = 4,
    kGfxLevelLegacyDesktop = 5,
    kGfxLevelCore32 = 6,
    kGfxLevelCore33 = 7,
    kGfxLevelCore40 = 8,
    kGfxLevelCore41 = 9,
    kGfxLevelCore42 = 10,
    kGfxLevelCore43 = 11,
    kGfxLevelCore44 = 12,
    kGfxLevelCore45 = 13,
};

const int kGraphicsCapsTextureFormatCount = 62;
const int kGraphicsCapsRenderTextureFormatCount = 22;
// Render texture format entry 1: depth.
const int kGraphicsCapsDepthRenderTextureFormat = 1;

struct GraphicsCaps
{
    GraphicsCaps();
    ~GraphicsCaps();
    GraphicsCaps(const GraphicsCaps&) = default;
    GraphicsCaps& operator=(const GraphicsCaps&) = default;

    // Derived flags, once the back-end filled the record.
    void FinishInit();

    QueltStr rendererString;
    QueltStr vendorString;
    QueltStr driverVersionString;
    // Printed as "Version:" in the device's start-up log.
    QueltStr fixedVersionString;
    QueltStr driverLibraryString;

    uint32_t vendorID;
    uint32_t rendererID;
    // Shader capability x 10.
    int shaderCaps;
    // Channels a draw may feed from the default vertex streams (bit per
    // shader channel).
    int defaultStreamChannels;
    // The one rule for what a draw takes from the default streams: what it
    // wants, the geometry lacks and the device can supply. The streams a
    // draw binds and the declaration that reads them both follow it.
    uint32_t GetDefaultStreamChannels(uint32_t wanted, uint32_t available) const
    {
        return wanted & ~available & uint32_t(defaultStreamChannels);
    }
    float videoMemoryMB;
    // The figure above came from the system (Direct3D 9), not a default.
    bool videoMemoryKnown;
    int maxAnisoLevel;
    int maxTexUnits;
    int maxTexCoords;
    int maxTexImageUnits;
    int maxTextureSize;
    int maxCubeMapSize;
    int maxRenderTextureSize;
    int maxMRTs;

    // First feature flags, by position.
    bool hasRenderTargetArrayIndependentBitDepths; // 1: HDR with deferred shading needs it
    bool hasAnisoFilter;                           // 2
    bool hasMipLevelBias;                          // 3
    bool hasMipMaxLevel;                           // 4
    bool hasStereoscopic3D;                        // 5
    bool hasMultiSample;                           // 6
    bool hasMultiSampleAutoResolve;                // 7
    bool hasFeature8;
    bool hasFeature9;              // with three texture units or more, RGBM textures upload encoded
    bool hasSeparateAlphaBlend;    // 10
    bool hasBlendSub;              // 11
    bool hasBlendMinMax;           // 12
    bool hasBlendLogicOps;         // 13
    bool hasBlendAdvanced;         // 14
    bool hasBlendAdvancedCoherent; // 15: no barrier needed
    bool hasFeature16;
    bool hasFeature17; // starts true
    bool hasFeature18;
    bool hasFeature19;

    // Formats 1-61 may be asked about.
    bool supportsTextureFormat[kGraphicsCapsTextureFormatCount];
    bool supportsRenderTextureFormat[kGraphicsCapsRenderTextureFormatCount];
    // Bit n: n samples; -1 allows every count. Linear formats, then sRGB,
    // then the depth buffers (none, 16-bit, 24-bit).
    int supportedMSAASampleCounts[2 * kGraphicsCapsRenderTextureFormatCount + 3];

    bool has3DTextures;
    // 0 none, 1 restricted (no mipmaps), 2 full.
    int npotTextures;
    int npotRenderTextures;
    bool compressedTexturesNeedPOT;
    bool hasComputeShaders;
    bool hasInstancing;
    bool hasClearLimitedToViewport;
    bool presentsThroughBlitCopy;
    bool hasRenderToTexture;
    bool hasRenderToCubemap;
    bool hasStencil;
    bool hasRawShadowDepth;
    bool hasPackedDepthStencil;
    bool hasTwoSidedStencil;
    bool reversedVertexColorByteOrder;
    bool hasDeferredLighting;
    bool hasDeferredShading;
    int hasSparseTextures;
    // Major x 10 + minor of a legacy OpenGL context.
    int legacyOpenGLVersion;
    // Low words of the shader version codes (0x0200 = 2.0).
    uint16_t d3d9VertexShaderVersion;
    uint16_t d3d9PixelShaderVersion;
    GfxDeviceLevelGL glLevel;
    int glMajorVersion;
    int glMinorVersion;

    // An OpenGL Core context that also runs OpenGL ES programs.
    bool glCoreRunsES2Programs;
    bool glCoreRunsES3Programs;
    bool glCoreRunsES31Programs;
    // Below 3: feature level 9.x.
    int d3d11FeatureLevel;
    // The device draws quads itself; without it they become triangles.
    bool hasNativeQuads;
    // Vertex inputs are generic attributes (slot 12 + channel) rather than
    // the fixed position, colour, normal and texture coordinate inputs.
    bool usesGenericVertexAttributes;
    // Batches go through the dynamic geometry buffer unless the back-end
    // clears it.
    bool usesDynamicGeometryBatching;
    bool hasFeatureA; // starts true
    bool hasFeatureB; // starts true

    // Members from here on have their own initialisers.
    // Vertex channels the device reads as stored; meshes widen the others
    // to 32-bit floats before upload.
    bool hasHalfFloatVertexChannels = true;
    bool hasByteVertexChannels = true;
    // Render texture capabilities.
    bool hasNativeDepthTexture = false;
    bool hasNativeShadowMap = false;
    bool hasRenderTo3D = false;
    // The depth surface of a colour render texture can be sampled, unless
    // the driver is known to get it wrong.
    bool hasSampledRenderTargetDepth = false;
    bool sampledRenderTargetDepthBroken = false;
    bool hasMipMappedRenderTextures = false;
    bool mipMappedCubeRenderTexturesBroken = false;
    bool mipMapped3DRenderTexturesBroken = false;
    // Texture coordinates start at the bottom: no vertical flip is needed.
    bool usesBottomUpTexcoords = false;
    bool hasHalfRenderTextureLinearFilter = true;
    bool hasFloatRenderTextureLinearFilter = true;
    // Pixel centres lie half a pixel off the texel grid (Direct3D 9):
    // projections over pixels are shifted by half a pixel.
    bool needsHalfTexelOffset = false;
    // Draws whose arguments a compute buffer holds.
    bool hasIndirectDraw = false;
    // The back-end's device feature mask.
    uint32_t deviceFeatureMask = 0;
    // Skinning on the GPU (transform feedback or compute).
    bool hasGPUSkinning = false;
    // Cube maps of depth can be rendered to and sampled.
    bool hasNativeDepthCubemap = false;
    // Depth compared in the sampler; shadows of any kind.
    bool hasShadowComparisonSamplers = false;
    bool hasShadows = false;
    // sRGB textures are read linear and sRGB targets written encoded.
    bool hasSRGBReadWrite = false;
    bool hasBlendSquare = false;
    bool hasTimerQuery = false;
    // The GPU renders in tiles (keep render-target switches and loads
    // few); hidden-surface removal before shading.
    bool hasTiledGPU = false;
    bool hasHiddenSurfaceRemovalGPU = false;
    bool hasMipMapGeneration = false;
    // The API the device runs: OpenGL ES, OpenGL core.
    bool usesOpenGLES = false;
    bool usesOpenGLCore = false;
    // Block-compressed (DXT) data as such, apart from the format flags.
    bool hasDXTCompression = false;
    // Direct3D 11 on feature level 9.x: depth textures are readable.
    bool level9DepthSampling = false;
    // Direct3D 11 on feature level 9.x on an Adreno 3xx GPU: shader bytecode
    // gets the driver's patch.
    bool adreno3xxLevel9Patch = false;
    // Largest vertical-sync count presentation honours.
    int maxVSyncInterval = 0;
    // Render textures can be bound as random-write targets.
    bool hasRandomWriteRenderTextures = false;
    // Render-texture formats a random-write (image unit) target may take.
    bool supportsRandomWriteRenderTextureFormat[kGraphicsCapsRenderTextureFormatCount] = {};
    bool hasMultiSampleRenderTextures = false;
    // A multisampled back buffer can take the resolved image of a texture.
    bool hasMultiSampleCompositing = false;
    // Drawing over undefined colour is slow or wrong: clear it first.
    bool mustClearColorBeforeOverdraw = false;
    // The same, only for the quads drawn into cube faces.
    bool clearColorWhenDrawingCubeFaces = false;
    // Shadow maps: point-light distances packed into 8-bit RGBA; shadow maps
    // always or never filtered bilinearly; the depth bias doubled; soft
    // shadows too slow to offer.
    bool prefersShadowCubeDistance8Bit = false;
    bool alwaysFiltersShadowMaps = false;
    bool noShadowMapFiltering = false;
    bool needsDoubledShadowBias = false;
    bool noSoftShadows = false;
    // Anisotropic sampling walks a pixel's whole footprint at the last mip
    // level (Mesa's software rasterisers, through OpenGL or Vulkan): a
    // sliver seen edge-on whose texture coordinates cross the texture
    // thousands of times in a pixel (a swaying grass quad, a hill's
    // silhouette) takes seconds. Set by FinishInit from the renderer's name;
    // textures are then sampled without anisotropy.
    bool anisotropicFootprintUnbounded = false;
    // Partial texture writes (dynamic font glyphs) go into the texture's CPU
    // image, uploaded whole afterwards, instead of through
    // UploadTextureSubData2D.
    bool updatesTexturesThroughCpuImage = false;
    GraphicsCapsGL gl;
};

GraphicsCaps& GetGraphicsCaps();
// Each text back to the empty string with its small buffer.
void ReleaseGraphicsCapsTexts();

// Whether the renderer (GraphicsCaps' renderer text) is Mesa's software
// rasteriser, whose anisotropic footprints are unbounded.
bool IsAnisotropicFootprintUnbounded(const char* renderer);

// Empty when the GPU meets the minimum of its renderer, else the message.
QueltStr CheckGPUSupported(int renderer, const GraphicsCaps& caps);
// Against the process-wide record; the caller passes the main device's
// renderer.
QueltStr CheckGPUSupported(int renderer);

// Installed memory in whole megabytes (0 when unreadable), as the shell
// reads it; the shell installs the query at start-up. Without one, 0.
typedef int PhysicalMemoryMBQuery();
void SetPhysicalMemoryMBQuery(PhysicalMemoryMBQuery* query);
