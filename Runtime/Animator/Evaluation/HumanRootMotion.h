#pragma once
// The root motion and pose of one humanoid clip evaluation: the sampled
// curve values become a HumanPose, and the motion output gets the step's
// velocities, the motion, feet and target transforms and the foot speeds,
// with loop blending, mirroring and match targets. The clip's own records
// only; any thread, one clip memory at a time.

#include "Runtime/Animator/Evaluation/MotionOutput.h"
#include "Runtime/Animator/Human/HumanPose.h"

namespace animator
{
// values: the sampled curve values (valueCount of them), indexed through
// the constant's m_IndexArray.
void EvaluateHumanRootMotion(const ClipMuscleConstant& constant, const ClipInput& input, const float* values,
                             uint32_t valueCount, MotionOutput& output, HumanPose& pose, ClipMemory& memory);
} // namespace animator
