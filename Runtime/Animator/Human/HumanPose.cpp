/*
 * Copies, masks, blends, sums and mirrors human poses. Two helpers carry the work:
 * ForEachTransform visits the root and goal transforms along with their mask bits, and
 * ForEachValue or its masked form runs a scalar function over muscles, hands and translations.
 * Weighted sums follow a fixed order: HumanPoseSetZero, then HumanPoseAccumulate for the sources,
 * then HumanPoseAddIdentityWeight with the total weight. Additive layers pair HumanPoseSub, which
 * makes a difference, with HumanPoseBlendAdditive or HumanPoseAdd, which apply it.
 */
#include "Runtime/Animator/Human/HumanPose.h"

#include <algorithm>
#include <utility>

namespace animator
{
namespace
{
using HumanTrait::kBodyMuscleCount;
using HumanTrait::kHandMuscleCount;

constexpr float4 kZero4{0.0f, 0.0f, 0.0f, 0.0f};

// Every transform of a pose: the root, then the four goals.
template <class Pose, class F> void ForEachTransform(Pose& pose, F f)
{
    // The bit doubles as a key: a callback can test it in a mask and use it with TransformByBit to
    // fetch the matching transform of another pose.
    f(pose.m_RootX, HumanPoseMask::kRootBit);
    for (int32_t g = 0; g < kHumanGoalCount; ++g)
        f(pose.m_GoalArray[g].m_X, HumanPoseMask::kFirstGoalBit + g);
}

// Gives q the sign that puts it in the same half-space as reference. The rotation is unchanged,
// but blending or summing the two no longer cancels.
float4 AlignedTo(const float4& q, const float4& reference)
{
    const float d = Dot4(q, reference);
    return {FlipSign(q.x, d), FlipSign(q.y, d), FlipSign(q.z, d), FlipSign(q.w, d)};
}

// Scales a rotation by shrinking its vector part and renormalising, so the tangent of the half
// angle is scaled, not the angle. A 90 degree turn at 0.5 becomes about 53 degrees. A half turn
// has w = 0 and stays a half turn at positive weights.
float4 WeightedRotation(const float4& q, float x)
{
    return NormalizeQuaternionFast({q.x * x, q.y * x, q.z * x, q.w});
}

// Scale is replaced by 1, so a weighted transform adds movement and rotation without resizing.
xform WeightedXForm(const xform& source, float x)
{
    return {source.t * x, WeightedRotation(source.q, x), {1.0f, 1.0f, 1.0f, 1.0f}};
}

// The scalar and vector parts in one pass: muscles, both hands, translations.
template <class F> void ForEachValue(HumanPose& out, const HumanPose& a, const HumanPose& b, F f)
{
    for (int32_t m = 0; m < kBodyMuscleCount; ++m)
        out.m_DoFArray[m] = f(a.m_DoFArray[m], b.m_DoFArray[m]);
    for (int32_t m = 0; m < kHandMuscleCount; ++m)
    {
        out.m_LeftHandPose.m_DoFArray[m] = f(a.m_LeftHandPose.m_DoFArray[m], b.m_LeftHandPose.m_DoFArray[m]);
        out.m_RightHandPose.m_DoFArray[m] = f(a.m_RightHandPose.m_DoFArray[m], b.m_RightHandPose.m_DoFArray[m]);
    }
    for (int32_t t = 0; t < kHumanTDoFCount; ++t)
    {
        const float4 &ta = a.m_TDoFArray[t], &tb = b.m_TDoFArray[t];
        out.m_TDoFArray[t] = {f(ta.x, tb.x), f(ta.y, tb.y), f(ta.z, tb.z), f(ta.w, tb.w)};
    }
}

// Values under a mask: muscles by their bits, hands by theirs, translations by theirs.
template <class F> void ForEachMaskedValue(HumanPose& d, const HumanPose& s, const HumanPoseMask& mask, F f)
{
    for (int32_t m = 0; m < kBodyMuscleCount; ++m)
        if (mask.Test(HumanPoseMask::kFirstMuscleBit + m))
            d.m_DoFArray[m] = f(d.m_DoFArray[m], s.m_DoFArray[m]);
    if (mask.Test(HumanPoseMask::kLeftHandBit))
        for (int32_t m = 0; m < kHandMuscleCount; ++m)
            d.m_LeftHandPose.m_DoFArray[m] = f(d.m_LeftHandPose.m_DoFArray[m], s.m_LeftHandPose.m_DoFArray[m]);
    if (mask.Test(HumanPoseMask::kRightHandBit))
        for (int32_t m = 0; m < kHandMuscleCount; ++m)
            d.m_RightHandPose.m_DoFArray[m] = f(d.m_RightHandPose.m_DoFArray[m], s.m_RightHandPose.m_DoFArray[m]);
    for (int32_t t = 0; t < kHumanTDoFCount; ++t)
        if (mask.Test(HumanPoseMask::kFirstTDoFBit + t))
        {
            float4& v = d.m_TDoFArray[t];
            const float4& w = s.m_TDoFArray[t];
            v = {f(v.x, w.x), f(v.y, w.y), f(v.z, w.z), f(v.w, w.w)};
        }
}

xform& GoalX(HumanPose& pose, int32_t g)
{
    return pose.m_GoalArray[g].m_X;
}
const xform& GoalX(const HumanPose& pose, int32_t g)
{
    return pose.m_GoalArray[g].m_X;
}
// Anything but the root bit is taken as a goal, so bit must be the root bit or one of the four
// goal bits.
const xform& TransformByBit(const HumanPose& pose, int32_t bit)
{
    return bit == HumanPoseMask::kRootBit ? pose.m_RootX : GoalX(pose, bit - HumanPoseMask::kFirstGoalBit);
}
} // namespace

HandPose::HandPose()
{
    std::fill(m_DoFArray.begin(), m_DoFArray.end(), 0.0f);
}

HumanPose::HumanPose()
{
    std::fill(m_DoFArray.begin(), m_DoFArray.end(), 0.0f);
    std::fill(m_TDoFArray.begin(), m_TDoFArray.end(), kZero4);
}

void HandPoseCopy(const HandPose& source, HandPose& destination)
{
    destination.m_DoFArray = source.m_DoFArray;
}

// musclesOnly leaves the root and goal transforms alone but still copies hands and translations.
// Of a goal just the transform is copied: its weights and hint, like the look-at fields, stay as
// they were.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly)
{
    if (!musclesOnly)
        ForEachTransform(destination, [&](xform& x, int32_t bit) { x = TransformByBit(source, bit); });
    destination.m_DoFArray = source.m_DoFArray;
    HandPoseCopy(source.m_LeftHandPose, destination.m_LeftHandPose);
    HandPoseCopy(source.m_RightHandPose, destination.m_RightHandPose);
    destination.m_TDoFArray = source.m_TDoFArray;
}

void HumanPoseReset(HumanPose& pose)
{
    ForEachTransform(pose, [](xform& x, int32_t) { x = xform{}; });
    std::fill(pose.m_DoFArray.begin(), pose.m_DoFArray.end(), 0.0f);
    std::fill(pose.m_LeftHandPose.m_DoFArray.begin(), pose.m_LeftHandPose.m_DoFArray.end(), 0.0f);
    std::fill(pose.m_RightHandPose.m_DoFArray.begin(), pose.m_RightHandPose.m_DoFArray.end(), 0.0f);
    std::fill(pose.m_TDoFArray.begin(), pose.m_TDoFArray.end(), kZero4);
}

// Starting point for a weighted sum. Rotations become all zero, because an identity left here
// would count as an extra source of weight 1. They are not usable rotations until
// HumanPoseAddIdentityWeight has normalised them.
void HumanPoseSetZero(HumanPose& pose)
{
    HumanPoseReset(pose);
    ForEachTransform(pose, [](xform& x, int32_t) { x.q = kZero4; });
}

HumanPoseMask& HumanPoseMaskFull(HumanPoseMask& mask)
{
    mask.m_Words[0] = 0xFFFFFFFFu;
    mask.m_Words[1] = 0xFFFFFFFFu;
    // The mask has 32 + 32 + 2 bits. Setting just the low two here matters for comparisons with
    // ==, where a stray high bit would make a full mask look different.
    mask.m_Words[2] = 3u;
    return mask;
}

bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask)
{
    return mask.Test(HumanPoseMask::kFirstGoalBit + 0);
}

bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask)
{
    return mask.Test(HumanPoseMask::kFirstGoalBit + 1);
}

void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask)
{
    ForEachTransform(pose,
                     [&](xform& x, int32_t bit)
                     {
                         if (!mask.Test(bit))
                             x = xform{};
                     });
    // ForEachMaskedValue acts on set bits, so clearing the unselected values needs the inverted
    // mask. The loop writes each bit up to kBitCount.
    HumanPoseMask excluded;
    for (int32_t bit = 0; bit < HumanPoseMask::kBitCount; ++bit)
        excluded.Set(bit, !mask.Test(bit));
    ForEachMaskedValue(pose, pose, excluded, [](float, float) { return 0.0f; });
}

// Parts outside the mask do not keep the destination's content: transforms become the default and
// values 0. HumanPoseBlendOverride, by contrast, leaves them untouched.
void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    HumanPoseMask full;
    if (mask == HumanPoseMaskFull(full))
    {
        HumanPoseCopy(destination, source, false);
        return;
    }
    ForEachTransform(destination,
                     [&](xform& x, int32_t bit) { x = mask.Test(bit) ? TransformByBit(source, bit) : xform{}; });
    HumanPoseMask excluded;
    for (int32_t bit = 0; bit < HumanPoseMask::kBitCount; ++bit)
        excluded.Set(bit, !mask.Test(bit));
    // The two masks are complements, so a value is either copied or cleared, whichever call comes
    // first.
    ForEachMaskedValue(destination, source, mask, [](float, float s) { return s; });
    ForEachMaskedValue(destination, source, excluded, [](float, float) { return 0.0f; });
}

void HumanPoseAdd(HumanPose& output, const HumanPose& a, const HumanPose& b)
{
    // The order matters: a is on the left, so b is applied in a's space.
    ForEachTransform(output,
                     [&](xform& x, int32_t bit) { x = XFormMul(TransformByBit(a, bit), TransformByBit(b, bit)); });
    ForEachValue(output, a, b, [](float u, float v) { return u + v; });
}

// Stores a relative to b, with b's inverse on the left and scale ignored. Adding the result to b
// with b as the left operand gives a back; for a muscle, 0.7 - 0.2 = 0.5 and 0.2 + 0.5 = 0.7.
void HumanPoseSub(HumanPose& output, const HumanPose& a, const HumanPose& b)
{
    ForEachTransform(output, [&](xform& x, int32_t bit)
                     { x = XFormInvMulNoScale(TransformByBit(b, bit), TransformByBit(a, bit)); });
    ForEachValue(output, a, b, [](float u, float v) { return u - v; });
}

void HumanPoseWeight(HumanPose& output, const HumanPose& source, float weight)
{
    ForEachTransform(output, [&](xform& x, int32_t bit) { x = WeightedXForm(TransformByBit(source, bit), weight); });
    ForEachValue(output, source, source, [&](float u, float) { return weight * u; });
}

void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& source, float weight)
{
    ForEachTransform(accumulator,
                     [&](xform& x, int32_t bit)
                     {
                         const xform& s = TransformByBit(source, bit);
                         x.t = x.t + s.t * weight;
                         // Aligned with the running sum, so sources that store one rotation with
                         // opposite signs reinforce each other. The sum is not normalised here,
                         // and scale is not touched.
                         x.q = x.q + AlignedTo(s.q, x.q) * weight;
                     });
    ForEachValue(accumulator, accumulator, source, [&](float acc, float s) { return acc + weight * s; });
}

// Fills the missing weight with identity and normalises. A total of 0.75 adds 0.25 to w; a total
// of 1 or more adds nothing. Translations and muscles need no filler, since missing weight already
// counts as zero there.
void HumanPoseAddIdentityWeight(HumanPose& pose, float summedWeight)
{
    const float c = std::clamp(1.0f - summedWeight, 0.0f, 1.0f);
    ForEachTransform(pose,
                     [&](xform& x, int32_t) {
                         x.q = NormalizeQuaternionFast(x.q + float4{0.0f, 0.0f, 0.0f, c});
                     });
}

void HumanPoseBlendOverride(HumanPose& destination, const HumanPose& source, float weight, const HumanPoseMask& mask)
{
    // Written as a negated comparison so that a NaN weight also returns here.
    if (!(weight > 0.0f))
        return;
    // At full weight the source is copied exactly, and weights above 1 cannot overshoot it.
    if (weight >= 1.0f)
    {
        ForEachTransform(destination,
                         [&](xform& x, int32_t bit)
                         {
                             if (mask.Test(bit))
                                 x = TransformByBit(source, bit);
                         });
        ForEachMaskedValue(destination, source, mask, [](float, float s) { return s; });
        return;
    }
    ForEachTransform(destination,
                     [&](xform& x, int32_t bit)
                     {
                         if (!mask.Test(bit))
                             return;
                         const xform& s = TransformByBit(source, bit);
                         x.t = x.t + (s.t - x.t) * weight;
                         x.s = x.s + (s.s - x.s) * weight;
                         x.q = NormalizeQuaternionFast(x.q + (AlignedTo(s.q, x.q) - x.q) * weight);
                     });
    // At weight 0.25 a muscle at 0.4 with a source of 0.8 becomes 0.2 + 0.3 = 0.5.
    ForEachMaskedValue(destination, source, mask, [&](float d, float s) { return weight * s + (1.0f - weight) * d; });
}

// Applies source as a difference on top of the pose, on the right side to match HumanPoseSub. The
// weight has no upper cap: 2 doubles the muscle offsets.
void HumanPoseBlendAdditive(HumanPose& destination, const HumanPose& source, float weight, const HumanPoseMask& mask)
{
    if (!(weight > 0.0f))
        return;
    ForEachTransform(destination,
                     [&](xform& x, int32_t bit)
                     {
                         if (mask.Test(bit))
                             x = XFormMul(x, WeightedXForm(TransformByBit(source, bit), weight));
                     });
    ForEachMaskedValue(destination, source, mask, [&](float d, float s) { return d + weight * s; });
}

// Reflects the pose left to right across the plane x = 0. Centre muscles are multiplied by their
// mirror sign, while limb muscles just trade sides.
void HumanPoseMirror(HumanPose& pose)
{
    for (int32_t m = 0; m < kHumanMirroredCentreMuscles; ++m)
        pose.m_DoFArray[m] *= HumanMuscleMirrorSign(m);
    // Left leg 18-25 with right leg 26-33, left arm 34-42 with right arm 43-51.
    std::swap_ranges(&pose.m_DoFArray[18], &pose.m_DoFArray[26], &pose.m_DoFArray[26]);
    std::swap_ranges(&pose.m_DoFArray[34], &pose.m_DoFArray[43], &pose.m_DoFArray[43]);

    std::swap(GoalX(pose, 0), GoalX(pose, 1));
    std::swap(GoalX(pose, 2), GoalX(pose, 3));
    const auto mirror = [](xform& x)
    {
        x.t.x = -x.t.x;
        // Reflection in x keeps turns about x and reverses those about y and z: 30 degrees about y
        // becomes -30.
        x.q = {x.q.x, -x.q.y, -x.q.z, x.q.w};
    };
    for (int32_t g = 0; g < kHumanGoalCount; ++g)
    {
        xform& x = GoalX(pose, g);
        mirror(x);
        // A half turn about y for feet and about z for hands, applied after the reflection.
        // Reflecting either one gives its inverse, so mirroring twice restores the goal rotation.
        const float4 flip = g < 2 ? float4{0.0f, 1.0f, 0.0f, 0.0f} : float4{0.0f, 0.0f, 1.0f, 0.0f};
        x.q = NormalizeQuaternionFast(QuatMul(x.q, flip));
    }
    mirror(pose.m_RootX);

    std::swap(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray);
    for (float4& t : pose.m_TDoFArray)
        t.x = -t.x;
    // Translations 0 to 2 just change sign in x; 3 with 4 and 5 with 6 are left and right pairs.
    std::swap(pose.m_TDoFArray[3], pose.m_TDoFArray[4]);
    std::swap(pose.m_TDoFArray[5], pose.m_TDoFArray[6]);
}

// Puts motion in front of the root transform and clears the goal transforms, leaving goal weights
// and hints alone. When mirrored, motion gets the same reflection that HumanPoseMirror gives the
// root, so both are on the same side when multiplied.
void HumanPoseToRootPose(HumanPose& pose, const xform& motion, bool mirrored)
{
    xform m = motion;
    if (mirrored)
    {
        m.t.x = -m.t.x;
        m.q = {m.q.x, -m.q.y, -m.q.z, m.q.w};
    }
    pose.m_RootX = XFormMulNoScale(m, pose.m_RootX);
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = XFormIdentity();
}
} // namespace animator
