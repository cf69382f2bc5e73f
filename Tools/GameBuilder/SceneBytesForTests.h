#pragma once
// Edits of a serialized file as the builder writes it (little-endian, type
// table after the engine version), for tests that load files no writer
// makes. Test code only.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline void PutInt32At(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(value));
}

// Where the first stored class ID of the type table lies: after the engine
// version, the target platform, the type-tree flag and the type count; npos
// when the version is not there.
inline size_t FindFirstTypeClassID(const std::vector<uint8_t>& bytes)
{
    static const char kVersion[] = "5.3.1p2";
    for (size_t at = 0; at + sizeof(kVersion) <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, kVersion, sizeof(kVersion)) == 0)
            return at + sizeof(kVersion) + 4 + 1 + 4;
    return std::string::npos;
}
