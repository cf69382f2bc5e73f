#include "Runtime/Serialization/Transfer/TypeTree.h"

#include "Runtime/Core/Utilities/CommonStrings.h"
#include "Runtime/Core/Utilities/StringFormat.h"

#include <cstring>

namespace
{
TypeTreeNode MakeNode(int level)
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Level = uint8_t(level);
    node.m_IsArray = 0;
    node.m_TypeStrOffset = 0;
    node.m_NameStrOffset = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}

// Position of the text in the common block, or -1.
int32_t FindCommonOffset(const char* text)
{
    const char* found = FindCommonString(GetCommonStringTable(), text);
    if (!found && !GetCommonStringTable())
    {
        // Before start-up has built the lookup table: scan the block.
        for (const char* p = kCommonStringsBlock; p < kCommonStringsBlock + kCommonStringsBlockSize;
             p += std::strlen(p) + 1)
            if (std::strcmp(p, text) == 0)
                return int32_t(p - kCommonStringsBlock);
        return -1;
    }
    return found ? int32_t(found - kCommonStringsBlock) : -1;
}
} // namespace

// ---- TypeTreeIterator ----

const TypeTreeNode& TypeTreeIterator::GetNode() const
{
    return m_Tree->m_Nodes[m_NodeIndex];
}

const char* TypeTreeIterator::Type() const
{
    return m_Tree->GetString(GetNode().m_TypeStrOffset);
}

const char* TypeTreeIterator::Name() const
{
    return m_Tree->GetString(GetNode().m_NameStrOffset);
}

int32_t TypeTreeIterator::GetByteOffset() const
{
    return m_NodeIndex < m_Tree->m_ByteOffsets.size() ? m_Tree->m_ByteOffsets[m_NodeIndex] : -1;
}

TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    const size_t next = m_NodeIndex + 1;
    if (next < m_Tree->m_Nodes.size() && m_Tree->m_Nodes[next].m_Level == GetNode().m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Next() const
{
    const int level = GetNode().m_Level;
    const auto& nodes = m_Tree->m_Nodes;
    for (size_t i = m_NodeIndex + 1; i < nodes.size(); ++i)
    {
        if (nodes[i].m_Level <= level)
            return nodes[i].m_Level == level ? TypeTreeIterator(m_Tree, i) : TypeTreeIterator();
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Last() const
{
    TypeTreeIterator it = *this;
    for (TypeTreeIterator next = it.Next(); next; next = next.Next())
        it = next;
    return it;
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    const int level = GetNode().m_Level;
    if (level == 0)
        return TypeTreeIterator();
    for (size_t i = m_NodeIndex; i-- > 0;)
        if (m_Tree->m_Nodes[i].m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i);
    return TypeTreeIterator();
}

// ---- TypeTree ----

TypeTree::TypeTree(MemLabelIdentifier label)
    : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label), m_MemLabel(label)
{
    m_Nodes.push_back(MakeNode(0));
}

void TypeTree::Clear()
{
    m_Nodes.clear();
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
    m_Nodes.push_back(MakeNode(0));
}

TypeTreeIterator TypeTree::AddChildNode(const TypeTreeIterator& parent)
{
    m_Nodes.push_back(MakeNode(GetNode(parent).m_Level + 1));
    return TypeTreeIterator(this, m_Nodes.size() - 1);
}

uint32_t TypeTree::AddString(const char* text)
{
    const int32_t common = FindCommonOffset(text);
    if (common >= 0)
        return uint32_t(common) | kCommonStringBit;

    const size_t length = std::strlen(text);
    const char* buffer = m_StringBuffer.data();
    const size_t size = m_StringBuffer.size();
    for (size_t pos = 0; pos < size;)
    {
        const char* s = buffer + pos;
        const void* nul = std::memchr(s, 0, size - pos);
        const size_t len = nul ? size_t(static_cast<const char*>(nul) - s) : size - pos;
        if (nul && len == length && std::memcmp(s, text, length) == 0)
            return uint32_t(pos);
        pos += len + 1;
    }
    const uint32_t offset = uint32_t(size);
    m_StringBuffer.resize_uninitialized(size + length + 1);
    std::memcpy(m_StringBuffer.data() + size, text, length + 1);
    return offset;
}

const char* TypeTree::GetString(uint32_t offset) const
{
    if (offset & kCommonStringBit)
    {
        const uint32_t pos = offset & ~kCommonStringBit;
        return pos < kCommonStringsBlockSize ? kCommonStringsBlock + pos : GetCommonEmptyString();
    }
    // A buffer read from outside data may lack its last terminator.
    if (offset < m_StringBuffer.size() && m_StringBuffer.back() == '\0')
        return m_StringBuffer.data() + offset;
    return GetCommonEmptyString();
}

void TypeTree::SetByteOffset(const TypeTreeIterator& it, int32_t offset)
{
    const size_t index = it.GetIndex();
    const size_t oldSize = m_ByteOffsets.size();
    if (index >= oldSize)
    {
        if (index + 1 > m_ByteOffsets.capacity())
        {
            size_t capacity = m_ByteOffsets.capacity() * 2;
            m_ByteOffsets.reserve(capacity > index + 1 ? capacity : index + 1);
        }
        m_ByteOffsets.resize_initialized(index + 1, -1);
    }
    m_ByteOffsets[index] = offset;
}

bool TypeTree::CheckConsistency(QueltStr* reason) const
{
    auto fail = [reason](const char* text, size_t node)
    {
        if (reason)
            *reason = Format("%s (node %zu)", text, node);
        return false;
    };
    if (m_Nodes.empty())
        return fail("The type tree has no root", 0);
    if (!m_StringBuffer.empty() && m_StringBuffer.back() != '\0')
        return fail("The type tree's string buffer is not terminated", 0);

    // Children counted per open ancestor level.
    int childCount[kMaxTypeTreeLevel] = {};
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const TypeTreeNode& node = m_Nodes[i];
        const int level = node.m_Level;
        if (i == 0 ? level != 0 : level == 0)
            return fail("The type tree must have exactly one root at level 0", i);
        if (i > 0 && level > m_Nodes[i - 1].m_Level + 1)
            return fail("A type tree node skips a level", i);
        if (level >= kMaxTypeTreeLevel)
            return fail("The type tree is too deep", i);
        if (level > 0 && ++childCount[level - 1] > kMaxTypeTreeChildren)
            return fail("A type tree node has too many children", i);
        childCount[level] = 0;
        for (uint32_t offset : {node.m_TypeStrOffset, node.m_NameStrOffset})
        {
            // A fresh node names offset 0 even in an empty buffer (read as "").
            const bool inRange = (offset & kCommonStringBit) ? (offset & ~kCommonStringBit) < kCommonStringsBlockSize
                                                             : offset < m_StringBuffer.size() || offset == 0;
            if (!inRange)
                return fail("A type tree string offset lies outside its buffer", i);
        }
    }
    return true;
}

// ---- Walks ----

namespace
{
bool SameString(const TypeTreeIterator& a, uint32_t aOffset, const TypeTreeIterator& b, uint32_t bOffset)
{
    if ((aOffset & kCommonStringBit) && (bOffset & kCommonStringBit))
        return aOffset == bOffset;
    return std::strcmp(a.GetTree()->GetString(aOffset), b.GetTree()->GetString(bOffset)) == 0;
}
} // namespace

bool IsEqual(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    const TypeTreeNode& na = a.GetNode();
    const TypeTreeNode& nb = b.GetNode();
    if (na.m_ByteSize != nb.m_ByteSize || na.m_Version != nb.m_Version)
        return false;
    if (!SameString(a, na.m_NameStrOffset, b, nb.m_NameStrOffset) ||
        !SameString(a, na.m_TypeStrOffset, b, nb.m_TypeStrOffset))
        return false;
    if ((na.m_MetaFlag ^ nb.m_MetaFlag) & 0x4000)
        return false;
    TypeTreeIterator ca = a.FirstChild();
    TypeTreeIterator cb = b.FirstChild();
    for (; ca && cb; ca = ca.Next(), cb = cb.Next())
        if (!IsEqual(ca, cb))
            return false;
    return !ca && !cb;
}

TypeTreeIterator FindChildByPath(const TypeTreeIterator& it, const char* path)
{
    const char* dot = std::strchr(path, '.');
    const size_t length = dot ? size_t(dot - path) : std::strlen(path);
    for (TypeTreeIterator child = it.FirstChild(); child; child = child.Next())
    {
        const char* name = child.Name();
        if (std::strncmp(name, path, length) == 0 && name[length] == '\0')
            return dot ? FindChildByPath(child, dot + 1) : child;
    }
    return TypeTreeIterator();
}
