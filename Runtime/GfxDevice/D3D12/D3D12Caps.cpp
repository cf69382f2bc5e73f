#include "Runtime/GfxDevice/D3D12/D3D12Caps.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12Runtime.h"

#include <cstdio>
#include <cstring>

int D3D12FeatureLevelIndex(uint32_t level)
{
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
    char text[64];
    std::snprintf(text, sizeof(text), "Direct3D 12 [level %i.%i]", int((level >> 12) & 0xF), int((level >> 8) & 0xF));
    return text;
}

std::string D3D12VendorName(uint32_t vendor)
{
    static const struct
    {
        uint32_t id;
        const char* name;
    } kVendors[] = {{0x0000, "REFERENCE"},
                    {0x3D3D, "3dLabs"},
                    {0x102B, "Matrox"},
                    {0x5333, "S3"},
                    {0x1039, "SIS"},
                    {0x18CA, "XGI"},
                    {0x8086, "Intel"},
                    {0x1002, "ATI"},
                    {0x10DE, "NVIDIA"},
                    {0x1023, "Trident"},
                    {0x104A, "Imagination Technologies"},
                    {0x1106, "VIA/S3"},
                    {0x121A, "3dfx"},
                    {0x1AB8, "Parallels"},
                    {0x1414, "Microsoft"},
                    {0x15AD, "VMWare"},
                    {0x4D4F4351, "Qualcomm"},
                    {0x4144564E, "NVIDIA"}};
    for (const auto& entry : kVendors)
        if (entry.id == vendor)
            return entry.name;
    char text[32];
    std::snprintf(text, sizeof(text), "Unknown (ID=%x)", vendor);
    return text;
}

float D3D12VideoMemoryMB(uint64_t dedicatedVideo, uint64_t dedicatedSystem, uint64_t sharedSystem)
{
    uint64_t mb = dedicatedVideo / (1024 * 1024);
    if (mb != 0 && mb < 512)
        mb += sharedSystem / 2097152;
    else if (mb == 0)
        mb = dedicatedSystem != 0 ? dedicatedSystem / (1024 * 1024) : sharedSystem / (1024 * 1024);
    return float(mb);
}

bool PrintD3D12AdapterSummary()
{
    IDXGIAdapter3* adapter = GetD3D12Adapter();
    ID3D12Device* device = GetD3D12Device();
    if (adapter == nullptr || device == nullptr)
        return false;
    DXGI_ADAPTER_DESC1 desc;
    std::memset(&desc, 0, sizeof(desc));
    adapter->GetDesc1(&desc);
    // The description is UTF-16 (or wider) code points; ASCII is what
    // adapters name themselves, anything else prints as "?".
    std::string renderer;
    for (size_t i = 0; i < 128 && desc.Description[i] != 0 && renderer.size() < 1024; ++i)
        renderer += desc.Description[i] < 0x80 ? char(desc.Description[i]) : '?';

    D3D12_FEATURE_DATA_ARCHITECTURE architecture;
    std::memset(&architecture, 0, sizeof(architecture));
    device->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE, &architecture, sizeof(architecture));
    DXGI_QUERY_VIDEO_MEMORY_INFO local;
    std::memset(&local, 0, sizeof(local));
    adapter->QueryVideoMemoryInfo(0, 0, &local);

    printf_console("Direct3D:\n");
    printf_console("    Version:         %s\n", D3D12VersionText(GetD3D12FeatureLevel()).c_str());
    printf_console("    Renderer:        %s (ID=0x%x)\n", renderer.c_str(), desc.DeviceId);
    printf_console("    Vendor:          %s\n", D3D12VendorName(desc.VendorId).c_str());
    printf_console(
        "    VRAM:            %i MB\n",
        int(D3D12VideoMemoryMB(desc.DedicatedVideoMemory, desc.DedicatedSystemMemory, desc.SharedSystemMemory)));
    printf_console("    App VRAM Budget: %i MB\n", int(local.Budget >> 20));
    if (architecture.TileBasedRenderer)
        printf_console("    Tile Based Renderer\n");
    if (architecture.UMA)
        printf_console("    Unified Memory Architecture\n");
    if (architecture.CacheCoherentUMA)
        printf_console("    Cache Coherent UMA\n");
    return true;
}

namespace
{
bool OverLimit(int used, int limit, const char* format)
{
    if (used <= limit)
        return false;
    char message[160];
    std::snprintf(message, sizeof(message), format, used);
    DebugStringToFile(message, 0, __FILE__, __LINE__, kLogModeError);
    return true;
}
} // namespace

bool CheckD3D12ResourceBindingLimits(const D3D12ProgramResourceCounts& counts, uint32_t tier)
{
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
