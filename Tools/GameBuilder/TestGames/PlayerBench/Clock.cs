using System;
using System.Collections.Generic;
using System.Globalization;
using QueltEngine;

namespace PlayerBench
{
    // Times the game and quits it. At its first Update it logs the time since
    // the launch (QUELT_BENCH_LAUNCH_UNIX_MS, set by the benchmark just before
    // it starts the player); after some frames to warm up it times the next
    // frames in rounds, each round's frames followed by the spinners' work
    // done as one plain C# loop (the move on plain positions) as many times,
    // so that frames and loop meet the machine in turns. It logs the medians
    // of the rounds' frame and loop times and of their ratios, and quits.
    public class Clock : MonoBehaviour
    {
        public int warmUpFrames = 20;
        public int frames = 200;
        public int rounds = 5;

        int updates;
        long timedFrom;
        readonly List<double> frameTimes = new List<double>();
        readonly List<double> loopTimes = new List<double>();
        readonly List<double> ratios = new List<double>();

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

        static double Median(List<double> values)
        {
            values.Sort();
            return values[values.Count / 2];
        }

        static void Log(string measure, double value)
        {
            Debug.Log("PlayerBench " + measure + " " + value.ToString("F4", CultureInfo.InvariantCulture));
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
            int perRound = Math.Max(1, frames / Math.Max(1, rounds));
            if (updates == warmUpFrames)
                timedFrom = now;
            if (updates <= warmUpFrames || (updates - warmUpFrames) % perRound != 0)
                return;
            double frameMs = (now - timedFrom) / 10000.0 / perRound;
            long loopFrom = DateTime.UtcNow.Ticks;
            for (int f = 0; f < perRound; ++f)
                for (int i = 0; i < Spinner.all.Count; ++i)
                    Spinner.all[i].StepPlain();
            long loopTo = DateTime.UtcNow.Ticks;
            double loopMs = (loopTo - loopFrom) / 10000.0 / perRound;
            frameTimes.Add(frameMs);
            loopTimes.Add(loopMs);
            ratios.Add(loopMs > 0 ? frameMs / loopMs : 0);
            // The next round's frames start after the loop.
            timedFrom = loopTo;
            if (frameTimes.Count < Math.Max(1, rounds))
                return;
            Debug.Log("PlayerBench behaviours " + Spinner.all.Count);
            Log("frame_ms", Median(frameTimes));
            Log("loop_ms", Median(loopTimes));
            Log("ratio", Median(ratios));
            Application.Quit();
        }
    }
}
