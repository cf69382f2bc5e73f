#include "Tools/GameBuilder/ArchiveCommands.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
const uint64_t kExtractPieceSize = 1 << 20;

const char* CompressionName(int type)
{
    static const char* const kNames[] = {"stored", "LZMA", "LZ4", "LZ4HC"};
    return type >= 0 && type < kArchiveCompressionCount ? kNames[type] : "unknown";
}

// The opened reader, or null after telling err; the reader logs the cause.
ArchiveStorageReader* OpenArchive(const char* archivePath, FILE* err)
{
    if (!IsFileSystemCreated())
        CreateFileSystem();
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(archivePath, ec).string();
    ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
    const int result = reader->Open(QueltStr(absolute.c_str()));
    if (result != 0)
    {
        std::fprintf(err, "GameBuilder: '%s' can not be read as an archive (%s)\n", archivePath,
                     result == 1 ? "incomplete" : "invalid or missing");
        reader->Release();
        return nullptr;
    }
    return reader;
}
} // namespace

bool IsSafeNodePath(const char* path)
{
    if (path == nullptr || path[0] == '\0' || path[0] == '/' || path[0] == '\\')
        return false;
    if (std::strlen(path) >= 2 && path[1] == ':')
        return false;
    const char* part = path;
    for (const char* p = path;; ++p)
    {
        if (*p == '/' || *p == '\\' || *p == '\0')
        {
            if (p - part == 2 && part[0] == '.' && part[1] == '.')
                return false;
            if (*p == '\0')
                return true;
            part = p + 1;
        }
    }
}

int RunListCommand(const char* archivePath, FILE* out, FILE* err)
{
    ArchiveStorageReader* reader = OpenArchive(archivePath, err);
    if (!reader)
        return 1;
    const ArchiveStorageHeader& h = reader->GetHeader();
    std::fprintf(out, "Archive '%s'\n", archivePath);
    std::fprintf(out, "  signature: %s\n  version: %u\n  engine version: %s\n  engine revision: %s\n",
                 h.signature.c_str(), h.version, h.engineVersion.c_str(), h.engineRevision.c_str());
    std::fprintf(out, "  total size: %" PRIu64 "\n  blocks info: %u stored, %u uncompressed\n  flags: 0x%X\n", h.size,
                 h.compressedBlocksInfoSize, h.uncompressedBlocksInfoSize, h.flags);
    std::fprintf(out, "  uncompressed data: %" PRIu64 "\n", reader->GetUncompressedDataSize());
    const StorageBlockList& blocks = reader->GetBlocks();
    std::fprintf(out, "Blocks (%zu)\n", blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        std::fprintf(out, "  [%zu] uncompressed %u, stored %u, %s%s\n", i, blocks[i].uncompressedSize,
                     blocks[i].compressedSize, CompressionName(blocks[i].GetCompression()),
                     blocks[i].IsStreamed() ? ", streamed" : "");
    const ArchiveNodeList& nodes = reader->GetNodes();
    std::fprintf(out, "Nodes (%zu)\n", nodes.size());
    for (const ArchiveNode& node : nodes)
        std::fprintf(out, "  offset %" PRIu64 ", size %" PRIu64 ", flags 0x%X%s%s  %s\n", node.offset, node.size,
                     node.flags, (node.flags & kNodeFlagDirectory) ? " directory" : "",
                     (node.flags & kNodeFlagSerializedFile) ? " serialized" : "", node.path.c_str());
    reader->Release();
    return 0;
}

int RunExtractCommand(const char* archivePath, const char* folder, FILE* out, FILE* err)
{
    namespace fs = std::filesystem;
    ArchiveStorageReader* reader = OpenArchive(archivePath, err);
    if (!reader)
        return 1;
    const ArchiveNodeList& nodes = reader->GetNodes();
    // Every path is checked before anything is written.
    for (const ArchiveNode& node : nodes)
    {
        if (!IsSafeNodePath(node.path.c_str()))
        {
            std::fprintf(err, "GameBuilder: refusing node '%s' of '%s': it would be written outside '%s'\n",
                         node.path.c_str(), archivePath, folder);
            reader->Release();
            return 1;
        }
    }
    int exitCode = 0;
    std::vector<uint8_t> piece(kExtractPieceSize);
    std::error_code ec;
    for (const ArchiveNode& node : nodes)
    {
        const fs::path target = fs::path(folder) / node.path.c_str();
        if (node.flags & kNodeFlagDirectory)
        {
            fs::create_directories(target, ec);
            continue;
        }
        fs::create_directories(target.parent_path(), ec);
        FILE* f = std::fopen(target.c_str(), "wb");
        bool ok = f != nullptr;
        for (uint64_t done = 0; ok && done < node.size;)
        {
            const uint64_t want = std::min<uint64_t>(node.size - done, piece.size());
            uint64_t count = 0;
            ok = reader->ReadAt(node.offset + done, want, piece.data(), &count) && count == want &&
                 std::fwrite(piece.data(), 1, size_t(count), f) == count;
            done += count;
        }
        if (f && std::fclose(f) != 0)
            ok = false;
        if (!ok)
        {
            std::fprintf(err, "GameBuilder: cannot extract node '%s' to '%s'\n", node.path.c_str(), target.c_str());
            exitCode = 1;
            continue;
        }
        std::fprintf(out, "%s\n", target.c_str());
    }
    reader->Release();
    return exitCode;
}
