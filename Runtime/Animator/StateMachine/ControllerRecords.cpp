/*
 * Builds and releases the records a controller runs on: its input, its memory, its workspace and
 * the constant that describes it. The creators size their arrays from the constant's counts and
 * then fill one entry per state machine or layer, skipping null ones. Each destroy function must
 * get the allocator its record came from, and it frees nested records before the arrays that point
 * to them. Allocation can fail part way, so counts and pointer tests together decide what a later
 * loop may touch.
 */
#include "Runtime/Animator/StateMachine/ControllerRecords.h"

#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/StateMachine/StateMachineAllocation.h"
#include "Runtime/Serialization/Transfer/AnimationAllocator.h"

#include <algorithm>
#include <new>

namespace animator
{

namespace
{
// Counts bool and trigger values together: float, bool, trigger, bool gives 3. A null array counts
// as 0.
uint32_t ControllerBoolValueCount(const ValueArrayConstant* values)
{
    uint32_t count = 0;
    if (values)
        for (uint32_t i = 0; i < values->m_Count; ++i)
        {
            const uint32_t type = values->m_ValueArray[i].m_Type;
            if (type == kBoolType || type == kTriggerType)
                ++count;
        }
    return count;
}
} // namespace

ControllerInput* CreateControllerInput(const ControllerConstant& constant, AnimationAllocator& allocator)
{
    ControllerInput* input = StateMachineNewRecord<ControllerInput>(allocator);
    // One request entry per layer.
    if (input)
        input->m_GotoStateRequests = StateMachineNewArray<GotoStateRequest>(constant.m_LayerCount, allocator, 4);
    return input;
}

void DestroyControllerInput(ControllerInput* input, AnimationAllocator& allocator)
{
    if (!input)
        return;
    allocator.Deallocate(input->m_GotoStateRequests);
    allocator.Deallocate(input);
}

// Returns null only when the record itself cannot be allocated; a failed inner array leaves its
// pointer null, and the steps below skip it.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, AnimationAllocator& allocator)
{
    ControllerMemory* memory = StateMachineNewRecord<ControllerMemory>(allocator);
    if (!memory)
        return nullptr;
    memory->m_LayerCount = constant.m_LayerCount;
    // Set whether or not the array below is obtained, which is why DestroyControllerMemory tests
    // the array pointer before it loops.
    memory->m_StateMachineCount = constant.m_StateMachineCount;
    memory->m_StateMachineMemory.Set(
        StateMachineNewArray<OffsetPtr<StateMachineMemory>>(constant.m_StateMachineCount, allocator, 8));
    memory->m_LayerWeights.Set(StateMachineNewArray<float>(constant.m_LayerCount, allocator, 4));
    if (const ValueArrayConstant* values = constant.m_Values.Get())
    {
        memory->m_Values.Set(CreateValueArray(*values, allocator));
        // The defaults are copied into this memory's own array, so running values change without
        // touching the constant.
        if (memory->m_Values.Get() && constant.m_DefaultValues.Get())
            ValueArrayCopy(*constant.m_DefaultValues, *memory->m_Values);
    }
    // Each layer starts at its constant's default weight.
    if (float* weights = memory->m_LayerWeights.Get())
        for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
            if (const LayerConstant* layer = constant.m_LayerArray[i].Get())
                weights[i] = layer->m_DefaultWeight;
    if (OffsetPtr<StateMachineMemory>* machines = memory->m_StateMachineMemory.Get())
        for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
            if (const StateMachineConstant* machine = constant.m_StateMachineArray[i].Get())
                machines[i].Set(CreateStateMachineMemory(*machine, allocator));
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, AnimationAllocator& allocator)
{
    if (!memory)
        return;
    // The machines' memories go first, since the array freed below holds the only pointers to them
    // used here.
    if (OffsetPtr<StateMachineMemory>* machines = memory->m_StateMachineMemory.Get())
        for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
            DestroyStateMachineMemory(machines[i].Get(), allocator);
    if (memory->m_Values.Get())
        DestroyValueArray(memory->m_Values.Get(), allocator);
    allocator.Deallocate(memory->m_LayerWeights.Get());
    allocator.Deallocate(memory->m_StateMachineMemory.Get());
    allocator.Deallocate(memory);
}

// Creates scratch space and outputs for every state machine of the controller. A null result means
// that the record itself could not be allocated.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, AnimationAllocator& allocator)
{
    ControllerWorkspace* workspace = StateMachineNewRecord<ControllerWorkspace>(allocator);
    if (!workspace)
        return nullptr;
    const uint32_t n = constant.m_StateMachineCount;
    workspace->m_StateMachineOutputs = StateMachineNewArray<StateMachineOutput*>(n, allocator, 8);
    workspace->m_StateMachineWorkspaces = StateMachineNewArray<StateMachineWorkspace*>(n, allocator, 8);
    // Returns before the count is set. DestroyControllerWorkspace loops up to that count without
    // testing the arrays, so the count may be set only once both exist.
    if (n > 0 && (!workspace->m_StateMachineOutputs || !workspace->m_StateMachineWorkspaces))
        return workspace;
    workspace->m_StateMachineCount = n;
    // One weight array serves the whole workspace, so it is sized for the largest machine: motion
    // set counts of 2, 5 and 3 give 5 entries.
    uint32_t motionSets = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (const StateMachineConstant* machine = constant.m_StateMachineArray[i].Get())
            motionSets = std::max(motionSets, machine->m_MotionSetCount);
    workspace->m_MotionSetWeights = StateMachineNewArray<float>(motionSets, allocator, 4);
    for (uint32_t i = 0; i < n; ++i)
    {
        const StateMachineConstant* machine = constant.m_StateMachineArray[i].Get();
        if (!machine)
            continue;
        // Output and workspace are built from the same node count, so that they agree on the tree
        // size they can hold.
        const uint32_t nodes = GetStateMachineMaxNodeCount(*machine);
        workspace->m_StateMachineOutputs[i] = CreateStateMachineOutput(*machine, nodes, allocator);
        workspace->m_StateMachineWorkspaces[i] = CreateStateMachineWorkspace(*machine, nodes, allocator);
    }
    // One byte per bool or trigger value, not per value, so an index into m_Values can lie past
    // its end.
    workspace->m_TriggerConsumed =
        StateMachineNewArray<uint8_t>(ControllerBoolValueCount(constant.m_Values.Get()), allocator, 1);
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, AnimationAllocator& allocator)
{
    if (!workspace)
        return;
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        // An output is a single block and its entry may be null for a null machine, both of which
        // ReleaseRecord covers; a workspace has its own destroy function.
        ReleaseRecord(workspace->m_StateMachineOutputs[i], allocator);
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspaces[i], allocator);
    }
    allocator.Deallocate(workspace->m_MotionSetWeights);
    allocator.Deallocate(workspace->m_TriggerConsumed);
    allocator.Deallocate(workspace->m_StateMachineWorkspaces);
    allocator.Deallocate(workspace->m_StateMachineOutputs);
    allocator.Deallocate(workspace);
}

// Builds a layer that refers to its state machine and motion set by index; the other fields get
// fixed starting values.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, AnimationAllocator& allocator)
{
    LayerConstant* layer = StateMachineNewRecord<LayerConstant>(allocator);
    if (!layer)
        return nullptr;
    layer->m_StateMachineIndex = stateMachineIndex;
    layer->m_StateMachineMotionSetIndex = motionSetIndex;
    layer->m_BodyMask = HumanPoseMask();
    layer->m_SkeletonMask.Set(nullptr);
    layer->m_LayerBlendingMode = 0;
    layer->m_IKPass = true;
    layer->m_SyncedLayerAffectsTiming = false;
    // Left unset by the record's own rules; 0 is what the sampling path needs.
    layer->m_Binding = 0;
    // CreateControllerMemory copies this into the running layer weights, so the layer starts
    // without weight unless the caller changes it.
    layer->m_DefaultWeight = 0.0f;
    return layer;
}

// Stores the given pointers without cloning what they point to, so layers, machines and values
// must outlive the constant.
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers,
                                             uint32_t stateMachineCount, StateMachineConstant* const* stateMachines,
                                             ValueArrayConstant* values, ValueArray* defaultValues,
                                             AnimationAllocator& allocator)
{
    ControllerConstant* constant = StateMachineNewRecord<ControllerConstant>(allocator);
    if (!constant)
        return nullptr;
    // The count is set together with its array. If the allocation fails, the layer count is not
    // raised, and loops over it do not reach a null array.
    if (OffsetPtr<LayerConstant>* entries = StateMachineNewArray<OffsetPtr<LayerConstant>>(layerCount, allocator, 8))
    {
        for (uint32_t i = 0; i < layerCount; ++i)
            entries[i].Set(layers[i]);
        constant->m_LayerArray.Set(entries);
        constant->m_LayerCount = layerCount;
    }
    // The same pairing of array and count holds for the state machines.
    if (OffsetPtr<StateMachineConstant>* entries =
            StateMachineNewArray<OffsetPtr<StateMachineConstant>>(stateMachineCount, allocator, 8))
    {
        for (uint32_t i = 0; i < stateMachineCount; ++i)
            entries[i].Set(stateMachines[i]);
        constant->m_StateMachineArray.Set(entries);
        constant->m_StateMachineCount = stateMachineCount;
    }
    // Either may be null: CreateControllerMemory tests both before it uses them.
    constant->m_Values.Set(values);
    constant->m_DefaultValues.Set(defaultValues);
    return constant;
}

// Frees the two pointer arrays and the record only. The layers, state machines, values and default
// values passed in at creation stay with whoever made them and have to be released separately.
void DestroyControllerConstant(ControllerConstant* constant, AnimationAllocator& allocator)
{
    if (!constant)
        return;
    allocator.Deallocate(constant->m_LayerArray.Get());
    allocator.Deallocate(constant->m_StateMachineArray.Get());
    allocator.Deallocate(constant);
}
} // namespace animator
