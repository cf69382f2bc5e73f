/*
 * Checks the skeleton operations on small trees, against hand-worked index maps, a separate walk
 * to the root, and each other. Random poses come from generators with fixed seeds. Results that
 * went through transform arithmetic are mostly compared within a tolerance, while entries that
 * must stay untouched are compared exactly with the default transform. The chain and matrix tests
 * compute the full global pose first and use it as the reference for the partial forms.
 */
#include "Runtime/Animator/SkeletonOperations.h"

#include "Runtime/Animation/AnimationBlobAllocator.h"

#include "Runtime/Animator/Math/Float4MathForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace animator;

namespace
{
// root(0) -> 1 -> 2 -> 3, and 1 -> 4, 0 -> 5: parents before children.
Skeleton* MakeTree(AnimationBlobAllocator& allocator)
{
    static const int32_t kParents[6] = {-1, 0, 1, 2, 1, 0};
    Skeleton* s = CreateSkeleton(6, 1, allocator);
    for (uint32_t i = 0; i < 6; ++i)
    {
        s->m_Node[i].m_ParentId = kParents[i];
        // Identifiers differ from indexes, so a function that mixed up the two would give a wrong
        // result here.
        s->m_ID[i] = 100 + i;
    }
    return s;
}
xform RandomLocal(std::mt19937& rng)
{
    std::uniform_real_distribution<float> t(-2.0f, 2.0f), sc(0.5f, 1.5f);
    std::normal_distribution<float> n;
    xform x;
    x.t = {t(rng), t(rng), t(rng), 0.0f};
    // Four normal deviates scaled to length 1 give a rotation with no preferred direction.
    float4 q{n(rng), n(rng), n(rng), n(rng)};
    x.q = q * (1.0f / std::sqrt(Dot4(q, q)));
    const float k = sc(rng);
    // One factor for all three axes: with unequal scales a product of rotated transforms can
    // contain shear, which translation, rotation and scale cannot express, and the pose and matrix
    // forms could then differ.
    x.s = {k, k, k, 1.0f};
    return x;
}
// The global transform of a node by walking to the root with 4 × 4 products in double.
void GlobalPointByWalk(const Skeleton& s, const SkeletonPose& local, int32_t node, double out[3])
{
    // Follows the node's own origin up the tree. The first step turns (0, 0, 0) into the node's
    // local translation; each ancestor then scales, rotates and shifts the point into its parent's
    // space.
    double p[3] = {0, 0, 0};
    for (int32_t i = node; i != -1; i = s.m_Node[i].m_ParentId)
    {
        const float4x4 m = XFormToMatrix(local.m_X[i]);
        double r[3];
        for (int row = 0; row < 3; ++row)
        {
            const float* c0 = &m.c[0].x;
            const float* c1 = &m.c[1].x;
            const float* c2 = &m.c[2].x;
            const float* c3 = &m.c[3].x;
            r[row] = c0[row] * p[0] + c1[row] * p[1] + c2[row] * p[2] + c3[row];
        }
        // p is replaced only after all three rows are done, since each row reads the whole old p.
        for (int k = 0; k < 3; ++k)
            p[k] = r[k];
    }
    for (int k = 0; k < 3; ++k)
        out[k] = p[k];
}
} // namespace

TEST(SkeletonOperations, LookupsAndIndexMaps)
{
    AnimationBlobAllocator allocator;
    Skeleton* a = MakeTree(allocator);
    a->m_ID[4] = 102; // same identifier as node 2
    EXPECT_EQ(FindNodeIndex(*a, 102), 2);
    EXPECT_EQ(FindNodeIndex(*a, 105), 5);
    EXPECT_EQ(FindNodeIndex(*a, 7), -1);
    Skeleton* empty = CreateSkeleton(0, 0, allocator);
    EXPECT_EQ(FindNodeIndex(*empty, 0), -1);

    Skeleton* b = CreateSkeleton(3, 0, allocator);
    b->m_ID[0] = 105;
    b->m_ID[1] = 100;
    b->m_ID[2] = 102;
    int32_t map[6];
    BuildSkeletonIndexMap(map, *a, *b);
    // The identifiers of a are 100, 101, 102, 103, 102, 105. Those at 1 and 3 are not in b, and
    // both nodes with 102 reach b's node 2.
    const int32_t expected[6] = {1, -1, 2, -1, 2, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(map[i], expected[i]) << i;

    int32_t reverse[4];
    const int32_t indices[3] = {2, -1, 0};
    // Position 0 holds 2 and position 2 holds 0, so reverse[2] = 0 and reverse[0] = 2. The -1 is
    // skipped, and slots 1 and 3 keep the fill.
    BuildReverseIndexMap(reverse, indices, 3, 4);
    const int32_t expectedReverse[4] = {2, -1, 0, -1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(reverse[i], expectedReverse[i]) << i;
}

TEST(SkeletonOperations, CreateCopyAndRelease)
{
    AnimationBlobAllocator allocator;
    Skeleton* s = MakeTree(allocator);
    // A length other than the default 1 shows that the axes are really copied.
    s->m_AxesArray[0].m_Length = 3.0f;
    SkeletonPose* pose = CreateSkeletonPose(*s, allocator);
    ASSERT_NE(pose, nullptr);
    ASSERT_EQ(pose->m_Count, 6u);
    EXPECT_EQ(pose->m_X[5], xform{});
    SkeletonMatrixArray* matrices = CreateSkeletonMatrixArray(*s, allocator);
    ASSERT_NE(matrices, nullptr);
    ASSERT_EQ(matrices->m_Count, 6u);
    EXPECT_EQ(matrices->m_Data[3].c[0], float4(1, 0, 0, 0));
    EXPECT_EQ(matrices->m_Data[3].c[3], float4(0, 0, 0, 0));

    Skeleton* copy = CreateSkeleton(6, 1, allocator);
    CopySkeleton(*s, *copy);
    EXPECT_EQ(copy->m_Node[3].m_ParentId, 2);
    EXPECT_EQ(copy->m_ID[4], 104u);
    EXPECT_EQ(copy->m_AxesArray[0].m_Length, 3.0f);

    SkeletonPose* five = CreateSkeletonPose(5, allocator);
    SkeletonPose* three = CreateSkeletonPose(3, allocator);
    for (uint32_t i = 0; i < 5; ++i)
        five->m_X[i].t = {float(i + 1), 0, 0, 0};
    SkeletonPoseCopy(*five, *three);
    EXPECT_EQ(three->m_X[2].t.x, 3.0f);
    const int32_t indices[2] = {2, 0};
    // Node 0 of five goes to node 2 and node 1 to node 0, so x values 1 and 2 replace those left
    // by the plain copy.
    SkeletonPoseCopyByIndex(*five, *three, 2, indices);
    EXPECT_EQ(three->m_X[2].t.x, 1.0f);
    EXPECT_EQ(three->m_X[0].t.x, 2.0f);

    // Only 103 occurs in the tree, at node 3. The node with 999 has no counterpart and must keep
    // its identity.
    Skeleton* b = CreateSkeleton(2, 0, allocator);
    b->m_ID[0] = 103;
    b->m_ID[1] = 999;
    SkeletonPose* poseB = CreateSkeletonPose(*b, allocator);
    pose->m_X[3].t = {7, 7, 7, 0};
    SkeletonPoseCopyByID(*s, *pose, *b, *poseB);
    EXPECT_EQ(poseB->m_X[0].t, float4(7, 7, 7, 0));
    EXPECT_EQ(poseB->m_X[1], xform{});

    DestroyOffsetArrayBlob(pose, allocator);
    DestroyOffsetArrayBlob(matrices, allocator);
    // The cast picks an overload; a bare nullptr would fit both and not compile.
    DestroyOffsetArrayBlob(static_cast<SkeletonPose*>(nullptr), allocator);
}

TEST(SkeletonOperations, GlobalAndLocalPosesRoundTripAndMatchTheMatrixWalk)
{
    AnimationBlobAllocator allocator;
    Skeleton* s = MakeTree(allocator);
    SkeletonPose* local = CreateSkeletonPose(*s, allocator);
    SkeletonPose* global = CreateSkeletonPose(*s, allocator);
    SkeletonPose* back = CreateSkeletonPose(*s, allocator);
    std::mt19937 rng(8);
    for (int trial = 0; trial < 200; ++trial)
    {
        for (uint32_t i = 0; i < 6; ++i)
            local->m_X[i] = RandomLocal(rng);
        SkeletonPoseComputeGlobal(*s, *local, *global);
        // These are the leaves of the tree, and their paths to the root pass through all six
        // nodes.
        for (int32_t node : {3, 4, 5})
        {
            double p[3];
            GlobalPointByWalk(*s, *local, node, p);
            animator::testing::ExpectNear3Lanes(global->m_X[node].t, {float(p[0]), float(p[1]), float(p[2]), 0}, 2e-4f);
        }
        SkeletonPoseComputeLocal(*s, *global, *back);
        for (uint32_t i = 0; i < 6; ++i)
        {
            // Going back undoes the parent's global scale, which can be as low as 0.5 * 0.5 * 0.5
            // = 0.125 for node 3 and then magnifies rounding, so translations get the widest
            // tolerance.
            animator::testing::ExpectNear3Lanes(back->m_X[i].t, local->m_X[i].t, 5e-4f);
            animator::testing::ExpectSameRotation(back->m_X[i].q, local->m_X[i].q, 1e-5f);
            animator::testing::ExpectNear3Lanes(back->m_X[i].s, local->m_X[i].s, 1e-5f);
        }
    }
}

TEST(SkeletonOperations, ChainsComputeOnlyTheirNodes)
{
    AnimationBlobAllocator allocator;
    Skeleton* s = MakeTree(allocator);
    SkeletonPose* local = CreateSkeletonPose(*s, allocator);
    SkeletonPose* full = CreateSkeletonPose(*s, allocator);
    SkeletonPose* chain = CreateSkeletonPose(*s, allocator);
    std::mt19937 rng(12);
    for (uint32_t i = 0; i < 6; ++i)
        local->m_X[i] = RandomLocal(rng);
    SkeletonPoseComputeGlobal(*s, *local, *full);

    // Node 3 from stop 2: only 2 and 3 are written, from the stored parent of 2.
    chain->m_X[1] = full->m_X[1];
    SkeletonPoseComputeGlobalChain(*s, *local, *chain, 3, 2);
    animator::testing::ExpectNear3Lanes(chain->m_X[3].t, full->m_X[3].t, 1e-4f);
    // The root still at its default shows that the climb ended at node 2 and took node 1 as given.
    EXPECT_EQ(chain->m_X[0], xform{});
    // node == stop: that node alone.
    SkeletonPose* single = CreateSkeletonPose(*s, allocator);
    // Node 3's parent has to be filled in beforehand, since its stored global is read and not
    // recomputed.
    single->m_X[2] = full->m_X[2];
    SkeletonPoseComputeGlobalChain(*s, *local, *single, 3, 3);
    animator::testing::ExpectNear3Lanes(single->m_X[3].t, full->m_X[3].t, 1e-4f);
    EXPECT_EQ(single->m_X[1], xform{});
    // A stop that is not an ancestor runs to the root.
    SkeletonPose* toRoot = CreateSkeletonPose(*s, allocator);
    // The path is 4, 1, 0, which never meets node 5, so no global entry has to be filled in first.
    SkeletonPoseComputeGlobalChain(*s, *local, *toRoot, 4, 5);
    animator::testing::ExpectNear3Lanes(toRoot->m_X[4].t, full->m_X[4].t, 1e-4f);

    SkeletonPose* localBack = CreateSkeletonPose(*s, allocator);
    SkeletonPoseComputeLocalChain(*s, *full, *localBack, 3, 2);
    animator::testing::ExpectNear3Lanes(localBack->m_X[3].t, local->m_X[3].t, 5e-4f);
    animator::testing::ExpectNear3Lanes(localBack->m_X[2].t, local->m_X[2].t, 5e-4f);
    EXPECT_EQ(localBack->m_X[1], xform{});

    SkeletonPose* rotations = CreateSkeletonPose(*s, allocator);
    // No node has index -1, so this also runs to the root, where q is copied. The translation
    // check below shows that only the rotation was written.
    SkeletonPoseComputeGlobalRotationChain(*s, *local, *rotations, 3, -1);
    animator::testing::ExpectSameRotation(rotations->m_X[3].q, full->m_X[3].q, 1e-5f);
    EXPECT_EQ(rotations->m_X[3].t, float4(0, 0, 0, 0));
    SkeletonPose* localRotations = CreateSkeletonPose(*s, allocator);
    SkeletonPoseComputeLocalRotationChain(*s, *full, *localRotations, 3, 1);
    animator::testing::ExpectSameRotation(localRotations->m_X[1].q, local->m_X[1].q, 1e-5f);
    EXPECT_EQ(localRotations->m_X[0], xform{});
    // Unlike the chain from 3 to 1 before it, this writes all six nodes, the root and side
    // branches included.
    SkeletonPoseComputeLocalRotations(*s, *full, *localRotations);
    for (uint32_t i = 0; i < 6; ++i)
        animator::testing::ExpectSameRotation(localRotations->m_X[i].q, local->m_X[i].q, 1e-5f);
}

TEST(SkeletonOperations, MatrixFormsAgreeWithThePoseForms)
{
    AnimationBlobAllocator allocator;
    Skeleton* s = MakeTree(allocator);
    SkeletonPose* local = CreateSkeletonPose(*s, allocator);
    SkeletonPose* global = CreateSkeletonPose(*s, allocator);
    std::mt19937 rng(14);
    for (uint32_t i = 0; i < 6; ++i)
        local->m_X[i] = RandomLocal(rng);
    SkeletonPoseComputeGlobal(*s, *local, *global);
    SkeletonMatrixArray* localM = CreateSkeletonMatrixArray(*s, allocator);
    SkeletonMatrixArray* globalM = CreateSkeletonMatrixArray(*s, allocator);
    SkeletonMatrixArray* expected = CreateSkeletonMatrixArray(*s, allocator);
    SkeletonPoseToMatrices(*local, *localM);
    SkeletonMatricesComputeGlobal(*s, *localM, *globalM);
    SkeletonPoseToMatrices(*global, *expected);
    for (uint32_t i = 0; i < 6; ++i)
        for (int c = 0; c < 4; ++c)
            animator::testing::ExpectNear3Lanes(globalM->m_Data[i].c[c], expected->m_Data[i].c[c], 5e-4f);

    SkeletonMatrixArray* chain = CreateSkeletonMatrixArray(*s, allocator);
    chain->m_Data[1] = globalM->m_Data[1];
    SkeletonMatricesComputeGlobalChain(*s, *localM, *chain, 3, 2);
    animator::testing::ExpectNear3Lanes(chain->m_Data[3].c[3], globalM->m_Data[3].c[3], 1e-4f);
    SkeletonMatrixArray* localBack = CreateSkeletonMatrixArray(*s, allocator);
    // Visits 3, 2, 1 and 0, so nodes 4 and 5 are left out of the comparison.
    SkeletonMatricesComputeLocalChain(*s, *globalM, *localBack, 3, -1);
    for (int32_t node : {0, 1, 2, 3})
        for (int c = 0; c < 4; ++c)
            animator::testing::ExpectNear3Lanes(localBack->m_Data[node].c[c], localM->m_Data[node].c[c], 5e-4f);

    SkeletonMatrixArray* byIndex = CreateSkeletonMatrixArray(*s, allocator);
    const int32_t indices[2] = {5, 4};
    // Pose node 0 lands in slot 5 and node 1 in slot 4. The translation is copied without
    // arithmetic, hence the zero tolerance.
    SkeletonPoseToMatricesByIndex(*local, *byIndex, 2, indices);
    animator::testing::ExpectNear3Lanes(byIndex->m_Data[5].c[3], local->m_X[0].t, 0.0f);
    animator::testing::ExpectNear3Lanes(byIndex->m_Data[4].c[3], local->m_X[1].t, 0.0f);
}

TEST(SkeletonOperations, InverseMultiplyBySingularParentUsesTheIdentity)
{
    // All three axes are zero, so the determinant is 0 and the child's axes come back unchanged,
    // but the translation is still taken off: (4, 4, 4) - (1, 2, 3) = (3, 2, 1).
    float4x4 parent{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 0}}};
    float4x4 child{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 2, 0}, {4, 4, 4, 0}}};
    const float4x4 r = MatrixInverseMul(parent, child);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(r.c[c], child.c[c]);
    EXPECT_EQ(r.c[3], float4(3, 2, 1, 0));
}
