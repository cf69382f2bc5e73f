// Feeds arbitrary bytes to the measure of program code, as a vertex and as
// a pixel program: what is taken lies inside the bytes, a token stream is
// whole tokens ending in the end token, a container is as long as its
// header says.
#include "Compat/D3D9/D3D9ShaderCode.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
bool gTaken = false;
} // namespace

// Whether the last input was taken as a program of either stage (the
// corpus runner checks its seeds by it).
extern "C" int QueltFuzzLastInputOpened()
{
    return gTaken ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gTaken = false;
    // A copy of its own size, so that any read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    for (bool vertex : {true, false})
    {
        size_t taken = 0;
        bool dxbc = false;
        std::string error;
        if (!MeasureD3D9ProgramCode(bytes.empty() ? nullptr : bytes.data(), bytes.size(), vertex, &taken, &dxbc,
                                    &error))
        {
            if (error.empty())
                __builtin_trap();
            continue;
        }
        if (taken > size || taken < 4)
            __builtin_trap();
        gTaken = true;
        uint32_t word;
        if (dxbc)
        {
            std::memcpy(&word, bytes.data() + 24, 4);
            if (word != taken)
                __builtin_trap();
        }
        else
        {
            std::memcpy(&word, bytes.data() + taken - 4, 4);
            if (taken % 4 != 0 || word != 0x0000FFFFu)
                __builtin_trap();
        }
    }
    return 0;
}
