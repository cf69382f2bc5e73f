#pragma once
// The Direct3D 9 back-end's start: "d3d9.dll" loaded at run time, the
// IDirect3D9 object, the chosen adapter and device type, and the one
// enumeration of what that adapter can do, from which every device creation
// and reset takes its back-buffer format, depth format, presentation interval
// and multisample type. Plain process-wide state (there is at most one
// Direct3D 9 device), brought up by InitializeD3D and taken down by
// CleanupD3D. Also the small lookups the whole back-end shares. Main thread,
// or the thread that owns the graphics device.

#include "Compat/D3D9/D3D9Caps.h"

#include <vector>

// The text of a result code; an unknown code is formatted into one buffer
// that the next unknown code overwrites.
const char* GetD3D9ErrorString(HRESULT hr);
// Bits per pixel; an unknown format logs "Unknown D3D format %x" and counts
// as 32.
int GetD3DFormatBits(D3DFORMAT format);
int GetD3DFormatStencilBits(D3DFORMAT format);
int GetD3DFormatAlphaBits(D3DFORMAT format);
// 0 and 1: none; 2 to 16: that count; others log "Unknown sample count" and
// give none.
D3DMULTISAMPLE_TYPE GetD3DMultiSampleType(int count);

// One usable combination of adapter format, back-buffer format and
// windowed mode.
struct D3D9DeviceCombo
{
    D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    bool windowed = false;
    DWORD presentationIntervals = 0;
    // In preference order, never empty.
    std::vector<D3DFORMAT> depthStencilFormats;
    // 0 first, then the supported counts 2 to 16 ascending.
    std::vector<int> sampleCounts;
};

// What a creation or reset puts into its presentation parameters.
struct D3D9PresentChoice
{
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    D3DFORMAT autoDepthStencilFormat = D3DFMT_UNKNOWN;
    DWORD presentationInterval = 0;
    D3DMULTISAMPLE_TYPE multiSampleType = D3DMULTISAMPLE_NONE;
    DWORD multiSampleQuality = 0;
};

// The samples FillPresentParams may use for a width, height, back-buffer,
// desktop and depth bytes per pixel and a requested count (the shell's
// video-memory rule).
typedef int (*D3D9FitAntiAliasingFunc)(int width, int height, int colorBytes, int frontBytes, int depthBytes,
                                       int samples);

class D3D9Enumeration
{
public:
    // False when the caps cannot be read or no combination exists.
    bool Enumerate(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE deviceType);
    // The back-buffer, depth, interval and multisample choice for a request.
    void FillPresentParams(int width, int height, D3DFORMAT desktopFormat, bool windowed, int vsyncCount,
                           int antiAliasing, D3D9PresentChoice& out) const;

    const std::vector<D3D9DeviceCombo>& GetCombos() const { return m_Combos; }
    // The adapter formats with a qualifying mode, as found.
    const std::vector<D3DFORMAT>& GetAdapterFormats() const { return m_AdapterFormats; }
    // The first candidate with a qualifying mode, else X8R8G8B8.
    D3DFORMAT GetDefaultAdapterFormat() const { return m_DefaultAdapterFormat; }

private:
    void BuildDeviceCombos(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE deviceType, DWORD intervals);
    std::vector<D3D9DeviceCombo> m_Combos;
    std::vector<D3DFORMAT> m_AdapterFormats;
    D3DFORMAT m_DefaultAdapterFormat = D3DFMT_X8R8G8B8;
};

// True when Direct3D 9 is usable; one console message on failure.
bool InitializeD3D(D3DDEVTYPE deviceType);
// Frees the enumeration, releases IDirect3D9 and unloads the library.
void CleanupD3D();

// The loaded state; null or 0 before InitializeD3D.
IDirect3D9* GetD3DObject();
UINT GetD3D9Adapter();
D3DDEVTYPE GetD3D9DeviceType();
const D3D9Enumeration* GetD3D9Enumeration();

// The first multisample type from the requested count down to 1 that the
// adapter renders in the format, windowed unless the screen is full screen;
// none below 1.
D3DMULTISAMPLE_TYPE FindSupportedMultiSampleType(D3DFORMAT format, int count);

// The command line's "adapter" value, read at each InitializeD3D (null: 0).
void SetD3D9AdapterOption(const int* adapterIndex);
// Null: the request as it is.
void SetD3D9FitAntiAliasing(D3D9FitAntiAliasingFunc fit);
// Whether the screen is full screen (null: windowed).
void SetD3D9FullscreenQuery(bool (*isFullscreen)());
// Tests: the library and entry point loaded (null: "d3d9.dll",
// "Direct3DCreate9").
void SetD3D9ModuleNamesForTests(const char* module, const char* createName);
