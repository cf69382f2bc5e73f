/*
 * Fills a value array from one set of clip samples, writes the clip's start, stop and reference
 * values in the same form, and copies node transforms between skeleton poses and value arrays.
 * ClipBindings links the first two: a slot's entry k names its first curve, and a vector slot
 * takes the curves that follow it. Sampling reads the sample buffer at k unchecked, so
 * DropOutOfRangeClipBindings has to run on the bindings first, while the delta path checks each
 * curve against its own counts. The pose functions use a table of three value indices per node
 * instead, cut to the array sizes by NodeValueIndices.
 */
#include "Runtime/Animator/Evaluation/ClipValues.h"

#include "Runtime/Animator/Math/Float4Math.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"

#include <cmath>
#include <cstring>

namespace animator
{
namespace
{

// A binding of `lanes` consecutive curves from k must end inside the clip.
uint32_t DropPast(int16_t* indices, uint32_t count, uint32_t lanes, uint32_t curveCount)
{
    uint32_t dropped = 0;
    for (uint32_t i = 0; indices && i < count; ++i)
    {
        // With 15 curves and 3 lanes, index 12 stays (12 + 3 = 15) and 13 goes (16 > 15). The sign
        // is tested before the cast, because a negative index turned unsigned could wrap round in
        // the sum. Indices below -1 are reset and counted too; -1 itself is not counted, so a
        // second pass finds nothing.
        if (indices[i] < -1 || (indices[i] >= 0 && uint32_t(indices[i]) + lanes > curveCount))
        {
            indices[i] = -1;
            ++dropped;
        }
    }
    return dropped;
}

// A null array means that no slot of its kind is bound. i is not checked, so it must lie below the
// array's count.
inline bool Bound(const int16_t* indices, uint32_t i)
{
    return indices && indices[i] >= 0;
}

// Curve k's start / stop / reference value.
struct DeltaReader
{
    const ClipMuscleConstant& c;
    bool hasReference;
    // The cast makes a negative k huge, so one comparison covers both ends; a curve outside the
    // delta array reads as 0.
    float Start(int k) const { return uint32_t(k) < c.m_ValueArrayDeltaCount ? c.m_ValueArrayDelta[k].m_Start : 0.0f; }
    float Stop(int k) const { return uint32_t(k) < c.m_ValueArrayDeltaCount ? c.m_ValueArrayDelta[k].m_Stop : 0.0f; }
    float Reference(int k) const
    {
        // A curve the reference pose does not cover falls back to its start value, so reference
        // minus start is zero there.
        if (hasReference && uint32_t(k) < c.m_ValueArrayReferencePoseCount)
            return c.m_ValueArrayReferencePose[k];
        return Start(k);
    }
};

// Position, quaternion, scale value indices of a node, each checked
// against its array.
struct NodeIndices
{
    int32_t p, q, s;
};
// Entry 2 reads valueIndices[6], [7] and [8]. The entry itself is not checked: it must be
// non-negative and inside the table.
NodeIndices NodeValueIndices(const int32_t* valueIndices, int32_t entry, const ValueArray& v)
{
    NodeIndices n{valueIndices[3 * entry], valueIndices[3 * entry + 1], valueIndices[3 * entry + 2]};
    // Only the upper end is cut here. A negative index passes through, and the callers skip it
    // with their >= 0 tests.
    if (n.p >= int32_t(v.m_PositionCount))
        n.p = -1;
    if (n.q >= int32_t(v.m_QuaternionCount))
        n.q = -1;
    if (n.s >= int32_t(v.m_ScaleCount))
        n.s = -1;
    return n;
}
} // namespace

// Edits the caller's index arrays in place, so later sampling sees a dropped slot as unbound and
// gives it the default. A second call with the same layout and curve count returns 0 and logs
// nothing. The layout supplies the array lengths, so it must match the one the bindings were built
// for.
uint32_t DropOutOfRangeClipBindings(ClipBindings& b, const ValueArray& layout, uint32_t curveCount, int instanceID)
{
    // Euler bindings and rotation orders are stored per quaternion slot, hence the quaternion
    // count, but an Euler binding spans 3 curves where a quaternion spans 4.
    uint32_t dropped = DropPast(b.m_PositionIndex, layout.m_PositionCount, 3, curveCount) +
                       DropPast(b.m_QuaternionIndex, layout.m_QuaternionCount, 4, curveCount) +
                       DropPast(b.m_EulerIndex, layout.m_QuaternionCount, 3, curveCount) +
                       DropPast(b.m_ScaleIndex, layout.m_ScaleCount, 3, curveCount) +
                       DropPast(b.m_FloatIndex, layout.m_FloatCount, 1, curveCount) +
                       DropPast(b.m_IntIndex, layout.m_IntCount, 1, curveCount);
    // A rotation order is no curve index, so a bad one becomes 0, a valid order, and the Euler
    // curve stays bound. It adds to the count even if the slot has no Euler curve.
    for (uint32_t i = 0; b.m_RotationOrder && i < layout.m_QuaternionCount; ++i)
        if (b.m_RotationOrder[i] < 0 || b.m_RotationOrder[i] > 5)
        {
            b.m_RotationOrder[i] = 0;
            ++dropped;
        }
    if (dropped > 0)
        ErrorStringObject(
            Format("%u animation bindings name curves the clip does not have; they are ignored.", dropped).c_str(),
            instanceID);
    return dropped;
}

// A bound slot takes its samples and mask 1; an unbound one takes its default and the defaultMask
// flag. The mask is written for each slot of the output, so its arrays need at least the output's
// counts.
void ClipValuesToValueArray(const ValueArray& defaults, const float* c, const ClipBindings& b, int32_t stride,
                            uint32_t pptrCount, ValueArray& out, ValueArrayMask& mask, bool defaultMask)
{
    const uint8_t flag = defaultMask ? 1 : 0;
    for (uint32_t i = 0; i < out.m_PositionCount; ++i)
    {
        if (Bound(b.m_PositionIndex, i))
        {
            const int k = b.m_PositionIndex[i];
            out.m_PositionValues[i] = {c[k], c[k + 1], c[k + 2], 0.0f};
            mask.m_PositionValues[i] = 1;
        }
        else
        {
            // With a shorter defaults array the slot keeps whatever the output already held,
            // though its mask is still written.
            if (i < defaults.m_PositionCount)
                out.m_PositionValues[i] = defaults.m_PositionValues[i];
            mask.m_PositionValues[i] = flag;
        }
    }
    for (uint32_t i = 0; i < out.m_QuaternionCount; ++i)
    {
        // A quaternion curve takes precedence over an Euler curve on the same slot. Its four
        // samples are copied as they are, so the result is not normalised here.
        if (Bound(b.m_QuaternionIndex, i))
        {
            const int k = b.m_QuaternionIndex[i];
            out.m_QuaternionValues[i] = {c[k], c[k + 1], c[k + 2], c[k + 3]};
            mask.m_QuaternionValues[i] = 1;
        }
        else if (Bound(b.m_EulerIndex, i))
        {
            const int e = b.m_EulerIndex[i];
            const int order = b.m_RotationOrder ? b.m_RotationOrder[i] : 0;
            const float4 angles{c[e] * kDegreesToRadians, c[e + 1] * kDegreesToRadians, c[e + 2] * kDegreesToRadians,
                                0.0f};
            // The order is checked again at the point of use, so EulerToQuat gets a value in 0..5
            // even if the bindings skipped the drop pass.
            out.m_QuaternionValues[i] = EulerToQuat(angles, order >= 0 && order <= 5 ? order : 0);
            mask.m_QuaternionValues[i] = 1;
        }
        else
        {
            if (i < defaults.m_QuaternionCount)
                out.m_QuaternionValues[i] = defaults.m_QuaternionValues[i];
            mask.m_QuaternionValues[i] = flag;
        }
    }
    for (uint32_t i = 0; i < out.m_ScaleCount; ++i)
    {
        if (Bound(b.m_ScaleIndex, i))
        {
            const int k = b.m_ScaleIndex[i];
            // The fourth lane of a scale is 1, that of a position 0; GetDeltaValues fills the same
            // values so that both forms agree.
            out.m_ScaleValues[i] = {c[k], c[k + 1], c[k + 2], 1.0f};
            mask.m_ScaleValues[i] = 1;
        }
        else
        {
            if (i < defaults.m_ScaleCount)
                out.m_ScaleValues[i] = defaults.m_ScaleValues[i];
            mask.m_ScaleValues[i] = flag;
        }
    }
    for (uint32_t i = 0; i < out.m_FloatCount; ++i)
    {
        if (Bound(b.m_FloatIndex, i))
        {
            out.m_FloatValues[i] = c[b.m_FloatIndex[i]];
            mask.m_FloatValues[i] = 1;
        }
        else
        {
            if (i < defaults.m_FloatCount)
                out.m_FloatValues[i] = defaults.m_FloatValues[i];
            mask.m_FloatValues[i] = flag;
        }
    }
    for (uint32_t i = 0; i < out.m_IntCount; ++i)
    {
        if (Bound(b.m_IntIndex, i))
        {
            // A sample naming no table entry (negative, NaN, past the end)
            // keeps the default.
            const float entry = std::trunc(c[b.m_IntIndex[i]]);
            // The range is tested on the float, before the cast: converting NaN or 1e30 to an
            // integer is undefined, and NaN fails both comparisons. A sample of -0.5 truncates to
            // -0, passes the test and reads entry 0.
            if (b.m_PPtrTable && entry >= 0.0f && entry < float(pptrCount))
            {
                int32_t value;
                // With a stride of 4, sample 2.9 reads the four bytes at offset 8. The table is a
                // plain byte pointer with no promise of alignment, so the value is copied out
                // instead of read through a cast.
                std::memcpy(&value, b.m_PPtrTable + size_t(entry) * size_t(stride), sizeof(value));
                out.m_IntValues[i] = value;
            }
            else if (i < defaults.m_IntCount)
                out.m_IntValues[i] = defaults.m_IntValues[i];
            // The binding alone decides the mask, so it is 1 even where the sample named no entry
            // and the default was used.
            mask.m_IntValues[i] = 1;
        }
        else
        {
            if (i < defaults.m_IntCount)
                out.m_IntValues[i] = defaults.m_IntValues[i];
            mask.m_IntValues[i] = flag;
        }
    }
}

// Writes only slots that are both masked in and bound; the others keep what the three arrays held,
// so the caller has to initialise them. Loops run over the counts of start, and stop and reference
// are indexed without a check, so they need at least those counts. Int slots are not written.
void ClipMuscleConstant::GetDeltaValues(const ClipMuscleConstant& constant, const ClipBindings& b,
                                        const ValueArrayMask& mask, ValueArray& start, ValueArray& stop,
                                        ValueArray& reference)
{
    // A reference pose counts as present only if its offset is non-zero and it resolves to a
    // pointer; otherwise reference values equal start values.
    const DeltaReader r{constant, constant.m_ValueArrayReferencePose.GetOffset() != 0 &&
                                      constant.m_ValueArrayReferencePose.Get() != nullptr};
    auto vector = [&](int k, int lanes, float w, float4& s, float4& e, float4& ref)
    {
        // Rows are start, stop and reference. Lane 3 is preset to w, which survives for three-lane
        // values and is overwritten when lanes is 4.
        float v[3][4] = {{0, 0, 0, w}, {0, 0, 0, w}, {0, 0, 0, w}};
        for (int l = 0; l < lanes; ++l)
        {
            v[0][l] = r.Start(k + l);
            v[1][l] = r.Stop(k + l);
            v[2][l] = r.Reference(k + l);
        }
        s = {v[0][0], v[0][1], v[0][2], v[0][3]};
        e = {v[1][0], v[1][1], v[1][2], v[1][3]};
        ref = {v[2][0], v[2][1], v[2][2], v[2][3]};
    };
    for (uint32_t i = 0; i < start.m_PositionCount; ++i)
        if (i < mask.m_PositionCount && mask.m_PositionValues[i] && Bound(b.m_PositionIndex, i))
            vector(b.m_PositionIndex[i], 3, 0.0f, start.m_PositionValues[i], stop.m_PositionValues[i],
                   reference.m_PositionValues[i]);
    for (uint32_t i = 0; i < start.m_QuaternionCount; ++i)
    {
        // The mask may be shorter than the value arrays; slots past its end count as masked out.
        if (!(i < mask.m_QuaternionCount && mask.m_QuaternionValues[i]))
            continue;
        if (Bound(b.m_QuaternionIndex, i))
            vector(b.m_QuaternionIndex[i], 4, 0.0f, start.m_QuaternionValues[i], stop.m_QuaternionValues[i],
                   reference.m_QuaternionValues[i]);
        else if (Bound(b.m_EulerIndex, i))
        {
            // Euler curves hold degrees: converted as the sampling does.
            float4 s, e, ref;
            vector(b.m_EulerIndex[i], 3, 0.0f, s, e, ref);
            const int order =
                b.m_RotationOrder && b.m_RotationOrder[i] >= 0 && b.m_RotationOrder[i] <= 5 ? b.m_RotationOrder[i] : 0;
            // Each of the three is converted on its own, after its angles are read. The order
            // falls back to 0 exactly as in ClipValuesToValueArray, so these rotations match the
            // sampled ones.
            start.m_QuaternionValues[i] = EulerToQuat(s * kDegreesToRadians, order);
            stop.m_QuaternionValues[i] = EulerToQuat(e * kDegreesToRadians, order);
            reference.m_QuaternionValues[i] = EulerToQuat(ref * kDegreesToRadians, order);
        }
    }
    for (uint32_t i = 0; i < start.m_ScaleCount; ++i)
        if (i < mask.m_ScaleCount && mask.m_ScaleValues[i] && Bound(b.m_ScaleIndex, i))
            vector(b.m_ScaleIndex[i], 3, 1.0f, start.m_ScaleValues[i], stop.m_ScaleValues[i],
                   reference.m_ScaleValues[i]);
    for (uint32_t i = 0; i < start.m_FloatCount; ++i)
        if (i < mask.m_FloatCount && mask.m_FloatValues[i] && Bound(b.m_FloatIndex, i))
        {
            const int k = b.m_FloatIndex[i];
            start.m_FloatValues[i] = r.Start(k);
            stop.m_FloatValues[i] = r.Stop(k);
            reference.m_FloatValues[i] = r.Reference(k);
        }
}

// Copies each node without a node map: node i uses table entry i, so the table needs 3 x m_Count
// integers.
void SkeletonPoseToValues(const SkeletonPose& pose, const int32_t* valueIndices, ValueArray& values)
{
    for (uint32_t i = 0; i < pose.m_Count; ++i)
    {
        const NodeIndices n = NodeValueIndices(valueIndices, int32_t(i), values);
        const xform& x = pose.m_X[i];
        if (n.p >= 0)
            values.m_PositionValues[n.p] = x.t;
        if (n.q >= 0)
            values.m_QuaternionValues[n.q] = x.q;
        if (n.s >= 0)
            values.m_ScaleValues[n.s] = x.s;
    }
}

void ValuesToSkeletonPoseChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                               const int32_t* valueIndices, const int32_t* nodeMap, SkeletonPose& pose, int32_t node,
                               int32_t stopNode)
{
    // Walked from the node up, written ancestors first; a parent index that
    // does not lie above its node ends the chain.
    while (node >= 0 && node != stopNode && uint32_t(node) < skeleton.m_Count && uint32_t(node) < pose.m_Count)
    {
        // A parent must have a smaller index than its node, so the recursion strictly descends and
        // ends even on bad data. A root's parent of -1 passes this test and stops the call below.
        // When the test fails, the node itself is not written, but its descendants in the chain
        // still are.
        const int32_t parent = skeleton.m_Node[node].m_ParentId;
        if (parent >= node)
            break;
        // The loop body runs at most once; this call does the climbing. With parents 2 to 1 to 0
        // and stop node 0, node 1 is written, then node 2, and node 0 is left alone.
        ValuesToSkeletonPoseChain(skeleton, defaultPose, values, valueIndices, nodeMap, pose, parent, stopNode);
        // node indexes the skeleton and the pose, while m indexes the value table and the default
        // pose. An unmapped node is skipped, but its ancestors have been written by now.
        const int32_t m = nodeMap[node];
        if (m < 0)
            return;
        const NodeIndices n = NodeValueIndices(valueIndices, m, values);
        const bool haveDefault = uint32_t(m) < defaultPose.m_Count;
        xform& x = pose.m_X[node];
        // Each part is chosen separately: the value if the node has one, else the default pose,
        // else what the pose already holds.
        if (n.p >= 0)
            x.t = values.m_PositionValues[n.p];
        else if (haveDefault)
            x.t = defaultPose.m_X[m].t;
        if (n.q >= 0)
            x.q = values.m_QuaternionValues[n.q];
        else if (haveDefault)
            x.q = defaultPose.m_X[m].q;
        if (n.s >= 0)
            x.s = values.m_ScaleValues[n.s];
        else if (haveDefault)
            x.s = defaultPose.m_X[m].s;
        return;
    }
}

// The reverse of ValuesToSkeletonPoseChain, with the same walk and the same excluded stop node.
// There is no default here: a part without a value index is simply not stored.
void SkeletonPoseChainToValues(const Skeleton& skeleton, const SkeletonPose& pose, const int32_t* valueIndices,
                               const int32_t* nodeMap, ValueArray& values, int32_t node, int32_t stopNode)
{
    while (node >= 0 && node != stopNode && uint32_t(node) < skeleton.m_Count && uint32_t(node) < pose.m_Count)
    {
        const int32_t parent = skeleton.m_Node[node].m_ParentId;
        if (parent >= node)
            break;
        // Ancestors are stored first, so if two nodes of the chain share a value slot, the deeper
        // one wins.
        SkeletonPoseChainToValues(skeleton, pose, valueIndices, nodeMap, values, parent, stopNode);
        const int32_t m = nodeMap[node];
        if (m < 0)
            return;
        const NodeIndices n = NodeValueIndices(valueIndices, m, values);
        const xform& x = pose.m_X[node];
        if (n.p >= 0)
            values.m_PositionValues[n.p] = x.t;
        if (n.q >= 0)
            values.m_QuaternionValues[n.q] = x.q;
        if (n.s >= 0)
            values.m_ScaleValues[n.s] = x.s;
        return;
    }
}
} // namespace animator
