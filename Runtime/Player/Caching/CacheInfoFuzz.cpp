// Reads arbitrary bytes as the "__info" file of a cache entry and of a cache
// folder, as a player finds them in a cache others may have written. A file
// that does not read must be refused cleanly; the names an entry's file
// lists must be lines of the input, and an entry written back from what was
// read must read back the same.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Player/Caching/Cache.h"
#include "Runtime/Player/Caching/CacheOutput.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
void WriteWhole(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeMainThreadMemory();
    ExecuteStaticInitCallbacks();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/quelt-cachefuzz-XXXXXX";
    if (mkdtemp(&folder[0]) == nullptr)
        abort();
    const std::string info = folder + "/__info";
    WriteWhole(info, data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);

    int64_t expiration = 0;
    ReadCacheInfo(QueltStr(folder.c_str()), expiration);

    int64_t lastUsed = 0;
    QueltStrArray files;
    const bool read = ReadEntryInfo(QueltStr(folder.c_str()), &lastUsed, &files);
    for (const QueltStr& name : files)
    {
        const std::string line(name.c_str(), name.size());
        if (line.empty() || line.find('\n') != std::string::npos || text.find(line) == std::string::npos)
            abort();
    }
    IsCompleteCacheEntry(QueltStr(folder.c_str()));
    if (read && !files.empty())
    {
        if (WriteEntryInfo(QueltStr(folder.c_str()), files, lastUsed) == 0)
            abort();
        int64_t again = 0;
        QueltStrArray reread;
        if (!ReadEntryInfo(QueltStr(folder.c_str()), &again, &reread) || again != lastUsed || reread != files)
            abort();
    }
    unlink(info.c_str());
    if (rmdir(folder.c_str()) != 0)
        abort();
    return 0;
}
