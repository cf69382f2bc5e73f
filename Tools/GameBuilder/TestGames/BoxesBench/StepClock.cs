using Stopwatch = System.Diagnostics.Stopwatch;
using System.Globalization;
using QueltEngine;

namespace BoxesBench
{
    // Times the game's physics steps: from this script's FixedUpdate (the
    // scripts' fixed update runs just before the step) to the next FixedUpdate
    // or Update, whichever comes first, for the first steps; then logs the
    // mean per step and quits. The frames advance by one fixed step each
    // (captureFramerate), unpaced, so that the run takes no longer than its
    // steps.
    public class StepClock : MonoBehaviour
    {
        public int steps = 100;
        public string probe = "Box999";

        int fixedUpdates;
        long stepStarted = -1;
        long timed;

        void Awake()
        {
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
            Time.captureFramerate = Mathf.RoundToInt(1.0f / Time.fixedDeltaTime);
        }

        void EndStep(long now)
        {
            if (stepStarted < 0)
                return;
            timed += now - stepStarted;
            stepStarted = -1;
            if (fixedUpdates < steps)
                return;
            double stepMs = timed * 1000.0 / Stopwatch.Frequency / steps;
            Debug.Log("BoxesBench steps " + steps);
            Debug.Log("BoxesBench step_ms " + stepMs.ToString("F4", CultureInfo.InvariantCulture));
            GameObject probed = GameObject.Find(probe);
            if (probed != null)
                Debug.Log("BoxesBench " + probe + " " + probed.transform.position.ToString("F3"));
            Application.Quit();
        }

        void FixedUpdate()
        {
            long now = Stopwatch.GetTimestamp();
            EndStep(now);
            if (fixedUpdates >= steps)
                return;
            ++fixedUpdates;
            stepStarted = Stopwatch.GetTimestamp();
        }

        void Update()
        {
            EndStep(Stopwatch.GetTimestamp());
        }
    }
}
