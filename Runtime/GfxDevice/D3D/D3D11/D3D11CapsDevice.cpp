// The part of the capabilities that asks the created device.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11FormatTables.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstring>

namespace d3d11
{
// Asks about the linear form of the format alone. The call can succeed and still report no 2D
// texture use, so the bit is tested as well as the result.
bool IsTextureFormatSupportedD3D11(int textureFormat)
{
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
        return false;
    UINT support = 0;
    const DXGI_FORMAT format = GetUploadFormat(textureFormat).linearFormat;
    return SUCCEEDED(device->CheckFormatSupport(format, &support)) && (support & D3D11_FORMAT_SUPPORT_TEXTURE2D) != 0;
}

namespace
{
// Bit (1 << samples) of each count of 2, 4 and 8 the device gives a quality
// level for.
int SampleCountMask(ID3D11Device* device, int format)
{
    int mask = 0;
    // Format 0 is DXGI's unknown format, so a table entry without a real format gives an empty
    // mask and the device is not asked.
    if (format <= 0)
        return mask;
    // A device that takes 2 and 4 samples but not 8 gives 4 + 16 = 20. Single sampling has no bit.
    for (UINT samples : {2u, 4u, 8u})
    {
        UINT levels = 0;
        // The call may succeed with 0 quality levels, which means that the count is not supported.
        if (SUCCEEDED(device->CheckMultisampleQualityLevels(DXGI_FORMAT(format), samples, &levels)) && levels > 0)
            mask |= 1 << samples;
    }
    return mask;
}

// GPU timing needs both kinds: the timestamps, and the disjoint query that gives their frequency
// and tells whether they can be compared. Both are created for real and released again, including
// when only the first one could be made.
bool CanCreateTimerQueries(ID3D11Device* device)
{
    D3D11_QUERY_DESC desc = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    ID3D11Query* disjoint = nullptr;
    ID3D11Query* timestamp = nullptr;
    const bool made = SUCCEEDED(device->CreateQuery(&desc, &disjoint)) && disjoint != nullptr;
    desc.Query = D3D11_QUERY_TIMESTAMP;
    const bool madeToo = made && SUCCEEDED(device->CreateQuery(&desc, &timestamp)) && timestamp != nullptr;
    if (disjoint != nullptr)
        disjoint->Release();
    if (timestamp != nullptr)
        timestamp->Release();
    return madeToo;
}
} // namespace

// The order matters: the renderer string is set before SetD3D11LevelCaps reads it, and the sample
// counts before hasMultiSample is derived from them. Without a device the record is left
// untouched.
void FillGraphicsCapsD3D11(GraphicsCaps& caps)
{
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
        return;

    // 1. The adapter behind the device.
    DXGI_ADAPTER_DESC1 desc;
    // Zeroed so that an adapter that cannot be reached gives an empty name, IDs of 0 and the
    // minimum of 128 MB.
    std::memset(&desc, 0, sizeof(desc));
    IDXGIDevice* dxgiDevice = nullptr;
    if (SUCCEEDED(device->QueryInterface(IidOf<IDXGIDevice>(), reinterpret_cast<void**>(&dxgiDevice))) &&
        dxgiDevice != nullptr)
    {
        IDXGIAdapter* adapter = nullptr;
        if (SUCCEEDED(dxgiDevice->GetAdapter(&adapter)) && adapter != nullptr)
        {
            adapter->GetDesc1(&desc);
            adapter->Release();
        }
        dxgiDevice->Release();
    }
    // vkd3d's WCHAR may be wider than a UTF-16 unit: code points above
    // U+FFFF become their surrogate pairs.
    char16_t name[256];
    size_t units = 0;
    // The description holds 128 characters and each gives two units at most, so name cannot
    // overflow. It is not terminated; units carries its length.
    for (size_t i = 0; i < 128 && desc.Description[i] != 0; ++i)
    {
        const uint32_t point = uint32_t(desc.Description[i]);
        if (point > 0xFFFF && point <= 0x10FFFF)
        {
            // U+1F600 less 0x10000 is 0xF600: the upper bits give 0xD83D and the lower ten give
            // 0xDE00. Where WCHAR is 16 bits wide, surrogates are already separate and pass
            // through unchanged.
            name[units++] = char16_t(0xD800 + ((point - 0x10000) >> 10));
            name[units++] = char16_t(0xDC00 + ((point - 0x10000) & 0x3FF));
        }
        else
            name[units++] = char16_t(point > 0xFFFF ? 0xFFFD : point);
    }
    caps.rendererString = D3D11AdapterNameToUTF8(name, units).c_str();

    // 2, 3.
    caps.vendorString = D3D11VendorName(desc.VendorId).c_str();
    caps.vendorID = desc.VendorId;
    caps.rendererID = desc.DeviceId;
    const uint32_t featureLevel = uint32_t(device->GetFeatureLevel());
    caps.fixedVersionString = D3D11VersionString(featureLevel).c_str();
    caps.driverVersionString = "";
    caps.videoMemoryMB =
        D3D11VideoMemoryMB(desc.DedicatedVideoMemory, desc.DedicatedSystemMemory, desc.SharedSystemMemory);

    // 4.
    printf_console("Direct3D:\n");
    printf_console("    Version:  %s\n", caps.fixedVersionString.c_str());
    printf_console("    Renderer: %s (ID=0x%x)\n", caps.rendererString.c_str(), caps.rendererID);
    printf_console("    Vendor:   %s\n", caps.vendorString.c_str());
    printf_console("    VRAM:     %i MB\n", int(caps.videoMemoryMB));

    // The level's limits and features, and render texture formats (6).
    const int level = D3D11DeviceLevelFromFeatureLevel(featureLevel);
    // Also decides which render texture formats are supported, by level alone and without asking
    // the device.
    SetD3D11LevelCaps(caps, level, GetD3D11WindowsVersion());

    // 5.
    for (int format = 0; format < kD3D11UploadFormatCount; ++format)
        caps.supportsTextureFormat[format] = true;
    // The device is asked about these eight only; the other upload formats keep the true set
    // above.
    for (int format : {6, 7, 15, 16, 17, 18, 19, 20})
        caps.supportsTextureFormat[format] = IsTextureFormatSupportedD3D11(format);
    caps.supportsTextureFormat[9] = true;

    // 7.
    const int formats = kGraphicsCapsRenderTextureFormatCount;
    // The array is laid out as one block of colour formats looked up with false, a second block of
    // the same formats looked up with true, and three depth entries. With N formats, format f is
    // at f and N + f, and depth format d at 2N + d.
    for (int i = 0; i < 2 * formats + 3; ++i)
        caps.supportedMSAASampleCounts[i] = 0;
    for (int format = 0; format < formats; ++format)
    {
        caps.supportedMSAASampleCounts[format] = SampleCountMask(device, GetRenderTextureDXGIFormat(format, false));
        caps.supportedMSAASampleCounts[formats + format] =
            SampleCountMask(device, GetRenderTextureDXGIFormat(format, true));
    }
    for (int depth = 1; depth <= 2; ++depth)
        caps.supportedMSAASampleCounts[2 * formats + depth] = SampleCountMask(device, GetDepthTextureDXGIFormat(depth));
    // Depth entry 0 has no format to ask about and is marked -1, so code that tests bits will find
    // them all set there.
    caps.supportedMSAASampleCounts[2 * formats] = -1;
    // Anti-aliasing is there when the default colour format (render texture
    // format 0, the back buffer's) has a multisample count.
    caps.hasMultiSample = caps.supportedMSAASampleCounts[0] != 0;

    // 8.
    caps.hasTimerQuery = CanCreateTimerQueries(device);
    // Windowed stereo needs the DXGI 1.2 factory, which this machine's DXGI
    // lacks; with one it would be asked here.
    caps.hasStereoscopic3D = false;
    caps.hasBlendLogicOps = false;
    // Logic operations are asked about only when the device also has the 11.1 interface; otherwise
    // they stay off.
    if (GetD3D11Device1() != nullptr)
    {
        D3D11_FEATURE_DATA_D3D11_OPTIONS options;
        std::memset(&options, 0, sizeof(options));
        if (SUCCEEDED(device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &options, sizeof(options))))
            caps.hasBlendLogicOps = options.OutputMergerLogicOp != 0;
    }
    // A runtime that does not know this query fails it, and tier then stays 0, meaning no sparse
    // textures.
    D3D11_FEATURE_DATA_D3D11_OPTIONS1 options1;
    std::memset(&options1, 0, sizeof(options1));
    int tier = 0;
    if (SUCCEEDED(device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS1, &options1, sizeof(options1))))
        tier = int(options1.TiledResourcesTier);
    // Tiers above 2 are reported as 2.
    caps.hasSparseTextures = tier == 0 ? 0 : tier == 1 ? 1 : 2;
}
} // namespace d3d11
