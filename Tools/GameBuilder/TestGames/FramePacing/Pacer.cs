using System;
using System.Collections;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Text;
using QueltEngine;

// Plays one way of pacing frames, chosen by QUELT_PACING_MODE, for a span of
// real time that the script reads from its own clock, then logs what it saw
// as "pacing <name> <value>" and quits:
//   default    the quality level as built (vertical sync 1): frames, game
//              time, each frame's real length, the frames a WaitForSeconds
//              (0.1) takes, and the main thread's processor time;
//   vsync=N    the quality level's sync count set to N from Awake;
//   target=N   vertical sync 0 and Application.targetFrameRate N;
//   walk       the Walker's CharacterController, standing on the floor,
//              moved by SimpleMove at 4 m/s along x for two seconds of game
//              time (airborne, it would keep its last grounded speed: none,
//              so a first SimpleMove of nothing grounds it before the walk);
//   walk-long  the same walk over frames held 0.1 s each, as a loaded
//              machine gives them.
public class Pacer : MonoBehaviour
{
    const double kSpan = 2.0;

    string mode;
    Stopwatch clock;
    double lastFrame;
    int firstFrame;
    float firstTime;
    long firstTicks;
    bool done;
    int updates;
    CharacterController walker;
    Vector3 walkStart;
    float walked;
    readonly StringBuilder intervals = new StringBuilder();

    static string F(double v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static void Log(string name, string value) { Print("pacing " + name + " " + value); }

    static void Print(string line) { QueltEngine.Debug.Log(line); }

    // The calling thread's user and system time, in clock ticks.
    static long ThreadTicks()
    {
        string stat = File.ReadAllText("/proc/thread-self/stat");
        string[] fields = stat.Substring(stat.LastIndexOf(')') + 2).Split(' ');
        return long.Parse(fields[11], CultureInfo.InvariantCulture) + long.Parse(fields[12], CultureInfo.InvariantCulture);
    }

    void Awake()
    {
        mode = Environment.GetEnvironmentVariable("QUELT_PACING_MODE") ?? "default";
        if (mode.StartsWith("vsync="))
            QualitySettings.vSyncCount = int.Parse(mode.Substring(6), CultureInfo.InvariantCulture);
        else if (mode.StartsWith("target="))
        {
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = int.Parse(mode.Substring(7), CultureInfo.InvariantCulture);
        }
        Log("mode", mode);
        Log("vsync", QualitySettings.vSyncCount.ToString(CultureInfo.InvariantCulture));
        walker = GameObject.Find("Walker").GetComponent<CharacterController>();
    }

    void Update()
    {
        if (done)
            return;
        // The span starts after the time manager's two start-up frames,
        // whose delta is 0.02 s whatever real time passed.
        if (++updates <= 2)
            return;
        if (clock == null)
        {
            clock = Stopwatch.StartNew();
            firstFrame = Time.frameCount;
            firstTime = Time.time;
            firstTicks = ThreadTicks();
            if (mode.StartsWith("walk"))
                walker.SimpleMove(Vector3.zero);
            walkStart = walker.transform.position;
            if (mode == "default")
                StartCoroutine(Waits());
            return;
        }
        double now = clock.Elapsed.TotalSeconds;
        // Kept, and logged once at the end: a line per frame would cost the
        // frames what is measured.
        intervals.Append(intervals.Length > 0 ? "," : "").Append(F(now - lastFrame));
        lastFrame = now;
        if (mode.StartsWith("walk"))
        {
            Walk();
            return;
        }
        if (now < kSpan)
            return;
        done = true;
        Log("frames", (Time.frameCount - firstFrame).ToString(CultureInfo.InvariantCulture));
        Log("real", F(now));
        Log("max_delta", F(Time.maximumDeltaTime));
        Log("game", F(Time.time - firstTime));
        Log("intervals", intervals.ToString());
        Log("cpu_ticks", (ThreadTicks() - firstTicks).ToString(CultureInfo.InvariantCulture));
        Application.Quit();
    }

    void Walk()
    {
        if (Time.time - firstTime < kSpan)
        {
            walker.SimpleMove(new Vector3(4f, 0f, 0f));
            walked += Time.deltaTime;
            if (mode == "walk-long")
                System.Threading.Thread.Sleep(100);
            return;
        }
        done = true;
        Log("walk_last_delta", F(Time.deltaTime));
        Vector3 moved = walker.transform.position - walkStart;
        Log("walk_distance", F(new Vector2(moved.x, moved.z).magnitude));
        Log("walk_seconds", F(walked));
        Log("walk_grounded", walker.isGrounded ? "true" : "false");
        Application.Quit();
    }

    // Each wait of 0.1 s of game time, in frames, while the span lasts.
    IEnumerator Waits()
    {
        while (!done)
        {
            int from = Time.frameCount;
            yield return new WaitForSeconds(0.1f);
            if (!done)
                Log("wait_frames", (Time.frameCount - from).ToString(CultureInfo.InvariantCulture));
        }
    }
}
