/*
 * Plays one animation clip as a node of the animator's playable graph. SetClip chooses the clip,
 * AllocateBindings finds its curve maps in the controller's binding set and creates the sampling
 * buffers, and PrepareFrame or SetTime moves the local time. Evaluate then samples the curves at
 * that time into the output's values and mask and works out the root motion, while
 * CollectAnimationEvents reports the time window just played. Motion and events both depend on the
 * pair of previous and current local time in m_Data. Without allocated bindings Evaluate still
 * leaves a defined output, made of defaults or the held pose.
 */
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"

#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animator/Evaluation/ClipSampling.h"
#include "Runtime/Animator/Evaluation/ClipValues.h"
#include "Runtime/Animator/Evaluation/HumanRootMotion.h"
#include "Runtime/Animator/Evaluation/MotionOutput.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/Math/XFormMath.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/Human/HumanPose.h"
#include "Runtime/Core/Utilities/CRC32.h"

#include <algorithm>

using namespace animator;

namespace
{
// Events exactly at the ends of a clip fire on the frame its state starts.
constexpr float kClipEventEdge = 0.000001f;

} // namespace

// Gathers the index maps of one clip into the form the samplers take. The maps are pointed to, not
// copied, so the result is good only as long as the entry's data.
ClipBindings animator::MakeClipBindings(const ClipBindingEntry& entry)
{
    ClipBindings b;
    b.m_PositionIndex = entry.positions;
    b.m_QuaternionIndex = entry.rotations;
    b.m_EulerIndex = entry.eulers;
    b.m_RotationOrder = entry.eulerOrders;
    b.m_ScaleIndex = entry.scales;
    b.m_FloatIndex = entry.floats;
    b.m_IntIndex = entry.integers;
    // The object references are handed on as raw bytes; Evaluate passes the element size and count
    // beside them. An empty mapping is treated like a missing one.
    if (entry.pptrCurveMapping && !entry.pptrCurveMapping->empty())
        b.m_PPtrTable = reinterpret_cast<const uint8_t*>(entry.pptrCurveMapping->data());
    return b;
}

namespace
{
// The record's maps cover the set's layout; an output of another layout
// would be read past them.
bool ClipPlayableLayoutFits(const ControllerBindingConstant* set, const ValueArray& values)
{
    // An output smaller than the set is accepted, since every index it uses still lies inside the
    // maps. Each value type is checked on its own, and a missing set never fits.
    return set && values.m_PositionCount <= set->positionCount && values.m_QuaternionCount <= set->rotationCount &&
           values.m_ScaleCount <= set->scaleCount && values.m_FloatCount <= set->floatCount &&
           values.m_IntCount <= set->integerCount;
}
// The context's shared buffer, or null when there is none or it has fewer slots than the clip has
// curves. AllocateBindings uses the answer to decide whether the playable needs a buffer of its
// own, and Evaluate asks again to find the buffer.
ClipOutput* ClipPlayableSharedOutput(const AnimatorEvaluationContext& context, const Clip& clip)
{
    ClipOutput* shared = context.m_SharedClipOutput;
    return shared && shared->m_Values && shared->m_Count >= ClipCurveCount(clip) ? shared : nullptr;
}

// The animator's own root curves, "RootT.x" .. "RootQ.w".
const uint32_t* RootPoseValueIDs()
{
    // Hashed once, on the first call. The order is translation x, y, z, then rotation x, y, z, w,
    // and MergeRootPoseValues relies on it.
    static const uint32_t ids[7] = {ComputeStringCRC32("RootT.x"), ComputeStringCRC32("RootT.y"),
                                    ComputeStringCRC32("RootT.z"), ComputeStringCRC32("RootQ.x"),
                                    ComputeStringCRC32("RootQ.y"), ComputeStringCRC32("RootQ.z"),
                                    ComputeStringCRC32("RootQ.w")};
    return ids;
}

// A clip sampled as a root pose hands its root over as values: the float
// values of the layout that stand for the root curves take it, written.
void MergeRootPoseValues(const ValueArrayConstant* layout, const xform& pose, ValueArray& values, ValueArrayMask& mask)
{
    if (!layout || !layout->m_ValueArray.Get())
        return;
    const uint32_t* ids = RootPoseValueIDs();
    // Same order as the ids, so a match at k picks its component: RootT.y is ids[1] and takes
    // parts[1], pose.t.y.
    const float parts[7] = {pose.t.x, pose.t.y, pose.t.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w};
    const ValueConstant* v = layout->m_ValueArray.Get();
    for (uint32_t i = 0; i < layout->m_Count; ++i)
    {
        // m_Index counts within one value type, so the type has to be checked before the index
        // means anything in the float arrays. Both arrays are checked because each is written.
        if (v[i].m_Type != kFloatType || v[i].m_Index >= values.m_FloatCount || v[i].m_Index >= mask.m_FloatCount)
            continue;
        for (uint32_t k = 0; k < 7; ++k)
            if (v[i].m_ID == ids[k])
            {
                values.m_FloatValues[v[i].m_Index] = parts[k];
                // Marked as written even if the clip has no such curve, so the root pose counts as
                // a value of this clip.
                mask.m_FloatValues[v[i].m_Index] = 1;
            }
    }
}

// A missing map or a negative entry means that no curve drives the value. The map carries no
// length, so i has to lie inside it.
bool BoundCurve(const int16_t* indices, uint32_t i)
{
    return indices && indices[i] >= 0;
}

// The avatar's root-motion chain under a motion pose: the root node takes
// the motion, every other node of the chain its local pose at the clip time
// (the clip's curves where it animates the node, else the set's default
// values, else the avatar's default pose).
struct RootMotionChain
{
    // Everything here is borrowed: the chain lives on Evaluate's stack for one call and owns
    // nothing. The avatar, clip and memory are dereferenced without a check and must be set;
    // layout and defaults may be null.
    const AvatarConstant* avatar = nullptr;
    const ValueArrayConstant* layout = nullptr;
    const ValueArray* defaults = nullptr;
    const Clip* clip = nullptr;
    ClipMemory* memory = nullptr;
    ClipBindings bindings;

    // Evaluates the single curve k rather than the whole clip, since the motion may be needed at
    // times other than the one the values were sampled at.
    float Curve(int32_t k, float time) const { return EvaluateClipCurve(*clip, time, *memory, k); }

    // Starts from the avatar's default pose and replaces the parts the layout knows for this node.
    // A part that is neither animated nor held in the defaults keeps its default pose.
    xform Local(uint32_t node, float time) const
    {
        xform x;
        const SkeletonPose* rest = avatar->m_DefaultPose.Get();
        if (rest && node < rest->m_Count && rest->m_X.Get())
            x = rest->m_X[node];
        const Skeleton* skeleton = avatar->m_AvatarSkeleton.Get();
        // Without a layout or an ID for the node nothing can be looked up, so the default pose
        // stands.
        if (!layout || !layout->m_ValueArray.Get() || !skeleton || node >= skeleton->m_Count)
            return x;
        const uint32_t id = skeleton->m_ID[node];
        const ValueConstant* values = layout->m_ValueArray.Get();
        for (uint32_t v = 0; v < layout->m_Count; ++v)
        {
            // The search goes on after a match: position, rotation and scale of a node are
            // separate entries with the same ID.
            if (values[v].m_ID != id)
                continue;
            const uint32_t i = values[v].m_Index;
            switch (values[v].m_Type)
            {
            case kPositionType:
                if (BoundCurve(bindings.m_PositionIndex, i))
                {
                    // The map gives the first of consecutive curves: with k = 12, curves 12, 13
                    // and 14 are x, y and z.
                    const int32_t k = bindings.m_PositionIndex[i];
                    x.t = {Curve(k, time), Curve(k + 1, time), Curve(k + 2, time), 0.0f};
                }
                else if (defaults && i < defaults->m_PositionCount)
                    x.t = defaults->m_PositionValues[i];
                break;
            case kQuaternionType:
                if (BoundCurve(bindings.m_QuaternionIndex, i))
                {
                    const int32_t k = bindings.m_QuaternionIndex[i];
                    // The four components are evaluated one by one, so the result need not have
                    // unit length and is normalized before use. Quaternion curves take precedence
                    // over Euler curves for the same value.
                    x.q = NormalizeQuaternionFast(
                        {Curve(k, time), Curve(k + 1, time), Curve(k + 2, time), Curve(k + 3, time)});
                }
                else if (BoundCurve(bindings.m_EulerIndex, i))
                {
                    // Euler curves hold degrees and are converted to radians here. A missing
                    // rotation order, or one outside 0 to 5, is taken as 0.
                    const int32_t e = bindings.m_EulerIndex[i];
                    const int order = bindings.m_RotationOrder ? bindings.m_RotationOrder[i] : 0;
                    const float4 angles{Curve(e, time) * kDegreesToRadians, Curve(e + 1, time) * kDegreesToRadians,
                                        Curve(e + 2, time) * kDegreesToRadians, 0.0f};
                    x.q = EulerToQuat(angles, order >= 0 && order <= 5 ? order : 0);
                }
                else if (defaults && i < defaults->m_QuaternionCount)
                    x.q = defaults->m_QuaternionValues[i];
                break;
            case kScaleType:
                if (BoundCurve(bindings.m_ScaleIndex, i))
                {
                    const int32_t k = bindings.m_ScaleIndex[i];
                    x.s = {Curve(k, time), Curve(k + 1, time), Curve(k + 2, time), 1.0f};
                }
                else if (defaults && i < defaults->m_ScaleCount)
                    x.s = defaults->m_ScaleValues[i];
                break;
            default:
                break;
            }
        }
        return x;
    }

    // Static with an untyped user pointer so that it can be passed to EvaluateGenericRootMotion as
    // a plain callback; user must point to a RootMotionChain. The locals are multiplied on from
    // the root downwards: for the chain {0, 3, 7} the result is motion * Local(3) * Local(7).
    static xform Pose(const xform& motion, float time, void* user)
    {
        const RootMotionChain& chain = *static_cast<const RootMotionChain*>(user);
        const AvatarConstant& a = *chain.avatar;
        xform x = motion;
        // Node 0 of the chain is the avatar's root, which the motion stands in for.
        for (uint32_t j = 1; j < a.m_RootMotionSkeletonIndexCount; ++j)
        {
            // Negative entries name no node and are passed over, which leaves the product as it
            // is.
            const int32_t node = a.m_RootMotionSkeletonIndexArray[j];
            if (node >= 0)
                x = XFormMul(x, chain.Local(uint32_t(node), time));
        }
        return x;
    }
};
} // namespace

AnimationClipPlayable::AnimationClipPlayable() = default;

AnimationClipPlayable::AnimationClipPlayable(ScriptingObjectPtr managed) : AnimationPlayable(managed) {}

// Covers a playable destroyed without Release. After Release it has nothing left to free, because
// the allocated flag and the pointers are already cleared.
AnimationClipPlayable::~AnimationClipPlayable()
{
    DeallocateBindings();
}

// Advances the clip at most once per frame counter, so a playable reached several times in a frame
// does not run ahead. At speed 2, a frame from 1.00 s to 1.02 s adds 0.04 s. The local time is not
// wrapped at the clip's end here; ComputeClipTime maps it into the clip when sampling.
void AnimationClipPlayable::PrepareFrame(const DirectorFrameState& frame)
{
    if (GetPlayState() == kPlayablePaused || frame.frameCounter == m_LastFrame)
        return;
    m_Data.m_PreviousLocalTime = m_Data.m_LocalTime;
    m_Data.m_LocalTime += float((frame.currentTime - frame.previousTime) * double(m_Speed));
    m_LastFrame = frame.frameCounter;
}

// The old time becomes the previous one, so an evaluation right after covers the whole jump in
// motion and events. From 0.5, SetTime(2) leaves the window 0.5 to 2; calling it a second time
// leaves 2 to 2, an empty step.
void AnimationClipPlayable::SetTime(double time)
{
    m_Data.m_PreviousLocalTime = m_Data.m_LocalTime;
    m_Data.m_LocalTime = float(time);
}

void AnimationClipPlayable::Release()
{
    DeallocateBindings();
    AnimationPlayable::Release();
}

// Only the clip changes here. Bindings already allocated still belong to the former clip until
// DeallocateBindings and AllocateBindings have run.
void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    m_Clip = clip;
    // The ID is kept beside the raw pointer so that GetClip can tell when the object is gone.
    m_ClipInstanceID = clip ? clip->GetInstanceID() : 0;
}

// Looks the object up by ID and only compares addresses, so a destroyed clip is noticed without
// touching its memory. The pointer is then dropped, and later calls return null straight away.
AnimationClip* AnimationClipPlayable::GetClip() const
{
    if (m_Clip && Object::IDToPointer(m_ClipInstanceID) != m_Clip)
        m_Clip = nullptr;
    return m_Clip;
}

void AnimationClipPlayable::AllocateBindings(const AnimatorEvaluationContext& context)
{
    if (AreBindingsAllocated())
        return;
    // Called for its side effect: it clears m_Clip if the object no longer exists, before the
    // pointer is used below.
    GetClip();
    const ControllerBindingConstant* set = context.m_AnimationSet;
    const ClipMuscleConstant* constant = m_Clip ? m_Clip->GetMuscleClip() : nullptr;
    const Clip* clip = constant ? constant->m_Clip.Get() : nullptr;
    if (set && clip)
        for (uint32_t i = 0; i < set->clipCount; ++i)
        {
            // Records are matched by the clip's address, and the first match wins.
            if (set->clips[i].clip != m_Clip)
                continue;
            // Points into the controller's set, which therefore has to outlive these bindings.
            m_BindingRecord = &set->clips[i];
            m_ClipConstant = constant;
            m_ClipMemory = CreateClipMemory(ClipCurveCount(*clip), *clip, GetAllocator());
            // The owner's shared output when it holds this clip's curves.
            if (!ClipPlayableSharedOutput(context, *clip))
                m_ClipOutput = CreateClipOutput(*clip, GetAllocator());
            break;
        }
    // Set even when no record was found, so the search is not repeated on every call. Evaluate
    // recognises that case by the null m_ClipConstant and writes its fallback.
    SetBindingsAllocated(true);
}

void AnimationClipPlayable::DeallocateBindings()
{
    if (AreBindingsAllocated())
    {
        // m_ClipOutput only ever holds a buffer made by AllocateBindings, never the shared one, so
        // the context's buffer is not freed here.
        DestroyClipMemory(m_ClipMemory, GetAllocator());
        DestroyClipOutput(m_ClipOutput, GetAllocator());
    }
    m_ClipMemory = nullptr;
    m_ClipOutput = nullptr;
    m_ClipConstant = nullptr;
    m_BindingRecord = nullptr;
    // Lets AllocateBindings run again, for instance after another clip was set.
    SetBindingsAllocated(false);
}

void AnimationClipPlayable::CollectClips(AnimationClipList& clips)
{
    // Going through GetClip keeps a destroyed clip out of the list.
    if (GetClip())
        clips.push_back(m_Clip);
    AnimationPlayable::CollectClips(clips);
}

// Copies the state's description out of m_Data. The normalized time and length are those stored
// for the state; they are not derived from this clip's local time.
AnimatorStateInfo AnimationClipPlayable::GetStateInfo() const
{
    AnimatorStateInfo info;
    info.m_Name = int32_t(m_Data.m_StateNameID);
    info.m_Path = int32_t(m_Data.m_StatePathID);
    info.m_FullPath = int32_t(m_Data.m_StateFullPathID);
    info.m_NormalizedTime = m_Data.m_NormalizedTime;
    info.m_Length = m_Data.m_StateDuration;
    info.m_Speed = m_Data.m_StateSpeed;
    info.m_SpeedMultiplier = m_Data.m_SpeedParameter;
    info.m_Tag = int32_t(m_Data.m_TagID);
    info.m_Loop = m_Data.m_Loop;
    return info;
}

// Samples the clip into the output in a fixed order: curves, values and mask, root motion, gravity
// weight, human pose, and last the root pose values. The later steps read or replace what the
// earlier ones wrote, so the order matters. An output without values or mask is left alone.
void AnimationClipPlayable::Evaluate(const AnimatorEvaluationContext& context,
                                     const AnimationPlayableEvaluationInput& input, AnimationPlayableOutput& output)
{
    const bool human = context.m_IsHuman;
    // A human needs the motion step even without applied root motion, because the same step fills
    // the human pose.
    const bool wantsMotion = context.m_RootMotion || human;
    if (!output.m_ValueArray || !output.m_ValueArrayMask)
        return;
    ValueArray& values = *output.m_ValueArray;
    ValueArrayMask& mask = *output.m_ValueArrayMask;
    // The pose that stays where the clip writes nothing while write-defaults is off: the caller's
    // reference values if given, else the defaults.
    const ValueArray* held = input.m_ReferenceValues ? input.m_ReferenceValues : context.m_DefaultValues;

    ClipOutput* sampled = m_ClipOutput;
    if (!sampled && m_ClipConstant && m_ClipConstant->m_Clip.Get())
        sampled = ClipPlayableSharedOutput(context, *m_ClipConstant->m_Clip);
    // Nothing can be sampled, or the output does not fit the maps. With write-defaults the mask is
    // cleared, so nothing counts as written; otherwise the held pose is copied in and marked as
    // written.
    if (!m_ClipConstant || !m_ClipMemory || !sampled || !ClipPlayableLayoutFits(context.m_AnimationSet, values))
    {
        if (m_Data.m_WriteDefaults)
            SetValueArrayMask(mask, false);
        else
        {
            SetValueArrayMask(mask, true);
            if (held)
                ValueArrayCopy(*held, values);
        }
        // The motion is reset as well, so that a record used before does not pass on an old step.
        ResetOutputMotion(context, output);
        return;
    }

    const ClipMuscleConstant& constant = *m_ClipConstant;
    const Clip& clip = *constant.m_Clip;
    const float length = constant.m_StopTime - constant.m_StartTime;
    ClipInput clipInput;
    // Local time counts from 0, not from the clip's start time, and may pass 1 after normalizing:
    // for a clip from 1 s to 3 s, a local time of 5 s gives 2.5. A clip of zero length stays at 0
    // rather than dividing by zero.
    clipInput.m_NormalizedTime = length != 0.0f ? m_Data.m_LocalTime / length : 0.0f;
    clipInput.m_PreviousNormalizedTime = length != 0.0f ? m_Data.m_PreviousLocalTime / length : 0.0f;
    clipInput.m_Speed = m_Data.m_Speed;
    clipInput.m_Mirror = m_Data.m_Mirror;
    clipInput.m_CycleOffset = m_Data.m_CycleOffset;
    clipInput.m_TargetIndex = std::clamp(input.m_TargetIndex, 0, 5);
    clipInput.m_TargetNormalizedTime = input.m_TargetTime;
    float fraction = 0.0f, cycles = 0.0f;
    // The clip's own cycle offset and that of the state add up. The result is a time on the clip's
    // curves; fraction and cycles are not used further here.
    const float sampleTime = ComputeClipTime(clipInput.m_NormalizedTime, constant.m_StartTime, constant.m_StopTime,
                                             constant.m_CycleOffset + m_Data.m_CycleOffset, constant.m_LoopTime,
                                             m_Data.m_Speed, fraction, cycles, clipInput.m_NormalizedTime < 0.0f);

    // Curves, then the values they drive; what the clip leaves alone keeps
    // the defaults (unwritten) or, without write-defaults, the held pose.
    EvaluateClip(clip, sampleTime, *m_ClipMemory, *sampled);
    const ClipBindings bindings = MakeClipBindings(*m_BindingRecord);
    // 0 goes with the missing or empty mapping for which MakeClipBindings sets no table.
    const uint32_t pptrCount =
        m_BindingRecord->pptrCurveMapping ? uint32_t(m_BindingRecord->pptrCurveMapping->size()) : 0u;
    // The source of unbound values and the last argument below change together: defaults that stay
    // unmarked, or the held pose that counts as written.
    const ValueArray* fill = m_Data.m_WriteDefaults ? context.m_DefaultValues : held;
    // With no source at all, the output's values are passed as their own source, so unbound ones
    // keep what they held.
    if (fill)
        ClipValuesToValueArray(*fill, sampled->m_Values, bindings, int32_t(sizeof(PPtr<Object>)), pptrCount, values,
                               mask, !m_Data.m_WriteDefaults);
    else
        ClipValuesToValueArray(values, sampled->m_Values, bindings, int32_t(sizeof(PPtr<Object>)), pptrCount, values,
                               mask, !m_Data.m_WriteDefaults);

    // Remembered until the end, because the root pose may only be written after the clip's own
    // values and the gravity weight are settled.
    bool mergeRootPose = false;
    xform rootPose;
    if (wantsMotion && output.m_MotionOutput)
    {
        MotionOutput& motion = *output.m_MotionOutput;
        const AvatarConstant* avatar = context.m_AvatarConstant;
        if (human && output.m_HumanPose)
        {
            // The step runs from the clip's own previous root and feet, not
            // from what the record held.
            SamplePreviousMotion(constant, clipInput, motion, *m_ClipMemory);
            EvaluateHumanRootMotion(constant, clipInput, sampled->m_Values, sampled->m_Count, motion,
                                    *output.m_HumanPose, *m_ClipMemory);
        }
        else if (context.m_RootMotion && context.m_HasRootMotionNode && avatar &&
                 avatar->m_RootMotionSkeletonIndexCount > 1 && avatar->m_RootMotionSkeletonIndexArray.Get())
        {
            // The motion of the root-motion node, below the root.
            RootMotionChain chain;
            // The callback receives the address of this local object, so it is valid only during
            // the call below.
            chain.avatar = avatar;
            chain.layout = context.m_ValueConstant;
            chain.defaults = context.m_DefaultValues;
            chain.clip = &clip;
            chain.memory = m_ClipMemory;
            chain.bindings = bindings;
            EvaluateGenericRootMotion(constant, clipInput, motion, *m_ClipMemory, &RootMotionChain::Pose, &chain,
                                      constant.m_ExtraStartPose && constant.m_ExtraStopPose);
        }
        else if (context.m_RootMotion)
            EvaluateGenericRootMotion(constant, clipInput, motion, *m_ClipMemory);
        // Sampled as a root pose: the clip's motion is not applied; the
        // body stands where the clip puts it, the goals on the root.
        if (input.m_RootPose)
        {
            if (human && output.m_HumanPose)
            {
                // Mirroring in the clip and in the state cancel out: if both are set the pose is
                // not mirrored, if exactly one is set it is.
                HumanPoseToRootPose(*output.m_HumanPose, motion.motionX, constant.m_Mirror != m_Data.m_Mirror);
                rootPose = output.m_HumanPose->m_RootX;
            }
            else
                rootPose = motion.motionX;
            // Without an evaluated motion the record holds nothing of this clip.
            mergeRootPose = (human && output.m_HumanPose) || context.m_RootMotion;
            // Has to come after rootPose was taken, since motionX is its source when there is no
            // human pose. It also has to come before the gravity weight, which would otherwise be
            // reset again.
            ResetMotionOutput(motion);
        }

        // The gravity weight: a bound and written value, else whether the
        // body falls freely (no human, no root-motion node).
        const int32_t g = context.m_GravityWeightIndex;
        // A negative index means that no value is bound. The mask is checked too, so a value that
        // was merely filled in from the defaults does not decide the weight.
        if (g >= 0 && uint32_t(g) < values.m_FloatCount && mask.m_FloatValues[uint32_t(g)])
            motion.gravityWeight = values.m_FloatValues[uint32_t(g)];
        else
            motion.gravityWeight =
                (!human && !context.m_HasRootMotionNode) || constant.m_GravityWeightOne ? 1.0f : 0.0f;
        // The motion's scale carries over to its position and step.
        if (!input.m_NoScale)
        {
            // w is set to 1 so that only x, y and z are scaled. With scale 2, a velocity of 0.5
            // along x becomes 1.
            const float4 s{motion.motionX.s.x, motion.motionX.s.y, motion.motionX.s.z, 1.0f};
            motion.motionX.t = motion.motionX.t * s;
            motion.velocity = motion.velocity * s;
        }
    }
    if (human && output.m_HumanPose && output.m_HumanPoseBase)
        HumanPoseCopy(*output.m_HumanPoseBase, *output.m_HumanPose);
    // Done last so that the root pose replaces whatever the clip's own root curves wrote to the
    // same float values.
    if (mergeRootPose)
        MergeRootPoseValues(context.m_ValueConstant, rootPose, values, mask);
}

// Adds one entry holding the clip, its weight and the time window since the previous update. No
// single events are picked here; the entry gives the window to match them against.
void AnimationClipPlayable::CollectAnimationEvents(float weight, AnimationClipEventList& events)
{
    const int32_t flags = m_Data.m_MessageMask;
    // Bit 0 marks a state just entered, bit 1 a state just left.
    const bool entered = (flags & 1) != 0;
    const bool left = (flags & 2) != 0;
    // A weight of 0 normally silences the clip, but the frames of entering and leaving are
    // reported regardless, so events at a state's boundaries are not lost.
    if (m_Clip && !m_Clip->GetEvents().empty() && (weight > 0.0f || entered || left))
    {
        const ClipMuscleConstant* constant = m_Clip->GetMuscleClip();
        // A clip without muscle data runs from 0 to its length, does not loop and has no offset of
        // its own.
        const float start = constant ? constant->m_StartTime : 0.0f;
        const float stop = constant ? constant->m_StopTime : m_Clip->GetLength();
        const float length = stop - start;
        const bool loop = constant && constant->m_LoopTime;
        const float cycleOffset = (constant ? constant->m_CycleOffset : 0.0f) + m_Data.m_CycleOffset;

        AnimationClipEventInfo info;
        info.m_Clip = m_Clip;
        info.m_StateInfo = GetStateInfo();
        info.m_ClipInstanceID = m_Clip->GetInstanceID();
        info.m_Weight = weight;
        info.m_Speed = info.m_StateInfo.m_SpeedMultiplier * m_Data.m_Speed;
        const float n = length != 0.0f ? m_Data.m_LocalTime / length : 0.0f;
        const float pn = length != 0.0f ? m_Data.m_PreviousLocalTime / length : 0.0f;
        // h and ph receive the fraction within the clip for the current and the previous time; the
        // entry case below compares them with the two ends.
        float h = 0.0f, ph = 0.0f, cycles = 0.0f;
        info.m_Time = ComputeClipTime(n, start, stop, cycleOffset, loop, m_Data.m_Speed, h, cycles, n < 0.0f);
        info.m_PreviousTime =
            ComputeClipTime(pn, start, stop, cycleOffset, loop, m_Data.m_Speed, ph, cycles, pn < 0.0f);

        bool adjusted = false;
        if (entered)
        {
            // Starting exactly at the beginning moves the previous time just before it: with start
            // 0 the window opens at -0.000001, so an event at 0 lies inside instead of on the
            // border.
            if (h == 0.0f || ph == 0.0f)
            {
                info.m_PreviousTime = start - kClipEventEdge;
                adjusted = true;
            }
            else if (h == 1.0f || ph == 1.0f)
            {
                // The same at the other end, as when playing backwards from the stop time: the
                // window opens just after it.
                info.m_PreviousTime = stop + kClipEventEdge;
                adjusted = true;
            }
        }
        // An entry adjusted above keeps its window; shortening it here would undo the widened
        // edge.
        if (!adjusted && left && loop && m_Data.m_StateMachineMemory)
        {
            // The window of a state being left ends at its transition's exit.
            float eh = 0.0f;
            const float exitNormalized = m_Data.m_StateMachineMemory->m_TransitionStartTime;
            const float end = ComputeClipTime(exitNormalized, start, stop, cycleOffset, loop, m_Data.m_Speed, eh,
                                              cycles, exitNormalized < 0.0f);
            // An exit beyond the clip's end leaves the window as it was.
            if (!(end > stop))
            {
                info.m_Time = end;
                // Keeps the window from running backwards. With an exit at 0.8, a window from 0.7
                // to 0.9 becomes 0.7 to 0.8, and one from 0.85 to 0.9 shrinks to the single point
                // 0.8.
                info.m_PreviousTime = std::min(info.m_PreviousTime, end);
            }
        }
        events.push_back(info);
    }
    AnimationPlayable::CollectAnimationEvents(weight, events);
}
