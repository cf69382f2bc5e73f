/*
 * Builds Human and Hand records in allocator memory and derives a human's root frame, scale and
 * joint axes from a global reference pose. A node index below 0 marks an unmapped bone.
 * HumanSetupAxes measures the pose through HumanComputeBodyX, which weights HumanBoneMassCenter by
 * the bone masses, so the bone map has to be filled and HumanAdjustMass run before it. The root it
 * stores then becomes the zero point for later calls of HumanComputeBodyRotation.
 */
#include "Runtime/Animator/Human/HumanSetup.h"

#include "Runtime/Animator/Human/HumanTables.h"
#include "Runtime/Animator/Human/HumanTrait.h"
#include "Runtime/Animator/Human/JointAxes.h"
#include "Runtime/Animator/Math/Rotations.h"
#include "Runtime/Animator/SkeletonOperations.h"
#include "Runtime/Serialization/Transfer/AnimationAllocator.h"

#include <cmath>
#include <new>

namespace animator
{
using namespace HumanTrait;

namespace
{
bool HumanSetupMapped(const Human& h, int32_t bone)
{
    return h.m_HumanBoneIndex[bone] >= 0;
}

// An unmapped bone yields the zero vector instead of an index error. In a sum it adds nothing, but
// an average keeps its divisor, so cases that depend on an optional bone test HumanSetupMapped
// first.
float4 HumanSetupBonePosition(const Human& h, const SkeletonPose& g, int32_t bone)
{
    const int32_t node = h.m_HumanBoneIndex[bone];
    return node >= 0 ? g.m_X[node].t : float4(0.0f, 0.0f, 0.0f, 0.0f);
}

float4 HumanSetupNormalize(const float4& v)
{
    return NormalizeQuaternionFast(v);
}

// The direction node and signed length factor of a body bone's axes.
struct HumanSetupAxisChoice
{
    // Below 0 when none of the candidate bones is mapped.
    int32_t node;
    float factor;
};

// Candidates are tried in the order listed and the first mapped one wins. A spine without a chest
// takes the neck at factor 1; a head without a neck takes the chest at -0.5, and without a chest
// too, the spine at -0.25.
HumanSetupAxisChoice HumanSetupBodyAxisChoice(const Human& h, const SkeletonPose& g, int32_t bone)
{
    auto node = [&](int32_t b) { return h.m_HumanBoneIndex[b]; };
    auto first = [&](std::initializer_list<std::pair<int32_t, float>> choices) -> HumanSetupAxisChoice
    {
        for (const auto& c : choices)
            if (node(c.first) >= 0)
                return {node(c.first), c.second};
        return {-1, 1.0f};
    };
    switch (bone)
    {
    case kHips:
        return first({{kSpine, 1.0f}});
    case kLeftUpperLeg:
        return first({{kLeftLowerLeg, 1.0f}});
    case kRightUpperLeg:
        return first({{kRightLowerLeg, 1.0f}});
    case kLeftLowerLeg:
        return first({{kLeftFoot, 1.0f}});
    case kRightLowerLeg:
        return first({{kRightFoot, 1.0f}});
    case kLeftFoot:
    case kRightFoot:
        // A foot uses no direction node; its factor is minus its height above y = 0, so a foot at
        // y = 0.1 gives -0.1. The pose is indexed without a test here, so the bone must be mapped,
        // which HumanSetupAxes ensures by skipping unmapped bones.
        return {-1, -g.m_X[node(bone)].t.y};
    case kSpine:
        return first({{kChest, 1.0f}, {kNeck, 1.0f}, {kHead, 1.0f}});
    case kChest:
        return first({{kNeck, 1.0f}, {kHead, 1.0f}});
    case kNeck:
        return first({{kHead, 1.0f}});
    case kHead:
        return first({{kNeck, -1.0f}, {kChest, -0.5f}, {kSpine, -0.25f}});
    case kLeftShoulder:
        return first({{kLeftUpperArm, 1.0f}});
    case kRightShoulder:
        return first({{kRightUpperArm, 1.0f}});
    case kLeftUpperArm:
        return first({{kLeftLowerArm, 1.0f}});
    case kRightUpperArm:
        return first({{kRightLowerArm, 1.0f}});
    case kLeftLowerArm:
        return first({{kLeftHand, 1.0f}});
    case kRightLowerArm:
        return first({{kRightHand, 1.0f}});
    case kLeftHand:
        return first({{kLeftLowerArm, -0.5f}});
    case kRightHand:
        return first({{kRightLowerArm, -0.5f}});
    case kLeftToes:
        return first({{kLeftFoot, 0.5f}});
    case kRightToes:
        return first({{kRightFoot, 0.5f}});
    default:
        // Bones not listed above get no direction node and a fixed factor.
        return {-1, 0.1f};
    }
}
} // namespace

// Each block is raw memory filled by placement new. When a later allocation fails the result is
// null and the earlier blocks stay with the allocator, since nothing is released here.
Human* CreateHuman(Skeleton* skeleton, SkeletonPose* pose, uint32_t handleCount, uint32_t colliderCount,
                   AnimationAllocator& allocator)
{
    void* raw = allocator.Allocate(sizeof(Human), 16);
    if (!raw)
        return nullptr;
    Human* h = new (raw) Human;
    h->m_Skeleton = skeleton;
    h->m_SkeletonPose = pose;
    if (handleCount != 0)
    {
        void* handles = allocator.Allocate(size_t(handleCount) * sizeof(Handle), 16);
        if (!handles)
            return nullptr;
        Handle* array = static_cast<Handle*>(handles);
        for (uint32_t i = 0; i < handleCount; ++i)
            new (&array[i]) Handle;
        // The array is attached only after its elements are constructed, and the count is set with
        // it so that the two agree.
        h->m_Handles = array;
        h->m_HandlesCount = handleCount;
    }
    if (colliderCount != 0)
    {
        void* colliders = allocator.Allocate(size_t(colliderCount) * sizeof(Collider), 16);
        if (!colliders)
            return nullptr;
        Collider* array = static_cast<Collider*>(colliders);
        for (uint32_t i = 0; i < colliderCount; ++i)
            new (&array[i]) Collider;
        h->m_ColliderArray = array;
        h->m_ColliderCount = colliderCount;
    }
    // 0 is a valid node index, so unmapped entries need -1; the tests for a mapped bone all rely
    // on it.
    for (size_t i = 0; i < kHumanBoneCount; ++i)
    {
        h->m_HumanBoneIndex[i] = -1;
        h->m_ColliderIndex[i] = -1;
    }
    // Scale 1 keeps conversions neutral until HumanSetupAxes measures the real one.
    h->m_HasLeftHand = h->m_HasRightHand = h->m_HasTDoF = false;
    h->m_Scale = 1.0f;
    return h;
}

Hand* CreateHand(AnimationAllocator& allocator)
{
    void* raw = allocator.Allocate(sizeof(Hand), 4);
    return raw ? new (raw) Hand : nullptr;
}

// Marks all finger bones as unmapped, so the loops over a hand skip them until they are assigned.
void HandInitialize(Hand& hand)
{
    for (int32_t& index : hand.m_HandBoneIndex)
        index = -1;
}

// The total mass is unchanged because each move adds to the target what it takes from the source.
// A second run changes nothing, as the sources are then 0.
void HumanAdjustMass(Human& h)
{
    auto move = [&](int32_t from, int32_t to)
    {
        if (h.m_HumanBoneIndex[from] < 0)
        {
            h.m_HumanBoneMass[to] += h.m_HumanBoneMass[from];
            h.m_HumanBoneMass[from] = 0.0f;
        }
    };
    move(kNeck, kChest);
    move(kLeftShoulder, kChest);
    move(kRightShoulder, kChest);
    // Has to follow the neck and shoulder moves: with neck and chest both unmapped, the neck's
    // mass goes to the chest first and from there to the spine. In the other order it would be
    // stranded on the chest.
    move(kChest, kSpine);
    move(kLeftToes, kLeftFoot);
    move(kRightToes, kRightFoot);
}

// For most limb bones the centre is the midpoint between the joint and the next one along the
// limb.
float4 HumanBoneMassCenter(const Human& h, const SkeletonPose& g, int32_t bone)
{
    auto p = [&](int32_t b) { return HumanSetupBonePosition(h, g, b); };
    switch (bone)
    {
    case kHips:
        return (p(kLeftUpperLeg) + p(kRightUpperLeg) + p(kSpine)) * 0.33333334f;
    case kLeftUpperLeg:
        return (p(kLeftUpperLeg) + p(kLeftLowerLeg)) * 0.5f;
    case kRightUpperLeg:
        return (p(kRightUpperLeg) + p(kRightLowerLeg)) * 0.5f;
    case kLeftLowerLeg:
        return (p(kLeftLowerLeg) + p(kLeftFoot)) * 0.5f;
    case kRightLowerLeg:
        return (p(kRightLowerLeg) + p(kRightFoot)) * 0.5f;
    case kSpine:
        if (HumanSetupMapped(h, kChest))
            return (p(kSpine) + p(kChest)) * 0.5f;
        // Without a chest the spine's segment reaches up to the arms. The weights 0.45 + 0.45 +
        // 0.1 add up to 1.
        return (p(kLeftUpperArm) + p(kRightUpperArm)) * 0.45f + p(kSpine) * 0.1f;
    case kChest:
        // The four-point average needs all three optional bones; if one is unmapped, the upper
        // arms stand in for neck and shoulders.
        if (HumanSetupMapped(h, kNeck) && HumanSetupMapped(h, kLeftShoulder) && HumanSetupMapped(h, kRightShoulder))
            return (p(kChest) + p(kNeck) + p(kLeftShoulder) + p(kRightShoulder)) * 0.25f;
        return (p(kLeftUpperArm) + p(kChest) + p(kRightUpperArm)) * 0.33333334f;
    case kNeck:
        return (p(kNeck) + p(kHead)) * 0.5f;
    case kLeftShoulder:
        return (p(kLeftShoulder) + p(kLeftUpperArm)) * 0.5f;
    case kRightShoulder:
        return (p(kRightShoulder) + p(kRightUpperArm)) * 0.5f;
    case kLeftUpperArm:
        return (p(kLeftUpperArm) + p(kLeftLowerArm)) * 0.5f;
    case kRightUpperArm:
        return (p(kRightUpperArm) + p(kRightLowerArm)) * 0.5f;
    // The upper arm's position, not the lower arm's own as on the right.
    case kLeftLowerArm:
        return (p(kLeftUpperArm) + p(kLeftHand)) * 0.5f;
    case kRightLowerArm:
        return (p(kRightLowerArm) + p(kRightHand)) * 0.5f;
    default:
        return p(bone);
    }
}

// Builds a frame from the hip and shoulder lines: r runs from left to right, u from the middle of
// the upper legs to the middle of the upper arms.
float4 HumanComputeBodyRotation(const Human& h, const SkeletonPose& g)
{
    auto p = [&](int32_t b) { return HumanSetupBonePosition(h, g, b); };
    const float4 r =
        HumanSetupNormalize((p(kRightUpperLeg) - p(kLeftUpperLeg)) + (p(kRightUpperArm) - p(kLeftUpperArm)));
    const float4 u = HumanSetupNormalize((p(kLeftUpperArm) + p(kRightUpperArm)) * 0.5f -
                                         (p(kLeftUpperLeg) + p(kRightUpperLeg)) * 0.5f);
    // r need not be perpendicular to u, so z is taken from both and x is rebuilt from u and z. The
    // up direction is kept and the sideways one gives way.
    const float4 z = Cross3(r, u);
    const float4 x = Cross3(u, z);
    const float4 q = QuatFromAxes(x, u, z);
    // Removes the reference orientation: the reference pose itself gives q times its own
    // conjugate, the identity.
    return NormalizeQuaternionFast(QuatMul(q, QuatConj(h.m_RootX.q)));
}

xform HumanComputeBodyX(const Human& h, const SkeletonPose& g)
{
    float4 sum(0.0f, 0.0f, 0.0f, 0.0f);
    float mass = 0.0f;
    for (int32_t b = 0; b < kBodyBoneCount; ++b)
    {
        if (!HumanSetupMapped(h, b))
            continue;
        sum = sum + HumanBoneMassCenter(h, g, b) * h.m_HumanBoneMass[b];
        mass += h.m_HumanBoneMass[b];
    }
    xform x;
    // The mass-weighted mean: mass 1 at y = 1 and mass 3 at y = 2 give 7 / 4 = 1.75. A total of 0
    // skips the division.
    x.t = mass != 0.0f ? sum * (1.0f / mass) : sum;
    x.q = HumanComputeBodyRotation(h, g);
    x.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    return x;
}

bool HumanSetupAxes(Human& h, const SkeletonPose& g)
{
    // HumanComputeBodyRotation reads m_RootX.q, so it must be the identity while the root is
    // measured; otherwise a repeated set-up would be relative to the previous root.
    h.m_RootX = XFormIdentity();
    h.m_RootX = HumanComputeBodyX(h, g);
    // The height of the mass centre is the scale. The negated comparison below also rejects NaN,
    // and on failure m_Scale keeps its old value although m_RootX is already replaced.
    const float scale = h.m_RootX.t.y;
    // Poses and goals are divided by the scale; a mass centre at or below
    // the ground would make them infinite or mirrored.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return false;
    h.m_Scale = scale;
    Skeleton& skeleton = *h.m_Skeleton;
    // Stores the local reference pose that HumanPoseToSkeletonPose later starts from.
    SkeletonPoseComputeLocal(skeleton, g, *h.m_SkeletonPose);
    for (int32_t b = 0; b < kBodyBoneCount; ++b)
    {
        const int32_t node = h.m_HumanBoneIndex[b];
        if (node < 0)
            continue;
        const HumanSetupAxisChoice c = HumanSetupBodyAxisChoice(h, g, b);
        SetupAxes(skeleton, g, HumanBoneDefaultAxes(b), node, c.node, 1, c.factor);
    }
    return true;
}

void HandSetupAxes(const Hand& hand, const SkeletonPose& g, Skeleton& skeleton, bool left)
{
    for (int32_t finger = 0; finger < 5; ++finger)
        for (int32_t phalanx = 0; phalanx < 3; ++phalanx)
        {
            // Three consecutive entries per finger: finger 1, phalanx 0 is 3 and finger 4, phalanx
            // 2 is 14.
            const int32_t bone = finger * 3 + phalanx;
            const int32_t node = hand.m_HandBoneIndex[bone];
            if (node < 0)
                continue;
            int32_t child = -1;
            float factor = 1.0f;
            // The phalanx test keeps the lookup inside the finger, since the entry after index 2
            // is already the next finger's first.
            if (phalanx < 2 && hand.m_HandBoneIndex[bone + 1] >= 0)
                child = hand.m_HandBoneIndex[bone + 1];
            else if (phalanx > 0 && hand.m_HandBoneIndex[bone - 1] >= 0)
            {
                // A finger's last mapped phalanx refers back to the previous one, with a negative
                // factor. A phalanx with no mapped neighbour keeps -1 and factor 1.
                child = hand.m_HandBoneIndex[bone - 1];
                factor = -0.75f;
            }
            SetupAxes(skeleton, g, HandBoneDefaultAxes(bone), node, child, left ? 1 : 0, factor);
        }
}

float4 HumanGoalHintPosition(const Human& h, const SkeletonPose& g, int32_t goal)
{
    const GoalChain& chain = HumanGoalChain(goal);
    const float4 m = HumanSetupBonePosition(h, g, chain.m_MidIndex);
    // Goals 0 and 1 are the feet; the others use the middle joint as it is.
    if (goal >= 2)
        return m;
    const int32_t end = h.m_HumanBoneIndex[chain.m_EndIndex];
    if (end < 0 || h.m_Skeleton->m_Node[end].m_AxesId < 0)
        return m;
    const float4 r = SkeletonNodeApplyPostQ(h, end, g.m_X[end].q);
    // Shifts the hint from the knee along the negative Y of the foot's joint frame. At scale 1.2
    // the shift is 0.3.
    return m - QuatRotate(r, float4(0.0f, 1.0f, 0.0f, 0.0f)) * (0.25f * h.m_Scale);
}

float4 GetAxisConversionRotation(int32_t index)
{
    static const float4 kRotations[4] = {{0.5f, -0.5f, 0.5f, 0.5f},
                                         {0.5f, -0.5f, 0.5f, 0.5f},
                                         {0.70710677f, 0.0f, 0.70710677f, 0.0f},
                                         {0.0f, 0.70710677f, 0.0f, 0.70710677f}};
    // An index outside 0 to 3 gives the identity.
    return index >= 0 && index < 4 ? kRotations[index] : QuatIdentity();
}
} // namespace animator
