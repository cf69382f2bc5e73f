/*
 * Turns a game object's transform hierarchy and a HumanDescription into the constant of an Avatar.
 * CollectAndCheck lists the transforms, parents before children, and validates the description
 * against them; BuildAvatar then makes the skeleton, its poses and either the human or the
 * root-motion data. A record's index in the list is also its node index in the avatar skeleton and
 * its slot in that skeleton's poses, so the list must stay unchanged during the build. Work
 * happens in a temporary allocator, and only a finished constant reaches the avatar. Errors travel
 * as text, with empty meaning success.
 */
#include "Runtime/Animator/Avatar/AvatarBuilder.h"

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Evaluation/AvatarRecords.h"
#include "Runtime/Animator/Human/HumanSetup.h"
#include "Runtime/Animator/Human/HumanTables.h"
#include "Runtime/Animator/Human/HumanTrait.h"
#include "Runtime/Animator/SkeletonOperations.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformPath.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

using namespace animator;

namespace
{
// The 54 human bone names: body bones, then the left and the right hand's.
const std::vector<std::string>& AvatarBuilderBoneNames()
{
    // Built on the first call and kept, so the reference stays valid. The position in the vector
    // is the human bone number used throughout this code.
    static const std::vector<std::string> names = HumanTrait::GetBoneNames();
    return names;
}

bool AvatarBuilderSame(const QueltStr& a, const std::string& b)
{
    // The lengths are compared first, which keeps memcmp from reading past the shorter string.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// The first match wins. The pointer leads into d.m_Human and is valid only while that vector is
// unchanged.
const HumanBone* AvatarBuilderFindHumanBone(const HumanDescription& d, const std::string& humanName)
{
    for (const HumanBone& b : d.m_Human)
        if (AvatarBuilderSame(b.m_HumanName, humanName))
            return &b;
    return nullptr;
}

// Names need not be unique in a hierarchy; of several transforms with one name this gives the
// first in collection order, or -1 when there is none.
int32_t AvatarBuilderFindRecord(const std::vector<AvatarBuilderTransform>& list, const QueltStr& name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return int32_t(i);
    return -1;
}

// Borrows the characters without copying. Maps and sets keyed by such views are valid only while
// the strings they came from live unchanged.
std::string_view AvatarBuilderView(const QueltStr& s)
{
    return std::string_view(s.data(), s.size());
}

// The first record of each transform; lookups by transform stay linear in
// the hierarchy's size however large it is.
std::unordered_map<const Transform*, int32_t>
AvatarBuilderIndexByTransform(const std::vector<AvatarBuilderTransform>& list)
{
    std::unordered_map<const Transform*, int32_t> index;
    index.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        index.emplace(list[i].transform, int32_t(i));
    return index;
}

// -1 is also the parent index of a root node, so BuildAvatar stores the result directly: a null or
// uncollected parent makes the node a root.
int32_t AvatarBuilderLookup(const std::unordered_map<const Transform*, int32_t>& index, const Transform* t)
{
    auto it = index.find(t);
    return it == index.end() ? -1 : it->second;
}

// The first j (with a non-empty bone name) that has a later k with the same
// key, and that k: the pair a search of every later k for every j in
// order finds first, found in one pass per key.
bool AvatarBuilderFirstLaterDuplicate(const std::vector<HumanBone>& bones, std::string_view (*key)(const HumanBone&),
                                      size_t& j, size_t& k)
{
    std::unordered_map<std::string_view, std::vector<size_t>> byKey;
    for (size_t i = 0; i < bones.size(); ++i)
        byKey[key(bones[i])].push_back(i);
    for (size_t i = 0; i < bones.size(); ++i)
    {
        // An entry without a transform name cannot be the first of a pair, though it can still be
        // found as the later one.
        if (bones[i].m_BoneName.empty())
            continue;
        const std::vector<size_t>& same = byKey[key(bones[i])];
        // The indices under a key were added in ascending order, so the first one greater than i
        // is the next duplicate. For the keys Hips, Spine, Hips the list for Hips is {0, 2}, and i
        // = 0 gives j = 0 and k = 2.
        auto next = std::upper_bound(same.begin(), same.end(), i);
        if (next != same.end())
        {
            j = i;
            k = *next;
            return true;
        }
    }
    return false;
}

// A transform without a game object counts as having an empty name.
QueltStr AvatarBuilderTransformName(const Transform& t)
{
    const Quelt::GameObject* go = t.GetGameObjectPtr();
    return QueltStr(go ? go->GetName() : "");
}

// A transform counts as its own descendant, so two bones on one transform pass this test.
bool AvatarBuilderIsDescendantOrSelf(const Transform* t, const Transform* ancestor)
{
    for (; t != nullptr; t = t->GetParent())
        if (t == ancestor)
            return true;
    return false;
}

// "Rig/Hips/Spine" gives "Spine"; a path without a slash is returned whole.
QueltStr AvatarBuilderLastComponent(const QueltStr& path)
{
    const size_t slash = path.rfind('/');
    return slash == QueltStr::npos ? path : path.substr(slash + 1);
}

float4 AvatarBuilderVector(const Vector3f& v, float w)
{
    return {v.x, v.y, v.z, w};
}

// Takes the transform relative to its parent, not in world space; AvatarBuilderComputeGlobal does
// the accumulation. The unused fourth component is 0 for the translation and 1 for the scale.
xform AvatarBuilderLocalXForm(const Transform& t)
{
    const Quaternionf q = t.GetLocalRotation();
    xform x;
    x.t = AvatarBuilderVector(t.GetLocalPosition(), 0.0f);
    x.q = float4(q.x, q.y, q.z, q.w);
    x.s = AvatarBuilderVector(t.GetLocalScale(), 1.0f);
    return x;
}

// The pose needs at least as many entries as the list, since slot i is written for record i.
void AvatarBuilderReadTransformPose(const std::vector<AvatarBuilderTransform>& list, SkeletonPose& pose)
{
    for (size_t i = 0; i < list.size(); ++i)
        pose.m_X[i] = AvatarBuilderLocalXForm(*list[i].transform);
}

// Overwrites the local pose of the nodes named in the description's skeleton. With force each
// match is written; without it only bones marked as modified are. Nodes without a match keep what
// the pose already held.
void AvatarBuilderApplySkeletonBonePose(const HumanDescription& d, const std::vector<AvatarBuilderTransform>& list,
                                        SkeletonPose& pose, bool force)
{
    auto apply = [&](const SkeletonBone& b, size_t i)
    {
        if (!force && !b.m_TransformModified)
            return;
        pose.m_X[i].t = AvatarBuilderVector(b.m_Position, 0.0f);
        pose.m_X[i].q = float4(b.m_Rotation.x, b.m_Rotation.y, b.m_Rotation.z, b.m_Rotation.w);
        pose.m_X[i].s = AvatarBuilderVector(b.m_Scale, 1.0f);
    };
    // The first record from 1 of each name.
    std::unordered_map<std::string_view, size_t> firstFromOne;
    for (size_t i = 1; i < list.size(); ++i)
        firstFromOne.emplace(AvatarBuilderView(list[i].name), i);
    // The first skeleton bone stands for the root and is compared with record 0 only; the others
    // search from record 1. So a root "Rig" with a child also called "Rig" gets the two entries
    // "Rig", "Rig" in that order, instead of both landing on the root.
    for (size_t k = 0; k < d.m_Skeleton.size(); ++k)
    {
        const SkeletonBone& b = d.m_Skeleton[k];
        if (k == 0)
        {
            if (!list.empty() && list[0].name == b.m_Name)
                apply(b, 0);
            continue;
        }
        auto it = firstFromOne.find(AvatarBuilderView(b.m_Name));
        if (it != firstFromOne.end())
            apply(b, it->second);
    }
}

// Nodes whose parent was not collected count as roots with their local transform.
void AvatarBuilderComputeGlobal(const Skeleton& s, const SkeletonPose& local, SkeletonPose& global)
{
    // One forward pass is enough because a parent has a smaller index than its children, so its
    // global transform is already there. Without rotation and scale, a parent at height 1 and a
    // child at local height 0.5 put the child at 1.5.
    for (uint32_t i = 0; i < s.m_Count; ++i)
    {
        const int32_t parent = s.m_Node[i].m_ParentId;
        global.m_X[i] = parent < 0 ? local.m_X[i] : XFormMul(global.m_X[parent], local.m_X[i]);
    }
}

// Writes into map, for each record named by one of the count human bones from firstBone on, that
// bone's number relative to firstBone. Other entries are left alone, so the caller fills the map
// with -1. The numbers being relative, the first bone of either hand is 0, as the hand's index
// arrays expect.
void AvatarBuilderMapBones(const HumanDescription& d, const std::vector<AvatarBuilderTransform>& list,
                           int32_t firstBone, int32_t count, std::vector<int32_t>& map)
{
    const std::vector<std::string>& names = AvatarBuilderBoneNames();
    for (int32_t b = 0; b < count; ++b)
    {
        const HumanBone* bone = AvatarBuilderFindHumanBone(d, names[firstBone + b]);
        if (!bone)
            continue;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].name == bone->m_BoneName)
                map[i] = b;
    }
}

// Makes the reduced skeleton of the human: the mapped nodes, the unmapped ones between them and
// the hips, and in front an extra node 0 for the hips' parent. For Rig, Pelvis (hips), Spine with
// the last two mapped, the result is Rig with parent -1, Pelvis with parent 0 and axes 0, and
// Spine with parent 1 and axes 1. Null when the allocator has no room.
Skeleton* AvatarBuilderCreateHumanSkeleton(const Skeleton& a, const std::vector<int32_t>& body,
                                           const std::vector<int32_t>& left, const std::vector<int32_t>& right,
                                           AnimationAllocator& allocator)
{
    const uint32_t n = a.m_Count;
    int32_t hips = -1;
    uint32_t mapped = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        // Body bone 0 is the hips.
        if (body[i] == 0)
            hips = int32_t(i);
        // Counts a node once for each map that holds it, so the total is at least the number of
        // axes handed out below.
        mapped += (body[i] != -1) + (left[i] != -1) + (right[i] != -1);
    }
    std::vector<bool> marked(n, false);
    for (uint32_t i = 0; i < n; ++i)
    {
        if (body[i] == -1 && left[i] == -1 && right[i] == -1)
            continue;
        marked[i] = true;
        if (int32_t(i) == hips)
            continue;
        // Marks the path up to the hips so that no link in the chain is lost, such as a helper
        // transform between two bones. For a node outside the hips' subtree the walk ends only at
        // a root.
        for (int32_t p = a.m_Node[i].m_ParentId; p >= 0; p = a.m_Node[p].m_ParentId)
        {
            marked[p] = true;
            if (p == hips)
                break;
        }
    }
    // Starts at 1 for the extra node 0, which the marks do not cover.
    uint32_t count = 1;
    for (bool m : marked)
        count += m;
    Skeleton* s = CreateSkeleton(count, mapped, allocator);
    if (!s)
        return nullptr;
    const int32_t hipsParent = hips >= 0 ? a.m_Node[hips].m_ParentId : -1;
    s->m_Node[0] = Node{-1, -1};
    // Node 0 takes the path ID of the hips' parent so that the hips find it in the parent search
    // below. ID 0 is used when the hips have no parent node.
    s->m_ID[0] = hipsParent >= 0 ? a.m_ID[hipsParent] : 0;
    uint32_t next = 1;
    int32_t axes = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!marked[i])
            continue;
        s->m_ID[next] = a.m_ID[i];
        const int32_t parent = a.m_Node[i].m_ParentId;
        // Search the nodes made so far (node 0 holds the hips' parent).
        int32_t found = -1;
        if (parent >= 0)
            for (uint32_t k = 0; k < next; ++k)
                if (s->m_ID[k] == a.m_ID[parent])
                {
                    found = int32_t(k);
                    break;
                }
        // Parents come before children in the source, so a marked parent already has its new node
        // here. A parent that was not kept leaves -1, and the node becomes a root.
        s->m_Node[next].m_ParentId = found;
        const bool isMapped = body[i] != -1 || left[i] != -1 || right[i] != -1;
        // Axes are numbered in node order and given to mapped nodes only; a node that merely links
        // two bones gets -1 and has no axes.
        s->m_Node[next].m_AxesId = isMapped ? axes++ : -1;
        ++next;
    }
    return s;
}

// Makes a skeleton of node r and its ancestors only, without axes. r must be a valid node index,
// since it is used without a test.
Skeleton* AvatarBuilderCreateRootMotionSkeleton(const Skeleton& a, int32_t r, AnimationAllocator& allocator)
{
    std::vector<bool> marked(a.m_Count, false);
    marked[r] = true;
    if (r != 0)
        for (int32_t p = a.m_Node[r].m_ParentId; p >= 0; p = a.m_Node[p].m_ParentId)
        {
            marked[p] = true;
            if (p == 0)
                break;
        }
    uint32_t count = 0;
    for (bool m : marked)
        count += m;
    Skeleton* s = CreateSkeleton(count, 0, allocator);
    if (!s)
        return nullptr;
    uint32_t next = 0;
    for (uint32_t i = 0; i < a.m_Count; ++i)
        if (marked[i])
        {
            s->m_ID[next] = a.m_ID[i];
            // The kept nodes form a single chain, and ancestors have smaller indices, so each
            // node's parent is simply the one before it. Keeping the nodes 0, 1 and 3 gives the
            // parents -1, 0 and 1.
            s->m_Node[next].m_ParentId = int32_t(next) - 1;
            ++next;
        }
    return s;
}

// Copies the description's own muscle limits into the axes of the matching human nodes, for body
// and hand bones alike. Only bones marked as modified are touched; the others keep the limits
// already in their axes. Just the minimum and maximum are taken.
void AvatarBuilderApplyHumanLimits(Human& h, const HumanDescription& d)
{
    const std::vector<std::string>& names = AvatarBuilderBoneNames();
    const Skeleton& s = *h.m_Skeleton;
    for (int32_t bone = 0; bone < HumanTrait::kBoneCount; ++bone)
    {
        const HumanBone* b = AvatarBuilderFindHumanBone(d, names[bone]);
        if (!b || !b->m_Limit.m_Modified)
            continue;
        int32_t node = -1;
        if (bone < HumanTrait::kBodyBoneCount)
            node = h.m_HumanBoneIndex[bone];
        else
        {
            const bool left = bone < HumanTrait::kBodyBoneCount + HumanTrait::kHandBoneCount;
            const Hand* hand = left ? (h.m_HasLeftHand ? h.m_LeftHand.Get() : nullptr)
                                    : (h.m_HasRightHand ? h.m_RightHand.Get() : nullptr);
            // The remainder gives the place within the hand for either side: bone kBodyBoneCount +
            // kHandBoneCount + 2 is on the right hand, and (kHandBoneCount + 2) % kHandBoneCount
            // is 2.
            if (hand)
                node = hand->m_HandBoneIndex[(bone - HumanTrait::kBodyBoneCount) % HumanTrait::kHandBoneCount];
        }
        // A bone described but not mapped has no node, and a node without axes has no place for a
        // limit; both are passed over.
        if (node < 0 || s.m_Node[node].m_AxesId < 0)
            continue;
        Limit& limit = s.m_AxesArray[s.m_Node[node].m_AxesId].m_Limit;
        // The description holds degrees and the axes hold radians, so -10 is stored as about
        // -0.1745.
        limit.m_Min = AvatarBuilderVector(b->m_Limit.m_Min, 0.0f) * kDegreesToRadians;
        limit.m_Max = AvatarBuilderVector(b->m_Limit.m_Max, 0.0f) * kDegreesToRadians;
    }
}
} // namespace

namespace AvatarBuilder
{
namespace
{
// Walks depth first and adds a transform before its children; the builder's single passes over
// nodes depend on this order. The path is one shared buffer that is extended for each child and
// cut back afterwards.
void AvatarBuilderCollect(Transform& transform, QueltStr& path, std::vector<AvatarBuilderTransform>& list,
                          const std::unordered_set<std::string_view>* names)
{
    const QueltStr name = AvatarBuilderTransformName(transform);
    // The filter decides only whether this transform is recorded. Its children are visited in
    // either case, so a listed transform below an unlisted one is still found.
    if (!names || names->count(AvatarBuilderView(name)) != 0)
        list.push_back({name, path, &transform});
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        const size_t length = path.size();
        // No slash goes after an empty path, so below an unnamed start the paths read "Hips" and
        // then "Hips/Spine".
        if (!path.empty())
            path += '/';
        path += AvatarBuilderTransformName(child);
        AvatarBuilderCollect(child, path, list, names);
        // Restores the caller's path before the next sibling is appended.
        path.resize(length);
    }
}
} // namespace

// An empty list of names means no filter, not an empty result. The path must already be that of
// the given transform; records are appended to the list.
void CollectTransforms(Transform& transform, QueltStr& path, std::vector<AvatarBuilderTransform>& list,
                       const std::vector<QueltStr>& names)
{
    std::unordered_set<std::string_view> set;
    for (const QueltStr& n : names)
        set.insert(AvatarBuilderView(n));
    AvatarBuilderCollect(transform, path, list, names.empty() ? nullptr : &set);
}

// Null when the bone number is out of range, the description lacks the bone, or no record has its
// transform's name.
Transform* FindTransformForHumanBone(int32_t bone, const HumanDescription& d,
                                     const std::vector<AvatarBuilderTransform>& list)
{
    if (bone < 0 || bone >= HumanTrait::kBoneCount)
        return nullptr;
    const HumanBone* b = AvatarBuilderFindHumanBone(d, AvatarBuilderBoneNames()[bone]);
    if (!b)
        return nullptr;
    const int32_t i = AvatarBuilderFindRecord(list, b->m_BoneName);
    return i >= 0 ? list[i].transform : nullptr;
}

// Checks the description alone, without a hierarchy. The order decides which fault is reported:
// missing required body bones, then a human bone listed twice, then a transform used twice. If
// Hips and Spine both name "Pelvis" and nothing else is wrong, the text is: Found duplicate
// transform 'Pelvis' for human bone 'Spine' and 'Hips'.
bool CheckHumanDescription(const HumanDescription& d, QueltStr& message)
{
    const std::vector<std::string>& names = AvatarBuilderBoneNames();
    for (int32_t i = 0; i < HumanTrait::kBodyBoneCount; ++i)
        if (HumanTrait::RequiredBone(i) && !AvatarBuilderFindHumanBone(d, names[i]))
        {
            message = Format("Required human bone '%s' not found", names[i].c_str());
            return false;
        }
    const std::vector<HumanBone>& bones = d.m_Human;
    size_t j = 0, k = 0;
    if (AvatarBuilderFirstLaterDuplicate(
            bones, [](const HumanBone& b) { return AvatarBuilderView(b.m_HumanName); }, j, k))
    {
        message = Format("Found duplicate human bone '%s' with transform '%s' and '%s'", bones[j].m_HumanName.c_str(),
                         bones[k].m_BoneName.c_str(), bones[j].m_BoneName.c_str());
        return false;
    }
    if (AvatarBuilderFirstLaterDuplicate(
            bones, [](const HumanBone& b) { return AvatarBuilderView(b.m_BoneName); }, j, k))
    {
        message = Format("Found duplicate transform '%s' for human bone '%s' and '%s'", bones[j].m_BoneName.c_str(),
                         bones[k].m_HumanName.c_str(), bones[j].m_HumanName.c_str());
        return false;
    }
    return true;
}

// Checks the mapped bones against the collected transforms: required bones exist, the hips have a
// collected parent, bones lie below their human ancestors, and the list has no gaps between nodes.
// The first fault found sets the message and ends the check.
bool CheckHumanSkeleton(const HumanDescription& d, const std::vector<AvatarBuilderTransform>& list, Transform* root,
                        QueltStr& message)
{
    const std::vector<std::string>& names = AvatarBuilderBoneNames();
    for (int32_t i = 0; i < HumanTrait::kBodyBoneCount; ++i)
    {
        if (!HumanTrait::RequiredBone(i))
            continue;
        const HumanBone* b = AvatarBuilderFindHumanBone(d, names[i]);
        if (!b)
        {
            message = Format("Required human bone '%s' not found", names[i].c_str());
            return false;
        }
        if (AvatarBuilderFindRecord(list, b->m_BoneName) < 0)
        {
            message = Format("Transform '%s' for human bone '%s' not found", b->m_BoneName.c_str(), names[i].c_str());
            return false;
        }
    }
    // Node 0 of the human skeleton stands for the hips' parent, so that parent has to exist and be
    // among the records.
    if (Transform* hips = FindTransformForHumanBone(0, d, list))
    {
        Transform* parent = hips->GetParent();
        if (!parent)
        {
            message = Format("Hips bone '%s' must have a parent", AvatarBuilderTransformName(*hips).c_str());
            return false;
        }
        if (AvatarBuilderFindRecord(list, AvatarBuilderTransformName(*parent)) < 0)
        {
            message = Format("Hips bone parent '%s' must be included in the HumanDescription Skeleton",
                             AvatarBuilderTransformName(*parent).c_str());
            return false;
        }
    }
    for (int32_t k = 0; k < HumanTrait::kBoneCount; ++k)
    {
        Transform* t = FindTransformForHumanBone(k, d, list);
        if (!t)
            continue;
        int32_t ancestor = HumanTrait::GetParentBone(k);
        // Climbs past optional bones to the nearest required one, because an optional bone may be
        // absent from the mapping and could not be compared.
        while (ancestor != -1 && !HumanTrait::RequiredBone(ancestor))
            ancestor = HumanTrait::GetParentBone(ancestor);
        if (ancestor == -1)
            continue;
        Transform* a = FindTransformForHumanBone(ancestor, d, list);
        if (a && !AvatarBuilderIsDescendantOrSelf(t, a))
        {
            message = Format("Transform '%s' is not an ancestor of '%s'", AvatarBuilderTransformName(*a).c_str(),
                             AvatarBuilderTransformName(*t).c_str());
            return false;
        }
    }
    // Indexed by transform and not by name, since different transforms can share a name.
    const std::unordered_map<const Transform*, int32_t> byTransform = AvatarBuilderIndexByTransform(list);
    for (const AvatarBuilderTransform& r : list)
    {
        Transform* x = r.transform;
        Transform* parent = x->GetParent();
        // The start transform and its direct children are exempt, so a filtered list may leave out
        // the start transform itself. For any other record a missing parent would cut the node off
        // from the skeleton.
        if (x == root || parent == root || parent == nullptr)
            continue;
        if (AvatarBuilderLookup(byTransform, parent) < 0)
        {
            message = Format("Transform '%s' parent '%s' must be included in the HumanDescription Skeleton",
                             r.name.c_str(), AvatarBuilderTransformName(*parent).c_str());
            return false;
        }
    }
    return true;
}

// Fills the list that BuildAvatar turns into nodes and returns an empty text when everything fits.
// The description is checked before the hierarchy is walked, so its faults are reported first.
QueltStr CollectAndCheck(Quelt::GameObject& gameObject, std::vector<AvatarBuilderTransform>& list,
                         const HumanDescription& d, const AvatarBuilderOptions& options)
{
    const bool humanoid = options.avatarType == 3;
    QueltStr message;
    if (humanoid && !CheckHumanDescription(d, message))
        return message;
    Transform* transform = gameObject.QueryComponentTransform();
    if (!transform)
        return QueltStr("The game object has no transform");
    // Paths start at the hierarchy's topmost transform even when the game object lies deeper.
    const QueltStr start = BuildTransformPath(*transform, &transform->GetRoot());
    // This first collection is unfiltered. It lets a hips or root-motion transform that is absent
    // from the whole hierarchy be reported as such, before the skeleton filter removes anything.
    std::vector<AvatarBuilderTransform> all;
    {
        QueltStr path = start;
        CollectTransforms(*transform, path, all, {});
    }
    if (humanoid)
    {
        const HumanBone* hips = AvatarBuilderFindHumanBone(d, "Hips");
        if (!hips || AvatarBuilderFindRecord(all, hips->m_BoneName) < 0)
            return Format("Transform '%s' for human bone '%s' not found", hips ? hips->m_BoneName.c_str() : "", "Hips");
    }
    else if (options.avatarType == 2 && !d.m_RootMotionBoneName.empty() &&
             AvatarBuilderFindRecord(all, d.m_RootMotionBoneName) < 0)
        return Format("Cannot find root motion transform '%s'", d.m_RootMotionBoneName.c_str());
    std::vector<QueltStr> names;
    // If the description lists no skeleton bones, names stays empty, and the collection below then
    // takes every transform.
    if (options.filterBySkeleton)
        for (const SkeletonBone& b : d.m_Skeleton)
            names.push_back(b.m_Name);
    QueltStr path = start;
    CollectTransforms(*transform, path, list, names);
    if (humanoid && !CheckHumanSkeleton(d, list, transform, message))
        return message;
    return QueltStr();
}

// Builds the whole constant and hands it to the avatar as the last step, so any return before that
// leaves the avatar's asset untouched. The text returned for a failure carries the game object's
// name in front.
QueltStr BuildAvatar(Avatar& avatar, Quelt::GameObject& gameObject, const HumanDescription& d,
                     const AvatarBuilderOptions& options)
{
    std::vector<AvatarBuilderTransform> list;
    const QueltStr check = CollectAndCheck(gameObject, list, d, options);
    auto fail = [&](const QueltStr& m) { return Format("AvatarBuilder '%s': %s", gameObject.GetName(), m.c_str()); };
    if (!check.empty())
        return fail(check);
    const QueltStr outOfMemory("out of memory while building the avatar");

    // Holds all blocks of the constant during the build and dies with this function. That is
    // allowed because SetAsset makes a whole copy, and it also means the early returns have
    // nothing to free.
    AnimationBlobAllocator allocator(30720);
    Avatar::TOSMap tos;
    const uint32_t n = uint32_t(list.size());
    Skeleton* skeleton = CreateSkeleton(n, 0, allocator);
    SkeletonPose* reference = CreateSkeletonPose(n, allocator);
    SkeletonPose* global = CreateSkeletonPose(n, allocator);
    SkeletonPose* defaults = CreateSkeletonPose(n, allocator);
    if (!skeleton || !reference || !global || !defaults)
        return fail(outOfMemory);
    const std::unordered_map<const Transform*, int32_t> byTransform = AvatarBuilderIndexByTransform(list);
    for (uint32_t i = 0; i < n; ++i)
    {
        // The start transform has no parent among the records and so becomes a root.
        skeleton->m_Node[i].m_ParentId = AvatarBuilderLookup(byTransform, list[i].transform->GetParent());
        skeleton->m_Node[i].m_AxesId = -1;
        // The node's ID is the CRC-32 of its path; the table keeps the path under that ID so it
        // can be looked up later.
        skeleton->m_ID[i] = Avatar::AddPathToTOS(tos, list[i].path);
    }
    std::vector<uint32_t> nameIDs(n, 0);
    for (uint32_t i = 0; i < n; ++i)
    {
        const QueltStr last = AvatarBuilderLastComponent(list[i].path);
        // A second ID made from the last path component only, so "Rig/Hips" is also known by the
        // CRC-32 of "Hips".
        nameIDs[i] = ComputeCRC32(last.data(), last.size());
    }
    if (options.readTransformPose)
        AvatarBuilderReadTransformPose(list, *reference);
    // Forced, so each matching skeleton bone sets the reference pose whether it is marked as
    // modified or not. It has to follow the transform read, which would overwrite it.
    AvatarBuilderApplySkeletonBonePose(d, list, *reference, true);
    AvatarBuilderComputeGlobal(*skeleton, *reference, *global);
    // The default pose is taken from the transforms as they stand now and ignores the description,
    // unlike the reference pose.
    AvatarBuilderReadTransformPose(list, *defaults);

    int32_t rootMotion = -1;
    xform rootMotionX = XFormIdentity();
    Skeleton* rootMotionSkeleton = nullptr;
    Human* human = nullptr;
    if (options.avatarType == 3)
    {
        // Three maps over the same nodes, each giving a bone number or -1, so one node can serve
        // as a body bone and a hand bone at once.
        std::vector<int32_t> body(n, -1), left(n, -1), right(n, -1);
        AvatarBuilderMapBones(d, list, 0, HumanTrait::kBodyBoneCount, body);
        AvatarBuilderMapBones(d, list, HumanTrait::kBodyBoneCount, HumanTrait::kHandBoneCount, left);
        AvatarBuilderMapBones(d, list, HumanTrait::kBodyBoneCount + HumanTrait::kHandBoneCount,
                              HumanTrait::kHandBoneCount, right);
        bool hasLeft = false, hasRight = false;
        for (uint32_t i = 0; i < n; ++i)
        {
            hasLeft = hasLeft || left[i] != -1;
            hasRight = hasRight || right[i] != -1;
        }
        Skeleton* humanSkeleton = AvatarBuilderCreateHumanSkeleton(*skeleton, body, left, right, allocator);
        if (!humanSkeleton)
            return fail(outOfMemory);
        SkeletonPose* humanPose = CreateSkeletonPose(*humanSkeleton, allocator);
        SkeletonPose* work = CreateSkeletonPose(*humanSkeleton, allocator);
        // CreateHuman is reached only when both poses were made, so one null test covers all three
        // allocations.
        human = humanPose && work ? CreateHuman(humanSkeleton, humanPose, 0, humanSkeleton->m_AxesCount, allocator)
                                  : nullptr;
        if (!human)
            return fail(outOfMemory);
        Hand* leftHand = hasLeft ? CreateHand(allocator) : nullptr;
        Hand* rightHand = hasRight ? CreateHand(allocator) : nullptr;
        if ((hasLeft && !leftHand) || (hasRight && !rightHand))
            return fail(outOfMemory);
        human->m_LeftHand = leftHand;
        human->m_RightHand = rightHand;
        human->m_HasLeftHand = hasLeft;
        human->m_HasRightHand = hasRight;
        for (uint32_t i = 0; i < n; ++i)
        {
            // Body and hand indices refer to the human skeleton, whose numbering differs from the
            // avatar skeleton's; the path ID links the two.
            const int32_t node = FindNodeIndex(*humanSkeleton, skeleton->m_ID[i]);
            if (body[i] != -1)
                human->m_HumanBoneIndex[body[i]] = node;
            if (left[i] != -1 && leftHand)
                leftHand->m_HandBoneIndex[left[i]] = node;
            if (right[i] != -1 && rightHand)
                rightHand->m_HandBoneIndex[right[i]] = node;
        }
        human->m_ArmTwist = d.m_ArmTwist;
        human->m_ForeArmTwist = d.m_ForeArmTwist;
        human->m_UpperLegTwist = d.m_UpperLegTwist;
        human->m_LegTwist = d.m_LegTwist;
        human->m_ArmStretch = d.m_ArmStretch;
        human->m_LegStretch = d.m_LegStretch;
        human->m_FeetSpacing = d.m_FeetSpacing;
        human->m_HasTDoF = d.m_HasTranslationDoF;
        // Nodes are matched by path ID. The copied transforms are the global ones of the reference
        // pose, so distances between bones can be measured in it directly.
        SkeletonPoseCopyByID(*skeleton, *global, *humanSkeleton, *work);
        // The extra node in front stands for the hips' parent; whatever was copied for it is
        // replaced by the identity.
        work->m_X[0] = XFormIdentity();
        HumanAdjustMass(*human);
        if (!HumanSetupAxes(*human, *work))
            return fail(Format("the human's centre of mass lies at height %g, not above the avatar's origin; "
                               "the skeleton's reference pose must stand above y = 0",
                               double(human->m_RootX.t.y)));
        // Must follow the axes setup, because the colliders take their lengths from the axes.
        SetupHumanColliders(*human, *work);
        if (leftHand)
            HandSetupAxes(*leftHand, *work, *humanSkeleton, true);
        if (rightHand)
            HandSetupAxes(*rightHand, *work, *humanSkeleton, false);
        // Comes last in the setup, so the description's limits replace those already in the axes.
        AvatarBuilderApplyHumanLimits(*human, d);
    }
    else
    {
        // Stops at the first record with that name, which gives the same transform that
        // CollectAndCheck found.
        for (uint32_t i = 0; i < n && rootMotion == -1; ++i)
            if (list[i].name == d.m_RootMotionBoneName)
                rootMotion = int32_t(i);
        if (rootMotion != -1)
        {
            // The global transform of the root-motion node in the reference pose, not in the
            // transforms' current pose.
            rootMotionX = global->m_X[rootMotion];
            rootMotionSkeleton = AvatarBuilderCreateRootMotionSkeleton(*skeleton, rootMotion, allocator);
            if (!rootMotionSkeleton)
                return fail(outOfMemory);
        }
    }

    AvatarConstant* constant = CreateAvatarConstant(skeleton, reference, defaults, human, rootMotionSkeleton,
                                                    rootMotion, rootMotionX, allocator);
    if (!constant)
        return fail(outOfMemory);
    if (n > 0)
    {
        // Allocated from the same allocator as the constant, so the array is alive when SetAsset
        // copies it.
        void* ids = allocator.Allocate(sizeof(uint32_t) * n, 4);
        if (!ids)
            return fail(outOfMemory);
        std::memcpy(ids, nameIDs.data(), sizeof(uint32_t) * n);
        constant->m_SkeletonNameIDArray = static_cast<uint32_t*>(ids);
    }
    constant->m_SkeletonNameIDCount = n;
    avatar.SetAsset(constant, tos);
    return QueltStr();
}
} // namespace AvatarBuilder

namespace animator
{
// Gives each mapped body bone a collider whose size comes from the bone's own axis length or from
// the body's width. The pose must hold global transforms, since distances are measured between its
// nodes. Unmapped bones are skipped and their collider index is not written.
void SetupHumanColliders(Human& h, const SkeletonPose& a)
{
    using namespace HumanTrait;
    const Skeleton& s = *h.m_Skeleton;
    auto position = [&](int32_t bone)
    {
        const int32_t node = h.m_HumanBoneIndex[bone];
        return node >= 0 ? a.m_X[node].t : float4(0.0f, 0.0f, 0.0f, 0.0f);
    };
    // The distances between the two upper legs and between the two upper arms serve as hip and
    // shoulder width, so that the trunk, head and feet scale with the character.
    const float hw = Length3(position(kLeftUpperLeg) - position(kRightUpperLeg));
    const float sw = Length3(position(kLeftUpperArm) - position(kRightUpperArm));
    uint32_t c = 0;
    for (int32_t b = 0; b < kBodyBoneCount; ++b)
    {
        const int32_t node = h.m_HumanBoneIndex[b];
        if (node < 0)
            continue;
        // Colliders are numbered in bone order over the mapped bones only. With bones 0, 1 and 3
        // mapped, bone 3 gets index 2.
        h.m_ColliderIndex[b] = int32_t(c);
        // Past the end of the array a bone is still numbered, but nothing is written.
        if (c >= h.m_ColliderCount)
        {
            ++c;
            continue;
        }
        Collider& k = h.m_ColliderArray[c];
        const int32_t axes = s.m_Node[node].m_AxesId;
        // A node without axes has no length of its own and gets 1.
        const float l = axes >= 0 ? s.m_AxesArray[axes].m_Length : 1.0f;
        k.m_X = XFormIdentity();
        k.m_X.s.x = l;
        // By default the collider is centred halfway along the bone; for a length of 0.4 the
        // centre is at 0.2. The cases below override this where they need to.
        k.m_X.t.x = 0.5f * k.m_X.s.x;
        // The numbers are stored as given, without the conversion to radians that the muscle
        // limits get. The minimum exists for x only.
        auto limits = [&](float minX, float maxX, float maxY, float maxZ)
        {
            k.m_MinLimitX = minX;
            k.m_MaxLimitX = maxX;
            k.m_MaxLimitY = maxY;
            k.m_MaxLimitZ = maxZ;
        };
        auto motion = [&](uint32_t x, uint32_t y, uint32_t z)
        {
            k.m_XMotionType = x;
            k.m_YMotionType = y;
            k.m_ZMotionType = z;
        };
        switch (b)
        {
        case kHips:
            k.m_Type = 1;
            // The hips' box is centred on the bone instead of halfway along it. For a hip width of
            // 0.2 it is 0.3 in z and 0.2 in y.
            k.m_X.t.x = 0.0f;
            k.m_X.s.z = 1.5f * hw;
            k.m_X.s.y = hw;
            motion(0, 0, 0);
            break;
        case kLeftUpperLeg:
        case kRightUpperLeg:
            k.m_Type = 4;
            k.m_X.s.z = k.m_X.s.y = 0.175f * l;
            motion(2, 2, 2);
            limits(-70, 10, 45, 60);
            break;
        case kLeftLowerLeg:
        case kRightLowerLeg:
            k.m_Type = 4;
            k.m_X.s.z = k.m_X.s.y = 0.175f * l;
            motion(2, 1, 2);
            limits(0, 130, 0, 10);
            break;
        case kLeftFoot:
        case kRightFoot:
            k.m_Type = 1;
            k.m_X.s.z = 0.4f * sw;
            k.m_X.s.y = 0.85f * sw;
            // Shifts the box by a quarter of its y size. A shoulder width of 0.4 gives 0.34 in y
            // and an offset of -0.085.
            k.m_X.t.y = -0.25f * k.m_X.s.y;
            motion(2, 2, 2);
            limits(-45, 20, 30, 50);
            break;
        case kSpine:
            k.m_Type = 2;
            k.m_X.t.x = 0.5f * k.m_X.s.x;
            k.m_X.s.z = 1.2f * hw;
            k.m_X.s.y = 0.8f * hw;
            motion(2, 2, 2);
            limits(-7, 7, 7, 7);
            break;
        case kChest:
            k.m_Type = 1;
            k.m_X.s.z = sw;
            k.m_X.s.y = 0.6f * sw;
            motion(2, 2, 2);
            limits(-11, 11, 11, 11);
            break;
        case kNeck:
            k.m_Type = 2;
            k.m_X.t.y = 0.1f * k.m_X.s.x;
            k.m_X.s.z = k.m_X.s.y = 0.33f * k.m_X.s.x;
            motion(2, 2, 2);
            limits(-10, 10, 20, 5);
            break;
        case kHead:
            k.m_Type = 2;
            // The head's length comes from the shoulder width and replaces the axis length. It has
            // to be set before the y offset, which is a fifth of it: a width of 0.4 gives 0.24 and
            // 0.048.
            k.m_X.s.x = 0.6f * sw;
            k.m_X.t.y = 0.2f * k.m_X.s.x;
            k.m_X.s.z = 0.4f * sw;
            k.m_X.s.y = 0.45f * sw;
            motion(2, 2, 2);
            limits(-5, 8, 20, 10);
            break;
        case kLeftShoulder:
        case kRightShoulder:
            k.m_Type = 0;
            k.m_X.t.x = 0.5f * k.m_X.s.x;
            k.m_X.s.z = 0.1f * sw;
            k.m_X.s.y = 0.2f * sw;
            motion(0, 0, 0);
            break;
        case kLeftUpperArm:
        case kRightUpperArm:
            k.m_Type = 4;
            k.m_X.s.z = k.m_X.s.y = 0.25f * l;
            motion(2, 2, 2);
            limits(-100, 100, 20, 45);
            break;
        case kLeftLowerArm:
        case kRightLowerArm:
            k.m_Type = 4;
            k.m_X.s.z = k.m_X.s.y = 0.25f * l;
            motion(2, 1, 2);
            // The two elbows have mirrored x ranges, -130 to 0 on the left and 0 to 130 on the
            // right. The knees above share one range.
            if (b == kLeftLowerArm)
                limits(-130, 0, 5, 20);
            else
                limits(0, 130, 5, 20);
            break;
        case kLeftHand:
        case kRightHand:
            k.m_Type = 1;
            k.m_X.s.z = 0.5f * l;
            k.m_X.s.y = 0.2f * l;
            motion(2, 2, 2);
            limits(-30, 30, 40, 25);
            break;
        case kLeftToes:
        case kRightToes:
            k.m_Type = 0;
            k.m_X.s.z = 0.4f * sw;
            k.m_X.s.y = 0.2f * sw;
            k.m_X.t.y = -0.5f * k.m_X.s.y;
            motion(0, 0, 0);
            break;
        // A mapped bone without a case of its own still gets a collider, with the default length
        // and centre and no limits set, so the numbering has no holes.
        default:
            k.m_Type = 0;
            motion(0, 0, 0);
            break;
        }
        ++c;
    }
}
} // namespace animator
