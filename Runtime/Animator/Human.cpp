/*
 * Sets up default Hand and Human blocks and lists the fields of Hand, Handle, Collider and Human
 * for serialisation. Constructors mark the bone mappings as empty and normalise the masses, while
 * the Transfer templates pass the fields one by one to whichever transfer object they are given.
 * The sequence of those calls is the sequence of the data, so it has to change together with the
 * structs and their layout asserts.
 */
#include "Runtime/Animator/Human.h"

#include "Runtime/Animator/BlockTransfer.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

namespace animator
{

namespace
{
// Hips, legs, feet, spine, chest, neck, head, shoulders, arms, hands, toes,
// eyes and jaw, in the body bone order; their sum is 82.5.
const float kDefaultBoneMass[kHumanBoneCount] = {12.0f, 10.0f, 10.0f, 4.0f, 4.0f, 0.8f, 0.8f, 2.5f,
                                                 24.0f, 1.0f,  4.0f,  0.5f, 0.5f, 2.0f, 2.0f, 1.5f,
                                                 1.5f,  0.5f,  0.5f,  0.2f, 0.2f, 0.0f, 0.0f, 0.0f};
} // namespace

Hand::Hand()
{
    // -1 means that no skeleton node is mapped; 0 would be a real node index.
    for (int32_t& index : m_HandBoneIndex)
        index = -1;
}

Human::Human()
{
    for (size_t i = 0; i < kHumanBoneCount; ++i)
    {
        m_HumanBoneIndex[i] = -1;
        m_ColliderIndex[i] = -1;
        // Dividing by the table's sum makes the masses fractions of the whole body: the first bone
        // gets 12 / 82.5, about 0.145. Changing a table entry means changing this divisor too.
        m_HumanBoneMass[i] = kDefaultBoneMass[i] / 82.5f;
    }
}

template <class TransferFunction> void Hand::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_HandBoneIndex);
}

template <class TransferFunction> void Handle::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_X);
    TRANSFER(m_ParentHumanIndex);
    TRANSFER(m_ID);
}

template <class TransferFunction> void Collider::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_X);
    TRANSFER(m_Type);
    TRANSFER(m_XMotionType);
    TRANSFER(m_YMotionType);
    TRANSFER(m_ZMotionType);
    TRANSFER(m_MinLimitX);
    TRANSFER(m_MaxLimitX);
    TRANSFER(m_MaxLimitY);
    TRANSFER(m_MaxLimitZ);
}

template <class TransferFunction> void Human::Transfer(TransferFunction& transfer)
{
    constexpr bool kBlob = kIsBlobTransfer<TransferFunction>;
    TRANSFER(m_RootX);
    TRANSFER(m_Skeleton);
    TRANSFER(m_SkeletonPose);
    TRANSFER(m_LeftHand);
    TRANSFER(m_RightHand);
    // Blob transfers pass the count as a field of its own, ahead of the array, matching its place
    // in the struct. For other transfers the count goes through the array call alone.
    if constexpr (kBlob)
        TRANSFER(m_HandlesCount);
    transfer.TransferOffsetPtrArray(m_Handles, m_HandlesCount, "m_Handles");
    if constexpr (kBlob)
        TRANSFER(m_ColliderCount);
    transfer.TransferOffsetPtrArray(m_ColliderArray, m_ColliderCount, "m_ColliderArray");
    TRANSFER(m_HumanBoneIndex);
    TRANSFER(m_HumanBoneMass);
    TRANSFER(m_ColliderIndex);
    TRANSFER(m_Scale);
    TRANSFER(m_ArmTwist);
    TRANSFER(m_ForeArmTwist);
    TRANSFER(m_UpperLegTwist);
    TRANSFER(m_LegTwist);
    TRANSFER(m_ArmStretch);
    TRANSFER(m_LegStretch);
    TRANSFER(m_FeetSpacing);
    TRANSFER(m_HasLeftHand);
    TRANSFER(m_HasRightHand);
    TRANSFER(m_HasTDoF);
    // Three one-byte flags come just before, so the position has to be brought back to an aligned
    // one.
    transfer.Align();
}

// The Transfer bodies are visible in this source file only, so other code links against the
// instantiations made here. A new block type needs its own line.
QUELT_INSTANTIATE_BLOCK_TRANSFER(Hand)
QUELT_INSTANTIATE_BLOCK_TRANSFER(Handle)
QUELT_INSTANTIATE_BLOCK_TRANSFER(Collider)
QUELT_INSTANTIATE_BLOCK_TRANSFER(Human)
} // namespace animator
