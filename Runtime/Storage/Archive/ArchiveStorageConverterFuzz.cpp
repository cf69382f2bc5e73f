// Streams arbitrary bytes into the archive converter as a download does, in
// pieces of a size the input's first byte picks, and recompresses into the
// layout its second byte picks. A bad archive must fail cleanly; one the
// converter finishes must open again as an archive whose nodes all read.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Storage/Archive/ArchiveStorageConverter.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class Listener : public ArchiveStorageConverterListener
{
public:
    Listener(std::string path, int compression) : m_Path(std::move(path)), m_Compression(compression) {}
    bool OnHeaderReady(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        return converter.StartOutput(QueltStr(m_Path.c_str()), m_Compression, 1 << 14);
    }
    bool OnDirectoryReady(ArchiveStorageConverter&, ArchiveStorageReader&) override { return true; }

private:
    std::string m_Path;
    int m_Compression;
};

std::string OutputPath()
{
    const char* folder = getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/quelt-convfuzz-XXXXXX";
    const int fd = mkstemp(&path[0]);
    if (fd < 0)
        abort();
    close(fd);
    return path;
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
    if (size < 2)
        return 0;
    static const uint64_t kPieces[] = {1, 7, 64, 1000, 4096, 65536, 1 << 20};
    const uint64_t piece = kPieces[data[0] % (sizeof(kPieces) / sizeof(kPieces[0]))];
    const int compression = data[1] % 3 == 0   ? kArchiveCompressionStored
                            : data[1] % 3 == 1 ? kArchiveCompressionLZ4
                                               : kArchiveCompressionLZMA;
    data += 2;
    size -= 2;
    const std::string path = OutputPath();
    Listener listener(path, compression);
    ArchiveStorageConverter* converter = QUELT_NEW(ArchiveStorageConverter, kMemFile)(&listener, false);
    bool failed = false;
    for (size_t at = 0; at < size && !failed; at += size_t(piece))
    {
        const uint64_t n = std::min<uint64_t>(piece, size - at);
        failed = converter->FeedData(data + at, n) < 0;
    }
    const bool finished = !failed && converter->FinishConversion(nullptr);
    QUELT_DELETE(converter, kMemFile);
    if (finished)
    {
        // What the converter wrote is an archive of its own making.
        ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
        if (reader->Open(QueltStr(path.c_str())) != 0 || !reader->IsDirectoryReady())
            abort();
        std::vector<uint8_t> buffer;
        uint64_t count = 0;
        for (const ArchiveNode& node : reader->GetNodes())
        {
            // An empty node has nothing to read: a game's node file answers
            // it without the reader, which refuses a read at the data's end
            // (where an empty last node, or any node of an archive without
            // blocks, lies).
            if (node.size == 0 || node.size > (16u << 20))
                continue;
            buffer.resize(size_t(node.size));
            if (!reader->ReadAt(node.offset, node.size, buffer.data(), &count) || count != node.size)
                abort();
        }
        reader->Release();
    }
    unlink(path.c_str());
    return 0;
}
