#pragma once
// Scale classification of a transform (own or whole chain) and the change
// mask bits carried by kTransformChanged. Plain values, any thread.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cmath>
#include <cstdint>

typedef uint8_t TransformType;
enum : TransformType
{
    kTransformTypeUnscaled = 0,
    kTransformTypeUniformScale = 1,
    kTransformTypeNonUniformScale = 2,
    kTransformTypeNegativeScaleBit = 4,
};

// Bits of the change mask; callers may add their own, they travel unchanged.
enum TransformChangeMask : int
{
    kPositionChanged = 0x01,
    kRotationChanged = 0x02,
    kScaleChanged = 0x08,
    kAnimatedChange = 0x10,
    kParentChanged = 0x20,
    kLoadOrLayoutChange = 0x40,
    kSiblingOrderChanged = 0x80,
    kChangedByAncestor = 0x100,

    kPositionAndRotationChanged = kPositionChanged | kRotationChanged,
    kAllPoseChanged = kPositionChanged | kRotationChanged | kScaleChanged,
};

inline bool ScaleComponentsEqual(float a, float b)
{
    return std::fabs(a - b) <= 0.0001f;
}

// Type of one transform's own scale: 0, 1, 2 or 6.
inline TransformType ComputeLocalTransformType(const Vector3f& s)
{
    if (ScaleComponentsEqual(s.x, s.y) && ScaleComponentsEqual(s.y, s.z))
    {
        if (ScaleComponentsEqual(s.x, 1.0f))
            return kTransformTypeUnscaled;
        return s.x < 0.0f ? TransformType(kTransformTypeNonUniformScale | kTransformTypeNegativeScaleBit)
                          : TransformType(kTransformTypeUniformScale);
    }
    return (s.x * s.y * s.z < 0.0f) ? TransformType(kTransformTypeNonUniformScale | kTransformTypeNegativeScaleBit)
                                    : TransformType(kTransformTypeNonUniformScale);
}

// Folds one more local type into an accumulated chain type: bits are ORed,
// the mirror bit is a parity.
inline TransformType CombineTransformType(TransformType accumulated, TransformType local)
{
    const TransformType mirror = TransformType((accumulated ^ local) & kTransformTypeNegativeScaleBit);
    return TransformType(((accumulated | local) & ~kTransformTypeNegativeScaleBit) | mirror);
}

// Uniform scale loses its meaning once any axis differs.
inline TransformType NormalizeChainTransformType(TransformType t)
{
    if (t & kTransformTypeNonUniformScale)
        t = TransformType(t & ~kTransformTypeUniformScale);
    return t;
}

// A quaternion too short to carry a direction becomes the identity.
inline Quaternionf NormalizeQuaternionSafe(const Quaternionf& q)
{
    const float mag = Magnitude(q);
    if (mag < 0.00001f)
        return Quaternionf::identity();
    return q / mag;
}
