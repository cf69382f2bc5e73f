/*
 * Builds small game descriptions from JSON text, loads the compiled animator controller back and
 * compares its constant, field by field, with what the description said. The descriptions put the
 * same three clips before one controller, so the controller has a fixed place among the assets and
 * its clips have predictable indices. The build step returns an empty string on success and
 * otherwise a message that starts with the JSON path of the fault. The first three tests check the
 * layout of good controllers: parameters, layers and transitions, then synced layers, then 2D
 * blend trees and masks. The last one feeds in faulty controllers and compares the messages.
 */
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/Controller/ControllerConstantValidation.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Tools/GameBuilder/DescribedAssetsTestFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace animator_controller_game_data_tests
{
using namespace animator;

// Adds nothing to its base and only gives these tests a suite name of their own. Build and Load
// are inherited from DescribedAssetsTest.
class AnimatorControllerGameDataTest : public DescribedAssetsTest
{
};

// Names are stored in the constant as CRC32 hashes, so the expected ids are computed from the text
// here instead of being written as numbers. The whole string is hashed, including any dots or
// slashes of a path.
uint32_t ControllerCrc(const char* text)
{
    return ComputeStringCRC32(text);
}

// The clips have no curves because the tests only look at which clip a node refers to. Their order
// matters: they take places 0 to 2 of the asset array, so the controller is at $.assets[3] in the
// expected faults.
const char* kControllerClips = R"({"name": "Idle", "class": "AnimationClip", "curves": []},
                        {"name": "Walk", "class": "AnimationClip", "curves": []},
                        {"name": "Run", "class": "AnimationClip", "curves": []})";

// Takes the text of one JSON object, without brackets or commas around it, and appends it after
// the clips. The clips must come first, since a controller can only name clip assets that precede
// it.
std::string ControllerWithClips(const std::string& controller)
{
    return std::string("[") + kControllerClips + ", " + controller + "]";
}

// Covers the four parameter types, a plain clip next to a blend tree, and transitions with a
// condition, with only an exit time, and from any state. Some keys are left out on purpose to
// reach the defaults: Jump has no default value, Base Layer no weight, and Upper no default state.
const char* kControllerLocomotion = R"({"name": "Locomotion", "class": "AnimatorController",
  "parameters": [{"name": "Speed", "type": "float", "default": 0.5}, {"name": "Jump", "type": "trigger"},
                 {"name": "Grounded", "type": "bool", "default": true}, {"name": "Mode", "type": "int", "default": 2}],
  "layers": [
    {"name": "Base Layer", "defaultState": "Idle",
     "states": [{"name": "Idle", "clip": "Idle"},
                {"name": "Move", "speed": 1.5, "loop": true, "blendTree": {"parameter": "Speed",
                   "children": [{"clip": "Walk", "threshold": 0}, {"clip": "Run", "threshold": 2}]}}],
     "transitions": [
       {"from": "Idle", "to": "Move", "duration": 0.25, "conditions": [{"parameter": "Speed", "mode": "greater", "threshold": 0.1}]},
       {"from": "Move", "to": "Idle", "exitTime": 0.75, "duration": 0.5},
       {"from": "any", "to": "Idle", "conditions": [{"parameter": "Jump", "mode": "if"},
                                                   {"parameter": "Mode", "mode": "equals", "threshold": 3}]}]},
    {"name": "Upper", "weight": 0.5, "blending": "additive", "states": [{"name": "Wave", "clip": "Walk"}]}]})";

TEST_F(AnimatorControllerGameDataTest, AControllerCompilesItsParametersLayersStatesAndTransitions)
{
    // Build returns the fault text, so an empty string means success. This has to be an assertion
    // that ends the test, because everything below reads the built data.
    ASSERT_EQ(Build(ControllerWithClips(kControllerLocomotion)), "");
    // The controller is the fourth asset of the array and is loaded by the number 4, one more than
    // its index 3 in the fault paths. Another clip in kControllerClips would shift both.
    AnimatorController* controller = Load<AnimatorController>(4);
    ASSERT_NE(controller, nullptr);
    EXPECT_STREQ(controller->GetName(), "Locomotion");
    const ControllerConstant* c = controller->GetControllerConstant();
    ASSERT_NE(c, nullptr);
    // The validator is given the clip count because the blend tree nodes hold indices into the
    // controller's clip list.
    EXPECT_EQ(ValidateControllerConstant(*c, uint32_t(controller->GetAnimationClips().size())), "");
    // Clips in the order of first use.
    ASSERT_EQ(controller->GetAnimationClips().size(), 3u);
    // Idle comes from the first state, Walk and Run from the children of Move. The layer Upper
    // uses Walk again, which adds no fourth entry.
    const char* clipNames[] = {"Idle", "Walk", "Run"};
    for (int i = 0; i < 3; ++i)
    {
        AnimationClip* clip = ResolveAnimationClip(controller->GetAnimationClips()[i]);
        ASSERT_NE(clip, nullptr);
        EXPECT_STREQ(clip->GetName(), clipNames[i]);
    }

    // Parameters by type, with their defaults.
    const ValueArrayConstant& values = *c->m_Values;
    ASSERT_EQ(values.m_Count, 4u);
    // The type numbers follow the order of the names below: float is 1, trigger is 9, bool is 4
    // and int is 3.
    const uint32_t types[] = {1, 9, 4, 3};
    // An index counts within the value array of its storage, not over all parameters. Jump and
    // Grounded share the bool array, so Jump takes 0 and Grounded 1, while Speed and Mode each
    // open an array of their own at 0.
    const uint32_t indices[] = {0, 0, 1, 0};
    const char* names[] = {"Speed", "Jump", "Grounded", "Mode"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(values.m_ValueArray[i].m_ID, ControllerCrc(names[i]));
        EXPECT_EQ(values.m_ValueArray[i].m_Type, types[i]);
        EXPECT_EQ(values.m_ValueArray[i].m_Index, indices[i]);
        // The controller also keeps the texts behind the hashes, so an id can be turned back into
        // its name.
        EXPECT_EQ(controller->StringFromID(ControllerCrc(names[i])), names[i]);
    }
    const ValueArray& defaults = *c->m_DefaultValues;
    EXPECT_EQ(defaults.m_FloatValues[0], 0.5f);
    EXPECT_EQ(defaults.m_IntValues[0], 2);
    // Slot 0 is the trigger Jump, which has no default in the description and starts as false.
    // Slot 1 is Grounded with its default true.
    EXPECT_FALSE(defaults.m_BoolValues[0]);
    EXPECT_TRUE(defaults.m_BoolValues[1]);

    // Two layers over a state machine each.
    ASSERT_EQ(c->m_LayerCount, 2u);
    ASSERT_EQ(c->m_StateMachineCount, 2u);
    const LayerConstant& upper = *c->m_LayerArray[1];
    // A layer with states of its own gets a state machine of its own, so the second layer points
    // to machine 1.
    EXPECT_EQ(upper.m_StateMachineIndex, 1u);
    EXPECT_EQ(upper.m_Binding, ControllerCrc("Upper"));
    EXPECT_EQ(upper.m_DefaultWeight, 0.5f);
    EXPECT_EQ(upper.m_LayerBlendingMode, 1);
    // Base Layer gives no weight and ends up with 1, unlike Upper, which asks for 0.5.
    EXPECT_EQ(c->m_LayerArray[0]->m_DefaultWeight, 1.0f);
    EXPECT_EQ(controller->StringFromID(c->m_LayerArray[0]->m_Binding), "Base Layer");

    const StateMachineConstant& base = *c->m_StateMachineArray[0];
    ASSERT_EQ(base.m_StateConstantCount, 2u);
    EXPECT_EQ(base.m_DefaultState, 0u);
    // One motion set is the layer's own. The count grows only when another layer is synced to this
    // one, as the next test shows.
    EXPECT_EQ(base.m_MotionSetCount, 1u);
    const StateConstant& idle = *base.m_StateConstantArray[0];
    const StateConstant& move = *base.m_StateConstantArray[1];
    EXPECT_EQ(idle.m_NameID, ControllerCrc("Idle"));
    // The path id hashes the layer name, a dot and the state name, while the name id above hashes
    // the state name alone. Equal state names in two layers therefore still have different paths.
    EXPECT_EQ(move.m_PathID, ControllerCrc("Base Layer.Move"));
    EXPECT_EQ(controller->StringFromID(move.m_FullPathID), "Base Layer.Move");
    EXPECT_EQ(move.m_Speed, 1.5f);
    EXPECT_TRUE(move.m_Loop);
    // A state with a plain clip also gets a blend tree, whose node 0 holds the clip directly. Clip
    // 0 is Idle in the clip list.
    EXPECT_EQ(idle.m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID, 0u);
    const BlendTreeConstant& tree = *move.m_BlendTreeConstantArray[0];
    // Three nodes are the root and its two children. The root is node 0 and the children follow in
    // the order of the description, so node 2 is Run with clip index 2.
    ASSERT_EQ(tree.m_NodeCount, 3u);
    const BlendTreeNodeConstant& root = *tree.m_NodeArray[0];
    // Type 0 is the one-parameter tree, which the description gets by leaving out the type. Its
    // thresholds are in the 1D data, and the parameter is named by its hash.
    EXPECT_EQ(root.m_BlendType, 0u);
    EXPECT_EQ(root.m_BlendEventID, ControllerCrc("Speed"));
    ASSERT_EQ(root.m_Blend1dData->m_ChildThresholdCount, 2u);
    EXPECT_EQ(root.m_Blend1dData->m_ChildThresholdArray[1], 2.0f);
    EXPECT_EQ(tree.m_NodeArray[2]->m_ClipID, 2u);

    ASSERT_EQ(idle.m_TransitionConstantCount, 1u);
    const TransitionConstant& start = *idle.m_TransitionConstantArray[0];
    // Destinations are indices into the states of the same machine, so 1 means Move.
    EXPECT_EQ(start.m_DestinationState, 1u);
    EXPECT_FALSE(start.m_HasExitTime);
    EXPECT_EQ(start.m_TransitionDuration, 0.25f);
    ASSERT_EQ(start.m_ConditionConstantCount, 1u);
    // Mode 3 is "greater". The other two modes used here are 1 for "if" and 6 for "equals",
    // checked on the any-state transition below.
    EXPECT_EQ(start.m_ConditionConstantArray[0]->m_ConditionMode, 3u);
    EXPECT_EQ(start.m_ConditionConstantArray[0]->m_EventThreshold, 0.1f);
    // This transition has no conditions and leaves on its exit time alone. Without the exit time
    // as well, the description would be refused, which is one of the fault cases below.
    const TransitionConstant& back = *move.m_TransitionConstantArray[0];
    EXPECT_TRUE(back.m_HasExitTime);
    EXPECT_EQ(back.m_ExitTime, 0.75f);
    EXPECT_EQ(back.m_ConditionConstantCount, 0u);
    // Transitions from any state are kept on the state machine and not on a state, which is why
    // Idle still counts only one transition.
    ASSERT_EQ(base.m_AnyStateTransitionConstantCount, 1u);
    const TransitionConstant& any = *base.m_AnyStateTransitionConstantArray[0];
    ASSERT_EQ(any.m_ConditionConstantCount, 2u);
    EXPECT_EQ(any.m_ConditionConstantArray[0]->m_ConditionMode, 1u);
    EXPECT_EQ(any.m_ConditionConstantArray[1]->m_ConditionMode, 6u);
    EXPECT_EQ(any.m_ConditionConstantArray[1]->m_EventID, ControllerCrc("Mode"));
}

TEST_F(AnimatorControllerGameDataTest, ASyncedLayerAddsAMotionSetToTheStatesOfItsLayer)
{
    // Arms is synced to Base and replaces the motion of Move only. The layer Other stands between
    // them so that a layer's index and its state machine's index can differ.
    ASSERT_EQ(Build(ControllerWithClips(R"({"name": "Synced", "class": "AnimatorController",
      "layers": [
        {"name": "Base", "states": [{"name": "Idle", "clip": "Idle"}, {"name": "Move", "clip": "Walk"}]},
        {"name": "Other", "states": [{"name": "Alone", "clip": "Idle"}]},
        {"name": "Arms", "weight": 0.5, "syncedLayer": "Base", "timing": true,
         "motions": [{"state": "Move", "clip": "Run"}]}]})")),
              "");
    AnimatorController* controller = Load<AnimatorController>(4);
    ASSERT_NE(controller, nullptr);
    const ControllerConstant* c = controller->GetControllerConstant();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ValidateControllerConstant(*c, uint32_t(controller->GetAnimationClips().size())), "");
    ASSERT_EQ(c->m_LayerCount, 3u);
    // Three layers need only two state machines, since the synced layer reuses the one of Base.
    ASSERT_EQ(c->m_StateMachineCount, 2u);
    const LayerConstant& arms = *c->m_LayerArray[2];
    // Arms shares machine 0 with Base and is told apart by the motion set: Base plays set 0, Arms
    // set 1.
    EXPECT_EQ(arms.m_StateMachineIndex, 0u);
    EXPECT_EQ(arms.m_StateMachineMotionSetIndex, 1u);
    EXPECT_TRUE(arms.m_SyncedLayerAffectsTiming);
    EXPECT_EQ(arms.m_DefaultWeight, 0.5f);
    EXPECT_EQ(c->m_LayerArray[1]->m_StateMachineIndex, 1u);
    EXPECT_FALSE(c->m_LayerArray[0]->m_SyncedLayerAffectsTiming);
    const StateMachineConstant& base = *c->m_StateMachineArray[0];
    EXPECT_EQ(base.m_MotionSetCount, 2u);
    EXPECT_EQ(c->m_StateMachineArray[1]->m_MotionSetCount, 1u);
    const StateConstant& idle = *base.m_StateConstantArray[0];
    const StateConstant& move = *base.m_StateConstantArray[1];
    // The index array has one entry for each motion set of the machine, and an entry points into
    // the state's own list of blend trees.
    ASSERT_EQ(idle.m_BlendTreeConstantIndexCount, 2u);
    // Arms gives no motion for Idle, so its entry is -1, meaning no tree. Code that reads this
    // array must test for that before using it as an index.
    EXPECT_EQ(idle.m_BlendTreeConstantIndexArray[1], -1);
    ASSERT_EQ(move.m_BlendTreeConstantIndexCount, 2u);
    // Move has two trees: tree 0 plays Walk for Base and tree 1 plays Run for Arms.
    EXPECT_EQ(move.m_BlendTreeConstantIndexArray[1], 1);
    const uint32_t runClip = move.m_BlendTreeConstantArray[1]->m_NodeArray[0]->m_ClipID;
    AnimationClip* run = ResolveAnimationClip(controller->GetAnimationClips()[runClip]);
    ASSERT_NE(run, nullptr);
    EXPECT_STREQ(run->GetName(), "Run");
}

// 2D trees keep their type, both parameters and the children's positions,
// with the pair data the weights read; a masked layer names its paths by
// their hashes.
TEST_F(AnimatorControllerGameDataTest, TwoDimensionalTreesAndMaskedLayersCompileToTheirConstants)
{
    // One state for each 2D tree type. The positions are chosen so that the pair data can be
    // worked out by hand, with lengths such as 2, 4 and 3 along the axes.
    const char* controller = R"({"name": "Steer", "class": "AnimatorController",
      "parameters": [{"name": "X", "type": "float"}, {"name": "Y", "type": "float"}],
      "layers": [{"name": "Base", "states": [
        {"name": "Cartesian", "blendTree": {"type": "freeformCartesian", "parameter": "X", "parameterY": "Y",
          "children": [{"clip": "Idle", "position": [0, 0]}, {"clip": "Walk", "position": [2, 0]},
                       {"clip": "Run", "position": [0, 4]}]}},
        {"name": "Polar", "blendTree": {"type": "freeformDirectional", "parameter": "X", "parameterY": "Y",
          "children": [{"clip": "Walk", "position": [1, 0]}, {"clip": "Run", "position": [0, 3]}]}},
        {"name": "Simple", "blendTree": {"type": "simpleDirectional", "parameter": "X", "parameterY": "Y",
          "children": [{"clip": "Walk", "position": [1, 0]}, {"clip": "Run", "position": [0, 1]}]}}]},
        {"name": "Arms", "weight": 1, "mask": ["Body/Arm", "Body/Arm/Hand"], "states": [{"name": "Wave", "clip": "Walk"}]}]})";
    ASSERT_EQ(Build(ControllerWithClips(controller)), "");
    AnimatorController* built = Load<AnimatorController>(4);
    ASSERT_NE(built, nullptr);
    const ControllerConstant* c = built->GetControllerConstant();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ValidateControllerConstant(*c, uint32_t(built->GetAnimationClips().size())), "");
    const StateMachineConstant& machine = *c->m_StateMachineArray[0];
    ASSERT_EQ(machine.m_StateConstantCount, 3u);
    // In the order of the states: freeformCartesian is 3, freeformDirectional is 2 and
    // simpleDirectional is 1.
    const uint32_t types[] = {3, 2, 1};
    const BlendTreeNodeConstant* roots[3];
    for (uint32_t s = 0; s < 3; ++s)
    {
        const StateConstant& state = *machine.m_StateConstantArray[s];
        const BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[0];
        roots[s] = tree.m_NodeArray[0].Get();
        EXPECT_EQ(roots[s]->m_BlendType, types[s]);
        EXPECT_EQ(roots[s]->m_BlendEventID, ControllerCrc("X"));
        EXPECT_EQ(roots[s]->m_BlendEventYID, ControllerCrc("Y"));
        ASSERT_FALSE(roots[s]->m_Blend2dData.IsNull());
        // The children here are plain clips, so the tree holds one node for each child and one for
        // the root.
        EXPECT_EQ(tree.m_NodeCount, roots[s]->m_ChildCount + 1);
    }
    // Cartesian pairs: pj - pi and its inverse squared length.
    const Blend2dDataConstant& cartesian = *roots[0]->m_Blend2dData;
    ASSERT_EQ(cartesian.m_ChildPositionCount, 3u);
    EXPECT_EQ(cartesian.m_ChildPositionArray[2].y, 4.0f);
    // The value for the pair from i to j is at i + j * count. Here i is 1, j is 2 and the count is
    // 3, giving slot 7: Walk at (2, 0) to Run at (0, 4) is (-2, 4), with squared length 4 + 16 =
    // 20.
    EXPECT_EQ(cartesian.m_ChildPairVectorArray[1 + 2 * 3].x, -2.0f);
    EXPECT_EQ(cartesian.m_ChildPairVectorArray[1 + 2 * 3].y, 4.0f);
    EXPECT_FLOAT_EQ(cartesian.m_ChildPairAvgMagInvArray[1 + 2 * 3], 1.0f / 20.0f);
    // With three children, each must list the other two and never itself. The order within a list
    // is left open.
    for (uint32_t i = 0; i < 3; ++i)
    {
        const MotionNeighborList& list = cartesian.m_ChildNeighborListArray[i];
        ASSERT_EQ(list.m_NeighborCount, 2u);
        EXPECT_NE(list.m_NeighborArray[0], i);
        EXPECT_NE(list.m_NeighborArray[1], i);
    }
    // Directional pairs: the quarter turn from east to north, the
    // magnitude step 2 over the mean magnitude 2.
    const Blend2dDataConstant& polar = *roots[1]->m_Blend2dData;
    EXPECT_FLOAT_EQ(polar.m_ChildMagnitudeArray[1], 3.0f);
    // Slot 0 + 1 * 2 = 2 is the pair from Walk at (1, 0) to Run at (0, 3). Here x is an angle in
    // radians and y the relative change in length, (3 - 1) / 2 = 1, not a position difference as
    // in the cartesian tree.
    EXPECT_NEAR(polar.m_ChildPairVectorArray[0 + 1 * 2].x, 1.5707964f, 1e-6f);
    EXPECT_FLOAT_EQ(polar.m_ChildPairVectorArray[0 + 1 * 2].y, 1.0f);
    // The same pair taken the other way round, in slot 1, turns back, so the sign of the angle
    // flips.
    EXPECT_NEAR(polar.m_ChildPairVectorArray[1 + 0 * 2].x, -1.5707964f, 1e-6f);
    EXPECT_FLOAT_EQ(polar.m_ChildPairAvgMagInvArray[0 + 1 * 2], 0.5f);
    // The first layer's mask is empty; the second names its two paths.
    EXPECT_TRUE(c->m_LayerArray[0]->m_SkeletonMask.IsNull() || c->m_LayerArray[0]->m_SkeletonMask->m_Count == 0);
    const SkeletonMask& mask = *c->m_LayerArray[1]->m_SkeletonMask;
    ASSERT_EQ(mask.m_Count, 2u);
    // The hash covers the full transform path, not its last part, and the entries keep the order
    // of the description.
    EXPECT_EQ(mask.m_Data[0].m_PathHash, ControllerCrc("Body/Arm"));
    EXPECT_EQ(mask.m_Data[1].m_PathHash, ControllerCrc("Body/Arm/Hand"));
    // The description lists paths without weights, and a listed path gets the full weight 1.
    EXPECT_EQ(mask.m_Data[1].m_Weight, 1.0f);
}

TEST_F(AnimatorControllerGameDataTest, FaultsOfTheDescriptionNameTheirPlace)
{
    // Each controller has one fault and is otherwise valid up to that point, so the message is
    // predictable. The fault is the complete text, path included, so a change of wording in the
    // builder must be repeated here.
    const struct
    {
        const char* controller;
        const char* fault;
    } cases[] = {
        {R"({"name": "C", "class": "AnimatorController", "layers": [{"name": "L", "states": [{"name": "S", "clip": "Jump"}]}]})",
         "$.assets[3].layers[0].states[0].clip: no AnimationClip asset \"Jump\" comes before it"},
        {R"({"name": "C", "class": "AnimatorController", "layers": []})",
         "$.assets[3].layers: an animator controller expects \"layers\", at least one"},
        {R"({"name": "C", "class": "AnimatorController", "layers": [{"name": "L", "states": [{"name": "S", "clip": "Idle"},
             {"name": "S", "clip": "Walk"}]}]})",
         "$.assets[3].layers[0].states[1].name: duplicate state \"S\""},
        {R"({"name": "C", "class": "AnimatorController", "layers": [{"name": "L", "states": [{"name": "S", "clip": "Idle"}],
             "transitions": [{"from": "S", "to": "T", "exitTime": 1}]}]})",
         "$.assets[3].layers[0].transitions[0].to: the layer has no state \"T\""},
        {R"({"name": "C", "class": "AnimatorController", "parameters": [{"name": "B", "type": "bool"}],
             "layers": [{"name": "L", "states": [{"name": "S", "clip": "Idle"}],
             "transitions": [{"from": "any", "to": "S", "conditions": [{"parameter": "B", "mode": "greater"}]}]}]})",
         "$.assets[3].layers[0].transitions[0].conditions[0].mode: the mode \"greater\" does not test a parameter of "
         "that type"},
        {R"({"name": "C", "class": "AnimatorController", "parameters": [{"name": "P", "type": "vector"}],
             "layers": [{"name": "L", "states": [{"name": "S", "clip": "Idle"}]}]})",
         "$.assets[3].parameters[0].type: expects \"float\", \"int\", \"bool\" or \"trigger\""},
        {R"({"name": "C", "class": "AnimatorController", "layers": [{"name": "L", "states": [{"name": "S", "clip": "Idle"}],
             "transitions": [{"from": "S", "to": "S"}]}]})",
         "$.assets[3].layers[0].transitions[0]: a transition without conditions needs an \"exitTime\""},
        {R"({"name": "C", "class": "AnimatorController", "layers": [{"name": "L", "states": [{"name": "S", "clip": "Idle"}]},
             {"name": "M", "syncedLayer": "N"}]})",
         "$.assets[3].layers[1].syncedLayer: no earlier layer \"N\" with states of its own"},
        {R"({"name": "C", "class": "AnimatorController", "layers": [{"name": "L", "states": [{"name": "S", "clip": "Idle"}]},
             {"name": "M", "syncedLayer": "L", "states": []}]})",
         "$.assets[3].layers[1].states: a synced layer plays the states of its \"syncedLayer\""},
        {R"({"name": "C", "class": "AnimatorController", "layers": [{"name": "L", "states": [{"name": "S", "clip": "Idle"}]},
             {"name": "M", "syncedLayer": "L", "motions": [{"state": "T", "clip": "Idle"}]}]})",
         "$.assets[3].layers[1].motions[0].state: the synced layer has no state \"T\""},
        {R"({"name": "C", "class": "AnimatorController", "layers": [{"name": "L",
             "states": [{"name": "S", "clip": "Idle", "behaviours": ["Logger"]}]}]})",
         "$.assets[3].layers[0].states[0].behaviours[0]: the game has no script class \"Logger\""},
        {R"({"name": "C", "class": "AnimatorController", "parameters": [{"name": "X", "type": "float"}],
             "layers": [{"name": "L", "states": [{"name": "S", "blendTree": {"type": "radial", "parameter": "X",
             "children": [{"clip": "Idle", "threshold": 0}]}}]}]})",
         "$.assets[3].layers[0].states[0].blendTree.type: expects \"1D\", \"simpleDirectional\", "
         "\"freeformDirectional\" or \"freeformCartesian\""},
        {R"({"name": "C", "class": "AnimatorController", "parameters": [{"name": "X", "type": "float"}],
             "layers": [{"name": "L", "states": [{"name": "S", "blendTree": {"type": "freeformCartesian",
             "parameter": "X", "children": [{"clip": "Idle", "position": [0, 0]}]}}]}]})",
         "$.assets[3].layers[0].states[0].blendTree: expects \"parameterY\": the name of a parameter"},
        {R"({"name": "C", "class": "AnimatorController", "parameters": [{"name": "X", "type": "float"}],
             "layers": [{"name": "L", "states": [{"name": "S", "blendTree": {"type": "freeformCartesian",
             "parameter": "X", "parameterY": "X", "children": [{"clip": "Idle", "position": [1, 2]},
             {"clip": "Walk", "position": [1, 2]}]}}]}]})",
         "$.assets[3].layers[0].states[0].blendTree.children[1].position: two children of a 2D blend tree share a "
         "position"},
        {R"({"name": "C", "class": "AnimatorController", "parameters": [{"name": "X", "type": "float"}],
             "layers": [{"name": "L", "states": [{"name": "S", "blendTree": {"type": "simpleDirectional",
             "parameter": "X", "parameterY": "X", "children": [{"clip": "Idle", "threshold": 1}]}}]}]})",
         "$.assets[3].layers[0].states[0].blendTree.children[0].threshold: unknown key of a 2D blend tree child "
         "(expected: clip, position)"},
        {R"({"name": "C", "class": "AnimatorController", "parameters": [{"name": "X", "type": "float"}],
             "layers": [{"name": "L", "states": [{"name": "S", "blendTree": {"type": "freeformDirectional",
             "parameter": "X", "parameterY": "X", "children": [{"clip": "Idle", "position": [1, "up"]}]}}]}]})",
         "$.assets[3].layers[0].states[0].blendTree.children[0].position: expects two finite numbers, x and y"},
        {R"({"name": "C", "class": "AnimatorController", "layers": [{"name": "L", "mask": [],
             "states": [{"name": "S", "clip": "Idle"}]}]})",
         "$.assets[3].layers[0].mask: a mask names at least one transform path"},
        {R"({"name": "C", "class": "AnimatorController", "layers": [{"name": "L", "mask": ["Arm", "Arm"],
             "states": [{"name": "S", "clip": "Idle"}]}]})",
         "$.assets[3].layers[0].mask[1]: the mask names \"Arm\" twice"},
    };
    for (const auto& c : cases)
    {
        // All cases fail on the same line of code, so the trace adds the description to the output
        // to show which one it was.
        SCOPED_TRACE(c.controller);
        // An expectation rather than an assertion lets the remaining cases run after a mismatch.
        // Build runs once for each case on the same fixture object.
        EXPECT_EQ(Build(ControllerWithClips(c.controller)), c.fault);
    }
}
} // namespace animator_controller_game_data_tests
