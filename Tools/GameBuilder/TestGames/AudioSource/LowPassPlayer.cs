using QueltEngine;
using System.Globalization;

// Once the speaker's clip has loaded, sets its low-pass to 1000 Hz, makes
// it 2D and schedules it 0.1 s ahead on the DSP clock, logging the tick;
// 50 frames later logs the peaks of the mix and of the source's output;
// 100 frames later logs the source's state, stops it, tries a pitch that
// is no number, a pan past the right and custom curves, and quits.
public class LowPassPlayer : MonoBehaviour
{
    int frames;
    int startFrame = -1;

    void Update()
    {
        ++frames;
        AudioSource source = GetComponent<AudioSource>();
        if (startFrame < 0)
        {
            AudioClip clip = source.clip;
            if (clip == null || clip.loadState != AudioDataLoadState.Loaded)
            {
                if (frames == 300)
                {
                    Debug.Log("clip not loaded");
                    Application.Quit();
                }
                return;
            }
            AudioLowPassFilter filter = GetComponent<AudioLowPassFilter>();
            filter.cutoffFrequency = 1000.0f;
            source.spatialBlend = 0.0f;
            source.volume = 1.0f;
            source.pitch = 1.0f;
            AudioListener.volume = 1.0f;
            double at = AudioSettings.dspTime + 0.1;
            source.PlayScheduled(at);
            startFrame = frames;
            Debug.Log("cutoff " + filter.cutoffFrequency.ToString("0.0", CultureInfo.InvariantCulture));
            Debug.Log("scheduled " + ((long)System.Math.Floor(at * 48000.0)).ToString(CultureInfo.InvariantCulture));
            Debug.Log("playing at once " + (source.isPlaying ? "yes" : "no"));
            return;
        }
        if (frames == startFrame + 50)
        {
            // The mix after the low-pass and the source's own dry output.
            float[] mix = new float[512];
            float[] dry = new float[512];
            AudioListener.GetOutputData(mix, 0);
            source.GetOutputData(dry, 0);
            Debug.Log("output peaks " + Peak(mix).ToString("0.0000", CultureInfo.InvariantCulture) + " " +
                      Peak(dry).ToString("0.0000", CultureInfo.InvariantCulture));
            try
            {
                AudioListener.GetOutputData(mix, 2);
                Debug.Log("channel 2 read");
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("channel 2: " + e.Message);
            }
        }
        if (frames == startFrame + 100)
        {
            Debug.Log("playing " + (source.isPlaying ? "yes" : "no") + " time " +
                      source.time.ToString("0.00", CultureInfo.InvariantCulture));
            source.Stop();
            Debug.Log("stopped " + (source.isPlaying ? "yes" : "no"));
            source.pitch = float.NaN;
            source.panStereo = 3.0f;
            Debug.Log("pitch " + source.pitch.ToString("0.00", CultureInfo.InvariantCulture) + " pan " +
                      source.panStereo.ToString("0.00", CultureInfo.InvariantCulture));
            // Curves over world distance are kept over [0, 1].
            source.SetCustomCurve(AudioSourceCurveType.Spread,
                                  new AnimationCurve(new Keyframe(0, 0.5f), new Keyframe(4, 0.25f)));
            AnimationCurve spread = source.GetCustomCurve(AudioSourceCurveType.Spread);
            source.SetCustomCurve(AudioSourceCurveType.Spread, new AnimationCurve());
            AnimationCurve cutoff = GetComponent<AudioLowPassFilter>().customCutoffCurve;
            Debug.Log("minVolume " + source.minVolume.ToString("0.00", CultureInfo.InvariantCulture));
            Debug.Log("spread keys " + spread.length + " last " +
                      spread[1].time.ToString("0.00", CultureInfo.InvariantCulture) + " cutoff keys " + cutoff.length);
            Application.Quit();
        }
    }

    static float Peak(float[] samples)
    {
        float peak = 0;
        foreach (float v in samples)
            peak = System.Math.Max(peak, System.Math.Abs(v));
        return peak;
    }
}
