/*
 * Builds serialized files byte by byte from plain tables, reads them back through the header and
 * metadata parsers, and compares each field with what was spelled. Content describes a file,
 * SpellMetadata turns it into a block for a given version and byte order, SpellFile puts header
 * and object data around it, and ParseFile reads it as a loader would. The parameterized tests run
 * this round trip for versions 2 to 15 and also cut the block at each length. The remaining tests
 * change one value of a small file, or spell a block by hand, to pin limits, log messages and
 * refusals. The spelling code repeats the format's version rules on its own, so a change of the
 * format has to be made here as well as in the parser.
 */
#include "Runtime/Serialization/SerializedFileFormat.h"

#include "Runtime/Serialization/SerializedFileBytesForTests.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// ---- What a test file holds, spelled out of the format tables ----

struct Node
{
    int level;
    const char* type;
    const char* name;
    int32_t byteSize;
    int32_t index;
    uint8_t isArray;
    int16_t version;
    uint32_t meta;
};

// Not all of this reaches the bytes: hash is written from version 13 on, and scriptID from 13 on
// for negative class IDs alone.
struct Type
{
    int32_t classID;
    QueltGUID scriptID;
    uint32_t hash[4];
    std::vector<Node> tree;
};

// Values as stored: byteStart counts from the start of the object data, and the tests expect the
// parser to add the file's data offset to it. Before version 14 id is cut to 32 bits when written.
struct Object
{
    int64_t id;
    uint32_t byteStart;
    uint32_t byteSize;
    int32_t typeID;
    int16_t classID;
    int16_t scriptTypeIndex;
    uint8_t stripped;
};

// fileIndex 0 means the file itself and i + 1 means external i, so with two externals the valid
// range is 0 to 2.
struct Script
{
    int32_t fileIndex;
    int64_t id;
};

struct External
{
    // Written from version 6 on in front of the guid. The parsed FileIdentifier has no field for
    // it, so the parser must step over it.
    const char* discarded;
    QueltGUID guid;
    int32_t type;
    const char* path;
};

struct Content
{
    std::string engineVersion = "5.3.1p2";
    uint32_t target = 19;
    bool hasTypeTrees = true; // stored from 13 on
    std::vector<Type> types;
    std::vector<Object> objects;
    std::vector<Script> scripts;
    std::vector<External> externals;
};

// Version 11 goes back to the recursive form between two blob versions, so a plain "from 10 on"
// would spell it wrongly.
bool IsBlob(uint32_t version)
{
    return version == 10 || version >= 12;
}

// Offsets of a few common strings, as the table fixes them.
uint32_t KnownCommonOffset(const char* text)
{
    static const struct
    {
        const char* text;
        uint32_t offset;
    } kKnown[] = {{"Array", 49}, {"Base", 55},    {"data", 106},   {"float", 161},
                  {"int", 222},  {"m_Name", 427}, {"string", 840}, {"unsigned int", 934}};
    // The top bit marks an offset into the common string table instead of the tree's own buffer:
    // "int" at 222 becomes 0x800000DE.
    for (const auto& known : kKnown)
        if (std::strcmp(known.text, text) == 0)
            return known.offset | 0x80000000u;
    // Means "not in the list" and cannot be mistaken for a hit, as the largest known offset gives
    // 0x80000000 | 934.
    return 0xFFFFFFFFu;
}

void SpellBlobTree(SerializedFileBytes& out, const std::vector<Node>& nodes)
{
    std::string buffer;
    // Returns where a string is found, appending it to the tree's own buffer when it is not a
    // known common one. Repeated strings are appended again. In GameObjectTree "GameObject" lands
    // at 0 and, after its 10 letters and NUL, "m_Value" at 11.
    auto offsetOf = [&buffer](const char* text)
    {
        const uint32_t common = KnownCommonOffset(text);
        if (common != 0xFFFFFFFFu)
            return common;
        const uint32_t offset = uint32_t(buffer.size());
        buffer.append(text).push_back('\0');
        return offset;
    };
    // The nodes are collected apart because the size of the string buffer is stored in front of
    // them and is known only after the last node has added its strings.
    SerializedFileBytes body(out.IsBigEndian());
    for (const Node& node : nodes)
    {
        const uint32_t typeOffset = offsetOf(node.type);
        const uint32_t nameOffset = offsetOf(node.name);
        body.I16(node.version).U8(uint8_t(node.level)).U8(node.isArray).U32(typeOffset).U32(nameOffset);
        body.I32(node.byteSize).I32(node.index).U32(node.meta);
    }
    out.U32(uint32_t(nodes.size())).U32(uint32_t(buffer.size())).Append(body).Raw(buffer.data(), buffer.size());
}

// Nodes are in depth-first order, so the subtree of i ends at the first later node that is not
// deeper. Only nodes exactly one level down count: in GameObjectTree the root has 4 children (1,
// 2, 6 and 7), although 7 nodes follow it.
size_t ChildCount(const std::vector<Node>& nodes, size_t i)
{
    size_t count = 0;
    for (size_t j = i + 1; j < nodes.size() && nodes[j].level > nodes[i].level; ++j)
        count += nodes[j].level == nodes[i].level + 1;
    return count;
}

// A flat loop gives the bytes of a recursive walk, because the nodes are already in depth-first
// order and each one ends with its child count, from which the reader rebuilds the levels.
void SpellRecursiveTree(SerializedFileBytes& out, uint32_t version, const std::vector<Node>& nodes)
{
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const Node& node = nodes[i];
        out.String(node.type).String(node.name).I32(node.byteSize);
        // Version 2 has one more word here. No expectation looks at its value, but a reader that
        // does not skip it misreads everything that follows.
        if (version == 2)
            out.U32(0xDEADBEEF);
        // Version 3 stores neither the index nor the meta flag; ExpectTree expects -1 and 0 in
        // their place.
        if (version != 3)
            out.I32(node.index);
        out.I32(node.isArray).I32(node.version);
        if (version != 3)
            out.U32(node.meta);
        out.I32(int32_t(ChildCount(nodes, i)));
    }
}

struct Spelled
{
    std::vector<uint8_t> file;
    // Stays 0 for versions before 9, whose object data counts from the start of the file.
    uint32_t dataOffset = 0;
    size_t tailStart = 0; // block offset from which only strings that may be cut follow
};

// The metadata block; for versions before 9 with the endianness byte in front.
SerializedFileBytes SpellMetadata(uint32_t version, bool bigEndian, const Content& c, size_t* tailStart = nullptr)
{
    SerializedFileBytes m(bigEndian);
    if (version < 9)
        m.U8(bigEndian ? 1 : 0);
    // Alignment counts from here and not from the endianness byte. Padding starts with version 14,
    // where that byte is no longer in the block, so the two places are then the same.
    const size_t blockStart = m.size();
    if (version >= 7)
        m.String(c.engineVersion.c_str());
    if (version >= 8)
        m.U32(c.target);
    if (version >= 13)
        m.U8(c.hasTypeTrees ? 1 : 0);
    m.I32(int32_t(c.types.size()));
    for (const Type& t : c.types)
    {
        m.I32(t.classID);
        if (version >= 13)
        {
            // Non-script types have no script ID in the bytes at all. The reader has to look at
            // the sign of the class ID to know whether 16 or 32 bytes come before the tree.
            if (t.classID < 0)
                m.Words(t.scriptID.data[0], t.scriptID.data[1], t.scriptID.data[2], t.scriptID.data[3]);
            m.Words(t.hash[0], t.hash[1], t.hash[2], t.hash[3]);
        }
        // Before 13 there is no flag to tell that trees are absent, so they are written whatever
        // hasTypeTrees says.
        if (version < 13 || c.hasTypeTrees)
        {
            if (IsBlob(version))
                SpellBlobTree(m, t.tree);
            else
                SpellRecursiveTree(m, version, t.tree);
        }
    }
    // Versions 7 to 13 keep one more word between the types and the object count. Without it the
    // count would be read four bytes too late.
    if (version >= 7 && version <= 13)
        m.U32(0);
    m.I32(int32_t(c.objects.size()));
    for (const Object& o : c.objects)
    {
        // The 64-bit identifier starts at a multiple of 4 in the block. A version 14 row is 24
        // bytes, so padding can occur only before the first row; the stripped byte of version 15
        // makes it 25, and each further row needs 3 bytes of padding.
        if (version >= 14)
            m.AlignTo(4, blockStart).I64(o.id);
        else
            m.I32(int32_t(o.id));
        m.U32(o.byteStart).U32(o.byteSize).I32(o.typeID).I16(o.classID);
        // Before 11 these two bytes carry no script type index. They are written as 0 while the
        // tests expect -1, so a parser that took them for an index would be caught.
        if (version >= 11)
            m.I16(o.scriptTypeIndex);
        else
            m.U16(0);
        if (version >= 15)
            m.U8(o.stripped);
    }
    if (version >= 11)
    {
        m.I32(int32_t(c.scripts.size()));
        for (const Script& s : c.scripts)
        {
            m.I32(s.fileIndex);
            if (version >= 14)
                m.AlignTo(4, blockStart).I64(s.id);
            else
                m.I32(int32_t(s.id));
        }
    }
    m.I32(int32_t(c.externals.size()));
    for (size_t i = 0; i < c.externals.size(); ++i)
    {
        const External& e = c.externals[i];
        if (version >= 6)
            m.String(e.discarded);
        if (version >= 5)
            m.Words(e.guid.data[0], e.guid.data[1], e.guid.data[2], e.guid.data[3]).I32(e.type);
        // Before 5 the externals are bare strings, so a cut anywhere in
        // them still reads; later only the last path may be cut.
        if (tailStart && (version >= 5 ? i + 1 == c.externals.size() : i == 0))
            *tailStart = m.size();
        m.String(e.path);
    }
    // Without externals the tail begins behind their count, where at most the closing string
    // follows.
    if (tailStart && c.externals.empty())
        *tailStart = m.size();
    // From 5 on one more string closes the block. It has no counterpart in the parsed metadata.
    if (version >= 5)
        m.String("");
    return m;
}

// A whole file: header, metadata and dataSize bytes of object data.
Spelled SpellFile(uint32_t version, bool bigEndian, const Content& c, uint32_t dataSize)
{
    Spelled s;
    SerializedFileBytes metadata = SpellMetadata(version, bigEndian, c, &s.tailStart);
    SerializedFileBytes file;
    if (version >= 9)
    {
        const uint32_t metadataEnd = uint32_t(kSerializedFileHeaderSize + metadata.size());
        // Rounds up to a multiple of 16: metadata of 100 bytes ends at 120 and the data starts at
        // 128. AlignTo(16) below must reach the same place, or the object data would not begin
        // where the header says.
        s.dataOffset = (metadataEnd + 15) / 16 * 16;
        file.BigEndian32(uint32_t(metadata.size())).BigEndian32(s.dataOffset + dataSize).BigEndian32(version);
        // The three bytes after the endianness byte are not zero, so a reader that took them as
        // part of the value would fail.
        file.BigEndian32(s.dataOffset).U8(bigEndian ? 1 : 0).U8(0xAA).U8(0xBB).U8(0xCC);
        file.Append(metadata).AlignTo(16).Zeros(dataSize);
    }
    else
    {
        // Header, object data from offset 0 on, then the trailing metadata.
        file.BigEndian32(uint32_t(metadata.size())).BigEndian32(uint32_t(dataSize + metadata.size()));
        // The data offset is all ones and the header's endianness byte is 0 even in a big-endian
        // file. Old versions must ignore both: the offset is expected as 0 and the byte order
        // comes from the metadata.
        file.BigEndian32(version).BigEndian32(0xFFFFFFFF).Zeros(4);
        // The header lies inside the first 20 bytes of the data range, so dataSize has to be at
        // least 20; a smaller value would wrap around in the unsigned subtraction.
        file.Zeros(dataSize - kSerializedFileHeaderSize).Append(metadata);
    }
    s.file = file.bytes();
    return s;
}

// Reads the header and parses the metadata as a caller would.
bool ParseFile(const std::vector<uint8_t>& file, SerializedFileHeader& header, SerializedFileMetadata& out, bool& swap,
               const SerializedFileMetadataOptions& options = {})
{
    // The header has to be accepted first, because the copy below relies on metadataStart and
    // metadataReadSize lying inside the file.
    if (ReadSerializedFileHeader(file.data(), file.size(), header) != kSerializedFileReadOK)
        return false;
    // An exact-size copy, so that a sanitizer catches any read past the block.
    std::vector<uint8_t> block(file.begin() + header.metadataStart,
                               file.begin() + header.metadataStart + header.metadataReadSize);
    return ParseSerializedFileMetadata(block.data(), block.size(), header, options, swap, out);
}

// Eight nodes over four levels. They mix known common strings with others that go into the tree's
// own buffer, and hold the SInt32 and UInt32 names that the recursive versions read back
// differently.
std::vector<Node> GameObjectTree()
{
    return {
        {0, "GameObject", "Base", -1, 0, 0, 5, 0x8000}, {1, "int", "m_Value", 4, 1, 0, 1, 0},
        {1, "string", "m_Name", -1, 2, 0, 1, 0x8000},   {2, "Array", "Array", -1, 3, 1, 1, 0x4000},
        {3, "SInt32", "size", 4, 4, 0, 1, 0},           {3, "char", "data", 1, 5, 0, 1, 0},
        {1, "UInt32", "m_Flags", 4, 6, 0, 1, 0},        {1, "MyType", "m_Custom", 8, 7, 0, 3, 0x400},
    };
}

std::vector<Node> ScriptTree()
{
    return {{0, "MonoBehaviour", "Base", -1, 0, 0, 1, 0}, {1, "float", "m_Speed", 4, 1, 0, 1, 0}};
}

Content SampleContent(uint32_t version)
{
    Content c;
    // From 13 on the script type has a negative ID, which makes SpellMetadata write its script ID;
    // before that it is stored under 114. The objects use the same value as typeID and keep 114 as
    // classID.
    const int32_t scriptClass = version >= 13 ? -3 : 114;
    c.types.push_back({1, QueltGUID(), {0x11111111, 0x22222222, 0x33333333, 0x44444444}, GameObjectTree()});
    c.types.push_back(
        {scriptClass, QueltGUID(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10), {5, 6, 7, 0x80000000}, ScriptTree()});
    // 2^40 + 7 does not fit into 32 bits, so a reader that drops the upper half is caught.
    // Versions that store 32 bits get 70000, which is still too large for 16.
    const int64_t bigID = version >= 14 ? (int64_t(1) << 40) + 7 : 70000;
    // The objects cover 32 to 56, 56 to 64 and 64 to 100, so the last one ends exactly at
    // kObjectData. Starting at 32 also keeps them behind the 20 header bytes, which old versions
    // count as part of the data.
    c.objects.push_back({-5, 32, 24, 1, 1, -1, 0});
    c.objects.push_back({1, 56, 8, scriptClass, 114, 0, 1});
    c.objects.push_back({bigID, 64, 36, scriptClass, 114, 1, 0});
    c.scripts.push_back({0, 11});
    // File index 2 names the second external, the highest index that two externals allow.
    c.scripts.push_back({2, -12});
    c.externals.push_back({"", QueltGUID(0xA1A2A3A4, 0xB1B2B3B4, 0xC1C2C3C4, 0xD1D2D3D4), 3, "library/shared.assets"});
    c.externals.push_back({"ignored", QueltGUID(0, 0, 0, 0xE5), 0, "Resources/quelt_builtin_extra"});
    return c;
}

const uint32_t kObjectData = 100; // bytes of object data in every sample file

// What a node of the recursive form reads back as.
const char* StoredType(uint32_t version, const char* type)
{
    // The recursive versions are expected to give the current names for two old ones: "SInt32"
    // reads back as "int". Blob trees keep their strings as stored.
    if (!IsBlob(version))
    {
        if (std::strcmp(type, "SInt32") == 0)
            return "int";
        if (std::strcmp(type, "UInt32") == 0)
            return "unsigned int";
    }
    return type;
}

// The ASSERT checks return from this helper alone, before a null tree or a missing node is used;
// the calling test goes on with its next type.
void ExpectTree(uint32_t version, const std::vector<Node>& expected, const TypeTree* tree)
{
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->m_Nodes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Node& e = expected[i];
        const TypeTreeIterator it(tree, i);
        const TypeTreeNode& n = it.GetNode();
        EXPECT_EQ(n.m_Level, e.level);
        EXPECT_STREQ(it.Type(), StoredType(version, e.type));
        EXPECT_STREQ(it.Name(), e.name);
        EXPECT_EQ(n.m_ByteSize, e.byteSize);
        EXPECT_EQ(n.m_Index, version == 3 ? -1 : e.index);
        EXPECT_EQ(n.m_IsArray, e.isArray);
        EXPECT_EQ(n.m_Version, e.version);
        EXPECT_EQ(n.m_MetaFlag, version == 3 ? 0u : e.meta);
    }
}

// ---- Whole files of every version, in both byte orders ----

struct VersionCase
{
    uint32_t version;
    bool bigEndian;
};

// Adds nothing to the gtest base class; it is there so that the tests below can share one list of
// cases.
class SerializedFileFormatVersions : public testing::TestWithParam<VersionCase>
{
};

TEST_P(SerializedFileFormatVersions, ParsesEveryFieldOfTheTables)
{
    const auto [version, bigEndian] = GetParam();
    const Content c = SampleContent(version);
    const Spelled s = SpellFile(version, bigEndian, c, kObjectData);

    SerializedFileHeader header;
    SerializedFileMetadata out;
    // Starts as the opposite of the expected value, so a parser that leaves swap alone fails the
    // test.
    bool swap = !bigEndian;
    ASSERT_TRUE(ParseFile(s.file, header, out, swap));

    EXPECT_EQ(swap, bigEndian);
    EXPECT_EQ(header.version, version);
    EXPECT_EQ(header.fileSize, s.file.size());
    EXPECT_EQ(header.dataOffset, s.dataOffset);
    // From 9 on the object data runs to the end of the file. Before that it stops where the
    // trailing metadata begins, at 100 here.
    EXPECT_EQ(header.dataEnd, version >= 9 ? s.file.size() : kObjectData);

    EXPECT_EQ(out.engineVersion, version >= 7 ? "5.3.1p2" : "");
    // Versions below 8 store no target, so the default of -2 must survive the parse.
    EXPECT_EQ(out.targetPlatform, version >= 8 ? 19 : -2);
    // Holds below 13 as well, where no flag is stored, because the sample has types;
    // OldFileWithoutTypesHasNoTypeTrees covers the opposite.
    EXPECT_TRUE(out.hasTypeTrees);

    ASSERT_EQ(out.types.size(), c.types.size());
    for (const Type& t : c.types)
    {
        SCOPED_TRACE(t.classID);
        ASSERT_EQ(out.types.count(t.classID), 1u);
        const SerializedType& type = out.types.at(t.classID);
        if (version >= 13)
        {
            // The sample gives each type its hash, but only the script type has a script ID. For
            // the other one the parser has to leave the ID zero.
            EXPECT_EQ(type.scriptID, t.classID < 0 ? t.scriptID : QueltGUID());
            for (int w = 0; w < 4; ++w)
                EXPECT_EQ(type.oldTypeHash.u32[w], t.hash[w]);
        }
        else
        {
            EXPECT_FALSE(type.scriptID.IsValid());
            EXPECT_FALSE(type.oldTypeHash.IsValid());
        }
        EXPECT_EQ(type.equalState, -1);
        ExpectTree(version, t.tree, type.typeTree);
    }

    ASSERT_EQ(out.objects.size(), c.objects.size());
    for (size_t i = 0; i < c.objects.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Object& e = c.objects[i];
        const ObjectInfo& o = out.objects[i];
        EXPECT_EQ(o.localIdentifierInFile, e.id);
        // The stored start is relative and the parsed one absolute: with a data offset of 128, a
        // stored 32 reads back as 160.
        EXPECT_EQ(o.byteStart, e.byteStart + s.dataOffset);
        EXPECT_EQ(o.byteSize, e.byteSize);
        EXPECT_EQ(o.typeID, e.typeID);
        EXPECT_EQ(o.classID, e.classID);
        EXPECT_EQ(o.scriptTypeIndex, version >= 11 ? e.scriptTypeIndex : -1);
        EXPECT_EQ(o.stripped, version >= 15 ? e.stripped : 0);
    }

    if (version >= 11)
    {
        ASSERT_EQ(out.scriptTypes.size(), c.scripts.size());
        for (size_t i = 0; i < c.scripts.size(); ++i)
        {
            EXPECT_EQ(out.scriptTypes[i].localSerializedFileIndex, c.scripts[i].fileIndex);
            EXPECT_EQ(out.scriptTypes[i].localIdentifierInFile, c.scripts[i].id);
        }
    }
    else
        EXPECT_TRUE(out.scriptTypes.empty());

    ASSERT_EQ(out.externals.size(), c.externals.size());
    for (size_t i = 0; i < c.externals.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(out.externals[i].pathName, c.externals[i].path);
        EXPECT_EQ(out.externals[i].guid, version >= 5 ? c.externals[i].guid : QueltGUID());
        EXPECT_EQ(out.externals[i].type, version >= 5 ? c.externals[i].type : 0);
    }
}

// A block cut at any length is refused cleanly until only strings that may
// meet the block end are left (reading a string stops there by design).
TEST_P(SerializedFileFormatVersions, BlockCutAtEveryLengthIsRefused)
{
    const auto [version, bigEndian] = GetParam();
    size_t tailStart = 0;
    const SerializedFileBytes block = SpellMetadata(version, bigEndian, SampleContent(version), &tailStart);

    SerializedFileHeader header;
    header.version = version;
    header.endianness = bigEndian ? 1 : 0;
    // With the offset added, the last sample object ends at 32 + 64 + 36 = 132, exactly at
    // dataEnd. The uncut block is therefore valid, and a refusal can come only from the cut.
    header.dataOffset = 32;
    header.dataEnd = 32 + kObjectData;
    for (size_t length = 0; length < block.size(); ++length)
    {
        // Each cut gets a buffer of its own length, so a sanitizer sees a read past the cut. At
        // length 0 the data pointer may be null, so the size has to be checked before the first
        // byte is read.
        std::vector<uint8_t> cut(block.data(), block.data() + length);
        SerializedFileMetadata out;
        bool swap;
        const bool ok = ParseSerializedFileMetadata(cut.data(), cut.size(), header, {}, swap, out);
        // From tailStart on either result is accepted; those lengths are still parsed to exercise
        // strings that meet the end of the block.
        if (length < tailStart)
        {
            ASSERT_FALSE(ok) << "cut at " << length << " of " << block.size();
        }
    }
    SerializedFileMetadata out;
    bool swap;
    EXPECT_TRUE(ParseSerializedFileMetadata(block.data(), block.size(), header, {}, swap, out));
}

std::vector<VersionCase> AllVersions()
{
    std::vector<VersionCase> cases;
    // Gives 14 versions in 2 byte orders, 28 cases. The upper end is spelled out here and does not
    // follow kCurrentSerializedFileVersion, so a new version has to be added by hand.
    for (uint32_t version = 2; version <= 15; ++version)
        for (bool bigEndian : {false, true})
            cases.push_back({version, bigEndian});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllVersions, SerializedFileFormatVersions, testing::ValuesIn(AllVersions()),
                         [](const testing::TestParamInfo<VersionCase>& info) {
                             // Gives names such as V9BigEndian. gtest wants them unique and free
                             // of spaces and punctuation.
                             return "V" + std::to_string(info.param.version) +
                                    (info.param.bigEndian ? "BigEndian" : "LittleEndian");
                         });

// ---- The header ----

struct HeaderCase
{
    const char* name;
    uint32_t metadataSize, fileSize, version, dataOffset;
    uint8_t endianness;
    uint64_t available;
    SerializedFileReadResult expected;
};

// Most limits are tested on both sides: metadata behind a 20 byte header fits a 200 byte file at
// 180 and not at 181. Two cases fix the order of the checks: a newer version is reported even with
// too few bytes available, but a metadata size of all ones makes the file invalid before its
// version counts.
TEST(SerializedFileFormatHeader, ChecksEveryField)
{
    const HeaderCase cases[] = {
        {"valid", 40, 200, 15, 64, 0, 200, kSerializedFileReadOK},
        {"valid big-endian", 40, 200, 15, 64, 1, 200, kSerializedFileReadOK},
        {"only 19 bytes", 40, 200, 15, 64, 0, 19, kSerializedFileReadInvalid},
        {"version 16 is newer", 40, 200, 16, 64, 0, 200, kSerializedFileReadNewer},
        {"newer even when short of data", 40, 200, 99, 64, 0, 20, kSerializedFileReadNewer},
        {"version 1", 40, 200, 1, 64, 0, 200, kSerializedFileReadInvalid},
        {"metadata size all ones", 0xFFFFFFFF, 200, 15, 64, 0, 200, kSerializedFileReadInvalid},
        {"all ones before newer", 0xFFFFFFFF, 200, 16, 64, 0, 200, kSerializedFileReadInvalid},
        {"endianness 2", 40, 200, 15, 64, 2, 200, kSerializedFileReadInvalid},
        {"file larger than available", 40, 200, 15, 64, 0, 199, kSerializedFileReadInvalid},
        {"data offset past the file", 40, 200, 15, 201, 0, 200, kSerializedFileReadInvalid},
        {"data offset at the file end", 40, 200, 15, 200, 0, 200, kSerializedFileReadOK},
        {"metadata past the file", 181, 200, 15, 64, 0, 200, kSerializedFileReadInvalid},
        {"metadata up to the file end", 180, 200, 15, 64, 0, 200, kSerializedFileReadOK},
        {"old: valid", 40, 200, 8, 0, 0, 200, kSerializedFileReadOK},
        {"old: metadata size 0", 0, 200, 8, 0, 0, 200, kSerializedFileReadInvalid},
        {"old: metadata larger than file", 201, 200, 8, 0, 0, 200, kSerializedFileReadInvalid},
        {"old: file larger than available", 40, 200, 5, 0, 0, 199, kSerializedFileReadInvalid},
    };
    for (const HeaderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SerializedFileBytes bytes;
        bytes.BigEndian32(c.metadataSize).BigEndian32(c.fileSize).BigEndian32(c.version).BigEndian32(c.dataOffset);
        bytes.U8(c.endianness).Zeros(3);
        SerializedFileHeader header;
        // The buffer holds all 20 bytes in each case; available is only the size claimed to the
        // reader. The 19 byte case thus tests the check itself and not a short buffer.
        EXPECT_EQ(ReadSerializedFileHeader(bytes.data(), c.available, header), c.expected);
    }
}

TEST(SerializedFileFormatHeader, PlacesTheMetadataByVersion)
{
    SerializedFileBytes bytes;
    bytes.BigEndian32(40).BigEndian32(200).BigEndian32(9).BigEndian32(64).U8(1).Zeros(3);
    SerializedFileHeader header;
    ASSERT_EQ(ReadSerializedFileHeader(bytes.data(), 200, header), kSerializedFileReadOK);
    // From 9 on the metadata follows the header directly, so it starts at 20 and has no endianness
    // byte of its own.
    EXPECT_EQ(header.metadataStart, 20u);
    EXPECT_EQ(header.metadataLength, 40u);
    EXPECT_EQ(header.metadataReadSize, 40u);
    EXPECT_EQ(header.dataOffset, 64u);
    EXPECT_EQ(header.dataEnd, 200u);
    EXPECT_EQ(header.endianness, 1);

    // Before 9 the metadata trails the data and the stored data offset and
    // endianness byte of the header mean nothing.
    SerializedFileBytes old;
    old.BigEndian32(40).BigEndian32(200).BigEndian32(8).BigEndian32(64).U8(7).Zeros(3);
    // The header object still holds the version 9 values, so this also shows that they are
    // replaced: dataOffset goes from 64 to 0.
    ASSERT_EQ(ReadSerializedFileHeader(old.data(), 200, header), kSerializedFileReadOK);
    // The metadata is the last 40 of 200 bytes, so it starts at 160. One of the 40 is the
    // endianness byte, which leaves a length of 39 but a read size of 40.
    EXPECT_EQ(header.metadataStart, 160u);
    EXPECT_EQ(header.metadataLength, 39u);
    EXPECT_EQ(header.metadataReadSize, 40u);
    EXPECT_EQ(header.dataOffset, 0u);
    EXPECT_EQ(header.dataEnd, 160u);
}

// ---- The metadata block ----

// A small file of one version with one object whose placement a test sets.
struct OneObjectFile
{
    uint32_t version = 15;
    bool bigEndian = false;
    Content content;

    explicit OneObjectFile(uint32_t v, bool big = false) : version(v), bigEndian(big)
    {
        // One type with a two-node tree and one object of it at 20 to 24, just behind the header
        // that old versions count as data. Everything is valid as built, so a test that changes
        // one value knows what caused the result.
        content.types.push_back({1, QueltGUID(), {1, 2, 3, 4}, ScriptTree()});
        content.objects.push_back({1, 20, 4, 1, 1, -1, 0});
    }

    bool Parse(SerializedFileMetadata& out, const SerializedFileMetadataOptions& options = {}) const
    {
        // The file is spelled anew on each call, so a test may change content between two parses.
        const Spelled s = SpellFile(version, bigEndian, content, kObjectData);
        SerializedFileHeader header;
        bool swap;
        return ParseFile(s.file, header, out, swap, options);
    }
};

// The two huge values catch sums made in 32 bits. A start of 0xFFFFFFF0 wraps to a small number
// once the data offset is added, and 60 + 0xFFFFFFF0 becomes 44, which would seem to fit. An empty
// object right at the end, 100 + 0, is allowed.
TEST(SerializedFileFormatMetadata, ObjectMustEndInsideTheObjectData)
{
    struct Case
    {
        uint32_t version;
        uint32_t byteStart, byteSize;
        bool ok;
    };
    // Sample files hold 100 bytes of object data; before 9 they end where
    // the trailing metadata begins.
    const Case cases[] = {
        {15, 0, 100, true},         {15, 1, 100, false},         {15, 99, 1, true},   {15, 100, 0, true},
        {15, 0xFFFFFFF0, 0, false}, {15, 60, 0xFFFFFFF0, false}, {8, 20, 80, true},   {8, 20, 81, false},
        {8, 99, 2, false},          {12, 0, 100, true},          {12, 0, 101, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "v" << c.version << " " << c.byteStart << "+" << c.byteSize);
        OneObjectFile file(c.version);
        file.content.objects[0].byteStart = c.byteStart;
        file.content.objects[0].byteSize = c.byteSize;
        SerializedFileMetadata out;
        EXPECT_EQ(file.Parse(out), c.ok);
    }
}

TEST(SerializedFileFormatMetadata, Version14PadsFromTheBlockStart)
{
    // "ab\n2" and its NUL, target, hasTypeTrees, type count: 14 bytes, and the
    // object count ends at 18: the identifier starts at 20 of the block.
    SerializedFileBytes block;
    // There are no type trees and one object, so the engine version is checked; the 2 after the
    // newline is what lets this text pass.
    block.String("ab\n2").U32(19).U8(0).I32(0).I32(1);
    ASSERT_EQ(block.size(), 18u);
    // The two zeros are the padding from 18 to 20. A row of version 14 has no stripped byte, so it
    // ends after the script type index.
    block.Zeros(2).I64(-77).U32(4).U32(8).I32(1).I16(1).I16(-1);
    block.I32(0).I32(0); // script types, externals

    // The block sits at an odd place inside the file buffer.
    std::vector<uint8_t> buffer(3, 0xEE);
    // Three bytes in front put the block at an odd offset. Padding computed from the buffer or
    // from the address, and not from the block's start, would read the identifier from the wrong
    // place.
    buffer.insert(buffer.end(), block.bytes().begin(), block.bytes().end());

    SerializedFileHeader header;
    header.version = 14;
    header.dataOffset = 40;
    header.dataEnd = 100;
    SerializedFileMetadata out;
    bool swap;
    ASSERT_TRUE(ParseSerializedFileMetadata(buffer.data() + 3, block.size(), header, {}, swap, out));
    ASSERT_EQ(out.objects.size(), 1u);
    EXPECT_EQ(out.objects[0].localIdentifierInFile, -77);
    EXPECT_EQ(out.objects[0].byteStart, 44u);
    EXPECT_EQ(out.objects[0].byteSize, 8u);
    EXPECT_EQ(out.engineVersion, "ab\n2");
}

TEST(SerializedFileFormatMetadata, BigEndianSwapsWordsButNotNodeBytes)
{
    // One blob node spelled byte by byte in a big-endian version 15 block.
    SerializedFileBytes block(true);
    block.String("5.3.1p2").U32(19).U8(1).I32(1);
    // The negative class ID brings the script ID into the block, so the words of both the ID and
    // the hash are checked for swapping.
    block.I32(-2).Words(0x01020304, 0, 0, 0).Words(0, 0, 0, 0x0A0B0C0D);
    block.U32(1).U32(0);
    const uint8_t node[24] = {0x00, 0x07, 0x00, 0x01, 0x80, 0, 0, 55, 0x80, 0, 0,    222,
                              0,    0,    0,    4,    0,    0, 0, 9,  0,    0, 0x40, 0};
    block.Raw(node, sizeof(node));
    block.I32(0).I32(0).I32(0).String("");

    SerializedFileHeader header;
    header.version = 15;
    header.endianness = 1;
    SerializedFileMetadata out;
    bool swap = false;
    ASSERT_TRUE(ParseSerializedFileMetadata(block.data(), block.size(), header, {}, swap, out));
    EXPECT_TRUE(swap);
    const SerializedType& type = out.types.at(-2);
    EXPECT_EQ(type.scriptID.data[0], 0x01020304u);
    EXPECT_EQ(type.oldTypeHash.u32[3], 0x0A0B0C0Du);
    const TypeTreeNode& n = type.typeTree->m_Nodes[0];
    EXPECT_EQ(n.m_Version, 7);
    // Level and array flag are single bytes next to each other, 0x00 and 0x01. Swapping them as
    // one 16-bit value would give level 1 and flag 0.
    EXPECT_EQ(n.m_Level, 0);
    EXPECT_EQ(n.m_IsArray, 1);
    // The node has "Base" as its type and "int" as its name, the reverse of normal use, so mixing
    // up the two offsets would show.
    EXPECT_STREQ(type.typeTree->Root().Type(), "Base");
    EXPECT_STREQ(type.typeTree->Root().Name(), "int");
    EXPECT_EQ(n.m_ByteSize, 4);
    EXPECT_EQ(n.m_Index, 9);
    EXPECT_EQ(n.m_MetaFlag, 0x4000u);
}

TEST(SerializedFileFormatMetadata, EngineVersionIsCheckedOnlyForObjectsWithoutTypeTrees)
{
    struct Case
    {
        const char* text;
        bool hasTypeTrees;
        bool builtin;
        bool withObject;
        bool ok;
    };
    // A mismatch counts only if the file has an object, has no type trees and is not the builtin
    // file. "5.3.1p2" passes alone; with a newline, the text behind it decides, so "whatever\n2"
    // passes while "5.3.1p2\n3" and "x\n2\n" do not. The list is tied to the running engine
    // version and changes with it.
    const Case cases[] = {
        {"5.3.1p2", false, false, true, true},     {"5.3.1p3", false, false, true, false},
        {"5.3.1p", false, false, true, false},     {"", false, false, true, false},
        {"whatever\n2", false, false, true, true}, {"\n2", false, false, true, true},
        {"5.3.1p2\n3", false, false, true, false}, {"x\n2\n", false, false, true, false},
        {"5.3.1p3", true, false, true, true},      {"5.3.1p3", false, true, true, true},
        {"5.3.1p3", false, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" trees " << c.hasTypeTrees << " builtin " << c.builtin);
        OneObjectFile file(15);
        file.content.engineVersion = c.text;
        file.content.hasTypeTrees = c.hasTypeTrees;
        if (!c.withObject)
            file.content.objects.clear();
        SerializedFileMetadataOptions options;
        options.pathName = "archive:/abc/level0";
        options.isBuiltinResourceFile = c.builtin;
        LogCapture log;
        SerializedFileMetadata out;
        EXPECT_EQ(file.Parse(out, options), c.ok);
        const std::string message = std::string("Invalid serialized file version. File: \"archive:/abc/level0\". "
                                                "Expected version: 5.3.1p2. Actual version: ") +
                                    c.text + ".";
        // The message must appear exactly when the parse fails, and it shows the stored text
        // whole, including a newline and what follows it.
        EXPECT_EQ(log.Contains(message), !c.ok);
    }
}

// The file is otherwise valid and stores type trees, so the target alone decides. It is logged as
// a signed number: 0xFFFFFFFF appears as -1.
TEST(SerializedFileFormatMetadata, TargetPlatformMustBeCompatible)
{
    const struct
    {
        uint32_t target;
        bool ok;
    } cases[] = {{0, false}, {1, false}, {2, true}, {13, false}, {19, true}, {27, true}, {0xFFFFFFFF, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target);
        OneObjectFile file(15);
        file.content.target = c.target;
        LogCapture log;
        SerializedFileMetadata out;
        EXPECT_EQ(file.Parse(out), c.ok);
        const std::string message =
            "The file can not be loaded because it was created for another build target that is not compatible "
            "with this platform.\nPlease make sure to build AssetBundles using the build target platform that it "
            "is used by.\nFile's Build target is: " +
            std::to_string(int32_t(c.target)) + "\n";
        EXPECT_EQ(log.Contains(message), !c.ok);
    }
}

TEST(SerializedFileFormatMetadata, LaterTypeRecordReplacesAnEarlierOne)
{
    OneObjectFile file(12);
    // The earlier record for class 1 has a tree of 2 nodes and this one has 8, so the node count
    // tells which of them was kept.
    file.content.types.push_back({1, QueltGUID(), {}, GameObjectTree()});
    SerializedFileMetadata out;
    ASSERT_TRUE(file.Parse(out));
    ASSERT_EQ(out.types.size(), 1u);
    EXPECT_EQ(out.types.at(1).typeTree->m_Nodes.size(), GameObjectTree().size());
}

TEST(SerializedFileFormatMetadata, Version13WithoutTypeTreesStoresNone)
{
    OneObjectFile file(13);
    file.content.hasTypeTrees = false;
    SerializedFileMetadata out;
    ASSERT_TRUE(file.Parse(out));
    EXPECT_FALSE(out.hasTypeTrees);
    // The type record itself must still be there: without trees the class ID and hash are stored
    // all the same.
    EXPECT_EQ(out.types.at(1).typeTree, nullptr);
    EXPECT_EQ(out.types.at(1).oldTypeHash.u32[3], 4u);
}

TEST(SerializedFileFormatMetadata, OldFileWithoutTypesHasNoTypeTrees)
{
    OneObjectFile file(9);
    // Version 9 has no flag for type trees, so with no types in the file the result has to be
    // false. The object stays and the parse succeeds, as the sample's engine version matches.
    file.content.types.clear();
    SerializedFileMetadata out;
    ASSERT_TRUE(file.Parse(out));
    EXPECT_FALSE(out.hasTypeTrees);
}

// ---- Recursive trees ----

std::vector<Node> Chain(int levels)
{
    // Each node is one level below the one before, so each has a single child except the last.
    // Chain(50) uses levels 0 to 49.
    std::vector<Node> nodes;
    for (int level = 0; level < levels; ++level)
        nodes.push_back({level, "Generic", "m_Child", -1, level, 0, 1, 0});
    return nodes;
}

std::vector<Node> Wide(int children)
{
    // The tree has one node more than children, since the root is counted too.
    std::vector<Node> nodes = {{0, "Generic", "Base", -1, 0, 0, 1, 0}};
    for (int i = 0; i < children; ++i)
        nodes.push_back({1, "int", "m_Value", 4, i + 1, 0, 1, 0});
    return nodes;
}

TEST(SerializedFileFormatRecursiveTree, DepthAndWidthLimits)
{
    const struct
    {
        const char* name;
        std::vector<Node> tree;
        bool ok;
    } cases[] = {
        {"50 levels", Chain(50), true},
        {"a node at level 50", Chain(51), false},
        {"5000 children", Wide(5000), true},
        {"5001 children", Wide(5001), false},
    };
    // Versions 9 and 11 both use the recursive form, with version 10 and its blob between them, so
    // the limits are checked on either side of it.
    for (uint32_t version : {9u, 11u})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << " v" << version);
            OneObjectFile file(version);
            file.content.types[0].tree = c.tree;
            LogCapture log;
            SerializedFileMetadata out;
            EXPECT_EQ(file.Parse(out), c.ok);
            EXPECT_EQ(log.Contains("Fatal error while reading file. Header is invalid!"), !c.ok);
            if (c.ok)
            {
                EXPECT_EQ(out.types.at(1).typeTree->m_Nodes.size(), c.tree.size());
            }
        }
}

TEST(SerializedFileFormatRecursiveTree, NegativeChildCountFails)
{
    SerializedFileBytes block;
    block.String("5.3.1p2").U32(19).I32(1).I32(1);
    // Spelled by hand because ChildCount cannot give a negative number; the -1 at the end is the
    // child count. What follows is a valid rest of the block, so nothing else can cause the
    // refusal.
    block.String("Generic").String("Base").I32(-1).I32(0).I32(0).I32(1).U32(0).I32(-1);
    block.U32(0).I32(0).I32(0).I32(0).String("");
    SerializedFileHeader header;
    header.version = 11;
    LogCapture log;
    SerializedFileMetadata out;
    bool swap;
    EXPECT_FALSE(ParseSerializedFileMetadata(block.data(), block.size(), header, {}, swap, out));
    EXPECT_TRUE(log.Contains("Fatal error while reading file. Header is invalid!"));
}

// ---- Refused input ----

// A version 15 block with a single blob tree whose bytes a test spells.
SerializedFileBytes BlockWithBlob(uint32_t nodeCount, const std::vector<uint8_t>& nodesAndStrings, uint32_t stringSize)
{
    // nodeCount and stringSize are written as given and need not agree with the bytes behind them.
    // The type has a class ID that is not negative, so four hash words and no script ID come
    // before the tree.
    SerializedFileBytes block;
    block.String("5.3.1p2").U32(19).U8(1).I32(1).I32(1).Words(0, 0, 0, 0);
    block.U32(nodeCount).U32(stringSize).Raw(nodesAndStrings.data(), nodesAndStrings.size());
    block.I32(0).I32(0).I32(0).String("");
    return block;
}

std::vector<uint8_t> BlobNode(uint8_t level, uint32_t typeOffset, uint32_t nameOffset)
{
    // Gives the 24 bytes of one little-endian node. Only the level and the two string offsets
    // vary, as the tests here break nothing else in a node.
    SerializedFileBytes node;
    node.I16(1).U8(level).U8(0).U32(typeOffset).U32(nameOffset).I32(-1).I32(0).U32(0);
    return node.bytes();
}

TEST(SerializedFileFormatRefused, BrokenBlobTrees)
{
    auto join = [](std::vector<std::vector<uint8_t>> parts)
    {
        std::vector<uint8_t> all;
        for (auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // "a" is at offset 0 and "bc" at 2. The buffer is 5 bytes long, so offset 5 is the first one
    // outside it.
    const std::vector<uint8_t> strings = {'a', 0, 'b', 'c', 0};
    const struct
    {
        const char* name;
        uint32_t nodeCount;
        std::vector<uint8_t> bytes;
        uint32_t stringSize;
        bool ok;
    } cases[] = {
        {"sound", 2, join({BlobNode(0, 0x80000000 | 55, 0), BlobNode(1, 2, 0x80000000 | 222), strings}), 5, true},
        {"name offset past its buffer", 1, join({BlobNode(0, 0, 5), strings}), 5, false},
        {"common offset past the table", 1, join({BlobNode(0, 0x80000000 | 5000, 0), strings}), 5, false},
        {"level skipped", 2, join({BlobNode(0, 0, 0), BlobNode(2, 0, 0), strings}), 5, false},
        {"second root", 2, join({BlobNode(0, 0, 0), BlobNode(0, 0, 0), strings}), 5, false},
        {"no nodes", 0, {}, 0, false},
        {"unterminated strings", 1, join({BlobNode(0, 0, 0), {'a', 'b'}}), 2, false},
        {"node count past the block", 0x7FFFFFFF, join({BlobNode(0, 0, 0)}), 0, false},
        {"string size past the block", 1, join({BlobNode(0, 0, 0)}), 0xFFFFFFF0, false},
    };
    // The last case is refused only if the sizes are added in more than 32 bits or compared with
    // what is left: 24 node bytes plus 0xFFFFFFF0 wraps to 8, which would fit the block.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SerializedFileBytes block = BlockWithBlob(c.nodeCount, c.bytes, c.stringSize);
        SerializedFileHeader header;
        header.version = 15;
        SerializedFileMetadata out;
        bool swap;
        EXPECT_EQ(ParseSerializedFileMetadata(block.data(), block.size(), header, {}, swap, out), c.ok);
    }
}

// Spells a version 15 block with the given counts and no records behind them.
SerializedFileBytes CountsBlock(int32_t types, int32_t objects, int32_t scripts, int32_t externals)
{
    // Type trees are off, so a type record would need no tree. After the object count 9 bytes are
    // left, too few for one object row of 25.
    SerializedFileBytes block;
    block.String("5.3.1p2").U32(19).U8(0).I32(types).I32(objects).I32(scripts).I32(externals).String("");
    return block;
}

TEST(SerializedFileFormatRefused, CountsThatTheBlockCannotHold)
{
    const struct
    {
        const char* name;
        int32_t types, objects, scripts, externals;
    } cases[] = {
        {"negative types", -1, 0, 0, 0},       {"negative objects", 0, -1, 0, 0},
        {"negative scripts", 0, 0, -1, 0},     {"negative externals", 0, 0, 0, -1},
        {"huge types", 0x7FFFFFFF, 0, 0, 0},   {"huge objects", 0, 0x7FFFFFFF, 0, 0},
        {"huge scripts", 0, 0, 0x7FFFFFFF, 0}, {"huge externals", 0, 0, 0, 0x7FFFFFFF},
        {"one object too many", 0, 1, 0, 0},   {"two externals too many", 0, 0, 0, 2},
    };
    SerializedFileHeader header;
    header.version = 15;
    header.dataEnd = 1000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SerializedFileBytes block = CountsBlock(c.types, c.objects, c.scripts, c.externals);
        SerializedFileMetadata out;
        bool swap;
        EXPECT_FALSE(ParseSerializedFileMetadata(block.data(), block.size(), header, {}, swap, out));
    }
    // With all counts 0 the same layout parses, so the failures above come from the counts and not
    // from the block around them.
    const SerializedFileBytes sound = CountsBlock(0, 0, 0, 0);
    SerializedFileMetadata out;
    bool swap;
    EXPECT_TRUE(ParseSerializedFileMetadata(sound.data(), sound.size(), header, {}, swap, out));
}

// The file has one script type and two externals. An object may therefore name script type 0 or,
// with -1, none, and a script type may name file 0, 1 or 2, where 0 is the file itself.
TEST(SerializedFileFormatRefused, ReferencesBetweenTablesMustResolve)
{
    const struct
    {
        const char* name;
        int16_t scriptTypeIndex;
        int32_t scriptFileIndex;
        bool ok;
    } cases[] = {
        {"none", -1, 0, true},
        {"the script type", 0, 0, true},
        {"script in the last external", 0, 2, true},
        {"past the script types", 1, 0, false},
        {"below -1", -2, 0, false},
        {"script past the externals", 0, 3, false},
        {"negative script file index", 0, -1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OneObjectFile file(15);
        file.content.objects[0].scriptTypeIndex = c.scriptTypeIndex;
        file.content.scripts.push_back({c.scriptFileIndex, 5});
        file.content.externals.push_back({"", QueltGUID(1, 2, 3, 4), 0, "a"});
        file.content.externals.push_back({"", QueltGUID(1, 2, 3, 5), 0, "b"});
        SerializedFileMetadata out;
        EXPECT_EQ(file.Parse(out), c.ok);
    }
}

TEST(SerializedFileFormatRefused, BadEndiannessAndVersions)
{
    SerializedFileBytes block;
    // Version 8 puts the endianness byte first and has no script type count, which comes with
    // version 11.
    block.U8(2).String("5.3.1p2").U32(19).I32(0).U32(0).I32(0).I32(0).String("");
    SerializedFileHeader header;
    header.version = 8;
    SerializedFileMetadata out;
    bool swap;
    EXPECT_FALSE(ParseSerializedFileMetadata(block.data(), block.size(), header, {}, swap, out));
    // Changing this one byte makes the block valid, so the refusal above was due to the endianness
    // value alone.
    block.bytes()[0] = 0;
    EXPECT_TRUE(ParseSerializedFileMetadata(block.data(), block.size(), header, {}, swap, out));
    // With size 0 there is not even an endianness byte to read, so the parser has to refuse before
    // looking at the block.
    EXPECT_FALSE(ParseSerializedFileMetadata(block.data(), 0, header, {}, swap, out));
    // 1 and 16 lie just outside the supported range. The parser checks the version itself, because
    // a caller can fill a header without ReadSerializedFileHeader, as this test does.
    header.version = 1;
    EXPECT_FALSE(ParseSerializedFileMetadata(block.data(), block.size(), header, {}, swap, out));
    header.version = 16;
    EXPECT_FALSE(ParseSerializedFileMetadata(block.data(), block.size(), header, {}, swap, out));
}

TEST(SerializedFileFormatRefused, FailedParseOfAReusedOutputLeavesNoStaleTables)
{
    OneObjectFile file(15);
    SerializedFileMetadata out;
    ASSERT_TRUE(file.Parse(out));
    ASSERT_FALSE(out.types.empty());
    // The target is stored in front of the types, so the second parse stops before it reaches any
    // table. The tables are empty afterwards only if the parser clears the output before it starts
    // reading.
    file.content.target = 0;
    LogCapture log;
    EXPECT_FALSE(file.Parse(out));
    EXPECT_TRUE(out.types.empty());
    EXPECT_TRUE(out.objects.empty());
}
} // namespace
