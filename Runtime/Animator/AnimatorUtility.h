#pragma once
// What connects animators with transform hierarchies and skinned meshes:
// removing and rebuilding the bone transforms of a character, the skin
// matrices of an animator that has no transform hierarchy (the animation
// module's IAnimation and gCalculateAnimatorSkinMatricesFunc), finding the
// transform an avatar's skeleton starts at, and sampling a clip on a game
// object. Main thread, except the skin
// matrices (a job).

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>
#include <map>

class AnimationClip;
class Matrix4x4f;
class Transform;
namespace Quelt
{
class GameObject;
}
namespace animator
{
struct Skeleton;
struct SkeletonPose;
} // namespace animator

// Removes the transforms that only carry skeleton bones (keeping those
// named, relative to the game object, and everything with components) and
// switches the animator to work without a transform hierarchy.
void OptimizeTransformHierarchy(Quelt::GameObject& gameObject, const QueltStr* exposedNames, size_t count);
// Rebuilds the bone transforms from the avatar and switches back.
void DeoptimizeTransformHierarchy(Quelt::GameObject& gameObject);
// Puts a transform at every skeleton node's path under root (node 0 is
// root): the one already there, else one that optimizing moved elsewhere
// (found by name, never one placed at another path), else a new one; each
// takes the node's default local pose when one is given.
void RebuildSkeletonBones(Transform& root, const animator::Skeleton& skeleton,
                          const animator::SkeletonPose* defaultPose, const std::map<uint32_t, QueltStr>& pathsByHash);
// Destroys every transform under the game object that neither has other
// components nor is named by a path nor lies above one that is kept.
void RemoveUnneededTransforms(Quelt::GameObject& gameObject, const QueltStr* paths, size_t count);

// The transform the skeleton fits best: the transform itself or one of its
// descendants, the first in pre-order among equals; null when none matches.
Transform* FindAvatarRoot(const animator::Skeleton& skeleton, const uint32_t* nameIDs, size_t nameIDCount,
                          Transform& transform, bool hasTransformHierarchy);

// Skin matrices from a world skeleton pose: relative to the root bone with
// its scale kept (unless stayInSkeletonSpace), times the bind poses when
// given. out gets boneCount matrices.
void ComputeAnimatorSkinMatrices(const Matrix4x4f* pose, const uint16_t* boneIndices, uint16_t rootIndex,
                                 uint32_t boneCount, const Matrix4x4f* bindPoses, bool stayInSkeletonSpace,
                                 Matrix4x4f* out);

// Samples the clip at time on the game object: through its animator when
// that can, else curve by curve on the transforms and properties bound
// below the game object.
void SampleAnimation(Quelt::GameObject& gameObject, AnimationClip& clip, float time);

// Module set-up: the IAnimation interface and the skin matrix routine (the
// job of a CalculateSkinMatricesTask, which frees the task).
void InstallAnimatorUtility();
void RemoveAnimatorUtility();
