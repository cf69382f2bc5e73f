/*
 * Works out the capabilities that follow from plain numbers, without touching a device: the
 * feature level becomes a device level from 0 to 5, and that level selects a row of limits and
 * switches features on. The helpers for version text, names and memory turn adapter data into what
 * the record stores. The only state kept is the function that supplies the Windows version, which
 * must be installed before the capabilities are filled to have an effect.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"

#include "Runtime/GfxDevice/AdapterNameUTF8.h"
#include "Runtime/GfxDevice/AdapterVendorName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace d3d11
{
namespace
{
// Null until a source is installed; the version then reads as 0, which compares as older than any
// real one.
int (*gWindowsVersion)() = nullptr;

// Per device level 0 to 5 (9.1, 9.2, 9.3, 10.0, 10.1, 11.0).
const struct
{
    int shaderLevel;
    int maxAnisoLevel;
    int maxTextureSize;
    int maxCubeMapSize;
    int renderTargets;
} kLevelLimits[6] = {
    {20, 2, 2048, 512, 1},   {20, 16, 2048, 512, 1},  {20, 16, 4096, 4096, 4},
    {40, 16, 8192, 8192, 8}, {41, 16, 8192, 8192, 8}, {50, 16, 16384, 16384, 8},
};

// The lowest device level that renders to each render texture format; 6 is
// no level, -1 leaves the entry as it is (formats 7 and 9).
const int kRenderTextureMinimumLevel[22] = {0, 3, 2, 3, 6, 6, 6, -1, 3, -1, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 6};

// NORMAL, COLOR, TEXCOORD0 and TANGENT.
const int kExtraVertexChannels = 142;
} // namespace

int D3D11DeviceLevelFromFeatureLevel(uint32_t featureLevel)
{
    switch (featureLevel)
    {
    case 0x9100:
        return 0;
    case 0x9200:
        return 1;
    case 0x9300:
        return 2;
    case 0xA000:
        return 3;
    case 0xA100:
        return 4;
    case 0xB000:
        return 5;
    default:
        // Newer levels are capped, so 0xC000 gives 5, while an unlisted value such as 0x9400 falls
        // to the lowest level.
        return featureLevel > 0xB000 ? 5 : 0;
    }
}

std::string D3D11VersionString(uint32_t featureLevel)
{
    char text[64];
    std::snprintf(text, sizeof(text), "Direct3D 11.0 [level %i.%i]", int((featureLevel >> 12) & 0xF),
                  int((featureLevel >> 8) & 0xF));
    return text;
}

std::string D3D11VendorName(uint32_t vendorId)
{
    return AdapterVendorName(vendorId);
}

// Shifting by 20 turns bytes into megabytes, and by 21 into half of that. With 256 MB dedicated
// and 2048 MB shared the result is 256 + 1024 = 1280. Dedicated memory under 1 MB rounds to 0 and
// counts as none.
float D3D11VideoMemoryMB(uint64_t dedicatedVideo, uint64_t dedicatedSystem, uint64_t sharedSystem)
{
    uint64_t mb = dedicatedVideo >> 20;
    if (mb != 0 && mb < 512)
        mb += sharedSystem >> 21;
    if (mb == 0)
        mb = dedicatedSystem != 0 ? dedicatedSystem >> 20 : sharedSystem >> 20;
    return float(std::max<uint64_t>(mb, 128));
}

std::string D3D11AdapterNameToUTF8(const char16_t* name, size_t count)
{
    return AdapterNameToUTF8(name, count);
}

// Overwrites the fields it covers, whatever they held, but reads rendererString, so that has to be
// filled first.
void SetD3D11LevelCaps(GraphicsCaps& caps, int level, int windowsVersion)
{
    if (level < 0 || level > 5)
        level = 5;
    const auto& limits = kLevelLimits[level];
    caps.d3d11FeatureLevel = level;
    caps.shaderCaps = limits.shaderLevel;
    // 142 is 2 + 4 + 8 + 128, one bit for each channel: 1, 2, 3 and 7. The position channel, bit
    // 0, is not in it.
    caps.deviceFeatureMask = kExtraVertexChannels;
    caps.maxVSyncInterval = 4;
    caps.maxAnisoLevel = limits.maxAnisoLevel;
    caps.maxTexImageUnits = level < 3 ? 16 : 32;
    caps.maxTexCoords = 8;
    caps.maxTexUnits = level < 3 ? 16 : 32;
    // RGBM textures stay encoded: the programs decode them as the lightmap
    // decode values say.
    caps.hasFeature9 = true;
    caps.maxTextureSize = limits.maxTextureSize;
    caps.maxCubeMapSize = limits.maxCubeMapSize;
    caps.maxRenderTextureSize = limits.maxTextureSize;
    caps.maxMRTs = std::min(limits.renderTargets, 8);
    caps.hasRenderTargetArrayIndependentBitDepths = level >= 3;
    caps.hasAnisoFilter = true;
    caps.hasMipLevelBias = true;
    caps.hasMultiSampleRenderTextures = true;
    // The frame's present draws a render size below the window's into the
    // letterbox only when handed the blit-copy pass's channels.
    caps.presentsThroughBlitCopy = true;
    caps.hasBlendSquare = true;
    caps.hasSeparateAlphaBlend = level >= 1;
    caps.hasBlendSub = true;
    caps.hasBlendMinMax = true;
    caps.hasDXTCompression = true;
    caps.hasMipMappedRenderTextures = true;
    caps.has3DTextures = true;
    caps.npotTextures = level < 3 ? 1 : 2;
    caps.npotRenderTextures = level < 3 ? 1 : 2;
    caps.hasComputeShaders = level == 5;
    caps.hasInstancing = level >= 3;
    caps.hasClearLimitedToViewport = false;
    caps.hasRenderToTexture = true;
    caps.hasRenderToCubemap = true;
    caps.hasStencil = true;
    caps.hasRandomWriteRenderTextures = level == 5;
    caps.hasPackedDepthStencil = true;
    caps.hasSRGBReadWrite = level >= 3;
    caps.hasTwoSidedStencil = true;
    caps.driverLibraryString = "";
    caps.hasGPUSkinning = level >= 3;
    caps.hasHalfFloatVertexChannels = level >= 2;
    caps.hasByteVertexChannels = level >= 3;
    caps.reversedVertexColorByteOrder = false;
    // 630 stands for Windows 6.3. With no version source the 0 counts as older, so levels 0 to 2
    // are then marked broken.
    caps.mipMappedCubeRenderTexturesBroken = level < 3 && windowsVersion < 630;
    caps.mipMapped3DRenderTexturesBroken = level < 3;
    caps.level9DepthSampling = false;
    caps.adreno3xxLevel9Patch = level < 3 && std::strstr(caps.rendererString.c_str(), "Adreno 3") != nullptr;

    // The table needs an entry for each format of the record. Level 2 gets formats 0, 2 and 20; a
    // minimum of 6 is out of reach because levels stop at 5, and -1 keeps the value the caller
    // had.
    for (int format = 0; format < kGraphicsCapsRenderTextureFormatCount; ++format)
        if (kRenderTextureMinimumLevel[format] >= 0)
            caps.supportsRenderTextureFormat[format] = level >= kRenderTextureMinimumLevel[format];
    // Depth render textures are readable; the 16-bit depth format gives
    // shadow maps with comparison samplers.
    caps.hasNativeDepthTexture = caps.hasSampledRenderTargetDepth = caps.supportsRenderTextureFormat[1];
    // Formats 1 and 3 both need level 3, so levels 0 to 2 have neither readable depth nor shadow
    // maps.
    caps.hasShadows = caps.hasNativeShadowMap = caps.hasShadowComparisonSamplers = caps.supportsRenderTextureFormat[3];
}

void SetD3D11WindowsVersionSource(int (*windowsVersion)())
{
    gWindowsVersion = windowsVersion;
}

// Asks the source on each call and caches nothing.
int GetD3D11WindowsVersion()
{
    return gWindowsVersion != nullptr ? gWindowsVersion() : 0;
}
} // namespace d3d11
