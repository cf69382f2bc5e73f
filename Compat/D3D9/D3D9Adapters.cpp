/*
 * Holds the answers a Direct3D 9 adapter gives when nothing else is scripted: its caps, its
 * identifier and the verdict on each format check. DefaultD3D9Check sorts a check by kind and
 * hands it to a predicate built on a few format lists, so what counts as supported is decided in
 * those lists. The rest is state shared by the tests: a scripted adapter list that replaces the
 * real monitors, and a log of the checks asked while that list is set. Setting or resetting the
 * script also empties the log.
 */
#include "Compat/D3D9/D3D9Caps.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// Null means no script, so the display layout's monitors count; a list that is present but empty
// means a machine with no adapter. A plain vector could not tell the two apart.
std::unique_ptr<std::vector<D3D9AdapterForTests>> gScripted;
// Filled by RecordD3D9Check in the order asked, and emptied by a new script, a reset or
// TakeD3D9ChecksForTests.
std::vector<D3D9CheckForTests> gChecks;

bool IsIn(D3DFORMAT format, std::initializer_list<D3DFORMAT> list)
{
    for (D3DFORMAT entry : list)
        if (entry == format)
            return true;
    return false;
}

// What the layer samples, renders to and uses as depth.
bool IsTextureFormat(D3DFORMAT format)
{
    return IsIn(format,
                {D3DFMT_A8R8G8B8,      D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5,     D3DFMT_X1R5G5B5,
                 D3DFMT_A4R4G4B4,      D3DFMT_A8,       D3DFMT_L8,       D3DFMT_A8L8,         D3DFMT_L16,
                 D3DFMT_A2B10G10R10,   D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8, D3DFMT_G16R16,       D3DFMT_A16B16G16R16,
                 D3DFMT_DXT1,          D3DFMT_DXT3,     D3DFMT_DXT5,     D3DFMT_R16F,         D3DFMT_G16R16F,
                 D3DFMT_A16B16G16R16F, D3DFMT_R32F,     D3DFMT_G32R32F,  D3DFMT_A32B32G32R32F});
}

// Each format here is also in IsTextureFormat's list. The luminance formats, A4R4G4B4 and the DXT
// formats can be sampled but not rendered to.
bool IsRenderTargetFormat(D3DFORMAT format)
{
    return IsIn(format,
                {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_A8,
                 D3DFMT_A2B10G10R10, D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8, D3DFMT_G16R16, D3DFMT_A16B16G16R16, D3DFMT_R16F,
                 D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F});
}

// D32 is left out, so a check for it fails as a surface, as a texture and in a depth match.
bool IsDepthSurfaceFormat(D3DFORMAT format)
{
    return IsIn(format, {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8});
}

// The same four formats that adapter modes can have. The device format, device type and depth
// match checks refuse any other adapter format.
bool IsDisplayFormat(D3DFORMAT format)
{
    return IsIn(format, {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A2R10G10B10});
}

// Decides by usage first: depth, then render target, then plain sampling. Only the last two go on
// to the query flags at the end, each of which can only turn a yes into a no.
bool FormatCheck(const D3D9CheckForTests& check)
{
    if (!IsDisplayFormat(check.adapterFormat))
        return false;
    const D3DFORMAT format = check.format;
    const DWORD usage = check.usage;
    const bool texture = check.resourceType == D3DRTYPE_TEXTURE || check.resourceType == D3DRTYPE_CUBETEXTURE ||
                         check.resourceType == D3DRTYPE_VOLUMETEXTURE;
    if (usage & D3DUSAGE_DEPTHSTENCIL)
    {
        // A surface cannot be a colour target and a depth buffer at once.
        if (usage & D3DUSAGE_RENDERTARGET)
            return false;
        if (check.resourceType == D3DRTYPE_SURFACE)
            return IsDepthSurfaceFormat(format);
        // Sampled depth: the depth formats and INTZ, 2D only.
        return check.resourceType == D3DRTYPE_TEXTURE && (IsDepthSurfaceFormat(format) || format == D3DFMT_INTZ);
    }
    if (usage & D3DUSAGE_RENDERTARGET)
    {
        // NULL is in neither format list, so it has to be accepted before they are looked at, and
        // only as a surface: a NULL texture fails the next test.
        if (check.resourceType == D3DRTYPE_SURFACE && format == D3DFMT_NULL)
            return true;
        if (!IsRenderTargetFormat(format) || check.resourceType == D3DRTYPE_VOLUMETEXTURE)
            return false;
    }
    else if (texture || check.resourceType == D3DRTYPE_SURFACE)
    {
        // Plain use needs a format that can be sampled, for surfaces as well as textures. A depth
        // format without the depth usage, such as D24S8 with usage 0, ends here.
        if (!IsTextureFormat(format))
            return false;
    }
    else
        return false;
    // Query flags add to the basic answer: an R16F texture passes above but fails here when sRGB
    // reads are asked for.
    if ((usage & D3DUSAGE_QUERY_SRGBREAD) &&
        !IsIn(format, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8B8G8R8, D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}))
        return false;
    if ((usage & D3DUSAGE_QUERY_SRGBWRITE) && !IsIn(format, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}))
        return false;
    // Matters for formats that came through the sampling branch: DXT5 with usage 0 is fine, but
    // with this flag it is refused, as it cannot be rendered to.
    if ((usage & D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING) && !IsRenderTargetFormat(format))
        return false;
    // A vertex shader samples textures, so a plain surface is refused whatever its format.
    if ((usage & D3DUSAGE_QUERY_VERTEXTEXTURE) && (check.resourceType == D3DRTYPE_SURFACE || !IsTextureFormat(format)))
        return false;
    return true;
}

bool DeviceTypeCheck(const D3D9CheckForTests& check)
{
    // The layer presents 8-bit BGRA back buffers: windowed on any desktop
    // but a 30-bit one (where a window may also keep the desktop's own
    // 16-bit format), full screen on a 32-bit one.
    if (!IsDisplayFormat(check.adapterFormat))
        return false;
    // Back buffers may carry alpha or not; the desktop format itself has none, so full screen
    // pairs A8R8G8B8 with an X8R8G8B8 desktop.
    const bool eightBit = IsIn(check.format, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8});
    if (!check.windowed)
        return eightBit && check.adapterFormat == D3DFMT_X8R8G8B8;
    // On an R5G6B5 desktop a window may use X8R8G8B8 or R5G6B5, but on an X8R8G8B8 desktop R5G6B5
    // matches neither condition.
    return check.adapterFormat != D3DFMT_A2R10G10B10 && (eightBit || check.format == check.adapterFormat);
}

bool MultiSampleCheck(const D3D9CheckForTests& check)
{
    // No multisampling passes for any format, even one the lists below do not know.
    if (check.samples == D3DMULTISAMPLE_NONE)
        return true;
    if (!IsRenderTargetFormat(check.format) && !IsDepthSurfaceFormat(check.format))
        return false;
    // The layer's surfaces hold the samples they are made with: four, which
    // every Vulkan device draws (two and eight are the device's option).
    return check.samples == D3DMULTISAMPLE_NONMASKABLE || check.samples == 4;
}

// Cuts text that is too long and still ends it with a zero: the 32 bytes of DeviceName hold at
// most 31 characters. Passing the text through "%s" keeps a percent sign in it from being read as
// a format.
void CopyText(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text);
}
} // namespace

// The two plain structs have no initializers of their own, so they are filled here; a test then
// changes only the fields it cares about. The list of modes starts empty.
D3D9AdapterForTests::D3D9AdapterForTests() : identifier(DefaultD3D9AdapterIdentifier()), caps(DefaultD3D9Caps()) {}

HRESULT DefaultD3D9Check(const D3D9CheckForTests& check)
{
    // Comes before the argument tests, so the reference type gets D3DERR_NOTAVAILABLE even with
    // format 0.
    if (check.deviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    bool ok = false;
    switch (check.kind)
    {
    case D3D9CheckForTests::kDeviceFormat:
        if (check.format == D3DFMT_UNKNOWN)
            return D3DERR_INVALIDCALL;
        ok = FormatCheck(check);
        break;
    case D3D9CheckForTests::kDeviceType:
        ok = DeviceTypeCheck(check);
        break;
    case D3D9CheckForTests::kMultiSampleType:
        // Counts up to 16 are valid questions: 16 gets D3DERR_NOTAVAILABLE, 17 D3DERR_INVALIDCALL.
        if (check.samples > 16)
            return D3DERR_INVALIDCALL;
        ok = MultiSampleCheck(check);
        break;
    case D3D9CheckForTests::kDepthStencilMatch:
        ok = IsDisplayFormat(check.adapterFormat) && IsRenderTargetFormat(check.format) &&
             IsDepthSurfaceFormat(check.depthFormat);
        break;
    }
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

D3DCAPS9 DefaultD3D9Caps()
{
    D3DCAPS9 caps;
    // Fields not set below stay 0, which in a caps mask means the feature is absent.
    // AdapterOrdinal stays 0 too.
    std::memset(&caps, 0, sizeof(caps));
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps2 =
        D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_CANAUTOGENMIPMAP;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO |
                                 D3DPRESENT_INTERVAL_THREE | D3DPRESENT_INTERVAL_FOUR;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                             D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_INDEPENDENTWRITEMASKS |
                             D3DPMISCCAPS_SEPARATEALPHABLEND | D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS |
                             D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING;
    caps.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ANISOTROPY |
                      D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
    caps.ZCmpCaps = 0xFF;
    // No alpha test, no user clip planes, points of one pixel (so no point
    // sprites): the device runs no fixed-function stage.
    caps.AlphaCmpCaps = D3DPCMPCAPS_ALWAYS;
    caps.SrcBlendCaps = caps.DestBlendCaps = 0x3FFF;
    // Neither POW2 nor NONPOW2CONDITIONAL is set, which tells callers that texture sizes need not
    // be powers of two.
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                       D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP |
                       D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                             D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                             D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    // Must follow the assignment of TextureFilterCaps, whose value it copies.
    caps.CubeTextureFilterCaps = caps.VolumeTextureFilterCaps = caps.TextureFilterCaps;
    caps.TextureAddressCaps = caps.VolumeTextureAddressCaps = 0x3F;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 16384;
    caps.MaxVolumeExtent = 2048;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 16384;
    caps.MaxAnisotropy = 16;
    caps.MaxVertexW = 1e10f;
    caps.GuardBandLeft = caps.GuardBandTop = -32768.0f;
    caps.GuardBandRight = caps.GuardBandBottom = 32768.0f;
    caps.StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCRSAT |
                       D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT | D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR |
                       D3DSTENCILCAPS_TWOSIDED;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 0;
    caps.MaxPointSize = 1.0f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 508;
    // Packs the version into the low 16 bits, major above minor: 3.0 gives 0xFFFE0300 here and
    // 0xFFFF0300 for the pixel shader.
    caps.VertexShaderVersion = D3DVertexShaderVersion(3, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = D3DPixelShaderVersion(3, 0);
    caps.PixelShader1xMaxValue = 65504.0f;
    caps.NumberOfAdaptersInGroup = 1;
    caps.DeclTypes = 0x3FF;
    caps.NumSimultaneousRTs = 4;
    caps.StretchRectFilterCaps =
        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    // Values go in member order: caps, dynamic flow depth, temporaries, static flow depth; the
    // pixel shader line adds its 512 instruction slots.
    caps.VS20Caps = {1, 24, 32, 4};
    caps.PS20Caps = {0x1F, 24, 32, 4, 512};
    // No linear bits: vertex textures can only be point sampled.
    caps.VertexTextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT;
    caps.MaxVShaderInstructionsExecuted = caps.MaxPShaderInstructionsExecuted = 0xFFFF;
    caps.MaxVertexShader30InstructionSlots = caps.MaxPixelShader30InstructionSlots = 32768;
    return caps;
}

D3DADAPTER_IDENTIFIER9 DefaultD3D9AdapterIdentifier()
{
    D3DADAPTER_IDENTIFIER9 identifier;
    std::memset(&identifier, 0, sizeof(identifier));
    CopyText(identifier.Driver, sizeof(identifier.Driver), "d3d9.dll");
    CopyText(identifier.Description, sizeof(identifier.Description), "Quelt Direct3D 9 over vkd3d");
    CopyText(identifier.DeviceName, sizeof(identifier.DeviceName), "\\\\.\\DISPLAY1");
    // Mesa's Vulkan vendor number, as the layer's device reports it.
    identifier.VendorId = 0x10005;
    // The cast widens each part before the shift, since shifting a 32-bit int by 48 or 32 is
    // undefined. The top 16 bits hold 9, the lowest 2000.
    identifier.DriverVersion = int64_t(9) << 48 | int64_t(18) << 32 | int64_t(13) << 16 | 2000;
    return identifier;
}

void SetD3D9AdaptersForTests(const std::vector<D3D9AdapterForTests>& adapters)
{
    // Keeps a copy, so the caller's list may go away. A pointer handed out earlier by
    // GetScriptedD3D9Adapters dangles after this.
    gScripted = std::make_unique<std::vector<D3D9AdapterForTests>>(adapters);
    gChecks.clear();
}

void ResetD3D9AdaptersForTests()
{
    gScripted.reset();
    gChecks.clear();
}

std::vector<D3D9CheckForTests> TakeD3D9ChecksForTests()
{
    std::vector<D3D9CheckForTests> checks;
    // Swapping with an empty list hands over the log and clears it in one step, so a second call
    // in a row returns nothing.
    checks.swap(gChecks);
    return checks;
}

const std::vector<D3D9AdapterForTests>* GetScriptedD3D9Adapters()
{
    // Stays owned here and is valid until the next set or reset.
    return gScripted.get();
}

void RecordD3D9Check(const D3D9CheckForTests& check)
{
    // Only scripted runs are looked at; the others would grow without end.
    if (gScripted != nullptr && gChecks.size() < 100000)
        gChecks.push_back(check);
}
