#pragma once
// The stored layout of one class: a flat array of fixed-size nodes in
// depth-first pre-order (nesting given by each node's level), one buffer of
// NUL-terminated names, and the byte offset of each field in the object that
// built it. Names found in the built-in common strings are not stored but
// referred to by their fixed offset with bit 31 set.
// Built by one thread, afterwards only read (from any thread).

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>

// Also the stored form of a node in the blob layout of serialized files.
struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Level;
    uint8_t m_IsArray;
    uint32_t m_TypeStrOffset;
    uint32_t m_NameStrOffset;
    int32_t m_ByteSize;
    int32_t m_Index;
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "type tree nodes are stored as 24-byte records");

// Bit 31 of a string offset selects the common string block.
constexpr uint32_t kCommonStringBit = 0x80000000u;
// Limits of a tree read from outside data: nodes live on levels below
// kMaxTypeTreeLevel and no node has more than kMaxTypeTreeChildren children.
constexpr int kMaxTypeTreeLevel = 50;
constexpr int kMaxTypeTreeChildren = 5000;

class TypeTree;

// A node of a tree by index; a null tree is the end of any walk. Stays valid
// while the tree's node array is not grown.
class TypeTreeIterator
{
public:
    TypeTreeIterator() = default;
    TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_NodeIndex(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    explicit operator bool() const { return m_Tree != nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    size_t GetIndex() const { return m_NodeIndex; }

    const TypeTreeNode& GetNode() const;
    const char* Type() const;
    const char* Name() const;
    int32_t GetByteOffset() const;

    TypeTreeIterator FirstChild() const;
    TypeTreeIterator Next() const;
    TypeTreeIterator Last() const;
    TypeTreeIterator Parent() const;

    bool operator==(const TypeTreeIterator& o) const
    {
        return m_Tree == o.m_Tree && (!m_Tree || m_NodeIndex == o.m_NodeIndex);
    }
    bool operator!=(const TypeTreeIterator& o) const { return !(*this == o); }

private:
    const TypeTree* m_Tree = nullptr;
    uint64_t m_NodeIndex = 0;
};

class TypeTree
{
public:
    explicit TypeTree(MemLabelIdentifier label = kMemTypeTree);
    TypeTree(const TypeTree&) = default;
    TypeTree& operator=(const TypeTree&) = default;

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    TypeTreeIterator AddChildNode(const TypeTreeIterator& parent);
    uint32_t AddString(const char* text);
    void SetType(const TypeTreeIterator& it, const char* text)
    {
        m_Nodes[it.GetIndex()].m_TypeStrOffset = AddString(text);
    }
    void SetName(const TypeTreeIterator& it, const char* text)
    {
        m_Nodes[it.GetIndex()].m_NameStrOffset = AddString(text);
    }
    void SetByteOffset(const TypeTreeIterator& it, int32_t offset);

    TypeTreeNode& GetNode(const TypeTreeIterator& it) { return m_Nodes[it.GetIndex()]; }
    const TypeTreeNode& GetNode(const TypeTreeIterator& it) const { return m_Nodes[it.GetIndex()]; }
    // The text at a string offset; out-of-range offsets (from outside data)
    // give the empty string instead of reading past a buffer.
    const char* GetString(uint32_t offset) const;

    // Empties the tree back to a lone root.
    void Clear();
    // Structural check of a tree that came from outside data: one root at
    // level 0, levels rising by at most one, levels below kMaxTypeTreeLevel,
    // at most kMaxTypeTreeChildren children per node, string offsets inside
    // their buffers and a terminated string buffer. On failure tells why.
    bool CheckConsistency(QueltStr* reason = nullptr) const;

    MemLabelIdentifier GetMemoryLabel() const { return m_MemLabel; }

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;

private:
    MemLabelIdentifier m_MemLabel;
};

// Layout equality of two subtrees: byte size, version, name, type and the
// align-after flag, then the children pairwise.
bool IsEqual(const TypeTreeIterator& a, const TypeTreeIterator& b);
// A descendant named by a dotted path ("m_Curve.Array"); null when absent.
TypeTreeIterator FindChildByPath(const TypeTreeIterator& it, const char* path);
