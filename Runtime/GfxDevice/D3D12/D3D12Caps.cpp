/*
 * Fills a GraphicsCaps record from the loaded adapter and device, and checks a program's resource
 * counts against the limits of a binding tier. InitD3D12GraphicsCaps leads: it turns the adapter's
 * description into texts and a memory size through the small helpers above it, prints the summary,
 * applies the feature level's limits through SetD3D12FeatureLevelCaps, then sets the fixed
 * features and asks the device for sample counts. The tables here are constant and nothing is kept
 * between calls, so results go to the caller's record, the console and the log.
 */
#include "Runtime/GfxDevice/D3D12/D3D12Caps.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12RenderTextureFormats.h"
#include "Runtime/GfxDevice/D3D12/D3D12Runtime.h"
#include "Runtime/GfxDevice/AdapterNameUTF8.h"
#include "Runtime/GfxDevice/AdapterVendorName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int D3D12FeatureLevelIndex(uint32_t level)
{
    // The result is a row of kD3D12FeatureLevelLimits. The default takes 0xb000 itself and also
    // lower or unknown levels, so 0xa000 gives row 5 and rows 0 to 4 never come from here.
    switch (level)
    {
    case 0xb100:
        return 6;
    case 0xc000:
        return 7;
    case 0xc100:
        return 8;
    default:
        return 5;
    }
}

std::string D3D12VersionText(uint32_t level)
{
    // Bits 12 to 15 hold the major number and bits 8 to 11 the minor: 0xc100 gives 12 and 1. Two
    // four-bit fields print as at most two digits each, so the text stays well within 64
    // characters.
    char text[64];
    std::snprintf(text, sizeof(text), "Direct3D 12 [level %i.%i]", int((level >> 12) & 0xF), int((level >> 8) & 0xF));
    return text;
}

std::string D3D12VendorName(uint32_t vendor)
{
    return AdapterVendorName(vendor);
}

float D3D12VideoMemoryMB(uint64_t dedicatedVideo, uint64_t dedicatedSystem, uint64_t sharedSystem)
{
    // Rounded down to whole megabytes, so less than 1 MB of dedicated memory counts as none.
    uint64_t mb = dedicatedVideo / (1024 * 1024);
    // From 1 to 511 MB the dedicated size is topped up with half the shared memory (2097152 bytes
    // are 2 MB): 256 MB with 8192 MB shared gives 256 + 4096 = 4352. From 512 MB up it stands
    // alone. With none, dedicated system memory is used, and the whole shared memory when that is
    // 0 bytes as well.
    if (mb != 0 && mb < 512)
        mb += sharedSystem / 2097152;
    else if (mb == 0)
        mb = dedicatedSystem != 0 ? dedicatedSystem / (1024 * 1024) : sharedSystem / (1024 * 1024);
    return float(mb);
}

std::string D3D12AdapterNameToUTF8(const WCHAR* name, size_t count)
{
    return AdapterNameToUTF8(name, count);
}

namespace
{
// Per feature-level index (9.1, 9.2, 9.3, 10.0, 10.1, 11.0, 11.1, 12.0,
// 12.1), as the Direct3D 11 back-end has them.
const struct
{
    int shaderLevel;
    // Serves as the limit for plain textures and render textures alike.
    int maxTextureSize;
    int maxCubeMapSize;
    int maxAnisotropy;
    int renderTargets;
} kD3D12FeatureLevelLimits[9] = {
    {20, 2048, 512, 2, 1},     {20, 2048, 512, 16, 1},    {20, 4096, 4096, 16, 4},
    {40, 8192, 8192, 16, 8},   {41, 8192, 8192, 16, 8},   {50, 16384, 16384, 16, 8},
    {50, 16384, 16384, 16, 8}, {50, 16384, 16384, 16, 8}, {50, 16384, 16384, 16, 8},
};

// The smallest feature-level index that renders to each render-texture
// format; 9 is no level. Formats 7 and 9 (-1) are the record's own.
const int kD3D12RenderTextureMinimumLevel[22] = {0, 3, 2, 3, 9, 9, 9, -1, 3, -1, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 9};

// Bit (1 << samples) for each count the device gives a quality level of
// `format`; 0 for a format it has none for or does not know.
int D3D12SampleCountMask(ID3D12Device* device, DXGI_FORMAT format)
{
    int mask = 0;
    if (format == DXGI_FORMAT_UNKNOWN)
        return mask;
    // One sample is not asked about, so a mask of 0 means no multisampling. A format with 2 and 4
    // samples but not 8 gives 4 + 16 = 20.
    for (UINT samples : {2u, 4u, 8u})
    {
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS levels;
        std::memset(&levels, 0, sizeof(levels));
        levels.Format = format;
        levels.SampleCount = samples;
        levels.Flags = D3D12_MULTISAMPLE_QUALITY_LEVELS_FLAG_NONE;
        // The call can succeed for a count the format lacks and then reports 0 quality levels, so
        // both tests are needed before the bit is set.
        if (SUCCEEDED(device->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &levels, sizeof(levels))) &&
            levels.NumQualityLevels > 0)
            mask |= 1 << samples;
    }
    return mask;
}
} // namespace

void SetD3D12FeatureLevelCaps(GraphicsCaps& caps, int levelIndex)
{
    // An index outside the table falls back to row 5, the same one that D3D12FeatureLevelIndex
    // gives for an unknown level.
    if (levelIndex < 0 || levelIndex > 8)
        levelIndex = 5;
    const auto& limits = kD3D12FeatureLevelLimits[levelIndex];
    caps.shaderCaps = limits.shaderLevel;
    caps.maxTextureSize = limits.maxTextureSize;
    caps.maxRenderTextureSize = limits.maxTextureSize;
    caps.maxCubeMapSize = limits.maxCubeMapSize;
    caps.maxAnisoLevel = limits.maxAnisotropy;
    caps.maxMRTs = std::min(limits.renderTargets, 8);
    // A -1 entry is skipped, which keeps whatever the caller's record held. A 9 is above the
    // highest index, 8, so it always writes false. Format 10 needs 4: false at index 3, true at
    // index 4. The table has 22 entries and the loop's count must not exceed them.
    for (int format = 0; format < kGraphicsCapsRenderTextureFormatCount; ++format)
        if (kD3D12RenderTextureMinimumLevel[format] >= 0)
            caps.supportsRenderTextureFormat[format] = levelIndex >= kD3D12RenderTextureMinimumLevel[format];
    // Formats 1 and 3 are the depth formats. These flags read what the loop has just written, so
    // they must come after it.
    caps.hasNativeDepthTexture = caps.hasNativeShadowMap = caps.supportsRenderTextureFormat[1];
    caps.hasShadowComparisonSamplers = caps.hasShadows = caps.supportsRenderTextureFormat[3];
}

bool InitD3D12GraphicsCaps(GraphicsCaps& caps)
{
    IDXGIAdapter3* adapter = GetD3D12Adapter();
    ID3D12Device* device = GetD3D12Device();
    if (adapter == nullptr || device == nullptr)
        return false;

    DXGI_ADAPTER_DESC1 desc;
    // Zeroed because the result of GetDesc1 is not checked: a failure then leaves an empty name
    // and zero sizes rather than stray memory.
    std::memset(&desc, 0, sizeof(desc));
    adapter->GetDesc1(&desc);
    caps.rendererString = D3D12AdapterNameToUTF8(desc.Description, 128).c_str();
    caps.vendorString = D3D12VendorName(desc.VendorId).c_str();
    caps.vendorID = desc.VendorId;
    caps.rendererID = desc.DeviceId;
    caps.driverVersionString = "";
    caps.driverLibraryString = "";
    const uint32_t level = GetD3D12FeatureLevel();
    const int levelIndex = D3D12FeatureLevelIndex(level);
    caps.fixedVersionString = D3D12VersionText(level).c_str();
    caps.videoMemoryMB =
        D3D12VideoMemoryMB(desc.DedicatedVideoMemory, desc.DedicatedSystemMemory, desc.SharedSystemMemory);

    D3D12_FEATURE_DATA_ARCHITECTURE architecture;
    // Besides clearing the answers, this sets the input NodeIndex to 0, the first GPU node.
    std::memset(&architecture, 0, sizeof(architecture));
    device->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE, &architecture, sizeof(architecture));
    DXGI_QUERY_VIDEO_MEMORY_INFO local;
    std::memset(&local, 0, sizeof(local));
    // Node 0 and segment group 0, the memory local to the GPU. Its Budget is in bytes, hence the
    // shift by 20 when it is printed.
    adapter->QueryVideoMemoryInfo(0, 0, &local);

    printf_console("Direct3D:\n");
    printf_console("    Version:         %s\n", caps.fixedVersionString.c_str());
    printf_console("    Renderer:        %s (ID=0x%x)\n", caps.rendererString.c_str(), desc.DeviceId);
    printf_console("    Vendor:          %s\n", caps.vendorString.c_str());
    printf_console("    VRAM:            %i MB\n", int(caps.videoMemoryMB));
    printf_console("    App VRAM Budget: %i MB\n", int(local.Budget >> 20));
    if (architecture.TileBasedRenderer)
        printf_console("    Tile Based Renderer\n");
    if (architecture.UMA)
        printf_console("    Unified Memory Architecture\n");
    if (architecture.CacheCoherentUMA)
        printf_console("    Cache Coherent UMA\n");

    // The limits that depend on the level come from here; the constants below are the same at each
    // level.
    SetD3D12FeatureLevelCaps(caps, levelIndex);

    caps.deviceFeatureMask = 142;
    caps.maxTexUnits = 32;
    // RGBM textures stay encoded: the programs decode them as the lightmap
    // decode values say.
    caps.hasFeature9 = true;
    caps.maxTexCoords = 8;
    caps.maxTexImageUnits = 32;
    caps.npotTextures = 2;
    caps.npotRenderTextures = 2;
    caps.has3DTextures = caps.hasRenderTo3D = true;
    caps.hasAnisoFilter = true;
    caps.hasSRGBReadWrite = true;
    caps.hasComputeShaders = true;
    caps.hasInstancing = true;
    caps.hasGPUSkinning = true;
    caps.hasRenderToTexture = caps.hasRenderToCubemap = caps.hasNativeDepthCubemap = true;
    // Depth and stencil share a surface, and a draw tests the stencil of
    // front and back faces apart: the deferred paths' light passes need both.
    caps.hasStencil = caps.hasPackedDepthStencil = caps.hasTwoSidedStencil = true;
    caps.hasDXTCompression = true;
    caps.hasBlendSquare = caps.hasSeparateAlphaBlend = caps.hasBlendSub = caps.hasBlendMinMax = true;
    caps.hasTimerQuery = true;
    caps.hasMultiSampleRenderTextures = true;
    // A render texture keeps its mips and a camera renders into any of them
    // (a reflection probe's convolution fills each level of its cube).
    caps.hasMipMappedRenderTextures = true;
    caps.hasHalfFloatVertexChannels = true;
    caps.hasSparseTextures = 0;
    caps.hasRawShadowDepth = false;
    caps.mipMappedCubeRenderTexturesBroken = caps.mipMapped3DRenderTexturesBroken = false;
    for (int format = 0; format <= 21; ++format)
        caps.supportsTextureFormat[format] = true;

    D3D12_FEATURE_DATA_D3D12_OPTIONS options;
    std::memset(&options, 0, sizeof(options));
    device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options));
    // The zeroed structure makes a failed query read as no logic operations.
    caps.hasBlendLogicOps = options.OutputMergerLogicOp != 0;

    // The sample-count array has three runs: linear formats, the sRGB forms of the same formats,
    // then the depth modes. With a count of 22, format 20 is at 20, its sRGB form at 42 and depth
    // mode 1 at 45.
    const int formats = kGraphicsCapsRenderTextureFormatCount;
    for (int format = 0; format < formats; ++format)
    {
        caps.supportedMSAASampleCounts[format] =
            D3D12SampleCountMask(device, GetRenderTextureDXGIFormat(format, false));
        caps.supportedMSAASampleCounts[formats + format] =
            D3D12SampleCountMask(device, GetRenderTextureDXGIFormat(format, true));
    }
    // Depth mode 0 has no format to ask about. With all bits set it allows any count, so it does
    // not restrict a mask it is combined with.
    caps.supportedMSAASampleCounts[2 * formats + 0] = -1;
    // Anti-aliasing is there when the default colour format (render texture
    // format 0, the back buffer's) has a multisample count.
    caps.hasMultiSample = caps.supportedMSAASampleCounts[0] != 0;
    for (int depthMode = 1; depthMode <= 2; ++depthMode)
        caps.supportedMSAASampleCounts[2 * formats + depthMode] =
            D3D12SampleCountMask(device, GetDepthDXGIFormat(depthMode, false));
    return true;
}

namespace
{
bool OverLimit(int used, int limit, const char* format)
{
    // The limit itself is still allowed: 14 of 14 passes and logs nothing.
    if (used <= limit)
        return false;
    // The format must hold exactly one %d, which takes the count in use.
    char message[160];
    std::snprintf(message, sizeof(message), format, used);
    DebugStringToFile(message, 0, __FILE__, __LINE__, kLogModeError);
    return true;
}
} // namespace

bool CheckD3D12ResourceBindingLimits(const D3D12ProgramResourceCounts& counts, uint32_t tier)
{
    // The && stops at the first limit exceeded, so a program over several of them logs one error.
    // With 129 views and 17 samplers, the samplers are not looked at.
    if (tier == 1)
        return !OverLimit(counts.constantBuffers, 14,
                          "Resource binding tier 1 only supports 14 CBVs per shader stage. Shader uses: %d.") &&
               !OverLimit(counts.shaderResourceViews, 128,
                          "Resource binding tier 1 only supports 128 SRVs per shader stage. Shader uses: %d.") &&
               !OverLimit(counts.samplers, 16,
                          "Resource binding tier 1 only supports 16 samplers per shader stage. Shader uses: %d.");
    if (tier == 2)
        return !OverLimit(counts.constantBuffers, 14,
                          "Resource binding tier 2 only supports 14 CBVs per shader stage. Shader uses: %d.");
    return true;
}
