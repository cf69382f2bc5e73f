/*
 * Validates the fixed header of a serialized file, then turns its metadata block into types,
 * objects, script types and external references. ReadSerializedFileHeader comes first, because the
 * version, offsets and endianness it fills in decide how ParseSerializedFileMetadata reads the
 * block. The latter picks the byte order once and hands a bounds-checked cursor to ParseBlock,
 * which reads the tables strictly in stored order, since a table starts where the one before it
 * ended. A failed size, count or index check refuses the whole block. The metadata record owns its
 * type trees through raw pointers.
 */
#include "Runtime/Serialization/SerializedFileFormat.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CommonStrings.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Serialization/Transfer/SwapEndianBytes.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <cstring>

// Blob nodes are copied straight into memory: the host must be little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the metadata reader assumes a little-endian host");

namespace
{
const char kHeaderInvalidMessage[] = "Fatal error while reading file. Header is invalid!";

// Assembled byte by byte, so neither the alignment of p nor the host's byte order matters: 00 00
// 01 02 gives 258. The casts come before the shifts, since a byte of 0x80 or more shifted by 24
// would not fit a signed int.
uint32_t ReadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Offset of a text in the common block with the common bit set.
uint32_t CommonOffset(const char* text)
{
    // Walks the block text by text, so each text in it must end in a NUL. A match at the very
    // start still differs from the 0 for a missing text, because the common bit is set.
    for (const char* p = kCommonStringsBlock; p < kCommonStringsBlock + kCommonStringsBlockSize;
         p += std::strlen(p) + 1)
        if (std::strcmp(p, text) == 0)
            return uint32_t(p - kCommonStringsBlock) | kCommonStringBit;
    return 0;
}

// A cursor over the metadata block in memory. Every read is checked against
// the block end; a read that does not fit fails and leaves the cursor as is.
template <bool kSwap> class MetadataReader
{
public:
    MetadataReader(const uint8_t* begin, const uint8_t* end) : m_Begin(begin), m_Cursor(begin), m_End(end) {}

    uint64_t Remaining() const { return uint64_t(m_End - m_Cursor); }
    const uint8_t* Cursor() const { return m_Cursor; }

    template <class T> bool Read(T& value)
    {
        if (Remaining() < sizeof(T))
            return false;
        // Copied, not read through a cast pointer: the cursor follows strings of varying length
        // and can be unaligned.
        std::memcpy(&value, m_Cursor, sizeof(T));
        if constexpr (kSwap)
            SwapEndianBytes(value);
        m_Cursor += sizeof(T);
        return true;
    }

    bool Skip(uint64_t count)
    {
        // Compares counts instead of pointers, so a huge count is refused before the cursor could
        // pass the end.
        if (Remaining() < count)
            return false;
        m_Cursor += count;
        return true;
    }

    // Padding is counted from the start of the block, not of the file.
    bool Align4() { return Skip((4 - uint64_t(m_Cursor - m_Begin) % 4) % 4); }

    // Four 32-bit words, each in the file's byte order.
    bool ReadWords(uint32_t (&words)[4])
    {
        // A failure at a later word leaves the earlier ones consumed; the callers then refuse the
        // block and do not use the cursor again.
        for (uint32_t& word : words)
            if (!Read(word))
                return false;
        return true;
    }

    // A NUL-terminated string; one that meets the block end stops there.
    // terminated tells whether text points at a NUL-terminated copy.
    void ReadString(const char*& text, size_t& length, bool& terminated)
    {
        text = reinterpret_cast<const char*>(m_Cursor);
        // With nothing left the result is an empty, unterminated string. Reading a string
        // therefore cannot fail, and callers have no result to check.
        const void* nul = Remaining() ? std::memchr(m_Cursor, 0, size_t(Remaining())) : nullptr;
        terminated = nul != nullptr;
        // The length leaves out the NUL but the cursor steps over it: "abc" and its NUL give
        // length 3 and move 4 bytes. Without a NUL the cursor stops exactly at the block end.
        length = terminated ? size_t(static_cast<const uint8_t*>(nul) - m_Cursor) : size_t(Remaining());
        m_Cursor += terminated ? length + 1 : length;
    }

    void ReadString(QueltStr& out)
    {
        const char* text;
        size_t length;
        bool terminated;
        ReadString(text, length, terminated);
        // The length is passed along because a text cut by the block end has no NUL to stop at.
        out.assign(text, length);
    }

    void SkipString()
    {
        const char* text;
        size_t length;
        bool terminated;
        ReadString(text, length, terminated);
    }

    // A count from the file, refused when negative or when its records
    // (at least minRecordSize bytes each) cannot fit in what is left, so
    // that no count reserves memory the block cannot back.
    bool ReadCount(int32_t& count, uint64_t minRecordSize)
    {
        if (!Read(count) || count < 0)
            return false;
        // The product is formed in 64 bits and cannot wrap. Ten records of at least 24 bytes need
        // 240 bytes left; a count of 0 passes.
        return uint64_t(count) * minRecordSize <= Remaining();
    }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
};

// Reads the two counts, then copies each array in one piece. Sizes that do not fit are refused
// before the tree is touched.
template <bool kSwap> bool ReadBlobTypeTree(MetadataReader<kSwap>& reader, TypeTree& tree)
{
    uint32_t nodeCount, stringSize;
    if (!reader.Read(nodeCount) || !reader.Read(stringSize))
        return false;
    // TypeTreeNode must keep the exact layout of the stored 24-byte record: 3 nodes and 10 string
    // bytes need 82 bytes left. The 64-bit sum keeps a large node count from wrapping to a small
    // one.
    const uint64_t nodeBytes = uint64_t(nodeCount) * sizeof(TypeTreeNode);
    if (nodeBytes + stringSize > reader.Remaining())
        return false;

    tree.m_Nodes.resize_uninitialized(nodeCount);
    // memcpy requires valid pointers even for 0 bytes, which an empty array need not supply.
    if (nodeCount)
        std::memcpy(tree.m_Nodes.data(), reader.Cursor(), size_t(nodeBytes));
    reader.Skip(nodeBytes);
    tree.m_StringBuffer.resize_uninitialized(stringSize);
    if (stringSize)
        std::memcpy(tree.m_StringBuffer.data(), reader.Cursor(), stringSize);
    reader.Skip(stringSize);
    tree.m_ByteOffsets.clear();

    if constexpr (kSwap)
    {
        // Level and array marker are single bytes and stay as they are.
        for (TypeTreeNode& node : tree.m_Nodes)
        {
            SwapEndianBytes(node.m_Version);
            SwapEndianBytes(node.m_TypeStrOffset);
            SwapEndianBytes(node.m_NameStrOffset);
            SwapEndianBytes(node.m_ByteSize);
            SwapEndianBytes(node.m_Index);
            SwapEndianBytes(node.m_MetaFlag);
        }
    }
    return true;
}

// Reads the form in which each node is directly followed by its children. It relies on a fresh
// tree already holding its root at index 0. One object reads one tree, as m_Depth is not restored
// after a failure.
template <bool kSwap> class RecursiveTreeReader
{
public:
    RecursiveTreeReader(MetadataReader<kSwap>& reader, TypeTree& tree, uint32_t version)
        : m_Reader(reader), m_Tree(tree), m_Version(version)
    {
    }

    bool Read() { return ReadNode(0); }

private:
    uint32_t StoreString(bool isType)
    {
        const char* text;
        size_t length;
        bool terminated;
        m_Reader.ReadString(text, length, terminated);
        uint32_t offset;
        if (terminated)
            offset = m_Tree.AddString(text);
        else
        {
            // AddString gets no length, so a text cut by the block end needs a terminated copy
            // first.
            QueltStr copy(text, length);
            offset = m_Tree.AddString(copy.c_str());
        }
        // Replaces SInt32 by int and UInt32 by unsigned int, for type names only. The test
        // compares offsets, so it takes effect when AddString returned the common-block offset of
        // the text.
        if (isType)
        {
            static const uint32_t kSInt32 = CommonOffset("SInt32");
            static const uint32_t kUInt32 = CommonOffset("UInt32");
            static const uint32_t kInt = CommonOffset("int");
            static const uint32_t kUnsignedInt = CommonOffset("unsigned int");
            if (offset == kSInt32)
                offset = kInt;
            else if (offset == kUInt32)
                offset = kUnsignedInt;
        }
        return offset;
    }

    bool Fatal()
    {
        ErrorString(kHeaderInvalidMessage);
        return false;
    }

    // The node is already in the tree; fills it, then appends and reads its
    // children depth first; m_Depth counts the nodes being read.
    bool ReadNode(size_t index)
    {
        // The root counts as level 1, so a path of exactly kMaxTypeTreeLevel nodes passes. The
        // file controls how deep the recursion goes, and this limit bounds the stack it uses.
        if (++m_Depth > kMaxTypeTreeLevel)
            return Fatal();

        const uint32_t typeOffset = StoreString(true);
        const uint32_t nameOffset = StoreString(false);
        // Index -1 and flag 0 remain for version 3, which stores neither. After its two strings a
        // node takes 16 bytes in version 3, 28 in version 2 and 24 in the other versions of this
        // form.
        int32_t byteSize, nodeIndex = -1, isArray, version;
        uint32_t metaFlag = 0;
        if (!m_Reader.Read(byteSize))
            return false;
        if (m_Version == 2 && !m_Reader.Skip(4))
            return false;
        if (m_Version != 3 && !m_Reader.Read(nodeIndex))
            return false;
        if (!m_Reader.Read(isArray) || !m_Reader.Read(version))
            return false;
        if (m_Version != 3 && !m_Reader.Read(metaFlag))
            return false;
        uint32_t childCount;
        if (!m_Reader.Read(childCount))
            return false;

        // This reference must not be used once children are added: AddChildNode appends to the
        // node array, which may move its records. For the same reason the recursion passes
        // indices.
        TypeTreeNode& node = m_Tree.m_Nodes[index];
        node.m_TypeStrOffset = typeOffset;
        node.m_NameStrOffset = nameOffset;
        node.m_ByteSize = byteSize;
        node.m_Index = nodeIndex;
        node.m_IsArray = uint8_t(isArray);
        node.m_Version = int16_t(version);
        node.m_MetaFlag = metaFlag;

        if (childCount > uint32_t(kMaxTypeTreeChildren))
            return Fatal();
        // The child count is not compared with the bytes left. If it is too large, the loop ends
        // at the first child whose integers no longer fit.
        for (uint32_t i = 0; i < childCount; ++i)
        {
            const TypeTreeIterator child = m_Tree.AddChildNode(TypeTreeIterator(&m_Tree, index));
            if (!ReadNode(child.GetIndex()))
                return false;
        }
        // Gives the level back so that siblings do not add up. Failure paths skip this because
        // they end the whole read.
        --m_Depth;
        return true;
    }

    MetadataReader<kSwap>& m_Reader;
    TypeTree& m_Tree;
    uint32_t m_Version;
    int m_Depth = 0;
};

// Reads one tree in the form of the version; the tree must also pass the
// structural check, so a file with broken levels or string offsets is
// refused here instead of misbehaving when objects are read.
template <bool kSwap> TypeTree* ReadTypeTree(MetadataReader<kSwap>& reader, uint32_t version)
{
    TypeTree* tree = QUELT_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
    bool ok;
    // Not a plain threshold: version 11 uses the recursive form although version 10 has the blob.
    // The minimum type size in ParseBlock follows the same split and must change with it.
    if (version == 10 || version >= 12)
        ok = ReadBlobTypeTree(reader, *tree);
    else
        ok = RecursiveTreeReader<kSwap>(reader, *tree, version).Read();
    if (!ok || !tree->CheckConsistency())
    {
        QUELT_DELETE(tree, kMemTypeTree);
        return nullptr;
    }
    return tree;
}

// With a line feed in the text, only what follows the first one counts, and it must be exactly
// "2": "x\n2" matches, "x\n3" does not. Without one, the whole text must equal the running engine
// version.
bool EngineVersionMatches(const QueltStr& text)
{
    const size_t lineFeed = text.find('\n');
    if (lineFeed != QueltStr::npos)
        return text.compare(lineFeed + 1, QueltStr::npos, "2") == 0;
    return text == kQueltEngineVersion;
}

// Each read starts where the last one stopped, so a field skipped or added for the wrong version
// shifts everything after it. On failure out stays partly filled; trees already stored in it are
// still owned by it.
template <bool kSwap>
bool ParseBlock(MetadataReader<kSwap>& reader, const SerializedFileHeader& header,
                const SerializedFileMetadataOptions& options, SerializedFileMetadata& out)
{
    const uint32_t version = header.version;

    if (version >= 7)
        reader.ReadString(out.engineVersion);
    if (version >= 8)
    {
        uint32_t target;
        if (!reader.Read(target))
            return false;
        out.targetPlatform = int32_t(target);
        if (!IsCompatibleBuildTarget(out.targetPlatform))
        {
            ErrorString(Format("The file can not be loaded because it was created for another build target that is "
                               "not compatible with this platform.\nPlease make sure to build AssetBundles using the "
                               "build target platform that it is used by.\nFile's Build target is: %d\n",
                               out.targetPlatform)
                            .c_str());
            return false;
        }
    }
    if (version >= 13)
    {
        uint8_t hasTypeTrees;
        if (!reader.Read(hasTypeTrees))
            return false;
        out.hasTypeTrees = hasTypeTrees != 0;
    }

    // Types. The smallest record: class ID, plus hash (13 and later) and the
    // fixed part of a tree when one is stored.
    uint64_t minType = 4;
    // Gives 20 bytes from version 13 on, or 28 with the two counts of a blob tree. Earlier
    // versions need 12 with a blob, else 22: the class ID, two NULs and the four integers of a
    // version 3 node.
    if (version >= 13)
        minType += 16 + (out.hasTypeTrees ? 8 : 0);
    else
        minType += (version == 10 || version == 12) ? 8 : 2 + 4 * 4;
    int32_t typeCount;
    if (!reader.ReadCount(typeCount, minType))
        return false;
    // Versions before 13 store no flag, but each of their type records carries a tree, so having a
    // type means having trees.
    if (version < 13)
        out.hasTypeTrees = typeCount > 0;
    for (int32_t i = 0; i < typeCount; ++i)
    {
        int32_t classID;
        if (!reader.Read(classID))
            return false;
        SerializedType type;
        if (version >= 13)
        {
            // Only negative class IDs carry a script ID. These 16 bytes are left out of the
            // minimum size above, which has to hold for the shortest record.
            if (classID < 0 && !reader.ReadWords(type.scriptID.data))
                return false;
            if (!reader.ReadWords(type.oldTypeHash.u32))
                return false;
        }
        if (version < 13 || out.hasTypeTrees)
        {
            type.typeTree = ReadTypeTree(reader, version);
            if (!type.typeTree)
                return false;
        }
        // A repeated class ID keeps its first place in the order, while the last record read
        // supplies the contents.
        if (out.types.find(classID) == out.types.end())
            out.typeOrder.push_back(classID);
        SerializedType& slot = out.types[classID];
        // Frees the tree of an earlier record with the same class ID before the pointer is
        // overwritten. When neither record has a tree, both pointers are null and nothing is
        // deleted.
        if (slot.typeTree != type.typeTree)
            QUELT_DELETE(slot.typeTree, kMemTypeTree);
        slot = type;
    }

    if (version >= 7 && version <= 13 && !reader.Skip(4))
        return false;

    // Objects.
    const uint64_t minObject = version >= 14 ? 24 + (version >= 15 ? 1 : 0) : 20;
    int32_t objectCount;
    if (!reader.ReadCount(objectCount, minObject))
        return false;
    out.objects.reserve(size_t(objectCount));
    for (int32_t i = 0; i < objectCount; ++i)
    {
        ObjectInfo info;
        // From version 14 on the identifier has 64 bits and is preceded by padding. The minimum
        // record size ignores that padding, because an already aligned record has none.
        if (version >= 14)
        {
            if (!reader.Align4() || !reader.Read(info.localIdentifierInFile))
                return false;
        }
        else
        {
            int32_t id;
            if (!reader.Read(id))
                return false;
            info.localIdentifierInFile = id;
        }
        if (!reader.Read(info.byteStart) || !reader.Read(info.byteSize) || !reader.Read(info.typeID) ||
            !reader.Read(info.classID))
            return false;
        // The two bytes are passed over, so the index keeps its initial value. There is no script
        // table before version 11, so only -1 passes the final index check.
        if (version < 11)
        {
            if (!reader.Skip(2))
                return false;
        }
        else if (!reader.Read(info.scriptTypeIndex))
            return false;
        if (version >= 15 && !reader.Read(info.stripped))
            return false;

        // Two 32-bit values are added in 64 bits, so the sums cannot wrap past the checks. With a
        // data offset of 4096, a start of 16 and a size of 100, the object covers 4112 up to 4212,
        // and dataEnd must be at least 4212.
        const uint64_t absoluteStart = uint64_t(info.byteStart) + header.dataOffset;
        const uint64_t end = absoluteStart + info.byteSize;
        if (absoluteStart > UINT32_MAX || end > UINT32_MAX || end > header.dataEnd)
            return false;
        // From here on byteStart counts from the start of the file data, so the data offset must
        // not be added again.
        info.byteStart = uint32_t(absoluteStart);
        out.objects.push_back(info);
    }

    // Without stored trees nothing in the file describes how its objects are laid out, so the
    // engine version has to match. Files with no objects and built-in resource files are exempt.
    if (!out.objects.empty() && !out.hasTypeTrees && !options.isBuiltinResourceFile &&
        !EngineVersionMatches(out.engineVersion))
    {
        ErrorString(Format("Invalid serialized file version. File: \"%s\". Expected version: " QUELT_ENGINE_VERSION
                           ". Actual version: %s.",
                           options.pathName ? options.pathName : "", out.engineVersion.c_str())
                        .c_str());
        return false;
    }

    // Script types.
    if (version >= 11)
    {
        int32_t scriptCount;
        if (!reader.ReadCount(scriptCount, version >= 14 ? 12 : 8))
            return false;
        out.scriptTypes.resize_initialized(size_t(scriptCount));
        for (LocalSerializedObjectIdentifier& script : out.scriptTypes)
        {
            if (!reader.Read(script.localSerializedFileIndex))
                return false;
            if (version >= 14)
            {
                if (!reader.Align4() || !reader.Read(script.localIdentifierInFile))
                    return false;
            }
            else
            {
                int32_t id;
                if (!reader.Read(id))
                    return false;
                script.localIdentifierInFile = id;
            }
        }
    }

    // Externals. Strings take at least their NUL, except a last one cut by
    // the block end.
    uint64_t minExternal = 1;
    if (version >= 6)
        minExternal += 1;
    if (version >= 5)
        minExternal += 20;
    int32_t externalCount;
    // The extra byte allows for a last path without its NUL. From version 6 on a record needs 22
    // bytes, so one external is accepted with 21 left; ReadCount would refuse it.
    if (!reader.Read(externalCount) || externalCount < 0 ||
        uint64_t(externalCount) * minExternal > reader.Remaining() + 1)
        return false;
    // The new records start out empty, so before version 5 the GUID and type keep their initial
    // values.
    out.externals.resize(size_t(externalCount));
    for (FileIdentifier& external : out.externals)
    {
        // This string is stored ahead of the GUID and is dropped, but it must be consumed to reach
        // the GUID.
        if (version >= 6)
            reader.SkipString();
        if (version >= 5)
        {
            if (!reader.ReadWords(external.guid.data) || !reader.Read(external.type))
                return false;
        }
        reader.ReadString(external.pathName);
    }

    // One more string ends the block. Its text is not kept, and its absence is no error.
    if (version >= 5)
        reader.SkipString();

    // References between the tables must resolve.
    for (const ObjectInfo& info : out.objects)
        if (info.scriptTypeIndex < -1 ||
            (info.scriptTypeIndex >= 0 && size_t(info.scriptTypeIndex) >= out.scriptTypes.size()))
            return false;
    // The external count itself is a valid index, so with 3 externals the values 0 to 3 pass. This
    // check has to wait until the externals, stored after the script types, are read.
    for (const LocalSerializedObjectIdentifier& script : out.scriptTypes)
        if (script.localSerializedFileIndex < 0 || size_t(script.localSerializedFileIndex) > out.externals.size())
            return false;
    return true;
}

// The map holds raw pointers, so the trees are deleted before its entries are dropped.
void ClearMetadata(SerializedFileMetadata& out)
{
    for (auto& entry : out.types)
        QUELT_DELETE(entry.second.typeTree, kMemTypeTree);
    out.types.clear();
    out.engineVersion.clear();
    // This value remains for files before version 8, which store no target.
    out.targetPlatform = -2;
    out.hasTypeTrees = false;
    out.objects.clear();
    out.scriptTypes.clear();
    out.externals.clear();
}
} // namespace

// Code that takes over the trees must clear these pointers or empty the map first, or they are
// freed twice.
SerializedFileMetadata::~SerializedFileMetadata()
{
    for (auto& entry : types)
        QUELT_DELETE(entry.second.typeTree, kMemTypeTree);
}

// ParseBlock refuses a file whose target is not listed, so supporting another target means adding
// its number here.
bool IsCompatibleBuildTarget(int32_t targetPlatform)
{
    switch (targetPlatform)
    {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 14:
    case 17:
    case 19:
    case 21:
    case 24:
    case 25:
    case 27:
        return true;
    default:
        return false;
    }
}

SerializedFileReadResult ReadSerializedFileHeader(const uint8_t* bytes, uint64_t availableSize,
                                                  SerializedFileHeader& header)
{
    // Starts from defaults, so a refused header keeps no values from an earlier file. Fields read
    // before the refusal do stay set.
    header = SerializedFileHeader();
    if (availableSize < kSerializedFileHeaderSize)
        return kSerializedFileReadInvalid;

    // The header integers are big-endian in every version; the endianness byte governs only what
    // follows.
    header.metadataSize = ReadBigEndian32(bytes + 0);
    header.fileSize = ReadBigEndian32(bytes + 4);
    header.version = ReadBigEndian32(bytes + 8);
    const uint32_t storedDataOffset = ReadBigEndian32(bytes + 12);

    if (header.metadataSize == 0xFFFFFFFFu || header.version == 1)
        return kSerializedFileReadInvalid;
    // Reported apart from an invalid file, and before the size checks, since a later layout may
    // give these fields another meaning.
    if (header.version > kCurrentSerializedFileVersion)
        return kSerializedFileReadNewer;

    if (header.version < 9)
    {
        // The metadata trails the object data: endianness byte, then the block.
        if (header.metadataSize == 0 || availableSize < header.fileSize || header.metadataSize > header.fileSize)
            return kSerializedFileReadInvalid;
        header.dataOffset = 0;
        // With a file size of 1000 and a metadata size of 200, the metadata starts at 800 and
        // objects must end by 800. Its length is 199, because the first byte holds the endianness,
        // while the read size stays 200.
        header.metadataStart = header.fileSize - header.metadataSize;
        header.metadataLength = header.metadataSize - 1;
        header.metadataReadSize = header.metadataSize;
        header.dataEnd = header.metadataStart;
        return kSerializedFileReadOK;
    }

    header.dataOffset = storedDataOffset;
    // Refuses a truncated file. A data offset equal to the file size passes, leaving room only for
    // empty objects.
    if (availableSize < header.fileSize || header.fileSize < header.dataOffset)
        return kSerializedFileReadInvalid;
    // The block must lie inside the data, or a caller would read (and
    // allocate) past the file for it.
    if (uint64_t(kSerializedFileHeaderSize) + header.metadataSize > header.fileSize)
        return kSerializedFileReadInvalid;
    // Only 0 and 1 are defined; ParseSerializedFileMetadata swaps for 1.
    header.endianness = bytes[16];
    if (header.endianness > 1)
        return kSerializedFileReadInvalid;
    header.metadataStart = kSerializedFileHeaderSize;
    header.metadataLength = header.metadataSize;
    // Equals the length here, because the endianness byte is in the header and not at the front of
    // the block.
    header.metadataReadSize = header.metadataSize;
    header.dataEnd = header.fileSize;
    return kSerializedFileReadOK;
}

// Before version 9 the block must include its leading endianness byte, so it spans
// metadataReadSize bytes from metadataStart. From version 9 on the header supplies the byte order.
bool ParseSerializedFileMetadata(const uint8_t* block, uint64_t size, const SerializedFileHeader& header,
                                 const SerializedFileMetadataOptions& options, bool& swap, SerializedFileMetadata& out)
{
    ClearMetadata(out);
    swap = false;
    if (header.version == 1 || header.version > kCurrentSerializedFileVersion || (size && !block))
        return false;

    const uint8_t* begin = block;
    const uint8_t* end = block + size;
    if (header.version < 9)
    {
        if (size < 1 || block[0] > 1)
            return false;
        swap = block[0] == 1;
        // The reader starts after the endianness byte, so that byte is neither parsed nor counted
        // in its offsets.
        ++begin;
    }
    else
        swap = header.endianness == 1;

    // The byte order is a template argument, so it is tested once here and not at each read.
    if (swap)
    {
        MetadataReader<true> reader(begin, end);
        return ParseBlock(reader, header, options, out);
    }
    MetadataReader<false> reader(begin, end);
    return ParseBlock(reader, header, options, out);
}
