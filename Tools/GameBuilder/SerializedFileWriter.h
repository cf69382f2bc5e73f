#pragma once
// Writes one serialized file: the objects given to it, each stored with the
// engine's own streamed transfer, their classes' type trees, and the
// external references that their stored references need. Every format
// version the player reads (2 to 15 except 1), either byte order, with or
// without type trees. One writer serves one file on one thread (the main
// thread: it installs its own persistent manager while objects are written).

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Serialization/SerializedFileFormat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Object;
class TypeTree;

struct SerializedFileWriteOptions
{
    uint32_t version = kCurrentSerializedFileVersion;
    bool bigEndian = false;
    bool typeTrees = true;
    const char* engineVersion = kQueltEngineVersion;
    int32_t targetPlatform = 19; // a build target this player loads
};

// Where the object of an instance ID is stored: its file's path name (as the
// player looks it up) and local identifier. False for an object that no
// file holds; a reference to it is stored as null.
typedef std::function<bool(int instanceID, QueltStr& pathName, int64_t& localIdentifier)>
    SerializedFileReferenceResolver;

class SerializedFileWriter
{
public:
    // pathName: this file's own path name, so that references into it are
    // stored with file index 0.
    SerializedFileWriter(const char* pathName, const SerializedFileWriteOptions& options = {});

    // Identifiers must be unique; the table is written in ascending order.
    void AddObject(int64_t localIdentifier, Object& object);
    // An object stored exactly as given: class ID, type tree and little-endian
    // bytes, for layouts that no running class writes any more (old versions).
    // The first object of a class gives the class's type record.
    void AddStoredObject(int64_t localIdentifier, int32_t classID, const TypeTree& typeTree,
                         const std::vector<uint8_t>& bytes);
    void SetReferenceResolver(SerializedFileReferenceResolver resolver) { m_Resolver = std::move(resolver); }

    // Transfers the objects and lays the file out in out. False (with the
    // reason) for an unsupported version or identifier clash.
    bool WriteToBuffer(dynamic_array<uint8_t>& out, QueltStr* error = nullptr);
    bool WriteToFile(const char* filePath, QueltStr* error = nullptr);

    // Filled by the last write: external n (from 1) is entry n - 1.
    const std::vector<FileIdentifier>& GetExternals() const { return m_Externals; }
    const SerializedFileWriteOptions& GetOptions() const { return m_Options; }

    // The file index (0 itself, n external n) under which a reference to an
    // object of pathName is stored; adds the external on first use.
    int32_t FileIndexForPath(const QueltStr& pathName);
    // For the writing pass: instance ID to what is stored.
    void ResolveReference(int instanceID, LocalSerializedObjectIdentifier& out);

private:
    struct StoredObject;
    struct Entry
    {
        int64_t localIdentifier;
        Object* object;
        std::shared_ptr<const StoredObject> stored; // set instead of object
        int32_t StoredClassID() const;
    };

    QueltStr m_PathName;
    SerializedFileWriteOptions m_Options;
    SerializedFileReferenceResolver m_Resolver;
    std::vector<Entry> m_Entries;
    std::vector<FileIdentifier> m_Externals;
};

// True for the versions the writer produces.
bool IsWritableSerializedFileVersion(uint32_t version);
