/*
 * Packs files from disk into archives. WriteDataArchive lists a data folder, and WriteBundle has
 * the builder write its files into a temporary folder; both turn the result into ArchiveInputFile
 * entries for WriteArchiveFromFiles. That function streams the files' bytes into a single chunked
 * block and records a node with offset and size for each. It drives the archive creator in a fixed
 * order: Create, BeginChunkedBlock, then data and node for each file in turn, then Finalize.
 */
#include "Tools/GameBuilder/ArchiveOutput.h"

#include "Runtime/Storage/Archive/ArchiveStorageCreator.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace
{
const size_t kReadPieceSize = 1 << 20;

void SetError(QueltStr* error, const std::string& text)
{
    if (error)
        *error = text.c_str();
}

// Appends the file's bytes to the current block; size is what was added.
bool AddFileData(ArchiveStorageCreator& creator, const std::string& path, std::vector<uint8_t>& piece, uint64_t& size)
{
    // The buffer must not be empty: fread would then return 0 at once and the file would pass for
    // an empty one.
    size = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = true;
    for (;;)
    {
        const size_t n = std::fread(piece.data(), 1, piece.size(), f);
        // A zero read means either the end of the file or a read error; the ferror check after the
        // loop tells them apart.
        if (n == 0)
            break;
        if (!creator.AddData(piece.data(), n))
        {
            ok = false;
            break;
        }
        size += n;
    }
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok;
}
} // namespace

bool WriteArchiveFromFiles(const char* archivePath, const std::vector<ArchiveInputFile>& files,
                           const ArchiveOutputOptions& options, QueltStr* error)
{
    if (!IsFileSystemCreated())
        CreateFileSystem();
    // The creator resolves relative paths against the file system's current
    // directory, which the builder never sets.
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(archivePath, ec).string();
    ArchiveStorageCreator creator;
    if (!creator.Create(absolute.c_str(), options.tablesAfterHeader, options.legacyWebSignature))
    {
        SetError(error, "cannot create archive '" + absolute + "'");
        return false;
    }
    if (!creator.BeginChunkedBlock(options.compression, ArchiveStorageCreator::kDefaultCompressionLevel,
                                   options.chunkSize))
    {
        SetError(error, "compression type " + std::to_string(options.compression) + " can not be written");
        return false;
    }
    std::vector<uint8_t> piece(kReadPieceSize);
    // Counts source bytes, not compressed ones. Files of 10, 0 and 5 bytes become nodes at offsets
    // 0, 10 and 10, and a fourth would start at 15.
    uint64_t offset = 0;
    for (const ArchiveInputFile& file : files)
    {
        uint64_t size = 0;
        if (!AddFileData(creator, file.sourcePath, piece, size))
        {
            SetError(error, "cannot pack '" + file.sourcePath + "' into '" + absolute + "'");
            return false;
        }
        // The node comes after its bytes because the size is known only once the file has been
        // read to its end.
        if (!creator.AddNode(file.nodePath.c_str(), file.flags, offset, size))
        {
            SetError(error, "cannot add node '" + file.nodePath + "' to '" + absolute + "'");
            return false;
        }
        offset += size;
    }
    if (!creator.Finalize(nullptr))
    {
        SetError(error, "cannot finish archive '" + absolute + "'");
        return false;
    }
    return true;
}

bool WriteDataArchive(const GameBuilder& builder, const char* dataFolder, bool removePackedFiles,
                      const ArchiveOutputOptions& options, QueltStr* error)
{
    namespace fs = std::filesystem;
    std::set<std::string> serialized;
    for (const QueltStr& name : builder.GetFileNames())
        serialized.insert(name.c_str());

    std::error_code ec;
    const fs::path root(dataFolder);
    std::vector<ArchiveInputFile> files;
    // The error_code overloads keep the walk from throwing. A folder that can't be opened or a
    // failed step ends the loop with ec set, which the check after it reports.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    {
        // is_regular_file follows links, so a link to a file would pass it; the second test keeps
        // links out.
        if (!it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        const std::string relative = it->path().lexically_relative(root).generic_string();
        // Only the archive at the top of the folder is skipped. A file of that name in a subfolder
        // has a longer relative path and is packed.
        if (relative == kDataArchiveFileName)
            continue;
        ArchiveInputFile file;
        file.nodePath = relative;
        file.sourcePath = it->path().string();
        file.flags = serialized.count(relative) ? kNodeFlagSerializedFile : 0;
        files.push_back(file);
    }
    if (ec)
    {
        SetError(error, "cannot list '" + root.string() + "': " + ec.message());
        return false;
    }
    // Directory iteration has no defined order; sorting makes the node order depend on the paths
    // alone.
    std::sort(files.begin(), files.end(),
              [](const ArchiveInputFile& a, const ArchiveInputFile& b) { return a.nodePath < b.nodePath; });
    const std::string archivePath = (root / kDataArchiveFileName).string();
    if (!WriteArchiveFromFiles(archivePath.c_str(), files, options, error))
        return false;
    // Deleting waits until the archive has been finalized, so a failure above leaves the sources
    // in place. Emptied subfolders stay.
    if (removePackedFiles)
        for (const ArchiveInputFile& file : files)
            fs::remove(file.sourcePath, ec);
    return true;
}

bool WriteBundle(GameBuilder& builder, const std::vector<QueltStr>& fileNames, const char* bundlePath,
                 const ArchiveOutputOptions& options, QueltStr* error)
{
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/quelt-bundle-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why the pattern is a writable array.
    if (!mkdtemp(pattern))
    {
        SetError(error, "cannot make a temporary folder");
        return false;
    }
    const fs::path staging(pattern);
    std::vector<ArchiveInputFile> files;
    bool ok = true;
    for (const QueltStr& name : fileNames)
    {
        if (!builder.WriteFile(name.c_str(), staging.c_str(), error))
        {
            // Leaves the loop instead of returning, so that the temporary folder is still removed
            // below.
            ok = false;
            break;
        }
        ArchiveInputFile file;
        file.nodePath = name.c_str();
        file.sourcePath = (staging / name.c_str()).string();
        file.flags = kNodeFlagSerializedFile;
        files.push_back(file);
    }
    ok = ok && WriteArchiveFromFiles(bundlePath, files, options, error);
    std::error_code ec;
    // The staged copies are needed only until the archive is written, so they go on success and
    // failure alike.
    fs::remove_all(staging, ec);
    return ok;
}
