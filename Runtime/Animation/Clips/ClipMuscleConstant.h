#pragma once
// The compiled form of an animation clip that the animator samples: the
// curves in a streamed, a dense and a constant store with the table of what
// they drive (Clip), and around it the muscle clip constant (delta pose,
// start transforms, timing, loop settings, the 155 human curve slots and
// per-curve start/stop values). Relocatable blocks in the owning clip's blob
// allocator; counted arrays are a count and an OffsetPtr. Built or read by
// one thread, read-only afterwards.

#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/GenericCurveTable.h"
#include "Runtime/Animator/Human/HumanPose.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"
#include "Runtime/Serialization/Transfer/StaticArray.h"

#include <cstddef>
#include <cstdint>

class AnimationAllocator;

namespace animator
{

struct ClipBindings;
struct ValueArray;
struct ValueArrayMask;

// One value the clip's curves drive: its identifier, the hash of its type
// name, the value type code and its index in the typed value arrays.
struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_TypeID = 0;
    uint32_t m_Type = 10;
    uint32_t m_Index = 0;

    static const char* GetTypeString() { return "ValueConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ValueArrayConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    // The first value whose m_ID is id; -1 for none (or a null constant).
    // Defined with the value array operations (animator evaluation).
    static int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Frames of 32-bit words: time, key count k, then k keys of (curve index,
// c0, c1, c2, c3); the value from the frame's time T on is
// ((c0 u + c1) u + c2) u + c3 with u = t - T.
struct StreamedClip
{
    uint32_t dataSize = 0;
    OffsetPtr<uint32_t> data;
    uint32_t curveCount = 0;

    static const char* GetTypeString() { return "StreamedClip"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// m_FrameCount rows of m_CurveCount samples, m_SampleRate rows a second from
// m_BeginTime on.
struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    uint32_t m_SampleArraySize = 0;
    OffsetPtr<float> m_SampleArray;

    static const char* GetTypeString() { return "DenseClip"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ConstantClip
{
    uint32_t dataSize = 0;
    OffsetPtr<float> data;

    static const char* GetTypeString() { return "ConstantClip"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Curves are numbered streamed first, then dense, then constant. A stream
// always holds the value table (empty when m_Binding is null in memory).
struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeString() { return "Clip"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;

    static const char* GetTypeString() { return "ValueDelta"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ClipMuscleConstant
{
    ClipMuscleConstant();

    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float4 m_AverageSpeed{0.0f, 0.0f, 0.0f, 0.0f};
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    // Per human curve slot, the clip curve that animates it; -1 for none.
    StaticArray<int32_t, kGenericCurveCount> m_IndexArray;
    uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    uint32_t m_ValueArrayReferencePoseCount = 0;
    OffsetPtr<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
    // The clip's root motion keeps gravity weight 1 without a gravity curve.
    // Not stored (the stored form has no place for it): false for every clip
    // read from a file; a constant built in memory may set it.
    bool m_GravityWeightOne = false;
    // The two extra-pose flags: with both, the generic root motion's cycle
    // start and stop poses are also taken on the root-motion node. Not
    // stored either.
    bool m_ExtraStartPose = false;
    bool m_ExtraStopPose = false;

    // Defined with the animator's evaluation. The human pose from sampled
    // values (valueCount floats in curve order; a slot past them, or
    // unbound, reads 0, or 1 for Q.w), or from the per-curve start values.
    static void GetHumanPose(const ClipMuscleConstant& clip, const float* values, uint32_t valueCount, HumanPose& pose);
    static void GetHumanPoseFromStartValues(const ClipMuscleConstant& clip, HumanPose& pose);
    // The start, stop and reference values of the bound values under mask.
    static void GetDeltaValues(const ClipMuscleConstant& clip, const ClipBindings& bindings, const ValueArrayMask& mask,
                               ValueArray& start, ValueArray& stop, ValueArray& reference);

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

static_assert(sizeof(ValueConstant) == 16 && alignof(ValueConstant) == 4);
static_assert(sizeof(ValueArrayConstant) == 16 && offsetof(ValueArrayConstant, m_ValueArray) == 8);
static_assert(sizeof(StreamedClip) == 24 && offsetof(StreamedClip, data) == 8 &&
              offsetof(StreamedClip, curveCount) == 16);
static_assert(sizeof(DenseClip) == 32 && offsetof(DenseClip, m_SampleArray) == 24);
static_assert(sizeof(ConstantClip) == 16 && offsetof(ConstantClip, data) == 8);
static_assert(sizeof(Clip) == 80 && offsetof(Clip, m_DenseClip) == 24 && offsetof(Clip, m_ConstantClip) == 56 &&
              offsetof(Clip, m_Binding) == 72);
static_assert(sizeof(ValueDelta) == 8);
static_assert(alignof(ClipMuscleConstant) == 16);

// The curves of the clip: streamed + dense + constant; 0 without a Clip.
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
// Whether one of the motion slots (0 to 6) names a curve.
bool HasMotionCurves(const ClipMuscleConstant& constant);
// Why a constant read from a file can not be sampled (empty when it can):
// every count against the storage it has, the streamed frames against the
// word count and the curve count, the human curve slots and per-curve arrays
// against the clip's curves.
QueltStr ValidateClipMuscleConstant(const ClipMuscleConstant& constant);

// Old stored root-motion names of float curves on the Animator (class 95):
// "MotionT.x" .. "MotionQ.w" become "RootT.x" .. "RootQ.w"; null when the
// attribute is not one of them.
const char* RenamedRootCurveAttribute(const char* attribute);
} // namespace animator
