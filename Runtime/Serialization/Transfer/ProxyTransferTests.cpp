/*
 * Runs ProxyTransfer over small local structures and checks the type tree that comes out, mostly
 * against literal tables. BuildTree opens a root named "Base", lets the structure's own Transfer
 * describe its fields and closes the root; Dump then flattens the tree's nodes, in storage order,
 * into rows that compare and print easily. The remaining tests look at what the rows leave out:
 * byte offsets into the object, equality of separately built trees, and the stop at the depth
 * limit. Node numbers used in the tests are positions in m_Nodes, so adding or moving a field in a
 * structure shifts them.
 */
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"

#include "Runtime/Serialization/Transfer/StreamingInfo.h"
#include "Tests/Support/LogCapture.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
// One line of a dump: level, type, name, byte size, index, array marker, meta flags.
struct DumpRow
{
    int level;
    std::string type;
    std::string name;
    int32_t byteSize;
    int32_t index;
    int isArray;
    uint32_t meta;
    int version;

    bool operator==(const DumpRow& o) const
    {
        return level == o.level && type == o.type && name == o.name && byteSize == o.byteSize && index == o.index &&
               isArray == o.isArray && meta == o.meta && version == o.version;
    }
};

// Lets a failed EXPECT_EQ print rows in readable form. std::hex stays in force on the stream, so
// std::dec has to follow the flags or the version would print in hexadecimal.
std::ostream& operator<<(std::ostream& os, const DumpRow& r)
{
    return os << "{" << r.level << " " << r.type << " " << r.name << " size " << r.byteSize << " index " << r.index
              << " array " << r.isArray << " meta 0x" << std::hex << r.meta << std::dec << " v" << r.version << "}";
}

std::vector<DumpRow> Dump(const TypeTree& tree)
{
    std::vector<DumpRow> rows;
    for (size_t i = 0; i < tree.m_Nodes.size(); ++i)
    {
        // Type and name are read through the iterator, which resolves them to text; the other
        // columns are plain values in the node.
        TypeTreeIterator it(&tree, i);
        const TypeTreeNode& n = it.GetNode();
        rows.push_back(
            {n.m_Level, it.Type(), it.Name(), n.m_ByteSize, n.m_Index, n.m_IsArray, n.m_MetaFlag, n.m_Version});
    }
    return rows;
}

// The proxy gets the object's address and size so that it can turn field addresses into byte
// offsets. The root must be opened before value.Transfer runs and closed after it, because the
// fields are added below the node that is open.
template <class T> void BuildTree(T& value, TypeTree& tree, uint32_t flags = 0)
{
    ProxyTransfer proxy(tree, flags, &value, int(sizeof(T)));
    proxy.BeginTransfer("Base", T::GetTypeString(), &value, 0);
    value.Transfer(proxy);
    proxy.EndTransfer();
}

struct NamedThing
{
    QueltStr m_Name;
    static const char* GetTypeString() { return "NamedThing"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name", kHideInEditorMask);
    }
};

struct BoolThenInt
{
    bool m_Flag = false;
    int32_t m_Value = 0;
    // Not transferred, so it never shows up as a node; it just switches the Align call below on or
    // off.
    bool align = true;
    static const char* GetTypeString() { return "BoolThenInt"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Flag, "m_Flag");
        if (align)
            transfer.Align();
        transfer.Transfer(m_Value, "m_Value");
    }
};

struct DebugFields
{
    int32_t m_A = 0;
    int32_t m_Debug = 0;
    int32_t m_B = 0;
    static const char* GetTypeString() { return "DebugFields"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Align(); // nothing transferred yet: changes nothing
        transfer.Transfer(m_A, "m_A");
        transfer.Transfer(m_Debug, "m_Debug", kDebugFieldFlag);
        transfer.Transfer(m_B, "m_B");
    }
};

// Covers every form of the stored layout.
struct Rich
{
    Vector3f m_Position;
    std::vector<float> m_Weights;
    std::map<int32_t, QueltStr> m_Names;
    uint32_t m_BlobSize = 0;
    StreamingInfo m_Stream;
    uint16_t m_Small = 0;
    static const char* GetTypeString() { return "Rich"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Applies to the node that is open, here the root, which is why the first row of the
        // expected table carries version 3 and the others 1.
        transfer.SetVersion(3);
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_Names, "m_Names", kSettingFieldFlag);
        // Creates three nodes: the blob itself, its size and its bytes. The TransferTypelessData
        // call after it adds none, as m_StreamData directly follows them in the table (20, then
        // 21).
        transfer.TransferTypeless(&m_BlobSize, "m_Blob", kHideInEditorMask);
        transfer.TransferTypelessData(m_BlobSize, nullptr);
        transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", m_Stream, nullptr, 0);
        transfer.Transfer(m_Small, "m_Small");
        transfer.Align();
    }
};

// A structure that holds itself through a container.
struct Recursive
{
    int32_t m_Value = 0;
    // The vector is empty at run time, yet its element type still has to be described, and that
    // description contains the vector again. Nothing in the type itself ends this.
    std::vector<Recursive> m_Children;
    static const char* GetTypeString() { return "Recursive"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Children, "m_Children");
    }
};
} // namespace

TEST(ProxyTransfer, NamedClassDumpMatchesTable)
{
    NamedThing value;
    TypeTree tree;
    BuildTree(value, tree);
    // The index column counts nodes from the root. A string is -1 bytes wide because its
    // characters form an array of variable length. The array carries 0x4000 for the alignment
    // after it, and its ancestors, m_Name and Base, carry 0x8000. Bit 0x1 in the m_Name row comes
    // from kHideInEditorMask; compare "path" in the Rich table, which has 0x8000 alone.
    const std::vector<DumpRow> expected = {
        {0, "NamedThing", "Base", -1, 0, 0, 0x8000, 1}, {1, "string", "m_Name", -1, 1, 0, 0x8001, 1},
        {2, "Array", "Array", -1, 2, 1, 0x4001, 1},     {3, "int", "size", 4, 3, 0, 0x1, 1},
        {3, "char", "data", 1, 4, 0, 0x1, 1},
    };
    EXPECT_EQ(Dump(tree), expected);
    // Only the class's own names use the tree's buffer.
    EXPECT_EQ(tree.m_StringBuffer.size(), sizeof("NamedThing"));
}

TEST(ProxyTransfer, FixedStructuresSumTheirSizes)
{
    struct Case
    {
        bool align;
        uint32_t boolMeta;
        uint32_t rootMeta;
    };
    // With alignment, the bool gets 0x4000 and its parent 0x8000; without it both stay 0. The size
    // is 1 + 4 = 5 either way, although the aligned form takes 1 + 3 + 4 = 8 bytes when stored.
    for (const Case& c : {Case{true, 0x4000, 0x8000}, Case{false, 0, 0}})
    {
        BoolThenInt value;
        value.align = c.align;
        TypeTree tree;
        BuildTree(value, tree);
        // Alignment padding is not counted; 0x8000 tells that it exists.
        EXPECT_EQ(tree.m_Nodes[0].m_ByteSize, 5);
        EXPECT_EQ(tree.m_Nodes[1].m_MetaFlag, c.boolMeta);
        EXPECT_EQ(tree.m_Nodes[0].m_MetaFlag, c.rootMeta);
    }
}

TEST(ProxyTransfer, DebugFieldsAreUnnumberedOnlyWhenAsked)
{
    for (uint32_t flags : {0u, uint32_t(kSerializeDebugProperties)})
    {
        DebugFields value;
        TypeTree tree;
        BuildTree(value, tree, flags);
        // Asserted, not just expected, since the next lines index nodes 1 to 3 and must not run on
        // a shorter tree.
        ASSERT_EQ(tree.m_Nodes.size(), 4u);
        EXPECT_EQ(tree.m_Nodes[0].m_MetaFlag, 0u);
        EXPECT_EQ(tree.m_Nodes[1].m_Index, 1);
        // With the flag set, the debug field gets -1 and uses up no number, so the indices run 0,
        // 1, -1, 2. Without it they run 0, 1, 2, 3.
        EXPECT_EQ(tree.m_Nodes[2].m_Index, flags ? -1 : 2);
        EXPECT_EQ(tree.m_Nodes[3].m_Index, flags ? 2 : 3);
    }
}

TEST(ProxyTransfer, RichClassDumpMatchesTable)
{
    Rich value;
    TypeTree tree;
    BuildTree(value, tree);
    // Flags move in two directions. 0x800 from m_Names goes down to every node below the map,
    // while 0x8000 climbs from the aligned character array through string, pair, Array and map to
    // the root. A string's array adds 0x1 to itself and its children, giving 0x4000 + 0x800 + 0x1
    // = 0x4801. TypelessData is itself the array node, so its size and data sit one level below
    // it, without an Array node between. The last row has 0x4000 from the closing Align.
    const std::vector<DumpRow> expected = {
        {0, "Rich", "Base", -1, 0, 0, 0x8000, 3},
        {1, "Vector3f", "m_Position", 12, 1, 0, 0x200000, 1}, // vector-like
        {2, "float", "x", 4, 2, 0, 0, 1},
        {2, "float", "y", 4, 3, 0, 0, 1},
        {2, "float", "z", 4, 4, 0, 0, 1},
        {1, "vector", "m_Weights", -1, 5, 0, 0, 1},
        {2, "Array", "Array", -1, 6, 1, 0, 1},
        {3, "int", "size", 4, 7, 0, 0, 1},
        {3, "float", "data", 4, 8, 0, 0, 1},
        {1, "map", "m_Names", -1, 9, 0, 0x8800, 1},
        {2, "Array", "Array", -1, 10, 1, 0x8800, 1},
        {3, "int", "size", 4, 11, 0, 0x800, 1},
        {3, "pair", "data", -1, 12, 0, 0x8800, 1},
        {4, "int", "first", 4, 13, 0, 0x800, 1},
        {4, "string", "second", -1, 14, 0, 0x8800, 1},
        {5, "Array", "Array", -1, 15, 1, 0x4801, 1},
        {6, "int", "size", 4, 16, 0, 0x801, 1},
        {6, "char", "data", 1, 17, 0, 0x801, 1},
        {1, "TypelessData", "m_Blob", -1, 18, 1, 0x4001, 1},
        {2, "int", "size", 4, 19, 0, 0x1, 1},
        {2, "UInt8", "data", 1, 20, 0, 0x1, 1},
        {1, "StreamingInfo", "m_StreamData", -1, 21, 0, 0x8000, 1},
        {2, "unsigned int", "offset", 4, 22, 0, 0, 1},
        {2, "unsigned int", "size", 4, 23, 0, 0, 1},
        {2, "string", "path", -1, 24, 0, 0x8000, 1},
        {3, "Array", "Array", -1, 25, 1, 0x4001, 1},
        {4, "int", "size", 4, 26, 0, 0x1, 1},
        {4, "char", "data", 1, 27, 0, 0x1, 1},
        {1, "UInt16", "m_Small", 2, 28, 0, 0x4000, 1},
    };
    EXPECT_EQ(Dump(tree), expected);
    EXPECT_TRUE(tree.CheckConsistency());
}

TEST(ProxyTransfer, ByteOffsetsLocateFieldsInTheObject)
{
    Rich value;
    TypeTree tree;
    BuildTree(value, tree);
    EXPECT_EQ(TypeTreeIterator(&tree, 0).GetByteOffset(), 0);
    // Distance in bytes from the start of the object, taken from real addresses so that the test
    // holds for whatever padding the compiler chooses.
    auto at = [&value](const void* field)
    { return int32_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(&value)); };
    EXPECT_EQ(TypeTreeIterator(&tree, 1).GetByteOffset(), at(&value.m_Position));
    EXPECT_EQ(TypeTreeIterator(&tree, 3).GetByteOffset(), at(&value.m_Position.y));
    EXPECT_EQ(TypeTreeIterator(&tree, 5).GetByteOffset(), at(&value.m_Weights));
    // Array nodes and the temporary element of a container have no offset.
    EXPECT_EQ(TypeTreeIterator(&tree, 6).GetByteOffset(), -1);
    // Node 8 is the float "data" of m_Weights in the table above.
    EXPECT_EQ(TypeTreeIterator(&tree, 8).GetByteOffset(), -1);
    EXPECT_EQ(TypeTreeIterator(&tree, 22).GetByteOffset(), at(&value.m_Stream.offset));
    EXPECT_EQ(TypeTreeIterator(&tree, 28).GetByteOffset(), at(&value.m_Small));
}

TEST(ProxyTransfer, ScriptingObjectFieldsGetOffsetsWithBit31)
{
    struct Managed
    {
        int32_t a = 0;
        int32_t b = 0;
    } managed;
    int32_t native = 0;
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, &native, int(sizeof(native)));
    // From here on, addresses inside the managed object are recognised as well as those inside the
    // native one. Field b starts 4 bytes into it, so its offset is 4 with bit 31 set, 0x80000004.
    proxy.SetScriptingObject(&managed, int(sizeof(managed)));
    proxy.BeginTransfer("Base", "MonoBehaviour", &native, 0);
    proxy.Transfer(managed.b, "b");
    proxy.EndTransfer();
    EXPECT_EQ(TypeTreeIterator(&tree, 1).GetByteOffset(), int32_t(0x80000004u));
}

TEST(ProxyTransfer, BuildingTwiceGivesEqualTrees)
{
    Rich a;
    Rich b;
    TypeTree ta;
    TypeTree tb;
    BuildTree(a, ta);
    BuildTree(b, tb);
    // The two objects live at different addresses, so a tree that kept an absolute address would
    // differ here.
    EXPECT_TRUE(IsEqual(ta.Root(), tb.Root()));
    EXPECT_EQ(Dump(ta), Dump(tb));
}

TEST(ProxyTransfer, SelfContainingTypeStopsAtTheDepthLimit)
{
    LogCapture log;
    Recursive value;
    TypeTree tree;
    // Built by hand instead of through BuildTree, because the proxy must still exist to be asked
    // IsTooDeep afterwards.
    ProxyTransfer proxy(tree, 0, &value, int(sizeof(value)));
    proxy.BeginTransfer("Base", "Recursive", &value, 0);
    value.Transfer(proxy);
    proxy.EndTransfer();
    EXPECT_TRUE(proxy.IsTooDeep());
    EXPECT_TRUE(log.Contains("The type tree of 'Recursive' is deeper than 50 levels"));
    // One message for the whole build, however many nodes run into the limit.
    EXPECT_EQ(log.Count(), 1u);
    QueltStr reason;
    // Cutting the description short must still leave a well-formed tree.
    EXPECT_TRUE(tree.CheckConsistency(&reason)) << reason;
    int deepest = 0;
    for (const TypeTreeNode& n : tree.m_Nodes)
        deepest = std::max<int>(deepest, n.m_Level);
    // Levels start at 0 for the root, so the deepest one reached is one less than the number of
    // levels allowed.
    EXPECT_EQ(deepest, kMaxTypeTreeLevel - 1);
}
