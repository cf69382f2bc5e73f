#pragma once
// The OpenGL part of the capabilities record: what the OpenGL ES device (and
// its function layer) found on the context, filled at every activation.

#include "Runtime/Core/Utilities/QueltStr.h"

struct GraphicsCapsGL
{
    // The extension names, each after one space (empty on "no-extensions").
    QueltStr extensions;
    bool isNVIDIA = false;

    // Debug output: the driver's callback, the core (or KHR) interface,
    // marker insertion, object labels and whether those are the KHR ones.
    bool hasDebugOutput = false;
    bool hasDebugKHR = false;
    bool hasDebugMarker = false;
    bool hasDebugLabel = false;
    bool useKHRDebugLabels = false;
    // The driver's performance note 131222 about glClear says nothing.
    bool ignoreClearMessage131222 = false;

    bool hasSeparateDrawReadFramebuffer = false;
    bool disallowETCTextureStorage = false;
    bool hasMultisampleRenderbuffer = false;
    bool hasSeamlessCubemap = false;
    bool hasPolygonMode = false;

    // The decisions of the capability detection, one field each: the final
    // level, versions, vendors and the features every path of the device
    // reads.
    int apiLevel = 0;
    bool hasDirectStateAccess = false;
    bool hasTextureStorage = false;
    bool hasDepth24 = false;
    bool hasSamplerObjects = false;
    bool hasUniformBuffers = false;
    bool hasQueryBuffer = false;
    bool hasCopyBuffer = false;
    int maxUniformBufferBindings = 0;
    int maxAtomicCounterBufferBindings = 0;
    bool extensionsIgnored = false;
    int maxVertexAttribs = 0;
    int maxSamples = 0;
    bool hasVertexTextureFetch = false;
    int transformFeedbackLevel = 0;
    int maxStorageBufferBindings = 0;
    int maxUniformBlockSize = 0;
    int maxVertexUniformComponents = 0;
    int esMajorVersion = 0;
    int defaultColorFormat = 0;
    int bufferCopyMode = 0;
    bool isPowerVR = false, isMali = false, isAdreno = false, isTegra = false, isIntel = false, isAMD = false,
         isVivante = false;
    bool adrenoFramebufferPath = false, tiledFramebufferPath = false;
    bool hasSRGBTextures = false, hasSRGBDecode = false, hasSRGBDXT = false, hasSRGBPVRTC = false;
    bool hasES3Compatibility = false, hasES31Compatibility = false;
    bool hasProgramBinary = false;
    bool hasGeometryShaders = false, hasTessellation = false;
    bool useUniformBufferForSkinning = false;
    bool hasFramebufferBlit = false, hasMultisampleBlit = false, hasSRGBWriteControl = false,
         hasMultisampleBlitScaled = false, hasInvalidateFramebuffer = false, hasDrawBuffers = false,
         needsDrawBufferNone = false;
    // 0 none, 1 BGRA8888 textures only, 2 full texture swizzle.
    int textureSwizzleLevel = 0;
    bool isESProfile = false;
    bool hasHalfFloatLinearFilter = false, hasFloatLinearFilter = false, hasMultisampleTextures = false;
    bool isAboveES2 = false;
    bool hasDesktopContext = false;
    bool hasMapBufferRange = false, hasIndirectParameters = false, hasClearBuffer = false,
         hasVertexArrayObjects = false, hasDrawIndirect = false, hasBaseVertex = false, hasPackedDepthStencil = false,
         hasStencilTexturing = false;
    bool avoidDirectStateAccess = false;
    bool hasHighpFragment = false;
    bool hasShaderTextureLod = false;
    bool maliBufferPath = false;
    bool isCoreProfile = false, hasES2Compatibility = false, hasImplementationReadFormat = false,
         hasNVDepthNonlinear = false, hasNVCoverageSample = false, hasRenderToMipLevels = false;
    int majorVersion = 0, minorVersion = 0;
    // Driver quirks of the render-target path: bind a set-up at once rather
    // than before the next draw; turn sRGB writes off while the bound
    // colour targets are linear.
    bool bindRenderTargetsImmediately = false, srgbWriteFollowsTargets = false;
};
// The device's name for it.
typedef GraphicsCapsGL GLCaps;
