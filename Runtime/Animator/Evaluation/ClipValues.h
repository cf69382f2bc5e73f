#pragma once
// Moving a clip's samples into a value array (with Euler-curve conversion
// and the object-reference table), the clip's start, stop and reference
// values in value-array form, and transforms between skeleton poses and
// value arrays. Pure copies of the evaluating thread; bindings are checked
// once when they are built (DropOutOfRangeClipBindings), not per sample.

#include "Runtime/Animator/EvaluationMemory.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/Skeleton.h"

#include <cstdint>

namespace animator
{

// Per value of the output layout, the first clip curve that drives it (-1
// for none). Each array has the output value array's count of its kind.
struct ClipBindings
{
    int16_t* m_PositionIndex = nullptr;
    int16_t* m_QuaternionIndex = nullptr;
    int16_t* m_EulerIndex = nullptr;
    int16_t* m_RotationOrder = nullptr;
    int16_t* m_ScaleIndex = nullptr;
    int16_t* m_FloatIndex = nullptr;
    int16_t* m_IntIndex = nullptr;
    // 32-bit values read at trunc(sample) x stride bytes.
    const uint8_t* m_PPtrTable = nullptr;
};

// Sets every binding that reaches past the clip's curveCount curves (or a
// rotation order outside 0..5) to -1 / 0; reports one error naming how many
// were dropped. Returns that count.
uint32_t DropOutOfRangeClipBindings(ClipBindings& bindings, const ValueArray& layout, uint32_t curveCount,
                                    int instanceID = 0);

// pptrCount: the entries of the object-reference table; an int sample that
// names no entry keeps the default.
void ClipValuesToValueArray(const ValueArray& defaults, const float* samples, const ClipBindings& bindings,
                            int32_t pptrStride, uint32_t pptrCount, ValueArray& output, ValueArrayMask& mask,
                            bool defaultMask);

// Three int32 per node: position, quaternion and scale value index, -1 for none.
void SkeletonPoseToValues(const SkeletonPose& pose, const int32_t* valueIndices, ValueArray& values);
void ValuesToSkeletonPoseChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                               const int32_t* valueIndices, const int32_t* nodeMap, SkeletonPose& pose, int32_t node,
                               int32_t stopNode);
void SkeletonPoseChainToValues(const Skeleton& skeleton, const SkeletonPose& pose, const int32_t* valueIndices,
                               const int32_t* nodeMap, ValueArray& values, int32_t node, int32_t stopNode);
} // namespace animator
