/*
 * Serializes skeletons and their poses, builds them in memory from an AnimationAllocator, and
 * looks up nodes by identifier. Arrays are held through offset pointers with the count in a
 * separate field, and a skeleton's nodes and identifiers share one count, which both reading and
 * creation must keep true. Blob transfers handle the counts as fields of their own, while other
 * transfers get them along with the arrays. The lookup relies on the shared count to bound its
 * scan.
 */
#include "Runtime/Animator/Skeleton.h"

#include "Runtime/Animator/BlockTransfer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

namespace animator
{

template <class TransferFunction> void Node::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ParentId);
    TRANSFER(m_AxesId);
}

template <class TransferFunction> void Limit::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Min);
    TRANSFER(m_Max);
}

template <class TransferFunction> void Axes::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_PreQ);
    TRANSFER(m_PostQ);
    TRANSFER(m_Sgn);
    TRANSFER(m_Limit);
    TRANSFER(m_Length);
    TRANSFER(m_Type);
}

template <class TransferFunction> void Skeleton::Transfer(TransferFunction& transfer)
{
    if constexpr (kIsBlobTransfer<TransferFunction>)
    {
        // Each count is transferred before the arrays that use it.
        TRANSFER(m_Count);
        transfer.TransferOffsetPtrArray(m_Node, m_Count, "m_Node");
        transfer.TransferOffsetPtrArray(m_ID, m_Count, "m_ID");
        TRANSFER(m_AxesCount);
        transfer.TransferOffsetPtrArray(m_AxesArray, m_AxesCount, "m_AxesArray");
    }
    else
    {
        transfer.TransferOffsetPtrArray(m_Node, m_Count, "m_Node");
        if (transfer.IsReading())
        {
            // Both arrays share m_Count: identifiers stored with another
            // count would leave nodes without one, or more of them than the
            // storage holds.
            const uint32_t nodeCount = m_Count;
            // A separate count keeps the identifier array from overwriting m_Count. With 5 nodes
            // and 4 identifiers stored, idCount becomes 4 while m_Count stays 5, and the mismatch
            // is caught.
            uint32_t idCount = m_Count;
            transfer.TransferOffsetPtrArray(m_ID, idCount, "m_ID");
            if (idCount != nodeCount)
            {
                ErrorString(
                    Format("A skeleton stores %u nodes but %u node identifiers; it is refused.", nodeCount, idCount)
                        .c_str());
                // Without identifiers FindSkeletonNode returns -1 and does not scan m_Count
                // entries of a shorter array. The function carries on, so the axes that follow are
                // still transferred.
                m_ID = nullptr;
                MarkBlockUnreadable(transfer);
            }
        }
        else
            transfer.TransferOffsetPtrArray(m_ID, m_Count, "m_ID");
        transfer.TransferOffsetPtrArray(m_AxesArray, m_AxesCount, "m_AxesArray");
    }
}

template <class TransferFunction> void SkeletonPose::Transfer(TransferFunction& transfer)
{
    if constexpr (kIsBlobTransfer<TransferFunction>)
        TRANSFER(m_Count);
    transfer.TransferOffsetPtrArray(m_X, m_Count, "m_X");
}

// The Transfer templates are defined only in this file, so each type needs its instantiation here
// for other files to link against it.
QUELT_INSTANTIATE_BLOCK_TRANSFER(Node)
QUELT_INSTANTIATE_BLOCK_TRANSFER(Limit)
QUELT_INSTANTIATE_BLOCK_TRANSFER(Axes)
QUELT_INSTANTIATE_BLOCK_TRANSFER(Skeleton)
QUELT_INSTANTIATE_BLOCK_TRANSFER(SkeletonPose)

Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, AnimationAllocator& allocator)
{
    Skeleton* skeleton = NewBlobBlock<Skeleton>(&allocator);
    if (skeleton == nullptr)
        return nullptr;
    OffsetPtrArrayRef<Node, uint32_t> nodes(skeleton->m_Node, skeleton->m_Count, &allocator);
    nodes.Resize(nodeCount);
    // m_Count already equals nodeCount after the first resize. This local count starts at 0 to
    // match the still empty identifier array, and both arrays end at nodeCount entries.
    uint32_t idCount = 0;
    OffsetPtrArrayRef<uint32_t, uint32_t> ids(skeleton->m_ID, idCount, &allocator);
    ids.Resize(nodeCount);
    OffsetPtrArrayRef<Axes, uint32_t> axes(skeleton->m_AxesArray, skeleton->m_AxesCount, &allocator);
    axes.Resize(axesCount);
    // One check after the three resizes covers them all, so a caller gets either a skeleton with
    // all its arrays or null.
    if (nodes.Failed() || ids.Failed() || axes.Failed())
        return nullptr;
    return skeleton;
}

SkeletonPose* CreateSkeletonPose(uint32_t count, AnimationAllocator& allocator)
{
    SkeletonPose* pose = NewBlobBlock<SkeletonPose>(&allocator);
    if (pose == nullptr)
        return nullptr;
    OffsetPtrArrayRef<xform, uint32_t> transforms(pose->m_X, pose->m_Count, &allocator);
    transforms.Resize(count);
    return transforms.Failed() ? nullptr : pose;
}

// Scans from the front and returns the index of the first match, or -1. For identifiers 7, 9, 9 a
// search for 9 gives 1. The cost grows with the node count.
int32_t FindSkeletonNode(const Skeleton& skeleton, uint32_t id)
{
    const uint32_t* ids = skeleton.m_ID.Get();
    if (ids == nullptr)
        return -1;
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        if (ids[i] == id)
            return int32_t(i);
    return -1;
}
} // namespace animator
