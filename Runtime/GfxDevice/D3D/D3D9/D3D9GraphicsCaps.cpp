/*
 * Asks the loaded Direct3D 9 adapter what it can do and writes the answers both to the caller's
 * GraphicsCaps and to one shared GraphicsCapsD3D9. FillGraphicsCapsD3D9 drives the work: it reads
 * the device caps and identifier, probes formats through Check, then lets
 * ApplyD3D9DriverWorkarounds override the results before the last line is logged. The Direct3D
 * object must exist by then, and a video memory query has to be set beforehand to be used. The two
 * format tables serve the probes and the public lookups alike, so both speak of the same D3D
 * formats.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9GraphicsCaps.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/AdapterVendorName.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
GraphicsCapsD3D9 gCapsD3D9;
// Stays null until SetD3D9VideoMemoryQuery is called; the fill then falls back to a fixed 64 MB.
D3D9VideoMemoryQuery gVideoMemory = nullptr;

// Indexed by the engine's texture format number, so the order matters. D3DFMT_UNKNOWN marks a
// number without a D3D format (0 and 14), which is reported as unsupported without asking the
// device.
const D3DFORMAT kTextureFormats[22] = {
    D3DFMT_UNKNOWN,       D3DFMT_A8,       D3DFMT_A4R4G4B4,      D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8,
    D3DFMT_A32B32G32R32F, D3DFMT_R5G6B5,   D3DFMT_X8R8G8B8,      D3DFMT_L16,      D3DFMT_DXT1,     D3DFMT_DXT3,
    D3DFMT_DXT5,          D3DFMT_A4R4G4B4, D3DFMT_UNKNOWN,       D3DFMT_R16F,     D3DFMT_G16R16F,  D3DFMT_A16B16G16R16F,
    D3DFMT_R32F,          D3DFMT_G32R32F,  D3DFMT_A32B32G32R32F, D3DFMT_G8R8_G8B8};

// Indexed by render texture format number. Entry 3 is a depth format and entry 7 has no format of
// its own, so the fill sets their support apart from its probing loop.
const D3DFORMAT kRenderTextureFormats[22] = {
    D3DFMT_A8R8G8B8, D3DFMT_R32F,    D3DFMT_A16B16G16R16F, D3DFMT_D16,     D3DFMT_R5G6B5,       D3DFMT_A4R4G4B4,
    D3DFMT_A1R5G5B5, D3DFMT_UNKNOWN, D3DFMT_A2R10G10B10,   D3DFMT_UNKNOWN, D3DFMT_A16B16G16R16, D3DFMT_A32B32G32R32F,
    D3DFMT_G32R32F,  D3DFMT_G16R16F, D3DFMT_R32F,          D3DFMT_R16F,    D3DFMT_L8,           D3DFMT_UNKNOWN,
    D3DFMT_UNKNOWN,  D3DFMT_UNKNOWN, D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN};

// One CheckDeviceFormat of the loaded adapter against the default adapter
// format.
bool Check(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format)
{
    IDirect3D9* d3d = GetD3DObject();
    const D3D9Enumeration* enumeration = GetD3D9Enumeration();
    if (d3d == nullptr || format == D3DFMT_UNKNOWN)
        return false;
    // Without an enumeration the probe still needs some display format to test against, and
    // X8R8G8B8 takes that place.
    const D3DFORMAT adapterFormat = enumeration != nullptr ? enumeration->GetDefaultAdapterFormat() : D3DFMT_X8R8G8B8;
    return SUCCEEDED(d3d->CheckDeviceFormat(GetD3D9Adapter(), GetD3D9DeviceType(), adapterFormat, usage, type, format));
}

bool CheckTexture(DWORD usage, D3DFORMAT format)
{
    return Check(usage, D3DRTYPE_TEXTURE, format);
}

// Up to the last character of the array, always terminated.
std::string Terminated(const char* text, size_t size)
{
    // The search stops one short of the array, so a full array without a terminator loses its last
    // character instead of being read past its end: 512 characters give at most 511. The size must
    // be at least 1, or the subtraction wraps.
    return std::string(text, strnlen(text, size - 1));
}
} // namespace

// Hands out the shared object itself, not a copy: a later fill changes what holders of the
// reference see.
GraphicsCapsD3D9& GetGraphicsCapsD3D9()
{
    return gCapsD3D9;
}

// Numbers outside 0 to 21 give D3DFMT_UNKNOWN: 10 gives D3DFMT_DXT1, 22 gives D3DFMT_UNKNOWN.
D3DFORMAT D3D9FormatOfTextureFormat(int textureFormat)
{
    return textureFormat >= 0 && textureFormat < 22 ? kTextureFormats[textureFormat] : D3DFMT_UNKNOWN;
}

// An unknown result doesn't mean unsupported: 7 gives D3DFMT_UNKNOWN here, yet the fill reports it
// supported whenever format 0 is.
D3DFORMAT D3D9FormatOfRenderTextureFormat(int renderTextureFormat)
{
    return renderTextureFormat >= 0 && renderTextureFormat < 22 ? kRenderTextureFormats[renderTextureFormat]
                                                                : D3DFMT_UNKNOWN;
}

std::string D3D9VendorName(uint32_t vendorId)
{
    return AdapterVendorName(vendorId, 16);
}

std::string D3D9DriverString(const char* driver, int64_t version)
{
    // Shifting an unsigned value keeps the sign bit from being carried into the parts.
    const uint64_t v = uint64_t(version);
    char text[600];
    std::snprintf(text, sizeof(text), "%s %i.%i.%i.%i", driver, int((v >> 48) & 0xFFFF), int((v >> 32) & 0xFFFF),
                  int((v >> 16) & 0xFFFF), int(v & 0xFFFF));
    return text;
}

void SetD3D9VideoMemoryQuery(D3D9VideoMemoryQuery query)
{
    gVideoMemory = query;
}

// Corrects caps that are already filled, so it must run after the probes: it reads hasRESZ, the
// pixel shader version and the video memory size, and overwrites support flags the probes have
// set.
void ApplyD3D9DriverWorkarounds(GraphicsCaps& caps, GraphicsCapsD3D9& d3d9, uint32_t vendorId, int64_t driverVersion)
{
    // 1.
    d3d9.slowINTZ = false;
    // 2.
    const DWORD pixelShader = d3d9.d3d.PixelShaderVersion & 0xFFFF;
    if (vendorId == 0x10DE && pixelShader < 0x0300)
    {
        printf_console("D3D: disabling render to cubemap on pre-GeForce6\n");
        caps.hasRenderToCubemap = false;
        printf_console("D3D: disabling shadows on pre-GeForce6\n");
        caps.hasNativeShadowMap = false;
        caps.hasShadows = false;
        caps.hasNativeDepthTexture = false;
        caps.supportsRenderTextureFormat[kGraphicsCapsDepthRenderTextureFormat] = false;
        // At most 6.14.10.9147: the high part (product, version) below
        // 6.14, or equal to it with the low part at most 10.9147.
        const uint32_t high = uint32_t(uint64_t(driverVersion) >> 32);
        // The cast keeps the lower 32 bits. For 6.14.10.9147 the halves are 0x0006000E and
        // 0x000A23BB, which is the last version the test below accepts.
        const uint32_t low = uint32_t(uint64_t(driverVersion));
        if (high < 0x0006000E || (high == 0x0006000E && low <= 0x000A23BB))
        {
            printf_console("D3D: disabling fullscreen AA (buggy pre-GeForce6 driver)\n");
            d3d9.brokenFullscreenAA = true;
        }
    }
    // 3.
    if (vendorId == 0x1002 && d3d9.hasRESZ)
        d3d9.slowINTZ = true;
    // 4.
    if (caps.videoMemoryMB < 32.0f)
    {
        printf_console("D3D: VRAM amount suspiciously low (less than 32MB)\n");
        // Raises any smaller figure, zero included. The VRAM line was logged before this step, so
        // the log can show less than the caps hold.
        caps.videoMemoryMB = 32.0f;
    }
}

void FillGraphicsCapsD3D9(GraphicsCaps& caps)
{
    GraphicsCapsD3D9& d3d9 = gCapsD3D9;
    // Reset before the null check, so answers for an earlier adapter don't survive a failed
    // refill. The caller's caps are left as they were in that case.
    d3d9 = GraphicsCapsD3D9();
    IDirect3D9* d3d = GetD3DObject();
    if (d3d == nullptr)
        return;
    const UINT adapter = GetD3D9Adapter();
    const bool reference = GetD3D9DeviceType() == D3DDEVTYPE_REF;

    // 1.
    if (FAILED(d3d->GetDeviceCaps(adapter, GetD3D9DeviceType(), &d3d9.d3d)))
        std::memset(&d3d9.d3d, 0, sizeof(d3d9.d3d));
    const D3DCAPS9& dc = d3d9.d3d;
    D3DADAPTER_IDENTIFIER9 id;
    // Zeroed first, so a failed identifier call leaves empty strings and zero ids rather than
    // stack contents.
    std::memset(&id, 0, sizeof(id));
    d3d->GetAdapterIdentifier(adapter, 0, &id);
    const std::string driver = Terminated(id.Driver, sizeof(id.Driver));
    const std::string description = Terminated(id.Description, sizeof(id.Description));

    // 2.
    caps.rendererString = ((reference ? std::string("REF on ") : std::string()) + description).c_str();
    caps.vendorString = D3D9VendorName(id.VendorId).c_str();
    caps.driverVersionString = D3D9DriverString(driver.c_str(), id.DriverVersion).c_str();
    // Built from the driver version string, which must therefore be set first.
    caps.fixedVersionString = ("Direct3D 9.0c [" + std::string(caps.driverVersionString.c_str()) + "]").c_str();
    caps.vendorID = id.VendorId;
    caps.rendererID = id.DeviceId;
    const char* via = "";
    caps.videoMemoryKnown = true;
    if (reference)
        caps.videoMemoryMB = 128.0f;
    else
    {
        const HMONITOR monitor = d3d->GetAdapterMonitor(adapter);
        if (gVideoMemory != nullptr)
            caps.videoMemoryMB = float(gVideoMemory(monitor, &via));
        else
        {
            caps.videoMemoryMB = 64.0f;
            via = "fallback";
        }
        // The query may leave a null source name, which must not reach the %s in the log.
        if (via == nullptr)
            via = "";
    }

    // 3.
    printf_console("Direct3D:\n");
    printf_console("    Version:  %s\n", caps.fixedVersionString.c_str());
    printf_console("    Renderer: %s\n", caps.rendererString.c_str());
    printf_console("    Vendor:   %s\n", caps.vendorString.c_str());
    printf_console("    VRAM:     %i MB (via %s)\n", int(caps.videoMemoryMB), via);

    // 4.
    const DWORD vertexShader = dc.VertexShaderVersion & 0xFFFF;
    // The upper half of the version word is a marker, not part of the version: 0xFFFF0300 becomes
    // 0x0300, shader model 3.0.
    const DWORD pixelShader = dc.PixelShaderVersion & 0xFFFF;
    caps.d3d9VertexShaderVersion = uint16_t(vertexShader);
    caps.d3d9PixelShaderVersion = uint16_t(pixelShader);
    const DWORD intervals = dc.PresentationIntervals;
    // Two is reported only when both intervals are offered; without interval one the answer is 0,
    // even if interval two is there.
    caps.maxVSyncInterval = (intervals & D3DPRESENT_INTERVAL_ONE) ? ((intervals & D3DPRESENT_INTERVAL_TWO) ? 2 : 1) : 0;
    caps.deviceFeatureMask = 134;
    caps.hasHalfFloatVertexChannels =
        (dc.DeclTypes & D3DDTCAPS_FLOAT16_2) != 0 && (dc.DeclTypes & D3DDTCAPS_FLOAT16_4) != 0;
    // The smaller side counts, as one number stands for both: 4096 x 2048 gives 2048.
    caps.maxTextureSize = caps.maxRenderTextureSize = caps.maxCubeMapSize =
        int(std::min(dc.MaxTextureWidth, dc.MaxTextureHeight));
    caps.maxTexImageUnits = 16;
    caps.has3DTextures = (dc.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) != 0;
    caps.maxTexUnits = int(dc.MaxSimultaneousTextures);
    // RGBM textures stay encoded (with three units or more): the programs
    // decode them as the lightmap decode values say.
    caps.hasFeature9 = true;
    caps.maxTexCoords = std::min(caps.maxTexUnits, 8);
    // Below vertex shader 3.0 the format isn't probed at all.
    d3d9.hasVertexTextureFetch = vertexShader >= 0x0300 && CheckTexture(D3DUSAGE_QUERY_VERTEXTEXTURE, D3DFMT_R16F);
    caps.hasAnisoFilter = (dc.RasterCaps & D3DPRASTERCAPS_ANISOTROPY) != 0;
    caps.maxAnisoLevel = caps.hasAnisoFilter ? int(dc.MaxAnisotropy) : 1;
    caps.hasMipLevelBias = (dc.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS) != 0;
    for (int format = 0; format < 22; ++format)
    {
        const D3DFORMAT d3dFormat = kTextureFormats[format];
        d3d9.textureFormats[format] = d3dFormat != D3DFMT_UNKNOWN && CheckTexture(0, d3dFormat);
        caps.supportsTextureFormat[format] = d3d9.textureFormats[format];
    }
    caps.hasDXTCompression =
        CheckTexture(0, D3DFMT_DXT1) && CheckTexture(0, D3DFMT_DXT3) && CheckTexture(0, D3DFMT_DXT5);
    d3d9.hasA8 = CheckTexture(0, D3DFMT_A8);
    d3d9.hasL8 = CheckTexture(0, D3DFMT_L8);
    d3d9.hasA8L8 = CheckTexture(0, D3DFMT_A8L8);
    d3d9.hasL16 = CheckTexture(0, D3DFMT_L16);
    // POW2 clear means 2, no size restriction; POW2 with NONPOW2CONDITIONAL means 1, allowed under
    // conditions; POW2 alone means 0.
    if (!(dc.TextureCaps & D3DPTEXTURECAPS_POW2))
        caps.npotTextures = 2;
    else if (dc.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL)
        caps.npotTextures = 1;
    else
        caps.npotTextures = 0;
    caps.npotRenderTextures = caps.npotTextures;
    // One flag covers writing and reading, so a single refusal among the write target and the
    // listed 8-bit and DXT formats turns it off.
    bool srgb = CheckTexture(D3DUSAGE_QUERY_SRGBWRITE, D3DFMT_A8R8G8B8);
    for (int format : {3, 4, 5, 8, 10, 11, 12})
        srgb = srgb && CheckTexture(D3DUSAGE_QUERY_SRGBREAD, kTextureFormats[format]);
    caps.hasSRGBReadWrite = srgb;
    caps.hasInstancing = false;
    caps.hasBlendSquare =
        (dc.SrcBlendCaps & D3DPBLENDCAPS_SRCCOLOR) != 0 && (dc.DestBlendCaps & D3DPBLENDCAPS_DESTCOLOR) != 0;
    caps.hasBlendSub = caps.hasBlendMinMax = (dc.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) != 0;
    caps.hasSeparateAlphaBlend = (dc.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND) != 0;
    caps.hasMipMappedRenderTextures = (dc.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP) != 0;
    for (int format = 0; format < 22; ++format)
    {
        // 3 is set further down from the D16 depth probe and 7 is copied from format 0; the loop
        // leaves 9 as the caller had it.
        if (format == 3 || format == 7 || format == 9)
            continue;
        const D3DFORMAT d3dFormat = kRenderTextureFormats[format];
        caps.supportsRenderTextureFormat[format] =
            d3dFormat != D3DFMT_UNKNOWN && CheckTexture(D3DUSAGE_RENDERTARGET, d3dFormat);
    }
    // Support for A8R8G8B8 targets stands for render to texture as a whole. This has to come
    // before format 3 is set, which reads hasRenderToTexture.
    caps.hasRenderToTexture = caps.hasRenderToCubemap = caps.supportsRenderTextureFormat[7] =
        caps.supportsRenderTextureFormat[0];
    // Not in the table, but the video-memory fit of the back buffer's and
    // the render textures' samples answers 0 without it: the adapter's
    // multisampled 32-bit targets.
    bool multiSample = false;
    // Stops at the first sample count the adapter accepts; only whether there is one is kept.
    for (int count = 2; count <= 16 && !multiSample; ++count)
        multiSample = SUCCEEDED(d3d->CheckDeviceMultiSampleType(adapter, GetD3D9DeviceType(), D3DFMT_A8R8G8B8, TRUE,
                                                                D3DMULTISAMPLE_TYPE(count), nullptr));
    caps.hasMultiSample = caps.hasMultiSampleRenderTextures = multiSample;
    caps.hasStencil = true;
    // Depth surfaces with stencil are D24S8, one packed surface, which the
    // deferred paths need beside two-sided stencil (and four targets for
    // deferred shading).
    caps.hasPackedDepthStencil = true;
    caps.hasTwoSidedStencil = (dc.StencilCaps & D3DSTENCILCAPS_TWOSIDED) != 0;
    // Several targets count only if blending works with them. A device with four targets but no
    // such blending reports 1; with it, the count is held between 1 and 8.
    caps.maxMRTs = (dc.PrimitiveMiscCaps & D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING)
                       ? std::clamp(int(dc.NumSimultaneousRTs), 1, 8)
                       : 1;
    caps.hasRenderTargetArrayIndependentBitDepths = (dc.PrimitiveMiscCaps & D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS) != 0;
    // DF16 and INTZ are depth formats that can be sampled, so they are probed as textures; NULL
    // and RESZ are probed as render target surfaces.
    d3d9.hasDF16 = CheckTexture(D3DUSAGE_DEPTHSTENCIL, D3DFMT_DF16);
    d3d9.hasINTZ = CheckTexture(D3DUSAGE_DEPTHSTENCIL, D3DFMT_INTZ);
    d3d9.hasNULL = Check(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_NULL);
    d3d9.hasRESZ = Check(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_RESZ);
    // Either format is enough, and an earlier yes from the loop is kept.
    caps.supportsRenderTextureFormat[kGraphicsCapsDepthRenderTextureFormat] =
        caps.supportsRenderTextureFormat[kGraphicsCapsDepthRenderTextureFormat] || d3d9.hasDF16 || d3d9.hasINTZ;
    caps.hasNativeDepthTexture = d3d9.hasDF16 || d3d9.hasINTZ;
    caps.hasSampledRenderTargetDepth = d3d9.hasINTZ;
    const bool shadowMaps = CheckTexture(D3DUSAGE_DEPTHSTENCIL, D3DFMT_D16);
    caps.hasNativeShadowMap = caps.hasShadows = shadowMaps;
    caps.supportsRenderTextureFormat[3] = caps.hasRenderToTexture && shadowMaps;
    caps.hasRawShadowDepth = false;
    caps.shaderCaps = pixelShader >= 0x0300 ? 30 : 20;
    caps.reversedVertexColorByteOrder = true;
    caps.needsHalfTexelOffset = true;

    // 5.
    ApplyD3D9DriverWorkarounds(caps, d3d9, id.VendorId, id.DriverVersion);

    // 6.
    caps.maxRenderTextureSize = std::min(caps.maxRenderTextureSize, caps.maxTextureSize);
    caps.maxCubeMapSize = std::min(caps.maxCubeMapSize, caps.maxTextureSize);
    caps.shaderCaps = pixelShader >= 0x0300 ? 30 : 20;

    // 7.
    printf_console("    Caps:     Shader=%i DepthRT=%i NativeDepth=%i NativeShadow=%i DF16=%i INTZ=%i NULL=%i RESZ=%i "
                   "SlowINTZ=%i\n",
                   caps.shaderCaps, int(caps.supportsRenderTextureFormat[kGraphicsCapsDepthRenderTextureFormat]),
                   int(caps.hasNativeDepthTexture), int(caps.hasNativeShadowMap), int(d3d9.hasDF16), int(d3d9.hasINTZ),
                   int(d3d9.hasNULL), int(d3d9.hasRESZ), int(d3d9.slowINTZ));
}
