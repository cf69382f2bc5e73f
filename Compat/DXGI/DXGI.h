#pragma once
// The DXGI calls the screen code makes: one factory with one adapter whose
// outputs are the monitors of the display layout (Win32Monitors.h), each
// with the layout's modes, and the adapter's memory from the layout. Only
// what display modes and video memory need; no swap chains.

#include "Compat/Win32/Win32Com.h"
#include "Compat/Win32/Win32Monitors.h"
#include "Compat/Win32/Win32Window.h"

#include <cstddef>
#include <vector>

typedef UINT DXGI_FORMAT;
constexpr DXGI_FORMAT DXGI_FORMAT_R8G8B8A8_UNORM = 28;
constexpr HRESULT DXGI_ERROR_NOT_FOUND = HRESULT(0x887A0002u);
constexpr HRESULT DXGI_ERROR_MORE_DATA = HRESULT(0x887A0003u);

struct DXGI_RATIONAL
{
    UINT Numerator;
    UINT Denominator;
};

struct DXGI_MODE_DESC
{
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    UINT ScanlineOrdering;
    UINT Scaling;
};
static_assert(sizeof(DXGI_MODE_DESC) == 28, "DXGI_MODE_DESC is 28 bytes");

struct DXGI_OUTPUT_DESC
{
    WCHAR DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    UINT Rotation;
    HMONITOR Monitor;
};

struct DXGI_ADAPTER_DESC
{
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    size_t DedicatedVideoMemory;
    size_t DedicatedSystemMemory;
    size_t SharedSystemMemory;
    uint64_t AdapterLuid;
};

class IDXGIOutput
{
public:
    virtual ~IDXGIOutput() = default;
    virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) = 0;
    // With null modes, the count; else up to *count modes (DXGI_ERROR_MORE_DATA
    // when there are more).
    virtual HRESULT GetDisplayModeList(DXGI_FORMAT format, UINT flags, UINT* count, DXGI_MODE_DESC* modes) = 0;
    virtual ULONG Release() = 0;
};

class IDXGIAdapter
{
public:
    virtual ~IDXGIAdapter() = default;
    virtual HRESULT EnumOutputs(UINT output, IDXGIOutput** out) = 0;
    virtual HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) = 0;
    virtual ULONG Release() = 0;
};

class IDXGIFactory
{
public:
    virtual ~IDXGIFactory() = default;
    virtual HRESULT EnumAdapters(UINT adapter, IDXGIAdapter** out) = 0;
    virtual ULONG Release() = 0;
};

extern const IID IID_IDXGIFactory;

// What "dxgi.dll" exports. Fails (E_FAIL) when the layout says there is no
// DXGI; the factory holds the layout as it was at this call.
HRESULT CreateDXGIFactory(REFIID riid, void** factory);
// Factories, adapters and outputs not yet released (tests).
int GetLiveDxgiObjectCountForTests();
