#pragma once
// The avatar steps of one animator's frame: feet pivot and root motion,
// the human pose written into the human skeleton (with foot IK), the IK
// pass, and the human skeleton written into the avatar skeleton's pose or
// matrices. They touch only the given animator's records; any thread, one
// animator at a time. A generic avatar passes through the humanoid steps.

#include "Runtime/Animator/Evaluation/AvatarRecords.h"

namespace animator
{
void AvatarEvaluateHumanPose(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                             AvatarMemory& memory, AvatarWorkspace& workspace, bool singlePose);
void AvatarWriteSkeletonPose(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                             AvatarMemory& memory, AvatarWorkspace& workspace);
void AvatarSkeletonPoseFromHuman(const AvatarConstant& constant, const AvatarMemory& memory, AvatarWorkspace& workspace,
                                 SkeletonPose& avatarPose);
void AvatarSkeletonMatricesFromHuman(const AvatarConstant& constant, const AvatarMemory& memory,
                                     AvatarWorkspace& workspace, SkeletonMatrixArray& avatarMatrices);

// leftFoot: goal 0, else goal 1.
void AvatarFootIK(bool leftFoot, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                  const AvatarWorkspace& workspace, AvatarOutput& output);
void AvatarEvaluateIK(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                      AvatarMemory& memory, AvatarWorkspace& workspace, bool computeHints);

void AvatarFeetPivot(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                     AvatarWorkspace& workspace, AvatarOutput& output);
void AvatarApplyRootMotion(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                           AvatarMemory& memory);
} // namespace animator
