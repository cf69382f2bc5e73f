/*
 * Loads the Direct3D 9 library by name, creates its IDirect3D9 object, picks an adapter and
 * records which format, depth and multisample combinations that adapter accepts. InitializeD3D
 * runs these steps in order into file-level globals, and CleanupD3D undoes them in reverse.
 * Enumerate collects adapter formats from the display modes and BuildDeviceCombos tests each
 * against the back-buffer formats; FillPresentParams later scores the stored combos without asking
 * the adapter again. The option, budget and full-screen hooks are set from outside and survive
 * CleanupD3D, so they can be installed before the first start.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"

#include "Compat/Win32/Win32Module.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
HMODULE gModule = nullptr;
IDirect3D9* gD3D = nullptr;
D3DDEVTYPE gDeviceType = D3DDEVTYPE_HAL;
UINT gAdapter = 0;
std::unique_ptr<D3D9Enumeration> gEnumeration;
// Borrowed pointer, not a copy: the int behind it must still exist when InitializeD3D runs.
const int* gAdapterOption = nullptr;
D3D9FitAntiAliasingFunc gFitAntiAliasing = nullptr;
bool (*gIsFullscreen)() = nullptr;
const char* gModuleName = "d3d9.dll";
const char* gCreateName = "Direct3DCreate9";

typedef IDirect3D9* (*Direct3DCreate9Func)(UINT);

void UnloadLibrary()
{
    if (gModule != nullptr)
        FreeLibrary(gModule);
    gModule = nullptr;
}

// Comes before UnloadLibrary wherever both are called, since Release runs code inside the library.
void ReleaseD3D()
{
    if (gD3D != nullptr)
        gD3D->Release();
    gD3D = nullptr;
}

// Widens the name byte by byte and cuts it at 127 characters, so the zero-filled last element
// still ends the string.
HMODULE LoadByName(const char* name)
{
    char16_t wide[128] = {};
    // The uint8_t step stops sign extension where char is signed: byte 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    for (size_t i = 0; name[i] != 0 && i + 1 < sizeof(wide) / sizeof(wide[0]); ++i)
        wide[i] = char16_t(uint8_t(name[i]));
    return LoadLibraryW(wide);
}

// The adapter format with the alpha channel added.
D3DFORMAT WithAlpha(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_X8R8G8B8:
        return D3DFMT_A8R8G8B8;
    case D3DFMT_X4R4G4B4:
        return D3DFMT_A4R4G4B4;
    case D3DFMT_X1R5G5B5:
        return D3DFMT_A1R5G5B5;
    // R5G6B5 and the rest come back as they are, so an R5G6B5 back buffer on an R5G6B5 adapter
    // format still counts as a match in the scoring.
    default:
        return format;
    }
}

bool IsModeFormat(D3DFORMAT format)
{
    static const D3DFORMAT kFormats[] = {D3DFMT_R8G8B8,      D3DFMT_A8R8G8B8,   D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                         D3DFMT_X1R5G5B5,    D3DFMT_A1R5G5B5,   D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4,
                                         D3DFMT_A2B10G10R10, D3DFMT_A2R10G10B10};
    for (D3DFORMAT entry : kFormats)
        if (entry == format)
            return true;
    return false;
}
} // namespace

const char* GetD3D9ErrorString(HRESULT hr)
{
    // The bound equals the number of rows, so a row added without raising it does not compile.
    // Codes compare as unsigned because HRESULT is signed and the failure codes have the top bit
    // set.
    static const struct
    {
        uint32_t code;
        const char* text;
    } kErrors[27] = {{0x0876086F, "no mipmap autogen"},
                     {0x88760818, "wrong texture format"},
                     {0x88760819, "unsupported color op"},
                     {0x8876081A, "unsupported color arg"},
                     {0x8876081B, "unsupported alpha op"},
                     {0x8876081C, "unsupported alpha arg"},
                     {0x8876081D, "too many texture operations"},
                     {0x8876081E, "conflicting texture filters"},
                     {0x8876081F, "unsupported factor value"},
                     {0x88760821, "conflicting render states"},
                     {0x88760822, "unsupported texture filter"},
                     {0x88760826, "conflicting texture palettes"},
                     {0x88760827, "internal driver error"},
                     {0x88760866, "requested item not found"},
                     {0x88760867, "more data than fits into buffer"},
                     {0x88760868, "device lost"},
                     {0x88760869, "device not reset"},
                     {0x8876086A, "queried technique not available"},
                     {0x8876017C, "out of VRAM"},
                     {0x8876086B, "invalid device"},
                     {0x8876086C, "invalid call"},
                     {0x8876086D, "driver invalid call"},
                     {0x8876021C, "was still drawing"},
                     {0x00000000, "S_OK"},
                     {0x80004005, "E_FAIL"},
                     {0x80070057, "E_INVALIDARG"},
                     {0x8007000E, "out of memory"}};
    for (const auto& row : kErrors)
        if (row.code == uint32_t(hr))
            return row.text;
    // As documented: one buffer for every unknown code, not thread-safe.
    static char unknown[64];
    std::snprintf(unknown, sizeof(unknown), "unknown error, code 0x%X", unsigned(uint32_t(hr)));
    return unknown;
}

int GetD3DFormatBits(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_UNKNOWN:
    case D3DFMT_NULL:
        return 0;
    // Compressed formats are averaged over their 4 x 4 blocks: DXT1 has 8 bytes for 16 pixels, so
    // 4 bits; DXT3 and DXT5 have 16 bytes, so 8 bits.
    case D3DFMT_DXT1:
        return 4;
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
        return 8;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_L16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_R16F:
    case D3DFMT_DF16:
        return 16;
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_INTZ:
        return 32;
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        return 64;
    case D3DFMT_A32B32G32R32F:
        return 128;
    default:
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Unknown D3D format %x", unsigned(format));
        ErrorString(message);
        return 32;
    }
    }
}

int GetD3DFormatStencilBits(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_D15S1:
        return 1;
    case D3DFMT_D24X4S4:
        return 4;
    case D3DFMT_D24S8:
    case D3DFMT_INTZ:
        return 8;
    default:
        return 0;
    }
}

// Covers the formats the back-buffer scoring needs. A result of 0 does not prove that alpha is
// absent, as A8 and A16B16G16R16F give 0 too.
int GetD3DFormatAlphaBits(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8R3G3B2:
        return 8;
    case D3DFMT_A4R4G4B4:
        return 4;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10:
        return 2;
    case D3DFMT_A1R5G5B5:
        return 1;
    default:
        return 0;
    }
}

D3DMULTISAMPLE_TYPE GetD3DMultiSampleType(int count)
{
    // One sample must not be cast: enum value 1 is D3DMULTISAMPLE_NONMASKABLE. From 2 to 16 the
    // enum values equal the counts.
    if (count == 0 || count == 1)
        return D3DMULTISAMPLE_NONE;
    if (count >= 2 && count <= 16)
        return D3DMULTISAMPLE_TYPE(count);
    ErrorString("Unknown sample count");
    return D3DMULTISAMPLE_NONE;
}

bool D3D9Enumeration::Enumerate(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE deviceType)
{
    m_Combos.clear();
    m_AdapterFormats.clear();
    m_DefaultAdapterFormat = D3DFMT_X8R8G8B8;
    bool haveDefault = false;
    // 1.
    static const D3DFORMAT kCandidates[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
    // Order matters: the first candidate with a counting mode becomes the default, and the formats
    // found first give the combos that win ties later.
    for (D3DFORMAT candidate : kCandidates)
    {
        const UINT count = d3d->GetAdapterModeCount(adapter, candidate);
        bool counted = false;
        for (UINT i = 0; i < count; ++i)
        {
            D3DDISPLAYMODE mode = {};
            if (FAILED(d3d->EnumAdapterModes(adapter, candidate, i, &mode)))
                continue;
            if (mode.Width < 512 || mode.Height < 384 || !IsModeFormat(mode.Format))
                continue;
            counted = true;
            bool known = false;
            for (D3DFORMAT format : m_AdapterFormats)
                known = known || format == mode.Format;
            if (!known)
                m_AdapterFormats.push_back(mode.Format);
        }
        if (counted && !haveDefault)
        {
            m_DefaultAdapterFormat = candidate;
            haveDefault = true;
        }
    }
    // 2.
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof(caps));
    if (FAILED(d3d->GetDeviceCaps(adapter, deviceType, &caps)))
        return false;
    // 3. to 6.
    BuildDeviceCombos(d3d, adapter, deviceType, caps.PresentationIntervals);
    return !m_Combos.empty();
}

// Keeps one combo for each accepted triple of adapter format, back-buffer format and windowed
// flag. The nesting order is the order of m_Combos, which decides ties in FillPresentParams.
void D3D9Enumeration::BuildDeviceCombos(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE deviceType, DWORD intervals)
{
    static const D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                                   D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
    static const D3DFORMAT kDepthFormats[] = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4,
                                              D3DFMT_D16,   D3DFMT_D15S1, D3DFMT_D32};
    for (D3DFORMAT adapterFormat : m_AdapterFormats)
        for (D3DFORMAT backBufferFormat : kBackBufferFormats)
            for (int windowed = 0; windowed < 2; ++windowed)
            {
                if (FAILED(d3d->CheckDeviceType(adapter, deviceType, adapterFormat, backBufferFormat, windowed)))
                    continue;
                D3D9DeviceCombo combo;
                combo.adapterFormat = adapterFormat;
                combo.backBufferFormat = backBufferFormat;
                combo.windowed = windowed != 0;
                combo.presentationIntervals = intervals;
                // A depth format has to pass twice: the adapter must offer it as a depth-stencil
                // surface, and it must pair with this back buffer.
                for (D3DFORMAT depth : kDepthFormats)
                    if (SUCCEEDED(d3d->CheckDeviceFormat(adapter, deviceType, adapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                                         D3DRTYPE_SURFACE, depth)) &&
                        SUCCEEDED(
                            d3d->CheckDepthStencilMatch(adapter, deviceType, adapterFormat, backBufferFormat, depth)))
                        combo.depthStencilFormats.push_back(depth);
                // Dropping the combo here is what lets FillPresentParams call front() on the depth
                // list unchecked.
                if (combo.depthStencilFormats.empty())
                    continue;
                // No multisampling is listed without a query. Adding the rest in rising order lets
                // FillPresentParams take the last count that fits.
                combo.sampleCounts.push_back(0);
                for (int count = 2; count <= 16; ++count)
                    if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(adapter, deviceType, backBufferFormat, windowed,
                                                                  GetD3DMultiSampleType(count), nullptr)))
                        combo.sampleCounts.push_back(count);
                m_Combos.push_back(combo);
            }
}

void D3D9Enumeration::FillPresentParams(int width, int height, D3DFORMAT desktopFormat, bool windowed, int vsyncCount,
                                        int antiAliasing, D3D9PresentChoice& out) const
{
    // 1. and 2.
    const D3D9DeviceCombo* best = nullptr;
    // Below the lowest possible score, so a matching combo with 0 points still beats none.
    int bestScore = -1;
    for (const D3D9DeviceCombo& combo : m_Combos)
    {
        // A window must share the desktop's format, so other adapter formats are out; full screen
        // can change the mode and accepts each full-screen combo.
        if (windowed ? !(combo.windowed && combo.adapterFormat == desktopFormat) : combo.windowed)
            continue;
        // One point each for the back buffer matching the adapter format, the adapter format
        // matching the desktop, and alpha. On an X8R8G8B8 desktop, an A8R8G8B8 back buffer scores
        // 3 and an A2R10G10B10 one 2.
        int score = 0;
        score += combo.backBufferFormat == WithAlpha(combo.adapterFormat) ? 1 : 0;
        score += combo.adapterFormat == desktopFormat ? 1 : 0;
        score += GetD3DFormatAlphaBits(combo.backBufferFormat) > 0 ? 1 : 0;
        if (score > bestScore)
        {
            best = &combo;
            bestScore = score;
        }
    }
    // Clears what the caller passed in, so the early return below leaves the default interval and
    // no multisampling.
    out = D3D9PresentChoice();
    // 6.
    if (best == nullptr)
    {
        out.backBufferFormat = desktopFormat;
        out.autoDepthStencilFormat = D3DFMT_D16;
        return;
    }
    // 3.
    out.backBufferFormat = best->backBufferFormat;
    out.autoDepthStencilFormat = best->depthStencilFormats.front();
    // 4.
    if (windowed && vsyncCount > 1)
        vsyncCount = 1;
    const DWORD intervals = best->presentationIntervals;
    // A branch that lacks its capability falls to a milder one: a count of 2 without TWO tries
    // ONE, and without ONE ends at the default.
    if (vsyncCount >= 2 && (intervals & D3DPRESENT_INTERVAL_TWO))
        out.presentationInterval = D3DPRESENT_INTERVAL_TWO;
    else if (vsyncCount >= 1 && (intervals & D3DPRESENT_INTERVAL_ONE))
        out.presentationInterval = D3DPRESENT_INTERVAL_ONE;
    else if (vsyncCount == 0 && (intervals & D3DPRESENT_INTERVAL_IMMEDIATE))
        out.presentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    else
        out.presentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    // 5.
    const int colorBytes = GetD3DFormatBits(out.backBufferFormat) / 8;
    const int frontBytes = GetD3DFormatBits(desktopFormat) / 8;
    const int depthBytes = GetD3DFormatBits(out.autoDepthStencilFormat) / 8;
    // Without the hook the requested count is the limit; with it, the hook's answer is the limit,
    // whatever was asked.
    const int budget = gFitAntiAliasing != nullptr
                           ? gFitAntiAliasing(width, height, colorBytes, frontBytes, depthBytes, antiAliasing)
                           : antiAliasing;
    // The counts rise, so the last one not above the budget is the largest: a budget of 6 over 0,
    // 2, 4, 8 stops at 4. A budget under 2 keeps 0.
    int count = 0;
    if (budget >= 2)
        for (int samples : best->sampleCounts)
            if (samples <= budget)
                count = samples;
    out.multiSampleType = GetD3DMultiSampleType(count);
    out.multiSampleQuality = 0;
}

// Each failure up to the device type check undoes what was already loaded, the object before the
// library.
bool InitializeD3D(D3DDEVTYPE deviceType)
{
    // A second call starts from scratch.
    CleanupD3D();
    // 1.
    gDeviceType = deviceType;
    RegisterD3D9SystemModule();
    gModule = LoadByName(gModuleName);
    if (gModule == nullptr)
    {
        printf_console("d3d: no D3D9 installed\n");
        return false;
    }
    // 2.
    Direct3DCreate9Func create = reinterpret_cast<Direct3DCreate9Func>(GetProcAddress(gModule, gCreateName));
    if (create == nullptr)
    {
        printf_console("d3d: Direct3DCreate9 not found\n");
        UnloadLibrary();
        return false;
    }
    // 3.
    gD3D = create(D3D_SDK_VERSION);
    if (gD3D == nullptr)
    {
        printf_console("d3d: no 9.0c available\n");
        UnloadLibrary();
        return false;
    }
    // 4. The option is a signed number from the command line: a negative
    // one is as far out of range as one past the count.
    const int requested = gAdapterOption != nullptr ? *gAdapterOption : 0;
    const UINT count = gD3D->GetAdapterCount();
    // Mapping a negative request to the count lets the one comparison below catch both ends: with
    // 2 adapters, -1 becomes 2 and fails it.
    gAdapter = requested >= 0 ? UINT(requested) : count;
    if (gAdapter >= count)
    {
        // A request of 0 arrives here only when no adapter is reported; it prints nothing, and the
        // display mode query below then decides.
        if (requested != 0)
            printf_console("d3d: adapter %d not found (%u adapters), using adapter 0\n", requested, count);
        gAdapter = 0;
    }
    // 5.
    D3DDISPLAYMODE mode = {};
    HRESULT hr = gD3D->GetAdapterDisplayMode(gAdapter, &mode);
    if (FAILED(hr))
    {
        printf_console("d3d: failed to get adapter mode (adapter %d error 0x%08x)\n", int(gAdapter), unsigned(hr));
        ReleaseD3D();
        UnloadLibrary();
        return false;
    }
    // 6.
    if (FAILED(gD3D->CheckDeviceType(gAdapter, gDeviceType, mode.Format, mode.Format, TRUE)))
    {
        printf_console("d3d: no support for this device type (accelerated/ref)\n");
        ReleaseD3D();
        UnloadLibrary();
        return false;
    }
    // 7.
    gEnumeration = std::make_unique<D3D9Enumeration>();
    if (!gEnumeration->Enumerate(gD3D, gAdapter, gDeviceType))
    {
        // The object, the library and the empty enumeration stay until CleanupD3D, so a non-null
        // GetD3DObject does not prove that the start succeeded.
        printf_console("d3d: no video modes available\n");
        return false;
    }
    return true;
}

// Works after a failed or missing start too, since each step accepts null. The device type and the
// hooks keep their values.
void CleanupD3D()
{
    gEnumeration.reset();
    ReleaseD3D();
    UnloadLibrary();
    gAdapter = 0;
}

IDirect3D9* GetD3DObject()
{
    return gD3D;
}

UINT GetD3D9Adapter()
{
    return gAdapter;
}

D3DDEVTYPE GetD3D9DeviceType()
{
    return gDeviceType;
}

const D3D9Enumeration* GetD3D9Enumeration()
{
    return gEnumeration.get();
}

D3DMULTISAMPLE_TYPE FindSupportedMultiSampleType(D3DFORMAT format, int count)
{
    if (gD3D == nullptr || count < 1)
        return D3DMULTISAMPLE_NONE;
    const BOOL windowed = (gIsFullscreen != nullptr && gIsFullscreen()) ? FALSE : TRUE;
    // Asks the adapter count by count, downwards: a request for 6 tries 6, 5 and then 4 if 4 is
    // the first accepted. The last try, 1, asks about no multisampling.
    for (int samples = count; samples >= 1; --samples)
    {
        const D3DMULTISAMPLE_TYPE type = GetD3DMultiSampleType(samples);
        if (SUCCEEDED(gD3D->CheckDeviceMultiSampleType(gAdapter, gDeviceType, format, windowed, type, nullptr)))
            return type;
    }
    return D3DMULTISAMPLE_NONE;
}

void SetD3D9AdapterOption(const int* adapterIndex)
{
    gAdapterOption = adapterIndex;
}

void SetD3D9FitAntiAliasing(D3D9FitAntiAliasingFunc fit)
{
    gFitAntiAliasing = fit;
}

void SetD3D9FullscreenQuery(bool (*isFullscreen)())
{
    gIsFullscreen = isFullscreen;
}

// The names are kept as pointers, so they must outlive the later loads. Null restores a default,
// each on its own.
void SetD3D9ModuleNamesForTests(const char* module, const char* createName)
{
    gModuleName = module != nullptr ? module : "d3d9.dll";
    gCreateName = createName != nullptr ? createName : "Direct3DCreate9";
}
