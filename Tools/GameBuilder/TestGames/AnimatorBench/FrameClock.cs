using System;
using System.Collections;
using System.Globalization;
using QueltEngine;

namespace AnimatorBench
{
    // Times the part of each frame that animation takes part in: from this
    // script's Update (the behaviours run just before the animation update)
    // to the end of the frame, so that the frame-rate limit's wait at the
    // frame's start is left out. After some frames to warm up it sums the
    // next frames, logs the mean and quits.
    public class FrameClock : MonoBehaviour
    {
        public int warmUpFrames = 30;
        public int frames = 300;

        int updates;
        long started;
        long timed;

        IEnumerator Start()
        {
            var endOfFrame = new WaitForEndOfFrame();
            while (true)
            {
                yield return endOfFrame;
                if (updates > warmUpFrames)
                    timed += DateTime.UtcNow.Ticks - started;
                if (updates == warmUpFrames + frames)
                {
                    double frameMs = timed / 10000.0 / frames;
                    Debug.Log("AnimatorBench frame_ms " + frameMs.ToString("F4", CultureInfo.InvariantCulture));
                    GameObject mover = GameObject.Find("Mover0");
                    if (mover != null)
                        Debug.Log("AnimatorBench mover " + mover.transform.localPosition.ToString("F3") + " at " + Time.time.ToString("F3", CultureInfo.InvariantCulture));
                    Application.Quit();
                }
            }
        }

        void Update()
        {
            ++updates;
            started = DateTime.UtcNow.Ticks;
        }
    }
}
