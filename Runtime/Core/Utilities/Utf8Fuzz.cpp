// Feeds arbitrary bytes to the UTF-8 decoder and checks its promises: at most
// one unit per byte, no output on illegal input, and a clean round trip of
// what it accepted.
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<char16_t> units(size + 1, 0x5a5a);
    size_t count = 0;
    const bool ok = ConvertUTF8ToUTF16Buffer(text, size, units.data(), &count);
    if (count > size || units[size] != 0x5a5a || (!ok && count != 0))
        abort();
    if (ok)
    {
        std::vector<char> bytes(4 * count + 1);
        size_t byteCount = 0;
        ConvertUTF16ToUTF8Buffer(units.data(), count, bytes.data(), &byteCount);
        std::vector<char16_t> again(byteCount + 1);
        size_t againCount = 0;
        if (!ConvertUTF8ToUTF16Buffer(bytes.data(), byteCount, again.data(), &againCount) || againCount != count)
            abort();
        for (size_t i = 0; i < count; ++i)
            if (again[i] != units[i])
                abort();
    }
    return 0;
}
