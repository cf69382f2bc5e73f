#pragma once
// CompressedAnimationCurve: a rotation curve with its key times in
// hundredths (as differences), its values as packed quaternions and its
// slopes at 6 bits. Times come back counted from 0: a curve whose first key
// lies before 0 returns shifted by that amount. Any thread, one curve at a
// time.

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Serialization/PackedBitVector.h"

#include <cstdint>

// A rotation track of a clip: the path of the animated transform and its
// curve, stored as "curve" then "path". The key hash is filled by the legacy
// animation component when it first binds the curve (0: not yet), never
// stored.
struct QuaternionCurve
{
    QueltStr path;
    AnimationCurveQuat curve;
    uint32_t m_CachedKeyHash = 0;

    static const char* GetTypeString() { return "QuaternionCurve"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

class CompressedAnimationCurve
{
public:
    CompressedAnimationCurve() : m_PreInfinity(0), m_PostInfinity(0) {}

    void CompressQuaternionCurve(const QuaternionCurve& curve);
    // False (logged, the curve unchanged) when the vectors disagree: fewer
    // values than times, or slopes that are neither 4 nor 8 per key.
    bool DecompressQuaternionCurve(QuaternionCurve& curve) const;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }

    QueltStr m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
};
