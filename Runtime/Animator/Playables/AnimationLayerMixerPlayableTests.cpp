/*
 * Drives layer mixers through small graphs and compares the blended values with hand-computed
 * ones. The fixture wires clip to mixer to layer mixer, binds the tree once, and hands each
 * evaluation an output prefilled with known numbers, so a result shows both what the layers wrote
 * and what they blended over. Each test changes weights, layer records or connections before it
 * evaluates. Tests that need other settings at binding time build a layer mixer of their own and
 * disconnect it again at the end, because the nodes they share belong to the fixture.
 */
#include "Runtime/Animator/Playables/AnimationLayerMixerPlayable.h"

#include "Runtime/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animator/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animator/Playables/PlayablesForTests.h"

#include <gtest/gtest.h>

namespace layer_mixer_playable_tests
{
using namespace animator;
using namespace animator::testing;

// Two layers, each a mixer over one clip playable: layer 0 plays A (value
// 0 = 4), layer 1 plays B (value 0 = 8, value 1 = 3). The output starts at
// 20 and 21 (what the layers blend over).
class LayerMixerPlayableTest : public PlayablesTest
{
protected:
    LayerMixerPlayableTest()
    {
        m_A.SetClip(Constant(4.0f));
        m_B.SetClip(Constants(8.0f, 3.0f));
        AnimationPlayable::ConnectPlayable(&m_A, &m_Layer0, -1, -1);
        AnimationPlayable::ConnectPlayable(&m_B, &m_Layer1, -1, -1);
        // Connection order is layer order: m_Layer0 becomes input 0 and m_Layer1 input 1, so B's
        // values go over A's.
        AnimationPlayable::ConnectPlayable(&m_Layer0, &m_Layers, -1, -1);
        AnimationPlayable::ConnectPlayable(&m_Layer1, &m_Layers, -1, -1);
        // Binding comes after connecting, because the outputs kept per layer are made for the
        // inputs present at that point.
        m_Layers.AllocateBindingsRecursive(m_Context);
    }
    PlayableOutput& Evaluate()
    {
        PlayableOutput& out = NewOutput();
        // The 20 and 21 are stored as unwritten. They still serve as the base of the blend, which
        // is why they show up in the expected numbers.
        SetValue(out, 0, 20.0f, false);
        SetValue(out, 1, 21.0f, false);
        m_Layers.Evaluate(m_Context, m_Input, out);
        return out;
    }

    AnimationClipPlayable m_A;
    AnimationClipPlayable m_B;
    AnimationMixerPlayable m_Layer0;
    AnimationMixerPlayable m_Layer1;
    AnimationLayerMixerPlayable m_Layers;
};

TEST_F(LayerMixerPlayableTest, LayersBlendInOrderAsOverridesOrAdditively)
{
    struct Case
    {
        const char* what;
        float weight0, weight1;
        bool additive1;
        float value0, value1;
    };
    // An override moves the value towards the layer's by its weight: at half, value 0 is 4 + 0.5 *
    // (8 - 4) = 6 and value 1 is 21 + 0.5 * (3 - 21) = 12. An additive layer adds its scaled value
    // instead: 4 + 0.5 * 8 = 8 and 21 + 0.5 * 3 = 22.5. In the last row layer 0 itself gives 20 +
    // 0.5 * (4 - 20) = 12.
    const Case cases[] = {
        {"layer 1 overrides", 1.0f, 1.0f, false, 8.0f, 3.0f},
        {"layer 1 at half", 1.0f, 0.5f, false, 6.0f, 12.0f},
        {"layer 1 off", 1.0f, 0.0f, false, 4.0f, 21.0f},
        {"layer 1 additive at half", 1.0f, 0.5f, true, 8.0f, 22.5f},
        // Layer 0 blends over what the output held.
        {"layer 0 at half", 0.5f, 0.0f, false, 12.0f, 21.0f},
    };
    for (const Case& c : cases)
    {
        m_Layers.SetInputWeight(0, c.weight0);
        m_Layers.SetInputWeight(1, c.weight1);
        // The record lives on between rounds, so the flag is set in every one; otherwise the
        // additive row would leak into the row after it.
        m_Layers.GetLayerRecord(1)->m_Additive = c.additive1;
        PlayableOutput& out = Evaluate();
        EXPECT_FLOAT_EQ(Value(out, 0), c.value0) << c.what;
        EXPECT_FLOAT_EQ(Value(out, 1), c.value1) << c.what;
        EXPECT_TRUE(Written(out, 0) && Written(out, 1)) << c.what;
    }
}

TEST_F(LayerMixerPlayableTest, ANegativeWeightLeavesThePreviousOneInPlace)
{
    m_Layers.SetInputWeight(1, 0.5f);
    m_Layers.SetInputWeight(1, -1.0f);
    EXPECT_FLOAT_EQ(m_Layers.GetInputWeight(1), 0.5f);
    // With 0.5 still in force, value 0 lands halfway between 4 and 8. A weight taken as 0 would
    // give 4 instead.
    EXPECT_FLOAT_EQ(Value(Evaluate(), 0), 6.0f);
}

TEST_F(LayerMixerPlayableTest, ALayersValueMaskKeepsItOffTheValuesItMasks)
{
    // Everything is let through first and then value 0 is shut off, so layer 1 cannot touch layer
    // 0's 4 but still overrides value 1 with 3.
    ValueArrayMask* mask = CreateValueArrayMask(*m_Layout, m_Heap);
    SetValueArrayMask(*mask, true);
    mask->m_FloatValues[0] = 0;
    m_Layers.GetLayerRecord(1)->m_ValueMask = mask;
    PlayableOutput& out = Evaluate();
    EXPECT_FLOAT_EQ(Value(out, 0), 4.0f);
    EXPECT_FLOAT_EQ(Value(out, 1), 3.0f);
    // The record holds a bare pointer, so the mask has to live until the last Evaluate that reads
    // it.
    DestroyValueArrayMask(mask, m_Heap);
}

TEST_F(LayerMixerPlayableTest, KeptLayerOutputsHoldEachLayersValues)
{
    ASSERT_TRUE(m_Layers.GetKeepLayerOutputs());
    ASSERT_NE(m_Layers.GetLayerOutput(1), nullptr);
    // Filled with the defaults when bound.
    EXPECT_FLOAT_EQ(Value(*m_Layers.GetLayerOutput(1), 0), kDefault0);
    Evaluate();
    // Each kept output holds the layer's own values before blending: layer 1's shows 8 and 3, not
    // a mix with layer 0 or with the 20 and 21.
    EXPECT_FLOAT_EQ(Value(*m_Layers.GetLayerOutput(0), 0), 4.0f);
    EXPECT_FLOAT_EQ(Value(*m_Layers.GetLayerOutput(1), 0), 8.0f);
    EXPECT_FLOAT_EQ(Value(*m_Layers.GetLayerOutput(1), 1), 3.0f);
    m_Layers.Release();
    EXPECT_EQ(m_Layers.GetLayerOutput(0), nullptr);
}

TEST_F(LayerMixerPlayableTest, WithoutKeptOutputsTheLayersShareOneTemporary)
{
    AnimationLayerMixerPlayable layers;
    // Set before AllocateBindings, where the kept outputs would be made. The fixture's m_Layers is
    // already bound with them, hence a separate layer mixer here.
    layers.SetKeepLayerOutputs(false);
    m_Layers.DisconnectInput(0);
    m_Layers.DisconnectInput(1);
    AnimationPlayable::ConnectPlayable(&m_Layer0, &layers, -1, -1);
    AnimationPlayable::ConnectPlayable(&m_Layer1, &layers, -1, -1);
    // Not the recursive variant: the two mixers and their clips were bound with the fixture's
    // tree.
    layers.AllocateBindings(m_Context);
    EXPECT_EQ(layers.GetLayerOutput(0), nullptr);
    layers.SetInputWeight(1, 0.5f);
    PlayableOutput& out = NewOutput();
    SetValue(out, 1, 21.0f);
    layers.Evaluate(m_Context, m_Input, out);
    // The same 6 and 12 as for kept outputs with layer 1 at half, so sharing a temporary does not
    // change the blend.
    EXPECT_FLOAT_EQ(Value(out, 0), 6.0f);
    EXPECT_FLOAT_EQ(Value(out, 1), 12.0f);
    layers.DisconnectInput(0);
    layers.DisconnectInput(1);
}

TEST_F(LayerMixerPlayableTest, ASingleLayerIgnoresItsWeightAndAppliesItsValueMask)
{
    AnimationLayerMixerPlayable single;
    // A node is taken off its old parent before it is connected to the new one.
    m_Layers.DisconnectInput(1);
    AnimationPlayable::ConnectPlayable(&m_Layer1, &single, -1, -1);
    ASSERT_EQ(single.GetLayerRecordCount(), 1);
    single.AllocateBindings(m_Context);
    // Blending at 0.2 would pull the results away from 8 and 3, so getting exactly those shows
    // that the weight is not applied.
    single.SetInputWeight(0, 0.2f);
    PlayableOutput& out = NewOutput();
    single.Evaluate(m_Context, m_Input, out);
    EXPECT_FLOAT_EQ(Value(out, 0), 8.0f);
    EXPECT_FLOAT_EQ(Value(out, 1), 3.0f);
    EXPECT_FLOAT_EQ(Value(*single.GetLayerOutput(0), 0), 8.0f);

    ValueArrayMask* mask = CreateValueArrayMask(*m_Layout, m_Heap);
    SetValueArrayMask(*mask, true);
    // The mask still counts on the single-layer path: value 1 is shut off and must come out
    // unwritten, while value 0 stays written.
    mask->m_FloatValues[1] = 0;
    single.GetLayerRecord(0)->m_ValueMask = mask;
    PlayableOutput& masked = NewOutput();
    single.Evaluate(m_Context, m_Input, masked);
    EXPECT_TRUE(Written(masked, 0));
    EXPECT_FALSE(Written(masked, 1));
    DestroyValueArrayMask(mask, m_Heap);
    single.DisconnectInput(0);
}

TEST_F(LayerMixerPlayableTest, LayerRecordsGrowWithTheInputsAndStartCleared)
{
    EXPECT_EQ(m_Layers.GetLayerRecordCount(), 2);
    EXPECT_EQ(m_Layers.GetLayerRecord(2), nullptr);
    // An index below 0 gives null just like one past the end.
    EXPECT_EQ(m_Layers.GetLayerRecord(-1), nullptr);
    AnimationMixerPlayable third;
    AnimationPlayable::ConnectPlayable(&third, &m_Layers, -1, -1);
    ASSERT_EQ(m_Layers.GetLayerRecordCount(), 3);
    const AnimationLayerMixerPlayable::LayerRecord& r = *m_Layers.GetLayerRecord(2);
    EXPECT_FALSE(r.m_Additive);
    EXPECT_FALSE(r.m_OverrideRootMotion);
    EXPECT_EQ(r.m_ValueMask, nullptr);
    EXPECT_EQ(r.m_BodyMask, nullptr);
    // The local mixer is destroyed before the fixture's m_Layers, so it is unhooked while both
    // still exist.
    m_Layers.DisconnectInput(2);
}
// Writes a human pose whose first body muscle and first left-hand muscle
// are its value.
class LayerMixerFixedPose final : public AnimationPlayable
{
public:
    explicit LayerMixerFixedPose(float value) : m_Value(value) {}
    void Evaluate(const AnimatorEvaluationContext& context, const AnimationPlayableEvaluationInput&,
                  AnimationPlayableOutput& output) override
    {
        // Starting from a reset pose means the two muscles set below are all that this node
        // contributes. The hand muscle is written whether or not the avatar has a hand, which
        // leaves it to the layer mixer to drop it.
        ClearOutput(context, output);
        output.m_HumanPose->m_DoFArray[0] = m_Value;
        output.m_HumanPose->m_LeftHandPose.m_DoFArray[0] = m_Value;
    }
    float m_Value;
};

TEST_F(LayerMixerPlayableTest, HumanLayersBlendThroughTheirBodyMaskAndOnlyTheHandsTheAvatarHas)
{
    struct Case
    {
        const char* what;
        bool hasLeftHand;
        bool maskMuscle;
        float muscle;
        float hand;
    };
    // Both layers override, so layer 1's 2 wins where it is let through. Masking the body muscle
    // leaves layer 0's 1 there, while the hand still gets 2. Without a left hand neither layer's
    // hand muscle arrives, and it stays 0.
    const Case cases[] = {
        {"no left hand", false, false, 2.0f, 0.0f},
        {"left hand", true, false, 2.0f, 2.0f},
        {"muscle masked off layer 1", true, true, 1.0f, 2.0f},
    };
    m_Context.m_IsHuman = true;
    for (const Case& c : cases)
    {
        m_Context.m_HasLeftHand = c.hasLeftHand;
        LayerMixerFixedPose one(1.0f), two(2.0f);
        AnimationLayerMixerPlayable layers;
        AnimationPlayable::ConnectPlayable(&one, &layers, -1, -1);
        AnimationPlayable::ConnectPlayable(&two, &layers, -1, -1);
        HumanPoseMask body;
        HumanPoseMaskFull(body);
        if (c.maskMuscle)
            body.Set(HumanPoseMask::kFirstMuscleBit, false);
        layers.GetLayerRecord(1)->m_BodyMask = &body;
        layers.AllocateBindings(m_Context);
        // Made with the human argument on, because the checks below read m_HumanPose.
        PlayableOutput* out = CreatePlayableOutput(*m_Layout, false, true, false, m_Heap);
        layers.Evaluate(m_Context, m_Input, *out);
        EXPECT_FLOAT_EQ(out->m_HumanPose->m_DoFArray[0], c.muscle) << c.what;
        EXPECT_FLOAT_EQ(out->m_HumanPose->m_LeftHandPose.m_DoFArray[0], c.hand) << c.what;
        DestroyPlayableOutput(out, m_Heap);
        layers.DisconnectInput(0);
        layers.DisconnectInput(1);
        layers.Release();
    }
}
} // namespace layer_mixer_playable_tests
