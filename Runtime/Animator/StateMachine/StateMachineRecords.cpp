#include "Runtime/Animator/StateMachine/StateMachineRecords.h"

#include "Runtime/Animator/StateMachine/StateMachineAllocation.h"
#include "Runtime/Serialization/Transfer/AnimationAllocator.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <algorithm>
#include <new>

namespace animator
{

namespace
{
constexpr uint32_t kStateMachineSelectorBase = 30000;
constexpr uint32_t kStateMachineNoDestination = 0xFFFFFFFFu;

// An array of offset pointers to the given records (null entries stay 0).
template <class T>
void StateMachineFillOffsetArray(OffsetPtr<OffsetPtr<T>>& array, uint32_t& count, T* const* records, uint32_t n,
                                 AnimationAllocator& allocator)
{
    count = 0;
    OffsetPtr<T>* entries = StateMachineNewArray<OffsetPtr<T>>(n, allocator, 8);
    if (!entries)
        return;
    for (uint32_t i = 0; i < n; ++i)
        entries[i].Set(records[i]);
    array.Set(entries);
    count = n;
}

bool StateMachineDestinationUsable(const StateMachineConstant& constant, uint32_t destination)
{
    if (destination == kStateMachineNoDestination)
        return true;
    if (destination < kStateMachineSelectorBase)
        return destination < constant.m_StateConstantCount;
    return destination - kStateMachineSelectorBase < constant.m_SelectorStateConstantCount;
}

template <class T> bool StateMachineArrayUsable(const OffsetPtr<OffsetPtr<T>>& array, uint32_t count)
{
    if (count == 0)
        return true;
    if (array.IsNull())
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (array[i].IsNull())
            return false;
    return true;
}

bool StateMachineTransitionsUsable(const StateMachineConstant& constant,
                                   const OffsetPtr<OffsetPtr<TransitionConstant>>& array, uint32_t count)
{
    if (!StateMachineArrayUsable(array, count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant& t = *array[i];
        if (!StateMachineDestinationUsable(constant, t.m_DestinationState) ||
            !StateMachineArrayUsable(t.m_ConditionConstantArray, t.m_ConditionConstantCount))
            return false;
    }
    return true;
}
} // namespace

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, AnimationAllocator& allocator)
{
    StateMachineMemory* memory = StateMachineNewRecord<StateMachineMemory>(allocator);
    if (!memory)
        return nullptr;
    memory->m_TransitionIndex = -1;
    memory->m_TransitionSourceStateIndex = -1;
    memory->m_TransitionType = 1;
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    float* weights = StateMachineNewArray<float>(constant.m_MotionSetCount, allocator, 4);
    memory->m_MotionSetAutoWeightArray.Set(weights);
    memory->m_MotionSetCount = weights ? constant.m_MotionSetCount : 0;
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, AnimationAllocator& allocator)
{
    if (!memory)
        return;
    allocator.Deallocate(memory->m_MotionSetAutoWeightArray.Get());
    allocator.Deallocate(memory);
}

StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant&, uint32_t, AnimationAllocator& allocator)
{
    return StateMachineNewRecord<StateMachineOutput>(allocator);
}

uint32_t GetStateMachineMaxNodeCount(const StateMachineConstant& constant)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
    {
        const StateConstant* state = constant.m_StateConstantArray[s].Get();
        if (!state)
            continue;
        for (uint32_t m = 0; m < constant.m_MotionSetCount; ++m)
            if (const BlendTreeConstant* tree = GetStateBlendTree(*state, m))
                largest = std::max(largest, tree->m_NodeCount);
    }
    return largest;
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t outputNodeCount,
                                                   AnimationAllocator& allocator)
{
    StateMachineWorkspace* workspace = StateMachineNewRecord<StateMachineWorkspace>(allocator);
    if (!workspace)
        return nullptr;
    workspace->m_BlendTreeWorkspaceSet = CreateBlendTreeWorkspaceSet(
        constant.m_MotionSetCount, GetStateMachineMaxNodeCount(constant), outputNodeCount, allocator);
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, AnimationAllocator& allocator)
{
    if (!workspace)
        return;
    DestroyBlendTreeWorkspaceSet(workspace->m_BlendTreeWorkspaceSet, allocator);
    allocator.Deallocate(workspace);
}

BlendTreeWorkspaceSet* CreateBlendTreeWorkspaceSet(uint32_t motionSetCount, uint32_t workspaceNodeCount,
                                                   uint32_t outputNodeCount, AnimationAllocator& allocator)
{
    BlendTreeWorkspaceSet* set = StateMachineNewRecord<BlendTreeWorkspaceSet>(allocator);
    if (!set)
        return nullptr;
    set->m_Inputs = StateMachineNewArray<BlendTreeInput*>(motionSetCount, allocator, 8);
    set->m_Outputs = StateMachineNewArray<BlendTreeOutput*>(motionSetCount, allocator, 8);
    set->m_Workspaces = StateMachineNewArray<BlendTreeWorkspace*>(motionSetCount, allocator, 8);
    if (motionSetCount > 0 && (!set->m_Inputs || !set->m_Outputs || !set->m_Workspaces))
        return set;
    set->m_MotionSetCount = motionSetCount;
    for (uint32_t i = 0; i < motionSetCount; ++i)
    {
        set->m_Inputs[i] = CreateBlendTreeInput(allocator);
        set->m_Outputs[i] = CreateBlendTreeOutput(outputNodeCount, allocator);
        set->m_Workspaces[i] = CreateBlendTreeWorkspace(workspaceNodeCount, allocator);
    }
    return set;
}

void DestroyBlendTreeWorkspaceSet(BlendTreeWorkspaceSet* set, AnimationAllocator& allocator)
{
    if (!set)
        return;
    for (uint32_t i = 0; i < set->m_MotionSetCount; ++i)
    {
        ReleaseRecord(set->m_Inputs[i], allocator);
        DestroyBlendTreeOutput(set->m_Outputs[i], allocator);
        DestroyBlendTreeWorkspace(set->m_Workspaces[i], allocator);
    }
    allocator.Deallocate(set->m_Inputs);
    allocator.Deallocate(set->m_Outputs);
    allocator.Deallocate(set->m_Workspaces);
    allocator.Deallocate(set);
}

StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount, float speed,
                                   uint32_t speedParamID, bool ikOnFeet, bool writeDefaultValues, bool mirror,
                                   uint32_t mirrorParamID, float cycleOffset, uint32_t cycleOffsetParamID,
                                   BlendTreeConstant* const* blendTrees, uint32_t blendTreeCount, uint32_t nameID,
                                   uint32_t pathID, uint32_t fullPathID, uint32_t tagID, bool loop,
                                   AnimationAllocator& allocator)
{
    StateConstant* state = StateMachineNewRecord<StateConstant>(allocator);
    if (!state)
        return nullptr;
    StateMachineFillOffsetArray(state->m_TransitionConstantArray, state->m_TransitionConstantCount, transitions,
                                transitionCount, allocator);
    int32_t* indices = StateMachineNewArray<int32_t>(blendTreeCount, allocator, 4);
    uint32_t trees = 0;
    if (indices)
        for (uint32_t i = 0; i < blendTreeCount; ++i)
            indices[i] = blendTrees[i] ? int32_t(trees++) : -1;
    state->m_BlendTreeConstantIndexArray.Set(indices);
    state->m_BlendTreeConstantIndexCount = indices ? blendTreeCount : 0;
    OffsetPtr<BlendTreeConstant>* treeArray = StateMachineNewArray<OffsetPtr<BlendTreeConstant>>(trees, allocator, 8);
    if (treeArray)
    {
        uint32_t k = 0;
        for (uint32_t i = 0; i < blendTreeCount; ++i)
            if (blendTrees[i])
                treeArray[k++].Set(blendTrees[i]);
        state->m_BlendTreeConstantArray.Set(treeArray);
        state->m_BlendTreeConstantCount = trees;
    }
    state->m_NameID = nameID;
    state->m_PathID = pathID;
    state->m_FullPathID = fullPathID;
    state->m_TagID = tagID;
    state->m_SpeedParamID = speedParamID;
    state->m_MirrorParamID = mirrorParamID;
    state->m_CycleOffsetParamID = cycleOffsetParamID;
    state->m_Speed = speed;
    state->m_CycleOffset = cycleOffset;
    state->m_IKOnFeet = ikOnFeet;
    state->m_WriteDefaultValues = writeDefaultValues;
    state->m_Loop = loop;
    state->m_Mirror = mirror;
    return state;
}

void DestroyStateConstant(StateConstant* state, AnimationAllocator& allocator)
{
    if (!state)
        return;
    allocator.Deallocate(state->m_TransitionConstantArray.Get());
    allocator.Deallocate(state->m_BlendTreeConstantIndexArray.Get());
    allocator.Deallocate(state->m_BlendTreeConstantArray.Get());
    allocator.Deallocate(state);
}

StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount,
                                                 uint32_t defaultState, TransitionConstant* const* anyStates,
                                                 uint32_t anyStateCount, SelectorStateConstant* const* selectors,
                                                 uint32_t selectorCount, uint32_t motionSetCount,
                                                 AnimationAllocator& allocator)
{
    StateMachineConstant* constant = StateMachineNewRecord<StateMachineConstant>(allocator);
    if (!constant)
        return nullptr;
    StateMachineFillOffsetArray(constant->m_StateConstantArray, constant->m_StateConstantCount, states, stateCount,
                                allocator);
    StateMachineFillOffsetArray(constant->m_AnyStateTransitionConstantArray,
                                constant->m_AnyStateTransitionConstantCount, anyStates, anyStateCount, allocator);
    StateMachineFillOffsetArray(constant->m_SelectorStateConstantArray, constant->m_SelectorStateConstantCount,
                                selectors, selectorCount, allocator);
    constant->m_DefaultState = defaultState;
    constant->m_MotionSetCount = motionSetCount;
    return constant;
}

void DestroyStateMachineConstant(StateMachineConstant* constant, AnimationAllocator& allocator)
{
    if (!constant)
        return;
    allocator.Deallocate(constant->m_StateConstantArray.Get());
    allocator.Deallocate(constant->m_AnyStateTransitionConstantArray.Get());
    allocator.Deallocate(constant->m_SelectorStateConstantArray.Get());
    allocator.Deallocate(constant);
}

void RegisterStateConstantNameConversion()
{
    RegisterAllowNameConversion("StateConstant", "m_ID", "m_PathID");
}

const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSetIndex)
{
    if (motionSetIndex >= state.m_BlendTreeConstantIndexCount || state.m_BlendTreeConstantIndexArray.IsNull())
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSetIndex];
    if (index < 0 || uint32_t(index) >= state.m_BlendTreeConstantCount)
        return nullptr;
    return state.m_BlendTreeConstantArray[uint32_t(index)].Get();
}

int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id)
{
    for (uint32_t i = 0; i < constant.m_StateConstantCount; ++i)
    {
        const StateConstant* state = constant.m_StateConstantArray[i].Get();
        if (state && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
            return int32_t(i);
    }
    return -1;
}

const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t index = uint32_t(memory.m_TransitionIndex);
    if (memory.m_TransitionSourceStateIndex == -1)
        return index < constant.m_AnyStateTransitionConstantCount
                   ? constant.m_AnyStateTransitionConstantArray[index].Get()
                   : nullptr;
    const uint32_t source = uint32_t(memory.m_TransitionSourceStateIndex);
    if (source >= constant.m_StateConstantCount)
        return nullptr;
    const StateConstant& state = *constant.m_StateConstantArray[source];
    return index < state.m_TransitionConstantCount ? state.m_TransitionConstantArray[index].Get() : nullptr;
}

bool IsStateMachineUsable(const StateMachineConstant& constant, uint32_t clipCount)
{
    if (!StateMachineArrayUsable(constant.m_StateConstantArray, constant.m_StateConstantCount) ||
        !StateMachineArrayUsable(constant.m_SelectorStateConstantArray, constant.m_SelectorStateConstantCount))
        return false;
    if (constant.m_StateConstantCount > 0 && constant.m_DefaultState >= constant.m_StateConstantCount)
        return false;
    if (!StateMachineTransitionsUsable(constant, constant.m_AnyStateTransitionConstantArray,
                                       constant.m_AnyStateTransitionConstantCount))
        return false;
    for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
    {
        const StateConstant& state = *constant.m_StateConstantArray[s];
        if (!StateMachineTransitionsUsable(constant, state.m_TransitionConstantArray, state.m_TransitionConstantCount))
            return false;
        if (!StateMachineArrayUsable(state.m_BlendTreeConstantArray, state.m_BlendTreeConstantCount))
            return false;
        if (state.m_BlendTreeConstantIndexCount > 0 && state.m_BlendTreeConstantIndexArray.IsNull())
            return false;
        for (uint32_t m = 0; m < state.m_BlendTreeConstantIndexCount; ++m)
        {
            const int32_t index = state.m_BlendTreeConstantIndexArray[m];
            if (index < -1 || (index >= 0 && uint32_t(index) >= state.m_BlendTreeConstantCount))
                return false;
        }
        for (uint32_t t = 0; t < state.m_BlendTreeConstantCount; ++t)
            if (!IsBlendTreeUsable(*state.m_BlendTreeConstantArray[t], clipCount))
                return false;
    }
    for (uint32_t s = 0; s < constant.m_SelectorStateConstantCount; ++s)
    {
        const SelectorStateConstant& selector = *constant.m_SelectorStateConstantArray[s];
        if (!StateMachineArrayUsable(selector.m_TransitionConstantArray, selector.m_TransitionConstantCount))
            return false;
        for (uint32_t t = 0; t < selector.m_TransitionConstantCount; ++t)
        {
            const SelectorTransitionConstant& st = *selector.m_TransitionConstantArray[t];
            if (!StateMachineDestinationUsable(constant, st.m_Destination) ||
                !StateMachineArrayUsable(st.m_ConditionConstantArray, st.m_ConditionConstantCount))
                return false;
        }
    }
    return true;
}
} // namespace animator
