#pragma once
// The avatar builder: turns a game object's transform hierarchy and a
// HumanDescription into an Avatar's constant data (a generic avatar with
// an optional root-motion bone, or a humanoid with its human, hands, axes,
// limits and colliders). Every check runs before anything is built; the
// first failure is the build's message and the avatar is left as it was.
// Main thread; reads the hierarchy without changing it.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>
#include <vector>

class Avatar;
namespace Quelt
{
class GameObject;
}
class Transform;

namespace animator
{
struct Human;
struct SkeletonPose;
} // namespace animator

struct HumanLimit
{
    Vector3f m_Min;
    Vector3f m_Max;
    Vector3f m_Center;
    float m_AxisLength = 0.0f;
    bool m_Modified = false;
};

struct HumanBone
{
    QueltStr m_BoneName;
    QueltStr m_HumanName;
    HumanLimit m_Limit;
};

struct SkeletonBone
{
    QueltStr m_Name;
    Vector3f m_Position;
    Quaternionf m_Rotation;
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
    bool m_TransformModified = false;
};

struct HumanDescription
{
    std::vector<HumanBone> m_Human;
    std::vector<SkeletonBone> m_Skeleton;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    QueltStr m_RootMotionBoneName;
    bool m_HasTranslationDoF = false;
};

struct AvatarBuilderTransform
{
    QueltStr name;
    QueltStr path;
    Transform* transform = nullptr;
};

struct AvatarBuilderOptions
{
    int32_t avatarType = 2;
    bool readTransformPose = false;
    bool filterBySkeleton = false;
};

namespace AvatarBuilder
{
inline constexpr AvatarBuilderOptions kHumanoidOptions{3, false, true};
inline constexpr AvatarBuilderOptions kGenericOptions{2, false, false};

void CollectTransforms(Transform& transform, QueltStr& path, std::vector<AvatarBuilderTransform>& list,
                       const std::vector<QueltStr>& names);
QueltStr CollectAndCheck(Quelt::GameObject& gameObject, std::vector<AvatarBuilderTransform>& list,
                         const HumanDescription& description, const AvatarBuilderOptions& options);
bool CheckHumanDescription(const HumanDescription& description, QueltStr& message);
bool CheckHumanSkeleton(const HumanDescription& description, const std::vector<AvatarBuilderTransform>& list,
                        Transform* root, QueltStr& message);
// Bone 0 to 53 in the human trait order.
Transform* FindTransformForHumanBone(int32_t bone, const HumanDescription& description,
                                     const std::vector<AvatarBuilderTransform>& list);

// Empty on success; otherwise "AvatarBuilder '<game object>': <reason>".
QueltStr BuildAvatar(Avatar& avatar, Quelt::GameObject& gameObject, const HumanDescription& description,
                     const AvatarBuilderOptions& options);
} // namespace AvatarBuilder

namespace animator
{
// The default colliders of the mapped body bones from the global
// reference pose of the human skeleton.
void SetupHumanColliders(Human& human, const SkeletonPose& globalPose);
} // namespace animator
