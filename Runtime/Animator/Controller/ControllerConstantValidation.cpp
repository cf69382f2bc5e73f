/*
 * Walks a controller constant from its root down to single blend tree nodes and reports the first
 * index, count or pointer that does not fit. Each check returns an empty string for success and a
 * message otherwise, and callers stop at the first message, some adding the position of the state
 * or machine. State machines are checked before the layers that refer to them, and arrays before
 * their elements, so later steps can follow pointers that earlier ones have proved. The clip count
 * is handed down unchanged to the blend trees, where clips are named. Nothing in the constant is
 * modified.
 */
#include "Runtime/Animator/Controller/ControllerConstantValidation.h"

#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/StateMachine/BlendTree.h"
#include "Runtime/Core/Utilities/StringFormat.h"

namespace animator
{
namespace
{
// Destinations share one number range: below this value they are state indices, from it upwards
// selector indices with the base added. 30002 therefore means selector 2.
constexpr uint32_t kControllerSelectorBase = 30000;
// Stands for a transition without a destination and is accepted as it is. It has to be tested
// before the ranges, or it would count as a huge selector index and be refused.
constexpr uint32_t kControllerNoDestination = 0xFFFFFFFFu;

// A record array whose count claims elements its storage lacks.
template <class T> bool ControllerArrayMissing(const OffsetPtr<T>& array, uint32_t count)
{
    // A null array with a count of 0 is a valid empty array, so only a positive count without
    // storage is a problem.
    return count > 0 && array.IsNull();
}

// The text in "what" opens the message, so that ordinary and selector transitions can share the
// check. The limits are the counts of the machine that owns the transition, since a destination
// cannot name a state of another machine.
QueltStr ControllerCheckDestination(uint32_t destination, const StateMachineConstant& machine, const char* what)
{
    if (destination == kControllerNoDestination)
        return QueltStr();
    if (destination < kControllerSelectorBase)
    {
        if (destination >= machine.m_StateConstantCount)
            return Format("%s names state %u of %u", what, destination, machine.m_StateConstantCount).c_str();
        return QueltStr();
    }
    // The subtraction cannot wrap here, as smaller values have returned above. With 2 selectors,
    // 30001 passes and 30002 is refused as selector 2 of 2.
    if (destination - kControllerSelectorBase >= machine.m_SelectorStateConstantCount)
        return Format("%s names selector %u of %u", what, destination - kControllerSelectorBase,
                      machine.m_SelectorStateConstantCount)
            .c_str();
    return QueltStr();
}

QueltStr ControllerCheckConditions(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count)
{
    // Must come before the loop, which indexes the array. With a count of 0 neither does anything
    // and the list passes.
    if (ControllerArrayMissing(conditions, count))
        return "a condition array is missing";
    for (uint32_t i = 0; i < count; ++i)
        if (conditions[i].IsNull())
            return "a condition is missing";
    return QueltStr();
}

// Serves the transitions of a state as well as the any-state transitions of a machine. Selector
// transitions are another record type and are checked in ControllerCheckStateMachine with the same
// two helpers.
QueltStr ControllerCheckTransitions(const OffsetPtr<OffsetPtr<TransitionConstant>>& transitions, uint32_t count,
                                    const StateMachineConstant& machine)
{
    if (ControllerArrayMissing(transitions, count))
        return "a transition array is missing";
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant* t = transitions[i].Get();
        if (t == nullptr)
            return "a transition is missing";
        QueltStr problem = ControllerCheckDestination(t->m_DestinationState, machine, "a transition");
        // Conditions are looked at only when the destination was fine, so that the first message
        // is not overwritten by an empty result.
        if (problem.empty())
            problem = ControllerCheckConditions(t->m_ConditionConstantArray, t->m_ConditionConstantCount);
        if (!problem.empty())
            return problem;
    }
    return QueltStr();
}

// Children inside the node array and clips inside the clip list, with
// their positions named; then the evaluation's own check.
QueltStr ControllerCheckBlendTree(const BlendTreeConstant& tree, uint32_t clipCount)
{
    if (ControllerArrayMissing(tree.m_NodeArray, tree.m_NodeCount))
        return "a blend tree's nodes are missing";
    const uint32_t n = tree.m_NodeCount;
    // Proves that every node is present and every child index is below the node count before
    // IsBlendTreeUsable is given the tree. These messages also say which node is at fault, which
    // the one after the loop does not.
    for (uint32_t i = 0; i < n; ++i)
    {
        const BlendTreeNodeConstant* node = tree.m_NodeArray[i].Get();
        if (node == nullptr)
            return "a blend tree node is missing";
        if (ControllerArrayMissing(node->m_ChildIndices, node->m_ChildCount))
            return "a blend tree node's children are missing";
        for (uint32_t c = 0; c < node->m_ChildCount; ++c)
            if (node->m_ChildIndices[c] >= n)
                return Format("blend tree node %u names child %u of %u nodes", i, node->m_ChildIndices[c], n).c_str();
        // A node without a clip carries kNoClip, which would fail the range test and so is let
        // through first. With 3 clips the IDs 0 to 2 pass, and with none only kNoClip does.
        if (node->m_ClipID != BlendTreeNodeConstant::kNoClip && node->m_ClipID >= clipCount)
            return Format("blend tree node %u names clip %u of %u", i, node->m_ClipID, clipCount).c_str();
    }
    // Children after their parents (so no cycles), data arrays of the child
    // count, neighbours among the children: what the evaluation follows.
    if (!IsBlendTreeUsable(tree, clipCount))
        return "a blend tree cannot be evaluated (children before their parent, or data arrays of another length)";
    return QueltStr();
}

// Needs the owning machine for two limits: the destinations of the state's transitions and the
// number of motion sets the state has to cover.
QueltStr ControllerCheckState(const StateConstant& state, const StateMachineConstant& machine, uint32_t clipCount)
{
    QueltStr problem =
        ControllerCheckTransitions(state.m_TransitionConstantArray, state.m_TransitionConstantCount, machine);
    if (!problem.empty())
        return problem;
    if (ControllerArrayMissing(state.m_BlendTreeConstantIndexArray, state.m_BlendTreeConstantIndexCount) ||
        ControllerArrayMissing(state.m_BlendTreeConstantArray, state.m_BlendTreeConstantCount))
        return "a state's blend trees are missing";
    // More entries than motion sets are accepted, fewer are not. Together with the layer check in
    // ValidateControllerConstant, which keeps a layer's motion set below the machine's count, this
    // puts a layer's motion set inside the index array of every state.
    if (state.m_BlendTreeConstantIndexCount < machine.m_MotionSetCount)
        return Format("a state has %u motion set entries of %u", state.m_BlendTreeConstantIndexCount,
                      machine.m_MotionSetCount)
            .c_str();
    for (uint32_t i = 0; i < state.m_BlendTreeConstantIndexCount; ++i)
    {
        const int32_t index = state.m_BlendTreeConstantIndexArray[i];
        // -1 means no motion for that set and is valid. Other negative values are refused before
        // the cast to unsigned. With 2 trees the accepted values are -1, 0 and 1.
        if (index != -1 && (index < 0 || uint32_t(index) >= state.m_BlendTreeConstantCount))
            return Format("a state names blend tree %d of %u", index, state.m_BlendTreeConstantCount).c_str();
    }
    // Goes over all trees of the state, including those that no motion set entry names.
    for (uint32_t t = 0; t < state.m_BlendTreeConstantCount; ++t)
    {
        const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
        if (tree == nullptr)
            return "a blend tree is missing";
        problem = ControllerCheckBlendTree(*tree, clipCount);
        if (!problem.empty())
            return problem;
    }
    return QueltStr();
}

// The three arrays are tested together first, because the checks of single transitions compare
// against the state and selector counts, and those counts mean something only if the arrays exist.
QueltStr ControllerCheckStateMachine(const StateMachineConstant& machine, uint32_t clipCount)
{
    if (ControllerArrayMissing(machine.m_StateConstantArray, machine.m_StateConstantCount) ||
        ControllerArrayMissing(machine.m_AnyStateTransitionConstantArray, machine.m_AnyStateTransitionConstantCount) ||
        ControllerArrayMissing(machine.m_SelectorStateConstantArray, machine.m_SelectorStateConstantCount))
        return "a state machine's arrays are missing";
    // A machine without states is evaluated as empty; with states, the
    // default must be one of them.
    if (machine.m_StateConstantCount > 0 && machine.m_DefaultState >= machine.m_StateConstantCount)
        return Format("the default state %u is not one of %u states", machine.m_DefaultState,
                      machine.m_StateConstantCount)
            .c_str();
    for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
    {
        const StateConstant* state = machine.m_StateConstantArray[s].Get();
        if (state == nullptr)
            return "a state is missing";
        QueltStr problem = ControllerCheckState(*state, machine, clipCount);
        // The prefix is added on the way up, and the caller adds the machine's in the same way, so
        // a message can read "state machine 0: state 4: a transition is missing".
        if (!problem.empty())
            return Format("state %u: %s", s, problem.c_str()).c_str();
    }
    // Any-state transitions belong to the machine and not to one state, so their messages carry no
    // state number.
    QueltStr problem = ControllerCheckTransitions(machine.m_AnyStateTransitionConstantArray,
                                                  machine.m_AnyStateTransitionConstantCount, machine);
    if (!problem.empty())
        return problem;
    // A selector's transitions use the same destination encoding as a state's, so a selector may
    // lead to a state or on to another selector.
    for (uint32_t s = 0; s < machine.m_SelectorStateConstantCount; ++s)
    {
        const SelectorStateConstant* selector = machine.m_SelectorStateConstantArray[s].Get();
        if (selector == nullptr ||
            ControllerArrayMissing(selector->m_TransitionConstantArray, selector->m_TransitionConstantCount))
            return "a selector is missing";
        for (uint32_t t = 0; t < selector->m_TransitionConstantCount; ++t)
        {
            const SelectorTransitionConstant* transition = selector->m_TransitionConstantArray[t].Get();
            if (transition == nullptr)
                return "a selector transition is missing";
            problem = ControllerCheckDestination(transition->m_Destination, machine, "a selector transition");
            if (problem.empty())
                problem = ControllerCheckConditions(transition->m_ConditionConstantArray,
                                                    transition->m_ConditionConstantCount);
            if (!problem.empty())
                return problem;
        }
    }
    return QueltStr();
}
} // namespace

// Messages are worded to follow a subject given by the caller, as in "its layers or state machines
// are missing". Null masks and null parameter values are accepted as not present, while a null
// layer or state machine is an error.
QueltStr ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount)
{
    if (ControllerArrayMissing(constant.m_LayerArray, constant.m_LayerCount) ||
        ControllerArrayMissing(constant.m_StateMachineArray, constant.m_StateMachineCount))
        return "its layers or state machines are missing";
    // Has to run before the layer loop, which dereferences the machine a layer names and relies on
    // it not being null.
    for (uint32_t m = 0; m < constant.m_StateMachineCount; ++m)
    {
        const StateMachineConstant* machine = constant.m_StateMachineArray[m].Get();
        if (machine == nullptr)
            return "a state machine is missing";
        QueltStr problem = ControllerCheckStateMachine(*machine, clipCount);
        if (!problem.empty())
            return Format("state machine %u: %s", m, problem.c_str()).c_str();
    }
    for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
    {
        const LayerConstant* layer = constant.m_LayerArray[l].Get();
        if (layer == nullptr)
            return "a layer is missing";
        // Guards the array access that follows. Several layers may name the same machine, as
        // nothing here asks for distinct indices.
        if (layer->m_StateMachineIndex >= constant.m_StateMachineCount)
            return Format("layer %u names state machine %u of %u", l, layer->m_StateMachineIndex,
                          constant.m_StateMachineCount)
                .c_str();
        const StateMachineConstant& machine = *constant.m_StateMachineArray[layer->m_StateMachineIndex];
        // A machine without states has no motions to choose from, so the layer's motion set is not
        // checked for it. Otherwise the index must be below the count: with 2 motion sets, 0 and 1
        // pass.
        if (machine.m_StateConstantCount > 0 && layer->m_StateMachineMotionSetIndex >= machine.m_MotionSetCount)
            return Format("layer %u names motion set %u of %u", l, layer->m_StateMachineMotionSetIndex,
                          machine.m_MotionSetCount)
                .c_str();
        // A layer may do without a mask. One that is present must have its data if it claims
        // elements.
        if (!layer->m_SkeletonMask.IsNull() &&
            ControllerArrayMissing(layer->m_SkeletonMask->m_Data, layer->m_SkeletonMask->m_Count))
            return "a skeleton mask is missing";
    }
    if (!constant.m_Values.IsNull())
    {
        const ValueArrayConstant& values = *constant.m_Values;
        if (ControllerArrayMissing(values.m_ValueArray, values.m_Count))
            return "its parameters are missing";
        // Comes after the test for missing storage, since the parameter array has to be there
        // before the indices in it are compared with the number of values of each type.
        if (!ValueArrayConstantIndicesFit(values))
            return "a parameter's index lies outside the values of its type";
    }
    return QueltStr();
}
} // namespace animator
