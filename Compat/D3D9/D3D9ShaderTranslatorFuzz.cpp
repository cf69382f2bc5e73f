// Feeds arbitrary words to the Direct3D 9 program translation: a refused
// stream says why and leaves no container, and is never refused by the
// assembler of the text it was translated to ("translated(...)"); an
// accepted one is a whole DXBC container whose size word is its size.
#include "Compat/D3D9/D3D9ShaderTranslator.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> tokens(size / 4);
    if (!tokens.empty())
        std::memcpy(tokens.data(), data, tokens.size() * 4);
    std::vector<uint8_t> dxbc;
    std::string error;
    if (!D3D9TranslateShaderModel3(tokens.data(), tokens.size(), dxbc, error))
    {
        if (error.empty() || !dxbc.empty() || error.compare(0, 10, "translated") == 0)
            __builtin_trap();
        return 0;
    }
    uint32_t total = 0;
    if (dxbc.size() < 32 || std::memcmp(dxbc.data(), "DXBC", 4) != 0)
        __builtin_trap();
    std::memcpy(&total, dxbc.data() + 24, 4);
    if (total != dxbc.size())
        __builtin_trap();
    return 0;
}
