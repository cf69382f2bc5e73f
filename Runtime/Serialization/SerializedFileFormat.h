#pragma once
// The serialized file format's header and metadata block: the tables of one
// file (types with their stored type trees, objects, script types, external
// references), read and validated from bytes. Pure functions over buffers:
// any thread, no shared state. SerializedFile owns what they produce.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/PersistentManagerInterface.h"

#include <cstdint>
#include <map>
#include <vector>

class TypeTree;

enum
{
    kSerializedFileHeaderSize = 20,
    kCurrentSerializedFileVersion = 15,
};

// Results of opening a file: the persistent manager keeps them as the
// stream's load error.
enum SerializedFileReadResult
{
    kSerializedFileReadOK = 0,
    kSerializedFileReadNewer = 1,
    kSerializedFileReadInvalid = -1,
};

// One stored class. The tree is owned by whoever holds the record
// (SerializedFile deletes it); null when the file stores no type trees.
struct SerializedType
{
    QueltGUID scriptID;  // zero for non-script types
    Hash128 oldTypeHash; // compared by the bundle compatibility check
    TypeTree* typeTree = nullptr;
    int32_t equalState = -1; // -1 not compared, 0 equal to the running class, 1 differs
};

// One row of the object table; byteStart is absolute (data offset added,
// read offset not).
struct ObjectInfo
{
    int64_t localIdentifierInFile = 0;
    uint32_t byteStart = 0;
    uint32_t byteSize = 0;
    int32_t typeID = 0;
    int16_t classID = 0;
    int16_t scriptTypeIndex = -1;
    uint8_t stripped = 0;
};

// One external reference: entry i (from 0) is the file that stored
// references with file index i + 1 point to.
struct FileIdentifier
{
    QueltStr pathName;
    int32_t type = 0;
    QueltGUID guid;
};

// The 20 header bytes, always big-endian, and where they place the rest.
struct SerializedFileHeader
{
    uint32_t metadataSize = 0;
    uint32_t fileSize = 0;
    uint32_t version = 0;
    uint32_t dataOffset = 0;
    uint8_t endianness = 0; // 0 little-endian, 1 big-endian (from 9 on; older files: the parse tells)

    // Derived, relative to the start of the serialized data:
    uint64_t metadataStart = 0;    // first byte to read for the metadata (before 9: the endianness byte)
    uint64_t metadataLength = 0;   // bytes of the metadata block (without the endianness byte)
    uint64_t metadataReadSize = 0; // bytes to read from metadataStart and parse (before 9: one more)
    uint64_t dataEnd = 0;          // end of the object data
};

// Reads the header from its 20 bytes. availableSize is what the caller can
// read from readOffset on. Versions before 9 keep the endianness byte at
// the start of their trailing metadata, which the caller reads with the
// block: ParseSerializedFileMetadata takes it from there. Read
// metadataReadSize bytes at metadataStart and hand them over as the block.
// A metadata block that does not fit inside fileSize is invalid, so that
// metadataReadSize is always backed by the file.
SerializedFileReadResult ReadSerializedFileHeader(const uint8_t* bytes, uint64_t availableSize,
                                                  SerializedFileHeader& header);

// What the metadata block holds, in the file's order.
struct SerializedFileMetadata
{
    QueltStr engineVersion;
    int32_t targetPlatform = -2;
    bool hasTypeTrees = false;
    std::map<int32_t, SerializedType> types;
    // The class IDs of types in the order the file stores them, each once.
    std::vector<int32_t> typeOrder;
    dynamic_array<ObjectInfo> objects;
    dynamic_array<LocalSerializedObjectIdentifier> scriptTypes;
    std::vector<FileIdentifier> externals;

    SerializedFileMetadata() = default;
    SerializedFileMetadata(const SerializedFileMetadata&) = delete;
    SerializedFileMetadata& operator=(const SerializedFileMetadata&) = delete;
    // Deletes the type trees still owned here.
    ~SerializedFileMetadata();
};

struct SerializedFileMetadataOptions
{
    const char* pathName = "";          // for messages
    bool isBuiltinResourceFile = false; // skips the engine version check
};

// Parses the metadata block (for versions before 9, block points at the
// endianness byte and size counts it). Every count, offset and size is
// checked against the block, every tree read must pass
// TypeTree::CheckConsistency, script type indices must name a script type
// and script types an external (or the file itself); on failure false is
// returned and the output holds a partial result that the caller discards
// (its trees are deleted with it). swap is set from the header (or the
// leading byte for old versions): true for a big-endian file.
bool ParseSerializedFileMetadata(const uint8_t* block, uint64_t size, const SerializedFileHeader& header,
                                 const SerializedFileMetadataOptions& options, bool& swap, SerializedFileMetadata& out);

// The build targets this player loads.
bool IsCompatibleBuildTarget(int32_t targetPlatform);
