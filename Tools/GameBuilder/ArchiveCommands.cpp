/*
 * Opens an archive and either prints its tables or writes its nodes under a folder, returning 0 or
 * 1. Both commands begin in OpenArchive, which hands over a reader only once its directory is
 * known. The command then owns that reader and releases it on each way out, after the last use of
 * the block and node lists it took from it by reference. Extraction goes over the nodes twice: the
 * first pass only checks paths, the second writes, so a refused path is found while the folder is
 * still untouched.
 */
#include "Tools/GameBuilder/ArchiveCommands.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tools/GameBuilder/InputFile.h"
#include "Tools/GameBuilder/OutputFolder.h"
#include "Tools/GameBuilder/PrintableText.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{
// The largest read made at once, in bytes (1 MiB), so memory use does not grow with the size of a
// node.
const uint64_t kExtractPieceSize = 1 << 20;

const char* CompressionName(int type)
{
    static const char* const kNames[] = {"stored", "LZMA", "LZ4", "LZ4HC"};
    return type >= 0 && type < kArchiveCompressionCount ? kNames[type] : "unknown";
}

std::string Printable(const QueltStr& text)
{
    // Passes the size along with the characters, so the escaping does not depend on a terminator.
    return EscapeText(text.c_str(), text.size());
}

// The directory of a legacy "QueltWeb" stream arrives with the stream's
// first bytes: read forward from 0 until it is known, it can never be, or
// the data ends.
bool ReadUntilDirectoryIsReady(ArchiveStorageReader& reader)
{
    // The bytes read here are thrown away; the reads matter only because they let the reader take
    // in its directory.
    std::vector<uint8_t> piece(kExtractPieceSize);
    const uint64_t total = reader.GetUncompressedDataSize();
    for (uint64_t at = 0; !reader.IsDirectoryReady() && !reader.HasDirectoryFailed() && at < total;)
    {
        uint64_t count = 0;
        // A read that succeeds with no bytes also ends the loop, since the position would not move
        // and the loop would never finish.
        if (!reader.ReadAt(at, piece.size(), piece.data(), &count) || count == 0)
            break;
        // Advances by what was really read, so a short read is continued from where it stopped.
        at += count;
    }
    return reader.IsDirectoryReady();
}

// The opened reader with its directory, or null after telling err; the
// reader logs the cause of a failed open.
ArchiveStorageReader* OpenArchive(const char* archivePath, FILE* err)
{
    // A device or a FIFO could block or never end; a missing file is left to
    // the reader, which reports it.
    if (CheckInputFile(archivePath) == kInputFileNotRegular)
    {
        std::fprintf(err, "GameBuilder: '%s' can not be read as an archive: it is not a regular file\n", archivePath);
        return nullptr;
    }
    // The file system has to exist before the reader opens a path; one that is already there is
    // kept.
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
    // A successful open does not yet promise a node table, so the stream is read forward here
    // before a caller may ask for nodes.
    if (!reader->IsDirectoryReady() && !ReadUntilDirectoryIsReady(*reader))
    {
        std::fprintf(err, "GameBuilder: the directory of '%s' can not be read from its stream\n", archivePath);
        reader->Release();
        return nullptr;
    }
    return reader;
}
} // namespace

// Walks the path once, treating both slashes as separators on any platform, and looks at each part
// when its end is reached.
bool IsSafeNodePath(const char* path)
{
    if (path == nullptr || path[0] == '\0' || path[0] == '/' || path[0] == '\\')
        return false;
    // Refuses any second character ':', so "D:x" fails as well as "C:/x".
    if (std::strlen(path) >= 2 && path[1] == ':')
        return false;
    const char* part = path;
    for (const char* p = path;; ++p)
    {
        if (*p == '/' || *p == '\\' || *p == '\0')
        {
            // Only a part of exactly two dots is refused: in "a/..b/c" the middle part is three
            // characters long and passes.
            if (p - part == 2 && part[0] == '.' && part[1] == '.')
                return false;
            // The end of the string is tested after the part check, so a closing ".." as in "a/.."
            // is still caught.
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
                 Printable(h.signature).c_str(), h.version, Printable(h.engineVersion).c_str(),
                 Printable(h.engineRevision).c_str());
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
                     (node.flags & kNodeFlagSerializedFile) ? " serialized" : "", Printable(node.path).c_str());
    // Released last, because the header, blocks and nodes printed above are references obtained
    // from the reader.
    reader->Release();
    return 0;
}

int RunExtractCommand(const char* archivePath, const char* folder, FILE* out, FILE* err)
{
    ArchiveStorageReader* reader = OpenArchive(archivePath, err);
    if (!reader)
        return 1;
    const ArchiveNodeList& nodes = reader->GetNodes();
    // Every path is checked before anything is written: inside the folder,
    // and one node per path.
    std::set<std::string> paths;
    for (const ArchiveNode& node : nodes)
    {
        const char* refusal = nullptr;
        // A path can pass the first test and still normalize to nothing, which would leave no name
        // to write to, so both are needed.
        if (!IsSafeNodePath(node.path.c_str()) || OutputFolder::NormalizePath(node.path.c_str()).empty())
            refusal = "it would be written outside";
        else if (!paths.insert(OutputFolder::NormalizePath(node.path.c_str())).second)
            refusal = "another node has the same path in";
        if (refusal)
        {
            std::fprintf(err, "GameBuilder: refusing node '%s' of '%s': %s '%s'\n", Printable(node.path).c_str(),
                         archivePath, refusal, folder);
            reader->Release();
            return 1;
        }
    }
    // Opened only after the path checks, so a refused archive does not get as far as the output
    // folder.
    OutputFolder output;
    std::string error;
    if (!output.Open(folder, &error))
    {
        std::fprintf(err, "GameBuilder: %s\n", error.c_str());
        reader->Release();
        return 1;
    }
    int exitCode = 0;
    std::vector<uint8_t> piece(kExtractPieceSize);
    for (const ArchiveNode& node : nodes)
    {
        const std::string path = node.path.c_str();
        bool ok;
        // A directory node becomes a folder and its offset and size are not used.
        if (node.flags & kNodeFlagDirectory)
            ok = output.CreateFolder(path, &error);
        else
            ok = output.WriteFile(
                path,
                [&](const OutputFolder::Sink& sink)
                {
                    // A node of 2.5 MiB goes out as 1, 1 and 0.5 MiB. With size 0 the loop does
                    // not run and the write still succeeds, giving an empty file.
                    for (uint64_t done = 0; done < node.size;)
                    {
                        const uint64_t want = std::min<uint64_t>(node.size - done, piece.size());
                        uint64_t count = 0;
                        // Unlike the directory read, a short read is a failure here: the node
                        // declared these bytes, and a partly filled piece must not reach the sink.
                        if (!reader->ReadAt(node.offset + done, want, piece.data(), &count) || count != want ||
                            !sink(piece.data(), size_t(count)))
                            return false;
                        done += count;
                    }
                    return true;
                },
                &error);
        if (!ok)
        {
            std::fprintf(err, "GameBuilder: cannot extract node '%s': %s\n", Printable(node.path).c_str(),
                         EscapeText(error).c_str());
            // One failed node does not stop the rest, but the exit code stays 1 even when later
            // nodes succeed.
            exitCode = 1;
            continue;
        }
        // Reached only for nodes that were written. Joining keeps the folder in front because
        // absolute node paths were refused earlier; an absolute right side would replace it.
        std::fprintf(out, "%s\n", EscapeText((std::filesystem::path(folder) / path).string()).c_str());
    }
    reader->Release();
    return exitCode;
}
