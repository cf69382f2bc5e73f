/*
 * Converts poses and matrix arrays between parent-relative (local) and root-relative (global)
 * form, and allocates, copies and maps them by skeleton. The whole-pose loops rely on every parent
 * having a smaller index than its children: global forms run up the indexes, local forms run down.
 * The chain forms climb the parent links from one node instead and leave the entries off that path
 * alone. The matrix forms take the same steps with MatrixMul and MatrixInverseMul in place of the
 * xform products.
 */
#include "Runtime/Animator/SkeletonOperations.h"

#include "Runtime/Serialization/Transfer/AnimationAllocator.h"
#include "Runtime/Animator/BlockTransfer.h"

#include <algorithm>

namespace animator
{
namespace
{
int32_t Parent(const Skeleton& s, int32_t node)
{
    return s.m_Node[node].m_ParentId;
}
float4 MatMulVec3(const float4x4& m, const float4& v)
{
    return m.c[0] * v.x + m.c[1] * v.y + m.c[2] * v.z;
}
float4 Lanes3(const float4& v)
{
    return {v.x, v.y, v.z, 0.0f};
}
} // namespace

int32_t FindNodeIndex(const Skeleton& skeleton, uint32_t id)
{
    return FindSkeletonNode(skeleton, id);
}

void BuildSkeletonIndexMap(int32_t* map, const Skeleton& a, const Skeleton& b)
{
    for (uint32_t i = 0; i < a.m_Count; ++i)
        map[i] = FindNodeIndex(b, a.m_ID[i]);
}

void BuildReverseIndexMap(int32_t* map, const int32_t* indices, uint32_t indexCount, uint32_t mapCount)
{
    std::fill(map, map + mapCount, -1);
    // Each index other than -1 must lie from 0 to mapCount - 1. When one occurs twice the later
    // position wins: indices {1, 1} with mapCount 2 give {-1, 1}.
    for (uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] != -1)
            map[indices[i]] = int32_t(i);
}

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, AnimationAllocator& allocator)
{
    return CreateSkeletonPose(skeleton.m_Count, allocator);
}

SkeletonMatrixArray* CreateSkeletonMatrixArray(const Skeleton& skeleton, AnimationAllocator& allocator)
{
    SkeletonMatrixArray* matrices = NewBlobBlock<SkeletonMatrixArray>(&allocator);
    if (matrices == nullptr)
        return nullptr;
    OffsetPtrArrayRef<float4x4, uint32_t> data(matrices->m_Data, matrices->m_Count, &allocator);
    data.Resize(skeleton.m_Count);
    if (data.Failed())
    {
        // The record already exists when its array fails, so it goes back before null is returned.
        allocator.Deallocate(matrices);
        return nullptr;
    }
    // Starts from identity matrices. The translation's last lane is 0, not 1, because MatrixMul
    // adds the parent's translation itself.
    for (uint32_t i = 0; i < matrices->m_Count; ++i)
        matrices->m_Data[i] = float4x4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};
    return matrices;
}

void DestroyOffsetArrayBlob(SkeletonPose* pose, AnimationAllocator& allocator)
{
    if (pose == nullptr)
        return;
    if (pose->m_X.Get() != nullptr)
        allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}

void DestroyOffsetArrayBlob(SkeletonMatrixArray* matrices, AnimationAllocator& allocator)
{
    if (matrices == nullptr)
        return;
    if (matrices->m_Data.Get() != nullptr)
        allocator.Deallocate(matrices->m_Data.Get());
    allocator.Deallocate(matrices);
}

// Copies the elements, not the OffsetPtr members, so the destination keeps its own arrays. Its
// counts become the source's even where it has room for more.
void CopySkeleton(const Skeleton& source, Skeleton& destination)
{
    destination.m_Count = source.m_Count;
    std::copy_n(source.m_Node.Get(), source.m_Count, destination.m_Node.Get());
    std::copy_n(source.m_ID.Get(), source.m_Count, destination.m_ID.Get());
    destination.m_AxesCount = source.m_AxesCount;
    std::copy_n(source.m_AxesArray.Get(), source.m_AxesCount, destination.m_AxesArray.Get());
}

void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    std::copy_n(source.m_X.Get(), std::min(source.m_Count, destination.m_Count), destination.m_X.Get());
}

// indices names the destination node for each source node in order. Every entry must be a real
// node, so a map from BuildSkeletonIndexMap fits only when each node was found.
void SkeletonPoseCopyByIndex(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                             const int32_t* indices)
{
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[indices[i]] = source.m_X[i];
}

void SkeletonPoseCopyByID(const Skeleton& a, const SkeletonPose& poseA, const Skeleton& b, SkeletonPose& poseB)
{
    for (uint32_t i = 0; i < a.m_Count; ++i)
    {
        const int32_t j = FindNodeIndex(b, a.m_ID[i]);
        // Nodes of b without a match keep their transform. If a repeats an identifier, its last
        // such node wins.
        if (j != -1)
            poseB.m_X[j] = poseA.m_X[i];
    }
}

void SkeletonPoseComputeGlobal(const Skeleton& s, const SkeletonPose& local, SkeletonPose& global)
{
    global.m_X[0] = local.m_X[0];
    // Going up the indexes, the parent's global entry is final before a child multiplies by it.
    // The local entry is read before the global one is written, so one pose can be both arguments.
    for (uint32_t i = 1; i < s.m_Count; ++i)
        global.m_X[i] = XFormMul(global.m_X[Parent(s, int32_t(i))], local.m_X[i]);
}

void SkeletonPoseComputeLocal(const Skeleton& s, const SkeletonPose& global, SkeletonPose& local)
{
    // Going down the indexes, a parent still holds its global transform when its children are
    // converted, even if both arguments are the same pose.
    for (uint32_t i = s.m_Count - 1; i >= 1; --i)
        local.m_X[i] = XFormInvMul(global.m_X[Parent(s, int32_t(i))], global.m_X[i]);
    local.m_X[0] = global.m_X[0];
}

// Recomputes the global transforms from stop down to node: the recursion climbs first and
// multiplies on the way back. At stop the parent's stored global is taken as it is, so it must be
// up to date. In a chain 0, 1, 2, 3 with node 3 and stop 2, node 1 is read and 2 and 3 are
// written. A stop that is not on the path, such as -1, takes the climb to the root.
void SkeletonPoseComputeGlobalChain(const Skeleton& s, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                                    int32_t stop)
{
    const int32_t parent = Parent(s, node);
    if (parent == -1)
    {
        global.m_X[node] = local.m_X[node];
        return;
    }
    if (node != stop)
        SkeletonPoseComputeGlobalChain(s, local, global, parent, stop);
    global.m_X[node] = XFormMul(global.m_X[parent], local.m_X[node]);
}

// A loop is enough here, since each step reads only global entries. The child is converted before
// its parent, so this too works in place.
void SkeletonPoseComputeLocalChain(const Skeleton& s, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                                   int32_t stop)
{
    for (;;)
    {
        const int32_t parent = Parent(s, node);
        if (parent == -1)
        {
            local.m_X[node] = global.m_X[node];
            return;
        }
        local.m_X[node] = XFormInvMul(global.m_X[parent], global.m_X[node]);
        if (node == stop)
            return;
        node = parent;
    }
}

void SkeletonPoseComputeGlobalRotationChain(const Skeleton& s, const SkeletonPose& local, SkeletonPose& global,
                                            int32_t node, int32_t stop)
{
    const int32_t parent = Parent(s, node);
    if (parent == -1)
    {
        global.m_X[node].q = local.m_X[node].q;
        return;
    }
    if (node != stop)
        SkeletonPoseComputeGlobalRotationChain(s, local, global, parent, stop);
    // Normalising after each product keeps rounding errors from building up along the chain.
    global.m_X[node].q = NormalizeQuaternionFast(QuatMul(global.m_X[parent].q, local.m_X[node].q));
}

void SkeletonPoseComputeLocalRotationChain(const Skeleton& s, const SkeletonPose& global, SkeletonPose& local,
                                           int32_t node, int32_t stop)
{
    for (;;)
    {
        const int32_t parent = Parent(s, node);
        if (parent == -1)
        {
            local.m_X[node].q = global.m_X[node].q;
            return;
        }
        // The conjugate is the inverse of a unit quaternion, so this takes off the parent's
        // rotation; the rotations in global must have unit length.
        local.m_X[node].q = NormalizeQuaternionFast(QuatMul(QuatConj(global.m_X[parent].q), global.m_X[node].q));
        if (node == stop)
            return;
        node = parent;
    }
}

void SkeletonPoseComputeLocalRotations(const Skeleton& s, const SkeletonPose& global, SkeletonPose& local)
{
    for (uint32_t i = s.m_Count - 1; i >= 1; --i)
        local.m_X[i].q =
            NormalizeQuaternionFast(QuatMul(QuatConj(global.m_X[Parent(s, int32_t(i))].q), global.m_X[i].q));
    local.m_X[0].q = global.m_X[0].q;
}

float4x4 XFormToMatrix(const xform& x)
{
    const float qx = x.q.x, qy = x.q.y, qz = x.q.z, qw = x.q.w;
    float4x4 m;
    // Each column is a rotated axis times its scale, for a q of unit length. A quarter turn about
    // z, q = (0, 0, 0.7071, 0.7071), with s.x = 2 gives c[0] = (1 - 1, 2 * 0.5, 0) * 2 = (0, 2,
    // 0).
    m.c[0] =
        float4{1.0f - 2.0f * (qy * qy + qz * qz), 2.0f * (qx * qy + qz * qw), 2.0f * (qx * qz - qy * qw), 0.0f} * x.s.x;
    m.c[1] =
        float4{2.0f * (qx * qy - qz * qw), 1.0f - 2.0f * (qx * qx + qz * qz), 2.0f * (qy * qz + qx * qw), 0.0f} * x.s.y;
    m.c[2] =
        float4{2.0f * (qx * qz + qy * qw), 2.0f * (qy * qz - qx * qw), 1.0f - 2.0f * (qx * qx + qy * qy), 0.0f} * x.s.z;
    m.c[3] = x.t;
    return m;
}

float4x4 MatrixMul(const float4x4& p, const float4x4& k)
{
    float4x4 m;
    for (int i = 0; i < 3; ++i)
        m.c[i] = MatMulVec3(p, k.c[i]);
    // The bottom row is taken as 0, 0, 0, 1, so only the fourth column receives the parent's
    // translation.
    m.c[3] = MatMulVec3(p, k.c[3]) + p.c[3];
    return m;
}

float4x4 MatrixInverseMul(const float4x4& p, const float4x4& k)
{
    const float4 c0 = Lanes3(p.c[0]), c1 = Lanes3(p.c[1]), c2 = Lanes3(p.c[2]);
    const float4 r0 = Cross3(c1, c2), r1 = Cross3(c2, c0), r2 = Cross3(c0, c1);
    const float det = Dot3(c0, r0);
    // Rows of the inverse are the cross products over the determinant.
    float4 rows[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    // Dividing by a tiny determinant would blow up rounding errors, so the rows then stay the
    // identity. A uniform scale of 0.005 has determinant 1.25e-7 and falls here; so does a NaN,
    // which fails the comparison.
    if (std::fabs(det) >= 1e-6f)
    {
        const float inv = 1.0f / det;
        rows[0] = r0 * inv;
        rows[1] = r1 * inv;
        rows[2] = r2 * inv;
    }
    const auto apply = [&](const float4& v) {
        return float4{Dot3(rows[0], v), Dot3(rows[1], v), Dot3(rows[2], v), 0.0f};
    };
    float4x4 m;
    for (int i = 0; i < 3; ++i)
        m.c[i] = apply(k.c[i]);
    // The parent's translation comes off before its rotation and scale, the reverse of MatrixMul.
    // This happens even when the rows are the identity.
    m.c[3] = apply(k.c[3] - p.c[3]);
    return m;
}

void SkeletonPoseToMatrices(const SkeletonPose& pose, SkeletonMatrixArray& matrices)
{
    const uint32_t n = std::min(pose.m_Count, matrices.m_Count);
    for (uint32_t i = 0; i < n; ++i)
        matrices.m_Data[i] = XFormToMatrix(pose.m_X[i]);
}

void SkeletonPoseToMatricesByIndex(const SkeletonPose& pose, SkeletonMatrixArray& matrices, uint32_t count,
                                   const int32_t* indices)
{
    for (uint32_t i = 0; i < count; ++i)
        matrices.m_Data[indices[i]] = XFormToMatrix(pose.m_X[i]);
}

void SkeletonMatricesComputeGlobal(const Skeleton& s, const SkeletonMatrixArray& local, SkeletonMatrixArray& global)
{
    global.m_Data[0] = local.m_Data[0];
    for (uint32_t i = 1; i < s.m_Count; ++i)
        global.m_Data[i] = MatrixMul(global.m_Data[Parent(s, int32_t(i))], local.m_Data[i]);
}

void SkeletonMatricesComputeGlobalChain(const Skeleton& s, const SkeletonMatrixArray& local,
                                        SkeletonMatrixArray& global, int32_t node, int32_t stop)
{
    const int32_t parent = Parent(s, node);
    if (parent == -1)
    {
        global.m_Data[node] = local.m_Data[node];
        return;
    }
    if (node != stop)
        SkeletonMatricesComputeGlobalChain(s, local, global, parent, stop);
    global.m_Data[node] = MatrixMul(global.m_Data[parent], local.m_Data[node]);
}

// Same walk as SkeletonPoseComputeLocalChain. A parent that cannot be inverted does not end the
// climb; only its translation is taken off.
void SkeletonMatricesComputeLocalChain(const Skeleton& s, const SkeletonMatrixArray& global, SkeletonMatrixArray& local,
                                       int32_t node, int32_t stop)
{
    for (;;)
    {
        const int32_t parent = Parent(s, node);
        if (parent == -1)
        {
            local.m_Data[node] = global.m_Data[node];
            return;
        }
        local.m_Data[node] = MatrixInverseMul(global.m_Data[parent], global.m_Data[node]);
        if (node == stop)
            return;
        node = parent;
    }
}
} // namespace animator
