/*
 * Checks which path a mixer takes for given weights, and the base class behaviour a mixer
 * inherits: change flags, clip collection and event weights. The fixture connects two clips to one
 * mixer and binds them; Mix sets both weights and evaluates into a fresh output. Expected values
 * are written as weight times value plus the missing weight times the default, so each row can be
 * checked by hand.
 */
#include "Runtime/Animator/Playables/AnimationMixerPlayable.h"

#include "Runtime/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animator/Playables/PlayablesForTests.h"

#include <gtest/gtest.h>

namespace mixer_playable_tests
{
using namespace animator;
using namespace animator::testing;

// A mixer over two clip playables: A writes value 0 = 4, B writes value 0
// = 8 and value 1 = 3.
class MixerPlayableTest : public PlayablesTest
{
protected:
    MixerPlayableTest()
    {
        m_A.SetClip(Constant(4.0f));
        m_B.SetClip(Constants(8.0f, 3.0f));
        // A is connected first and so is input 0, which the weights in Mix and the clip order
        // further down rely on.
        AnimationPlayable::ConnectPlayable(&m_A, &m_Mixer, -1, -1);
        AnimationPlayable::ConnectPlayable(&m_B, &m_Mixer, -1, -1);
        m_Mixer.AllocateBindingsRecursive(m_Context);
    }
    PlayableOutput& Mix(float a, float b)
    {
        m_Mixer.SetInputWeight(0, a);
        m_Mixer.SetInputWeight(1, b);
        PlayableOutput& out = NewOutput();
        // 99 is in none of the expected results, so a stale value leaking into a blend would show.
        SetValue(out, 0, 99.0f, false);
        SetValue(out, 1, 99.0f, false);
        m_Mixer.Evaluate(m_Context, m_Input, out);
        return out;
    }

    AnimationClipPlayable m_A;
    AnimationClipPlayable m_B;
    AnimationMixerPlayable m_Mixer;
};

TEST_F(MixerPlayableTest, WeightsChooseTheDirectPathOrTheNormalisedBlend)
{
    struct Case
    {
        const char* what;
        float a, b;
        float value0;
        bool written0;
        float value1;
        bool written1;
    };
    // The default's share is counted per value. In the last row two inputs write value 0, so 0.5
    // of its weight is missing, but only B writes value 1, so 0.75 is. In the row with both at 1
    // the values simply add up: 4 + 8 = 12.
    const Case cases[] = {
        // Straight into the output: what A leaves alone stays as A left it.
        {"A at 1", 1.0f, 0.0f, 4.0f, true, kDefault1, false},
        // Through the temporary output: 0.001 of the default fills in, and
        // values no input wrote take the defaults.
        {"A at 0.999", 0.999f, 0.0f, 0.999f * 4.0f + 0.001f * kDefault0, true, kDefault1, false},
        {"A and B at 0.5", 0.5f, 0.5f, 6.0f, true, 0.5f * 3.0f + 0.5f * kDefault1, true},
        // Values are summed, not divided by weights above 1.
        {"B at 1, A at 1", 1.0f, 1.0f, 12.0f, true, 3.0f, true},
        {"both at 0.25", 0.25f, 0.25f, 0.25f * 12.0f + 0.5f * kDefault0, true, 0.25f * 3.0f + 0.75f * kDefault1, true},
    };
    for (const Case& c : cases)
    {
        PlayableOutput& out = Mix(c.a, c.b);
        EXPECT_NEAR(Value(out, 0), c.value0, 1e-5f) << c.what;
        EXPECT_EQ(Written(out, 0), c.written0) << c.what;
        EXPECT_NEAR(Value(out, 1), c.value1, 1e-5f) << c.what;
        EXPECT_EQ(Written(out, 1), c.written1) << c.what;
    }
}

TEST_F(MixerPlayableTest, NoWeightedInputLeavesEveryValueUnwritten)
{
    PlayableOutput& out = Mix(0.0f, 0.0f);
    EXPECT_FALSE(Written(out, 0));
    EXPECT_FALSE(Written(out, 1));
    // An empty input counts as no input, whatever its weight.
    AnimationMixerPlayable empty;
    empty.AddInput(nullptr, 1.0f);
    PlayableOutput& other = NewOutput();
    // Marked written beforehand, so the check proves that evaluating clears the mark and does not
    // merely leave it alone.
    SetValue(other, 0, 1.0f, true);
    empty.Evaluate(m_Context, m_Input, other);
    EXPECT_FALSE(Written(other, 0));
}

TEST_F(MixerPlayableTest, ConnectingMarksInputsChangedAndPreparingClearsIt)
{
    // False although the fixture has just connected two inputs, because it did so through
    // ConnectPlayable.
    EXPECT_FALSE(m_Mixer.HasInputsChanged());
    AnimationClipPlayable c;
    // The plain connect marks the parent; ConnectPlayable clears both.
    Playable::Connect(&c, &m_Mixer, -1, -1);
    EXPECT_TRUE(m_Mixer.HasInputsChanged());
    PlayableOutput& out = NewOutput();
    m_Mixer.PrepareEvaluation(m_Context, out);
    EXPECT_FALSE(m_Mixer.HasInputsChanged());
    // The local clip playable is destroyed before m_Mixer, so it must not stay connected.
    // Collecting clips afterwards finds just A's and B's, in input order.
    m_Mixer.DisconnectInput(2);
    EXPECT_EQ(m_Mixer.GetInputSource(2), nullptr);

    AnimationClipList clips;
    m_Mixer.CollectClips(clips);
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0], m_A.GetClip());
    EXPECT_EQ(clips[1], m_B.GetClip());
}

TEST_F(MixerPlayableTest, EventWeightsMultiplyDownTheTree)
{
    AnimationEvent event;
    event.time = 0.5f;
    m_A.GetClip()->AddEvent(event);
    m_Mixer.SetInputWeight(0, 0.5f);
    AnimationMixerPlayable top;
    AnimationPlayable::ConnectPlayable(&m_Mixer, &top, -1, -1);
    top.SetInputWeight(0, 0.5f);
    AnimationClipEventList events;
    top.CollectAnimationEvents(1.0f, events);
    ASSERT_EQ(events.size(), 1u);
    // The event starts with 1, and each input weight on the way down multiplies it: 1 * 0.5 * 0.5
    // = 0.25. B's clip has no event, so the list holds one entry.
    EXPECT_FLOAT_EQ(events[0].m_Weight, 0.25f);
    top.DisconnectInput(0);
}
} // namespace mixer_playable_tests
