#pragma once
// What a Direct3D 9 adapter says it can do: its identifier, its D3DCAPS9 and
// the answers of the format checks (CheckDeviceFormat, CheckDeviceType,
// CheckDeviceMultiSampleType, CheckDepthStencilMatch), with the numbers of
// the documented interface. By default every adapter describes what the
// Direct3D 11 layer under this stand-in can do (shader model 3, 16384
// texels, 2, 4 and 8 samples, the INTZ and NULL formats, no DF16 or RESZ,
// no reference rasterizer); tests script their own adapters instead. Also
// the "d3d9.dll" of this machine. Main thread.

#include "Compat/D3D9/D3D9.h"

#include <cstdint>
#include <functional>
#include <vector>

constexpr D3DFORMAT D3DFMT_R8G8B8 = 20;
constexpr D3DFORMAT D3DFMT_A8R8G8B8 = 21;
constexpr D3DFORMAT D3DFMT_A1R5G5B5 = 25;
constexpr D3DFORMAT D3DFMT_A4R4G4B4 = 26;
constexpr D3DFORMAT D3DFMT_R3G3B2 = 27;
constexpr D3DFORMAT D3DFMT_A8 = 28;
constexpr D3DFORMAT D3DFMT_A8R3G3B2 = 29;
constexpr D3DFORMAT D3DFMT_X4R4G4B4 = 30;
constexpr D3DFORMAT D3DFMT_A2B10G10R10 = 31;
constexpr D3DFORMAT D3DFMT_A8B8G8R8 = 32;
constexpr D3DFORMAT D3DFMT_X8B8G8R8 = 33;
constexpr D3DFORMAT D3DFMT_G16R16 = 34;
constexpr D3DFORMAT D3DFMT_A16B16G16R16 = 36;
constexpr D3DFORMAT D3DFMT_L8 = 50;
constexpr D3DFORMAT D3DFMT_A8L8 = 51;
constexpr D3DFORMAT D3DFMT_D16_LOCKABLE = 70;
constexpr D3DFORMAT D3DFMT_D32 = 71;
constexpr D3DFORMAT D3DFMT_D15S1 = 73;
constexpr D3DFORMAT D3DFMT_D24S8 = 75;
constexpr D3DFORMAT D3DFMT_D24X8 = 77;
constexpr D3DFORMAT D3DFMT_D24X4S4 = 79;
constexpr D3DFORMAT D3DFMT_D16 = 80;
constexpr D3DFORMAT D3DFMT_L16 = 81;
constexpr D3DFORMAT D3DFMT_R16F = 111;
constexpr D3DFORMAT D3DFMT_G16R16F = 112;
constexpr D3DFORMAT D3DFMT_A16B16G16R16F = 113;
constexpr D3DFORMAT D3DFMT_R32F = 114;
constexpr D3DFORMAT D3DFMT_G32R32F = 115;
constexpr D3DFORMAT D3DFMT_A32B32G32R32F = 116;
constexpr D3DFORMAT D3DMakeFourCC(char a, char b, char c, char d)
{
    return D3DFORMAT(uint8_t(a)) | D3DFORMAT(uint8_t(b)) << 8 | D3DFORMAT(uint8_t(c)) << 16 |
           D3DFORMAT(uint8_t(d)) << 24;
}
constexpr D3DFORMAT D3DFMT_DXT1 = D3DMakeFourCC('D', 'X', 'T', '1');
constexpr D3DFORMAT D3DFMT_DXT3 = D3DMakeFourCC('D', 'X', 'T', '3');
constexpr D3DFORMAT D3DFMT_DXT5 = D3DMakeFourCC('D', 'X', 'T', '5');
constexpr D3DFORMAT D3DFMT_G8R8_G8B8 = D3DMakeFourCC('G', 'R', 'G', 'B');
// The vendor formats: sampled depth (INTZ, DF16), a colour target without
// memory (NULL) and the depth resolve (RESZ).
constexpr D3DFORMAT D3DFMT_INTZ = D3DMakeFourCC('I', 'N', 'T', 'Z');
constexpr D3DFORMAT D3DFMT_DF16 = D3DMakeFourCC('D', 'F', '1', '6');
constexpr D3DFORMAT D3DFMT_NULL = D3DMakeFourCC('N', 'U', 'L', 'L');
constexpr D3DFORMAT D3DFMT_RESZ = D3DMakeFourCC('R', 'E', 'S', 'Z');

constexpr D3DDEVTYPE D3DDEVTYPE_HAL = 1;
constexpr D3DDEVTYPE D3DDEVTYPE_REF = 2;

constexpr D3DRESOURCETYPE D3DRTYPE_SURFACE = 1;
constexpr D3DRESOURCETYPE D3DRTYPE_VOLUME = 2;
constexpr D3DRESOURCETYPE D3DRTYPE_TEXTURE = 3;
constexpr D3DRESOURCETYPE D3DRTYPE_VOLUMETEXTURE = 4;
constexpr D3DRESOURCETYPE D3DRTYPE_CUBETEXTURE = 5;

constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_NONE = 0;
constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_NONMASKABLE = 1;

constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr DWORD D3DUSAGE_QUERY_SRGBREAD = 0x10000;
constexpr DWORD D3DUSAGE_QUERY_FILTER = 0x20000;
constexpr DWORD D3DUSAGE_QUERY_SRGBWRITE = 0x40000;
constexpr DWORD D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING = 0x80000;
constexpr DWORD D3DUSAGE_QUERY_VERTEXTEXTURE = 0x100000;

constexpr HRESULT D3D_OK = S_OK;
constexpr HRESULT D3DERR_NOTFOUND = HRESULT(0x88760866u);
constexpr HRESULT D3DERR_DEVICELOST = HRESULT(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = HRESULT(0x88760869u);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = HRESULT(0x88760827u);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = HRESULT(0x8876017Cu);
constexpr HRESULT D3DERR_WASSTILLDRAWING = HRESULT(0x8876021Cu);

// Presentation intervals.
constexpr DWORD D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr DWORD D3DPRESENT_INTERVAL_ONE = 0x1;
constexpr DWORD D3DPRESENT_INTERVAL_TWO = 0x2;
constexpr DWORD D3DPRESENT_INTERVAL_THREE = 0x4;
constexpr DWORD D3DPRESENT_INTERVAL_FOUR = 0x8;
constexpr DWORD D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
// Caps2.
constexpr DWORD D3DCAPS2_FULLSCREENGAMMA = 0x20000;
constexpr DWORD D3DCAPS2_CANMANAGERESOURCE = 0x10000000;
constexpr DWORD D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
constexpr DWORD D3DCAPS2_CANAUTOGENMIPMAP = 0x40000000;
// DevCaps.
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr DWORD D3DDEVCAPS_HWRASTERIZATION = 0x80000;
constexpr DWORD D3DDEVCAPS_PUREDEVICE = 0x100000;
// PrimitiveMiscCaps.
constexpr DWORD D3DPMISCCAPS_MASKZ = 0x2;
constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x10;
constexpr DWORD D3DPMISCCAPS_CULLCW = 0x20;
constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x40;
constexpr DWORD D3DPMISCCAPS_COLORWRITEENABLE = 0x80;
constexpr DWORD D3DPMISCCAPS_BLENDOP = 0x800;
constexpr DWORD D3DPMISCCAPS_INDEPENDENTWRITEMASKS = 0x4000;
constexpr DWORD D3DPMISCCAPS_SEPARATEALPHABLEND = 0x20000;
constexpr DWORD D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS = 0x40000;
constexpr DWORD D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING = 0x80000;
// ZCmpCaps and AlphaCmpCaps: ALWAYS alone in AlphaCmpCaps says there is no
// alpha test.
constexpr DWORD D3DPCMPCAPS_ALWAYS = 0x80;
// RasterCaps.
constexpr DWORD D3DPRASTERCAPS_ZTEST = 0x10;
constexpr DWORD D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000;
constexpr DWORD D3DPRASTERCAPS_ANISOTROPY = 0x20000;
constexpr DWORD D3DPRASTERCAPS_SCISSORTEST = 0x1000000;
constexpr DWORD D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x2000000;
constexpr DWORD D3DPRASTERCAPS_DEPTHBIAS = 0x4000000;
// Src/DestBlendCaps.
constexpr DWORD D3DPBLENDCAPS_ZERO = 0x1;
constexpr DWORD D3DPBLENDCAPS_ONE = 0x2;
constexpr DWORD D3DPBLENDCAPS_SRCCOLOR = 0x4;
constexpr DWORD D3DPBLENDCAPS_INVSRCCOLOR = 0x8;
constexpr DWORD D3DPBLENDCAPS_SRCALPHA = 0x10;
constexpr DWORD D3DPBLENDCAPS_INVSRCALPHA = 0x20;
constexpr DWORD D3DPBLENDCAPS_DESTALPHA = 0x40;
constexpr DWORD D3DPBLENDCAPS_INVDESTALPHA = 0x80;
constexpr DWORD D3DPBLENDCAPS_DESTCOLOR = 0x100;
constexpr DWORD D3DPBLENDCAPS_INVDESTCOLOR = 0x200;
constexpr DWORD D3DPBLENDCAPS_SRCALPHASAT = 0x400;
// TextureCaps.
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
constexpr DWORD D3DPTEXTURECAPS_PROJECTED = 0x400;
constexpr DWORD D3DPTEXTURECAPS_CUBEMAP = 0x800;
constexpr DWORD D3DPTEXTURECAPS_VOLUMEMAP = 0x2000;
constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x4000;
constexpr DWORD D3DPTEXTURECAPS_MIPVOLUMEMAP = 0x8000;
constexpr DWORD D3DPTEXTURECAPS_MIPCUBEMAP = 0x10000;
// Texture filter caps.
constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x100;
constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x200;
constexpr DWORD D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
constexpr DWORD D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr DWORD D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000;
// StencilCaps.
constexpr DWORD D3DSTENCILCAPS_KEEP = 0x1;
constexpr DWORD D3DSTENCILCAPS_ZERO = 0x2;
constexpr DWORD D3DSTENCILCAPS_REPLACE = 0x4;
constexpr DWORD D3DSTENCILCAPS_INCRSAT = 0x8;
constexpr DWORD D3DSTENCILCAPS_DECRSAT = 0x10;
constexpr DWORD D3DSTENCILCAPS_INVERT = 0x20;
constexpr DWORD D3DSTENCILCAPS_INCR = 0x40;
constexpr DWORD D3DSTENCILCAPS_DECR = 0x80;
constexpr DWORD D3DSTENCILCAPS_TWOSIDED = 0x100;
// DeclTypes.
constexpr DWORD D3DDTCAPS_UBYTE4 = 0x1;
constexpr DWORD D3DDTCAPS_UBYTE4N = 0x2;
constexpr DWORD D3DDTCAPS_SHORT2N = 0x4;
constexpr DWORD D3DDTCAPS_SHORT4N = 0x8;
constexpr DWORD D3DDTCAPS_FLOAT16_2 = 0x100;
constexpr DWORD D3DDTCAPS_FLOAT16_4 = 0x200;

constexpr DWORD D3DVertexShaderVersion(int major, int minor)
{
    return 0xFFFE0000u | DWORD(major) << 8 | DWORD(minor);
}
constexpr DWORD D3DPixelShaderVersion(int major, int minor)
{
    return 0xFFFF0000u | DWORD(major) << 8 | DWORD(minor);
}

struct D3DVSHADERCAPS2_0
{
    DWORD Caps;
    int DynamicFlowControlDepth;
    int NumTemps;
    int StaticFlowControlDepth;
};

struct D3DPSHADERCAPS2_0
{
    DWORD Caps;
    int DynamicFlowControlDepth;
    int NumTemps;
    int StaticFlowControlDepth;
    int NumInstructionSlots;
};

struct D3DCAPS9
{
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float PixelShader1xMaxValue;
    DWORD DevCaps2;
    float MaxNpatchTessellationLevel;
    DWORD Reserved5;
    UINT MasterAdapterOrdinal;
    UINT AdapterOrdinalInGroup;
    UINT NumberOfAdaptersInGroup;
    DWORD DeclTypes;
    DWORD NumSimultaneousRTs;
    DWORD StretchRectFilterCaps;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
    DWORD VertexTextureFilterCaps;
    DWORD MaxVShaderInstructionsExecuted;
    DWORD MaxPShaderInstructionsExecuted;
    DWORD MaxVertexShader30InstructionSlots;
    DWORD MaxPixelShader30InstructionSlots;
};

constexpr int MAX_DEVICE_IDENTIFIER_STRING = 512;

struct D3DADAPTER_IDENTIFIER9
{
    char Driver[MAX_DEVICE_IDENTIFIER_STRING];
    char Description[MAX_DEVICE_IDENTIFIER_STRING];
    char DeviceName[32];
    // Product, version, sub-version and build, 16 bits each, most
    // significant first.
    int64_t DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
};

// One format check as the adapter receives it. Unused members are 0.
struct D3D9CheckForTests
{
    enum Kind
    {
        kDeviceFormat,      // adapterFormat, usage, resourceType, format
        kDeviceType,        // adapterFormat, format (back buffer), windowed
        kMultiSampleType,   // format (surface), windowed, samples
        kDepthStencilMatch, // adapterFormat, format (render target), depthFormat
    };
    Kind kind = kDeviceFormat;
    UINT adapter = 0;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
    DWORD usage = 0;
    D3DRESOURCETYPE resourceType = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
    BOOL windowed = FALSE;
    D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE;
};

// A scripted adapter. The defaults are those of an adapter of the layer.
struct D3D9AdapterForTests
{
    D3D9AdapterForTests();
    D3DADAPTER_IDENTIFIER9 identifier;
    // Answered for the HAL device type; with `referenceDevice` also for the
    // reference type (DeviceType 2), else D3DERR_NOTAVAILABLE there.
    D3DCAPS9 caps;
    bool referenceDevice = false;
    // Every mode with its format; GetAdapterModeCount counts those of the
    // format asked for.
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE current = {1024, 768, 60, D3DFMT_X8R8G8B8};
    // What GetAdapterDisplayMode answers (its mode only on success).
    HRESULT displayModeResult = S_OK;
    HMONITOR monitor = nullptr;
    // Answers every check; empty: DefaultD3D9Check. A script may call
    // DefaultD3D9Check itself for the checks it leaves alone.
    std::function<HRESULT(const D3D9CheckForTests&)> check;
};

// The layer's answers: D3DERR_NOTAVAILABLE for the reference device type
// and for what the layer cannot do, D3DERR_INVALIDCALL for format 0.
HRESULT DefaultD3D9Check(const D3D9CheckForTests& check);
// The layer's caps (for the HAL device type, adapter 0).
D3DCAPS9 DefaultD3D9Caps();
// "Quelt Direct3D 9 over vkd3d", vendor 0x10005, driver "d3d9.dll" 9.18.13.2000.
D3DADAPTER_IDENTIFIER9 DefaultD3D9AdapterIdentifier();

// Later Direct3DCreate9 calls answer these adapters instead of the display
// layout's monitors (an empty list: no adapter at all); each check they are
// asked is recorded.
void SetD3D9AdaptersForTests(const std::vector<D3D9AdapterForTests>& adapters);
// Back to the display layout's monitors; clears the recorded checks.
void ResetD3D9AdaptersForTests();
// The checks asked since the last call (or the last script), oldest first.
std::vector<D3D9CheckForTests> TakeD3D9ChecksForTests();
// What Direct3DCreate9 uses: the scripted adapters, or null when none are.
const std::vector<D3D9AdapterForTests>* GetScriptedD3D9Adapters();
void RecordD3D9Check(const D3D9CheckForTests& check);

// What "d3d9.dll" exports by name: "Direct3DCreate9"; null for another.
void* GetD3D9Export(const char* name);
// Makes "d3d9.dll" loadable through LoadLibraryW.
void RegisterD3D9SystemModule();
// Removes "d3d9.dll" again (tests: a machine without Direct3D 9).
void UnregisterD3D9SystemModuleForTests();
