#pragma once
// The vendor name of a graphics adapter's PCI vendor ID (as DXGI and Direct3D 9
// report it) for the renderer description; "Unknown (ID=<hex>)" for others.
// Direct3D 9 knows only the first 16 rows (the two mobile IDs came later).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr size_t kAdapterVendorRows = 18;

inline std::string AdapterVendorName(uint32_t vendorId, size_t rows = kAdapterVendorRows)
{
    static const struct
    {
        uint32_t id;
        const char* name;
    } kVendors[kAdapterVendorRows] = {{0x0000, "REFERENCE"},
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
    for (size_t i = 0; i < rows && i < kAdapterVendorRows; ++i)
        if (kVendors[i].id == vendorId)
            return kVendors[i].name;
    char text[32];
    std::snprintf(text, sizeof(text), "Unknown (ID=%x)", vendorId);
    return text;
}
