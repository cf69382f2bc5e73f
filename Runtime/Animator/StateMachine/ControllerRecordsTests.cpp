/*
 * Builds state, state machine and controller constants by hand, makes run-time records from them
 * and checks how those records start out. Heap blocks come from an allocator that fills them with
 * a nonzero pattern and counts what is held, so an unset field shows as a wrong value and a missed
 * release as a nonzero count at the end. Trees, transitions and parameters live in the fixture's
 * blob allocator instead, so a test releases by hand just what it made on the heap. Two tests
 * outside the fixture cover record sizes and an accepted field name.
 */
#include "Runtime/Animator/StateMachine/ControllerRecords.h"

#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Runtime/Serialization/Transfer/BlobWrite.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace animator;
using namespace animator::testing;

// Hands out memory full of 0xCD, so that a field nobody sets shows.
class PoisonAllocator : public AnimationAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        void* p = m_Inner.Allocate(size, alignment);
        // The repeated byte reads neither as zero, nor as null, nor as -1, so a check for a
        // cleared field cannot pass by luck.
        std::memset(p, 0xCD, size);
        return p;
    }
    void Deallocate(void* p) override { m_Inner.Deallocate(p); }
    // Public, so that a test can ask it what is still held after teardown.
    CountingAllocator m_Inner;
};

class ControllerRecordsTest : public ::testing::Test
{
protected:
    // m_Blob is declared before m_Build and is therefore already constructed when the builder
    // receives it. Keep that order.
    ControllerRecordsTest() : m_Build(m_Blob) {}

    // One tree entry per motion set, null for none; no transitions, speed 1. The three IDs are
    // consecutive: name 20 gives path 21 and full path 22, so states of one machine need names at
    // least 3 apart for lookups to stay unambiguous.
    StateConstant* State(std::vector<BlendTreeConstant*> trees, uint32_t name)
    {
        return CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, trees.data(),
                                   uint32_t(trees.size()), name, name + 1, name + 2, 0, true, m_Heap);
    }

    AnimationBlobAllocator m_Blob;
    PoisonAllocator m_Heap;
    TreeBuilder m_Build;
};

TEST_F(ControllerRecordsTest, AStateConstantIndexesItsNonNullTreesPerMotionSet)
{
    BlendTreeConstant* a = m_Build.Tree({m_Build.Leaf(0)});
    BlendTreeConstant* b = m_Build.Tree({m_Build.Node1D(1, {1, 2}, {0, 1}), m_Build.Leaf(1), m_Build.Leaf(2)});
    TransitionConstant* t = Transition(m_Blob, {});
    TransitionConstant* transitions[] = {t};
    // The null entry keeps its motion set position but takes no place among the stored trees: {a,
    // null, b} becomes the indices {0, -1, 1} over two trees.
    BlendTreeConstant* trees[] = {a, nullptr, b};
    StateConstant* state = CreateStateConstant(transitions, 1, 0.5f, 7, false, false, true, 8, 0.25f, 9, trees, 3, 11,
                                               12, 13, 14, true, m_Heap);
    ASSERT_EQ(state->m_BlendTreeConstantIndexCount, 3u);
    EXPECT_EQ(state->m_BlendTreeConstantIndexArray[0], 0);
    EXPECT_EQ(state->m_BlendTreeConstantIndexArray[1], -1);
    EXPECT_EQ(state->m_BlendTreeConstantIndexArray[2], 1);
    ASSERT_EQ(state->m_BlendTreeConstantCount, 2u);
    EXPECT_EQ(GetStateBlendTree(*state, 0), a);
    EXPECT_EQ(GetStateBlendTree(*state, 1), nullptr);
    EXPECT_EQ(GetStateBlendTree(*state, 2), b);
    // A motion set past the end reads like an empty one.
    EXPECT_EQ(GetStateBlendTree(*state, 3), nullptr);
    ASSERT_EQ(state->m_TransitionConstantCount, 1u);
    EXPECT_EQ(state->m_TransitionConstantArray[0].Get(), t);
    EXPECT_EQ(state->m_SpeedParamID, 7u);
    EXPECT_EQ(state->m_MirrorParamID, 8u);
    EXPECT_EQ(state->m_CycleOffsetParamID, 9u);
    EXPECT_EQ(state->m_NameID, 11u);
    EXPECT_EQ(state->m_PathID, 12u);
    EXPECT_EQ(state->m_FullPathID, 13u);
    EXPECT_EQ(state->m_TagID, 14u);
    EXPECT_FLOAT_EQ(state->m_Speed, 0.5f);
    EXPECT_FLOAT_EQ(state->m_CycleOffset, 0.25f);
    EXPECT_FALSE(state->m_IKOnFeet);
    EXPECT_FALSE(state->m_WriteDefaultValues);
    EXPECT_TRUE(state->m_Mirror);
    EXPECT_TRUE(state->m_Loop);

    StateConstant* states[] = {state, State({a}, 20)};
    StateMachineConstant* machine = CreateStateMachineConstant(states, 2, 1, transitions, 1, nullptr, 0, 3, m_Heap);
    // The largest single tree counts, not the sum: a has one node and b has three.
    EXPECT_EQ(GetStateMachineMaxNodeCount(*machine), 3u);
    // One lookup takes any of the three IDs. State 0 answers to 11, 12 and 13, state 1 to 20, 21
    // and 22; an ID that nobody carries gives -1.
    EXPECT_EQ(FindStateIndex(*machine, 22), 1); // full path
    EXPECT_EQ(FindStateIndex(*machine, 12), 0); // path
    EXPECT_EQ(FindStateIndex(*machine, 20), 1); // name
    EXPECT_EQ(FindStateIndex(*machine, 99), -1);

    // A new memory starts in the default state, not in transition.
    StateMachineMemory* memory = CreateStateMachineMemory(*machine, m_Heap);
    EXPECT_EQ(memory->m_CurrentStateIndex, 1u);
    EXPECT_EQ(memory->m_NextStateIndex, 0u);
    EXPECT_EQ(memory->m_TransitionIndex, -1);
    EXPECT_EQ(memory->m_TransitionSourceStateIndex, -1);
    EXPECT_EQ(memory->m_TransitionType, 1u);
    EXPECT_FALSE(memory->m_InTransition);
    EXPECT_FALSE(memory->m_ActiveGotoState);
    EXPECT_EQ(GetActiveTransition(*machine, *memory), nullptr);
    ASSERT_EQ(memory->m_MotionSetCount, 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(memory->m_MotionSetAutoWeightArray[i], 0.0f);
    // The memory is edited by hand from here on to steer the lookup. Source state -1 selects the
    // machine's any-state list and source 0 the list of state 0; both were built from the same
    // array, so t is the answer either way.
    memory->m_TransitionIndex = 0;
    EXPECT_EQ(GetActiveTransition(*machine, *memory), t); // the any-state list
    memory->m_TransitionSourceStateIndex = 0;
    EXPECT_EQ(GetActiveTransition(*machine, *memory), t);
    // Both lists hold one transition, so index 4 lies outside and must give null instead of a read
    // past the end.
    memory->m_TransitionIndex = 4;
    EXPECT_EQ(GetActiveTransition(*machine, *memory), nullptr);

    DestroyStateMachineMemory(memory, m_Heap);
    // Destroying a machine leaves its states alone, so each state is released separately
    // afterwards.
    DestroyStateMachineConstant(machine, m_Heap);
    DestroyStateConstant(states[1], m_Heap);
    DestroyStateConstant(state, m_Heap);
    EXPECT_EQ(m_Heap.m_Inner.Held(), 0u);
}

TEST_F(ControllerRecordsTest, AMachineWithoutTreesStillGetsOneBlendRecordPerMotionSet)
{
    StateConstant* states[] = {State({nullptr, nullptr}, 1)};
    StateMachineConstant* machine = CreateStateMachineConstant(states, 1, 0, nullptr, 0, nullptr, 0, 2, m_Heap);
    StateMachineOutput* output = CreateStateMachineOutput(*machine, 0, m_Heap);
    EXPECT_FALSE(output->m_IKOnFeet);
    // The same bit that EvaluateState looks for in the mask it is passed, and replaces there.
    EXPECT_EQ(output->m_CurrentStateMessageMask, 128);
    EXPECT_EQ(output->m_NextStateMessageMask, 128);
    EXPECT_FALSE(output->m_Interrupted);
    StateMachineWorkspace* workspace = CreateStateMachineWorkspace(*machine, 0, m_Heap);
    const BlendTreeWorkspaceSet& set = *workspace->m_BlendTreeWorkspaceSet;
    ASSERT_EQ(set.m_MotionSetCount, 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        // With no tree there is nothing to size the arrays by, yet the records themselves must
        // exist, because evaluation looks them up by motion set index.
        ASSERT_NE(set.m_Inputs[i], nullptr);
        EXPECT_EQ(set.m_Inputs[i]->m_Values, nullptr);
        ASSERT_NE(set.m_Outputs[i], nullptr);
        EXPECT_EQ(set.m_Outputs[i]->m_Capacity, 0u);
        ASSERT_NE(set.m_Workspaces[i], nullptr);
        EXPECT_EQ(set.m_Workspaces[i]->m_Count, 0u);
    }
    EXPECT_EQ(workspace->m_ValueConstant, nullptr);
    EXPECT_EQ(workspace->m_TriggerConsumed, nullptr);
    DestroyStateMachineWorkspace(workspace, m_Heap);
    ReleaseRecord(output, m_Heap);
    DestroyStateMachineConstant(machine, m_Heap);
    DestroyStateConstant(states[0], m_Heap);
    EXPECT_EQ(m_Heap.m_Inner.Held(), 0u);
}

TEST_F(ControllerRecordsTest, ControllerRecordsFollowTheConstantAndReleaseEverything)
{
    // Each type has its own value array, and the trigger is kept among the bools: ID 2 is bool 0
    // and ID 3 is bool 1, while the float and the int are each entry 0 of their arrays.
    Parameters parameters(m_Blob, {{1, kFloatType}, {2, kBoolType}, {3, kTriggerType}, {4, kIntType}});
    parameters.SetFloat(1, 0.5f);
    parameters.SetBool(2, true);
    parameters.SetInt(4, 7);
    BlendTreeConstant* tree = m_Build.Tree({m_Build.Node1D(1, {1, 2}, {0, 1}), m_Build.Leaf(0), m_Build.Leaf(1)});
    StateConstant* states[] = {State({tree, nullptr}, 1), State({nullptr, nullptr}, 5)};
    // The second machine reuses the second state by starting one entry further on. The state is
    // therefore shared, and must be released only once below.
    StateMachineConstant* machines[] = {
        CreateStateMachineConstant(states, 2, 1, nullptr, 0, nullptr, 0, 2, m_Heap),
        CreateStateMachineConstant(states + 1, 1, 0, nullptr, 0, nullptr, 0, 1, m_Heap)};
    // Layers 0 and 1 share machine 0 and differ in motion set; layer 2 uses machine 1. Three
    // layers thus need three requests and weights, but only two machine records.
    LayerConstant* layers[] = {CreateLayerConstant(0, 0, m_Heap), CreateLayerConstant(0, 1, m_Heap),
                               CreateLayerConstant(1, 0, m_Heap)};
    // Left unset by the record's rules: both 0.
    EXPECT_EQ(layers[0]->m_Binding, 0u);
    EXPECT_EQ(layers[0]->m_DefaultWeight, 0.0f);
    EXPECT_TRUE(layers[0]->m_IKPass);
    EXPECT_FALSE(layers[0]->m_SyncedLayerAffectsTiming);
    EXPECT_EQ(layers[0]->m_LayerBlendingMode, 0);
    EXPECT_TRUE(layers[0]->m_SkeletonMask.IsNull());
    EXPECT_EQ(layers[0]->m_BodyMask.m_Words[2], 0u);
    EXPECT_EQ(layers[1]->m_StateMachineMotionSetIndex, 1u);
    // Must come before the memory is created, which takes its starting layer weights from these
    // defaults.
    layers[1]->m_DefaultWeight = 0.25f;
    ControllerConstant* constant =
        CreateControllerConstant(3, layers, 2, machines, parameters.constant, parameters.values, m_Heap);
    EXPECT_EQ(constant->m_LayerArray[2].Get(), layers[2]);
    EXPECT_EQ(constant->m_StateMachineArray[1].Get(), machines[1]);

    ControllerInput* input = CreateControllerInput(*constant, m_Heap);
    EXPECT_FLOAT_EQ(input->m_Speed, 1.0f);
    ASSERT_NE(input->m_GotoStateRequests, nullptr);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(input->m_GotoStateRequests[i].m_StateID, 0);
        EXPECT_EQ(input->m_GotoStateRequests[i].m_TimeOffset, 0.0f);
        EXPECT_FALSE(input->m_GotoStateRequests[i].m_FixedDuration);
    }

    ControllerMemory* memory = CreateControllerMemory(*constant, m_Heap);
    ASSERT_EQ(memory->m_LayerCount, 3u);
    EXPECT_EQ(memory->m_LayerWeights[0], 0.0f);
    EXPECT_EQ(memory->m_LayerWeights[1], 0.25f);
    EXPECT_EQ(memory->m_FirstEval, 0u);
    EXPECT_FALSE(memory->m_InPlayback);
    ASSERT_EQ(memory->m_StateMachineCount, 2u);
    EXPECT_EQ(memory->m_StateMachineMemory[0]->m_CurrentStateIndex, 1u);
    EXPECT_EQ(memory->m_StateMachineMemory[0]->m_MotionSetCount, 2u);
    EXPECT_EQ(memory->m_StateMachineMemory[1]->m_MotionSetCount, 1u);
    // The memory starts from the default values set above. The trigger was given none, so it reads
    // false.
    const ValueArray& values = *memory->m_Values;
    EXPECT_FLOAT_EQ(values.m_FloatValues[0], 0.5f);
    EXPECT_TRUE(values.m_BoolValues[0]);
    EXPECT_FALSE(values.m_BoolValues[1]);
    EXPECT_EQ(values.m_IntValues[0], 7);

    ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, m_Heap);
    ASSERT_EQ(workspace->m_StateMachineCount, 2u);
    EXPECT_FALSE(workspace->m_IKOnFeet);
    ASSERT_NE(workspace->m_TriggerConsumed, nullptr); // a bool and a trigger
    EXPECT_EQ(workspace->m_TriggerConsumed[0], 0);
    EXPECT_EQ(workspace->m_TriggerConsumed[1], 0);
    // The machines have two motion sets and one, so the shared weight array has two entries.
    EXPECT_EQ(workspace->m_MotionSetWeights[0], 0.0f);
    EXPECT_EQ(workspace->m_MotionSetWeights[1], 0.0f);
    EXPECT_EQ(workspace->m_StateMachineOutputs[0]->m_CurrentStateMessageMask, 128);
    // Sizes follow the largest tree of the whole machine, not that of the motion set: motion set 1
    // has no tree, but its workspace still holds the 3 nodes of the tree in set 0. Machine 1 has
    // no tree at all and gets 0.
    EXPECT_EQ(workspace->m_StateMachineWorkspaces[0]->m_BlendTreeWorkspaceSet->m_Outputs[0]->m_Capacity, 3u);
    EXPECT_EQ(workspace->m_StateMachineWorkspaces[0]->m_BlendTreeWorkspaceSet->m_Workspaces[1]->m_Count, 3u);
    EXPECT_EQ(workspace->m_StateMachineWorkspaces[1]->m_BlendTreeWorkspaceSet->m_Workspaces[0]->m_Count, 0u);

    DestroyControllerInput(input, m_Heap);
    DestroyControllerMemory(memory, m_Heap);
    DestroyControllerWorkspace(workspace, m_Heap);
    // Frees neither layers nor machines, and the machines do not free their states, so the loops
    // below release each kind in turn.
    DestroyControllerConstant(constant, m_Heap);
    for (LayerConstant* layer : layers)
        m_Heap.Deallocate(layer);
    for (StateMachineConstant* machine : machines)
        DestroyStateMachineConstant(machine, m_Heap);
    for (StateConstant* state : states)
        DestroyStateConstant(state, m_Heap);
    EXPECT_EQ(m_Heap.m_Inner.Held(), 0u);
}

// Without elements the arrays stay null and are not allocated with length zero, so callers have to
// go by the counts before they index.
TEST_F(ControllerRecordsTest, AControllerWithoutLayersOrBoolsHasNullArrays)
{
    Parameters parameters(m_Blob, {{1, kFloatType}});
    ControllerConstant* constant =
        CreateControllerConstant(0, nullptr, 0, nullptr, parameters.constant, parameters.values, m_Heap);
    ControllerInput* input = CreateControllerInput(*constant, m_Heap);
    EXPECT_EQ(input->m_GotoStateRequests, nullptr);
    ControllerMemory* memory = CreateControllerMemory(*constant, m_Heap);
    // These two are offset pointers, in which offset 0 stands for null.
    EXPECT_EQ(memory->m_LayerWeights.GetOffset(), 0);
    EXPECT_EQ(memory->m_StateMachineMemory.GetOffset(), 0);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, m_Heap);
    EXPECT_EQ(workspace->m_TriggerConsumed, nullptr);
    EXPECT_EQ(workspace->m_MotionSetWeights, nullptr);
    EXPECT_EQ(workspace->m_StateMachineOutputs, nullptr);
    DestroyControllerInput(input, m_Heap);
    DestroyControllerMemory(memory, m_Heap);
    DestroyControllerWorkspace(workspace, m_Heap);
    DestroyControllerConstant(constant, m_Heap);
    // Each destroy function must accept null, so an owner can release records it never made.
    DestroyControllerInput(nullptr, m_Heap);
    DestroyControllerMemory(nullptr, m_Heap);
    DestroyControllerWorkspace(nullptr, m_Heap);
    DestroyControllerConstant(nullptr, m_Heap);
    EXPECT_EQ(m_Heap.m_Inner.Held(), 0u);
}

TEST(ControllerMemorySizes, TheSizePassesGiveTheRecordsTheirBlobSizes)
{
    AvatarMemory avatar;
    StateMachineMemory machine;
    ValueArray values;
    ControllerMemory controller;
    const BlobSize sizes[] = {BlobSize::Of(avatar, true), BlobSize::Of(machine, true), BlobSize::Of(values, true),
                              BlobSize::Of(controller, true)};
    // Size, then alignment, in the order of the array above. A change to the fields of a record
    // can show up here, and the row number in the message tells which record it was.
    const uint64_t expected[][2] = {{176, 16}, {96, 8}, {96, 8}, {48, 8}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(sizes[i].GetSize(), expected[i][0]) << i;
        EXPECT_EQ(sizes[i].GetAlignment(), expected[i][1]) << i;
    }
}
} // namespace

namespace
{
TEST(StateConstantNames, TheOldPathNameIsAcceptedOnceRegistered)
{
    // Has to run before the queries. The old name m_ID then leads to m_PathID alone; the similar
    // m_NameID must go on refusing it.
    animator::RegisterStateConstantNameConversion();
    EXPECT_TRUE(GetAllowNameConversions().Accepts("StateConstant", "m_PathID", "m_ID"));
    EXPECT_FALSE(GetAllowNameConversions().Accepts("StateConstant", "m_NameID", "m_ID"));
}
} // namespace
