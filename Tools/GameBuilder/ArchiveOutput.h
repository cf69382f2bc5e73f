#pragma once
// Archive output of the game builder: the optional packed data file
// "data.quelt3d" holding a data folder's files, and bundle files whose nodes
// are the builder's serialized files. Both are "QueltFS" archives written
// with ArchiveStorageCreator. Main thread; creates the file system when it
// does not exist yet.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Storage/Archive/ArchiveStorageHeader.h"

#include <cstdint>
#include <string>
#include <vector>

class GameBuilder;

constexpr const char* kDataArchiveFileName = "data.quelt3d";

struct ArchiveOutputOptions
{
    int compression = kArchiveCompressionLZ4; // of the data chunks; 0 stores them
    uint32_t chunkSize = 131072;
    bool tablesAfterHeader = true;
    bool legacyWebSignature = false;
};

// One node: the bytes of sourcePath on disk stored under nodePath.
struct ArchiveInputFile
{
    std::string nodePath;
    std::string sourcePath;
    uint32_t flags = 0;
};

// Writes the files, in order, as the nodes of one archive.
bool WriteArchiveFromFiles(const char* archivePath, const std::vector<ArchiveInputFile>& files,
                           const ArchiveOutputOptions& options, QueltStr* error = nullptr);

// Packs every regular file under the data folder (recursively, sorted by
// path, "data.quelt3d" itself left out) into "data.quelt3d" in that folder,
// each under its path relative to the folder; the builder's serialized files
// are marked kNodeFlagSerializedFile. With removePackedFiles the packed
// files are deleted afterwards, so that the player reads them from the
// archive only.
bool WriteDataArchive(const GameBuilder& builder, const char* dataFolder, bool removePackedFiles,
                      const ArchiveOutputOptions& options = {}, QueltStr* error = nullptr);

// Writes the builder's named serialized files into one bundle archive, each
// a node under its file name with kNodeFlagSerializedFile.
bool WriteBundle(GameBuilder& builder, const std::vector<QueltStr>& fileNames, const char* bundlePath,
                 const ArchiveOutputOptions& options = {}, QueltStr* error = nullptr);
