/*
 * Moves an animated object between a full set of bone transforms and a reduced hierarchy, computes
 * skin matrices from the animator's pose, and samples clips onto objects.
 * OptimizeTransformHierarchy detaches renderers from their bones, flattens the skeleton's
 * transforms and deletes the unneeded ones; DeoptimizeTransformHierarchy rebuilds them from the
 * avatar and binds renderers again by path hash. GetHasTransformHierarchy tells the two states
 * apart, and either conversion returns early if its target state is already reached. While it is
 * false, AnimatorModuleInterface turns bone path hashes into skeleton indices, the form
 * CalculateAnimatorSkinMatrices reads. InstallAnimatorUtility publishes both entry points and
 * RemoveAnimatorUtility withdraws them.
 */
#include "Runtime/Animator/AnimatorUtility.h"

#include "Runtime/Animator/AnimatorCustomBindings.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationState.h"
#include "Runtime/Animation/Legacy/AnimationBinding.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/Controller/TransformPathHash.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/SkeletonOperations.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Transform/TransformPath.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <vector>

#include <algorithm>
#include <cmath>

using namespace animator;

// Scores transforms by how many nodes they would match as the root and returns the best, or null
// when nothing matches. With hasTransformHierarchy the skeleton is compared from node 0 and
// nameIDs is ignored; otherwise child names are counted against nameIDs.
Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameIDs, size_t nameIDCount, Transform& transform,
                          bool hasTransformHierarchy)
{
    dynamic_array<Transform*> transforms(kMemTempAlloc);
    CollectHierarchy(transform, transforms);
    Transform* best = nullptr;
    int bestCount = 0;
    const size_t total = transforms.size();
    for (size_t i = 0; i < total; ++i)
    {
        const int count = hasTransformHierarchy ? CountSkeletonMatches(*transforms[i], skeleton, 0, kEmptyPathRegister)
                                                : CountChildNameMatches(*transforms[i], nameIDs, nameIDCount);
        // Strictly greater, so on a tie the transform collected first wins, and a score of 0 never
        // yields a root. With 10 transforms and a best score of 6, the search stops by index 3,
        // where 10 - 3 - 1 = 6 remain.
        if (count > bestCount)
        {
            bestCount = count;
            best = transforms[i];
        }
        // Nobody further down can match more nodes than there are transforms left.
        if (size_t(bestCount) >= total - i - 1)
            break;
    }
    return best;
}

namespace
{
float AnimatorSkinLength(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The inverse of the root's rotation and translation; its scale stays.
Matrix4x4f AnimatorSkinInverseRoot(const Matrix4x4f& root)
{
    const Vector3f a = root.GetAxisX();
    const Vector3f b = root.GetAxisY();
    // For perpendicular axes, as in a plain rotation with scale, ab is 0 and bo is simply b.
    const float ab = a.x * b.x + a.y * b.y + a.z * b.z;
    const Vector3f bo(b.x - ab * a.x, b.y - ab * a.y, b.z - ab * a.z);
    const float la = AnimatorSkinLength(a);
    const float lb = AnimatorSkinLength(bo);
    Vector3f x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f);
    // Both lengths must pass before either is used as a divisor. If one axis has collapsed, both
    // stay at their defaults, z becomes (0, 0, 1), and the result only undoes the translation.
    if (la > 1e-6f && lb > 1e-6f)
    {
        x = Vector3f(a.x / la, a.y / la, a.z / la);
        y = Vector3f(bo.x / lb, bo.y / lb, bo.z / lb);
    }
    // z is built from x and y, not read from the root, so a mirrored z axis in the root is not
    // cancelled.
    const Vector3f z(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x);
    const Vector3f t = root.GetPosition();
    Matrix4x4f inverse;
    // Rows of the inverse are the axes.
    const Vector3f axes[3] = {x, y, z};
    for (int r = 0; r < 3; ++r)
    {
        inverse.Get(r, 0) = axes[r].x;
        inverse.Get(r, 1) = axes[r].y;
        inverse.Get(r, 2) = axes[r].z;
        // The translation is the root position measured along each axis and negated. An
        // axis-aligned root at (4, 0, 0) with axes of length 2 gives unit rows and a last column
        // of (-4, 0, 0); inverse times root is then a pure scale of 2 at the origin.
        inverse.Get(r, 3) = -(axes[r].x * t.x + axes[r].y * t.y + axes[r].z * t.z);
    }
    inverse.Get(3, 3) = 1.0f;
    return inverse;
}
} // namespace

// Fills one matrix per bone slot. Bind poses follow slot order while the pose follows skeleton
// order: with boneIndices {7, 3}, out[1] is built from pose[3] and bindPoses[1]. No index is
// checked here, so the caller must do that first, and out must not overlap pose, which is still
// being read while out is written.
void ComputeAnimatorSkinMatrices(const Matrix4x4f* pose, const uint16_t* boneIndices, uint16_t rootIndex,
                                 uint32_t boneCount, const Matrix4x4f* bindPoses, bool stayInSkeletonSpace,
                                 Matrix4x4f* out)
{
    // This is read before the loop, so rootIndex must be valid even when boneCount is 0 or
    // stayInSkeletonSpace leaves the inverse unused.
    const Matrix4x4f inverseRoot = AnimatorSkinInverseRoot(pose[rootIndex]);
    for (uint32_t i = 0; i < boneCount; ++i)
    {
        const Matrix4x4f& bone = pose[boneIndices[i]];
        Matrix4x4f m;
        if (stayInSkeletonSpace)
            m = bone;
        else if (bindPoses != nullptr)
            m = inverseRoot * bone * bindPoses[i];
        else
            m = inverseRoot * bone;
        // The upper three rows of the product do not depend on the bottom row of inverseRoot, so
        // setting the bottom row here is enough to make every output affine.
        m.Get(3, 0) = 0.0f;
        m.Get(3, 1) = 0.0f;
        m.Get(3, 2) = 0.0f;
        m.Get(3, 3) = 1.0f;
        out[i] = m;
    }
}

namespace
{
// Lists the subtree with each parent before its children, an order RemoveUnneededTransforms relies
// on. The flag starts true for objects that hold more than one component, since those carry
// something besides their place in the hierarchy.
void AnimatorUtilityCollectTransforms(Transform& transform, std::vector<std::pair<Transform*, bool>>& out)
{
    out.emplace_back(&transform, transform.GetGameObject().GetComponentCount() > 1);
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
        AnimatorUtilityCollectTransforms(transform.GetChild(c), out);
}
} // namespace

void RemoveUnneededTransforms(Quelt::GameObject& gameObject, const QueltStr* paths, size_t count)
{
    Transform& top = gameObject.GetComponent<Transform>();
    std::vector<std::pair<Transform*, bool>> transforms;
    AnimatorUtilityCollectTransforms(top, transforms);
    // A null or unlisted transform matches no entry and changes nothing; marking one twice is
    // harmless.
    auto keep = [&](Transform* t)
    {
        for (auto& entry : transforms)
            if (entry.first == t)
                entry.second = true;
    };
    // Paths that lead nowhere are skipped, so a stale name in the list does not stop the removal.
    for (size_t i = 0; i < count; ++i)
        if (Transform* named = top.FindDescendantByPath(paths[i].c_str(), false))
            keep(named);
    // Children come after their parents, so one backward pass carries a
    // kept flag all the way up.
    for (size_t i = transforms.size(); i-- > 0;)
        if (transforms[i].second && transforms[i].first != &top)
            keep(transforms[i].first->GetParent());
    // The backward order destroys children before their parents, so a pointer still to be visited
    // never lies below an object already destroyed. Ancestors of kept transforms were flagged by
    // the pass above and survive with them.
    for (size_t i = transforms.size(); i-- > 0;)
        if (!transforms[i].second)
            DestroyObjectHighLevel(&transforms[i].first->GetGameObject());
}

// ---- With an animator ----

namespace
{
// A non-null result also guarantees a valid avatar, which is why callers dereference GetAvatar()
// without another check.
Animator* AnimatorUtilityAnimatorOf(Quelt::GameObject& gameObject)
{
    Animator* animator = gameObject.QueryComponent<Animator>();
    if (animator == nullptr)
        return nullptr;
    Avatar* avatar = animator->GetAvatar();
    return avatar != nullptr && avatar->IsValid() ? animator : nullptr;
}

// Collects the topmost transforms that are not skeleton nodes, judged by the CRC32 of their path
// below root. The walk does not enter a collected one: if the skeleton knows "Hips/Hand" but not
// "Hips/Hand/Sword", Sword is collected and its children are not looked at. It must run before
// flattening, which changes the paths.
void AnimatorUtilityCollectKept(Transform& root, Transform& transform, const Skeleton& skeleton,
                                std::vector<Transform*>& kept)
{
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
    {
        Transform& child = transform.GetChild(c);
        const QueltStr path = BuildTransformPath(child, &root);
        if (FindNodeIndex(skeleton, ComputeStringCRC32(path.c_str())) == -1)
            kept.push_back(&child);
        else
            AnimatorUtilityCollectKept(root, child, skeleton, kept);
    }
}

// Moves the bones below transform directly under root, at every depth. A child in kept is skipped
// with everything below it, so it stays attached to its bone and travels with that bone.
void AnimatorUtilityFlatten(Transform& root, Transform& transform, const std::vector<Transform*>& kept)
{
    // The children are copied first because SetParent changes the list being walked.
    std::vector<Transform*> children;
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
        children.push_back(&transform.GetChild(c));
    for (Transform* child : children)
    {
        if (std::find(kept.begin(), kept.end(), child) != kept.end())
            continue;
        child->SetParent(&root, Transform::kSetParentKeepWorld);
        AnimatorUtilityFlatten(root, *child, kept);
    }
}

void AnimatorUtilityRenderersUnder(Transform& root, dynamic_array<Quelt::Component*>& renderers)
{
    CollectComponentsInChildren(root.GetGameObject(), true, ClassID(SkinnedMeshRenderer), renderers);
}
} // namespace

// Makes each named skeleton node exist at its full path below root, reusing a matching transform
// where possible and creating the rest. It changes only transforms; renderers are bound afterwards
// by DeoptimizeTransformHierarchy.
void RebuildSkeletonBones(Transform& root, const Skeleton& skeleton, const SkeletonPose* defaultPose,
                          const std::map<uint32_t, QueltStr>& tos)
{
    auto pathOf = [&tos](uint32_t id)
    {
        auto found = tos.find(id);
        return found != tos.end() ? found->second : QueltStr();
    };
    std::vector<QueltStr> paths;
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        paths.push_back(pathOf(skeleton.m_ID.Get()[i]));

    // Looking a bone up by its name alone would move a placed bone that
    // shares the name (two hands called "Hand"): the full path comes first.
    std::vector<Transform*> placed;
    // Node 0 is left out because root itself stands for it.
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
    {
        const QueltStr& path = paths[i];
        // An id without an entry in tos has no path to build, so its node is passed over.
        if (path.empty())
            continue;
        Transform* bone = root.FindDescendantByPath(path.c_str(), false);
        if (bone == nullptr)
        {
            // This finds bones that flattening left under root. "Hips/Arm/Hand" may now stand at
            // "Hand": the path lookup fails, the name lookup finds it, and since "Hand" is no
            // skeleton path of its own, it is reused and moved under "Hips/Arm".
            const QueltStr name = GetLastPathPart(path);
            bone = root.FindDescendantByName(name.c_str());
            // Never take a bone that is placed, or stands at a path of its own.
            if (bone == &root || std::find(placed.begin(), placed.end(), bone) != placed.end() ||
                (bone != nullptr &&
                 std::find(paths.begin(), paths.end(), BuildTransformPath(*bone, &root)) != paths.end()))
                bone = nullptr;
            if (bone == nullptr)
                bone = &CreateGameObjectWithHideFlags(name.c_str(), true, 0, "Transform", nullptr)
                            .GetComponent<Transform>();
        }
        placed.push_back(bone);
        // A parent listed earlier in the skeleton has already been put at its path by now, so the
        // lookup finds it. A path with no parent part, such as "Hips", goes directly under root,
        // as does a bone whose parent cannot be found.
        const QueltStr parentPath = GetParentPath(path);
        Transform* parent = parentPath.empty() ? &root : root.FindDescendantByPath(parentPath.c_str(), false);
        if (parent == nullptr)
            parent = &root;
        if (bone->GetParent() != parent)
            bone->SetParent(parent, Transform::kSetParentKeepWorld);
        // The default pose shares the skeleton's node indices. It is written after reparenting
        // because its values are local to the parent; nodes beyond its count keep the world
        // placement they had.
        if (defaultPose != nullptr && i < defaultPose->m_Count)
        {
            const xform& x = defaultPose->m_X.Get()[i];
            bone->SetLocalTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w),
                              Vector3f(x.s.x, x.s.y, x.s.z));
        }
        bone->RecalculateTransformType();
    }
}

// Works in a fixed order: renderers let go of their bones, kept transforms are collected while
// paths are still intact, the skeleton is flattened, and only then is anything destroyed. Nothing
// happens without a valid avatar and skeleton, or when the hierarchy is already reduced.
void OptimizeTransformHierarchy(Quelt::GameObject& gameObject, const QueltStr* exposedNames, size_t count)
{
    Animator* animator = AnimatorUtilityAnimatorOf(gameObject);
    if (animator == nullptr || !animator->GetHasTransformHierarchy())
        return;
    Transform& root = animator->GetAvatarRoot();
    const AvatarConstant* constant = animator->GetAvatar()->GetAvatarConstant();
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return;

    dynamic_array<Quelt::Component*> renderers(kMemTempAlloc);
    AnimatorUtilityRenderersUnder(root, renderers);
    for (Quelt::Component* component : renderers)
    {
        SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(component);
        // The renderer takes over its root bone's world position and rotation before the reference
        // is cleared, because the bone may be destroyed further down.
        if (Transform* rootBone = renderer.GetRootBone())
        {
            Vector3f position;
            Quaternionf rotation;
            rootBone->GetPositionAndRotation(position, rotation);
            renderer.GetComponent<Transform>().SetPositionAndRotation(position, rotation);
        }
        renderer.SetRootBone(nullptr);
        renderer.SetBones(dynamic_array<PPtr<Transform>>(kMemTempAlloc));
    }

    std::vector<Transform*> kept;
    AnimatorUtilityCollectKept(root, root, *skeleton, kept);
    // Flattening adds children to root, so the original ones are copied first; otherwise the loop
    // would also visit bones it had just moved.
    std::vector<Transform*> topChildren;
    for (int c = 0; c < root.GetChildrenCount(); ++c)
        topChildren.push_back(&root.GetChild(c));
    for (Transform* child : topChildren)
        AnimatorUtilityFlatten(root, *child, kept);

    // The names are looked up after flattening, starting from gameObject. When that is also the
    // avatar root, the bone once at "Hips/Arm/Hand" is found as "Hand".
    RemoveUnneededTransforms(gameObject, exposedNames, count);
    animator->SetHasTransformHierarchy(false);
}

// The reverse of OptimizeTransformHierarchy. Bones must be rebuilt before renderers are bound,
// since binding finds them by their full paths.
void DeoptimizeTransformHierarchy(Quelt::GameObject& gameObject)
{
    Animator* animator = AnimatorUtilityAnimatorOf(gameObject);
    if (animator == nullptr || animator->GetHasTransformHierarchy())
        return;
    Transform& root = animator->GetAvatarRoot();
    Avatar& avatar = *animator->GetAvatar();
    const AvatarConstant* constant = avatar.GetAvatarConstant();
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    const SkeletonPose* defaultPose = constant != nullptr ? constant->m_DefaultPose.Get() : nullptr;
    if (skeleton == nullptr)
        return;
    const std::map<uint32_t, QueltStr>& tos = avatar.GetTOS();
    auto pathOf = [&tos](uint32_t id)
    {
        auto found = tos.find(id);
        return found != tos.end() ? found->second : QueltStr();
    };
    RebuildSkeletonBones(root, *skeleton, defaultPose, tos);

    // Gives null for a hash the skeleton does not know, and root for a node whose path is empty.
    auto transformOfNode = [&](uint32_t hash) -> Transform*
    {
        if (FindNodeIndex(*skeleton, hash) == -1)
            return nullptr;
        const QueltStr path = pathOf(hash);
        return path.empty() ? &root : root.FindDescendantByPath(path.c_str(), false);
    };
    dynamic_array<Quelt::Component*> renderers(kMemTempAlloc);
    AnimatorUtilityRenderersUnder(root, renderers);
    for (Quelt::Component* component : renderers)
    {
        SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(component);
        Mesh* mesh = renderer.GetMesh();
        if (mesh == nullptr)
            continue;
        // A hash of 0 leaves the current root bone as it is. A renderer is also not made its own
        // root bone.
        if (const uint32_t rootHash = mesh->GetRootBonePathHash())
        {
            Transform* rootBone = transformOfNode(rootHash);
            if (rootBone != &renderer.GetComponent<Transform>())
                renderer.SetRootBone(rootBone);
        }
        // Unresolved hashes are still added, as null, so that bones[i] keeps matching the mesh's
        // hash i; dropping one would shift all later bones.
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        for (uint32_t hash : mesh->GetBonePathHashes())
            bones.push_back(PPtr<Transform>(transformOfNode(hash)));
        renderer.SetBones(bones);
    }
    animator->SetHasTransformHierarchy(true);
}

// ---- The animation module's interface to skinned meshes ----

namespace
{
const char kAnimatorSkeletonMismatch[] =
    "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in "
    "optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.";

// Lets skinning code reach the animator through IAnimation and plain Object pointers. Objects are
// cast without a type check, so callers must pass an Animator or null.
class AnimatorModuleInterface final : public IAnimation
{
public:
    // Succeeds only for an animator without a transform hierarchy; the other early exits fail
    // silently. An unknown hash logs an error naming the avatar and stops at once, with earlier
    // entries already written, so out is complete only when true is returned.
    bool GetSkeletonBoneIndices(Object* object, const uint32_t* hashes, int count, uint16_t* out) override
    {
        Animator* animator = static_cast<Animator*>(object);
        if (animator == nullptr || animator->GetHasTransformHierarchy())
            return false;
        const AvatarConstant* constant = animator->GetAvatarConstant();
        const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
        if (skeleton == nullptr)
            return false;
        for (int i = 0; i < count; ++i)
        {
            const int32_t index = FindNodeIndex(*skeleton, hashes[i]);
            if (index == -1)
            {
                Avatar* avatar = animator->GetAvatar();
                const QueltStr message = Format(kAnimatorSkeletonMismatch, avatar ? avatar->GetName() : "NULL");
                ErrorStringObject(message.c_str(), avatar ? avatar->GetInstanceID() : 0);
                return false;
            }
            out[i] = uint16_t(index);
        }
        return true;
    }

    void RegisterGenericBinding(int classID, int bindingType, void* binding) override
    {
        RegisterAnimatorCustomBinding(classID, bindingType, binding);
    }

    // The pointer refers to the animator's own fence, not to a copy.
    JobGroupID* GetSkinningPoseData(Object* object) override
    {
        return object != nullptr ? &static_cast<Animator*>(object)->GetJobFence() : nullptr;
    }
};

AnimatorModuleInterface gAnimatorModuleInterface;

// Runs one skinning task and consumes it: the reference to the mesh data is released and the task
// is destroyed on both the normal and the fallback path, so data must not be used after the call.
void CalculateAnimatorSkinMatrices(void* data)
{
    CalculateSkinMatricesTask* task = static_cast<CalculateSkinMatricesTask*>(data);
    Animator* animator = static_cast<Animator*>(task->animator);
    bool owned = false;
    const SkeletonMatrixArray* pose = animator != nullptr ? animator->GetGlobalSkeletonPose(owned) : nullptr;
    const float4x4* matrices = pose != nullptr ? pose->m_Data.Get() : nullptr;
    // All indices are checked before any matrix is computed, because ComputeAnimatorSkinMatrices
    // reads the pose unchecked. With 50 pose matrices, index 49 passes and 50 fails, and a single
    // bad index sends the whole mesh to the identity fallback.
    bool inRange = matrices != nullptr && task->rootIndex < pose->m_Count;
    for (uint32_t i = 0; inRange && i < task->boneCount; ++i)
        inRange = task->skeletonIndices[i] < pose->m_Count;
    const SharedMeshData* shared = task->sharedMeshData;
    // A bind pose array shorter than boneCount is ignored as a whole, so the loop cannot read past
    // its end.
    const Matrix4x4f* bindPoses =
        shared != nullptr && shared->m_BindPose.size() >= task->boneCount ? shared->m_BindPose.data() : nullptr;
    if (inRange)
    {
        static_assert(sizeof(float4x4) == sizeof(Matrix4x4f), "both are four columns of four floats");
        ComputeAnimatorSkinMatrices(reinterpret_cast<const Matrix4x4f*>(matrices), task->skeletonIndices,
                                    task->rootIndex, task->boneCount, bindPoses, task->worldSpace, task->outMatrices);
    }
    else
    {
        // No pose this frame: the mesh stays as it was bound.
        for (uint32_t i = 0; i < task->boneCount; ++i)
            task->outMatrices[i] = Matrix4x4f::identity;
    }
    // Only a pose made for this call is ours to free.
    if (owned && pose != nullptr)
    {
        AnimationPlayableAllocator heap;
        DestroyOffsetArrayBlob(const_cast<SkeletonMatrixArray*>(pose), heap);
    }
    // Released only now because bindPoses points into this data, just as matrices points into the
    // pose freed above.
    if (task->sharedMeshData != nullptr)
        task->sharedMeshData->Release();
    // The destructor is called by hand since QUELT_FREE takes raw memory; the task must have been
    // allocated under the same label.
    task->~CalculateSkinMatricesTask();
    QUELT_FREE(kMemTempJobAlloc, task);
}
} // namespace

void InstallAnimatorUtility()
{
    SetIAnimation(&gAnimatorModuleInterface);
    gCalculateAnimatorSkinMatricesFunc = &CalculateAnimatorSkinMatrices;
}

// Each global is cleared only if it still points here, so a replacement installed later by other
// code stays in place.
void RemoveAnimatorUtility()
{
    if (GetIAnimation() == &gAnimatorModuleInterface)
        SetIAnimation(nullptr);
    if (gCalculateAnimatorSkinMatricesFunc == &CalculateAnimatorSkinMatrices)
        gCalculateAnimatorSkinMatricesFunc = nullptr;
    RemoveAnimatorCustomBindings();
}

// ---- Sampling a clip on a game object ----

namespace
{
Transform* AnimatorUtilitySampleTarget(Transform& root, const QueltStr& path)
{
    return path.empty() ? &root : root.FindDescendantByPath(path.c_str(), false);
}
} // namespace

// Poses the object for one moment of the clip. The time is wrapped into the clip's range first, so
// the animator and the direct path below see the same moment. Curves without keys or without a
// matching target are skipped.
void SampleAnimation(Quelt::GameObject& gameObject, AnimationClip& clip, float time)
{
    const std::pair<float, float> range = clip.GetRange();
    const float t = AnimationState::WrapTime(time, range.first, range.second, clip.GetWrapMode());
    // If SampleClip returns false, the curves are written straight to the objects, with paths
    // taken from this object's own transform.
    if (Animator* animator = gameObject.QueryComponent<Animator>();
        animator != nullptr && animator->SampleClip(clip, t))
        return;
    Transform& root = gameObject.GetComponent<Transform>();
    for (const QuaternionCurve& curve : clip.GetRotationCurves())
        if (curve.curve.GetKeyCount() > 0)
            if (Transform* target = AnimatorUtilitySampleTarget(root, curve.path))
                target->SetLocalRotationSafe(curve.curve.Evaluate(t));
    // Degrees to radians by a constant one unit in the last place above the
    // float nearest pi/180, so that sampled rotations match recorded ones.
    constexpr float kSampleDegreesToRadians = 0.017453294f;
    // These run after the quaternion curves, so if both kinds drive the same transform, the Euler
    // result remains.
    for (const Vector3Curve& curve : clip.GetEulerCurves())
        if (curve.curve.GetKeyCount() > 0)
            if (Transform* target = AnimatorUtilitySampleTarget(root, curve.path))
                target->SetLocalRotationSafe(EulerToQuaternion(curve.curve.Evaluate(t) * kSampleDegreesToRadians));
    for (const Vector3Curve& curve : clip.GetPositionCurves())
        if (curve.curve.GetKeyCount() > 0)
            if (Transform* target = AnimatorUtilitySampleTarget(root, curve.path))
                target->SetLocalPosition(curve.curve.Evaluate(t));
    for (const Vector3Curve& curve : clip.GetScaleCurves())
        if (curve.curve.GetKeyCount() > 0)
            if (Transform* target = AnimatorUtilitySampleTarget(root, curve.path))
                target->SetLocalScale(curve.curve.Evaluate(t));
    for (const FloatCurve& curve : clip.GetFloatCurves())
    {
        if (curve.curve.GetKeyCount() == 0)
            continue;
        // The key only borrows the curve's strings, which outlive it within this iteration. The
        // hash comes last because it is computed from the filled-in key.
        CurveBindingKey key;
        key.path = curve.path.c_str();
        key.classID = curve.classID;
        key.attribute = curve.attribute.c_str();
        key.script = curve.script.Get();
        ComputeCurveKeyHash(key);
        BoundCurveTarget target;
        // The short-circuit matters: a value is applied only to a target that was bound, and the
        // awake call follows only a write that succeeded.
        if (BindCurveKey(GetTypeTreeBindingCache(), key, root, target) &&
            ApplyFloatToBoundTarget(target, curve.curve.Evaluate(t)))
            AwakeAfterGenericWrite(target);
    }
}
