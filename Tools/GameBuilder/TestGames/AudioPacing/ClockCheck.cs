using System.Globalization;
using QueltEngine;

// A metronome's clock against real time: a clip made here plays on the
// source while the game runs 2 s at 30 frames a second, then 2 s at 120.
// Each frame pairs the real time (read from a clock of the script's own)
// with the DSP time and the source's time; a line per rate gives the slope
// of each against real time (least squares, so that a late frame on a busy
// machine does not count as a wrong clock):
//   "clock RATE frames N dsp SLOPE source SLOPE"
public class ClockCheck : MonoBehaviour
{
    const int kRate = 48000;
    const double kSpan = 2.0;
    static readonly int[] kFrameRates = {30, 120};

    AudioSource source;
    System.Diagnostics.Stopwatch watch;
    int phase = -1;
    int frames;
    double begin;
    Fit dsp, played;

    struct Fit
    {
        double n, x, y, xx, xy;

        public void Add(double real, double clock)
        {
            n += 1;
            x += real;
            y += clock;
            xx += real * real;
            xy += real * clock;
        }

        public double Slope { get { return (n * xy - x * y) / (n * xx - x * x); } }
    }

    static string F(double v)
    {
        return v.ToString("0.0000", CultureInfo.InvariantCulture);
    }

    void Start()
    {
        QualitySettings.vSyncCount = 0;
        // Ten seconds of a quiet 440 Hz hum, longer than both spans together.
        float[] samples = new float[10 * kRate];
        for (int i = 0; i < samples.Length; ++i)
            samples[i] = 0.1f * Mathf.Sin(2f * Mathf.PI * 440f * i / kRate);
        AudioClip clip = AudioClip.Create("Hum", samples.Length, 1, kRate, false);
        clip.SetData(samples, 0);
        source = GetComponent<AudioSource>();
        source.clip = clip;
        source.Play();
        watch = System.Diagnostics.Stopwatch.StartNew();
    }

    void Next()
    {
        ++phase;
        if (phase == kFrameRates.Length)
        {
            Application.Quit();
            return;
        }
        Application.targetFrameRate = kFrameRates[phase];
        frames = 0;
        begin = watch.Elapsed.TotalSeconds;
        dsp = new Fit();
        played = new Fit();
    }

    void Update()
    {
        double now = watch.Elapsed.TotalSeconds;
        // The source starts at the audio update after Play: a few frames in.
        if (phase < 0)
        {
            if (source.isPlaying && source.time > 0f)
                Next();
            return;
        }
        if (phase >= kFrameRates.Length)
            return;
        ++frames;
        dsp.Add(now - begin, AudioSettings.dspTime);
        played.Add(now - begin, source.time);
        if (now - begin < kSpan)
            return;
        Debug.Log("clock " + kFrameRates[phase] + " frames " + frames + " dsp " + F(dsp.Slope) + " source " +
                  F(played.Slope));
        Next();
    }
}
