// Feeds arbitrary bytes to the DXBC container reader and to the level-9
// patch of the Direct3D 11 programs: a container that is refused has no
// chunk; every chunk found lies inside the bytes; a patched container keeps
// its size and carries a valid checksum; a refused patch writes nothing.
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ShaderPrograms.h"
#include "Runtime/GfxDevice/DXBCContainer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    const bool refused = DXBCContainerError(bytes.data(), bytes.size()) != nullptr;
    for (uint32_t tag : {DXBCTag('I', 'S', 'G', 'N'), DXBCTag('S', 'H', 'E', 'X'), DXBCTag('A', 'o', 'n', '9')})
    {
        const DXBCChunkHeader* chunk = FindDXBCChunk(bytes.data(), bytes.size(), tag);
        if (chunk == nullptr)
            continue;
        if (refused)
            __builtin_trap();
        const size_t at = size_t(reinterpret_cast<const uint8_t*>(chunk) - bytes.data());
        if (at + kDXBCChunkHeaderSize + DXBCChunkSize(chunk) > bytes.size())
            __builtin_trap();
    }
    const std::vector<uint8_t> before = bytes;
    switch (PatchLevel9ShaderForAdreno(bytes.data(), bytes.size()))
    {
    case kD3D11Level9Patched:
        if (!DXBCChecksumMatches(bytes.data(), bytes.size()))
            __builtin_trap();
        break;
    default:
        if (bytes != before)
            __builtin_trap();
        break;
    }
    return 0;
}
