/*
 * Lays out a serialized file in memory and then writes it to disk. WriteToBuffer sorts and checks
 * the entries, turns each into bytes, and only then builds the metadata and joins the parts. That
 * order is needed because transferring an object calls back through WriterPersistentManager into
 * ResolveReference, which grows m_Externals, and the metadata lists those externals along with the
 * object sizes. The format version decides which fields exist and whether the metadata stands
 * before the data (from 9) or after it.
 */
#include "Tools/GameBuilder/SerializedFileWriter.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Serialization/Transfer/CachedWriter.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace
{
// Appends integers in the file's byte order (the header is always big-endian).
class ByteSink
{
public:
    ByteSink(dynamic_array<uint8_t>& bytes, bool bigEndian) : m_Bytes(bytes), m_BigEndian(bigEndian) {}

    void U8(uint8_t v) { m_Bytes.push_back(v); }
    void U16(uint16_t v) { Integer(v, 2); }
    void U32(uint32_t v) { Integer(v, 4); }
    void U64(uint64_t v) { Integer(v, 8); }
    void Zeros(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            m_Bytes.push_back(0);
    }
    void Bytes(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            m_Bytes.push_back(p[i]);
    }
    // The terminating zero is stored too, so an empty string takes one byte.
    void String(const char* text) { Bytes(text, std::strlen(text) + 1); }
    // Pads to a multiple of `alignment` counted from `base`.
    void AlignFrom(size_t base, size_t alignment)
    {
        // With base 0, alignment 4 and 10 bytes present, two zeros bring the size to 12; a size
        // that is already a multiple gets none.
        while ((m_Bytes.size() - base) % alignment != 0)
            m_Bytes.push_back(0);
    }
    size_t Size() const { return m_Bytes.size(); }

private:
    void Integer(uint64_t v, int size)
    {
        for (int i = 0; i < size; ++i)
        {
            // For 0x1234 on two bytes, big-endian shifts by 8 and then 0 and gives 12 34;
            // little-endian shifts by 0 and then 8 and gives 34 12.
            const int shift = m_BigEndian ? (size - 1 - i) * 8 : i * 8;
            m_Bytes.push_back(uint8_t(v >> shift));
        }
    }

    dynamic_array<uint8_t>& m_Bytes;
    bool m_BigEndian;
};

// Goes word by word rather than as 16 raw bytes, so that each word follows the sink's byte order.
void WriteGUIDWords(ByteSink& sink, const uint32_t words[4])
{
    for (int i = 0; i < 4; ++i)
        sink.U32(words[i]);
}

// Stored references resolve through the writer while it transfers objects;
// everything else answers as when no files are known.
class WriterPersistentManager : public NullPersistentManager
{
public:
    explicit WriterPersistentManager(SerializedFileWriter& writer) : m_Writer(writer) {}
    void InstanceIDToLocalIdentifier(int instanceID, LocalSerializedObjectIdentifier& out) override
    {
        m_Writer.ResolveReference(instanceID, out);
    }

private:
    SerializedFileWriter& m_Writer;
};

// Installs a manager for its own lifetime and puts the previous one back on every way out,
// including the early return when an object fails. The given manager must outlive it, so it is
// declared after the manager.
class ScopedPersistentManager
{
public:
    explicit ScopedPersistentManager(IPersistentManager& manager) : m_Previous(GetPersistentManager())
    {
        SetPersistentManager(&manager);
    }
    ~ScopedPersistentManager() { SetPersistentManager(&m_Previous); }

private:
    IPersistentManager& m_Previous;
};

// Runs the object's own transfer into bytes. The swap is a template argument because it selects
// the stream type; the caller sets kSwapEndianess in flags to match.
template <bool kSwap> bool TransferObjectBytes(Object& object, dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    MemoryCacheWriter memoryCache(bytes);
    StreamedBinaryWrite<kSwap> stream;
    CachedWriter& cache = stream.Init(flags, BuildTargetSelection::NoTarget());
    cache.StartWriting(memoryCache);
    object.VirtualRedirectTransfer(stream);
    const uint64_t written = cache.GetPosition();
    // The size is compared after FinishWriting because && evaluates left to right; an array that
    // holds a different number of bytes than the cache counted is a failure.
    return cache.FinishWriting() && bytes.size() == written;
}

// Version 10 has the flat form, version 11 goes back to the recursive one, and from 12 on it is
// flat again.
bool HasBlobTypeTree(uint32_t version)
{
    return version == 10 || version >= 12;
}

// Flat form: the two counts, a 24-byte record for each node, then the string buffer. Names are
// offsets rather than inline text, and the nesting is kept only by each node's level, so the node
// order must not change.
void WriteBlobTypeTree(ByteSink& sink, const TypeTree& tree)
{
    sink.U32(uint32_t(tree.m_Nodes.size()));
    sink.U32(uint32_t(tree.m_StringBuffer.size()));
    for (const TypeTreeNode& node : tree.m_Nodes)
    {
        sink.U16(uint16_t(node.m_Version));
        sink.U8(node.m_Level);
        sink.U8(node.m_IsArray);
        sink.U32(node.m_TypeStrOffset);
        sink.U32(node.m_NameStrOffset);
        sink.U32(uint32_t(node.m_ByteSize));
        sink.U32(uint32_t(node.m_Index));
        sink.U32(node.m_MetaFlag);
    }
    sink.Bytes(tree.m_StringBuffer.data(), tree.m_StringBuffer.size());
}

// Writes a node, its child count and then its children, depth first. No level is stored, so the
// count is what tells a reader where a node's children end. Version 2 has four extra bytes, and
// version 3 lacks the index and the meta flag.
void WriteRecursiveTypeTree(ByteSink& sink, const TypeTreeIterator& it, uint32_t version)
{
    const TypeTreeNode& node = it.GetNode();
    sink.String(it.Type());
    sink.String(it.Name());
    sink.U32(uint32_t(node.m_ByteSize));
    if (version == 2)
        sink.Zeros(4);
    if (version != 3)
        sink.U32(uint32_t(node.m_Index));
    sink.U32(node.m_IsArray);
    sink.U32(uint32_t(int32_t(node.m_Version)));
    if (version != 3)
        sink.U32(node.m_MetaFlag);
    int32_t children = 0;
    // Siblings are reached one by one, and the count goes before them in the file, so a first pass
    // counts and a second writes.
    for (TypeTreeIterator child = it.FirstChild(); child; child = child.Next())
        ++children;
    sink.U32(uint32_t(children));
    for (TypeTreeIterator child = it.FirstChild(); child; child = child.Next())
        WriteRecursiveTypeTree(sink, child, version);
}

void SetError(QueltStr* error, const char* text)
{
    if (error)
        *error = text;
}

size_t AlignUp(size_t value, size_t alignment)
{
    // For 13 and 8, (13 + 7) / 8 * 8 gives 16; a multiple such as 16 stays as it is.
    return (value + alignment - 1) / alignment * alignment;
}

// Folds only A to Z and does not depend on the locale; all other bytes must match exactly.
bool EqualsIgnoringASCIICase(const QueltStr& a, const QueltStr& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}
} // namespace

bool IsWritableSerializedFileVersion(uint32_t version)
{
    return version >= 2 && version <= uint32_t(kCurrentSerializedFileVersion);
}

SerializedFileWriter::SerializedFileWriter(const char* pathName, const SerializedFileWriteOptions& options)
    : m_PathName(pathName ? pathName : ""), m_Options(options)
{
}

// Entries hold this through a shared pointer to const, so the sorted copy of the entry list made
// for each write shares the tree and bytes instead of copying them.
struct SerializedFileWriter::StoredObject
{
    int32_t classID;
    TypeTree typeTree;
    std::vector<uint8_t> bytes;
};

int32_t SerializedFileWriter::Entry::StoredClassID() const
{
    // Exactly one of object and stored is set, by the two Add functions.
    return object != nullptr ? object->GetClassID() : stored->classID;
}

// Keeps only the object's address: the object must live until the last write, and its state at
// that time is what gets stored.
void SerializedFileWriter::AddObject(int64_t localIdentifier, Object& object)
{
    m_Entries.push_back({localIdentifier, &object, nullptr});
}

void SerializedFileWriter::AddStoredObject(int64_t localIdentifier, int32_t classID, const TypeTree& typeTree,
                                           const std::vector<uint8_t>& bytes)
{
    m_Entries.push_back(
        {localIdentifier, nullptr, std::make_shared<const StoredObject>(StoredObject{classID, typeTree, bytes})});
}

// The first new path is pushed and returns 1, the next returns 2. A path that differs only in case
// reuses the index, and the spelling used first is the one written.
int32_t SerializedFileWriter::FileIndexForPath(const QueltStr& pathName)
{
    // The player matches serialized file paths ignoring ASCII case.
    if (EqualsIgnoringASCIICase(pathName, m_PathName))
        return 0;
    for (size_t i = 0; i < m_Externals.size(); ++i)
        if (EqualsIgnoringASCIICase(m_Externals[i].pathName, pathName))
            return int32_t(i + 1);
    FileIdentifier external;
    external.pathName = pathName;
    m_Externals.push_back(external);
    return int32_t(m_Externals.size());
}

void SerializedFileWriter::ResolveReference(int instanceID, LocalSerializedObjectIdentifier& out)
{
    // Reset first, so that each early return leaves a null reference. Without a resolver every
    // reference ends up null.
    out = {};
    if (instanceID == 0)
        return;
    QueltStr path;
    int64_t localIdentifier = 0;
    if (!m_Resolver || !m_Resolver(instanceID, path, localIdentifier))
        return;
    out.localSerializedFileIndex = FileIndexForPath(path);
    out.localIdentifierInFile = localIdentifier;
}

bool SerializedFileWriter::WriteToBuffer(dynamic_array<uint8_t>& out, QueltStr* error)
{
    const uint32_t version = m_Options.version;
    if (!IsWritableSerializedFileVersion(version) || version == 1)
    {
        SetError(error, "unsupported serialized file version");
        return false;
    }
    // Sorts a copy, which leaves m_Entries in the order of the Add calls.
    std::vector<Entry> entries = m_Entries;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.localIdentifier < b.localIdentifier; });
    // After the sort equal identifiers are neighbours, so comparing each with the one before it
    // finds every clash.
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].localIdentifier == entries[i - 1].localIdentifier)
        {
            SetError(error, "two objects share one local identifier");
            return false;
        }
    // These versions store identifiers in 32 bits. 4294967296 would become 0 and is refused, while
    // -1 survives the round trip and passes.
    if (version < 14)
        for (const Entry& e : entries)
            if (e.localIdentifier != int64_t(int32_t(e.localIdentifier)))
            {
                SetError(error, "local identifier does not fit this version");
                return false;
            }

    const bool big = m_Options.bigEndian;
    for (const Entry& e : entries)
        if (e.stored && big)
        {
            // Given bytes carry no layout to swap by.
            SetError(error, "stored objects need a little-endian file");
            return false;
        }
    // A repeated write collects its externals afresh. Indices that FileIndexForPath returned
    // before this point no longer count.
    m_Externals.clear();

    // Object bytes first: writing them collects the externals.
    uint32_t flags = kReadWriteFromSerializedFile;
    if (big)
        flags |= kSwapEndianess;
    std::vector<dynamic_array<uint8_t>> objectBytes;
    objectBytes.reserve(entries.size());
    {
        WriterPersistentManager manager(*this);
        ScopedPersistentManager scope(manager);
        for (const Entry& e : entries)
        {
            objectBytes.emplace_back(kMemSerialization);
            if (e.stored)
            {
                objectBytes.back().assign(e.stored->bytes.begin(), e.stored->bytes.end());
                continue;
            }
            const bool ok = big ? TransferObjectBytes<true>(*e.object, objectBytes.back(), flags)
                                : TransferObjectBytes<false>(*e.object, objectBytes.back(), flags);
            if (!ok)
            {
                SetError(error, "an object failed to write");
                return false;
            }
        }
    }

    // Script behaviours name their script in the script types, so that the
    // loader can bind the script before the behaviour's fields are read.
    std::vector<LocalSerializedObjectIdentifier> scriptTypes;
    // -1 means that the object has no script entry.
    std::vector<int16_t> scriptTypeIndex(entries.size(), -1);
    if (version >= 11)
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (!entries[i].object || entries[i].object->GetClassID() != ClassID(MonoBehaviour))
                continue;
            LocalSerializedObjectIdentifier script;
            // May add the script's file to the externals, so this pass too must come before the
            // metadata is written.
            ResolveReference(static_cast<MonoBehaviour*>(entries[i].object)->GetScript().GetInstanceID(), script);
            // A behaviour whose script is null or unresolved keeps -1 and shares the type record
            // of its class.
            if (script.localIdentifierInFile == 0)
                continue;
            // Behaviours with the same script find the same entry and so share one index and one
            // type record.
            size_t index = 0;
            while (index < scriptTypes.size() &&
                   (scriptTypes[index].localSerializedFileIndex != script.localSerializedFileIndex ||
                    scriptTypes[index].localIdentifierInFile != script.localIdentifierInFile))
                ++index;
            if (index == scriptTypes.size())
                scriptTypes.push_back(script);
            scriptTypeIndex[i] = int16_t(index);
        }

    // One type record per class, its tree from the first object of it; each
    // script of the behaviours has a record of its own (negative type IDs),
    // since every script class stores its own fields.
    std::vector<int32_t> typeIDs(entries.size());
    std::map<int32_t, std::unique_ptr<TypeTree>> types;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const Entry& e = entries[i];
        // Script index 0 becomes type ID -1 and index 2 becomes -3. The map is ordered by ID, so
        // script records are listed before those of classes with positive IDs, the highest script
        // index first.
        typeIDs[i] = scriptTypeIndex[i] >= 0 ? -1 - int32_t(scriptTypeIndex[i]) : e.StoredClassID();
        // The lookup inserts the ID even when no tree is built, since from version 13 the types
        // are listed without trees as well.
        std::unique_ptr<TypeTree>& tree = types[typeIDs[i]];
        // Entries are sorted, so the first object of a type is the one with the lowest local
        // identifier.
        if (!tree && m_Options.typeTrees && e.stored)
            tree = std::make_unique<TypeTree>(e.stored->typeTree);
        else if (!tree && m_Options.typeTrees)
        {
            tree = std::make_unique<TypeTree>(kMemTypeTree);
            BuildObjectTypeTree(*e.object, *tree, kReadWriteFromSerializedFile);
        }
    }

    // Before version 13 a file has type trees exactly when it lists types.
    const bool listTypes = m_Options.typeTrees || version >= 13;

    // Object positions relative to the data start, each on 8 bytes.
    const size_t dataStart = version >= 9 ? 0 : AlignUp(kSerializedFileHeaderSize, 8);
    // From version 9 these count from dataOffset. Before that dataOffset is 0 and they count from
    // the start of the file, header included.
    std::vector<uint32_t> starts(entries.size());
    size_t dataEnd = dataStart;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // An object of 13 bytes at 0 puts the next one at 16. The rounding comes before each
        // object, so no padding follows the last one.
        dataEnd = AlignUp(dataEnd, 8);
        starts[i] = uint32_t(dataEnd);
        dataEnd += objectBytes[i].size();
    }

    // Metadata block.
    dynamic_array<uint8_t> metadata(kMemSerialization);
    ByteSink meta(metadata, big);
    if (version >= 7)
        meta.String(m_Options.engineVersion ? m_Options.engineVersion : "");
    if (version >= 8)
        meta.U32(uint32_t(m_Options.targetPlatform));
    if (version >= 13)
        meta.U8(m_Options.typeTrees ? 1 : 0);
    meta.U32(listTypes ? uint32_t(types.size()) : 0u);
    if (listTypes)
        for (const auto& [typeID, tree] : types)
        {
            meta.U32(uint32_t(typeID));
            // Below version 13 this loop runs only with type trees on, so the tree pointers in the
            // two other branches are set. From 13 a tree may be absent and is written only when
            // the option asks for it.
            if (version >= 13)
            {
                // Engine classes carry no script ID, and the builder knows no
                // script's; the old type hash is not known to it either.
                meta.Zeros(typeID < 0 ? 32 : 16);
                if (m_Options.typeTrees)
                    WriteBlobTypeTree(meta, *tree);
            }
            else if (HasBlobTypeTree(version))
                WriteBlobTypeTree(meta, *tree);
            else
                WriteRecursiveTypeTree(meta, tree->Root(), version);
        }
    if (version >= 7 && version <= 13)
        meta.Zeros(4);
    meta.U32(uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (version >= 14)
        {
            // Strings and single bytes before this point can leave the size uneven. A version 15
            // entry takes 25 bytes, so three zeros go before the next identifier; a version 14
            // entry takes 24 and needs none.
            meta.AlignFrom(0, 4);
            meta.U64(uint64_t(entries[i].localIdentifier));
        }
        else
            meta.U32(uint32_t(int32_t(entries[i].localIdentifier)));
        meta.U32(starts[i]);
        meta.U32(uint32_t(objectBytes[i].size()));
        const int32_t classID = entries[i].StoredClassID();
        // The type ID selects the type record while the class ID after it stays the real class: a
        // behaviour with script index 0 stores -1 here and its own class ID next.
        meta.U32(uint32_t(typeIDs[i]));
        meta.U16(uint16_t(int16_t(classID)));
        // An object without a script stores -1, the bytes FF FF, from version 11 on.
        meta.U16(version >= 11 ? uint16_t(scriptTypeIndex[i]) : uint16_t(0));
        if (version >= 15)
            meta.U8(0);
    }
    if (version >= 11)
    {
        meta.U32(uint32_t(scriptTypes.size()));
        for (const LocalSerializedObjectIdentifier& script : scriptTypes)
        {
            meta.U32(uint32_t(script.localSerializedFileIndex));
            if (version >= 14)
            {
                meta.AlignFrom(0, 4);
                meta.U64(uint64_t(script.localIdentifierInFile));
            }
            else
                meta.U32(uint32_t(int32_t(script.localIdentifierInFile)));
        }
    }
    // The order must stay that of m_Externals, because the object bytes already hold position + 1
    // as their file index.
    meta.U32(uint32_t(m_Externals.size()));
    for (const FileIdentifier& external : m_Externals)
    {
        if (version >= 6)
            meta.String("");
        if (version >= 5)
        {
            WriteGUIDWords(meta, external.guid.data);
            meta.U32(uint32_t(external.type));
        }
        meta.String(external.pathName.c_str());
    }
    if (version >= 5)
        meta.String("");

    // Assemble: header, then metadata and data in the version's order.
    out.clear();
    ByteSink file(out, big);
    // Both sinks append to out: the header keeps its fixed byte order while the rest follows the
    // file's. Size() on either one therefore counts the header too, and the padding below relies
    // on that.
    ByteSink header(out, true);
    uint32_t metadataSize, fileSize, dataOffset;
    if (version >= 9)
    {
        metadataSize = uint32_t(metadata.size());
        // With a header of 20 bytes and 100 bytes of metadata, 120 is rounded up to 128, where the
        // data begins.
        dataOffset = uint32_t(AlignUp(kSerializedFileHeaderSize + metadata.size(), 16));
        fileSize = uint32_t(dataOffset + dataEnd);
    }
    else
    {
        // The extra byte is the byte order flag that stands before the metadata in these versions.
        // File size minus metadata size is then dataEnd, the position of that flag.
        metadataSize = uint32_t(metadata.size() + 1);
        dataOffset = 0;
        fileSize = uint32_t(dataEnd + metadataSize);
    }
    header.U32(metadataSize);
    header.U32(fileSize);
    header.U32(version);
    header.U32(dataOffset);
    header.U8(version >= 9 ? (big ? 1 : 0) : 0);
    header.Zeros(3);
    if (version >= 9)
    {
        file.Bytes(metadata.data(), metadata.size());
        // Fills the gap up to the dataOffset already stored in the header.
        file.Zeros(dataOffset - file.Size());
    }
    else
        file.Zeros(dataStart - file.Size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Writes the padding that rounding the start up to 8 left after the previous object.
        file.Zeros(dataOffset + starts[i] - file.Size());
        file.Bytes(objectBytes[i].data(), objectBytes[i].size());
    }
    if (version < 9)
    {
        // Up to version 8 the byte order is stored here, at the head of the trailing metadata,
        // instead of in the header.
        file.U8(big ? 1 : 0);
        file.Bytes(metadata.data(), metadata.size());
    }
    return true;
}

bool SerializedFileWriter::WriteToFile(const char* filePath, QueltStr* error)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    // The whole image is built before the file is opened, so a failed layout leaves an existing
    // file untouched.
    if (!WriteToBuffer(bytes, error))
        return false;
    FILE* f = std::fopen(filePath, "wb");
    if (f == nullptr)
    {
        SetError(error, "cannot create the file");
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts because buffered bytes may reach the disk, and fail, only then.
    if (std::fclose(f) != 0 || !ok)
    {
        SetError(error, "cannot write the file");
        return false;
    }
    return true;
}
