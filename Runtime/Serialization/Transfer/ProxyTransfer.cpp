/*
 * Builds a type tree with a cursor: m_Current is the open node, BeginTransfer adds a child and
 * descends, and EndTransfer folds the child's size into its parent and climbs back. Begin and end
 * calls must pair up, even below the depth limit, where m_SkippedDepth counts them in place of
 * nodes. A byte size of -1 means variable length and carries over to the enclosing nodes.
 */
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"

ProxyTransfer::ProxyTransfer(TypeTree& tree, uint32_t flags, void* objectData, int objectSize)
    : m_Tree(tree), m_ObjectPtr(static_cast<char*>(objectData)), m_ObjectSize(objectSize)
{
    m_Flags = flags;
}

void ProxyTransfer::BeginTransfer(const char* name, const char* typeName, void* data, uint32_t metaFlags)
{
    // Inside a left-out node only the depth is counted, so the matching EndTransfer calls lead
    // back to the last real node.
    if (m_SkippedDepth > 0)
    {
        ++m_SkippedDepth;
        return;
    }

    TypeTreeIterator node;
    if (m_Current.IsNull())
    {
        node = m_Tree.Root();
        m_Tree.GetNode(node).m_MetaFlag = metaFlags;
    }
    else
    {
        // A level that a stored tree could not hold is left out; a uint8
        // level would otherwise wrap and corrupt the tree.
        if (CurrentNode().m_Level + 1 >= kMaxTypeTreeLevel)
        {
            if (!m_TooDeep)
                ErrorString(Format("The type tree of '%s' is deeper than %d levels; the field '%s' and what it holds "
                                   "are left out.",
                                   m_Tree.Root().Type(), kMaxTypeTreeLevel, name)
                                .c_str());
            m_TooDeep = true;
            m_SkippedDepth = 1;
            return;
        }
        // Children inherit their parent's flags except kChildAlignsFlag, which travels the other
        // way, from child to parent in EndTransfer.
        const uint32_t inherited = CurrentNode().m_MetaFlag & ~uint32_t(kChildAlignsFlag);
        node = m_Tree.AddChildNode(m_Current);
        m_Tree.GetNode(node).m_MetaFlag = metaFlags | inherited;
    }

    m_Tree.SetType(node, typeName);
    m_Tree.SetName(node, name);
    TypeTreeNode& n = m_Tree.GetNode(node);
    n.m_ByteSize = 0;
    // These debug fields take no index, so they do not shift the numbers of the fields after them.
    if ((n.m_MetaFlag & kDebugFieldFlag) && (m_Flags & kSerializeDebugProperties))
        n.m_Index = -1;
    else
        n.m_Index = m_Index++;

    // An address inside neither object, such as that of a temporary array element, sets no byte
    // offset. Offsets into the scripting object carry the top bit: 16 is stored as 0x80000010.
    if (m_ObjectPtr && data)
    {
        const char* p = static_cast<const char*>(data);
        const ptrdiff_t offset = p - m_ObjectPtr;
        const ptrdiff_t scriptingOffset = p - m_ScriptingObjectPtr;
        if (offset >= 0 && offset < m_ObjectSize)
            m_Tree.SetByteOffset(node, int32_t(offset));
        else if (m_ScriptingObjectPtr && scriptingOffset >= 0 && scriptingOffset < m_ScriptingObjectSize)
            m_Tree.SetByteOffset(node, int32_t(uint32_t(scriptingOffset) | 0x80000000u));
    }
    m_Current = node;
}

void ProxyTransfer::EndTransfer()
{
    if (m_SkippedDepth > 0)
    {
        --m_SkippedDepth;
        return;
    }
    const TypeTreeNode child = CurrentNode();
    m_Current = m_Current.Parent();
    if (m_Current.IsNull())
        return;
    TypeTreeNode& parent = CurrentNode();
    // Children of 4 and 8 bytes give a parent of 12; one child of -1 keeps the parent at -1
    // whatever follows.
    parent.m_ByteSize = (parent.m_ByteSize != -1 && child.m_ByteSize != -1) ? parent.m_ByteSize + child.m_ByteSize : -1;
    if (child.m_MetaFlag & kChildAlignsFlag)
        parent.m_MetaFlag |= kChildAlignsFlag;
}

// The array node is begun with null data and so gets no byte offset of its own.
void ProxyTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size, uint32_t metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    if (m_SkippedDepth == 0)
        CurrentNode().m_IsArray = 1;
    DescribeBasic("size", "int", &size, 4, 0);
}

void ProxyTransfer::EndArrayTransfer()
{
    // Replaces the sum of the count and the one described element, which says nothing about the
    // real length.
    if (m_SkippedDepth == 0)
        CurrentNode().m_ByteSize = -1;
    EndTransfer();
}

void ProxyTransfer::DescribeBasic(const char* name, const char* typeName, void* data, int32_t size, uint32_t metaFlags)
{
    BeginTransfer(name, typeName, data, metaFlags);
    if (m_SkippedDepth == 0)
        CurrentNode().m_ByteSize = size;
    EndTransfer();
}

void ProxyTransfer::SetVersion(int version)
{
    if (m_SkippedDepth == 0 && !m_Current.IsNull())
        CurrentNode().m_Version = int16_t(version);
}

// Only children begun after this call inherit the added flags.
void ProxyTransfer::AddMetaFlag(uint32_t flags)
{
    if (m_SkippedDepth == 0 && !m_Current.IsNull())
        CurrentNode().m_MetaFlag |= flags;
}

void ProxyTransfer::Align()
{
    if (m_SkippedDepth > 0 || m_Current.IsNull())
        return;
    TypeTreeIterator child = m_Current.FirstChild();
    if (child.IsNull())
        return;
    // Padding follows the field described last, so the flag goes on the last child, while the open
    // node just records that something inside it aligns.
    m_Tree.GetNode(child.Last()).m_MetaFlag |= kAlignAfterFlag;
    CurrentNode().m_MetaFlag |= kChildAlignsFlag;
}

void ProxyTransfer::TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags)
{
    BeginTransfer(name, "TypelessData", nullptr, metaFlags);
    if (m_SkippedDepth == 0)
        CurrentNode().m_IsArray = 1;
    DescribeBasic("size", "int", byteCount, 4, 0);
    DescribeBasic("data", "UInt8", nullptr, 1, metaFlags);
    if (m_SkippedDepth == 0)
        CurrentNode().m_ByteSize = -1;
    EndTransfer();
    // Called after EndTransfer, when the enclosing node is current again and the typeless node is
    // its last child, so the alignment lands behind the whole byte block.
    Align();
}

// Only the reference to the streamed data is described; the image bytes get no node.
void ProxyTransfer::TransferResourceImage(ActiveResourceImage, const char* name, StreamingInfo& info, void*, uint32_t)
{
    BeginTransfer(name, "StreamingInfo", &info, 0);
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    Transfer(info.path, "path");
    EndTransfer();
}
