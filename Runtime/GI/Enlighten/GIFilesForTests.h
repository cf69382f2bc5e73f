#pragma once
// Writes the GI data files of a system or probe set into a folder, for
// tests. Test code only.

#include "Compat/Enlighten/EnlightenDataWriter.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/GI/Enlighten/GIFiles.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace GIFilesForTests
{
inline Hash128 MakeHash(uint8_t seed)
{
    Hash128 hash;
    for (int i = 0; i < 15; ++i)
        hash.bytes[i] = uint8_t(seed * 16 + i);
    // Seeds 16 apart share the other bytes.
    hash.bytes[15] = seed;
    return hash;
}

inline EnlightenData::Guid ToGuid(const Hash128& hash)
{
    EnlightenData::Guid guid;
    for (int i = 0; i < 16; ++i)
        guid.bytes[i] = hash.bytes[i];
    return guid;
}

inline std::string FilePath(const std::string& folder, const Hash128& hash, const char* extension)
{
    return folder + "/" + GetGIFileName(hash, extension).c_str();
}

inline void WriteFile(const std::string& folder, const Hash128& hash, const char* extension,
                      const std::vector<uint8_t>& bytes)
{
    const std::string path = FilePath(folder, hash, extension);
    ::mkdir(folder.c_str(), 0755);
    ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

struct SystemFiles
{
    int width = 2;
    int height = 2;
    float radiance = 1.0f;
    bool directionality = true;
    // The input workspace's points and the records (position and normal)
    // of the first of them.
    int points = 4;
    std::vector<float> pointRecords;
};

// Every texel of the system has the same radiance in r, g and b.
inline void WriteSystem(const std::string& folder, const Hash128& dataHash, const Hash128& guid,
                        const SystemFiles& files = SystemFiles())
{
    const std::vector<float> radiance(size_t(files.width * files.height * 3), files.radiance);
    WriteFile(folder, dataHash, "iws.sse", EnlightenData::InputWorkspace(files.points, files.pointRecords));
    WriteFile(folder, dataHash, "vis", EnlightenData::Visibility({1, 2, 3, 4}));
    WriteFile(folder, dataHash, "rsc.sse",
              EnlightenData::SystemCore(ToGuid(guid), files.width, files.height, radiance));
    WriteFile(folder, dataHash, "caw", EnlightenData::MaterialData(ToGuid(guid)));
    if (files.directionality)
        WriteFile(folder, dataHash, "rgb",
                  EnlightenData::Directionality(files.width, files.height,
                                                std::vector<uint8_t>(size_t(files.width * files.height * 4), 9)));
    // One chart over the image the albedo is drawn and dilated in: twice
    // the albedo's size, the albedo half the system's.
    const int imageWidth = (files.width / 2 > 0 ? files.width / 2 : 1) * 2;
    const int imageHeight = (files.height / 2 > 0 ? files.height / 2 : 1) * 2;
    WriteFile(
        folder, dataHash, "ecm",
        EnlightenData::ChartMap(imageWidth, imageHeight, std::vector<int32_t>(size_t(imageWidth * imageHeight), 0)));
}

inline void WriteProbeSet(const std::string& folder, const Hash128& dataHash, const Hash128& guid,
                          const std::vector<float>& coefficients)
{
    const int count = int(coefficients.size() / 12);
    WriteFile(folder, dataHash, "rpc.sse", EnlightenData::ProbeSetCore(ToGuid(guid), count, coefficients));
    WriteFile(folder, dataHash, "pos", EnlightenData::ProbePositions(std::vector<float>(size_t(count * 4), 0.5f)));
}
} // namespace GIFilesForTests
