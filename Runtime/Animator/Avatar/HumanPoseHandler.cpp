/*
 * Turns the local transforms under a root into a body position, a body rotation and muscle values,
 * and turns such values back into transforms. Create matches avatar skeleton nodes to transforms
 * by a hash of their path and allocates the scratch poses once. Both pose calls first go through
 * Check, then work in those shared scratch poses, so two calls on one handler must not overlap.
 * Reading goes from avatar skeleton to human skeleton to muscles, and writing goes the opposite
 * way.
 */
#include "Runtime/Animator/Avatar/HumanPoseHandler.h"

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Evaluation/AvatarRecords.h"
#include "Runtime/Animator/Human/HumanRetarget.h"
#include "Runtime/Animator/Human/HumanSkeletonPose.h"
#include "Runtime/Animator/Human/JointAxes.h"
#include "Runtime/Animator/SkeletonOperations.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <map>

using namespace animator;

namespace
{
// The path is one shared buffer, relative to the starting transform: that one is hashed as the
// empty path, its child as "Hips", a grandchild as "Hips/Spine".
void HumanPoseHandlerCollect(Transform& t, QueltStr& path, std::map<uint32_t, Transform*>& byID)
{
    // emplace keeps the first entry, so of two siblings with the same name the earlier child is
    // found.
    byID.emplace(ComputeCRC32(path.data(), path.size()), &t);
    for (int i = 0; i < t.GetChildrenCount(); ++i)
    {
        Transform& child = t.GetChild(i);
        const size_t length = path.size();
        if (!path.empty())
            path += '/';
        const Quelt::GameObject* go = child.GetGameObjectPtr();
        path += go ? go->GetName() : "";
        HumanPoseHandlerCollect(child, path, byID);
        // Cuts the path back to the parent's, so the next sibling does not inherit this child's
        // name.
        path.resize(length);
    }
}
} // namespace

// The poses are raw pointers into the allocator's memory and live as long as it does. p and q have
// the avatar skeleton's nodes, the five in h the human skeleton's.
struct HumanPoseHandler::Storage
{
    AnimationBlobAllocator allocator{1 << 14};
    SkeletonPose* p = nullptr;
    SkeletonPose* q = nullptr;
    SkeletonPose* h[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

std::unique_ptr<HumanPoseHandler> HumanPoseHandler::Create(Avatar* avatar, Transform* root, QueltStr* error)
{
    auto refuse = [&](const char* why)
    {
        if (error)
            *error = why;
        return std::unique_ptr<HumanPoseHandler>();
    };
    if (!avatar)
        return refuse("HumanPoseHandler needs an avatar");
    if (!root)
        return refuse("HumanPoseHandler needs a root transform");
    // Entry 0 of the index array is read later without a count check, so an empty array has to be
    // refused here.
    const AvatarConstant* c = avatar->GetAvatarConstant();
    if (!c || !AvatarHasHuman(*c) || !c->m_AvatarSkeleton.Get() || c->m_HumanSkeletonIndexCount == 0)
        return refuse("HumanPoseHandler needs a humanoid avatar with data");
    std::unique_ptr<HumanPoseHandler> handler(new HumanPoseHandler);
    handler->m_AvatarID = avatar->GetInstanceID();
    handler->m_RootID = root->GetInstanceID();
    // Kept for the comparison in Check, which reads the avatar's current constant and never
    // through this pointer.
    handler->m_Constant = c;
    const Skeleton& as = *c->m_AvatarSkeleton;
    const Skeleton& hs = *c->m_Human->m_Skeleton;
    handler->m_AvatarNodes = as.m_Count;
    handler->m_HumanNodes = hs.m_Count;

    // Bound: the human skeleton's nodes and the ancestors of its root node.
    std::vector<bool> bound(as.m_Count, false);
    // An entry of -1 names no avatar node and is skipped.
    for (uint32_t i = 0; i < c->m_HumanSkeletonIndexCount; ++i)
    {
        const int32_t a = c->m_HumanSkeletonIndexArray[i];
        if (a >= 0 && uint32_t(a) < as.m_Count)
            bound[a] = true;
    }
    // The ancestors are needed because the human root's global transform is composed along this
    // chain. If entry 0 is node 2 under nodes 1 and 0, all three are bound.
    for (int32_t a = c->m_HumanSkeletonIndexArray[0]; a >= 0; a = as.m_Node[a].m_ParentId)
        bound[a] = true;
    std::map<uint32_t, Transform*> byID;
    QueltStr path;
    HumanPoseHandlerCollect(*root, path, byID);
    // 0 stands for "no transform". A bound node whose path is not found keeps it, and Create still
    // succeeds.
    handler->m_BoundIDs.assign(as.m_Count, 0);
    for (uint32_t i = 0; i < as.m_Count; ++i)
        if (bound[i])
        {
            auto it = byID.find(as.m_ID[i]);
            if (it != byID.end())
                handler->m_BoundIDs[i] = it->second->GetInstanceID();
        }

    handler->m_Storage.reset(new Storage);
    Storage& s = *handler->m_Storage;
    s.p = CreateSkeletonPose(as, s.allocator);
    s.q = CreateSkeletonPose(as, s.allocator);
    for (SkeletonPose*& pose : s.h)
        pose = CreateSkeletonPose(hs, s.allocator);
    if (!s.p || !s.q || !s.h[4])
        return refuse("HumanPoseHandler: out of memory");
    return handler;
}

// Defined here because the unique_ptr can only delete Storage where its type is complete.
HumanPoseHandler::~HumanPoseHandler() = default;

// The constant's address is compared before its contents are read. The node counts are compared as
// well, since an equal address alone does not prove an equal skeleton.
const AvatarConstant* HumanPoseHandler::Check(Transform*& root) const
{
    Avatar* avatar = dynamic_cast<Avatar*>(Object::IDToPointer(m_AvatarID));
    root = dynamic_cast<Transform*>(Object::IDToPointer(m_RootID));
    if (!avatar || !root)
        return nullptr;
    const AvatarConstant* c = avatar->GetAvatarConstant();
    // A rebuilt or reloaded avatar may have another skeleton: the poses
    // were made for this one.
    if (c != m_Constant || !c || !AvatarHasHuman(*c) || c->m_AvatarSkeleton->m_Count != m_AvatarNodes ||
        c->m_Human->m_Skeleton->m_Count != m_HumanNodes)
        return nullptr;
    return c;
}

// Null for an unbound node, and also for a transform destroyed since Create, so callers test the
// result each time. node must be below the avatar's node count.
Transform* HumanPoseHandler::Bound(uint32_t node) const
{
    const int32_t id = m_BoundIDs[node];
    return id != 0 ? dynamic_cast<Transform*>(Object::IDToPointer(id)) : nullptr;
}

bool HumanPoseHandler::GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles)
{
    Transform* root = nullptr;
    const AvatarConstant* c = Check(root);
    if (!c || !muscles)
        return false;
    Storage& s = *m_Storage;
    const Skeleton& as = *c->m_AvatarSkeleton;
    const Human& h = *c->m_Human;
    for (uint32_t i = 0; i < as.m_Count; ++i)
        if (Transform* t = Bound(i))
        {
            const Vector3f p = t->GetLocalPosition();
            const Quaternionf q = t->GetLocalRotation();
            s.p->m_X[i].t = float4(p.x, p.y, p.z, 0.0f);
            s.p->m_X[i].q = float4(q.x, q.y, q.z, q.w);
        }
    // q receives the global transforms of the human root's node and its ancestors; p stays local.
    const int32_t a = c->m_HumanSkeletonIndexArray[0];
    if (a >= 0)
        SkeletonPoseComputeGlobalChain(as, *s.p, *s.q, a, 0);
    SkeletonPoseCopyByID(as, *s.p, *h.m_Skeleton, *s.h[0]);
    // The human skeleton lacks the avatar nodes above its root, so its node 0 takes the global
    // transform instead of the copied local one. Without rotation or scale, a local height of 0.2
    // under a parent at 0.8 becomes 1.0.
    s.h[0]->m_X[0] = a >= 0 ? s.q->m_X[a] : XFormIdentity();
    HumanPose pose;
    HumanRetargetFrom(h, *s.h[0], pose, *s.h[1], *s.h[2], *s.h[3], *s.h[4], nullptr);
    bodyPosition = Vector3f(pose.m_RootX.t.x, pose.m_RootX.t.y, pose.m_RootX.t.z);
    const float4 r = NormalizeQuaternionFast(pose.m_RootX.q);
    bodyRotation = Quaternionf(r.x, r.y, r.z, r.w);
    for (int32_t i = 0; i < HumanTrait::kBodyMuscleCount; ++i)
        muscles[i] = pose.m_DoFArray[i];
    // Left hand values start at index 52 and right hand values at 72; SetHumanPose uses the same
    // layout.
    for (int32_t i = 0; i < HumanTrait::kHandMuscleCount; ++i)
    {
        muscles[52 + i] = pose.m_LeftHandPose.m_DoFArray[i];
        muscles[72 + i] = pose.m_RightHandPose.m_DoFArray[i];
    }
    return true;
}

bool HumanPoseHandler::SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles)
{
    Transform* root = nullptr;
    const AvatarConstant* c = Check(root);
    if (!c || !muscles)
        return false;
    Storage& s = *m_Storage;
    const Skeleton& as = *c->m_AvatarSkeleton;
    const Human& h = *c->m_Human;
    const Skeleton& hs = *h.m_Skeleton;
    xform r;
    const Vector3f wp = root->GetPosition();
    const Quaternionf wq = root->GetRotation();
    const Vector3f ws = root->GetWorldScaleLossy();
    r.t = float4(wp.x, wp.y, wp.z, 0.0f);
    r.q = float4(wq.x, wq.y, wq.z, wq.w);
    r.s = float4(ws.x, ws.y, ws.z, 0.0f);

    HumanPose pose;
    pose.m_RootX.t = float4(bodyPosition.x, bodyPosition.y, bodyPosition.z, 0.0f);
    pose.m_RootX.q = float4(bodyRotation.x, bodyRotation.y, bodyRotation.z, bodyRotation.w);
    for (int32_t i = 0; i < HumanTrait::kBodyMuscleCount; ++i)
        pose.m_DoFArray[i] = muscles[i];
    for (int32_t i = 0; i < HumanTrait::kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = muscles[52 + i];
        pose.m_RightHandPose.m_DoFArray[i] = muscles[72 + i];
    }
    HumanPose work;
    HumanPoseToSkeletonPose(h, pose, nullptr, r, work, *s.h[0], *s.h[1]);
    // h2 is another name for h[1], so the copy replaces what the previous call left there.
    SkeletonPose& h2 = *s.h[1];
    SkeletonPoseCopy(*s.h[0], h2);
    HumanTwistLimbs(h, h2, *s.h[2]);

    // Starting from the avatar's stored pose gives nodes outside the human mapping defined values
    // instead of leftovers from an earlier call.
    SkeletonPoseCopy(*c->m_AvatarSkeletonPose, *s.p);
    // With the root's world transform in node 0, the globals computed along the chain are in world
    // space.
    s.p->m_X[0] = r;
    const int32_t a = c->m_HumanSkeletonIndexArray[0];
    if (a >= 0)
        SkeletonPoseComputeGlobalChain(as, *s.p, *s.p, a, 0);
    // Node 1 is made global before its parent is replaced and local again afterwards, so it keeps
    // its place. Without rotation, node 0 at 0.1 and node 1 at local 0.9 give 1.0; if node 0 moves
    // to 0, the new local is 1.0.
    if (hs.m_Count > 1)
        SkeletonPoseComputeGlobalChain(hs, h2, h2, 1, 1);
    if (a >= 0)
    {
        h2.m_X[0] = s.p->m_X[a];
        SkeletonPoseComputeLocalChain(as, *s.p, *s.p, a, 0);
    }
    if (hs.m_Count > 1)
        SkeletonPoseComputeLocalChain(hs, h2, h2, 1, 1);
    // Must follow the step above, which needs node 0 as a global. With the local value here, the
    // copy by index hands node a its own transform back.
    if (a >= 0)
        h2.m_X[0] = s.p->m_X[a];
    SkeletonPoseCopyByIndex(h2, *s.p, c->m_HumanSkeletonIndexCount, c->m_HumanSkeletonIndexArray.Get());

    // Starts at 1 because node 0 holds the root's world transform, which must not be written as a
    // local one.
    for (uint32_t i = 1; i < as.m_Count; ++i)
        if (Transform* t = Bound(i))
        {
            const xform& x = s.p->m_X[i];
            const float4 q = NormalizeQuaternionFast(x.q);
            t->SetLocalPositionWithoutNotification(Vector3f(x.t.x, x.t.y, x.t.z));
            t->SetLocalRotationWithoutNotification(Quaternionf(q.x, q.y, q.z, q.w));
        }
    // The setters above stay silent, so this one call announces all the changes together.
    root->SendTransformChangedToModifiedTransforms();
    return true;
}
