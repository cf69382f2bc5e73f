/*
 * Serializes the avatar constant, brings data stored in older versions up to the current layout
 * and checks the result for consistency. Transfer runs the upgrade itself when a SafeBinaryRead
 * meets version 1 or 2, taking memory from the allocator passed as the transfer's user data.
 * Validation is a separate step that Transfer does not call: it returns the first problem as text,
 * or an empty string. It has to pass before the stored node indices are used, because the upgrade
 * leaves bad entries for it to report.
 */
#include "Runtime/Animator/AvatarConstant.h"

#include "Runtime/Animator/BlockTransfer.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <algorithm>
#include <type_traits>

namespace animator
{

// The order of the fields is part of the stored layout, so moving one changes the format. Array
// counts are transferred as fields of their own only for blobs; for other transfers the count is
// just handed to the array call.
template <class TransferFunction> void AvatarConstant::Transfer(TransferFunction& transfer)
{
    constexpr bool kBlob = kIsBlobTransfer<TransferFunction>;
    transfer.SetVersion(3);
    TRANSFER(m_AvatarSkeleton);
    TRANSFER(m_AvatarSkeletonPose);
    TRANSFER(m_DefaultPose);
    if constexpr (kBlob)
        TRANSFER(m_SkeletonNameIDCount);
    transfer.TransferOffsetPtrArray(m_SkeletonNameIDArray, m_SkeletonNameIDCount, "m_SkeletonNameIDArray");
    TRANSFER(m_Human);
    if constexpr (kBlob)
        TRANSFER(m_HumanSkeletonIndexCount);
    transfer.TransferOffsetPtrArray(m_HumanSkeletonIndexArray, m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexArray");
    if constexpr (kBlob)
        TRANSFER(m_HumanSkeletonReverseIndexCount);
    transfer.TransferOffsetPtrArray(m_HumanSkeletonReverseIndexArray, m_HumanSkeletonReverseIndexCount,
                                    "m_HumanSkeletonReverseIndexArray");
    TRANSFER(m_RootMotionBoneIndex);
    TRANSFER(m_RootMotionBoneX);
    TRANSFER(m_RootMotionSkeleton);
    TRANSFER(m_RootMotionSkeletonPose);
    if constexpr (kBlob)
        TRANSFER(m_RootMotionSkeletonIndexCount);
    transfer.TransferOffsetPtrArray(m_RootMotionSkeletonIndexArray, m_RootMotionSkeletonIndexCount,
                                    "m_RootMotionSkeletonIndexArray");
    transfer.Align();

    // For other transfer types this block is not compiled, so they never upgrade.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Reduces the version to the steps the upgrade knows. Version 2 fails the first test and
        // passes the second, giving 2; anything newer counts as 3.
        const int stored = transfer.IsVersionSmallerOrEqual(1) ? 1 : transfer.IsVersionSmallerOrEqual(2) ? 2 : 3;
        // The cast is unchecked, so whoever starts the transfer must pass an AnimationAllocator or
        // null as user data.
        AnimationAllocator* allocator = static_cast<AnimationAllocator*>(transfer.GetUserData());
        // Older data without an allocator, or with a failed upgrade, is marked unreadable, as its
        // arrays may be only partly built. Current data needs no allocator here.
        if (stored < 3 && (allocator == nullptr || !UpgradeAvatarConstant(*this, stored, *allocator)))
            transfer.MarkBlockUnreadable();
    }
}

// The template body is visible only in this source file, so the versions used elsewhere have to be
// instantiated here, after it.
QUELT_INSTANTIATE_BLOCK_TRANSFER(AvatarConstant)

void RegisterAvatarConstantRenames()
{
    // The stored name comes first, then the member name that Transfer uses now.
    RegisterAllowNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterAllowNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
    // The controller constant's, registered with them.
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
}

namespace
{
// count entries of a new int32 array from the allocator; false when none.
bool NewIndexArray(OffsetPtr<int32_t>& array, uint32_t& count, uint32_t n, AnimationAllocator& allocator)
{
    // The wrapper holds references to the array and its count, so Resize updates both and the
    // callers never set the count. They do fill every entry themselves.
    OffsetPtrArrayRef<int32_t, uint32_t> entries(array, count, &allocator);
    entries.Resize(n);
    return !entries.Failed();
}

// Makes the root-motion skeleton a full copy of the avatar skeleton, with its pose and a node
// mapping. On failure the parts already assigned stay in the constant, so the caller must discard
// it.
bool BuildRootMotionFromAvatarSkeleton(AvatarConstant& constant, AnimationAllocator& allocator)
{
    const Skeleton* source = constant.m_AvatarSkeleton.Get();
    // A count without storage is treated as zero, so the copies below never read through a null
    // array.
    const uint32_t nodeCount = source != nullptr && source->m_Node.Get() != nullptr ? source->m_Count : 0;
    const uint32_t axesCount = source != nullptr && source->m_AxesArray.Get() != nullptr ? source->m_AxesCount : 0;
    Skeleton* skeleton = CreateSkeleton(nodeCount, axesCount, allocator);
    if (skeleton == nullptr)
        return false;
    if (nodeCount > 0)
    {
        std::copy_n(source->m_Node.Get(), nodeCount, skeleton->m_Node.Get());
        if (source->m_ID.Get() != nullptr)
            std::copy_n(source->m_ID.Get(), nodeCount, skeleton->m_ID.Get());
    }
    if (axesCount > 0)
        std::copy_n(source->m_AxesArray.Get(), axesCount, skeleton->m_AxesArray.Get());
    constant.m_RootMotionSkeleton = skeleton;

    SkeletonPose* pose = CreateSkeletonPose(nodeCount, allocator);
    if (pose == nullptr)
        return false;
    // The two counts may differ: with 60 nodes and a pose of 50, the first 50 are copied and the
    // rest keep what CreateSkeletonPose gave them.
    if (const SkeletonPose* avatarPose = constant.m_AvatarSkeletonPose.Get(); avatarPose && avatarPose->m_X.Get())
        std::copy_n(avatarPose->m_X.Get(), std::min(nodeCount, avatarPose->m_Count), pose->m_X.Get());
    constant.m_RootMotionSkeletonPose = pose;

    if (!NewIndexArray(constant.m_RootMotionSkeletonIndexArray, constant.m_RootMotionSkeletonIndexCount, nodeCount,
                       allocator))
        return false;
    // Both skeletons have the same nodes in the same order, so each maps to itself: entry 7 is 7.
    for (uint32_t i = 0; i < nodeCount; ++i)
        constant.m_RootMotionSkeletonIndexArray[i] = int32_t(i);
    return true;
}

// Inverts the human-to-avatar mapping. With five avatar nodes, a forward array of 0, 2, 3 gives 0,
// -1, 1, 2, -1. The human and its skeleton must not be null, which UpgradeAvatarConstant checks
// first.
bool BuildReverseIndex(AvatarConstant& constant, AnimationAllocator& allocator)
{
    const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    const uint32_t avatarCount = avatarSkeleton != nullptr ? avatarSkeleton->m_Count : 0;
    if (!NewIndexArray(constant.m_HumanSkeletonReverseIndexArray, constant.m_HumanSkeletonReverseIndexCount,
                       avatarCount, allocator))
        return false;
    int32_t* reverse = constant.m_HumanSkeletonReverseIndexArray.Get();
    // Avatar nodes that no human node maps to keep this -1.
    std::fill_n(reverse, avatarCount, -1);
    const int32_t* forward = constant.m_HumanSkeletonIndexArray.Get();
    const uint32_t humanCount = constant.m_Human->m_Skeleton->m_Count;
    // Bounded by both counts, since the stored array may be shorter than the human skeleton. If
    // two human nodes name the same avatar node, the later one wins.
    const uint32_t mapped = forward != nullptr ? std::min(humanCount, constant.m_HumanSkeletonIndexCount) : 0;
    // Entries that name no avatar node are left for the validation to refuse.
    for (uint32_t i = 0; i < mapped; ++i)
        if (forward[i] >= 0 && uint32_t(forward[i]) < avatarCount)
            reverse[forward[i]] = int32_t(i);
    return true;
}
} // namespace

// The steps add up: version 1 data goes through both, version 2 only through the second, and
// version 3 returns true unchanged.
bool UpgradeAvatarConstant(AvatarConstant& constant, int storedVersion, AnimationAllocator& allocator)
{
    // A root-motion bone of -1 means there is none, so no root-motion skeleton is built.
    if (storedVersion <= 1 && constant.m_RootMotionBoneIndex != -1 &&
        !BuildRootMotionFromAvatarSkeleton(constant, allocator))
        return false;
    // Avatars without a human, or with an empty human skeleton, have nothing to invert and pass
    // through.
    if (storedVersion <= 2 && !constant.m_Human.IsNull() && !constant.m_Human->m_Skeleton.IsNull() &&
        constant.m_Human->m_Skeleton->m_Count >= 1 && !BuildReverseIndex(constant, allocator))
        return false;
    return true;
}

namespace
{
// Whether a counted array's storage is there for its count.
template <class T> bool HasStorage(const OffsetPtr<T>& array, uint32_t count)
{
    return count == 0 || !array.IsNull();
}

// With a count of 5, the indices 0 to 4 pass, and so does -1 unless allowNone is false; 5 and -2
// fail. With a count of 0 only -1 can pass.
bool IsIndex(int32_t index, uint32_t count, bool allowNone = true)
{
    return (allowNone && index == -1) || (index >= 0 && uint32_t(index) < count);
}

// A missing skeleton is not an error. Storage is checked before the loop because the loop reads
// the node array.
QueltStr CheckSkeleton(const Skeleton* skeleton, const char* what)
{
    if (skeleton == nullptr)
        return QueltStr();
    if (!HasStorage(skeleton->m_Node, skeleton->m_Count) || !HasStorage(skeleton->m_ID, skeleton->m_Count) ||
        !HasStorage(skeleton->m_AxesArray, skeleton->m_AxesCount))
        return Format("%s has a count without storage", what);
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        // Node 3 may have the parent 0, 1, 2 or -1, but not 3 or 4. As a parent's index is always
        // lower, a walk up the parents must end, like the one in HumanPoseHandler::Create.
        const Node& node = skeleton->m_Node[i];
        // A root at 0, and every parent before its child.
        if (i == 0 ? node.m_ParentId != -1 : !(node.m_ParentId == -1 || IsIndex(node.m_ParentId, i, false)))
            return Format("%s node %u has the parent %d", what, i, node.m_ParentId);
        if (!IsIndex(node.m_AxesId, skeleton->m_AxesCount))
            return Format("%s node %u has the axes index %d of %u", what, i, node.m_AxesId, skeleton->m_AxesCount);
    }
    return QueltStr();
}

// A missing pose is accepted; only one that claims entries without having them is reported.
QueltStr CheckPose(const SkeletonPose* pose, const char* what)
{
    if (pose != nullptr && !HasStorage(pose->m_X, pose->m_Count))
        return Format("%s has a count without storage", what);
    return QueltStr();
}

// range is the node count of the skeleton that the entries point into, not the length of the
// array.
QueltStr CheckIndices(const OffsetPtr<int32_t>& array, uint32_t count, uint32_t range, const char* what)
{
    if (!HasStorage(array, count))
        return Format("%s has a count without storage", what);
    for (uint32_t i = 0; i < count; ++i)
        if (!IsIndex(array[i], range))
            return Format("%s entry %u is %d of %u", what, i, array[i], range);
    return QueltStr();
}

// The skeleton is checked before anything else because its node count is the limit for the bone
// indices further down.
QueltStr CheckHuman(const Human& human)
{
    QueltStr error = CheckSkeleton(human.m_Skeleton.Get(), "the human skeleton");
    if (error.empty())
        error = CheckPose(human.m_SkeletonPose.Get(), "the human skeleton pose");
    if (!error.empty())
        return error;
    if (!HasStorage(human.m_Handles, human.m_HandlesCount) || !HasStorage(human.m_ColliderArray, human.m_ColliderCount))
        return "the human's handles or colliders have a count without storage";
    // Without a skeleton the limit is 0, so each bone must then be -1.
    const uint32_t nodes = human.m_Skeleton.IsNull() ? 0 : human.m_Skeleton->m_Count;
    for (size_t i = 0; i < kHumanBoneCount; ++i)
    {
        if (!IsIndex(human.m_HumanBoneIndex[i], nodes))
            return Format("human bone %u is node %d of %u", unsigned(i), human.m_HumanBoneIndex[i], nodes);
        if (!IsIndex(human.m_ColliderIndex[i], human.m_ColliderCount))
            return Format("human bone %u has the collider %d of %u", unsigned(i), human.m_ColliderIndex[i],
                          human.m_ColliderCount);
    }
    // Either hand may be missing. The bones of both index the same human skeleton as the body's.
    const Hand* hands[2] = {human.m_LeftHand.Get(), human.m_RightHand.Get()};
    for (int side = 0; side < 2; ++side)
    {
        if (hands[side] == nullptr)
            continue;
        for (size_t i = 0; i < kHandBoneCount; ++i)
            if (!IsIndex(hands[side]->m_HandBoneIndex[i], nodes))
                return Format("%s hand bone %u is node %d of %u", side == 0 ? "left" : "right", unsigned(i),
                              hands[side]->m_HandBoneIndex[i], nodes);
    }
    return QueltStr();
}
} // namespace

// The skeletons come first because their node counts are the ranges for the later checks. Each
// check runs only while no error has been found, so the text names the first problem.
QueltStr ValidateAvatarConstant(const AvatarConstant& constant)
{
    const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    const uint32_t avatarNodes = avatarSkeleton != nullptr ? avatarSkeleton->m_Count : 0;
    QueltStr error = CheckSkeleton(avatarSkeleton, "the avatar skeleton");
    if (error.empty())
        error = CheckSkeleton(constant.m_RootMotionSkeleton.Get(), "the root-motion skeleton");
    if (error.empty())
        error = CheckPose(constant.m_AvatarSkeletonPose.Get(), "the avatar skeleton pose");
    if (error.empty())
        error = CheckPose(constant.m_DefaultPose.Get(), "the default pose");
    if (error.empty())
        error = CheckPose(constant.m_RootMotionSkeletonPose.Get(), "the root-motion skeleton pose");
    if (error.empty() && !HasStorage(constant.m_SkeletonNameIDArray, constant.m_SkeletonNameIDCount))
        error = "the node name identifiers have a count without storage";
    if (!error.empty())
        return error;
    // -1 is accepted and means that the avatar has no root-motion bone.
    if (!IsIndex(constant.m_RootMotionBoneIndex, avatarNodes))
        return Format("the root-motion bone is node %d of %u", constant.m_RootMotionBoneIndex, avatarNodes);

    const Human* human = constant.m_Human.Get();
    const uint32_t humanNodes = human != nullptr && !human->m_Skeleton.IsNull() ? human->m_Skeleton->m_Count : 0;
    // The assignment inside the condition keeps the error text for the return; without a human it
    // is not evaluated.
    if (human != nullptr && !(error = CheckHuman(*human)).empty())
        return error;
    // The ranges cross over: forward entries must name avatar nodes, reverse entries human nodes.
    // Without a human the reverse range is 0, so any reverse entries must be -1.
    error = CheckIndices(constant.m_HumanSkeletonIndexArray, constant.m_HumanSkeletonIndexCount, avatarNodes,
                         "the human-to-avatar node mapping");
    if (error.empty())
        error = CheckIndices(constant.m_HumanSkeletonReverseIndexArray, constant.m_HumanSkeletonReverseIndexCount,
                             humanNodes, "the avatar-to-human node mapping");
    if (error.empty())
        error = CheckIndices(constant.m_RootMotionSkeletonIndexArray, constant.m_RootMotionSkeletonIndexCount,
                             avatarNodes, "the root-motion node mapping");
    return error;
}
} // namespace animator
