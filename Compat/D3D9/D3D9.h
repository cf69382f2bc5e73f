#pragma once
// The Direct3D 9 adapter queries the screen code makes: adapters are the
// monitors of the display layout (Win32Monitors.h), the primary first, then
// the others in device order; each offers the layout's modes in the format
// of their bit depth (32: X8R8G8B8, 30: A2R10G10B10, 16: R5G6B5, 15:
// X1R5G5B5). No devices. What the adapters can do (identifier, caps, format
// checks) and tests' own adapters: D3D9Caps.h.

#include "Compat/Win32/Win32Com.h"
#include "Compat/Win32/Win32Monitors.h"

typedef UINT D3DFORMAT;
typedef UINT D3DDEVTYPE;
typedef UINT D3DRESOURCETYPE;
typedef UINT D3DMULTISAMPLE_TYPE;
struct D3DCAPS9;
struct D3DADAPTER_IDENTIFIER9;
constexpr D3DFORMAT D3DFMT_UNKNOWN = 0;
constexpr D3DFORMAT D3DFMT_X8R8G8B8 = 22;
constexpr D3DFORMAT D3DFMT_R5G6B5 = 23;
constexpr D3DFORMAT D3DFMT_X1R5G5B5 = 24;
constexpr D3DFORMAT D3DFMT_A2R10G10B10 = 35;
constexpr UINT D3D_SDK_VERSION = 32;
constexpr HRESULT D3DERR_INVALIDCALL = HRESULT(0x8876086Cu);
constexpr HRESULT D3DERR_NOTAVAILABLE = HRESULT(0x8876086Au);

struct D3DPRESENT_PARAMETERS;
class IDirect3DDevice9;

struct D3DDISPLAYMODE
{
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

class IDirect3D9
{
public:
    virtual ~IDirect3D9() = default;
    virtual UINT GetAdapterCount() = 0;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) = 0;
    virtual HMONITOR GetAdapterMonitor(UINT adapter) = 0;
    // D3DERR_INVALIDCALL for an adapter past the count or a null output.
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* out) = 0;
    // D3DERR_NOTAVAILABLE for a device type the adapter lacks.
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* out) = 0;
    // The checks answer D3D_OK or D3DERR_NOTAVAILABLE (D3DERR_INVALIDCALL
    // for an adapter past the count).
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT format) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    // The quality levels, when asked for, are 1 on success and 0 otherwise.
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                               BOOL windowed, D3DMULTISAMPLE_TYPE samples, DWORD* qualityLevels) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual ULONG Release() = 0;
    // The device (D3D9Device.h) on `adapter` for the window of the
    // parameters (else `focusWindow`); `deviceType` is a D3DDEVTYPE.
    virtual HRESULT CreateDevice(UINT adapter, UINT deviceType, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

// The adapters as the layout is at this call.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
// The format of a bit depth, D3DFMT_UNKNOWN for others.
D3DFORMAT D3DFormatForBits(int bitsPerPixel);
