/*
 * Builds small type trees in memory and checks how they store strings, walk between nodes, look up
 * paths, compare, keep byte offsets and report damage. Many of the tests fill a tree from
 * kCurveTree, so a node index in them is a row position in that table: 3 is "Array", 5 is "data",
 * 7 is "m_Weight". Case tables hold functions that change one thing in a freshly filled tree, and
 * the loop below each table checks the outcome.
 */
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include "Runtime/Core/Utilities/CommonStrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Builds a tree from (level, type, name) rows in pre-order.
struct Row
{
    // Depth below the root. After the first row it must be at least 1 and at most one more than
    // the level of the row before, because Fill finds the parent by cutting its path to this
    // length.
    int level;
    const char* type;
    const char* name;
    int32_t byteSize;
    uint32_t meta;
};

// Expects a fresh tree: the first row is written into the root that already exists, and the later
// rows are appended as children. Node indexes therefore equal row indexes.
void Fill(TypeTree& tree, const std::vector<Row>& rows)
{
    // The path from the root to the node added last, one iterator per level.
    std::vector<TypeTreeIterator> open;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        TypeTreeIterator it = tree.Root();
        if (i > 0)
        {
            // Cutting the path to the row's level leaves its ancestors, the last being the parent.
            // For "m_Mode" (level 2) the path is Base, m_Curve, Array, data; cut to two entries it
            // ends at m_Curve.
            open.resize(rows[i].level);
            it = tree.AddChildNode(open.back());
        }
        tree.SetType(it, rows[i].type);
        tree.SetName(it, rows[i].name);
        tree.GetNode(it).m_ByteSize = rows[i].byteSize;
        tree.GetNode(it).m_MetaFlag = rows[i].meta;
        open.push_back(it);
    }
}

// The order of the rows is part of the tests, since several of them address nodes by index. A new
// row belongs at the end, or those indexes must change with it.
const std::vector<Row> kCurveTree = {
    {0, "Thing", "Base", -1, 0},  {1, "int", "m_Count", 4, 0},    {1, "AnimationCurve", "m_Curve", -1, 0},
    {2, "Array", "Array", -1, 0}, {3, "int", "size", 4, 0},       {3, "float", "data", 4, 0},
    {2, "int", "m_Mode", 4, 0},   {1, "float", "m_Weight", 4, 0},
};
} // namespace

// Fill depends on this state, because its first row reuses the root instead of adding a node.
TEST(TypeTree, FreshTreeHoldsOnlyItsRoot)
{
    TypeTree tree;
    ASSERT_EQ(tree.m_Nodes.size(), 1u);
    const TypeTreeNode& root = tree.Root().GetNode();
    EXPECT_EQ(root.m_Version, 1);
    EXPECT_EQ(root.m_Level, 0);
    EXPECT_EQ(root.m_IsArray, 0);
    EXPECT_EQ(root.m_ByteSize, -1);
    EXPECT_EQ(root.m_Index, -1);
    EXPECT_EQ(root.m_MetaFlag, 0u);
    EXPECT_TRUE(tree.m_StringBuffer.empty());
    EXPECT_EQ(tree.GetMemoryLabel(), kMemTypeTree);
}

TEST(TypeTree, CommonStringsSitAtTheirFixedOffsets)
{
    struct Case
    {
        const char* text;
        uint32_t offset;
    };
    // Each offset counts the bytes of the strings before it, with their NULs. "AABB" takes 5
    // bytes, so "AnimationClip" starts at 5; "Array" at 49 takes 6, so "Base" starts at 55.
    const Case cases[] = {{"AABB", 0},           {"AnimationClip", 5}, {"Array", 49},
                          {"Base", 55},          {"data", 106},        {"float", 161},
                          {"int", 222},          {"m_Name", 427},      {"string", 840},
                          {"unsigned int", 934}, {"vector", 981},      {"m_ScriptingClassIdentifier", 1015}};
    TypeTree tree;
    for (const Case& c : cases)
    {
        // A common string comes back as its block offset with kCommonStringBit set, and nothing is
        // added to the tree's own buffer.
        EXPECT_EQ(tree.AddString(c.text), c.offset | kCommonStringBit) << c.text;
        EXPECT_STREQ(tree.GetString(c.offset | kCommonStringBit), c.text);
    }
    EXPECT_TRUE(tree.m_StringBuffer.empty());
    // The block holds 1,042 bytes of strings and one more NUL.
    EXPECT_EQ(kCommonStringsBlock[1041], '\0');
    // The last string starts at 1015 and takes 27 bytes with its NUL, which ends it at 1041; this
    // is the extra NUL after it.
    EXPECT_EQ(kCommonStringsBlock[1042], '\0');
}

TEST(TypeTree, OwnStringsAreStoredOnce)
{
    TypeTree tree;
    // Offsets into the tree's own buffer carry no common bit. "m_Speed" fills bytes 0 to 7,
    // "m_Jump" bytes 8 to 14, and the next new string starts at 15.
    EXPECT_EQ(tree.AddString("m_Speed"), 0u);
    const size_t grown = tree.m_StringBuffer.size();
    EXPECT_EQ(grown, 8u);
    EXPECT_EQ(tree.AddString("m_Jump"), 8u);
    EXPECT_EQ(tree.AddString("m_Speed"), 0u);
    EXPECT_EQ(tree.AddString("m_Jump"), 8u);
    EXPECT_EQ(tree.m_StringBuffer.size(), 15u);
    // A prefix of a stored string is a string of its own.
    EXPECT_EQ(tree.AddString("m_Sp"), 15u);
    EXPECT_STREQ(tree.GetString(8), "m_Jump");
}

TEST(TypeTree, WalksFollowLevels)
{
    TypeTree tree;
    Fill(tree, kCurveTree);
    TypeTreeIterator root = tree.Root();
    TypeTreeIterator count = root.FirstChild();
    EXPECT_STREQ(count.Name(), "m_Count");
    TypeTreeIterator curve = count.Next();
    EXPECT_STREQ(curve.Name(), "m_Curve");
    EXPECT_STREQ(curve.Type(), "AnimationCurve");
    EXPECT_STREQ(curve.Next().Name(), "m_Weight");
    // Last goes to the final sibling of the node it is called on, not to its last child.
    EXPECT_EQ(root.FirstChild().Last(), curve.Next());
    EXPECT_TRUE(curve.Next().Next().IsNull());

    TypeTreeIterator array = curve.FirstChild();
    TypeTreeIterator data = array.FirstChild().Next();
    EXPECT_STREQ(data.Name(), "data");
    // The last child of "Array" has no next sibling although shallower nodes follow.
    EXPECT_TRUE(data.Next().IsNull());
    EXPECT_TRUE(data.FirstChild().IsNull());
    EXPECT_EQ(data.Parent(), array);
    // "m_Mode" follows the children of "Array" in the node list, yet its parent is "m_Curve": the
    // level decides, not the neighbouring node.
    EXPECT_EQ(array.Next().Parent(), curve);
    EXPECT_TRUE(root.Parent().IsNull());
    EXPECT_TRUE(root.Next().IsNull());
}

// Each part between dots must equal a child's full name. A part that is only the start of a name,
// or one looked up below a leaf such as "m_Weight", gives a null iterator.
TEST(TypeTree, FindChildByPathMatchesWholeNames)
{
    TypeTree tree;
    Fill(tree, kCurveTree);
    TypeTreeIterator array = FindChildByPath(tree.Root(), "m_Curve.Array");
    ASSERT_FALSE(array.IsNull());
    EXPECT_EQ(array, tree.Root().FirstChild().Next().FirstChild());
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_Curve.Array.data").Type(), "float");
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_Weight").Name(), "m_Weight");
    EXPECT_TRUE(FindChildByPath(tree.Root(), "m_Cur").IsNull());
    EXPECT_TRUE(FindChildByPath(tree.Root(), "m_Curve.Arr").IsNull());
    EXPECT_TRUE(FindChildByPath(tree.Root(), "m_Curve.m_Missing").IsNull());
    EXPECT_TRUE(FindChildByPath(tree.Root(), "m_Weight.data").IsNull());
}

// Type, name, byte size, version, child structure and the 0x4000 meta flag count. The array
// marker, the index and the other two meta flags tried here do not.
TEST(TypeTree, IsEqualComparesLayoutOnly)
{
    TypeTree reference;
    Fill(reference, kCurveTree);

    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // tree it changes as its argument.
        void (*change)(TypeTree&);
        bool equal;
    };
    const Case cases[] = {
        {"unchanged", [](TypeTree&) {}, true},
        {"array marker", [](TypeTree& t) { t.m_Nodes[3].m_IsArray = 1; }, true},
        {"index", [](TypeTree& t) { t.m_Nodes[2].m_Index = 7; }, true},
        {"child-aligns flag", [](TypeTree& t) { t.m_Nodes[2].m_MetaFlag |= 0x8000; }, true},
        {"other meta flag", [](TypeTree& t) { t.m_Nodes[1].m_MetaFlag |= 0x1; }, true},
        {"align-after flag", [](TypeTree& t) { t.m_Nodes[1].m_MetaFlag |= 0x4000; }, false},
        {"byte size", [](TypeTree& t) { t.m_Nodes[7].m_ByteSize = 8; }, false},
        {"version", [](TypeTree& t) { t.m_Nodes[6].m_Version = 2; }, false},
        {"name", [](TypeTree& t) { t.SetName(TypeTreeIterator(&t, 6), "m_Other"); }, false},
        {"type", [](TypeTree& t) { t.SetType(TypeTreeIterator(&t, 5), "int"); }, false},
        {"extra child", [](TypeTree& t) { t.AddChildNode(TypeTreeIterator(&t, 0)); }, false},
    };
    for (const Case& c : cases)
    {
        // A new tree for each case keeps one change from carrying over into the next.
        TypeTree other;
        Fill(other, kCurveTree);
        c.change(other);
        EXPECT_EQ(IsEqual(reference.Root(), other.Root()), c.equal) << c.what;
        // Compared both ways round, since in the extra child case one tree has more nodes than the
        // other and either may come first.
        EXPECT_EQ(IsEqual(other.Root(), reference.Root()), c.equal) << c.what;
    }
}

TEST(TypeTree, IsEqualComparesOwnAndCommonNamesByText)
{
    TypeTree a;
    TypeTree b;
    a.SetName(a.Root(), "Base");
    b.SetName(b.Root(), "Base");
    a.SetType(a.Root(), "int");
    // A stored tree may hold a common name in its own buffer.
    b.m_StringBuffer.assign("int", "int" + 4);
    // Without kCommonStringBit, offset 0 is the start of b's own buffer, while a refers to the
    // common block. The offsets differ, so only a comparison of the texts finds the types equal.
    b.m_Nodes[0].m_TypeStrOffset = 0;
    EXPECT_TRUE(IsEqual(a.Root(), b.Root()));
}

TEST(TypeTree, ByteOffsetsDefaultToMinusOne)
{
    TypeTree tree;
    Fill(tree, kCurveTree);
    tree.SetByteOffset(TypeTreeIterator(&tree, 3), 24);
    // The list grows only as far as the node that was set: index 3 makes 4 entries, and the
    // skipped ones read -1.
    ASSERT_EQ(tree.m_ByteOffsets.size(), 4u);
    EXPECT_EQ(TypeTreeIterator(&tree, 0).GetByteOffset(), -1);
    EXPECT_EQ(TypeTreeIterator(&tree, 2).GetByteOffset(), -1);
    EXPECT_EQ(TypeTreeIterator(&tree, 3).GetByteOffset(), 24);
    // A node added after the last recorded offset has none.
    TypeTreeIterator added = tree.AddChildNode(tree.Root());
    // The new node has index 8, past the 4 recorded entries, and reads as -1 instead of indexing
    // beyond the list.
    EXPECT_EQ(added.GetByteOffset(), -1);
}

// Gives each test its own filled tree and a string that receives the reason for a refusal.
class TypeTreeConsistency : public ::testing::Test
{
protected:
    void SetUp() override { Fill(tree, kCurveTree); }
    TypeTree tree;
    QueltStr reason;
};

// The baseline for the refusals below: the undamaged tree must pass, or their failures would prove
// nothing about the damage.
TEST_F(TypeTreeConsistency, BuiltTreePasses)
{
    EXPECT_TRUE(tree.CheckConsistency(&reason)) << reason;
}

TEST_F(TypeTreeConsistency, TooDeepTreeIsRefused)
{
    TypeTreeIterator it = tree.Root();
    // Starting at the root on level 0, the loop ends on level kMaxTypeTreeLevel - 1, the deepest
    // one accepted. The single child added afterwards crosses the limit.
    for (int i = 0; i < kMaxTypeTreeLevel - 1; ++i)
        it = tree.AddChildNode(it);
    EXPECT_TRUE(tree.CheckConsistency(&reason)) << reason;
    tree.AddChildNode(it);
    EXPECT_FALSE(tree.CheckConsistency(&reason));
    EXPECT_NE(reason.find("too deep"), QueltStr::npos) << reason;
}

TEST_F(TypeTreeConsistency, TooManyChildrenAreRefused)
{
    // A separate tree is used because the fixture's root already has three children, which would
    // shift the count. Exactly kMaxTypeTreeChildren passes and one more is refused.
    TypeTree wide;
    for (int i = 0; i < kMaxTypeTreeChildren; ++i)
        wide.AddChildNode(wide.Root());
    EXPECT_TRUE(wide.CheckConsistency(&reason)) << reason;
    wide.AddChildNode(wide.Root());
    EXPECT_FALSE(wide.CheckConsistency(&reason));
    EXPECT_NE(reason.find("too many children"), QueltStr::npos) << reason;
}

TEST_F(TypeTreeConsistency, MalformedStoredTreesAreRefusedAndReadSafely)
{
    struct Case
    {
        const char* what;
        void (*damage)(TypeTree&);
    };
    // Node 7 follows a node on level 2, so level 5 skips levels, and level 0 makes a second root.
    // The common offset 2000 lies past the 1,042 bytes of strings.
    const Case cases[] = {
        {"second root", [](TypeTree& t) { t.m_Nodes[7].m_Level = 0; }},
        {"skipped level", [](TypeTree& t) { t.m_Nodes[7].m_Level = 5; }},
        {"name past buffer", [](TypeTree& t) { t.m_Nodes[1].m_NameStrOffset = 5000; }},
        {"common name past block", [](TypeTree& t) { t.m_Nodes[1].m_TypeStrOffset = kCommonStringBit | 2000; }},
        {"unterminated buffer", [](TypeTree& t) { t.m_StringBuffer.back() = 'x'; }},
    };
    for (const Case& c : cases)
    {
        TypeTree damaged;
        Fill(damaged, kCurveTree);
        c.damage(damaged);
        EXPECT_FALSE(damaged.CheckConsistency(&reason)) << c.what;
        // Names of a damaged tree never read outside its buffers.
        for (size_t i = 0; i < damaged.m_Nodes.size(); ++i)
        {
            TypeTreeIterator it(&damaged, i);
            // The longest intact pair, "AnimationCurve" and "m_Curve", has 21 characters, so a sum
            // above 64 means that a name ran on past its end.
            EXPECT_LE(std::strlen(it.Name()) + std::strlen(it.Type()), 64u) << c.what;
        }
    }
}
