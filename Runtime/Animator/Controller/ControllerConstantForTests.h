/*
 * Builds controller constants in an AnimationAllocator for tests. MakeRecords allocates an array
 * of pointers and the records behind it, and the other helpers fill those records through the raw
 * pointers it returns. MakeSampleController works from the top down: layers, one shared state
 * machine, its states with their trees, the any-state transition and selectors, and last the
 * parameters from FillSampleValues. Conditions and blend nodes name a parameter by the CRC-32 of
 * its name, so those strings must match the ones in FillSampleValues. The allocator owns all the
 * blocks and has to outlive the pointers handed out.
 */
#pragma once
// Test helpers for controller constants: arrays of records made in an
// allocator, and a sample constant with every kind of record filled (two
// layers, a state machine of two states with a 1D, a 2D and a direct blend
// tree, conditions, an any-state transition, entry and exit selectors, a
// skeleton mask, four parameters and their defaults).

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animator/AnimatorBlocksForTests.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Core/Utilities/CRC32.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ControllerTesting
{
using namespace animator;
using AnimatorTesting::FillArray;

// n default records, linked from the array; returned in order.
template <class T>
std::vector<T*> MakeRecords(OffsetPtr<OffsetPtr<T>>& array, uint32_t& count, AnimationAllocator& allocator, size_t n)
{
    // The vector is only a convenience for the caller; the links that belong to the constant are
    // the slots in the allocator.
    std::vector<T*> records;
    OffsetPtr<T>* slots = NewBlobBlock<OffsetPtr<T>>(&allocator, n);
    // Array and count are overwritten, not extended, so a second call on the same pair leaves it
    // with the new records only.
    array = slots;
    count = uint32_t(n);
    for (size_t i = 0; i < n; ++i)
    {
        slots[i] = NewBlobBlock<T>(&allocator);
        records.push_back(slots[i].Get());
    }
    return records;
}

// Gives the array exactly one condition, replacing any it had, because it goes through MakeRecords
// with a count of 1. The exit time is set to 0.25, away from the default 0, so that a lost field
// shows.
inline ConditionConstant* AddCondition(OffsetPtr<OffsetPtr<ConditionConstant>>& array, uint32_t& count,
                                       AnimationAllocator& allocator, uint32_t mode, uint32_t event, float threshold)
{
    ConditionConstant* c = MakeRecords(array, count, allocator, 1)[0];
    c->m_ConditionMode = mode;
    c->m_EventID = event;
    c->m_EventThreshold = threshold;
    c->m_ExitTime = 0.25f;
    return c;
}

// Parameters: Speed (float), Jump (trigger), Grounded (bool), Mode (int).
inline void FillSampleValues(ControllerConstant& c, AnimationAllocator& allocator)
{
    ValueArrayConstant* values = NewBlobBlock<ValueArrayConstant>(&allocator);
    // The last number of each row fits the default arrays below: Jump and Grounded carry 0 and 1
    // and there are two bools, while Speed and Mode carry 0 beside one float and one int.
    FillArray<ValueConstant>(values->m_ValueArray, values->m_Count, allocator,
                             {{ComputeStringCRC32("Speed"), 0, 1, 0},
                              {ComputeStringCRC32("Jump"), 0, 9, 0},
                              {ComputeStringCRC32("Grounded"), 0, 4, 1},
                              {ComputeStringCRC32("Mode"), 0, 3, 0}});
    c.m_Values = values;
    ValueArray* defaults = NewBlobBlock<ValueArray>(&allocator);
    FillArray<bool>(defaults->m_BoolValues, defaults->m_BoolCount, allocator, {false, true});
    FillArray<int32_t>(defaults->m_IntValues, defaults->m_IntCount, allocator, {-3});
    FillArray<float>(defaults->m_FloatValues, defaults->m_FloatCount, allocator, {1.5f});
    // None of the four parameters is a vector; this entry merely gives the position array some
    // content.
    FillArray<float4>(defaults->m_PositionValues, defaults->m_PositionCount, allocator, {float4(1, 2, 3, 4)});
    c.m_DefaultValues = defaults;
}

inline ControllerConstant* MakeSampleController(AnimationAllocator& allocator)
{
    ControllerConstant* c = NewBlobBlock<ControllerConstant>(&allocator);
    std::vector<LayerConstant*> layers = MakeRecords(c->m_LayerArray, c->m_LayerCount, allocator, 2);
    layers[0]->m_Binding = ComputeStringCRC32("Base Layer");
    // Words 0 and 2 get different values and word 1 is left alone, so a mix-up in the order of the
    // words is noticeable.
    layers[0]->m_BodyMask.m_Words[0] = 0xFFFFFFFFu;
    layers[0]->m_BodyMask.m_Words[2] = 3;
    layers[0]->m_DefaultWeight = 1.0f;
    layers[1]->m_Binding = ComputeStringCRC32("Upper");
    // Both layers keep the default state machine index 0 and so share one machine; this layer
    // picks motion set 1 from it, the first layer set 0.
    layers[1]->m_StateMachineMotionSetIndex = 1;
    layers[1]->m_LayerBlendingMode = 1;
    layers[1]->m_DefaultWeight = 0.5f;
    layers[1]->m_IKPass = false;
    layers[1]->m_SyncedLayerAffectsTiming = true;
    SkeletonMask* mask = NewBlobBlock<SkeletonMask>(&allocator);
    FillArray<SkeletonMaskElement>(mask->m_Data, mask->m_Count, allocator,
                                   {{ComputeStringCRC32("Hips"), 1.0f}, {ComputeStringCRC32("Hips/Spine"), 0.5f}});
    layers[1]->m_SkeletonMask = mask;

    StateMachineConstant* sm = MakeRecords(c->m_StateMachineArray, c->m_StateMachineCount, allocator, 1)[0];
    // Matches the two layers' motion sets, and each state below gets an index array of two entries
    // to go with it.
    sm->m_MotionSetCount = 2;
    sm->m_DefaultState = 1;
    std::vector<StateConstant*> states = MakeRecords(sm->m_StateConstantArray, sm->m_StateConstantCount, allocator, 2);
    const char* names[] = {"Idle", "Run"};
    for (int s = 0; s < 2; ++s)
    {
        StateConstant* st = states[s];
        st->m_NameID = ComputeStringCRC32(names[s]);
        // The three IDs differ by one, so that two swapped fields cannot compare equal.
        st->m_PathID = st->m_NameID + 1;
        st->m_FullPathID = st->m_NameID + 2;
        st->m_TagID = 7;
        st->m_Speed = 1.0f + float(s);
        st->m_CycleOffset = 0.125f;
        // Exactly one of the two flags is set in each state, and the other way round in the other,
        // which tells them apart.
        st->m_Loop = s == 1;
        st->m_Mirror = s == 0;
        st->m_SpeedParamID = ComputeStringCRC32("Speed");
        TransitionConstant* t =
            MakeRecords(st->m_TransitionConstantArray, st->m_TransitionConstantCount, allocator, 1)[0];
        // Each state leads to the other: Idle (0) goes to 1, Run (1) goes to 0. Their thresholds
        // are 0.5 and 1.5.
        t->m_DestinationState = uint32_t(1 - s);
        t->m_TransitionDuration = 0.3f;
        t->m_HasExitTime = true;
        t->m_InterruptionSource = 2;
        t->m_CanTransitionToSelf = true;
        AddCondition(t->m_ConditionConstantArray, t->m_ConditionConstantCount, allocator, 3,
                     ComputeStringCRC32("Speed"), 0.5f + float(s));
    }
    // Idle: a 1D tree for motion set 0, none for set 1.
    FillArray<int32_t>(states[0]->m_BlendTreeConstantIndexArray, states[0]->m_BlendTreeConstantIndexCount, allocator,
                       {0, -1});
    BlendTreeConstant* tree1d =
        MakeRecords(states[0]->m_BlendTreeConstantArray, states[0]->m_BlendTreeConstantCount, allocator, 1)[0];
    std::vector<BlendTreeNodeConstant*> nodes = MakeRecords(tree1d->m_NodeArray, tree1d->m_NodeCount, allocator, 3);
    nodes[0]->m_BlendEventID = ComputeStringCRC32("Speed");
    // Children are positions in the tree's own node array, so node 0 is the root over leaves 1 and
    // 2. The thresholds 0 and 2 belong to those children in the same order.
    FillArray<uint32_t>(nodes[0]->m_ChildIndices, nodes[0]->m_ChildCount, allocator, {1, 2});
    Blend1dDataConstant* d1 = NewBlobBlock<Blend1dDataConstant>(&allocator);
    FillArray<float>(d1->m_ChildThresholdArray, d1->m_ChildThresholdCount, allocator, {0.0f, 2.0f});
    nodes[0]->m_Blend1dData = d1;
    nodes[1]->m_ClipID = 0;
    nodes[1]->m_Duration = 1.0f;
    nodes[2]->m_ClipID = 1;
    nodes[2]->m_Duration = 0.5f;
    nodes[2]->m_Mirror = true;
    // Run: a 2D tree for set 0 and a direct tree for set 1.
    FillArray<int32_t>(states[1]->m_BlendTreeConstantIndexArray, states[1]->m_BlendTreeConstantIndexCount, allocator,
                       {0, 1});
    std::vector<BlendTreeConstant*> trees =
        MakeRecords(states[1]->m_BlendTreeConstantArray, states[1]->m_BlendTreeConstantCount, allocator, 2);
    // A simple directional 2D node over two leaves, and a direct node over
    // one.
    std::vector<BlendTreeNodeConstant*> nodes2d =
        MakeRecords(trees[0]->m_NodeArray, trees[0]->m_NodeCount, allocator, 3);
    BlendTreeNodeConstant* n2 = nodes2d[0];
    n2->m_BlendType = 1;
    n2->m_BlendEventID = ComputeStringCRC32("Speed");
    n2->m_BlendEventYID = ComputeStringCRC32("Mode");
    FillArray<uint32_t>(n2->m_ChildIndices, n2->m_ChildCount, allocator, {1, 2});
    // The clips are in the opposite order to the 1D tree, where the first leaf has clip 0.
    nodes2d[1]->m_ClipID = 1;
    nodes2d[2]->m_ClipID = 0;
    Blend2dDataConstant* d2 = NewBlobBlock<Blend2dDataConstant>(&allocator);
    FillArray<Vector2f>(d2->m_ChildPositionArray, d2->m_ChildPositionCount, allocator, {{0, 1}, {1, 0}});
    FillArray<float>(d2->m_ChildMagnitudeArray, d2->m_ChildMagnitudeCount, allocator, {1.0f, 1.0f});
    // The single pair is the second position minus the first: (1, 0) - (0, 1) = (1, -1).
    FillArray<Vector2f>(d2->m_ChildPairVectorArray, d2->m_ChildPairVectorCount, allocator, {{1, -1}});
    FillArray<float>(d2->m_ChildPairAvgMagInvArray, d2->m_ChildPairAvgMagInvCount, allocator, {0.7f});
    MotionNeighborList list;
    FillArray<MotionNeighborList>(d2->m_ChildNeighborListArray, d2->m_ChildNeighborListCount, allocator, {list, list});
    // Filled through the stored element, as the local list is only a blank to copy. List 0 stays
    // empty, so one sample covers both an empty list and one with a single entry.
    FillArray<uint32_t>(d2->m_ChildNeighborListArray[1].m_NeighborArray,
                        d2->m_ChildNeighborListArray[1].m_NeighborCount, allocator, {0u});
    n2->m_Blend2dData = d2;
    std::vector<BlendTreeNodeConstant*> direct =
        MakeRecords(trees[1]->m_NodeArray, trees[1]->m_NodeCount, allocator, 2);
    BlendTreeNodeConstant* nd = direct[0];
    nd->m_BlendType = 4;
    FillArray<uint32_t>(nd->m_ChildIndices, nd->m_ChildCount, allocator, {1});
    direct[1]->m_ClipID = 1;
    BlendDirectDataConstant* dd = NewBlobBlock<BlendDirectDataConstant>(&allocator);
    // One ID per child, here one for the only leaf.
    FillArray<uint32_t>(dd->m_ChildBlendEventIDArray, dd->m_ChildBlendEventIDCount, allocator,
                        {ComputeStringCRC32("Speed")});
    dd->m_NormalizedBlendValues = true;
    nd->m_BlendDirectData = dd;

    TransitionConstant* any =
        MakeRecords(sm->m_AnyStateTransitionConstantArray, sm->m_AnyStateTransitionConstantCount, allocator, 1)[0];
    any->m_DestinationState = 0;
    // Differs from the default 0.9 while m_HasExitTime stays false, so the value has to survive
    // even when the flag is off.
    any->m_ExitTime = 0.75f;
    any->m_OrderedInterruption = false;
    AddCondition(any->m_ConditionConstantArray, any->m_ConditionConstantCount, allocator, 1, ComputeStringCRC32("Jump"),
                 0.0f);
    std::vector<SelectorStateConstant*> selectors =
        MakeRecords(sm->m_SelectorStateConstantArray, sm->m_SelectorStateConstantCount, allocator, 2);
    // Selector 1 keeps its defaults: it is not an entry and has no transitions.
    selectors[0]->m_IsEntry = true;
    selectors[0]->m_FullPathID = 99;
    SelectorTransitionConstant* st =
        MakeRecords(selectors[0]->m_TransitionConstantArray, selectors[0]->m_TransitionConstantCount, allocator, 1)[0];
    // Leads to state 1, the same state that m_DefaultState names.
    st->m_Destination = 1;
    AddCondition(st->m_ConditionConstantArray, st->m_ConditionConstantCount, allocator, 4,
                 ComputeStringCRC32("Grounded"), 0.0f);
    FillSampleValues(*c, allocator);
    return c;
}
} // namespace ControllerTesting
