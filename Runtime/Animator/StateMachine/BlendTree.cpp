/*
 * Turns a blend tree and the current parameter values into a flat list of weighted clip leaves and
 * one blended length. EvaluateBlendTree makes a single pass over the nodes: the root starts at
 * weight 1, blend nodes pass weight to their children by blend type, and clip nodes with weight
 * become leaves. The pass needs children to come after their parents; IsBlendTreeUsable checks
 * this and the indexes and array sizes that evaluation takes for granted, so a tree should pass it
 * first. The workspace holds scratch arrays sized by node count.
 */
#include "Runtime/Animator/StateMachine/BlendTree.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/EvaluationMemory.h"
#include "Runtime/Animator/StateMachine/StateMachineAllocation.h"
#include "Runtime/Serialization/Transfer/AnimationAllocator.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace animator
{

namespace
{
constexpr uint32_t kBlendTreeNoClip = 0xFFFFFFFFu;
constexpr float kBlendTreeInversePi = 0.31830987f;

// The float of the parameter id; false when it is missing.
bool BlendTreeReadParameter(const BlendTreeInput& input, uint32_t id, float& value)
{
    if (!input.m_ValueConstant || !input.m_Values)
        return false;
    // Two lookups: the identifier finds an entry in the constant, and the entry's m_Index finds
    // the float. value is written only on success.
    const int32_t index = ValueArrayConstant::FindValueIndex(input.m_ValueConstant, id);
    if (index < 0)
        return false;
    const uint32_t slot = input.m_ValueConstant->m_ValueArray[uint32_t(index)].m_Index;
    if (slot >= input.m_Values->m_FloatCount)
        return false;
    value = input.m_Values->m_FloatValues[slot];
    return true;
}

// A clip that is missing or has no muscle data counts as length 0.
float BlendTreeClipLength(const StateMachineClipTable& clips, uint32_t clipID)
{
    AnimationClip* clip = clips.Get(clipID);
    const ClipMuscleConstant* muscle = clip ? clip->GetMuscleClip() : nullptr;
    return muscle ? muscle->m_StopTime - muscle->m_StartTime : 0.0f;
}

void BlendTreeDirectWeights(const BlendDirectDataConstant& data, uint32_t childCount, const BlendTreeInput& input,
                            float* weights)
{
    float total = 0.0f;
    for (uint32_t k = 0; k < childCount; ++k)
    {
        // Each child has its own parameter. One that is unset or cannot be read gives weight 0,
        // and so does a negative value.
        const uint32_t id = data.m_ChildBlendEventIDArray[k];
        float v = 0.0f;
        if (id != kBlendTreeNoClip && !BlendTreeReadParameter(input, id, v))
            v = 0.0f;
        weights[k] = std::max(v, 0.0f);
        total += v;
    }
    // Weights are scaled down but not up: 1.5 and 0.5 add up to 2 and become 0.75 and 0.25, while
    // 0.3 and 0.4 stay as they are.
    if (data.m_NormalizedBlendValues && total > 1.0f && childCount > 0)
        for (uint32_t k = 0; k < childCount; ++k)
            weights[k] /= total;
}

float BlendTreeDot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}
} // namespace

BlendTreeInput* CreateBlendTreeInput(AnimationAllocator& allocator)
{
    return StateMachineNewRecord<BlendTreeInput>(allocator);
}

BlendTreeOutput* CreateBlendTreeOutput(uint32_t capacity, AnimationAllocator& allocator)
{
    BlendTreeOutput* output = StateMachineNewRecord<BlendTreeOutput>(allocator);
    if (!output)
        return nullptr;
    output->m_Leaves = StateMachineNewArray<BlendTreeLeaf>(capacity, allocator, 4);
    // Without the leaf array the capacity is 0, so evaluation can still run on this output and
    // writes no leaf.
    output->m_Capacity = output->m_Leaves ? capacity : 0;
    return output;
}

// nodeCount must cover the tree to be evaluated. A usable node has fewer children than the tree
// has nodes, so arrays of this size also fit the children of any one node.
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, AnimationAllocator& allocator)
{
    BlendTreeWorkspace* workspace = StateMachineNewRecord<BlendTreeWorkspace>(allocator);
    if (!workspace)
        return nullptr;
    workspace->m_NodeWeights = StateMachineNewArray<float>(nodeCount, allocator, 4);
    workspace->m_ChildWeights = StateMachineNewArray<float>(nodeCount, allocator, 4);
    workspace->m_Indices = StateMachineNewArray<int32_t>(nodeCount, allocator, 4);
    workspace->m_Vectors = StateMachineNewArray<Vector2f>(nodeCount, allocator, 4);
    workspace->m_Count = nodeCount;
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, AnimationAllocator& allocator)
{
    if (!workspace)
        return;
    allocator.Deallocate(workspace->m_NodeWeights);
    allocator.Deallocate(workspace->m_ChildWeights);
    allocator.Deallocate(workspace->m_Indices);
    allocator.Deallocate(workspace->m_Vectors);
    allocator.Deallocate(workspace);
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, AnimationAllocator& allocator)
{
    if (!output)
        return;
    allocator.Deallocate(output->m_Leaves);
    allocator.Deallocate(output);
}

// Frees one block only; arrays the record points to need their own release first.
void ReleaseRecord(void* record, AnimationAllocator& allocator)
{
    if (record)
        allocator.Deallocate(record);
}

// Each child's weight is the smallest of its factors against its neighbours, and the weights are
// then scaled to sum to 1. At the child's own position q is (0, 0) and every factor is 1.
void GetWeightsFreeformCartesian2D(const Blend2dDataConstant& data, float* weights, float x, float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    const Vector2f v(x, y);
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector2f p = data.m_ChildPositionArray[i];
        const Vector2f q(v.x - p.x, v.y - p.y);
        float h = 1.0f;
        const MotionNeighborList& neighbours = data.m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < neighbours.m_NeighborCount; ++k)
        {
            const uint32_t j = neighbours.m_NeighborArray[k];
            if (j == i)
                continue;
            // The entry for the pair i, j sits at i + j * n. With a pair vector (2, 0) and a
            // stored factor of 0.25, an input 1 to the right of the child gives 1 - 2 * 0.25 =
            // 0.5, and 2 to the right gives 0.
            const float w = 1.0f - BlendTreeDot(data.m_ChildPairVectorArray[i + j * n], q) *
                                       data.m_ChildPairAvgMagInvArray[i + j * n];
            if (w < 0.0f)
            {
                // The smallest factor decides, so no later neighbour could raise the weight again.
                h = 0.0f;
                break;
            }
            h = std::min(h, w);
        }
        weights[i] = h;
        sum += h;
    }
    if (sum == 0.0f)
    {
        // Only degenerate data get here; the first child takes the pose.
        for (uint32_t i = 0; i < n; ++i)
            weights[i] = i == 0 ? 1.0f : 0.0f;
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
        weights[i] /= sum;
}

void GetWeightsFreeformDirectional2D(const Blend2dDataConstant& data, float* weights, Vector2f* polar, float x, float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    const Vector2f v(x, y);
    const bool inputAtOrigin = BlendTreeIsOrigin(v);
    const float m = std::sqrt(x * x + y * y);
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector2f& p = data.m_ChildPositionArray[i];
        const float radial = m - data.m_ChildMagnitudeArray[i];
        if (inputAtOrigin || BlendTreeIsOrigin(p))
            polar[i] = Vector2f(0.0f, radial);
        else
        {
            const float angle = AngleBetween2D(p, v);
            // The cross product gives the angle its sign: child (0, 1) and input (1, 0) give 0 * 0
            // - 1 * 1 = -1, so the angle is about -1.571.
            polar[i] = Vector2f(p.x * v.y - p.y * v.x < 0.0f ? -angle : angle, radial);
        }
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        // A bound from direction alone: a child 90 degrees off the input starts at 0.5, and one
        // opposite to it near 0, whatever the neighbours give.
        float h = 1.0f - std::fabs(polar[i].x) * kBlendTreeInversePi;
        const MotionNeighborList& neighbours = data.m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < neighbours.m_NeighborCount; ++k)
        {
            const uint32_t j = neighbours.m_NeighborArray[k];
            Vector2f pair = data.m_ChildPairVectorArray[i + j * n];
            float a = pair.x;
            const float l = pair.y;
            const float inverse = data.m_ChildPairAvgMagInvArray[i + j * n];
            float r = polar[i].x;
            const float o = polar[i].y;
            // Replaces angles that have no meaning. For a child at the origin the neighbour's
            // angle to the input stands in, and for a neighbour at the origin the child's own. A
            // pair with no angle between them is compared by magnitude only, and an input at the
            // origin counts as lying the full pair angle away.
            if (BlendTreeIsOrigin(data.m_ChildPositionArray[i]))
                a = polar[j].x;
            else if (BlendTreeIsOrigin(data.m_ChildPositionArray[j]))
                a = r;
            else if (a == 0.0f)
                r = 0.0f;
            else if (inputAtOrigin)
                r = a;
            // One minus how far the input has moved from child to neighbour, in angle and
            // magnitude together: a = 0, l = 1, inverse = 1 and o = 0.5 give 1 - 0.5 / 1 = 0.5.
            const float w = 1.0f - (a * r + l * inverse * o) / (a * a + l * l);
            if (w <= 0.0f)
            {
                h = 0.0f;
                break;
            }
            h = std::min(h, w);
        }
        weights[i] = h;
        sum += h;
    }
    // If every weight is 0 the children share equally, unlike the Cartesian form, which picks the
    // first.
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = sum > 0.0f ? weights[i] / sum : 1.0f / float(n);
}

// Covers types 0 to 3. EvaluateBlendTree handles type 4 itself, since that reads one parameter per
// child; for other types weights stays as the caller set it.
void GetBlendNodeWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x,
                         float y)
{
    switch (node.m_BlendType)
    {
    case 0:
        GetWeights1D(node.m_Blend1dData->m_ChildThresholdArray.Get(), node.m_Blend1dData->m_ChildThresholdCount,
                     weights, x);
        break;
    case 1:
        GetWeightsSimpleDirectional2D(node.m_Blend2dData->m_ChildPositionArray.Get(),
                                      node.m_Blend2dData->m_ChildPositionCount, weights, x, y);
        break;
    case 2:
        GetWeightsFreeformDirectional2D(*node.m_Blend2dData, weights, workspace.m_Vectors, x, y);
        break;
    case 3:
        GetWeightsFreeformCartesian2D(*node.m_Blend2dData, weights, x, y);
        break;
    default:
        break;
    }
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const StateMachineClipTable& clips)
{
    // Slots that get no leaf keep -1, so a reader can tell where the packed leaves end.
    for (uint32_t i = 0; i < output.m_Capacity; ++i)
        output.m_Leaves[i].m_ClipIndex = -1;
    output.m_Length = 0.0f;
    const uint32_t count = tree.m_NodeCount;
    if (count == 0)
    {
        output.m_Length = 1.0f;
        return;
    }
    // Every node below the root is some node's child and gets its weight
    // from it; the clear only matters for unreachable nodes.
    for (uint32_t i = 0; i < count; ++i)
        workspace.m_NodeWeights[i] = 0.0f;
    workspace.m_NodeWeights[0] = 1.0f;

    float sum = 0.0f;
    int32_t ordinal = 0;
    uint32_t position = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[i];
        // Final by now, because a parent has a lower index and has already been visited.
        const float w = workspace.m_NodeWeights[i];
        if (node.m_ClipID != kBlendTreeNoClip)
        {
            // Leaves without weight take no slot, but the ordinal counts them too, so a leaf's
            // ordinal does not change with the weights.
            if (w > 0.0f && position < output.m_Capacity)
            {
                BlendTreeLeaf& leaf = output.m_Leaves[position];
                leaf.m_Weight = w;
                leaf.m_ClipIndex = int32_t(node.m_ClipID);
                leaf.m_TimeScale = node.m_Duration == 0.0f ? 1.0f : 1.0f / node.m_Duration;
                leaf.m_Mirror = node.m_Mirror;
                leaf.m_CycleOffset = node.m_CycleOffset;
                leaf.m_LeafOrdinal = ordinal;
                // A clip of length 1.5 with duration 2 at weight 0.5 adds 3 * 0.5 = 1.5. The
                // absolute value keeps a negative duration from shortening the total.
                output.m_Length += std::fabs(BlendTreeClipLength(clips, node.m_ClipID) * node.m_Duration) * w;
                sum += w;
                ++position;
            }
            ++ordinal;
            continue;
        }
        const uint32_t children = node.m_ChildCount;
        if (children == 0)
            continue;
        // One scratch array serves every blend node, as its values go into m_NodeWeights before
        // the next node starts.
        float* childWeights = workspace.m_ChildWeights;
        // A missing parameter leaves the children without weight.
        for (uint32_t k = 0; k < children; ++k)
            childWeights[k] = 0.0f;
        float x = 0.0f, y = 0.0f;
        if (node.m_BlendType == 0)
        {
            if (BlendTreeReadParameter(input, node.m_BlendEventID, x))
                GetBlendNodeWeights(node, workspace, childWeights, x, y);
        }
        else if (node.m_BlendType >= 1 && node.m_BlendType <= 3)
        {
            if (BlendTreeReadParameter(input, node.m_BlendEventID, x) &&
                BlendTreeReadParameter(input, node.m_BlendEventYID, y))
                GetBlendNodeWeights(node, workspace, childWeights, x, y);
        }
        else if (node.m_BlendType == 4)
            BlendTreeDirectWeights(*node.m_BlendDirectData, children, input, childWeights);
        for (uint32_t k = 0; k < children; ++k)
            workspace.m_NodeWeights[node.m_ChildIndices[k]] = childWeights[k] * w;
    }
    // Weights that fall short of 1, as direct blends can, are averaged out: lengths 2 and 4 at
    // weight 0.25 each add up to 1.5, and 1.5 / 0.5 = 3. A sum above 1 is left undivided. With no
    // leaf the length is 1.
    if (sum != 0.0f)
    {
        if (sum < 1.0f)
            output.m_Length /= sum;
    }
    else
        output.m_Length = 1.0f;
}

bool IsBlendTreeUsable(const BlendTreeConstant& tree, uint32_t clipCount)
{
    const uint32_t count = tree.m_NodeCount;
    if (count > 0 && tree.m_NodeArray.IsNull())
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const BlendTreeNodeConstant* node = tree.m_NodeArray[i].Get();
        if (!node)
            return false;
        // Children and blend data of a clip node go unchecked, because evaluation does not look at
        // them.
        if (node->m_ClipID != kBlendTreeNoClip)
        {
            if (node->m_ClipID >= clipCount)
                return false;
            continue;
        }
        const uint32_t n = node->m_ChildCount;
        if (n == 0)
            continue;
        if (n >= count || node->m_ChildIndices.IsNull())
            return false;
        // Child indexes above the node's own put parents first and rule out cycles, which the
        // single pass of EvaluateBlendTree depends on.
        for (uint32_t k = 0; k < n; ++k)
            if (node->m_ChildIndices[k] <= i || node->m_ChildIndices[k] >= count)
                return false;
        switch (node->m_BlendType)
        {
        case 0:
        {
            const Blend1dDataConstant* d = node->m_Blend1dData.Get();
            if (!d || d->m_ChildThresholdCount != n || d->m_ChildThresholdArray.IsNull())
                return false;
            break;
        }
        case 1:
        case 2:
        case 3:
        {
            const Blend2dDataConstant* d = node->m_Blend2dData.Get();
            if (!d || d->m_ChildPositionCount != n || d->m_ChildPositionArray.IsNull())
                return false;
            if (node->m_BlendType == 1)
                break;
            // Needs 64 bits: with n = 65536 the product is 2^32, which would wrap to 0 in 32 bits
            // and match empty tables.
            const uint64_t pairs = uint64_t(n) * n;
            if (d->m_ChildMagnitudeCount != n || d->m_ChildPairVectorCount != pairs ||
                d->m_ChildPairAvgMagInvCount != pairs || d->m_ChildNeighborListCount != n ||
                d->m_ChildMagnitudeArray.IsNull() || d->m_ChildPairVectorArray.IsNull() ||
                d->m_ChildPairAvgMagInvArray.IsNull() || d->m_ChildNeighborListArray.IsNull())
                return false;
            for (uint32_t c = 0; c < n; ++c)
            {
                const MotionNeighborList& list = d->m_ChildNeighborListArray[c];
                if (list.m_NeighborCount > 0 && list.m_NeighborArray.IsNull())
                    return false;
                // Neighbours index the child positions and the pair tables, so each must be below
                // n.
                for (uint32_t k = 0; k < list.m_NeighborCount; ++k)
                    if (list.m_NeighborArray[k] >= n)
                        return false;
            }
            break;
        }
        case 4:
        {
            const BlendDirectDataConstant* d = node->m_BlendDirectData.Get();
            if (!d || d->m_ChildBlendEventIDCount != n || d->m_ChildBlendEventIDArray.IsNull())
                return false;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

BlendTreeNodeConstant* CreateBlendTreeLeafNode(uint32_t clipIndex, float duration, bool mirror, float cycleOffset,
                                               AnimationAllocator& allocator)
{
    void* p = allocator.Allocate(sizeof(BlendTreeNodeConstant), alignof(BlendTreeNodeConstant));
    if (!p)
        return nullptr;
    BlendTreeNodeConstant* node = new (p) BlendTreeNodeConstant();
    node->m_BlendType = 0;
    node->m_BlendEventID = kBlendTreeNoClip;
    node->m_BlendEventYID = kBlendTreeNoClip;
    node->m_ClipID = clipIndex;
    node->m_Duration = duration;
    node->m_Mirror = mirror;
    node->m_CycleOffset = cycleOffset;
    return node;
}

BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipIndex, AnimationAllocator& allocator)
{
    void* p = allocator.Allocate(sizeof(BlendTreeConstant), alignof(BlendTreeConstant));
    if (!p)
        return nullptr;
    BlendTreeConstant* tree = new (p) BlendTreeConstant();
    auto* nodes = static_cast<OffsetPtr<BlendTreeNodeConstant>*>(
        allocator.Allocate(sizeof(OffsetPtr<BlendTreeNodeConstant>), alignof(OffsetPtr<BlendTreeNodeConstant>)));
    // If memory runs out after the tree itself, the caller gets a tree without nodes, not null.
    // m_NodeCount is then 0, and evaluation gives no leaves.
    if (!nodes)
        return tree;
    new (nodes) OffsetPtr<BlendTreeNodeConstant>();
    nodes->Set(CreateBlendTreeLeafNode(clipIndex, 1.0f, false, 0.0f, allocator));
    tree->m_NodeArray.Set(nodes);
    tree->m_NodeCount = nodes->IsNull() ? 0 : 1;
    return tree;
}

// Only for trees from CreateSingleClipBlendTree, as it frees node 0 and no child or blend arrays.
// The node goes first because it is reached through the array, and the array through the tree.
void DestroySingleClipBlendTree(BlendTreeConstant* tree, AnimationAllocator& allocator)
{
    if (!tree)
        return;
    if (tree->m_NodeCount > 0)
        allocator.Deallocate(tree->m_NodeArray[0].Get());
    allocator.Deallocate(tree->m_NodeArray.Get());
    allocator.Deallocate(tree);
}
} // namespace animator
