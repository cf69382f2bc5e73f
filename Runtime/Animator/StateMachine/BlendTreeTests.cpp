/*
 * Runs whole blend trees through the usability check and the evaluation and compares the resulting
 * leaves, in output order, with worked values. The fixture owns the parameters, five clips and one
 * output and workspace, which the first evaluation of a test creates and later ones in that test
 * reuse. A test sets parameters by ID, evaluates, and then reads length, time scale and flags from
 * the output that the last evaluation filled. The final test never evaluates; it feeds malformed
 * trees to the usability check alone.
 */
#include "Runtime/Animator/StateMachine/BlendTree.h"

#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace animator;
using namespace animator::testing;

// The part of an output leaf that is compared. The ordinal sits beside the clip because unweighted
// leaves are numbered too: when only the second and third leaf have weight, the first entry has
// ordinal 1.
struct Leaf
{
    int32_t clip;
    float weight;
    int32_t ordinal;
};

class BlendTreeTest : public ::testing::Test
{
protected:
    BlendTreeTest()
        : m_Build(m_Blob),
          m_Parameters(m_Blob, {{10, kFloatType}, {11, kFloatType}, {20, kFloatType}, {21, kFloatType}})
    {
        // Clips 0 to 4 last 1, 2, 4, 2 and 2. Clips 3 and 4 are equally long, so a length blended
        // from them depends on the weights alone.
        for (float length : {1.0f, 2.0f, 4.0f, 2.0f, 2.0f})
            m_Clips.Make("Clip", length);
    }
    ~BlendTreeTest() override
    {
        // Both pointers are still null in a test that never called Evaluate.
        DestroyBlendTreeOutput(m_Output, m_Heap);
        DestroyBlendTreeWorkspace(m_Workspace, m_Heap);
        // Whatever a test itself takes from m_Heap, such as the single-clip tree, must be returned
        // before the test ends, or this count is not 0.
        EXPECT_EQ(m_Heap.Held(), 0u);
    }
    // The weighted leaves, in output order.
    std::vector<Leaf> Evaluate(const BlendTreeConstant& tree)
    {
        if (!m_Output)
        {
            m_Output = CreateBlendTreeOutput(16, m_Heap);
            m_Workspace = CreateBlendTreeWorkspace(16, m_Heap);
        }
        // EvaluateBlendTree has this check as its precondition, so it comes first and uses the
        // same clip table.
        EXPECT_TRUE(IsBlendTreeUsable(tree, m_Clips.Table().m_Count));
        BlendTreeInput input{m_Parameters.constant, m_Parameters.values};
        EvaluateBlendTree(tree, input, *m_Output, *m_Workspace, m_Clips.Table());
        std::vector<Leaf> leaves;
        // The leaves end at the first clip index of -1, or at the capacity when every entry is in
        // use.
        for (uint32_t i = 0; i < m_Output->m_Capacity && m_Output->m_Leaves[i].m_ClipIndex != -1; ++i)
            leaves.push_back({m_Output->m_Leaves[i].m_ClipIndex, m_Output->m_Leaves[i].m_Weight,
                              m_Output->m_Leaves[i].m_LeafOrdinal});
        return leaves;
    }
    static void ExpectLeaves(const std::vector<Leaf>& actual, const std::vector<Leaf>& expected)
    {
        // A size mismatch leaves this helper at once, so the loop cannot index past the shorter
        // list.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_EQ(actual[i].clip, expected[i].clip) << i;
            // The tolerance admits expected weights rounded to three decimals, such as 0.571 for
            // 0.8 / 1.4.
            EXPECT_NEAR(actual[i].weight, expected[i].weight, 1e-3f) << i;
            EXPECT_EQ(actual[i].ordinal, expected[i].ordinal) << i;
        }
    }

    // Declared before m_Build and m_Parameters, which are constructed from it; members are
    // initialised in declaration order.
    AnimationBlobAllocator m_Blob;
    CountingAllocator m_Heap;
    TreeBuilder m_Build;
    Parameters m_Parameters;
    TestClips m_Clips;
    BlendTreeOutput* m_Output = nullptr;
    BlendTreeWorkspace* m_Workspace = nullptr;
};

TEST_F(BlendTreeTest, ASingleLeafHasWeightOneAndTheClipLengthTimesItsDuration)
{
    BlendTreeConstant* single = CreateSingleClipBlendTree(2, m_Heap);
    ExpectLeaves(Evaluate(*single), {{2, 1.0f, 0}});
    EXPECT_FLOAT_EQ(m_Output->m_Length, 4.0f);
    EXPECT_FLOAT_EQ(m_Output->m_Leaves[0].m_TimeScale, 1.0f);
    DestroySingleClipBlendTree(single, m_Heap);

    // A duration of 0.5 on the 2 second clip gives the length 2 * 0.5 = 1 and the time scale 1 /
    // 0.5 = 2.
    ExpectLeaves(Evaluate(*m_Build.Tree({m_Build.Leaf(1, 0.5f, true, 0.25f)})), {{1, 1.0f, 0}});
    EXPECT_FLOAT_EQ(m_Output->m_Length, 1.0f);
    EXPECT_FLOAT_EQ(m_Output->m_Leaves[0].m_TimeScale, 2.0f);
    EXPECT_TRUE(m_Output->m_Leaves[0].m_Mirror);
    EXPECT_FLOAT_EQ(m_Output->m_Leaves[0].m_CycleOffset, 0.25f);

    // A tree without nodes is usable; it yields no leaf and the length 1, not 0.
    EXPECT_EQ(Evaluate(*m_Build.Tree({})).size(), 0u);
    EXPECT_FLOAT_EQ(m_Output->m_Length, 1.0f);
}

TEST_F(BlendTreeTest, OneDimensionalChildrenShareTheWeightAndTheLength)
{
    // Child lists hold node indices while leaves hold clip indices: node 1 is the leaf of clip 0.
    BlendTreeConstant* tree =
        m_Build.Tree({m_Build.Node1D(10, {1, 2, 3}, {0, 1, 2}), m_Build.Leaf(0), m_Build.Leaf(1), m_Build.Leaf(2)});
    m_Parameters.SetFloat(10, 0.25f);
    ExpectLeaves(Evaluate(*tree), {{0, 0.75f, 0}, {1, 0.25f, 1}});
    EXPECT_FLOAT_EQ(m_Output->m_Length, 0.75f * 1 + 0.25f * 2);
    // Unweighted leaves still count in the numbering.
    m_Parameters.SetFloat(10, 1.5f);
    // The length is 0.5 * 2 + 0.5 * 4 = 3.
    ExpectLeaves(Evaluate(*tree), {{1, 0.5f, 1}, {2, 0.5f, 2}});
    EXPECT_FLOAT_EQ(m_Output->m_Length, 3.0f);
}

TEST_F(BlendTreeTest, DirectWeightsNormaliseOnlyAboveOneAndNegativeValuesLowerTheTotal)
{
    struct Case
    {
        bool normalized;
        float a, b;
        std::vector<Leaf> expected;
        float length;
    };
    // In the first row the total 1.4 divides both weights. The second keeps them raw, and the
    // length grows to 2.8. In the third the total is 1.5 - 0.3 = 1.2, so the first child gets 1.5
    // / 1.2 = 1.25 and the negative one yields no leaf.
    const Case cases[] = {
        {true, 0.8f, 0.6f, {{3, 0.571f, 0}, {4, 0.429f, 1}}, 2.0f},
        {false, 0.8f, 0.6f, {{3, 0.8f, 0}, {4, 0.6f, 1}}, 2.0f * 1.4f},
        {true, 1.5f, -0.3f, {{3, 1.25f, 0}}, 2.5f},
        // Weights summing to 0.5 double the blended length.
        {false, 0.25f, 0.25f, {{3, 0.25f, 0}, {4, 0.25f, 1}}, 2.0f},
    };
    for (const Case& c : cases)
    {
        // The normalise flag is part of the node, so each case builds its own tree.
        BlendTreeConstant* tree =
            m_Build.Tree({m_Build.Direct({1, 2}, {20, 21}, c.normalized), m_Build.Leaf(3), m_Build.Leaf(4)});
        m_Parameters.SetFloat(20, c.a);
        m_Parameters.SetFloat(21, c.b);
        ExpectLeaves(Evaluate(*tree), c.expected);
        EXPECT_NEAR(m_Output->m_Length, c.length, 1e-5f) << c.a << " " << c.b;
    }
    // Leaves without weight give the length 1.
    m_Parameters.SetFloat(20, 0.0f);
    m_Parameters.SetFloat(21, -1.0f);
    EXPECT_EQ(
        Evaluate(*m_Build.Tree({m_Build.Direct({1, 2}, {20, 21}, true), m_Build.Leaf(3), m_Build.Leaf(4)})).size(), 0u);
    EXPECT_FLOAT_EQ(m_Output->m_Length, 1.0f);
}

TEST_F(BlendTreeTest, ChildrenOfANodeWithAMissingParameterGetNoWeight)
{
    // The first inner node leaves (1, 0) in the child weights; the second
    // reads a parameter that does not exist.
    BlendTreeConstant* tree = m_Build.Tree({m_Build.Node1D(10, {1, 2}, {0, 1}), m_Build.Node1D(99, {3, 4}, {0, 1}),
                                            m_Build.Leaf(2), m_Build.Leaf(0), m_Build.Leaf(1)});
    // At 0 the root gives its whole weight to the second inner node. Were the stale (1, 0) reused
    // there, the leaf of clip 0 would come out with weight 1.
    m_Parameters.SetFloat(10, 0.0f);
    EXPECT_EQ(Evaluate(*tree).size(), 0u);
    EXPECT_FLOAT_EQ(m_Output->m_Length, 1.0f);
    // A 2D node needs both of its parameters.
    BlendTreeConstant* flat =
        m_Build.Tree({m_Build.Node2D(1, 10, 99, {1, 2}, {{1, 0}, {0, 1}}), m_Build.Leaf(0), m_Build.Leaf(1)});
    EXPECT_EQ(Evaluate(*flat).size(), 0u);
}

TEST_F(BlendTreeTest, FreeformWeightsFollowTheInputAndDegenerateCartesianDataGiveTheFirstChild)
{
    const std::vector<Vector2f> axes = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    BlendTreeConstant* directional = m_Build.Tree({m_Build.Node2DPolar(10, 11, {1, 2, 3, 4}, axes), m_Build.Leaf(0),
                                                   m_Build.Leaf(1), m_Build.Leaf(2), m_Build.Leaf(3)});
    m_Parameters.SetFloat(10, 1.0f);
    m_Parameters.SetFloat(11, 0.0f);
    ExpectLeaves(Evaluate(*directional), {{0, 1.0f, 0}});
    // The diagonal input also has length 1, so only its direction differs from the previous one.
    m_Parameters.SetFloat(10, std::sqrt(0.5f));
    m_Parameters.SetFloat(11, std::sqrt(0.5f));
    ExpectLeaves(Evaluate(*directional), {{0, 0.5f, 0}, {1, 0.5f, 1}});

    // The node pointer is kept because its data is edited after the tree is built, and the next
    // evaluation must see the edit.
    BlendTreeNodeConstant* node = m_Build.Node2D(3, 10, 11, {1, 2}, {{0, 0}, {1, 0}});
    BlendTreeConstant* cartesian = m_Build.Tree({node, m_Build.Leaf(0), m_Build.Leaf(1)});
    m_Parameters.SetFloat(10, 0.25f);
    m_Parameters.SetFloat(11, 0.0f);
    ExpectLeaves(Evaluate(*cartesian), {{0, 0.75f, 0}, {1, 0.25f, 1}});
    // A pair vector pointing the wrong way leaves every weight at 0.
    node->m_Blend2dData->m_ChildPairVectorArray[1] = Vector2f(1, 0);
    m_Parameters.SetFloat(10, 5.0f);
    ExpectLeaves(Evaluate(*cartesian), {{0, 1.0f, 0}});
}

TEST_F(BlendTreeTest, TreesWithIndicesOutsideTheirArraysAreNotUsable)
{
    struct Case
    {
        const char* what;
        BlendTreeConstant* tree;
    };
    BlendTreeNodeConstant* wrongNeighbour = m_Build.Node2D(3, 10, 11, {1, 2}, {{0, 0}, {1, 0}});
    // With two children only the neighbour indices 0 and 1 are in range.
    wrongNeighbour->m_Blend2dData->m_ChildNeighborListArray[0].m_NeighborArray[0] = 7;
    BlendTreeNodeConstant* unknownType = m_Build.Node1D(10, {1}, {0});
    unknownType->m_BlendType = 9;
    const Case cases[] = {
        {"child before its parent", m_Build.Tree({m_Build.Leaf(0), m_Build.Node1D(10, {0}, {0})})},
        {"child past the nodes", m_Build.Tree({m_Build.Node1D(10, {1, 5}, {0, 1}), m_Build.Leaf(0)})},
        {"node its own child", m_Build.Tree({m_Build.Node1D(10, {0}, {0})})},
        {"clip past the table", m_Build.Tree({m_Build.Leaf(5)})},
        {"thresholds short", m_Build.Tree({m_Build.Node1D(10, {1, 2}, {0}), m_Build.Leaf(0), m_Build.Leaf(1)})},
        {"neighbour past the children", m_Build.Tree({wrongNeighbour, m_Build.Leaf(0), m_Build.Leaf(1)})},
        {"unknown blend type", m_Build.Tree({unknownType, m_Build.Leaf(0)})},
        {"direct without data", m_Build.Tree({m_Build.Inner(4, {1}), m_Build.Leaf(0)})},
    };
    // With a clip count of 5, clip 4 is the last one accepted and clip 5 the first refused; the
    // tree after the loop covers the accepted side.
    for (const Case& c : cases)
        EXPECT_FALSE(IsBlendTreeUsable(*c.tree, 5)) << c.what;
    EXPECT_TRUE(IsBlendTreeUsable(*m_Build.Tree({m_Build.Node1D(10, {1}, {0}), m_Build.Leaf(4)}), 5));
}
} // namespace
