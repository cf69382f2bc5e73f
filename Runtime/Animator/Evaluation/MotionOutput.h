#pragma once
// The root motion record of one evaluated node (MotionOutput), the clip
// input that maps a playable's time onto a clip, and what is done with
// them: clip time, sampling of the motion, root and goal curve slots, the
// human pose of sampled values, reset, clear, copy and the blends of
// several records, and the generic root motion of a clip. Plain records of
// the evaluating thread; nothing here allocates or reports.

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Animator/Human/HumanPose.h"

#include <cstdint>
#include <initializer_list>

namespace animator
{

struct ClipMemory;

struct MotionOutput
{
    float deltaTime = 0.0f;
    float4 velocity{0.0f, 0.0f, 0.0f, 0.0f};
    float4 angularVelocity{0.0f, 0.0f, 0.0f, 0.0f};
    xform previousMotionX;
    xform motionX;
    xform motionStartX;
    xform motionStopX;
    xform previousRootX;
    xform leftFootX;
    xform rightFootX;
    xform targetX;
    float gravityWeight = 0.0f;
    float horizontalPivotWeight = 0.0f;
    float footSpeeds[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    static void SetVelocities(MotionOutput& output, const xform& delta);
    static float4 DeltaPosition(const MotionOutput& output);
    static float4 DeltaRotation(const MotionOutput& output);
    static xform DeltaX(const MotionOutput& output);
    static void SetVelocityFromDelta(MotionOutput& output, const xform& delta);
};
static_assert(alignof(MotionOutput) == 16);

struct ClipInput
{
    float m_NormalizedTime = 0.0f;
    float m_PreviousNormalizedTime = 0.0f;
    // 0 motion, 1 body root, 2..5 goals 0..3.
    int32_t m_TargetIndex = 0;
    float m_TargetNormalizedTime = 1.0f;
    float m_Speed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
};

// Curve slots of the generic curve table used here.
inline constexpr int32_t kMotionSlot = 0;
inline constexpr int32_t kRootSlot = 7;
inline constexpr int32_t kGoalSlot = 14;
inline constexpr int32_t kBodyMuscleSlot = 42;
inline constexpr int32_t kLeftHandSlot = 94;
inline constexpr int32_t kRightHandSlot = 114;
inline constexpr int32_t kTDoFSlot = 134;

void ResetMotionOutput(MotionOutput& output);
void ClearMotionOutputAccumulator(MotionOutput& output);
void CopyMotionOutput(MotionOutput& destination, const MotionOutput& source, bool rootMotion, bool human,
                      const HumanPoseMask& mask);

// The sample time for normalized time n; fraction gets the cycle fraction,
// integerPart the whole cycles (toward zero).
float ComputeClipTime(float n, float startTime, float stopTime, float cycleOffset, bool loop, float speed,
                      float& fraction, float& integerPart, bool negative);

bool HasRootCurves(const ClipMuscleConstant& constant);

// The loop pose settings of a clip without motion curves applied to its
// motion ends and samples: the level and orientation offsets (relative to
// start where the clip keeps its original position or orientation) move
// start and others alike, then each of others takes start's loop-blended
// axes.
void ApplyClipLoopPose(const ClipMuscleConstant& constant, xform& start, std::initializer_list<xform*> others);

// More loop ends than this between two evaluations are counted as this
// many: a looped delta composes the cycle once per loop end.
inline constexpr float kClipMaxLoopCount = 65536.0f;

// The motion from prev to cur over one step of a clip: across the loop ends
// crossed between the whole cycles previousCycles and cycles when the clip
// loops (start and stop are the clip's motion ends). With flatten the
// rotation keeps only its yaw and the loop-blended axes of the step are
// dropped.
xform ClipMotionDelta(const ClipMuscleConstant& constant, const ClipInput& input, float previousCycles, float cycles,
                      const xform& prev, const xform& cur, xform start, xform stop, bool flatten);

xform SampleMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float time);
xform SampleRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float time);
xform SampleGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, float time, int32_t goal);
xform MotionStartX(const ClipMuscleConstant& constant);
xform MotionStopX(const ClipMuscleConstant& constant);
xform RootStartX(const ClipMuscleConstant& constant);
xform RootStopX(const ClipMuscleConstant& constant);

void SamplePreviousMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output,
                          ClipMemory& memory);

// The pose of an avatar's root-motion node for a motion pose placed on the
// avatar's root node, at a clip time.
typedef xform (*MotionNodePose)(const xform& motion, float time, void* user);

// With toNode the motion ends, the previous and the current motion are those
// of the root-motion node (a clip that moves neither its motion nor its root
// then moves by the node's own curves). The record's cycle start and stop
// poses are the node's too only with nodeCyclePoses; the step is always
// taken between the node's poses.
void EvaluateGenericRootMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output,
                               ClipMemory& memory, MotionNodePose toNode = nullptr, void* user = nullptr,
                               bool nodeCyclePoses = true);

void MotionOutputBlendAdd(MotionOutput& sum, const MotionOutput& input, float weight, bool rootMotion, bool human,
                          const HumanPoseMask& mask);
void MotionOutputBlendEnd(MotionOutput& sum, bool rootMotion, bool human, const HumanPoseMask& mask, float weightSum);
void MotionOutputLerp(MotionOutput& result, const MotionOutput& input, float weight, bool rootMotion, bool human,
                      const HumanPoseMask& mask);
} // namespace animator
