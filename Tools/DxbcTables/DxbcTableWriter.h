#pragma once
// What the generators of the Direct3D back-ends' program tables share: the
// builder's DXBC assembler run on a text, and the bytes written as a C++
// array. Build time only.

#include "Tools/DxbcAssembler/DxbcAssembler.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The text assembled into `bytes` after the prefix; false, with the
// assembler's message on stderr, when it does not assemble.
inline bool AssembleDxbcForTable(const std::string& name, const std::string& text, std::vector<uint8_t> prefix,
                                 std::vector<uint8_t>* bytes)
{
    std::vector<uint8_t> container;
    std::string error;
    if (!AssembleDxbc(name, text, &container, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    prefix.insert(prefix.end(), container.begin(), container.end());
    *bytes = std::move(prefix);
    return true;
}

// The bytes as the definition of `const uint8_t <name>[]`, sixteen a line.
inline std::string DxbcTableArray(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string text = "const uint8_t " + name + "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        char hex[8];
        std::snprintf(hex, sizeof(hex), "0x%02x,", bytes[i]);
        text += (i % 16 == 0 ? "\n    " : " ");
        text += hex;
    }
    return text + "\n};\n";
}

// The text written to the path; false, with a message on stderr, when it
// cannot be.
inline bool WriteDxbcTable(const char* path, const std::string& text)
{
    FILE* out = std::fopen(path, "wb");
    const bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out == nullptr || std::fclose(out) != 0 || !written)
    {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    return true;
}
