/*
 * Finds the script reference by adding up the sizes of the fields before it, then reads eight
 * bytes at that place without building the object.
 */
#include "Runtime/Serialization/ScriptReferenceFromBytes.h"

#include "Runtime/Serialization/Transfer/CacheReaderBase.h"
#include "Runtime/Serialization/Transfer/SwapEndianBytes.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <cstring>

bool ReadScriptReferenceFromRawBytes(const TypeTree& tree, CacheReaderBase& reader, uint64_t start, uint64_t size,
                                     bool swapEndianess, LocalSerializedObjectIdentifier& out)
{
    if (tree.m_Nodes.empty())
        return false;
    uint64_t offset = 0;
    for (TypeTreeIterator field = tree.Root().FirstChild(); !field.IsNull(); field = field.Next())
    {
        const TypeTreeNode& node = field.GetNode();
        // Without a fixed size, the offset of the following fields cannot be known from the tree
        // alone.
        if (node.m_ByteSize < 0) // -1: variable size
            return false;
        if (std::strcmp(field.Name(), "m_Script") == 0)
        {
            // Outside data: a reference past the object's bytes is not its own.
            if (offset + 8 > size)
                return false;
            int32_t pair[2] = {0, 0};
            if (!reader.DirectRead(pair, start + offset, sizeof(pair)))
                return false;
            if (swapEndianess)
            {
                SwapEndianBytes(pair[0]);
                SwapEndianBytes(pair[1]);
            }
            // The output is written only here, so a failed call leaves it as it was.
            out.localSerializedFileIndex = pair[0];
            out.localIdentifierInFile = pair[1];
            return true;
        }
        // The offset counts from the object's start. After an 8-byte field, a 1-byte field with
        // the align flag takes it to 9, then up to 12.
        offset += uint32_t(node.m_ByteSize);
        if (node.m_MetaFlag & kAlignAfterFlag)
            offset = (offset + 3) & ~uint64_t(3);
    }
    return false;
}
