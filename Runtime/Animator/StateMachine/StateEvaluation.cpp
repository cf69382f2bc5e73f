/*
 * Turns one state of a state machine into playables and advances it each frame.
 * CreateStatePlayable builds a mixer for one motion set and connects a clip playable per clip node
 * of the blend tree. EvaluateState first has UpdateStateClipPlayables weigh those clips and return
 * the blended length, then derives duration and normalized time from it and writes the clips'
 * local times. Blend leaves address the mixer's inputs by ordinal, so the order in which clips are
 * connected matters. The time reached is kept in the StateMachineMemory, in separate fields for
 * the current and the next state.
 */
#include "Runtime/Animator/StateMachine/StateEvaluation.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/StateMachine/StatePlayables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace animator
{

namespace
{
// Tree nodes with this clip ID get no playable.
constexpr uint32_t kStateNoClip = 0xFFFFFFFFu;

const ValueConstant* StateFindParameter(const ValueArrayConstant* constant, uint32_t id)
{
    const int32_t found = ValueArrayConstant::FindValueIndex(constant, id);
    return found < 0 ? nullptr : &constant->m_ValueArray[uint32_t(found)];
}

// ID 0 means that no parameter is bound. On failure value is left untouched, so callers load it
// with their fallback first.
bool StateReadFloat(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, float& value)
{
    if (id == 0 || !values)
        return false;
    const ValueConstant* v = StateFindParameter(constant, id);
    if (!v || v->m_Index >= values->m_FloatCount)
        return false;
    value = values->m_FloatValues[v->m_Index];
    return true;
}

bool StateReadBool(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, bool& value)
{
    if (id == 0 || !values)
        return false;
    const ValueConstant* v = StateFindParameter(constant, id);
    if (!v || v->m_Index >= values->m_BoolCount)
        return false;
    value = values->m_BoolValues[v->m_Index];
    return true;
}

// In seconds; 0 without a clip or without muscle data.
float StateClipLength(AnimationClip* clip)
{
    const ClipMuscleConstant* muscle = clip ? clip->GetMuscleClip() : nullptr;
    return muscle ? muscle->m_StopTime - muscle->m_StartTime : 0.0f;
}

// Without a weight array, motion set 0 alone drives the timing.
float StateTimingWeight(const StateMachineInput& input, uint32_t motionSet)
{
    if (input.m_MotionSetTimingWeightArray)
        return input.m_MotionSetTimingWeightArray[motionSet];
    return motionSet == 0 ? 1.0f : 0.0f;
}

// Returns a reference, so that EvaluateState reads and stores the time of a role through the same
// field.
float& StateTimeField(StateMachineMemory& memory, StateRole role)
{
    return role == kCurrentState ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
}

// Asked again after steps that create or connect playables, as the graph may be gone by then.
// Without a sink it counts as alive.
bool StateGraphGone(const StateMachineInput& input)
{
    return input.m_LivenessSink && !input.m_LivenessSink->IsValid();
}

// The numeric value of the role is the input index on the motion set's mixer, so the enum and the
// order of connection must agree.
StatePlayable* StateRolePlayable(StatePlayable* const* mixers, uint32_t motionSet, StateRole role)
{
    StatePlayable* mixer = mixers ? mixers[motionSet] : nullptr;
    return mixer ? mixer->GetInput(int32_t(role)) : nullptr;
}
} // namespace

// Returns null when the mixer cannot be made or the graph is gone. A state without a tree for this
// motion set gets a mixer without inputs.
StatePlayable* CreateStatePlayable(const StateConstant& state, const StateMachineInput& input, uint32_t motionSet,
                                   const StateMachineClipOverride* overrides, uint32_t overrideCount,
                                   const StateMachineClipTable& clips, StatePlayableAllocator& allocator)
{
    StatePlayable* mixer = allocator.CreateMixerPlayable();
    if (!mixer || StateGraphGone(input))
        return nullptr;
    const BlendTreeConstant* tree = GetStateBlendTree(state, motionSet);
    if (!tree)
        return mixer;
    for (uint32_t i = 0; i < tree->m_NodeCount; ++i)
    {
        const BlendTreeNodeConstant& node = *tree->m_NodeArray[i];
        if (node.m_ClipID == kStateNoClip)
            continue;
        AnimationClip* clip = clips.Get(node.m_ClipID);
        // The first entry for the clip decides: if its replacement is null, the original stays and
        // later entries are not tried. Stopping there also keeps a replacement from being replaced
        // in turn.
        if (clip && overrides)
            for (uint32_t k = 0; k < overrideCount; ++k)
                if (overrides[k].m_OriginalClipInstanceID == clip->GetInstanceID())
                {
                    if (AnimationClip* replacement = overrides[k].m_Replacement)
                        clip = replacement;
                    break;
                }
        StatePlayable* playable = allocator.CreateClipPlayable(clip);
        // Checked before the null test, because that one hands back the mixer, which must not
        // happen once the graph is gone.
        if (StateGraphGone(input))
            return nullptr;
        if (!playable)
            return mixer;
        playable->SetPlayState(0);
        allocator.ConnectPlayables(playable, mixer, -1, -1);
        if (StateGraphGone(input))
            return nullptr;
    }
    return mixer;
}

// Returns the state's length, blended over its motion sets by their timing weights. The state's
// own mirror and cycle offset are fallbacks for their parameters.
float UpdateStateClipPlayables(const StateConstant& state, StatePlayable* const* mixers, uint32_t motionSetCount,
                               BlendTreeWorkspaceSet& workspaces, const ValueArrayConstant* constant,
                               const StateMachineInput& input, StateRole role)
{
    bool mirror = state.m_Mirror;
    StateReadBool(constant, input.m_Values, state.m_MirrorParamID, mirror);
    float cycleOffset = state.m_CycleOffset;
    StateReadFloat(constant, input.m_Values, state.m_CycleOffsetParamID, cycleOffset);
    cycleOffset = std::clamp(cycleOffset, 0.0f, 1.0f);

    float length = 0.0f;
    const uint32_t sets = std::min(motionSetCount, workspaces.m_MotionSetCount);
    for (uint32_t i = 0; i < sets; ++i)
    {
        const BlendTreeConstant* tree = GetStateBlendTree(state, i);
        BlendTreeWorkspace* workspace = workspaces.m_Workspaces[i];
        BlendTreeOutput* output = workspaces.m_Outputs[i];
        BlendTreeInput* treeInput = workspaces.m_Inputs[i];
        if (!tree || !workspace || !output || !treeInput || tree->m_NodeCount > workspace->m_Count)
            continue;
        // May be null. The tree is evaluated all the same, because its length still counts; only
        // the writes to playables are skipped.
        StatePlayable* playable = StateRolePlayable(mixers, i, role);
        treeInput->m_ValueConstant = constant;
        treeInput->m_Values = input.m_Values;
        EvaluateBlendTree(*tree, *treeInput, *output, *workspace, input.m_ClipTable);
        // Inputs that no leaf weighs validly go to 0, the leaves' are set
        // below: a weight that stays above 0 never passes through 0, which
        // the director would count as a change of the graph's reach.
        for (int32_t k = 0; playable && k < playable->GetInputCount(); ++k)
        {
            bool weighed = false;
            // The leaf list ends at the first clip index of -1 or at the capacity.
            for (uint32_t l = 0; l < output->m_Capacity && output->m_Leaves[l].m_ClipIndex != -1 && !weighed; ++l)
                weighed = output->m_Leaves[l].m_LeafOrdinal == k && output->m_Leaves[l].m_Weight >= 0.0f;
            if (!weighed)
                playable->SetInputWeight(k, 0.0f);
        }
        for (uint32_t l = 0; playable && l < output->m_Capacity && output->m_Leaves[l].m_ClipIndex != -1; ++l)
        {
            const BlendTreeLeaf& leaf = output->m_Leaves[l];
            playable->SetInputWeight(leaf.m_LeafOrdinal, leaf.m_Weight);
            StatePlayable* clipPlayable = playable->GetInput(leaf.m_LeafOrdinal);
            StateClipPlayableData* data = clipPlayable ? clipPlayable->GetClipData() : nullptr;
            if (!data)
                continue;
            data->m_Speed = state.m_Speed * leaf.m_TimeScale;
            // Two mirrors cancel out: a mirrored leaf in a mirrored state plays unmirrored.
            data->m_Mirror = mirror != leaf.m_Mirror;
            data->m_CycleOffset = MirrorCycleOffset(mirror) + (cycleOffset + leaf.m_CycleOffset);
            data->m_StateNameID = state.m_NameID;
            data->m_StatePathID = state.m_PathID;
            data->m_StateFullPathID = state.m_FullPathID;
            data->m_TagID = state.m_TagID;
            data->m_Loop = state.m_Loop ? 1 : 0;
        }
        // Later motion sets override earlier ones by their timing weights.
        float later = 1.0f;
        // Lengths 2 and 4 with timing weights 1 and 0.25 give 1 * 2 * 0.75 + 0.25 * 4 = 2.5. A
        // later set without a tree takes nothing from the earlier ones. The unsigned sets - 1
        // cannot wrap, since sets is at least 1 inside the loop.
        for (uint32_t k = sets - 1; k > i; --k)
            if (GetStateBlendTree(state, k))
                later *= 1.0f - StateTimingWeight(input, k);
        length += StateTimingWeight(input, i) * output->m_Length * later;
    }
    return length;
}

void EvaluateState(const ValueArrayConstant* constant, const StateConstant& state, const StateMachineInput& input,
                   StateMachineOutput& output, StateMachineMemory& memory, int32_t& messageMask,
                   uint32_t motionSetCount, BlendTreeWorkspaceSet& workspaces, StateRole role, bool restart)
{
    // Has to come first: the step needs the length, and the message mask test below reads the
    // input weights set here.
    float length =
        UpdateStateClipPlayables(state, output.m_MotionSetMixers, motionSetCount, workspaces, constant, input, role);
    // Avoids a division by zero; a state without clips is treated as one second long.
    if (length == 0.0f)
        length = 1.0f;
    float speedParameter = 1.0f;
    StateReadFloat(constant, input.m_Values, state.m_SpeedParamID, speedParameter);
    (role == kCurrentState ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier) = speedParameter;
    // The state's own speed counts by its size, so only the parameter or the input speed can make
    // time run backward.
    const float speed = std::fabs(state.m_Speed) * speedParameter * input.m_Speed;
    float& duration = role == kCurrentState ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
    // Length 2 at speed 0.5 lasts 4 seconds, and a delta of 0.1 then steps 0.025 in normalized
    // time. At speed 0 the infinite duration turns the fixed time offsets below into 0.
    duration = speed == 0.0f ? std::numeric_limits<float>::infinity() : length / std::fabs(speed);
    const float step = speed * input.m_DeltaTime / length;

    float& stored = StateTimeField(memory, role);
    GotoStateRequest* request = input.m_GotoStateRequest;
    float t, p;
    if (memory.m_ActiveGotoState && request && request->m_StateID == 0)
    {
        // A goto lands exactly on the requested time, and the previous time is set back one step
        // from it. An offset of 1 second in a duration of 4 plus 0.25 normalized gives t = 0.5;
        // with a step of 0.025, p is 0.475. Clearing the flag and the offset keeps the jump from
        // repeating next frame.
        t = request->m_TimeOffset / duration + request->m_NormalizedOffset;
        p = t - step;
        memory.m_ActiveGotoState = false;
        request->m_TimeOffset = 0.0f;
        stored = p;
    }
    else if (restart && request)
    {
        // The time held for the next state is where a restart lands, not where it steps on from:
        // with 0.2 held, no offset and a step of 0.025, t is 0.2 and p 0.175, whereas the ordinary
        // path would reach 0.225.
        t = request->m_TimeOffset / duration + memory.m_NextStatePreviousTime;
        p = t - step;
        request->m_TimeOffset = 0.0f;
        stored = p;
    }
    else
    {
        p = stored;
        t = p + step;
    }

    const int32_t firstMask = input.m_FirstEval == 1 ? 25 : 28;
    for (uint32_t i = 0; i < motionSetCount; ++i)
    {
        StatePlayable* playable = StateRolePlayable(output.m_MotionSetMixers, i, role);
        if (!playable)
            continue;
        const int32_t inputs = playable->GetInputCount();
        // Connecting the snapshot in the other branch raises the input count above 0, so an empty
        // state takes its pose once and not each frame.
        if (GetStateBlendTree(state, i) && inputs > 0)
        {
            for (int32_t k = 0; k < inputs; ++k)
            {
                StatePlayable* clipPlayable = playable->GetInput(k);
                AnimationClip* clip = clipPlayable ? clipPlayable->GetClip() : nullptr;
                StateClipPlayableData* data = clip ? clipPlayable->GetClipData() : nullptr;
                if (!data)
                    continue;
                // Neither first mask contains bit 128, so the replacement happens once. A clip
                // with weight 0 keeps the bit until it first gains weight.
                if ((data->m_MessageMask & 128) && playable->GetInputWeight(k) > 0.0f)
                    data->m_MessageMask = firstMask;
                const float clipLength = StateClipLength(clip);
                // Scaled by each clip's own length, which keeps clips of different lengths in
                // phase: t = 0.5 is 1 second into a clip of 2 and 2 seconds into one of 4. The
                // time is not wrapped here, so t = 1.5 gives 3 for the shorter one.
                data->m_LocalTime = clipLength * t;
                data->m_PreviousLocalTime = clipLength * p;
                data->m_StateMachineMemory = &memory;
                data->m_WriteDefaults = state.m_WriteDefaultValues;
                data->m_NormalizedTime = t;
                data->m_StateDuration = duration;
                data->m_StateSpeed = state.m_Speed;
                data->m_SpeedParameter = speedParameter;
            }
        }
        else if (inputs == 0 && !state.m_WriteDefaultValues && input.m_NodeAllocator)
        {
            // An empty state that keeps what it found holds that pose.
            if (StatePlayable* snapshot = input.m_NodeAllocator->CreateSnapshotPlayable())
                input.m_NodeAllocator->ConnectPlayables(snapshot, playable, -1, -1);
            // Leaves before t is stored, so the memory keeps the time it had at that point.
            if (StateGraphGone(input))
                return;
        }
        // Reached only for a motion set that has a playable, so the state's mask stays as it was
        // when none has one.
        if (messageMask & 128)
            messageMask = firstMask;
    }
    // Becomes the next frame's p, so that consecutive intervals join without gap or overlap.
    stored = t;
}
} // namespace animator
