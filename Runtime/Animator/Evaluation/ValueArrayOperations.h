#pragma once
// Run-time operations on value arrays: lookup by identifier, creation and
// release of value arrays, masks and weights from a constant, plain, masked
// and mapped copies, mask operations, and the blends that mix the value
// arrays of several sources (accumulate, finish, layer, subtract, weighted
// difference). Records come from and go back to the caller's
// AnimationAllocator; the evaluating thread owns them. Arrays of one call
// share one constant; loops run over the counts the operation names.

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Animator/EvaluationMemory.h"

#include <cstdint>

class AnimationAllocator;

namespace animator
{

enum ValueType : uint32_t
{
    kFloatType = 1,
    kIntType = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    kTriggerType = 9,
    kLastType = 10,
};

// The same six-slot record as ValueArray: one byte per value for a mask,
// one float per value for weights; the bool slot stays empty.
struct ValueArrayMask
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<uint8_t> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<uint8_t> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<uint8_t> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<uint8_t> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<uint8_t> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<uint8_t> m_ScaleValues;
};

struct ValueArrayWeight
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<float> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<float> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<float> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float> m_ScaleValues;
};
static_assert(sizeof(ValueArrayMask) == 96 && sizeof(ValueArrayWeight) == 96);

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, AnimationAllocator& allocator);
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& source, uint32_t count,
                                            AnimationAllocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, AnimationAllocator& allocator);

// A value array, mask or weight record is one block (the record, then its
// typed arrays), freed by its destroy function.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, AnimationAllocator& allocator);
void DestroyValueArray(ValueArray* values, AnimationAllocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, AnimationAllocator& allocator);
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, AnimationAllocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, AnimationAllocator& allocator);
void DestroyValueArrayMask(ValueArrayWeight* weight, AnimationAllocator& allocator);

void SetValueArrayMask(ValueArrayMask& mask, bool flag);
inline void ClearValueArrayMask(ValueArrayMask& mask)
{
    SetValueArrayMask(mask, false);
}
void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void InvertValueArrayMask(ValueArrayMask& mask);
void SetValueArrayWeight(ValueArrayWeight& weight, float value);

void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
// Bool values (which masks do not hold) are copied when copyBools is set.
void ValueArrayMaskedCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask,
                          bool copyBools = false);
// map has one entry per source value (-1 for none); an entry naming a value
// past the destination, or an index past a typed array, is skipped.
void CopyValuesBySourceMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                           const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
// map has one entry per destination value naming its source value.
void CopyValuesByDestinationMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                                const ValueArrayConstant& destinationConstant, ValueArray& destination,
                                const int32_t* map);
// Whether every m_Index of a stored type lies below the count of its type
// in arrays made from the constant (tables read from files may not).
bool ValueArrayConstantIndicesFit(const ValueArrayConstant& constant);

// q, or -q when the sign bit of p.q is set.
float4 QuaternionAlignedTo(const float4& p, const float4& q);

void ValueArrayAccumulate(ValueArray& accumulator, ValueArrayWeight& sums, ValueArrayMask& started,
                          const ValueArray& input, const ValueArrayMask& inputMask, float weight);
void ValueArrayFinishBlend(ValueArray& accumulator, const ValueArrayMask& mask, const ValueArrayWeight& sums,
                           const ValueArray* defaults);
void ValueArrayBlendLayer(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& layerMask,
                          float weight, bool additive, ValueArray& output, ValueArrayMask& untouched);
void ValueArraySubtract(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
void ValueArrayAddWeightedDifference(const ValueArray& a, const ValueArray& b, ValueArray& output, float weight,
                                     const ValueArrayMask& mask);
} // namespace animator
