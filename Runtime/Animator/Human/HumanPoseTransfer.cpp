// The stored form of a human pose, its goals and hands.
#include "Runtime/Animator/BlockTransfer.h"
#include "Runtime/Animator/Human/HumanPose.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

namespace animator
{

template <class TransferFunction> void HandPose::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_GrabX);
    TRANSFER(m_DoFArray);
    TRANSFER(m_Override);
    TRANSFER(m_CloseOpen);
    TRANSFER(m_InOut);
    TRANSFER(m_Grab);
}

template <class TransferFunction> void HumanGoal::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_X);
    TRANSFER(m_WeightT);
    TRANSFER(m_WeightR);
    TRANSFER(m_HintT);
    TRANSFER(m_HintWeightT);
}

// The order of these lines is the stored layout. In bytes: root 48, look-at 32, goals 4 + 4 × 76,
// hands 2 × 148, muscles 4 + 52 × 4, translations 4 + 7 × 16, together 1012.
template <class TransferFunction> void HumanPose::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_RootX);
    TRANSFER(m_LookAtPosition);
    TRANSFER(m_LookAtWeight);
    TRANSFER(m_GoalArray);
    TRANSFER(m_LeftHandPose);
    TRANSFER(m_RightHandPose);
    TRANSFER(m_DoFArray);
    TRANSFER(m_TDoFArray);
}

// The template bodies are visible in this file alone, so other files link against the
// instantiations made here.
QUELT_INSTANTIATE_BLOCK_TRANSFER(HandPose)
QUELT_INSTANTIATE_BLOCK_TRANSFER(HumanGoal)
QUELT_INSTANTIATE_BLOCK_TRANSFER(HumanPose)
} // namespace animator
