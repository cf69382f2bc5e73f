#pragma once
// Avatar transform bindings: the walk that hashes a hierarchy's transform
// paths, the binding of a full hierarchy (or of the exposed children of an
// optimized one) to the avatar's skeleton nodes, and the writing of a
// skeleton pose back into the bound transforms. Bound transforms that are
// destroyed become null. Records come from the animator's runtime
// allocator. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class AnimationAllocator;
class Object;
class Transform;

namespace animator
{
struct AvatarConstant;
struct SkeletonPose;

struct TransformPathEntry
{
    uint32_t pathHash;
    Transform* transform;
    int32_t skeletonIndex;
};

struct ExposedTransform
{
    Transform* transform;
    int32_t nodeIndex;
    int32_t skinRootIndex;
};

struct AvatarTransformBindings
{
    uint32_t nodeCount;
    Transform** nodeTransforms;
    int32_t bindingFlags;
    uint32_t exposedCount;
    ExposedTransform* exposedTransforms;
    SkeletonPose* defaultPose;
};

// Appends the transform (its path register given) and every descendant.
// The skeleton index comes from the skeleton's node IDs with useSkeleton,
// else from the avatar's name-hash array; -1 when absent or no avatar.
void CollectTransformPathHashes(Transform& transform, uint32_t pathRegister, dynamic_array<TransformPathEntry>& entries,
                                const AvatarConstant* avatar, bool useSkeleton);
// The first entry of that hash, or null.
const TransformPathEntry* FindPathEntry(const dynamic_array<TransformPathEntry>& entries, uint32_t pathHash);

AvatarTransformBindings* BindAvatarHierarchy(Transform& root, const AvatarConstant& avatar,
                                             AnimationAllocator& allocator);
AvatarTransformBindings* BindAvatarOptimized(Transform& root, const AvatarConstant& avatar,
                                             AnimationAllocator& allocator);
void CopyTransformsToSkeletonPose(const AvatarTransformBindings& bindings, SkeletonPose& pose);
// Change messages are the caller's (SendTransformChangedToModifiedTransforms).
void ApplySkeletonPoseToTransforms(const AvatarTransformBindings& bindings, const SkeletonPose& pose, bool skipRoot);
void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, AnimationAllocator& allocator);
bool AvatarHasHumanSkeleton(const AvatarConstant* avatar);
} // namespace animator
