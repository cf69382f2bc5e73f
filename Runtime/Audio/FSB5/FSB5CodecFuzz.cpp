// Feeds arbitrary bytes to the sound-bank reader as a bank: the first byte
// picks the open mode (stream, low memory, compressed sample); every opened
// sample's format is asked for, and each is read from the start and from a
// seek into it, with a bound on the work per input.
#include "Runtime/Audio/FSB5/FSB5Codec.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
int gOpened = 0;
} // namespace

extern "C" int QueltFuzzLastInputOpened()
{
    return gOpened;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gOpened = 0;
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    uint32_t mode = 0;
    if (pick & 1)
        mode |= FSB5Codec::kModeStream;
    if (pick & 2)
        mode |= FSB5Codec::kModeLowMemory;
    if (pick & 4)
        mode |= FSB5Codec::kModeCompressedSample;
    std::vector<uint8_t> bytes(data + 1, data + size);
    AudioKit::CodecState file;
    file.fileData = bytes.data();
    file.fileSize = unsigned(bytes.size());
    FSB5Codec reader;
    if (reader.Open(file, mode, nullptr) != 0)
        return 0;
    gOpened = 1;
    std::vector<uint8_t> buffer(4096);
    for (int i = 0; i < reader.GetOpenedCount() && i < 16; ++i)
    {
        AudioKit::CodecWaveFormat format{};
        if (reader.GetWaveFormat(i, format) != 0)
            continue;
        for (unsigned start : {0u, unsigned(pick) * 97u})
        {
            if (reader.SetPosition(i, start, AudioKit::TIMEUNIT_PCM) != 0)
                continue;
            for (int block = 0; block < 64; ++block)
            {
                unsigned got = 0;
                const int result = reader.Read(buffer.data(), unsigned(buffer.size()), &got);
                if (got > buffer.size())
                    std::abort();
                if (result != 0 || got == 0)
                    break;
            }
        }
    }
    return 0;
}
