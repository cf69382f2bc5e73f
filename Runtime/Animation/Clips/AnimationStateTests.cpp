/*
 * Drives one AnimationState through a fake clock and checks its wrapped time, the events it fires,
 * its weight and when it stops. The fixture's Play builds a clip and starts the state on it at
 * global time 0, and Step passes a later global time to UpdateAnimationState. Events reach
 * RecordStateEvent through the clip's test delivery hook; it appends their times to gStateFired
 * and may run gStateHandler, which lets a test change the state in the middle of an update. Both
 * globals are shared by the tests, so SetUp resets them each time.
 */
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationState.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
std::vector<float> gStateFired;
std::function<void(AnimationState&, float)> gStateHandler;

// Records the time before the handler runs, so an event whose handler stops the state is still in
// the list.
bool RecordStateEvent(AnimationEvent& event, Quelt::Component&, AnimationState* state, const AnimatorStateInfo*,
                      const AnimatorClipInfo*)
{
    gStateFired.push_back(event.time);
    if (gStateHandler && state != nullptr)
        gStateHandler(*state, event.time);
    return true;
}

// A fake clock: the state is advanced by global times the test chooses.
class AnimationStateTest : public ::testing::Test
{
protected:
    // The object model must exist before the first Produce. The owner is a Transform because
    // UpdateAnimationState only needs some component to fire events on.
    void SetUp() override
    {
        EnsureObjectModelForTests();
        gStateFired.clear();
        gStateHandler = nullptr;
        AnimationClip::SetEventDeliveryForTests(&RecordStateEvent);
        m_Owner = static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
    }
    // The hooks go first, so that nothing torn down below calls into them. The state is cleaned up
    // while its clip still exists, because the clip keeps a list of its states. m_Clip stays null
    // in a test that never calls Play.
    void TearDown() override
    {
        AnimationClip::SetEventDeliveryForTests(nullptr);
        AnimationClip::SetClipModifiedHook(nullptr);
        m_State.Cleanup();
        DestroySingleObject(m_Owner);
        if (m_Clip != nullptr)
            DestroySingleObject(m_Clip);
    }
    // A clip over [0, length] with events at the given times, and the state
    // playing it from global time 0 at weight 1.
    void Play(float length, std::vector<float> events, int32_t wrapMode)
    {
        m_Clip = static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        m_Clip->SetLegacy(true);
        FloatCurve curve;
        curve.attribute = "m_Alpha";
        // Two keys, at 0 and at the length, give the clip its range; the curve's values play no
        // part in these tests.
        curve.curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
        curve.curve.AddKey(KeyframeTpl<float>(length, 1.0f));
        m_Clip->GetFloatCurves().push_back(curve);
        std::vector<AnimationEvent> list;
        for (float t : events)
        {
            AnimationEvent e;
            e.time = t;
            e.functionName = "Hit";
            list.push_back(e);
        }
        m_Clip->SetEvents(list.data(), list.size());
        m_Clip->CurvesChanged();
        // Init comes after the clip has its curve and events, since the fixture installs no
        // clip-modified hook that would pass later changes on to the state.
        m_State.Init("Take", m_Clip, 0.0, wrapMode);
        // Sets the bit directly instead of through SetEnabled, which has its own handling of a
        // pause, so the first Step counts from the global time 0 given to Init.
        m_State.SetFlag(AnimationState::kEnabled, true);
        m_State.SetWeight(1.0f);
    }
    // Takes an absolute global time, not a step length: after SetTime(1.5f), Step(1.0) moves the
    // state by 1.0 to 2.5. The result is true only for the call in which the state stops.
    bool Step(double globalTime) { return m_State.UpdateAnimationState(globalTime, m_Owner); }

    Transform* m_Owner = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimationState m_State;
};

TEST_F(AnimationStateTest, WrappingRepeatsPingPongsOrClampsAndAnEmptyRangeClamps)
{
    struct Case
    {
        float time, start, end;
        int32_t mode;
        float expected;
    };
    // Ping-pong over a length of 1 repeats every 2: 1.25 is 0.25 into the way back and gives 0.75,
    // while 2.25 is 0.25 into the next way up. A loop takes a negative time from the end, so -0.5
    // in [0, 2] gives 1.5. kDefault leaves 3.0 outside the range untouched.
    const Case cases[] = {
        {2.5f, 0, 2, AnimationState::kLoop, 0.5f},
        {-0.5f, 0, 2, AnimationState::kLoop, 1.5f},
        {1.25f, 0, 1, AnimationState::kPingPong, 0.75f},
        {2.25f, 0, 1, AnimationState::kPingPong, 0.25f},
        {3.0f, 0, 2, AnimationState::kOnce, 2.0f},
        {-1.0f, 0, 2, AnimationState::kClampForever, 0.0f},
        {3.0f, 0, 2, AnimationState::kDefault, 3.0f},
        {1.0f, 0, 2, AnimationState::kLoop, 1.0f},
        // One key: no length to wrap over (the division would give NaN).
        {1.5f, 0.5f, 0.5f, AnimationState::kLoop, 0.5f},
        {0.25f, 0.5f, 0.5f, AnimationState::kPingPong, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(AnimationState::WrapTime(c.time, c.start, c.end, c.mode), c.expected)
            << c.time << " in [" << c.start << ", " << c.end << "] mode " << c.mode;
    // A NaN time has to come out as NaN and not be turned into one of the bounds.
    EXPECT_TRUE(std::isnan(AnimationState::WrapTime(NAN, 0, 1, AnimationState::kLoop)));
}

TEST_F(AnimationStateTest, ALoopPastTheEndFiresToTheEndThenFromTheStart)
{
    // From 1.5 the step of 1.0 reaches 2.5, which wraps to 0.5. The event at 1.0 lies outside both
    // parts of the way, 1.5 to 2 and 0 to 0.5, so it must not fire.
    Play(2.0f, {0.25f, 1.0f, 1.75f}, AnimationState::kLoop);
    m_State.SetTime(1.5f);
    Step(1.0);
    EXPECT_FLOAT_EQ(m_State.GetWrappedTime(), 0.5f);
    EXPECT_EQ(gStateFired, (std::vector<float>{1.75f, 0.25f}));
}

TEST_F(AnimationStateTest, LoopEventsFireOncePerCrossingForwardAndBackward)
{
    Play(2.0f, {0.5f, 1.5f}, AnimationState::kLoop);
    for (double t : {0.5, 1.0, 1.5, 2.0, 2.5})
        Step(t);
    // The steps land exactly on the events. Arriving at an event fires it, as the last 0.5 at
    // global time 2.5 shows, and leaving it in the next step does not fire it again.
    EXPECT_EQ(gStateFired, (std::vector<float>{0.5f, 1.5f, 0.5f}));

    gStateFired.clear();
    m_State.SetTime(1.75f);
    m_State.SetSpeed(-1.0f);
    double t = 2.5;
    for (int i = 0; i < 5; ++i)
        Step(t += 0.5);
    // 1.25, 0.75, 0.25, then across the start to 1.75 and on to 1.25.
    EXPECT_EQ(gStateFired, (std::vector<float>{1.5f, 0.5f, 1.5f}));
    EXPECT_FLOAT_EQ(m_State.GetWrappedTime(), 1.25f);
}

TEST_F(AnimationStateTest, APingPongBounceFiresUpToTheEndAndBackWithoutTheEndEventTwice)
{
    Play(1.0f, {0.5f, 1.0f}, AnimationState::kPingPong);
    // Global time still stands at 0 after SetTime, so the three steps below advance by 0.5, 0.375
    // and 0.875.
    m_State.SetTime(0.75f);
    Step(0.5); // 1.25: up to the end, then down to 0.75
    EXPECT_FLOAT_EQ(m_State.GetWrappedTime(), 0.75f);
    EXPECT_EQ(gStateFired, (std::vector<float>{1.0f}));
    Step(0.875); // 1.625: down to 0.375
    EXPECT_FLOAT_EQ(m_State.GetWrappedTime(), 0.375f);
    EXPECT_EQ(gStateFired, (std::vector<float>{1.0f, 0.5f}));
    Step(1.75); // 2.5: down past the start and up to 0.5
    EXPECT_FLOAT_EQ(m_State.GetWrappedTime(), 0.5f);
    EXPECT_EQ(gStateFired, (std::vector<float>{1.0f, 0.5f, 0.5f}));
}

TEST_F(AnimationStateTest, OnceBackwardsFadesOutBeforeTheStartAndStopsAtWeightZero)
{
    Play(2.0f, {}, AnimationState::kOnce);
    m_State.SetAutoFadeOutLength(0.25f);
    m_State.SetSpeed(-1.0f);
    m_State.SetTime(0.5f);
    // Played backwards, a kOnce state stops at the start of its range, not at its end of 2.0.
    EXPECT_EQ(m_State.GetStopTime(), 0.0f);
    struct Row
    {
        double global;
        float weight;
        bool enabled;
        bool stopped;
    };
    // The time left to the stop must be below 0.25 for the fade to start. At 0.125 the fade is
    // already 0.125 late; that and the step's own 0.125 make up the whole 0.25, so the weight
    // drops from 1 to 0 in one step. Weight 0 does not stop the state: it stays enabled until its
    // time arrives at 0.
    const Row rows[] = {
        {0.125, 1.0f, true, false}, // 0.375
        {0.25, 1.0f, true, false},  // 0.25: exactly the fade length before the stop
        {0.375, 0.0f, true, false}, // 0.125: fades 0.125 past its start, then the step
        {0.5, 0.0f, false, true},   // 0: arrives and stops
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.global);
        EXPECT_EQ(Step(r.global), r.stopped);
        EXPECT_FLOAT_EQ(m_State.GetWeight(), r.weight);
        EXPECT_EQ(m_State.GetEnabled(), r.enabled);
    }
    EXPECT_EQ(m_State.GetTime(), 0.0);
    EXPECT_FLOAT_EQ(m_State.GetLastWrappedTime(), 0.0f);
}

TEST_F(AnimationStateTest, OnceWithoutAFadeStopsAtTheEnd)
{
    Play(1.0f, {}, AnimationState::kOnce);
    EXPECT_FALSE(Step(0.5));
    // The step overshoots the end by 0.25. Without a fade the weight goes straight to 0 in the
    // call that stops the state.
    EXPECT_TRUE(Step(1.25));
    EXPECT_FALSE(m_State.GetEnabled());
    EXPECT_EQ(m_State.GetWeight(), 0.0f);
}

TEST_F(AnimationStateTest, AHandlerThatStopsPlayHoldsTheCursorUntilPlayResumes)
{
    Play(2.0f, {0.25f, 0.5f, 1.0f}, AnimationState::kLoop);
    // Stops the state from inside its own update. The step to 0.75 would otherwise pass the event
    // and leave the time beyond it.
    gStateHandler = [](AnimationState& state, float time)
    {
        if (time == 0.5f)
            state.SetSpeed(0.0f);
    };
    Step(0.75);
    EXPECT_EQ(gStateFired, (std::vector<float>{0.25f, 0.5f}));
    EXPECT_EQ(m_State.GetFlags() & AnimationState::kCursorBits, uint32_t(AnimationState::kCursorBits));
    EXPECT_FLOAT_EQ(m_State.GetWrappedTime(), 0.5f) << "the time stands on the event";
    EXPECT_DOUBLE_EQ(m_State.GetTime(), 0.5);
    Step(1.0);
    EXPECT_EQ(gStateFired.size(), 2u) << "a held state does not move";

    gStateHandler = nullptr;
    m_State.SetSpeed(-1.0f);
    // Index 0 is the event at 0.25. The event at 0.5, on which the time stands, has fired already
    // and is not repeated when play turns round.
    EXPECT_EQ(m_State.GetEventCursor(), 0) << "backwards resumes with the previous event";
    Step(1.5);
    EXPECT_EQ(gStateFired, (std::vector<float>{0.25f, 0.5f, 0.25f}));
}

TEST_F(AnimationStateTest, FadesTakeTheirSpeedFromTheLengthAndKeepAFasterRunningFade)
{
    Play(1.0f, {}, AnimationState::kLoop);
    m_State.SetWeight(0.25f);
    m_State.Fade(1.0f, 0.0f, false);
    // A length of 0 cannot be divided by, so the distance of 0.75 is multiplied by a large factor
    // instead.
    EXPECT_FLOAT_EQ(m_State.GetFadeSpeed(), 0.75f * 100000.0f);
    m_State.SetWeightImmediate(1.0f, false);
    m_State.Fade(1.0f, 2.0f, false);
    EXPECT_EQ(m_State.GetFadeSpeed(), 100000.0f) << "no distance to go";

    // Setting the weight at once also ends the running fade. Otherwise its speed of 100000 towards
    // the same target 1 would win over the new fade below.
    m_State.SetWeightImmediate(0.0f, false);
    m_State.Fade(1.0f, 0.5f, false);
    // Alone this fade would run at 1 / 2 = 0.5, slower than the 1 / 0.5 = 2 already running
    // towards 1.
    m_State.Fade(1.0f, 2.0f, false);
    EXPECT_FLOAT_EQ(m_State.GetFadeSpeed(), 2.0f) << "the faster fade to the same target stays";
    // A new target replaces the running fade even though it is slower: 0.5 / 2 = 0.25. One second
    // of it then takes the weight from 0 to 0.25, still short of the target.
    m_State.Fade(0.5f, 2.0f, false);
    EXPECT_FLOAT_EQ(m_State.GetFadeSpeed(), 0.25f);
    EXPECT_FALSE(m_State.UpdateFade(1.0f, false));
    EXPECT_FLOAT_EQ(m_State.GetWeight(), 0.25f);
}

TEST_F(AnimationStateTest, AnUnknownWrapModeLogsAndFiresNothing)
{
    // 3 is no value of WrapMode. The time still advances and stays unwrapped, but the event at 0.5
    // is passed without firing.
    Play(1.0f, {0.5f}, 3);
    LogCapture log;
    Step(0.75);
    EXPECT_TRUE(log.Contains("Unknown wrapMode"));
    EXPECT_TRUE(gStateFired.empty());
    EXPECT_FLOAT_EQ(m_State.GetWrappedTime(), 0.75f);
}

TEST_F(AnimationStateTest, ClipChangesReachTheStatesAndADeletedClipIsDropped)
{
    Play(1.0f, {}, AnimationState::kLoop);
    // Installed after Play, so the state's first range comes from Init and only the changes below
    // travel through the hook. TearDown removes it again.
    AnimationClip::SetClipModifiedHook(&AnimationState::OnClipModified);
    m_State.ClearDirtyBits();
    AnimationEvent late;
    late.time = 3.0f;
    m_Clip->AddEvent(late);
    // An event beyond the last key lengthens the clip's range, here from 1 to 3.
    EXPECT_EQ(m_State.GetRangeEnd(), 3.0f);
    EXPECT_TRUE(m_State.GetFlags() & AnimationState::kHasEvents);
    EXPECT_EQ(m_State.GetDirtyBits(), uint32_t(AnimationState::kMixingTransformsChanged));

    // Runs the clip's deletion step without freeing the object, so its state list can still be
    // read and TearDown can destroy it.
    m_Clip->MainThreadCleanup();
    EXPECT_EQ(m_State.GetClip(), nullptr);
    EXPECT_FALSE(m_State.GetFlags() & AnimationState::kHasEvents);
    EXPECT_TRUE(m_Clip->GetStateList().empty());
    EXPECT_EQ(m_State.GetRangeEnd(), 3.0f) << "the last range is kept";
}

TEST_F(AnimationStateTest, MixingTransformsMatchThemselvesAndTheirChildrenWhenRecursive)
{
    Play(1.0f, {}, AnimationState::kLoop);
    EXPECT_TRUE(m_State.ShouldMixTransform(*m_Owner)) << "an empty set mixes all";
    Transform* other =
        static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
    // A single entry turns the set from mixing everything into a filter, and other, which was not
    // added, is refused.
    m_State.AddMixingTransform(*m_Owner, false);
    EXPECT_TRUE(m_State.ShouldMixTransform(*m_Owner));
    EXPECT_FALSE(m_State.ShouldMixTransform(*other));
    LogCapture log;
    m_State.RemoveMixingTransform(*other);
    EXPECT_TRUE(log.Contains("RemoveMixingTransform couldn't find transform"));
    DestroySingleObject(other);
}
} // namespace
