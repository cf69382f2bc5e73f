#include "Tools/GameBuilder/TransferAlignment.h"

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <cstring>

namespace
{
bool IsLeaf(const TypeTreeIterator& it)
{
    return it.FirstChild().IsNull();
}

// Whether the stream position, a multiple of 4 before the node, is one after
// it; every field inside that breaks the contract is added to out.
bool KeepsAlignment(const TypeTreeIterator& it, const std::string& path, std::vector<std::string>& out)
{
    const TypeTreeNode& node = it.GetNode();
    const bool alignsAfter = (node.m_MetaFlag & kAlignAfterFlag) != 0;
    TypeTreeIterator child = it.FirstChild();
    if (child.IsNull())
        return alignsAfter || node.m_ByteSize % 4 == 0;
    if (node.m_IsArray)
    {
        // The count is 4 bytes; the elements decide the rest.
        const TypeTreeIterator element = child.Next();
        return alignsAfter || element.IsNull() || KeepsAlignment(element, path + ".data", out);
    }
    const bool isPair = std::strcmp(it.Type(), "pair") == 0;
    bool keeps = true;
    int32_t position = 0; // modulo 4, within a run of small values
    for (; !child.IsNull(); child = child.Next())
    {
        const std::string childPath = path + "." + child.Name();
        const TypeTreeNode& field = child.GetNode();
        if (IsLeaf(child))
        {
            // Values of one size in a row are packed; the run must end on a
            // multiple of 4, or align after its last value.
            position = (field.m_MetaFlag & kAlignAfterFlag) ? 0 : (position + field.m_ByteSize % 4) % 4;
            const TypeTreeIterator next = child.Next();
            const bool runGoesOn = !next.IsNull() && IsLeaf(next) && next.GetNode().m_ByteSize == field.m_ByteSize;
            if (position != 0 && !runGoesOn)
            {
                keeps = false;
                position = 0;
                if (!isPair)
                    out.push_back(childPath);
            }
            continue;
        }
        const size_t before = out.size();
        if (KeepsAlignment(child, childPath, out))
            continue;
        keeps = false;
        // A field that breaks it and holds nothing that does is the culprit;
        // for a container that is the container, not its "Array".
        if (!isPair && out.size() == before && std::strcmp(child.Name(), "Array") != 0)
            out.push_back(childPath);
    }
    return alignsAfter || keeps;
}
} // namespace

std::vector<std::string> FindFieldsWithoutAlign(const TypeTree& tree)
{
    std::vector<std::string> out;
    KeepsAlignment(tree.Root(), tree.Root().Name(), out);
    return out;
}

std::vector<std::string> FindFieldsWithoutAlign(Object& object)
{
    TypeTree tree;
    BuildObjectTypeTree(object, tree, kReadWriteFromSerializedFile);
    return FindFieldsWithoutAlign(tree);
}
