/*
 * Links an avatar's skeleton to the transforms of a live hierarchy by comparing hashes of their
 * paths. Collecting the hashes comes first; then one bind function maps skeleton nodes to
 * transforms and records their pose, while the other lists the root's direct children that have a
 * skeleton index. The copy and apply functions move local positions and rotations between the
 * mapped transforms and a pose. Each bound transform holds an event with the address of the
 * bindings, so DestroyAvatarTransformBindings must run before their memory goes.
 */
#include "Runtime/Animation/Binding/AvatarTransformBindings.h"

#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/Controller/TransformPathHash.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Math/Float4Math.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/SkeletonOperations.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/AnimationAllocator.h"

#include <new>
#include <vector>

namespace animator
{
namespace
{
constexpr int kAvatarBindingDestroyEvent = 2;

// Clears the pointers to a transform that is being destroyed, so that the copy and apply loops
// skip its slot. The slots stay in place because their position is the node index.
void AvatarBindingsOnDestroy(void* userData, Object* sender, int eventCode)
{
    if (eventCode != kAvatarBindingDestroyEvent)
        return;
    AvatarTransformBindings& b = *static_cast<AvatarTransformBindings*>(userData);
    for (uint32_t i = 0; i < b.nodeCount; ++i)
        if (b.nodeTransforms[i] == sender)
            b.nodeTransforms[i] = nullptr;
    for (uint32_t i = 0; i < b.exposedCount; ++i)
        if (b.exposedTransforms[i].transform == sender)
            b.exposedTransforms[i].transform = nullptr;
}

void AvatarBindingsWatch(AvatarTransformBindings& b, Transform* transform)
{
    // The callback and the bindings' address together identify a registration, so one transform
    // can be watched for several bindings but only once for each.
    if (transform != nullptr && !transform->HasEvent(&AvatarBindingsOnDestroy, &b))
        transform->AddEvent(&AvatarBindingsOnDestroy, &b);
}

void AvatarBindingsUnwatch(AvatarTransformBindings& b, Transform* transform)
{
    // Null stands for a node that was never bound or whose transform was destroyed.
    if (transform != nullptr && transform->HasEvent(&AvatarBindingsOnDestroy, &b))
        transform->RemoveEvent(&AvatarBindingsOnDestroy, &b);
}

const Skeleton* AvatarBindingsSkeleton(const AvatarConstant& avatar)
{
    return avatar.m_AvatarSkeleton.Get();
}

// Blended or interpolated rotations can drift from unit length, and a transform's rotation should
// have it.
Quaternionf AvatarBindingsNormalized(const float4& q)
{
    const float4 n = NormalizeQuaternionFast(q);
    return Quaternionf(n.x, n.y, n.z, n.w);
}
} // namespace

// The order of the tests matters: each one follows a pointer that the one before it found to be
// set. A skeleton without nodes counts as none.
bool AvatarHasHumanSkeleton(const AvatarConstant* avatar)
{
    return avatar != nullptr && !avatar->m_Human.IsNull() && !avatar->m_Human->m_Skeleton.IsNull() &&
           avatar->m_Human->m_Skeleton->m_Count > 0;
}

// Adds the transform before its children, depth first, so entries stand in hierarchy order.
// pathRegister is the unfinished hash of the path so far: its complement is the entry's hash,
// while the children continue from the register itself.
void CollectTransformPathHashes(Transform& transform, uint32_t pathRegister, dynamic_array<TransformPathEntry>& entries,
                                const AvatarConstant* avatar, bool useSkeleton)
{
    TransformPathEntry entry;
    entry.pathHash = ~pathRegister;
    entry.transform = &transform;
    entry.skeletonIndex = -1;
    if (avatar != nullptr)
    {
        // The flag chooses what skeletonIndex counts: nodes of the avatar's skeleton, or places in
        // its name ID array. It stays -1 when the path is in neither.
        if (useSkeleton)
        {
            if (const Skeleton* skeleton = AvatarBindingsSkeleton(*avatar))
                entry.skeletonIndex = FindNodeIndex(*skeleton, entry.pathHash);
        }
        else
        {
            for (uint32_t i = 0; i < avatar->m_SkeletonNameIDCount; ++i)
                if (avatar->m_SkeletonNameIDArray.Get()[i] == entry.pathHash)
                {
                    entry.skeletonIndex = int32_t(i);
                    break;
                }
        }
    }
    entries.push_back(entry);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        CollectTransformPathHashes(child, AppendPathHash(pathRegister, child.GetName()), entries, avatar, useSkeleton);
    }
}

// Returns the first match in hierarchy order, which matters when siblings share a name and so a
// hash. The pointer goes into the array and lasts only until the array changes.
const TransformPathEntry* FindPathEntry(const dynamic_array<TransformPathEntry>& entries, uint32_t pathHash)
{
    for (const TransformPathEntry& e : entries)
        if (e.pathHash == pathHash)
            return &e;
    return nullptr;
}

// Binds only the nodes a human avatar needs: its listed bones and the ancestors of the first one.
// An avatar without human indices gets bindings with no transform in them. The caller releases the
// result with DestroyAvatarTransformBindings and the same allocator.
AvatarTransformBindings* BindAvatarHierarchy(Transform& root, const AvatarConstant& avatar,
                                             AnimationAllocator& allocator)
{
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPathHashes(root, kEmptyPathRegister, entries, &avatar, true);
    const Skeleton* skeleton = AvatarBindingsSkeleton(avatar);
    const uint32_t nodes = skeleton != nullptr ? skeleton->m_Count : 0;

    void* raw = allocator.Allocate(sizeof(AvatarTransformBindings), 8);
    if (raw == nullptr)
        return nullptr;
    AvatarTransformBindings* b = new (raw) AvatarTransformBindings();
    b->nodeCount = nodes;
    b->nodeTransforms =
        nodes != 0 ? static_cast<Transform**>(allocator.Allocate(sizeof(Transform*) * nodes, 8)) : nullptr;
    // Allocated memory holds no defined values, and null is how the later loops know an unbound
    // node.
    for (uint32_t i = 0; i < nodes && b->nodeTransforms != nullptr; ++i)
        b->nodeTransforms[i] = nullptr;
    if (nodes != 0)
    {
        b->defaultPose = new (allocator.Allocate(sizeof(SkeletonPose), 8)) SkeletonPose();
        xform* x = static_cast<xform*>(allocator.Allocate(sizeof(xform) * nodes, 16));
        for (uint32_t i = 0; i < nodes; ++i)
            new (&x[i]) xform();
        b->defaultPose->m_Count = nodes;
        b->defaultPose->m_X.Set(x);
    }

    std::vector<bool> wanted(nodes, false);
    const int32_t* human = avatar.m_HumanSkeletonIndexArray.Get();
    if (avatar.m_HumanSkeletonIndexCount != 0 && human != nullptr && skeleton != nullptr)
    {
        // Climbs from the first human bone to the root, whose negative parent ends the loop. With
        // parents {-1, 0, 1, 2} and human bones {2, 3} it marks 2, 1 and 0, and the loop below
        // adds 3.
        for (int32_t n = human[0]; n >= 0 && uint32_t(n) < nodes; n = skeleton->m_Node.Get()[n].m_ParentId)
            wanted[size_t(n)] = true;
        for (uint32_t i = 0; i < avatar.m_HumanSkeletonIndexCount; ++i)
            if (human[i] >= 0 && uint32_t(human[i]) < nodes)
                wanted[size_t(human[i])] = true;
    }
    for (const TransformPathEntry& e : entries)
    {
        if (e.skeletonIndex < 0 || uint32_t(e.skeletonIndex) >= nodes || !wanted[size_t(e.skeletonIndex)])
            continue;
        // The first transform in hierarchy order keeps the node; a later one with the same path
        // hash is passed over.
        if (b->nodeTransforms[e.skeletonIndex] == nullptr)
        {
            b->nodeTransforms[e.skeletonIndex] = e.transform;
            b->bindingFlags = 3;
        }
    }
    // Must follow the binding loop, since it reads the bound transforms. Nodes without one keep
    // the value their xform was constructed with.
    if (b->defaultPose != nullptr)
        CopyTransformsToSkeletonPose(*b, *b->defaultPose);
    for (uint32_t i = 0; i < nodes; ++i)
        AvatarBindingsWatch(*b, b->nodeTransforms[i]);
    return b;
}

// Lists the root's direct children that stand for a skeleton node or carry a skin whose root bone
// is one. Here the indices come from the name ID array, as the false argument asks.
AvatarTransformBindings* BindAvatarOptimized(Transform& root, const AvatarConstant& avatar,
                                             AnimationAllocator& allocator)
{
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPathHashes(root, kEmptyPathRegister, entries, &avatar, false);
    const Skeleton* skeleton = AvatarBindingsSkeleton(avatar);
    std::vector<ExposedTransform> exposed;
    for (const TransformPathEntry& e : entries)
    {
        // The whole hierarchy was collected, but deeper transforms are dropped here.
        if (e.transform->GetParent() != &root)
            continue;
        // Both indices start from the child's own path; a skin may replace the second one below.
        ExposedTransform x{e.transform, e.skeletonIndex, e.skeletonIndex};
        if (Quelt::GameObject* go = e.transform->GetGameObjectPtr())
            if (SkinnedMeshRenderer* skin = go->QueryComponent<SkinnedMeshRenderer>())
                if (const Mesh* mesh = skin->GetMesh();
                    mesh != nullptr && mesh->GetRootBonePathHash() != 0 && skeleton != nullptr)
                {
                    const int32_t node = FindNodeIndex(*skeleton, mesh->GetRootBonePathHash());
                    // A root bone that is not in the skeleton leaves the index from the path in
                    // place.
                    if (node >= 0)
                        x.skinRootIndex = node;
                }
        // A child whose path has no match but whose skin's root bone is node 5 is kept as -1 and
        // 5; one with -1 in both is dropped.
        if (x.skinRootIndex != -1)
            exposed.push_back(x);
    }
    void* raw = allocator.Allocate(sizeof(AvatarTransformBindings), 8);
    if (raw == nullptr)
        return nullptr;
    AvatarTransformBindings* b = new (raw) AvatarTransformBindings();
    b->exposedCount = uint32_t(exposed.size());
    if (!exposed.empty())
    {
        b->exposedTransforms =
            static_cast<ExposedTransform*>(allocator.Allocate(sizeof(ExposedTransform) * exposed.size(), 8));
        for (size_t i = 0; i < exposed.size(); ++i)
            b->exposedTransforms[i] = exposed[i];
    }
    for (uint32_t i = 0; i < b->exposedCount; ++i)
        AvatarBindingsWatch(*b, b->exposedTransforms[i].transform);
    return b;
}

// Stops at the shorter of the two, and leaves the pose's own value where a node has no transform.
// Scale is not copied.
void CopyTransformsToSkeletonPose(const AvatarTransformBindings& bindings, SkeletonPose& pose)
{
    for (uint32_t i = 0; i < bindings.nodeCount && i < pose.m_Count; ++i)
    {
        const Transform* t = bindings.nodeTransforms[i];
        if (t == nullptr)
            continue;
        const Vector3f p = t->GetLocalPosition();
        const Quaternionf q = t->GetLocalRotation();
        pose.m_X.Get()[i].t = float4{p.x, p.y, p.z, 0.0f};
        pose.m_X.Get()[i].q = float4{q.x, q.y, q.z, q.w};
    }
}

// Writes the pose back to the transforms. With skipRoot node 0 is left alone, so the hierarchy's
// root stays where it is while the nodes below it follow the pose.
void ApplySkeletonPoseToTransforms(const AvatarTransformBindings& bindings, const SkeletonPose& pose, bool skipRoot)
{
    for (uint32_t i = skipRoot ? 1 : 0; i < bindings.nodeCount && i < pose.m_Count; ++i)
    {
        Transform* t = bindings.nodeTransforms[i];
        if (t == nullptr)
            continue;
        const xform& x = pose.m_X.Get()[i];
        t->SetLocalPositionWithoutNotification(Vector3f(x.t.x, x.t.y, x.t.z));
        t->SetLocalRotationWithoutNotification(AvatarBindingsNormalized(x.q));
    }
}

void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, AnimationAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    // The events go first: removing them reads the arrays freed below, and one left behind would
    // call back with the address of freed bindings.
    for (uint32_t i = 0; i < bindings->nodeCount; ++i)
        AvatarBindingsUnwatch(*bindings, bindings->nodeTransforms[i]);
    for (uint32_t i = 0; i < bindings->exposedCount; ++i)
        AvatarBindingsUnwatch(*bindings, bindings->exposedTransforms[i].transform);
    allocator.Deallocate(bindings->nodeTransforms);
    allocator.Deallocate(bindings->exposedTransforms);
    if (bindings->defaultPose != nullptr)
    {
        // The transforms of the pose are freed before the pose that points to them, and the
        // bindings last of all.
        allocator.Deallocate(bindings->defaultPose->m_X.Get());
        allocator.Deallocate(bindings->defaultPose);
    }
    allocator.Deallocate(bindings);
}
} // namespace animator
