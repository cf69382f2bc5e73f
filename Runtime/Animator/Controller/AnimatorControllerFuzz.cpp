// Feeds arbitrary bytes to an animator controller as its stored form: the
// first byte picks the reader (0 native, 1 byte-swapping, 2 tolerant over
// the controller's own type tree), the rest is the object. Awakening checks
// the constant; a constant that was kept is then walked the way the
// evaluation walks it (every layer's state machine, every state's motion
// sets, blend tree children and clips, every destination), its names are
// looked up, and the controller is written back and cleaned up.
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/Controller/ControllerConstantValidation.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>

using namespace animator;

namespace
{
// Every node once, in order: children after their parent, clips in the list.
uint32_t WalkTree(const BlendTreeConstant& tree, uint32_t clipCount)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < tree.m_NodeCount; ++i)
    {
        const BlendTreeNodeConstant& n = *tree.m_NodeArray[i];
        if (n.m_ClipID != BlendTreeNodeConstant::kNoClip && n.m_ClipID >= clipCount)
            __builtin_trap();
        for (uint32_t c = 0; c < n.m_ChildCount; ++c)
            if (n.m_ChildIndices[c] <= i || n.m_ChildIndices[c] >= tree.m_NodeCount)
                __builtin_trap();
        sum += n.m_ClipID + n.m_ChildCount;
    }
    return sum;
}

void WalkDestination(const StateMachineConstant& machine, uint32_t destination)
{
    if (destination == 0xFFFFFFFFu)
        return;
    if (destination < 30000)
    {
        if (destination >= machine.m_StateConstantCount)
            __builtin_trap();
        return;
    }
    if (destination - 30000 >= machine.m_SelectorStateConstantCount)
        __builtin_trap();
}

void Use(AnimatorController& controller)
{
    controller.AwakeFromLoad(kAwakeDefault);
    const ControllerConstant* c = controller.GetControllerConstant();
    const uint32_t clipCount = uint32_t(controller.GetAnimationClips().size());
    if (c != nullptr)
    {
        if (!ValidateControllerConstant(*c, clipCount).empty())
            __builtin_trap();
        volatile uint32_t sum = 0;
        for (uint32_t l = 0; l < c->m_LayerCount; ++l)
        {
            const LayerConstant& layer = *c->m_LayerArray[l];
            sum = sum + uint32_t(controller.StringFromID(layer.m_Binding).size());
            const StateMachineConstant& machine = *c->m_StateMachineArray[layer.m_StateMachineIndex];
            for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
            {
                const StateConstant& state = *machine.m_StateConstantArray[s];
                sum = sum + uint32_t(controller.StringFromID(state.m_NameID).size());
                const int32_t index = state.m_BlendTreeConstantIndexArray[layer.m_StateMachineMotionSetIndex];
                if (index != -1)
                {
                    sum = sum + WalkTree(*state.m_BlendTreeConstantArray[index], clipCount);
                }
                for (uint32_t t = 0; t < state.m_TransitionConstantCount; ++t)
                    WalkDestination(machine, state.m_TransitionConstantArray[t]->m_DestinationState);
            }
            for (uint32_t t = 0; t < machine.m_AnyStateTransitionConstantCount; ++t)
                WalkDestination(machine, machine.m_AnyStateTransitionConstantArray[t]->m_DestinationState);
            if (machine.m_StateConstantCount > 0)
                sum = sum + machine.m_StateConstantArray[machine.m_DefaultState]->m_NameID;
        }
        const ValueArrayConstant* values = c->m_Values.Get();
        for (uint32_t p = 0; values != nullptr && p < values->m_Count; ++p)
            sum = sum + uint32_t(controller.StringFromID(values->m_ValueArray[p].m_ID).size());
    }
    controller.GetBehaviourVectorDescription().ForEachBehaviour(
        StateKey{0, 0}, uint32_t(controller.GetBehaviours().size()), [](uint32_t) {});
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(controller, again, 0);
    controller.MainThreadCleanup();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<AnimatorController>(data, size, Use);
    return 0;
}
