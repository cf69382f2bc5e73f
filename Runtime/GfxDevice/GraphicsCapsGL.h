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

    bool hasDirectStateAccess = false;
    bool hasSeparateDrawReadFramebuffer = false;
    bool hasTextureSRGB = false;
    bool hasTextureSRGBS3TC = false;
    bool hasTextureSRGBPVRTC = false;
    bool hasFramebufferSRGBWriteControl = false;
    bool hasTextureStorage = false;
    // 0 none, 1 BGRA formats, 2 texture swizzle.
    int textureSwizzleMode = 0;
    bool hasDepth24 = false;
    bool hasNonLinearDepth = false;
    bool disallowETCTextureStorage = false;
    bool hasMultisampleRenderbuffer = false;
    bool hasCoverageSampling = false;
    bool hasSeamlessCubemap = false;
    bool hasPolygonMode = false;
    bool hasSamplerObjects = false;
    bool hasVertexArrayObject = false;
    bool hasDrawBaseVertex = false;
    bool hasClearDepthf = false;
    bool hasUniformBuffers = false;
    bool hasTransformFeedbackBuffers = false;
    bool hasIndirectDraw = false;
    bool hasParameterBuffer = false;
    bool hasQueryBuffer = false;
    bool hasCopyBuffer = false;
    int maxUniformBufferBindings = 0;
    int maxTransformFeedbackBufferBindings = 0;
    int maxShaderStorageBufferBindings = 0;
    int maxAtomicCounterBufferBindings = 0;
    int maxTextureUnits = 0;
    int maxVertexAttributes = 0;
};
