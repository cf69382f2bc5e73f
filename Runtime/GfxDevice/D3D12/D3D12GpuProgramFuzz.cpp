// Feeds arbitrary bytes to the Direct3D 12 program reader as a shader's
// blob: the first byte picks the program type (its low seven bits, 12 to 23,
// two outside the range) and with its top bit whether the caller gives the
// length or leaves it to the container (only where the container's own size
// lies inside the input: a caller that gives no length vouches for that);
// the rest is the blob. A program kept with code holds a container that the
// container check takes, no longer than the blob.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/D3D12/D3D12GpuProgram.h"
#include "Runtime/GfxDevice/DXBCContainer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeMainThreadMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int type = 12 + (data[0] & 0x7F) % 12;
    const bool lengthGiven = (data[0] & 0x80) != 0;
    const std::vector<uint8_t> blob(data + 1, data + size);
    size_t length = blob.size();
    if (!lengthGiven)
    {
        // The container's header must be there to be read, and its size
        // must lie inside the blob.
        if (blob.size() < 5 + kDXBCHeaderSize || ReadDXBCWord(blob.data() + 5) != kDXBCMagic ||
            ReadDXBCWord(blob.data() + 5 + 24) > blob.size() - 5)
            return 0;
        length = 0;
    }
    D3D12GpuProgram* program = CreateD3D12GpuProgram(type, blob.empty() ? nullptr : blob.data(), length, 3);
    if ((type < 13 || type > 22) != (program == nullptr))
        std::abort();
    if (program == nullptr)
        return 0;
    if (program->HasCode())
    {
        const D3D12ProgramCode* code = program->Code();
        if (code->length + 5 > blob.size() ||
            DXBCProgramContainerError(static_cast<const uint8_t*>(code->code), code->length) != nullptr)
            std::abort();
    }
    QUELT_DELETE(program, kMemGfxDevice);
    return 0;
}
