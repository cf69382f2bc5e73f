/*
 * Drives TimeManager through a hand-moved clock and compares the resulting times exactly, so each
 * expected value repeats the manager's own float and double rounding. The fixture installs the
 * test clock, makes managers and brings them past the two special frames that follow a reset; a
 * test then moves the clock, calls Update and steps fixed time. The pacing tests count sleeps and
 * clock reads instead, and one of them runs on the real clock. The last groups pass the stored
 * settings and the live-state stream through bytes, including swapped, reordered, out-of-range and
 * truncated ones.
 */
#include "Runtime/Player/TimeManager.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Player/TimeManagerClock.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tests/Support/LogCapture.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A clock the test moves by hand. Each read may move it on by tick; a sleep
// moves it by the time slept when sleepAdvances is set.
class TestClock : public ITimeManagerClock
{
public:
    double GetTimeSinceStartup() override
    {
        // The value from before the tick is returned, so the first read after a test sets now
        // gives exactly that number.
        const double t = now;
        now += tick;
        ++reads;
        return t;
    }
    void Sleep(double seconds) override
    {
        ++sleeps;
        slept += seconds;
        // With this off the clock stands still through a sleep, which is how a stopped clock is
        // imitated.
        if (sleepAdvances)
            now += seconds;
    }

    double now = 0.0;
    // At the default of 0, reading the clock does not move it, so two managers updated in turn see
    // the same instant.
    double tick = 0.0;
    bool sleepAdvances = true;
    int reads = 0;
    int sleeps = 0;
    double slept = 0.0;
};

class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // A start other than 0 makes a time that was not taken relative to the origin show up as a
        // wrong value.
        m_Clock.now = 10.0;
        // The clock goes in before the manager is made, so that reads during the manager's set-up
        // come from it too.
        SetTimeManagerClock(&m_Clock);
        m_Time = NewManager();
        ASSERT_NE(m_Time, nullptr);
    }
    void TearDown() override
    {
        // Managers made by NewManager are plain pointers and are destroyed here, also after a
        // failed assertion.
        for (TimeManager* manager : m_Created)
            DestroySingleObject(manager);
        // The installed clock is not owned and m_Clock dies with the fixture, so the default must
        // be back before then.
        SetTimeManagerClock(nullptr);
    }

    TimeManager* NewManager()
    {
        TimeManager* manager =
            static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        if (manager == nullptr)
            return nullptr;
        // Defaults first, then the load step, so that the manager starts out as one that was
        // loaded with default settings.
        manager->Reset();
        manager->AwakeFromLoad(kAwakeDefault);
        m_Created.push_back(manager);
        return manager;
    }

    // Fixed steps due now, with a cap so that a fault cannot hang the test.
    int RunFixedSteps()
    {
        int steps = 0;
        // The call that answers false belongs to the loop: it puts the active track back on frame
        // time. Leaving early would keep the manager inside a fixed step.
        while (m_Time->StepFixedTime() && steps < 100000)
            ++steps;
        return steps;
    }

    // Reset, the frame that keeps time, the held fixed step, the nominal
    // frame and its fixed steps: the next Update follows the real clock.
    void StartPlaying()
    {
        // At scale 1 the first Update leaves frame time at 0 and the held step runs at fixed time
        // 0. The second Update moves to 0.02 whatever the clock did, and one more fixed step
        // brings fixed time to 0.02 as well.
        m_Time->ResetTime(true);
        m_Clock.now += 0.5;
        m_Time->Update();
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_EQ(RunFixedSteps(), 1);
        m_Clock.now += 0.25;
        m_Time->Update();
        RunFixedSteps();
    }

    // The origin the manager keeps: the clock value at which frame time was 0.
    double Origin() const { return m_Clock.now - m_Time->GetFrameTrack().currentTime; }

    std::vector<uint8_t> WriteState(TimeManager& manager) { return WriteStateBytes(manager); }
    void ReadState(const std::vector<uint8_t>& bytes, TimeManager& manager) { ReadStateBytes(bytes, manager); }

    TestClock m_Clock;
    TimeManager* m_Time = nullptr;
    std::vector<TimeManager*> m_Created;
};

// Compares bit-exact values without a tolerance, which suits tracks that were copied through the
// stream or advanced by the same arithmetic.
void ExpectTracksEqual(const TimeTrack& a, const TimeTrack& b)
{
    EXPECT_EQ(a.currentTime, b.currentTime);
    EXPECT_EQ(a.previousTime, b.previousTime);
    EXPECT_EQ(a.deltaTime, b.deltaTime);
    EXPECT_EQ(a.smoothDeltaTime, b.smoothDeltaTime);
    EXPECT_EQ(a.smoothingWeight, b.smoothingWeight);
    EXPECT_EQ(a.inverseDeltaTime, b.inverseDeltaTime);
}
} // namespace

TEST_F(TimeManagerTest, DefaultsAreTheStoredDefaults)
{
    EXPECT_EQ(m_Time->GetFixedDeltaTime(), 0.02f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.33333334f);
    EXPECT_EQ(m_Time->GetTimeScale(), 1.0f);
    // The default differs from the 0 that the player loop's pacing step writes when vsync is off.
    EXPECT_EQ(m_Time->GetVSyncFrameRate(), -1);
    EXPECT_EQ(m_Time->GetFixedTrack().inverseDeltaTime, 1.0f / 0.02f);
    EXPECT_EQ(m_Time->GetFixedTrack().smoothDeltaTime, 0.02f);
}

TEST_F(TimeManagerTest, FirstFrameAfterResetKeepsTimeAndTheHeldFixedStepRunsAtZero)
{
    m_Clock.now = 20.0;
    m_Time->ResetTime(true);
    // A reset for playing already shows the nominal delta of 0.02, before a frame has run.
    EXPECT_EQ(m_Time->GetFrameTrack().deltaTime, 0.02f);
    EXPECT_EQ(m_Time->GetFrameTrack().inverseDeltaTime, 50.0f);
    EXPECT_EQ(m_Time->GetRealtimeSinceStartup(), 0.0);

    m_Clock.now = 20.5;
    m_Time->Update();
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_EQ(m_Time->GetFrameCount(), 1);
    EXPECT_EQ(m_Time->GetRenderedFrameCount(), 1);
    // Unscaled time counts the half second that game time leaves out in this first frame.
    EXPECT_EQ(m_Time->GetUnscaledTime(), 0.5);
    EXPECT_EQ(m_Time->GetUnscaledDeltaTime(), 0.5);
    EXPECT_EQ(m_Time->GetRealtimeSinceStartup(), 0.5);

    // The held step is granted although no time has passed, and it does not advance fixed time.
    // The next call answers false, because a step to 0.02 would pass the frame time of 0.
    ASSERT_TRUE(m_Time->StepFixedTime());
    EXPECT_TRUE(m_Time->IsUsingFixedTimeStep());
    EXPECT_EQ(m_Time->GetFixedTime(), 0.0);
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.02f); // the active track shows fixed time
    EXPECT_FALSE(m_Time->StepFixedTime());
    EXPECT_FALSE(m_Time->IsUsingFixedTimeStep());

    // The second frame advances by the nominal step and restarts smoothing.
    m_Clock.now = 20.75;
    m_Time->Update();
    // The product is formed in float and then widened; 0.02 written as a double would differ in
    // the last digits and fail the exact comparison.
    const double t2 = 0.0 + double(1.0f * 0.02f);
    EXPECT_EQ(m_Time->GetCurTime(), t2);
    EXPECT_EQ(m_Time->GetDeltaTime(), float(t2));
    // With the weight at 0 the share is 0.2 / 0.2 = 1, so the smoothed delta takes the new delta
    // whole and nothing of the old value.
    const float share = 0.2f / (0.0f * 0.8f + 0.2f);
    EXPECT_EQ(m_Time->GetSmoothDeltaTime(), (1.0f - share) * 0.0f + share * float(t2));
    EXPECT_EQ(m_Time->GetFrameTrack().smoothingWeight, 0.0f);

    // From then on, at scale 1, frame time is exactly clock - origin.
    const double origin = 20.75 - t2;
    // The origin comes out at 20.73, so a clock of 20.766 gives a frame time of 0.036.
    m_Clock.now = 20.75 + 0.016;
    m_Time->Update();
    EXPECT_EQ(m_Time->GetCurTime(), m_Clock.now - origin);
    EXPECT_EQ(m_Time->GetFrameTrack().previousTime, t2);
    // The nominal frame left the weight at 0, so this first measured frame gives 0 * 0.8 + 0.2.
    EXPECT_EQ(m_Time->GetFrameTrack().smoothingWeight, 0.2f);
}

namespace
{
// Selects the formula for the expected frame time t. Here cur is the frame time before the Update,
// raw is clock minus origin, s is the time scale and max is the maximum delta.
enum AdvanceRule
{
    kFollowsClock,    // scale 1: t = raw
    kScaledElapsed,   // t = cur + (float)elapsed * s
    kMinimumStep,     // t = cur + s * 1e-5
    kClampedToMaximum // t = cur + max * s
};
// One frame: the scale, the real seconds that pass before the Update, and the rule that must
// apply.
struct AdvanceCase
{
    const char* name;
    float scale;
    double elapsed;
    AdvanceRule rule;
};
} // namespace

TEST_F(TimeManagerTest, UpdateAdvancesByTheRuleOfItsElapsedTime)
{
    const AdvanceCase cases[] = {
        {"scale one", 1.0f, 0.016, kFollowsClock},
        {"half scale", 0.5f, 0.1, kScaledElapsed},
        {"no real time passed", 2.0f, 0.0, kMinimumStep},
        {"long frame", 1.0f, 2.0, kClampedToMaximum},
        {"long frame slowed", 0.25f, 5.0, kClampedToMaximum},
    };
    for (const AdvanceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before StartPlaying because ResetTime keeps the scale and the nominal frame is
        // scaled too: at 0.5 it advances by 0.01.
        m_Time->SetTimeScale(c.scale);
        StartPlaying();
        const double cur = m_Time->GetCurTime();
        const double origin = Origin();
        m_Clock.now += c.elapsed;
        // Goes through the origin instead of using c.elapsed, since the subtraction rounds and the
        // manager's result carries the same rounding.
        const double raw = m_Clock.now - origin;
        double expected = 0.0;
        switch (c.rule)
        {
        case kFollowsClock:
            expected = raw;
            break;
        case kScaledElapsed:
            // The elapsed time is narrowed to float before scaling. For 0.1 s at half scale the
            // frame advances by about 0.05.
            expected = cur + double(float(raw - cur) * c.scale);
            break;
        case kMinimumStep:
            // Frame time still moves when the clock did not: at scale 2 by 2e-5.
            expected = cur + double(c.scale * 1e-5f);
            break;
        case kClampedToMaximum:
            // The limit applies to real elapsed time and the scale comes after it, so 5 s at scale
            // 0.25 advances by about 0.0833 and not by 0.3333.
            expected = cur + double(0.33333334f * c.scale);
            break;
        }
        m_Time->Update();
        EXPECT_EQ(m_Time->GetCurTime(), expected);
        EXPECT_EQ(m_Time->GetDeltaTime(), float(expected - cur));
        // The plain reciprocal holds because each delta here is above 1e-5. The smallest is the
        // 2e-5 of the case with no real time; at or below 1e-5 CalcInvDeltaTime answers 1.
        EXPECT_EQ(m_Time->GetFrameTrack().inverseDeltaTime, 1.0f / float(expected - cur));
        // Lost real time is never caught up: the origin moves with the frame.
        EXPECT_EQ(Origin(), m_Clock.now - expected);
    }
}

TEST_F(TimeManagerTest, TwoSecondFrameIsClampedAndYieldsSixteenFixedSteps)
{
    StartPlaying();
    const double cur = m_Time->GetCurTime();
    // The step count below depends on both tracks starting level, at 0.02.
    ASSERT_EQ(m_Time->GetFixedTime(), cur);
    m_Clock.now += 2.0;
    m_Time->Update();
    // The 2 s frame is cut to a third of a second, so frame time goes from 0.02 to about 0.3533.
    const double frameTime = cur + double(0.33333334f * 1.0f);
    EXPECT_EQ(m_Time->GetCurTime(), frameTime);

    double fixedTime = cur;
    int steps = 0;
    while (m_Time->StepFixedTime() && steps < 1000)
    {
        ++steps;
        // Summed step by step like the fixed track, since a multiplication would round differently
        // from repeated addition.
        fixedTime += double(0.02f);
        EXPECT_EQ(m_Time->GetFixedTime(), fixedTime);
        EXPECT_EQ(m_Time->GetCurTime(), fixedTime);
        EXPECT_EQ(m_Time->GetFixedTrack().previousTime, fixedTime - double(0.02f));
    }
    // Sixteen steps from 0.02 reach 0.34; a seventeenth would reach 0.36, past the frame time of
    // 0.3533. The remaining 0.0133 stays for later frames.
    EXPECT_EQ(steps, 16);
    // While stepping, GetCurTime showed fixed time; the false answer has switched it back to frame
    // time.
    EXPECT_EQ(m_Time->GetCurTime(), frameTime);
    EXPECT_FALSE(m_Time->IsUsingFixedTimeStep());
}

TEST_F(TimeManagerTest, TimeScaleZeroFreezesFrameTimeButRunsTheHeldStep)
{
    m_Time->SetTimeScale(0.0f);
    m_Time->ResetTime(true);
    m_Clock.now += 0.1;
    m_Time->Update();
    // The held step does not depend on frame time moving, so it runs once even at scale 0.
    EXPECT_EQ(RunFixedSteps(), 1);
    for (double elapsed : {0.02, 2.0, 0.0, 0.1})
    {
        m_Clock.now += elapsed;
        m_Time->Update();
        EXPECT_EQ(m_Time->GetCurTime(), 0.0);
        EXPECT_EQ(m_Time->GetDeltaTime(), 0.0f);
        // A delta of 0 is not above 1e-5, so the inverse is 1 and no division by zero takes place.
        EXPECT_EQ(m_Time->GetFrameTrack().inverseDeltaTime, 1.0f);
        EXPECT_EQ(RunFixedSteps(), 0);
    }
    // Frozen game time does not stop the counter: one frame before the loop and four in it.
    EXPECT_EQ(m_Time->GetFrameCount(), 5);
}

TEST_F(TimeManagerTest, CaptureFrameRateAdvancesByExactlyOneFrameWhateverTheClock)
{
    m_Time->SetTimeScale(0.5f);
    m_Time->ResetTime(true);
    m_Time->SetCaptureFramerate(30);
    // At 30 frames a second and half scale each frame advances by 1 / 60 s, about 0.0167.
    const double step = double((1.0f / 30.0f) * 0.5f);
    double expected = 0.0;
    // The first frame after the reset advances too: capture comes first.
    for (double elapsed : {0.5, 0.0, 3.0, 0.001})
    {
        m_Clock.now += elapsed;
        m_Time->Update();
        const double previous = expected;
        expected += step;
        EXPECT_EQ(m_Time->GetCurTime(), expected);
        // The delta comes from the difference of the two accumulated times, which can round
        // differently from the step itself.
        EXPECT_EQ(m_Time->GetDeltaTime(), float(expected - previous));
    }
}

TEST_F(TimeManagerTest, LevelLoadKeepsTheLoadingTimeOutOfGameTime)
{
    m_Time->SetTimeScale(2.0f);
    StartPlaying();
    m_Clock.now += 0.05;
    m_Time->Update();
    RunFixedSteps();
    // At scale 2 the nominal frame gave 0.04 and the 0.05 s frame added 0.1, so the level counts
    // as loaded at about 0.14.
    const double loadedAt = m_Time->GetCurTime();

    m_Time->NotifyLevelLoaded();
    EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), 0.0);
    m_Clock.now += 3.0; // the load itself
    m_Time->Update();
    // The frame that contains the load keeps time, so its 3 s do not appear even as a clamped
    // step.
    EXPECT_EQ(m_Time->GetCurTime(), loadedAt);
    // Fixed time had already caught up, and a level load, unlike ResetTime, brings no held step.
    EXPECT_EQ(RunFixedSteps(), 0);

    m_Clock.now += 0.5;
    m_Time->Update();
    // The second frame after the load takes the nominal step, 2 * 0.02 = 0.04, although 0.5 s
    // passed on the clock.
    const double expected = loadedAt + double(2.0f * 0.02f);
    EXPECT_EQ(m_Time->GetCurTime(), expected);
    EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), expected - loadedAt);
}

TEST_F(TimeManagerTest, MarkFirstFrameAfterPauseAdvancesByTheNominalStep)
{
    StartPlaying();
    const double cur = m_Time->GetCurTime();
    m_Time->MarkFirstFrameAfterPause();
    m_Clock.now += 60.0;
    m_Time->Update();
    // Without the mark, the 60 s pause would count as a long frame and advance time by the maximum
    // of 0.3333 instead of 0.02.
    EXPECT_EQ(m_Time->GetCurTime(), cur + double(1.0f * 0.02f));
    EXPECT_EQ(m_Time->GetFrameTrack().smoothingWeight, 0.0f);
}

TEST_F(TimeManagerTest, SmoothingFollowsTheWeightedFilter)
{
    StartPlaying();
    float weight = m_Time->GetFrameTrack().smoothingWeight;
    float smooth = m_Time->GetFrameTrack().smoothDeltaTime;
    for (double elapsed : {0.03125, 0.015625, 0.0625})
    {
        m_Clock.now += elapsed;
        m_Time->Update();
        const float delta = m_Time->GetDeltaTime();
        // Starting from 0 the weight runs 0.2, 0.36, 0.488, so the newest delta counts for 1,
        // about 0.56 and about 0.41 of the result. The old average gains influence as frames
        // accumulate.
        weight = weight * 0.8f + 0.2f;
        smooth = (1.0f - 0.2f / weight) * smooth + (0.2f / weight) * delta;
        EXPECT_EQ(m_Time->GetFrameTrack().smoothingWeight, weight);
        EXPECT_EQ(m_Time->GetSmoothDeltaTime(), smooth);
    }
}

TEST_F(TimeManagerTest, NotPlayingResetLeavesTheFrameDeltaAtZero)
{
    m_Time->ResetTime(false);
    EXPECT_EQ(m_Time->GetFrameTrack().deltaTime, 0.0f);
    // The reset stores a plain 0 here, not the 1 that CalcInvDeltaTime gives for a delta of 0.
    EXPECT_EQ(m_Time->GetFrameTrack().inverseDeltaTime, 0.0f);
    EXPECT_EQ(m_Time->GetActiveTrack().deltaTime, 0.0f);
}

TEST_F(TimeManagerTest, TimeScaleSetterAcceptsOnlyZeroToHundred)
{
    struct Case
    {
        float value;
        bool accepted;
    };
    // Both ends of the range are accepted. NaN needs its own case because it compares false with
    // every bound.
    const Case cases[] = {{0.0f, true},    {100.0f, true}, {0.5f, true},
                          {100.5f, false}, {-0.1f, false}, {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // 3 is not among the tested values, so a refused value can be told from an accepted one.
        m_Time->SetTimeScale(3.0f);
        // Capture begins after the line above, so that only the call under test is counted.
        LogCapture log;
        m_Time->SetTimeScale(c.value);
        if (c.accepted)
        {
            EXPECT_EQ(m_Time->GetTimeScale(), c.value);
            EXPECT_EQ(log.Count(), 0u);
        }
        else
        {
            EXPECT_EQ(m_Time->GetTimeScale(), 3.0f);
            EXPECT_TRUE(log.Contains("Time.timeScale is out of range. Needs to be between 0 and 100."));
        }
    }
}

TEST_F(TimeManagerTest, FixedAndMaximumDeltaSettersClampSilently)
{
    LogCapture log;
    m_Time->SetFixedDeltaTime(0.0f);
    // The timestep is held between 0.0001 and 10; at 0 the fixed-step loop would not get closer to
    // frame time.
    EXPECT_EQ(m_Time->GetFixedDeltaTime(), 0.0001f);
    EXPECT_EQ(m_Time->GetFixedTrack().smoothDeltaTime, 0.0001f);
    EXPECT_EQ(m_Time->GetFixedTrack().inverseDeltaTime, 1.0f / 0.0001f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.33333334f);

    m_Time->SetFixedDeltaTime(50.0f);
    EXPECT_EQ(m_Time->GetFixedDeltaTime(), 10.0f);
    // The maximum delta may not be below the timestep, so raising the timestep pulls it up.
    // Lowering the timestep, as above, leaves it alone.
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 10.0f);

    m_Time->SetFixedDeltaTime(0.05f);
    m_Time->SetMaximumDeltaTime(0.01f);
    // The same rule seen from the other setter: 0.01 is raised to the timestep of 0.05.
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.05f);
    m_Time->SetMaximumDeltaTime(0.5f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.5f);

    // A NaN would hang the fixed-step loop or lift the clamp: ignored.
    m_Time->SetFixedDeltaTime(std::numeric_limits<float>::quiet_NaN());
    m_Time->SetMaximumDeltaTime(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m_Time->GetFixedDeltaTime(), 0.05f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.5f);
    EXPECT_EQ(log.Count(), 0u);
}

// Frame pacing.

TEST_F(TimeManagerTest, PacingAfterAShortFrameSleepsTheRestAndMovesTheBoundaryByOneFrame)
{
    m_Clock.now = 1.0;
    m_Time->WaitForFrameRate(60.0f); // long since the last boundary: no wait
    EXPECT_EQ(m_Time->GetLastFramePacingTime(), 1.0);
    EXPECT_EQ(m_Clock.sleeps, 0);

    m_Clock.now = 1.005;
    // Each read now moves the clock a little, so the poll after the sleep sees time pass even if
    // rounding left the sleep a trace short.
    m_Clock.tick = 1e-6;
    m_Time->WaitForFrameRate(60.0f);
    // The pacing aims 0.1 ms below the nominal frame: 0.0166667 - 0.0001 = 0.0165667 s.
    const double frameTime = 1.0 / double(60.0f) - 0.0001;
    EXPECT_EQ(m_Clock.sleeps, 1);
    // Of that, 0.005 s was spent on the frame, which leaves 0.0115667 s to sleep.
    EXPECT_EQ(m_Clock.slept, frameTime - (1.005 - 1.0));
    EXPECT_NEAR(m_Clock.slept, 0.0115667, 1e-6);
    // After a wait the boundary moves on from the previous boundary and not from the clock, so a
    // late wake-up shortens the next wait instead of adding up over the frames.
    EXPECT_EQ(m_Time->GetLastFramePacingTime(), 1.0 + frameTime);
    EXPECT_NEAR(m_Time->GetLastFramePacingTime() - 1.0, 0.016567, 1e-6);
}

TEST_F(TimeManagerTest, PacingTakesTheClockWhenNoWaitIsDue)
{
    struct Case
    {
        const char* name;
        float fps;
        double elapsed;
    };
    const Case cases[] = {{"pacing off", 0.0f, 0.001}, {"negative rate", -30.0f, 0.001}, {"long frame", 60.0f, 0.02}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Clock.now = 2.0;
        // A rate of 0 makes no wait and takes the clock as the boundary, which puts the start of
        // each case at 2.0.
        m_Time->WaitForFrameRate(0.0f);
        m_Clock.now += c.elapsed;
        m_Time->WaitForFrameRate(c.fps);
        // With pacing off, or with 0.02 s gone where 0.0166 was due, there is nothing to wait for
        // and the boundary follows the clock.
        EXPECT_EQ(m_Time->GetLastFramePacingTime(), m_Clock.now);
        EXPECT_EQ(m_Clock.sleeps, 0);
    }
}

TEST_F(TimeManagerTest, PacingGivesUpOnAClockThatStopped)
{
    m_Clock.now = 3.0;
    m_Time->WaitForFrameRate(0.0f);
    m_Clock.now = 3.001;
    // With tick at 0 as well, neither the sleep nor a read moves the clock, so the due time of
    // about 3.0166 is not reached.
    m_Clock.sleepAdvances = false;
    m_Clock.reads = 0;
    m_Time->WaitForFrameRate(60.0f);
    EXPECT_EQ(m_Clock.sleeps, 1);
    // Giving up takes the clock as it stands, not the boundary that was due.
    EXPECT_EQ(m_Time->GetLastFramePacingTime(), 3.001);
    // The poll ends after about a thousand reads; without such a limit the main thread would hang
    // here. The small margin above allows for reads outside the poll.
    EXPECT_GE(m_Clock.reads, 1000);
    EXPECT_LE(m_Clock.reads, 1010);
}

TEST_F(TimeManagerTest, PacingAtTheSameInstantWaitsOnlyOutsideInteractiveSessions)
{
    m_Clock.now = 4.0;
    m_Time->WaitForFrameRate(0.0f);
    m_Time->WaitForFrameRate(60.0f);
    // The session kind is fixed by how the tests are run, so one run checks one of the two
    // branches.
    if (IsInteractiveSession())
    {
        EXPECT_EQ(m_Clock.sleeps, 0);
        EXPECT_EQ(m_Time->GetLastFramePacingTime(), 4.0);
    }
    else
    {
        // Outside an interactive session zero elapsed time counts as a frame that took no time,
        // and the whole 0.0165667 s is waited.
        EXPECT_EQ(m_Clock.sleeps, 1);
        EXPECT_EQ(m_Time->GetLastFramePacingTime(), 4.0 + (1.0 / double(60.0f) - 0.0001));
    }
}

// The real clock: a wait of less than a millisecond sleeps too, so that a
// high frame-rate cap does not hold the main thread's core.
TEST_F(TimeManagerTest, PacingOnTheRealClockAtAThousandFramesASecondSleepsMostOfTheWait)
{
    SetTimeManagerClock(nullptr);
    TimeManager* time = m_Time;
    timespec cpu0{}, cpu1{};
    // This clock counts only the processor time of the calling thread, so sleeping adds nothing to
    // it while polling does.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    const double wall0 = GetTimeManagerClock().GetTimeSinceStartup();
    // The boundary may still hold a time from the test clock; this call moves it onto the real one
    // before the measured frames.
    time->WaitForFrameRate(0.0f);
    // Frames are due 0.0009 s apart, so 300 take at least 0.27 s; the check below allows one
    // percent less, 0.2673 s.
    const int frames = 300;
    for (int i = 0; i < frames; ++i)
    {
        // A frame's work of 0.1 ms: two calls at one instant would not wait.
        const double workEnd = GetTimeManagerClock().GetTimeSinceStartup() + 0.0001;
        // This spin is itself processor time, about 0.03 s over the run. The limit of half the
        // wall time has to cover it along with the polling.
        while (GetTimeManagerClock().GetTimeSinceStartup() < workEnd)
        {
        }
        time->WaitForFrameRate(1000.0f);
    }
    const double wall = GetTimeManagerClock().GetTimeSinceStartup() - wall0;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    const double cpu = double(cpu1.tv_sec - cpu0.tv_sec) + double(cpu1.tv_nsec - cpu0.tv_nsec) * 1e-9;
    // The pace holds (a late wake-up only shortens the next wait)...
    EXPECT_GE(wall, frames * (0.001 - 0.0001) * 0.99);
    // ...and the poll after the sleep covers only the kernel's slack.
    EXPECT_LT(cpu, wall * 0.5) << "cpu " << cpu << " s of " << wall << " s";
}

// Stored settings.

namespace
{
// Gives the floats as packed little-endian bytes whatever the host's order, because the shifts
// take the lowest byte first: 1.0f, with bits 0x3F800000, becomes 00 00 80 3F.
std::vector<uint8_t> StoredFloats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes;
    for (float v : values)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(bits >> (8 * i)));
    }
    return bytes;
}
} // namespace

TEST_F(TimeManagerTest, StoredSettingsAreThreePackedFloatsInOrder)
{
    m_Time->SetFixedDeltaTime(0.01f);
    m_Time->SetMaximumDeltaTime(0.25f);
    m_Time->SetTimeScale(1.5f);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*m_Time);
    // Twelve bytes with no header or padding, so the order of the fields is part of the stored
    // format.
    EXPECT_EQ(bytes, StoredFloats({0.01f, 0.25f, 1.5f}));

    TimeManager* other = NewManager();
    ReadObjectBytes(bytes, *other);
    other->AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(other->GetFixedDeltaTime(), 0.01f);
    EXPECT_EQ(other->GetMaximumDeltaTime(), 0.25f);
    EXPECT_EQ(other->GetTimeScale(), 1.5f);
    // The stream holds only the timestep itself; the smoothed and inverse values have to be
    // derived again after a load.
    EXPECT_EQ(other->GetFixedTrack().smoothDeltaTime, 0.01f);
    EXPECT_EQ(other->GetFixedTrack().inverseDeltaTime, 1.0f / 0.01f);
}

TEST_F(TimeManagerTest, BigEndianReaderReadsButTheBigEndianWriterStoresNothing)
{
    // Writing in this byte order yields an empty stream and not swapped floats, so the input for
    // the reader is made by hand.
    EXPECT_TRUE(WriteObjectBytes<true>(*m_Time).empty());

    std::vector<uint8_t> swapped = StoredFloats({0.04f, 0.5f, 2.0f});
    // Reverses each group of four bytes, exchanging the outer pair and then the inner pair.
    for (size_t i = 0; i < swapped.size(); i += 4)
        std::swap(swapped[i], swapped[i + 3]), std::swap(swapped[i + 1], swapped[i + 2]);
    ReadObjectBytes<true>(swapped, *m_Time);
    EXPECT_EQ(m_Time->GetFixedDeltaTime(), 0.04f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.5f);
    EXPECT_EQ(m_Time->GetTimeScale(), 2.0f);
}

TEST_F(TimeManagerTest, TypeTreeNamesTheThreeSettings)
{
    TypeTree tree;
    BuildObjectTypeTree(*m_Time, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "TimeManager");
    EXPECT_EQ(root.GetNode().m_Version, 1);
    // The tolerant reader matches stored values by these names, so renaming one would lose that
    // setting from data already stored.
    const char* names[] = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale"};
    TypeTreeIterator child = root.FirstChild();
    for (const char* name : names)
    {
        ASSERT_FALSE(child.IsNull());
        EXPECT_STREQ(child.Name(), name);
        EXPECT_STREQ(child.Type(), "float");
        EXPECT_EQ(child.GetNode().m_ByteSize, 4);
        EXPECT_EQ(child.GetNode().m_MetaFlag, 0x800u);
        child = child.Next();
    }
    // A fourth child would mean an extra stored field, which changes the format.
    EXPECT_TRUE(child.IsNull());
}

namespace
{
// A stored form with the settings in another order and one missing.
struct StoredTimeSettings
{
    float timeScale = 0.75f;
    float fixedTimestep = 0.005f;

    // One Transfer serves both the proxy that builds the type tree and the writer that makes the
    // bytes, so the description and the data agree on the order.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(timeScale, "m_TimeScale", kSettingFieldFlag);
        transfer.Transfer(fixedTimestep, "Fixed Timestep", kSettingFieldFlag);
    }
};
} // namespace

TEST_F(TimeManagerTest, TolerantReaderReadsTheSettingsByName)
{
    // The current form, through its own tree.
    {
        TypeTree tree;
        BuildObjectTypeTree(*m_Time, tree, 0);
        dynamic_array<uint8_t> data(kMemTempAlloc);
        const std::vector<uint8_t> bytes = StoredFloats({0.03f, 0.6f, 4.0f});
        data.assign(bytes.begin(), bytes.end());
        MemoryCacheReader backEnd(data);
        SafeBinaryRead safe;
        CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(data.size()), 0, m_Time->GetMemoryLabel());
        // The cache must be attached to the data before the transfer below, which reads through
        // it.
        cache.StartReading(backEnd, 0, data.size());
        m_Time->VirtualRedirectTransfer(safe);
        // The end position equals the size, so all twelve bytes were consumed.
        EXPECT_EQ(cache.FinishReading(), data.size());
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), 0.03f);
        EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.6f);
        EXPECT_EQ(m_Time->GetTimeScale(), 4.0f);
    }
    // A reordered form without the maximum: that one keeps its value.
    {
        StoredTimeSettings stored;
        TypeTree tree;
        ProxyTransfer proxy(tree, 0, &stored, int(sizeof(stored)));
        // The root carries the manager's own type name, so the tree stands for an older or
        // different layout of the same class.
        proxy.BeginTransfer("Base", "TimeManager", &stored, 0);
        stored.Transfer(proxy);
        proxy.EndTransfer();
        dynamic_array<uint8_t> data(kMemTempAlloc);
        MemoryCacheWriter writeBackEnd(data);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(writeBackEnd);
        stored.Transfer(writer);
        // Writing has to be finished before data is handed to the reader below.
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());

        MemoryCacheReader backEnd(data);
        SafeBinaryRead safe;
        CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(data.size()), 0, m_Time->GetMemoryLabel());
        cache.StartReading(backEnd, 0, data.size());
        m_Time->VirtualRedirectTransfer(safe);
        EXPECT_FALSE(cache.IsOutOfBounds());
        cache.FinishReading();
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), 0.005f);
        // The value left by the block above: a field absent from the stored tree is not touched,
        // so the two blocks depend on their order.
        EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.6f);
        EXPECT_EQ(m_Time->GetTimeScale(), 0.75f);
    }
}

TEST_F(TimeManagerTest, LoadedSettingsOutOfRangeAreMadeSafe)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float fixed, maximum, scale;
        float expectFixed, expectMaximum, expectScale;
    };
    // The timestep is limited to 0.0001 to 10, the maximum is raised to at least the resulting
    // timestep, and the scale is limited to 0 to 100. NaN gives 0.02 for the timestep and 1 for
    // the scale, while a NaN maximum falls to the timestep and not to its default of 0.3333.
    const Case cases[] = {
        {"zero timestep", 0.0f, 0.001f, 1.0f, 0.0001f, 0.001f, 1.0f},
        {"huge timestep", 50.0f, 1.0f, 1.0f, 10.0f, 10.0f, 1.0f},
        {"maximum below timestep", 0.05f, 0.01f, 1.0f, 0.05f, 0.05f, 1.0f},
        {"NaN everywhere", nan, nan, nan, 0.02f, 0.02f, 1.0f},
        {"scale above range", 0.02f, 0.5f, 500.0f, 0.02f, 0.5f, 100.0f},
        {"negative scale", 0.02f, 0.5f, -2.0f, 0.02f, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReadObjectBytes(StoredFloats({c.fixed, c.maximum, c.scale}), *m_Time);
        m_Time->AwakeFromLoad(kAwakeDefault);
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), c.expectFixed);
        EXPECT_EQ(m_Time->GetMaximumDeltaTime(), c.expectMaximum);
        EXPECT_EQ(m_Time->GetTimeScale(), c.expectScale);
        // Shows that the inverse was derived from the corrected timestep; one taken from a stored
        // 0 or NaN would differ.
        EXPECT_EQ(m_Time->GetFixedTrack().inverseDeltaTime, 1.0f / c.expectFixed);
    }
    // The fixed-step loop ends after a zero timestep was stored.
    ReadObjectBytes(StoredFloats({0.0f, 0.001f, 1.0f}), *m_Time);
    m_Time->AwakeFromLoad(kAwakeDefault);
    StartPlaying();
    // Half a millisecond is below the loaded maximum of 0.001, so it is not clamped, and at 0.0001
    // a step it gives five steps.
    m_Clock.now += 0.0005;
    m_Time->Update();
    EXPECT_EQ(RunFixedSteps(), 5);
}

// The live-state stream.

TEST_F(TimeManagerTest, StateStreamIsTheWholeStateInItsPackedOrder)
{
    StartPlaying();
    m_Time->SetCaptureFramerate(25);
    m_Clock.now += 0.1;
    m_Time->Update();
    // One step without finishing the loop leaves the manager inside the fixed step. The active
    // track then shows fixed time 0.04 while frame time is 0.06, so the two cannot be confused in
    // the stream.
    m_Time->StepFixedTime();

    const std::vector<uint8_t> bytes = WriteState(*m_Time);
    ASSERT_EQ(bytes.size(), size_t(TimeManager::kStateStreamSize));
    int32_t frameCount, capture;
    // Fields are packed without alignment: three one-byte flags put the frame count at 3, and
    // three four-byte values later the capture rate is at 15. Such offsets have to be read with
    // memcpy.
    std::memcpy(&frameCount, &bytes[3], 4);
    std::memcpy(&capture, &bytes[15], 4);
    EXPECT_EQ(frameCount, m_Time->GetFrameCount());
    EXPECT_EQ(capture, 25);
    EXPECT_EQ(bytes[60], 1); // in a fixed step
    float scale;
    std::memcpy(&scale, &bytes[61], 4);
    EXPECT_EQ(scale, 1.0f);
    double frameTime, activeTime;
    // A track takes 32 bytes, two doubles and four floats, so the three tracks start at 77, 109
    // and 141 and end at 173. The vsync rate has no place in these bytes.
    std::memcpy(&frameTime, &bytes[77], 8);
    std::memcpy(&activeTime, &bytes[141], 8);
    EXPECT_EQ(frameTime, m_Time->GetFrameTrack().currentTime);
    EXPECT_EQ(activeTime, m_Time->GetActiveTrack().currentTime);

    TimeManager* other = NewManager();
    ReadState(bytes, *other);
    // Writing the copy again and comparing bytes also covers fields that have no getter.
    EXPECT_EQ(WriteState(*other), bytes);
    ExpectTracksEqual(other->GetFrameTrack(), m_Time->GetFrameTrack());
    ExpectTracksEqual(other->GetFixedTrack(), m_Time->GetFixedTrack());
    ExpectTracksEqual(other->GetActiveTrack(), m_Time->GetActiveTrack());
    EXPECT_EQ(other->GetUnscaledTime(), m_Time->GetUnscaledTime());
    EXPECT_EQ(other->GetRealtimeSinceStartup(), m_Time->GetRealtimeSinceStartup());

    // Both nodes advance alike from the shared state.
    m_Clock.now += 0.04;
    // The test clock has no tick here, so both managers read the same time and must reach
    // identical tracks.
    m_Time->Update();
    other->Update();
    ExpectTracksEqual(other->GetFrameTrack(), m_Time->GetFrameTrack());
}

TEST_F(TimeManagerTest, FrozenStateOnlyCountsFrames)
{
    StartPlaying();
    std::vector<uint8_t> bytes = WriteState(*m_Time);
    bytes[59] = 1; // m_Frozen
    // The class has no setter for this flag, so the state is written out, altered and read back.
    ReadState(bytes, *m_Time);
    const double cur = m_Time->GetCurTime();
    const int frames = m_Time->GetFrameCount();
    m_Clock.now += 1.0;
    m_Time->Update();
    // A whole second passed on the clock, yet frame time does not take even a clamped step.
    EXPECT_EQ(m_Time->GetCurTime(), cur);
    EXPECT_EQ(m_Time->GetFrameCount(), frames + 1);
    EXPECT_EQ(m_Time->GetRenderedFrameCount(), frames + 1);
}

TEST_F(TimeManagerTest, TruncatedStateStreamLeavesTheStateWhole)
{
    StartPlaying();
    // A fresh manager differs from the one that has played, so a partly applied stream would show
    // in the comparison.
    TimeManager* other = NewManager();
    const std::vector<uint8_t> before = WriteState(*other);
    std::vector<uint8_t> bytes = WriteState(*m_Time);
    // One missing byte, 172 of 173, is enough: the size must be settled before the first field is
    // stored, or the earlier fields would already be overwritten.
    bytes.resize(bytes.size() - 1);
    LogCapture log;
    ReadState(bytes, *other);
    EXPECT_EQ(WriteState(*other), before);
    // The refusal is reported, not silent; the number and wording of the messages are left open.
    EXPECT_GE(log.Count(), 1u);
}
