#pragma once
// Operations on skeletons and their poses: node lookup and index maps,
// creation, copy and release, and local <-> global conversion of whole
// poses, chains, rotations and matrices. Plain arithmetic; callers pass
// valid indexes. Any thread, one pose at a time.

#include "Runtime/Animator/Math/XFormMath.h"
#include "Runtime/Animator/Skeleton.h"

namespace animator
{

// Four columns: 0 to 2 the rotated and scaled axes, 3 the translation.
struct alignas(16) float4x4
{
    float4 c[4];
};
static_assert(sizeof(float4x4) == 64);

struct SkeletonMatrixArray
{
    uint32_t m_Count = 0;
    OffsetPtr<float4x4> m_Data;
};

// The index of the first node whose identifier is id; -1 when none.
int32_t FindNodeIndex(const Skeleton& skeleton, uint32_t id);
// map[i] = the first node of b with a's node i's identifier, else -1.
void BuildSkeletonIndexMap(int32_t* map, const Skeleton& a, const Skeleton& b);
// map filled with -1, then map[indices[i]] = i for every index not -1.
void BuildReverseIndexMap(int32_t* map, const int32_t* indices, uint32_t indexCount, uint32_t mapCount);

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, AnimationAllocator& allocator);
SkeletonMatrixArray* CreateSkeletonMatrixArray(const Skeleton& skeleton, AnimationAllocator& allocator);
// Frees the record's array, then the record; null is ignored.
void DestroyOffsetArrayBlob(SkeletonPose* pose, AnimationAllocator& allocator);
void DestroyOffsetArrayBlob(SkeletonMatrixArray* matrices, AnimationAllocator& allocator);

// The destination has room for the source's nodes and axes.
void CopySkeleton(const Skeleton& source, Skeleton& destination);
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination);
void SkeletonPoseCopyByIndex(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                             const int32_t* indices);
void SkeletonPoseCopyByID(const Skeleton& a, const SkeletonPose& poseA, const Skeleton& b, SkeletonPose& poseB);

void SkeletonPoseComputeGlobal(const Skeleton& s, const SkeletonPose& local, SkeletonPose& global);
void SkeletonPoseComputeLocal(const Skeleton& s, const SkeletonPose& global, SkeletonPose& local);
void SkeletonPoseComputeGlobalChain(const Skeleton& s, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                                    int32_t stop);
void SkeletonPoseComputeLocalChain(const Skeleton& s, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                                   int32_t stop);
void SkeletonPoseComputeGlobalRotationChain(const Skeleton& s, const SkeletonPose& local, SkeletonPose& global,
                                            int32_t node, int32_t stop);
void SkeletonPoseComputeLocalRotationChain(const Skeleton& s, const SkeletonPose& global, SkeletonPose& local,
                                           int32_t node, int32_t stop);
void SkeletonPoseComputeLocalRotations(const Skeleton& s, const SkeletonPose& global, SkeletonPose& local);

float4x4 XFormToMatrix(const xform& x);
float4x4 MatrixMul(const float4x4& parent, const float4x4& child);
// parent⁻¹ · child; a parent with a (near) singular 3 × 3 part counts as the identity.
float4x4 MatrixInverseMul(const float4x4& parent, const float4x4& child);

void SkeletonPoseToMatrices(const SkeletonPose& pose, SkeletonMatrixArray& matrices);
void SkeletonPoseToMatricesByIndex(const SkeletonPose& pose, SkeletonMatrixArray& matrices, uint32_t count,
                                   const int32_t* indices);
void SkeletonMatricesComputeGlobal(const Skeleton& s, const SkeletonMatrixArray& local, SkeletonMatrixArray& global);
void SkeletonMatricesComputeGlobalChain(const Skeleton& s, const SkeletonMatrixArray& local,
                                        SkeletonMatrixArray& global, int32_t node, int32_t stop);
void SkeletonMatricesComputeLocalChain(const Skeleton& s, const SkeletonMatrixArray& global, SkeletonMatrixArray& local,
                                       int32_t node, int32_t stop);
} // namespace animator
