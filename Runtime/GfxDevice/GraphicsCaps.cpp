/*
 * Builds the capability record with low default limits, derives its combined flags and turns a GPU
 * below its renderer's minimum into a message. FinishInit only combines what it finds, so the
 * detected values and the renderer text must be in place before it runs, and the memory query
 * installed if memory is to count. CheckGPUSupported reads the raw levels and versions, not the
 * derived flags.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>
#include <cstring>

namespace
{
std::atomic<PhysicalMemoryMBQuery*> gPhysicalMemoryQuery{nullptr};

int QueryPhysicalMemoryMB()
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces it in between.
    PhysicalMemoryMBQuery* query = gPhysicalMemoryQuery.load();
    return query != nullptr ? query() : 0;
}

void ReleaseCapsText(QueltStr& text)
{
    // The temporary takes over the old buffer and frees it at the end of the statement; merely
    // clearing the text could keep the allocation.
    QueltStr().swap(text);
}
} // namespace

// The zeroing below runs by address from vendorID to hasFeatureB, so the order of members in the
// struct matters. A member without an initialiser belongs inside that range. Texts must stay
// outside it, as must members with initialisers, whose values are set before this body and would
// be wiped.
GraphicsCaps::GraphicsCaps()
{
    // Everything not set below starts zero; the texts are members that the
    // constructor has already built empty.
    std::memset(&vendorID, 0,
                reinterpret_cast<const char*>(&hasFeatureB + 1) - reinterpret_cast<const char*>(&vendorID));
    shaderCaps = 20;
    // Only bit 2 is set: a draw that wants channels 0 to 2 and has channel 0 gets 0b111 & ~0b001 &
    // 0b100, channel 2 alone.
    defaultStreamChannels = 1 << 2;
    videoMemoryMB = 16.0f;
    videoMemoryKnown = false;
    maxAnisoLevel = 1;
    maxTexUnits = 8;
    maxTexCoords = 1;
    maxTexImageUnits = 1;
    maxTextureSize = 256;
    maxCubeMapSize = 64;
    maxRenderTextureSize = 128;
    maxMRTs = 1;
    hasFeature17 = true;
    // Entries 22 to 61 stay false until a back-end turns them on.
    for (int i = 0; i <= 21; ++i)
        supportsTextureFormat[i] = true;
    supportsRenderTextureFormat[7] = true;
    supportsRenderTextureFormat[9] = true;
    for (int& mask : supportedMSAASampleCounts)
        mask = -1;
    hasClearLimitedToViewport = true;
    hasRawShadowDepth = true;
    glLevel = kGfxLevelUninitialized;
    usesDynamicGeometryBatching = true;
    hasFeatureA = true;
    hasFeatureB = true;
}

GraphicsCaps::~GraphicsCaps()
{
    ReleaseCapsText(rendererString);
    ReleaseCapsText(vendorString);
    ReleaseCapsText(driverVersionString);
    ReleaseCapsText(fixedVersionString);
    ReleaseCapsText(driverLibraryString);
    ReleaseCapsText(gl.extensions);
}

void GraphicsCaps::FinishInit()
{
    const int memoryMB = QueryPhysicalMemoryMB();
    // 0: the memory could not be read, which does not count against it.
    const bool enoughMemory = memoryMB == 0 || memoryMB >= 450;
    hasDeferredLighting = shaderCaps >= 30 && hasRenderToTexture &&
                          supportsRenderTextureFormat[kGraphicsCapsDepthRenderTextureFormat] && hasPackedDepthStencil &&
                          hasTwoSidedStencil && enoughMemory;
    // Needs everything deferred lighting needs, plus at least four render targets.
    hasDeferredShading = hasDeferredLighting && maxMRTs > 3;
    anisotropicFootprintUnbounded = hasAnisoFilter && IsAnisotropicFootprintUnbounded(rendererString.c_str());
    // One line per process, however often FinishInit runs. The flag is tested first, so a device
    // without the problem does not use up the message.
    static std::atomic<bool> logged{false};
    if (anisotropicFootprintUnbounded && !logged.exchange(true))
        printf_console("GfxDevice: %s samples anisotropic footprints whole; textures are sampled without anisotropic "
                       "filtering\n",
                       rendererString.c_str());
}

bool IsAnisotropicFootprintUnbounded(const char* renderer)
{
    // A case-sensitive search anywhere in the text, so version details around the name do not
    // matter. The pointer must not be null.
    return std::strstr(renderer, "llvmpipe") != nullptr || std::strstr(renderer, "softpipe") != nullptr;
}

GraphicsCaps& GetGraphicsCaps()
{
    // Built on the first call, which C++ makes thread-safe, so code running during static
    // initialisation can use it too.
    static GraphicsCaps caps;
    return caps;
}

// Numbers and flags keep their values and references to the record stay valid; only the texts
// become empty.
void ReleaseGraphicsCapsTexts()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    ReleaseCapsText(caps.rendererString);
    ReleaseCapsText(caps.vendorString);
    ReleaseCapsText(caps.driverVersionString);
    ReleaseCapsText(caps.fixedVersionString);
    ReleaseCapsText(caps.driverLibraryString);
    ReleaseCapsText(caps.gl.extensions);
}

void SetPhysicalMemoryMBQuery(PhysicalMemoryMBQuery* query)
{
    gPhysicalMemoryQuery.store(query);
}

QueltStr CheckGPUSupported(int renderer, const GraphicsCaps& caps)
{
    const char* gpu = caps.rendererString.c_str();
    // Version 3.1 becomes 31, which the messages split again with / 10 and % 10; this holds for
    // minor versions up to 9.
    const int glVersion = caps.glMajorVersion * 10 + caps.glMinorVersion;
    switch (renderer)
    {
    case kGfxRendererOpenGL:
        if (caps.legacyOpenGLVersion < 20)
            return Format("OpenGL 2.0 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", gpu,
                          caps.legacyOpenGLVersion / 10, caps.legacyOpenGLVersion % 10);
        break;
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
        // The detected level, not the renderer, picks the minimum, and a level matching no branch
        // passes.
        if (caps.glLevel == kGfxLevelES2)
        {
            if (glVersion < 20)
                return Format("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL "
                              "%i.%i",
                              gpu, glVersion / 10, glVersion % 10);
        }
        else if (caps.glLevel == kGfxLevelES3)
        {
            // Tested before the general comparison, which would otherwise report a supported
            // version of 0.0.
            if (glVersion == 0)
                return Format("Your GPU (%s) or driver doesn't support OpenGL ES 3", gpu);
            if (glVersion < 30)
                return Format("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL "
                              "%i.%i",
                              gpu, glVersion / 10, glVersion % 10);
        }
        else if (caps.glLevel == kGfxLevelES31 || caps.glLevel == kGfxLevelES31AEP)
        {
            if (glVersion <= 30)
                return Format("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL "
                              "%i.%i",
                              gpu, glVersion / 10, glVersion % 10);
        }
        break;
    case kGfxRendererD3D9:
    {
        // Vertex shader version 0: vertices processed in software.
        const bool vertexOk = caps.d3d9VertexShaderVersion == 0 || caps.d3d9VertexShaderVersion >= 0x200;
        // Versions hold the major number in the high byte: 0x0104 is below 0x200 and prints as
        // 1.4. A pixel shader version of 0 gets no exemption, unlike the vertex one.
        if (!vertexOk || caps.d3d9PixelShaderVersion < 0x200)
            return Format("DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (%s)\r\nonly supports Shader Model "
                          "%i.%i",
                          gpu, (caps.d3d9PixelShaderVersion >> 8) & 0xFF, caps.d3d9PixelShaderVersion & 0xFF);
        break;
    }
    case kGfxRendererOpenGLCore:
        if (glVersion <= 30)
            return Format("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", gpu,
                          glVersion / 10, glVersion % 10);
        break;
    // Renderers without a case have no minimum here and get the empty answer.
    default:
        break;
    }
    return QueltStr();
}

QueltStr CheckGPUSupported(int renderer)
{
    return CheckGPUSupported(renderer, GetGraphicsCaps());
}
