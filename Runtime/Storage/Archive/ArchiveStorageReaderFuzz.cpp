// Opens arbitrary bytes as an archive (written to a temporary file) and reads
// every node whole and some ranges; a bad archive must fail cleanly.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
bool gLastInputOpened = false;

// A fresh file in the temporary folder for each input, removed after it.
std::string MakeInputFile(const uint8_t* data, size_t size)
{
    const char* folder = getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/quelt-archfuzz-XXXXXX";
    const int fd = mkstemp(&path[0]);
    if (fd < 0)
        abort();
    for (size_t done = 0; done < size;)
    {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            abort();
        done += size_t(n);
    }
    close(fd);
    return path;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // As the player's start-up: main thread memory, the start-up registry.
    InitializeMainThreadMemory();
    ExecuteStaticInitCallbacks();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    return 0;
}

// For the regression runner: whether the last input opened as an archive.
extern "C" int QueltFuzzLastInputOpened()
{
    return gLastInputOpened ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = MakeInputFile(data, size);
    ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
    gLastInputOpened = reader->Open(QueltStr(path.c_str())) == 0;
    if (gLastInputOpened)
    {
        std::vector<uint8_t> buffer;
        uint64_t count = 0;
        const uint64_t total = reader->GetUncompressedDataSize();
        // A streamed block decodes forward from its start, so a read far into
        // a huge claimed size is slow, not wrong: stay within the first 16 MiB.
        const uint64_t span = total < (16u << 20) ? total : (16u << 20);
        // The first bytes in order (they feed a legacy stream's directory).
        buffer.resize(4096);
        for (uint64_t at = 0; at < total && at < (1 << 20); at += 4096)
            if (!reader->ReadAt(at, 4096, buffer.data(), &count) || count == 0)
                break;
        if (reader->IsDirectoryReady())
            for (const ArchiveNode& node : reader->GetNodes())
            {
                if (node.offset > span || node.size > span - node.offset)
                    continue;
                buffer.resize(size_t(node.size));
                reader->ReadAt(node.offset, node.size, buffer.data(), &count);
            }
        buffer.resize(1024);
        for (uint64_t i = 1; i <= 8 && span > 0; ++i)
            reader->ReadAt(span * i / 9, 1024, buffer.data(), &count);
    }
    reader->Release();
    unlink(path.c_str());
    return 0;
}
