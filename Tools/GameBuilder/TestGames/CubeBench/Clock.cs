using System;
using System.Globalization;
using QueltEngine;

namespace CubeBench
{
    // Times the frames of a windowed game of drawn cubes and quits it. Frames
    // are not paced by the display: after some frames to warm up it times the
    // next ones and logs the time per frame.
    public class Clock : MonoBehaviour
    {
        public int warmUpFrames = 20;
        public int frames = 100;

        int updates;
        long timedFrom;

        void Awake()
        {
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
        }

        void Update()
        {
            long now = DateTime.UtcNow.Ticks;
            ++updates;
            if (updates == warmUpFrames)
                timedFrom = now;
            if (updates < warmUpFrames + frames)
                return;
            double frameMs = (now - timedFrom) / 10000.0 / frames;
            Debug.Log("CubeBench frame_ms " + frameMs.ToString("F4", CultureInfo.InvariantCulture));
            Application.Quit();
        }
    }
}
