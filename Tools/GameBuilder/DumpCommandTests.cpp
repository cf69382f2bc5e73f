/*
 * Runs the dump command on serialized files built byte by byte and checks its output lines, error
 * text and exit code. A test describes a file as a SpelledFile, SpellFile turns it into bytes, the
 * fixture writes these to a temporary folder, and Dump runs the command and splits the output into
 * lines. Objects come either from a real game object or from a made-up settings layout, whose tree
 * and bytes are built by two functions that must agree field by field. Later tests shorten or
 * damage the files to check where the walk stops and what is refused.
 */
#include "Tools/GameBuilder/DumpCommand.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/SerializedFileBytesForTests.h"
#include "Runtime/Serialization/SerializedFileFormat.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/CommandRunForTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
struct SpelledObject
{
    int64_t localID;
    int16_t classID;
    // Must already be in the byte order of the file that will hold it: SpellFile copies it
    // unchanged.
    std::vector<uint8_t> bytes;
};

struct SpelledType
{
    int32_t classID;
    // Not owned. Read only when the file stores type trees, so it may be null otherwise.
    const TypeTree* tree;
};

// A version 15 file spelled from the format tables.
struct SpelledFile
{
    // Applies to the metadata. The header's numbers are big-endian either way, and the objects'
    // bytes come ready made from the caller.
    bool bigEndian = false;
    bool typeTrees = true;
    std::vector<SpelledType> types;
    std::vector<SpelledObject> objects;
    std::vector<std::string> externals;
};

// Spells the metadata first, because the header in front of it holds the metadata's size and the
// data offset that follows from it.
std::vector<uint8_t> SpellFile(const SpelledFile& file)
{
    SerializedFileBytes meta(file.bigEndian);
    meta.String("5.3.1p2").U32(19).U8(file.typeTrees ? 1 : 0).I32(int32_t(file.types.size()));
    for (const SpelledType& type : file.types)
    {
        meta.I32(type.classID).Words(0x11111111, 0x22222222, 0x33333333, 0x44444444);
        if (file.typeTrees)
            meta.BlobTree(*type.tree);
    }
    meta.I32(int32_t(file.objects.size()));
    // Object starts count from the data offset, not from the start of the file.
    uint32_t start = 0;
    for (const SpelledObject& object : file.objects)
    {
        meta.AlignTo(4).I64(object.localID).U32(start).U32(uint32_t(object.bytes.size()));
        // The class ID goes in twice, as the 32-bit type ID and as the 16-bit class ID; then come
        // the script type index, -1 for none, and the stripped flag.
        meta.I32(object.classID).I16(object.classID).I16(-1).U8(0);
        // Rounds up to a multiple of 8, so an object of 30 bytes moves the next start by 32. The
        // padding written after each object below must follow the same rule, or later objects
        // would be read from the wrong place.
        start += (uint32_t(object.bytes.size()) + 7) & ~7u;
    }
    meta.I32(0);
    meta.I32(int32_t(file.externals.size()));
    for (const std::string& path : file.externals)
        meta.String("").Words(1, 2, 3, 4).I32(0).String(path.c_str());
    meta.String("");

    // The data begins at the next multiple of 16: a header and metadata of 100 bytes together
    // would give an offset of 112.
    const uint32_t dataOffset = (kSerializedFileHeaderSize + uint32_t(meta.size()) + 15) & ~15u;
    SerializedFileBytes out;
    // The second number is the size of the whole file, not known yet. A 0 keeps its place at byte
    // 4 until the patch at the end.
    out.BigEndian32(uint32_t(meta.size())).BigEndian32(0).BigEndian32(15).BigEndian32(dataOffset);
    out.U8(file.bigEndian ? 1 : 0).Zeros(3).Append(meta);
    out.Zeros(dataOffset - out.size());
    for (const SpelledObject& object : file.objects)
        out.Raw(object.bytes.data(), object.bytes.size()).AlignTo(8, dataOffset);
    out.PatchBigEndian32(4, uint32_t(out.size()));
    return out.bytes();
}

// Appends a child under parent and returns it, so that calls can be nested to build deeper levels.
// Callers pass a byte size of -1 for nodes whose size depends on the data.
TypeTreeIterator AddNode(TypeTree& tree, const TypeTreeIterator& parent, const char* name, const char* type,
                         int32_t byteSize, uint32_t metaFlags = 0, bool isArray = false)
{
    TypeTreeIterator it = tree.AddChildNode(parent);
    tree.SetName(it, name);
    tree.SetType(it, type);
    TypeTreeNode& node = tree.GetNode(it);
    node.m_ByteSize = byteSize;
    node.m_MetaFlag = metaFlags;
    node.m_IsArray = isArray ? 1 : 0;
    return it;
}

// Gives holder the shape the tree uses for arrays: one "Array" child, marked as an array, with the
// element count first and one element's layout second. The dump shows no line for the "Array" node
// itself; the size appears on the holder's line.
void AddArray(TypeTree& tree, const TypeTreeIterator& holder, const char* elementType, int32_t elementSize,
              uint32_t arrayFlags = 0)
{
    TypeTreeIterator array = AddNode(tree, holder, "Array", "Array", -1, arrayFlags, true);
    AddNode(tree, array, "size", "int", 4);
    AddNode(tree, array, "data", elementType, elementSize);
}

// A layout no class has: every basic kind, alignment after a bool and after
// a byte, a string, a nested structure and a long array of floats.
void BuildSettingsTree(TypeTree& tree)
{
    // The order, sizes and alignment flags of these fields are the layout that SettingsBytes
    // writes. A change in one function needs the same change in the other.
    tree.SetName(tree.Root(), "Base");
    tree.SetType(tree.Root(), "Settings");
    const TypeTreeIterator root = tree.Root();
    // One byte of value and three of padding, so m_Count starts at byte 4.
    AddNode(tree, root, "m_On", "bool", 1, kAlignAfterFlag);
    AddNode(tree, root, "m_Count", "int", 4);
    AddNode(tree, root, "m_Ratio", "float", 4);
    // This field and the next two take bytes 12 to 14 with no gap between them; the flag on the
    // last one skips byte 15.
    AddNode(tree, root, "m_Letter", "char", 1);
    AddNode(tree, root, "m_Off", "bool", 1);
    AddNode(tree, root, "m_Small", "UInt8", 1, kAlignAfterFlag);
    // The alignment flag belongs to the array inside the string, so padding would come after the
    // characters.
    AddArray(tree, AddNode(tree, root, "m_Label", "string", -1), "char", 1, kAlignAfterFlag | 1);
    // The size of 16 is the sum of its two fields of 8 bytes.
    const TypeTreeIterator inner = AddNode(tree, root, "m_Inner", "Inner", 16);
    AddNode(tree, inner, "m_X", "double", 8);
    AddNode(tree, inner, "m_Y", "SInt64", 8);
    AddArray(tree, AddNode(tree, root, "m_Values", "vector", -1), "float", 4);
}

// Holds a quote, a newline and a control character, so that each kind of escape in the printed
// string is checked. Its 8 characters already end on a multiple of 4.
const char kSettingsLabel[] = "Hi \"x\"\n\x01";
// More than the 256 elements the command prints by default, so 44 of them are cut.
const int kSettingsValueCount = 300;

// The bytes for BuildSettingsTree's layout: 48 up to and including the array's count, then 300
// floats of 4 bytes, 1248 in all.
std::vector<uint8_t> SettingsBytes(bool bigEndian, int32_t valueCount = kSettingsValueCount)
{
    SerializedFileBytes b(bigEndian);
    float ratio = 0.1f;
    double x = -2.5e-10;
    // The floating point values are copied bit for bit into integers, which the byte writer can
    // then put in either byte order.
    uint32_t ratioBits;
    uint64_t xBits;
    std::memcpy(&ratioBits, &ratio, 4);
    std::memcpy(&xBits, &x, 8);
    b.U8(1).Zeros(3).I32(0x12345678).U32(ratioBits).U8('Q').U8(0).U8(200).Zeros(1);
    b.I32(int32_t(std::strlen(kSettingsLabel))).Text(kSettingsLabel).AlignTo(4);
    b.U64(xBits).I64(-9000000000LL);
    b.I32(valueCount);
    // Writes all 300 values whatever valueCount says, so a test can store a false count in front
    // of the same bytes.
    for (int i = 0; i < kSettingsValueCount; ++i)
    {
        float value = float(i) * 0.5f;
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        b.U32(bits);
    }
    return b.bytes();
}

// A newline at the end of the text adds no empty line, so back() of the result is the last line
// printed. Empty lines in between are kept.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The expected lines appear one after another somewhere in the output.
::testing::AssertionResult HasBlock(const std::vector<std::string>& lines, const std::vector<std::string>& block)
{
    // Whole lines must match, in order and with nothing between them. The block needs at least one
    // line, since the failure message quotes its first.
    std::vector<std::string>::const_iterator at = std::search(lines.begin(), lines.end(), block.begin(), block.end());
    if (at != lines.end())
        return ::testing::AssertionSuccess();
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return ::testing::AssertionFailure() << "block starting \"" << block.front() << "\" not found in:\n" << all;
}

// Some line is prefix, then lower-case hex digits (exactly digits of them
// when digits is not 0), then suffix.
::testing::AssertionResult HasLineAround(const std::vector<std::string>& lines, const std::string& prefix,
                                         const std::string& suffix, size_t digits)
{
    for (const std::string& line : lines)
    {
        // A line no longer than prefix and suffix together is passed over first. This keeps the
        // two from overlapping and means that at least one digit stands between them.
        if (line.size() <= prefix.size() + suffix.size() || line.compare(0, prefix.size(), prefix) != 0 ||
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string middle = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
        if ((digits == 0 || middle.size() == digits) &&
            middle.find_first_not_of("0123456789abcdef") == std::string::npos)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no line \"" << prefix << "..." << suffix << "\"";
}

struct DumpResult
{
    int code;
    std::string out;
    std::string err;
    // The text of out cut at its newlines; err is not split.
    std::vector<std::string> lines;
};

// Runs the command in this process with its two output streams captured apart, so a test can
// require that one of them stayed empty.
DumpResult Dump(const std::string& path, bool wholeArrays = false)
{
    const CommandRun run =
        CaptureCommandRun([&](FILE* out, FILE* err) { return RunDumpCommand(path.c_str(), wholeArrays, out, err); });
    DumpResult result;
    result.code = run.code;
    result.out = run.out;
    result.err = run.err;
    result.lines = SplitLines(result.out);
    return result;
}

// The text from the first marker to the end, for comparing two dumps without the lines that must
// differ. Two texts that both lack the marker give equal empty strings, so a match alone does not
// prove that the marker was printed.
std::string From(const std::string& text, const char* marker)
{
    const size_t at = text.find(marker);
    return at == std::string::npos ? std::string() : text.substr(at);
}

// Files in a fresh folder under the test temporary directory, removed after
// each test. A game object "Player" with a transform is the engine object
// the files hold.
class DumpCommandTest : public ::testing::Test
{
protected:
    // Makes the folder, the player with its transform, and both type trees anew for each test, so
    // no test sees files or changes of another.
    void SetUp() override
    {
        EnsureObjectModelForTests();
        std::string pattern = ::testing::TempDir() + "dumpXXXXXX";
        // mkdtemp writes the folder's real name over the X characters, so it needs a writable
        // buffer that ends in a zero.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        m_Folder = buffer.data();

        m_Player = static_cast<Quelt::GameObject*>(
            Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        m_Player->Reset();
        m_Player->SetName("Player");
        m_Player->AwakeFromLoad(kAwakeCreatedFromCode);
        m_Player->SetLayer(5);
        m_Player->SetTag(7);
        m_Transform =
            static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
        m_Transform->Reset();
        m_Player->AddComponentInternal(m_Transform);
        // This one tree is stored in the files that have type trees and also gives the node count
        // the dump must print.
        BuildObjectTypeTree(*m_Player, m_PlayerTree, kReadWriteFromSerializedFile | kDontRequireAllMetaFlags);
        BuildSettingsTree(m_SettingsTree);
    }
    void TearDown() override
    {
        // The links between the two objects are cut in both directions, and the transform is taken
        // out of the scene roots, before either object is destroyed.
        m_Player->GetComponentContainerInternal().clear();
        m_Transform->SetGameObjectInternal(nullptr);
        Transform::UnlinkFromSceneRoots(*m_Transform);
        DestroySingleObject(m_Transform);
        DestroySingleObject(m_Player);
        // rmdir removes only an empty folder, so everything a test creates there must be listed in
        // m_Files, pipes and links included. unlink removes a link itself and leaves its target.
        for (const std::string& path : m_Files)
            ::unlink(path.c_str());
        ::rmdir(m_Folder.c_str());
    }

    // Writes the bytes under the fixture's folder, records the file for removal and returns its
    // full path.
    std::string Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = m_Folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file)
        {
            // An empty vector may have a null data pointer, so nothing is written for it; the file
            // still exists, with size 0.
            if (!bytes.empty())
                std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        m_Files.push_back(path);
        return path;
    }

    // The byte order is a template argument of the writer, so the choice made at run time has to
    // pick between two instantiations.
    std::vector<uint8_t> PlayerBytes(bool bigEndian)
    {
        return bigEndian ? WriteObjectBytes<true>(*m_Player) : WriteObjectBytes<false>(*m_Player);
    }

    // A file with the player as object 1 and one external. It points at the fixture's own tree, so
    // it must not outlive the test; with typeTrees false that tree is set but not written.
    SpelledFile PlayerFile(bool bigEndian, bool typeTrees)
    {
        SpelledFile file;
        file.bigEndian = bigEndian;
        file.typeTrees = typeTrees;
        file.types = {{ClassID(GameObject), &m_PlayerTree}};
        file.objects = {{1, int16_t(ClassID(GameObject)), PlayerBytes(bigEndian)}};
        file.externals = {"sharedassets0.assets"};
        return file;
    }

    // The lines expected for the player, the same for either byte order and with or without a
    // stored tree. The pointer to the transform is expected as its instance ID with a path ID of
    // 0; that ID is asked of the object, as it is not a fixed number.
    std::vector<std::string> PlayerFieldLines() const
    {
        return {
            "    Base (GameObject)",
            "      m_Component (vector) size 1",
            "        [0] (pair)",
            "          first (int) = 4",
            "          second (PPtr<Component>)",
            "            m_FileID (int) = " + std::to_string(m_Transform->GetInstanceID()),
            "            m_PathID (SInt64) = 0",
            "      m_Layer (unsigned int) = 5",
            "      m_Name (string) = \"Player\"",
            "      m_Tag (UInt16) = 7",
            std::string("      m_IsActive (bool) = ") + (m_Player->IsSelfActive() ? "true" : "false"),
        };
    }

    std::string m_Folder;
    std::vector<std::string> m_Files;
    Quelt::GameObject* m_Player = nullptr;
    Transform* m_Transform = nullptr;
    TypeTree m_PlayerTree;
    TypeTree m_SettingsTree;
};

TEST_F(DumpCommandTest, PrintsTablesAndEngineObjectFieldsThroughTheStoredTree)
{
    const std::string path = Write("level0", SpellFile(PlayerFile(false, true)));
    const DumpResult dump = Dump(path);
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_EQ(dump.err, "");

    EXPECT_TRUE(HasBlock(dump.lines, {"Serialized file '" + path + "'", "Header:"}));
    EXPECT_TRUE(HasBlock(dump.lines, {"  version: 15"}));
    EXPECT_TRUE(HasBlock(dump.lines, {"  endianness: little"}));
    EXPECT_TRUE(HasBlock(dump.lines, {"Metadata:", "  engine version: \"5.3.1p2\"", "  target platform: 19",
                                      "  has type trees: true", "Types (1):"}));
    // Each word of the guid prints with its lowest hex digit first, so the stored words 1, 2, 3, 4
    // appear as 10000000, 20000000, 30000000 and 40000000.
    EXPECT_TRUE(
        HasBlock(dump.lines, {"Script types (0):", "Externals (1):",
                              "  [1] path \"sharedassets0.assets\", type 0, guid 10000000200000003000000040000000",
                              "Objects (1):"}));
    // The hash is checked only for its form, 32 hex digits.
    EXPECT_TRUE(HasLineAround(dump.lines,
                              "  class ID 1 (GameObject), script ID " + std::string(32, '0') + ", old type hash ",
                              ", nodes " + std::to_string(m_PlayerTree.m_Nodes.size()), 32));
    // The byte start is left open by a digit count of 0, so the check does not depend on where
    // SpellFile placed the data.
    EXPECT_TRUE(HasLineAround(dump.lines, "  Object 1: class ID 1 (GameObject), byte start ",
                              ", byte size " + std::to_string(PlayerBytes(false).size()) +
                                  ", type ID 1, script type index -1, stripped 0",
                              0));
    EXPECT_TRUE(HasBlock(dump.lines, PlayerFieldLines()));
}

TEST_F(DumpCommandTest, WalksBasicKindsAlignmentStringsStructsAndLongArrays)
{
    // Both byte orders must print the same values. Read in the wrong order, the count 0x12345678
    // would show as 2018915346 and not as 305419896.
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        SpelledFile file;
        file.bigEndian = bigEndian;
        // No class is registered under 999, so the layout can come only from the stored tree.
        file.types = {{999, &m_SettingsTree}};
        file.objects = {{7, 999, SettingsBytes(bigEndian)}};
        const DumpResult dump = Dump(Write(bigEndian ? "big" : "little", SpellFile(file)));
        ASSERT_EQ(dump.code, 0) << dump.err;

        // The int after the aligned bool and the string after the aligned
        // byte are only right when the padding was skipped.
        EXPECT_TRUE(HasBlock(dump.lines, {
                                             "    Base (Settings)",
                                             "      m_On (bool) = true",
                                             "      m_Count (int) = 305419896",
                                             "      m_Ratio (float) = 0.1",
                                             "      m_Letter (char) = 'Q'",
                                             "      m_Off (bool) = false",
                                             "      m_Small (UInt8) = 200",
                                             "      m_Label (string) = \"Hi \\\"x\\\"\\n\\x01\"",
                                             "      m_Inner (Inner)",
                                             "        m_X (double) = -2.5e-10",
                                             "        m_Y (SInt64) = -9000000000",
                                             "      m_Values (vector) size 300",
                                             "        [0] (float) = 0",
                                             "        [1] (float) = 0.5",
                                         }));
        const std::string cut = "        ... 44 more (cut; \"dump --all\" prints every element)";
        EXPECT_TRUE(HasBlock(dump.lines, {"        [255] (float) = 127.5", cut}));
        // m_Values is the last field, so the line about the cut ends the whole dump.
        EXPECT_EQ(dump.lines.back(), cut);
    }
}

// "--all" prints long arrays whole, and nothing says they were cut.
TEST_F(DumpCommandTest, WholeArraysPrintEveryElement)
{
    SpelledFile file;
    file.types = {{999, &m_SettingsTree}};
    file.objects = {{7, 999, SettingsBytes(false)}};
    const DumpResult dump = Dump(Write("whole", SpellFile(file)), true);
    ASSERT_EQ(dump.code, 0) << dump.err;
    // Elements 255 and 256 lie on either side of the default limit and must now follow each other
    // directly.
    EXPECT_TRUE(HasBlock(dump.lines, {"        [255] (float) = 127.5", "        [256] (float) = 128"})) << dump.out;
    EXPECT_EQ(dump.lines.back(), "        [299] (float) = 149.5");
    EXPECT_EQ(dump.out.find("more"), std::string::npos);
}

TEST_F(DumpCommandTest, BigEndianFilePrintsTheSameValues)
{
    const DumpResult little = Dump(Write("little", SpellFile(PlayerFile(false, true))));
    const DumpResult big = Dump(Write("big", SpellFile(PlayerFile(true, true))));
    ASSERT_EQ(big.code, 0) << big.err;
    EXPECT_TRUE(HasBlock(big.lines, {"  endianness: big"}));
    EXPECT_TRUE(HasBlock(big.lines, PlayerFieldLines()));
    // Compared from the metadata on, since the path and the byte order printed before it differ.
    // The byte starts agree too, because byte order changes no sizes.
    EXPECT_EQ(From(big.out, "Metadata:"), From(little.out, "Metadata:"));
}

TEST_F(DumpCommandTest, FileWithoutTypeTreesUsesTheRunningClassLayout)
{
    const DumpResult stored = Dump(Write("stored", SpellFile(PlayerFile(false, true))));
    const DumpResult running = Dump(Write("running", SpellFile(PlayerFile(false, false))));
    ASSERT_EQ(running.code, 0) << running.err;
    EXPECT_TRUE(HasBlock(running.lines, {"  has type trees: false"}));
    // The find must give 2, the indent of a line in the types table; the objects' lines name the
    // class further to the right.
    EXPECT_TRUE(std::any_of(running.lines.begin(), running.lines.end(),
                            [](const std::string& line) {
                                return line.find("class ID 1 (GameObject)") == 2 &&
                                       line.find("no type tree") != std::string::npos;
                            }));
    EXPECT_TRUE(HasBlock(running.lines, PlayerFieldLines()));
    // The fields must print the same whether the layout was read from the file or taken from the
    // running class.
    EXPECT_EQ(From(running.out, "    Base ("), From(stored.out, "    Base ("));
}

TEST_F(DumpCommandTest, UnregisteredClassWithoutTypeTreePrintsItsBytes)
{
    SpelledFile file;
    file.typeTrees = false;
    // The null tree is never read, because this file stores no type trees.
    file.types = {{999, nullptr}};
    std::vector<uint8_t> bytes;
    // Twenty bytes give one full row of 16 and a second row of 4, whose offset 00000010 is
    // hexadecimal.
    for (int i = 1; i <= 20; ++i)
        bytes.push_back(uint8_t(i));
    file.objects = {{3, 999, bytes}};
    const DumpResult dump = Dump(Write("unknown", SpellFile(file)));
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_TRUE(HasBlock(dump.lines, {
                                         "    class ID 999 is not registered; the object's bytes:",
                                         "      00000000: 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10",
                                         "      00000010: 11 12 13 14",
                                     }));
}

// An object that ends early is no failure of the command: the dump prints what fits, ends with a
// line that says why it stopped, and still returns 0.
TEST_F(DumpCommandTest, WalkThatWouldPassTheObjectsEndStops)
{
    struct Case
    {
        // Also serves as the file's name.
        const char* name;
        bool player;
        size_t keep;        // bytes of the object the file keeps
        int32_t valueCount; // the settings array's stored count
        // Must be the very last line of the dump, so nothing may be printed after the stop.
        std::string stopLine;
        // A line that must still be printed, to show that the walk reached this point.
        std::string lastFieldLine;
    };
    // In the second case 256 floats print first, from byte 48 up to byte 1072. The other
    // 2147483391 would need 8589933564 bytes, which does not fit in 32 bits: as a signed 32-bit
    // number it would be -1028 and look small enough.
    const Case cases[] = {
        // 20 bytes of components, the layer, then the name's length: its six characters are cut.
        {"name cut", true, 30, 0, "      stopped: m_Name (string) needs 6 bytes at byte 28 but the object has 30 bytes",
         "      m_Layer (unsigned int) = 5"},
        {"count beyond the bytes", false, 0, 0x7fffffff,
         "        stopped: m_Values (vector) needs 8589933564 bytes at byte 1072 but the object has 1248 bytes",
         "        ... 2147483391 more (cut; \"dump --all\" prints every element)"},
        {"negative count", false, 0, -3, "      stopped: m_Values (vector) has a negative size -3",
         "        m_Y (SInt64) = -9000000000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpelledFile file;
        if (c.player)
        {
            file = PlayerFile(false, true);
            file.objects[0].bytes.resize(c.keep);
        }
        else
        {
            file.types = {{999, &m_SettingsTree}};
            file.objects = {{7, 999, SettingsBytes(false, c.valueCount)}};
        }
        const DumpResult dump = Dump(Write(c.name, SpellFile(file)));
        ASSERT_EQ(dump.code, 0) << dump.err;
        EXPECT_EQ(dump.lines.back(), c.stopLine);
        EXPECT_TRUE(HasBlock(dump.lines, {c.lastFieldLine})) << dump.out;
    }
}

// Wherever the object is cut, the last line must be the stop and must name the object's real size.
// This holds for cuts among the elements that are not printed as well, since their bytes are still
// required.
TEST_F(DumpCommandTest, EveryCutOfAnObjectStopsWithinItsBytes)
{
    const std::vector<uint8_t> full = SettingsBytes(false);
    // Tries every length up to 64, which covers all the fields before the array and its first four
    // values, then goes on in steps of 97. The full length is left out, as that object would not
    // stop.
    for (size_t keep = 0; keep < full.size(); keep += keep < 64 ? 1 : 97)
    {
        SCOPED_TRACE(keep);
        SpelledFile file;
        file.types = {{999, &m_SettingsTree}};
        file.objects = {{7, 999, std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(keep))}};
        const DumpResult dump = Dump(Write(("cut" + std::to_string(keep)).c_str(), SpellFile(file)));
        ASSERT_EQ(dump.code, 0) << dump.err;
        EXPECT_NE(dump.lines.back().find("stopped: "), std::string::npos) << dump.out;
        EXPECT_NE(dump.lines.back().find("but the object has " + std::to_string(keep) + " bytes"), std::string::npos)
            << dump.out;
    }
}

// Files that can not be read give exit code 1, one message on err and nothing at all on out, not
// even a header.
TEST_F(DumpCommandTest, BadFilesGiveTheReadersMessageAndExitCodeOne)
{
    // Two bare headers that differ only in the version, 16 and 1: one above and one below what is
    // accepted.
    SerializedFileBytes newer;
    newer.BigEndian32(0).BigEndian32(40).BigEndian32(16).BigEndian32(20).U8(0).Zeros(19);
    SerializedFileBytes first;
    first.BigEndian32(0).BigEndian32(40).BigEndian32(1).BigEndian32(20).U8(0).Zeros(19);
    // The version string takes 7 characters and its closing zero, so the platform starts 8 bytes
    // into the metadata. The file is little-endian, so clearing that first byte turns 19 into 0.
    std::vector<uint8_t> otherTarget = SpellFile(PlayerFile(false, true));
    // The target platform follows the engine version string.
    otherTarget[kSerializedFileHeaderSize + 8] = 0;

    const std::string unknown = "Unknown error occurred while loading '%s'.\n";
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
        // Text expected in the log, besides the message on err; null when the case checks no log
        // text.
        const char* logged;
    };
    // The first case has 19 bytes, one less than the header that SpellFile writes.
    const Case cases[] = {
        {"19 bytes", std::vector<uint8_t>(19, 0), unknown, nullptr},
        {"version 16", newer.bytes(),
         "Failed to load '%s' because its serialized file version is higher than what this version of Quelt "
         "supports.\n",
         nullptr},
        {"version 1", first.bytes(), unknown, nullptr},
        {"target 0", otherTarget, unknown, "File's Build target is: 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        // Made anew for each case, before the command runs, so it holds this case's log messages.
        LogCapture log;
        const DumpResult dump = Dump(path);
        EXPECT_EQ(dump.code, 1);
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, path);
        EXPECT_EQ(dump.err, expected);
        EXPECT_EQ(dump.out, "");
        if (c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged));
        }
    }

    const DumpResult missing = Dump(m_Folder + "/absent");
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "Can not dump '" + m_Folder + "/absent': the file does not exist.\n");
    EXPECT_EQ(missing.out, "");
}

// A device, a FIFO or a folder could block the command or feed it for ever:
// only regular files are read, links to them followed, and a size no
// serialized file can have is refused before anything is read.
TEST_F(DumpCommandTest, ReadsOnlyRegularFilesOfSizesASerializedFileCanHave)
{
    // Opening a pipe to read waits until someone opens it to write, so the test would hang here if
    // the command opened it the ordinary way.
    const std::string fifo = m_Folder + "/fifo";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    m_Files.push_back(fifo);
    // Reading this device never ends. The link to it also shows that the kind of file is judged by
    // the link's target.
    const std::string zeroLink = m_Folder + "/zeros";
    ASSERT_EQ(0, ::symlink("/dev/zero", zeroLink.c_str()));
    m_Files.push_back(zeroLink);
    for (const std::string& path : {fifo, zeroLink, m_Folder})
    {
        const DumpResult dump = Dump(path);
        EXPECT_EQ(dump.code, 1);
        EXPECT_EQ(dump.err, "Can not dump '" + path + "': it is not a regular file.\n");
        EXPECT_EQ(dump.out, "");
    }

    // Sparse: 5 GiB that take no room.
    const std::string huge = Write("huge", {});
    // The ll suffix makes the shift 64 bits wide; 5 << 30 does not fit in an int. truncate makes
    // the empty file longer without storing any data.
    ASSERT_EQ(0, ::truncate(huge.c_str(), 5ll << 30));
    const DumpResult tooLarge = Dump(huge);
    EXPECT_EQ(tooLarge.code, 1);
    EXPECT_EQ(tooLarge.err,
              "Can not dump '" + huge + "': its 5368709120 bytes are more than a serialized file can hold.\n");

    // A link to a regular file is read through; a large file is read in one
    // pass (the header of zeros is then refused as usual).
    const std::string large = Write("large", std::vector<uint8_t>(50u << 20, 0));
    const std::string largeLink = m_Folder + "/large-link";
    ASSERT_EQ(0, ::symlink(large.c_str(), largeLink.c_str()));
    m_Files.push_back(largeLink);
    const auto start = std::chrono::steady_clock::now();
    const DumpResult zeros = Dump(largeLink);
    // One pass stays far below this even under a sanitizer on a loaded
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The message names the link as it was given, not the file it leads to.
    EXPECT_EQ(zeros.code, 1);
    EXPECT_EQ(zeros.err, "Unknown error occurred while loading '" + largeLink + "'.\n");
}
} // namespace
