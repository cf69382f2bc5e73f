// Feeds arbitrary bytes to the output cache loader as a cache file: the
// header check, then a load in three formats.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/ProceduralMaterials/ProceduralCacheFile.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One file per input, gone when it has been read.
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/cachefuzz.XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return 0;
    size_t done = 0;
    while (done < size)
    {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put <= 0)
            break;
        done += size_t(put);
    }
    ::close(fd);
    if (done != size)
    {
        ::unlink(path.c_str());
        return 0;
    }
    CheckProceduralCacheFile(path.c_str());
    for (int format : {int(kTexFormatRGBA32), int(kTexFormatRGB24), int(kTexFormatAlpha8)})
    {
        OutputTextureBuffer buffer;
        if (LoadProceduralCacheFile(path.c_str(), format, buffer))
            QUELT_FREE(kMemSubstance, buffer.pixels);
    }
    ::unlink(path.c_str());
    return 0;
}
