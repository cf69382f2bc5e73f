#pragma once
// HumanPoseHandler: reads the pose of a humanoid transform hierarchy as
// muscles with the body position and rotation, and writes such a pose back
// onto the transforms, without an Animator. It holds the avatar and the
// transforms by instance ID and looks them up on every call, so a
// destroyed avatar or transform is noticed instead of being read; only a
// humanoid avatar with data is accepted. Main thread only.

#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>
#include <memory>
#include <vector>

class Avatar;
class Transform;

namespace animator
{
struct AvatarConstant;
struct SkeletonPose;
} // namespace animator

class HumanPoseHandler
{
public:
    // Null with the reason when the avatar is missing, has no data or is
    // not human, or when there is no root transform.
    static std::unique_ptr<HumanPoseHandler> Create(Avatar* avatar, Transform* root, QueltStr* error);
    virtual ~HumanPoseHandler();

    // muscles: 92 values. False (nothing read or written) when the avatar
    // or the root transform is gone or the avatar changed its skeleton.
    bool GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles);
    bool SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles);

private:
    HumanPoseHandler() = default;
    // The avatar constant and root when both still exist and the constant
    // is the one the poses were made for; else null.
    const animator::AvatarConstant* Check(Transform*& root) const;
    Transform* Bound(uint32_t node) const;

    struct Storage;
    int32_t m_AvatarID = 0;
    int32_t m_RootID = 0;
    const animator::AvatarConstant* m_Constant = nullptr;
    uint32_t m_AvatarNodes = 0;
    uint32_t m_HumanNodes = 0;
    std::vector<int32_t> m_BoundIDs;
    std::unique_ptr<Storage> m_Storage;
};
