// Feeds arbitrary bytes to the reader of a program chunk's declared slots:
// the walk stays inside the bytes, a refused stream leaves the slots as they
// were, and every count it gives lies within the 128 registers it accepts.
#include "Compat/D3D11/D3D11Layer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    d3d11_layer::ProgramSlots slots{7, 7, 7, 7, 7};
    if (!d3d11_layer::ReadDeclaredSlots(data, size, &slots))
    {
        if (slots.constants != 7 || slots.views != 7 || slots.uavs != 7 || slots.samplers != 7 ||
            slots.firstConstants != 7)
            __builtin_trap();
        return 0;
    }
    if (slots.constants > 128 || slots.views > 128 || slots.uavs > 128 || slots.samplers > 128)
        __builtin_trap();
    return 0;
}
