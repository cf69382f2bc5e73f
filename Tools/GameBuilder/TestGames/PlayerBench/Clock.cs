using System;
using System.Globalization;
using QueltEngine;

namespace PlayerBench
{
    // Times the game and quits it. At its first Update it logs the time since
    // the launch (QUELT_BENCH_LAUNCH_UNIX_MS, set by the benchmark just before
    // it starts the player); after some frames to warm up it times the next
    // frames, then the spinners' work done as one plain C# loop (the move on
    // plain positions) the same number of times, logs both per frame, and
    // quits.
    public class Clock : MonoBehaviour
    {
        public int warmUpFrames = 20;
        public int frames = 200;

        int updates;
        long timedFrom;

        // Unpaced by the display's rate: the loop's own limit (1,000 frames
        // a second) is the only wait.
        void Awake()
        {
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
        }

        static double UnixMilliseconds()
        {
            return (DateTime.UtcNow - new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc)).TotalMilliseconds;
        }

        void Update()
        {
            long now = DateTime.UtcNow.Ticks;
            if (updates == 0)
            {
                string launch = Environment.GetEnvironmentVariable("QUELT_BENCH_LAUNCH_UNIX_MS");
                if (!string.IsNullOrEmpty(launch))
                    Debug.Log("PlayerBench startup_ms " + (UnixMilliseconds() - double.Parse(launch, CultureInfo.InvariantCulture)).ToString("F1", CultureInfo.InvariantCulture));
            }
            ++updates;
            if (updates == warmUpFrames)
                timedFrom = now;
            if (updates < warmUpFrames + frames)
                return;
            double frameMs = (now - timedFrom) / 10000.0 / frames;
            long loopFrom = DateTime.UtcNow.Ticks;
            for (int f = 0; f < frames; ++f)
                for (int i = 0; i < Spinner.all.Count; ++i)
                    Spinner.all[i].StepPlain();
            double loopMs = (DateTime.UtcNow.Ticks - loopFrom) / 10000.0 / frames;
            Debug.Log("PlayerBench behaviours " + Spinner.all.Count);
            Debug.Log("PlayerBench frame_ms " + frameMs.ToString("F4", CultureInfo.InvariantCulture));
            Debug.Log("PlayerBench loop_ms " + loopMs.ToString("F4", CultureInfo.InvariantCulture));
            Application.Quit();
        }
    }
}
