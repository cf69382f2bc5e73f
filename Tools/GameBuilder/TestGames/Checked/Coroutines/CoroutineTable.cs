using System;
using System.Collections;
using QueltEngine;

// Each kind of wait, one after another: the frames and the game time that
// pass until the coroutine goes on, and where in the frame it goes on.
public class CoroutineTable : MonoBehaviour
{
    int updates;
    int fixedUpdates;
    int lastUpdateFrame;
    int lastLateUpdateFrame;

    bool innerDone;
    int tickerSteps;
    int counterSteps;
    int byNameSteps;
    int helperSteps;
    int countdownFrom;
    bool countdownDone;
    bool sleeperWoke;

    void Awake()
    {
        // 1/50 s of game time a frame, times the time scale.
        Time.captureFramerate = 50;
    }

    void Update()
    {
        ++updates;
        lastUpdateFrame = Time.frameCount;
    }

    void LateUpdate()
    {
        lastLateUpdateFrame = Time.frameCount;
    }

    void FixedUpdate()
    {
        ++fixedUpdates;
    }

    IEnumerator Start()
    {
        yield return null;
        yield return StartCoroutine(Waits());
        yield return StartCoroutine(Nesting());
        yield return StartCoroutine(Stopping());
        yield return StartCoroutine(BadInput());
        Debug.Log("Coroutines: all checked");
        Application.Quit();
    }

    IEnumerator Waits()
    {
        int frame = Time.frameCount;
        float time = Time.time;
        yield return null;
        Check.That("null.frames", Time.frameCount - frame);
        Check.That("null.game_time", Time.time - time);
        Check.That("null.after_update", lastUpdateFrame == Time.frameCount);
        Check.That("null.before_late_update", lastLateUpdateFrame == Time.frameCount - 1);

        Time.timeScale = 0.5f;
        frame = Time.frameCount;
        time = Time.time;
        yield return new WaitForSeconds(0.5f);
        Check.That("seconds.frames", Time.frameCount - frame);
        Check.That("seconds.game_time", Time.time - time);
        Check.That("seconds.capture_time", (Time.frameCount - frame) / 50f);
        Time.timeScale = 1f;

        // Paused: game time stands still, real time does not.
        Time.timeScale = 0f;
        time = Time.time;
        float real = Time.realtimeSinceStartup;
        yield return new WaitForSecondsRealtime(0.3f);
        float waited = Time.realtimeSinceStartup - real;
        Check.That("realtime.game_time", Time.time - time);
        Check.That("realtime.waited", waited);
        Check.That("realtime.waited_at_least", waited >= 0.299f);
        Time.timeScale = 1f;
        yield return null;

        frame = Time.frameCount;
        time = Time.time;
        Check.That("fixed.fixed_time_at_yield_is_frame_time", Time.fixedTime == time);
        int fixedBefore = fixedUpdates;
        yield return new WaitForFixedUpdate();
        Check.That("fixed.frames", Time.frameCount - frame);
        Check.That("fixed.fixed_time_since_yield", Time.fixedTime - time);
        Check.That("fixed.time_is_fixed_time", Time.time == Time.fixedTime);
        Check.That("fixed.delta_is_fixed_step", Time.deltaTime);
        Check.That("fixed.fixed_updates_before", fixedUpdates - fixedBefore);
        Check.That("fixed.update_not_yet", lastUpdateFrame == frame);
        frame = Time.frameCount;
        yield return null;
        Check.That("fixed.then_null_frames", Time.frameCount - frame);

        frame = Time.frameCount;
        yield return new WaitForEndOfFrame();
        Check.That("end_of_frame.frames", Time.frameCount - frame);
        Check.That("end_of_frame.after_late_update", lastLateUpdateFrame == Time.frameCount);

        frame = Time.frameCount;
        int target = frame + 3;
        yield return new WaitUntil(() => Time.frameCount >= target);
        Check.That("wait_until.frames", Time.frameCount - frame);

        frame = Time.frameCount;
        int updatesBefore = updates;
        yield return new WaitWhile(() => updates < updatesBefore + 4);
        Check.That("wait_while.frames", Time.frameCount - frame);

        frame = Time.frameCount;
        yield return new WaitUntil(() => true);
        Check.That("wait_until.already_true_frames", Time.frameCount - frame);

        frame = Time.frameCount;
        yield return new WaitForFrames(5);
        Check.That("custom.frames", Time.frameCount - frame);
    }

    IEnumerator Inner(int frames)
    {
        for (int i = 0; i < frames; ++i)
            yield return null;
        innerDone = true;
    }

    IEnumerator Nesting()
    {
        int frame = Time.frameCount;
        yield return StartCoroutine(Inner(2));
        Check.That("nested.frames", Time.frameCount - frame);
        Check.That("nested.inner_finished_first", innerDone);

        innerDone = false;
        frame = Time.frameCount;
        yield return Inner(3);
        Check.That("nested_enumerator.frames", Time.frameCount - frame);
        Check.That("nested_enumerator.inner_finished_first", innerDone);
    }

    IEnumerator Ticker()
    {
        while (true)
        {
            ++tickerSteps;
            yield return null;
        }
    }

    IEnumerator Counter()
    {
        while (true)
        {
            ++counterSteps;
            yield return null;
        }
    }

    IEnumerator ByName()
    {
        while (true)
        {
            ++byNameSteps;
            yield return null;
        }
    }

    IEnumerator Countdown(int from)
    {
        countdownFrom = from;
        for (int i = from; i > 0; --i)
            yield return null;
        countdownDone = true;
    }

    IEnumerator Sleeper()
    {
        yield return new WaitForSeconds(0.1f);
        sleeperWoke = true;
    }

    IEnumerator HelperTicker()
    {
        while (true)
        {
            ++helperSteps;
            yield return null;
        }
    }

    IEnumerator Stopping()
    {
        Coroutine ticker = StartCoroutine(Ticker());
        for (int i = 0; i < 3; ++i)
            yield return null;
        int stepsAtStop = tickerSteps;
        StopCoroutine(ticker);
        for (int i = 0; i < 3; ++i)
            yield return null;
        Check.That("stop.steps_before_stop", stepsAtStop);
        Check.That("stop.never_resumes", tickerSteps == stepsAtStop);

        Coroutine sleeper = StartCoroutine(Sleeper());
        StopCoroutine(sleeper);
        yield return new WaitForSeconds(0.2f);
        Check.That("stop.sleeper_never_wakes", !sleeperWoke);

        IEnumerator counter = Counter();
        StartCoroutine(counter);
        yield return null;
        yield return null;
        int countAtStop = counterSteps;
        StopCoroutine(counter);
        yield return null;
        yield return null;
        Check.That("stop_enumerator.steps_before_stop", countAtStop);
        Check.That("stop_enumerator.never_resumes", counterSteps == countAtStop);

        Coroutine byName = StartCoroutine("ByName");
        Check.That("by_name.handle", byName != null);
        yield return null;
        yield return null;
        int byNameAtStop = byNameSteps;
        StopCoroutine("ByName");
        yield return null;
        yield return null;
        Check.That("by_name.steps_before_stop", byNameAtStop);
        Check.That("by_name.never_resumes", byNameSteps == byNameAtStop);

        // The name stops only what was started by name.
        tickerSteps = 0;
        Coroutine again = StartCoroutine(Ticker());
        StopCoroutine("Ticker");
        yield return null;
        Check.That("by_name.leaves_enumerator_starts", tickerSteps);
        StopCoroutine(again);

        int frame = Time.frameCount;
        StartCoroutine("Countdown", 3);
        yield return new WaitUntil(() => countdownDone);
        Check.That("by_name.value", countdownFrom);
        Check.That("by_name.value_frames", Time.frameCount - frame);

        CoroutineHelper helper = GetComponent<CoroutineHelper>();
        helper.StartCoroutine(HelperTicker());
        helper.StartCoroutine(HelperTicker());
        yield return null;
        int helperAtStop = helperSteps;
        helper.StopAllCoroutines();
        yield return null;
        yield return null;
        Check.That("stop_all.steps_before_stop", helperAtStop);
        Check.That("stop_all.never_resume", helperSteps == helperAtStop);
        Check.That("stop_all.leaves_the_table_running", true);
    }

    IEnumerator BadInput()
    {
        Check.Throws("bad.start_null_enumerator", () => StartCoroutine((IEnumerator)null));
        Check.Throws("bad.start_null_name", () => StartCoroutine((string)null));
        Check.Throws("bad.stop_null_coroutine", () => StopCoroutine((Coroutine)null));
        Check.Throws("bad.stop_null_enumerator", () => StopCoroutine((IEnumerator)null));
        Check.That("bad.start_missing_name", StartCoroutine("NoSuchRoutine") == null);
        try
        {
            new WaitUntil(null);
            Check.Text("bad.wait_until_null", "no exception");
        }
        catch (ArgumentNullException e)
        {
            Check.Text("bad.wait_until_null", e.GetType().Name + " " + e.ParamName);
        }
        int frame = Time.frameCount;
        yield return new WaitForSeconds(-1f);
        Check.That("bad.negative_wait_frames", Time.frameCount - frame);
    }
}
