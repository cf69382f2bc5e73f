#pragma once
// Blend tree evaluation: from the current parameter values, one weight per
// leaf (clip) of a state's blend tree with its time scale, mirror flag and
// cycle offset, and the blended length of the tree. The records come from
// and go back to the caller's AnimationAllocator; the evaluating thread
// owns them.

#include "Runtime/Animator/Controller/BlendTreeConstant.h"
#include "Runtime/Animator/StateMachine/BlendTreeWeights.h"

#include <cstdint>

class AnimationAllocator;
class AnimationClip;

namespace animator
{

struct ValueArray;
struct ValueArrayConstant;

// The controller's clips, indexed by a leaf's m_ClipID; an entry may be null.
struct StateMachineClipTable
{
    AnimationClip* const* m_Clips = nullptr;
    uint32_t m_Count = 0;

    AnimationClip* Get(uint32_t clipID) const { return clipID < m_Count ? m_Clips[clipID] : nullptr; }
};

struct BlendTreeInput
{
    const ValueArrayConstant* m_ValueConstant = nullptr;
    const ValueArray* m_Values = nullptr;
};

struct BlendTreeLeaf
{
    float m_Weight = 0.0f;
    // -1 for an entry that holds no leaf.
    int32_t m_ClipIndex = 0;
    float m_TimeScale = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    // Position among all leaves with a clip, weighted or not.
    int32_t m_LeafOrdinal = 0;
};

struct BlendTreeOutput
{
    BlendTreeLeaf* m_Leaves = nullptr;
    uint32_t m_Capacity = 0;
    float m_Length = 0.0f;
};

struct BlendTreeWorkspace
{
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    int32_t* m_Indices = nullptr;
    Vector2f* m_Vectors = nullptr;
    uint32_t m_Count = 0;
};

BlendTreeInput* CreateBlendTreeInput(AnimationAllocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t capacity, AnimationAllocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, AnimationAllocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, AnimationAllocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, AnimationAllocator& allocator);
// Returns a one-block record to the allocator; null is ignored.
void ReleaseRecord(void* record, AnimationAllocator& allocator);

// The two freeform 2D kinds over the node's 2D data; the workspace's vector
// array holds one entry per child.
void GetWeightsFreeformDirectional2D(const Blend2dDataConstant& data, float* weights, Vector2f* scratch, float x,
                                     float y);
void GetWeightsFreeformCartesian2D(const Blend2dDataConstant& data, float* weights, float x, float y);
// Dispatches blend types 0 to 3 to their weight functions.
void GetBlendNodeWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x,
                         float y);

// Fills output for the given values. The tree must have passed
// IsBlendTreeUsable for a workspace and an output of its size.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const StateMachineClipTable& clips);

// Whether every index, count and clip ID the evaluation follows lies within
// its array (parents before children, data arrays of the child count,
// neighbours among the children). Stored trees come from files.
bool IsBlendTreeUsable(const BlendTreeConstant& tree, uint32_t clipCount);

BlendTreeNodeConstant* CreateBlendTreeLeafNode(uint32_t clipIndex, float duration, bool mirror, float cycleOffset,
                                               AnimationAllocator& allocator);
BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipIndex, AnimationAllocator& allocator);
void DestroySingleClipBlendTree(BlendTreeConstant* tree, AnimationAllocator& allocator);
} // namespace animator
