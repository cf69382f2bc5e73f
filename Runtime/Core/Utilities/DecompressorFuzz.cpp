// Feeds arbitrary bytes to the LZ4 and LZMA decompressors, whole and as an
// LZMA stream in pieces, and checks that sizes stay within what was given.
// Buffers are exactly sized so the sanitizer sees any write past their end.
// Input: mode byte, two bytes of destination size, then the compressed data.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/Compression.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
Decompressor* Get(int type)
{
    static Decompressor* const lzma = CreateDecompressor(kCompressionLZMA, kMemFile);
    static Decompressor* const lz4 = CreateDecompressor(kCompressionLZ4, kMemFile);
    return type == kCompressionLZMA ? lzma : lz4;
}

void Check(bool condition)
{
    if (!condition)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t mode = data[0];
    const size_t room = (size_t(data[1]) | size_t(data[2]) << 8) * 16;
    std::vector<uint8_t> input(data + 3, data + size);
    std::vector<uint8_t> output(room);

    if (mode % 3 != 2)
    {
        Decompressor* d = Get(mode % 3 == 0 ? kCompressionLZ4 : kCompressionLZMA);
        size_t inSize = input.size();
        size_t outSize = room;
        if (d->DecompressMemory(input.data(), inSize, output.data(), outSize))
            Check(inSize <= input.size() && outSize <= room);
        return 0;
    }

    // A stream keeps the window the properties ask for; keep it small here.
    if (input.size() >= 5)
    {
        uint32_t dictionary;
        memcpy(&dictionary, &input[1], 4);
        if (dictionary > (1u << 20))
        {
            dictionary = 1u << 20;
            memcpy(&input[1], &dictionary, 4);
        }
    }
    Decompressor* d = Get(kCompressionLZMA);
    void* state = nullptr;
    Check(d->CreateStreamState(state));
    const size_t piece = size_t(mode >> 2) + 1;
    const size_t step = size_t(mode >> 4) * 97 + 1;
    size_t position = 0, produced = 0;
    while (produced < room)
    {
        const size_t available = input.size() - position < piece ? input.size() - position : piece;
        const size_t want = room - produced < step ? room - produced : step;
        const bool final = position + available == input.size() && produced + want == room;
        size_t inSize = available;
        size_t outSize = want;
        std::vector<uint8_t> chunk(want);
        if (!d->DecompressStream(state, available ? input.data() + position : nullptr, inSize, chunk.data(), outSize,
                                 final))
            break;
        Check(inSize <= available && outSize <= want);
        memcpy(output.data() + produced, chunk.data(), outSize);
        position += inSize;
        produced += outSize;
        if (inSize == 0 && outSize == 0)
            break;
    }
    d->DestroyStreamState(state);
    return 0;
}
