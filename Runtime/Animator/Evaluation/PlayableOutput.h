#pragma once
// What every node of an animator's playable graph evaluates into: values
// with their mask, root motion and the human poses. The record owns every
// block it points to; made and released through the caller's
// AnimationAllocator by the evaluating thread.

#include "Runtime/Animator/Evaluation/MotionOutput.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"

class AnimationAllocator;

namespace animator
{

struct PlayableOutput
{
    ValueArray* m_ValueArray = nullptr;
    ValueArrayMask* m_ValueArrayMask = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_HumanPoseBase = nullptr;
};

// A motion output with every transform at identity and every other field 0.
MotionOutput* CreateMotionOutput(AnimationAllocator& allocator);
HumanPose* CreateHumanPose(AnimationAllocator& allocator);

PlayableOutput* CreatePlayableOutput(const ValueArrayConstant& constant, bool rootMotion, bool human,
                                     bool leaveOutBasePose, AnimationAllocator& allocator);
void DestroyPlayableOutput(PlayableOutput* output, AnimationAllocator& allocator);
void CopyPlayableOutput(const PlayableOutput& source, PlayableOutput& destination, bool rootMotion, bool human,
                        const HumanPoseMask& mask);
} // namespace animator
