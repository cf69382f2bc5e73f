using System;
using System.Collections;
using System.Collections.Generic;
using QueltEngine;

// The speaker's tone: its shape and samples once loaded, then the source
// played, paused, moved in time, resumed, stopped, left to end, looped,
// delayed and pitched up, checked against the DSP clock; one shots on the
// source and at a point in the scene (the "One shot audio" object and how
// long it lives, also at double time scale); and what a missing clip does.
public class SoundCheck : MonoBehaviour
{
    public Vector3 blastPoint = new Vector3(3f, 0f, 4f);

    AudioSource source;
    AudioClip clip;
    double started;
    readonly List<string> warnings = new List<string>();

    void Awake()
    {
        Time.captureFramerate = 50;
        source = GetComponent<AudioSource>();
        Application.logMessageReceived += Collect;
    }

    void OnDestroy()
    {
        Application.logMessageReceived -= Collect;
    }

    void Collect(string message, string stackTrace, LogType type)
    {
        if (type == LogType.Warning || type == LogType.Error)
            warnings.Add(message);
    }

    static double Dsp { get { return AudioSettings.dspTime; } }

    // The audio clock runs on its own: wait for it, not for frames.
    static WaitUntil WaitDsp(double seconds)
    {
        double until = Dsp + seconds;
        return new WaitUntil(() => Dsp >= until);
    }

    // How far the source's time is from the clock's since it started.
    float Drift(double since, float pitch)
    {
        return source.time - (float)((Dsp - since) * pitch);
    }

    void StartPlaying()
    {
        started = Dsp;
        source.Play();
    }

    IEnumerator Start()
    {
        clip = source.clip;
        int frames = 0;
        while (clip == null || clip.loadState != AudioDataLoadState.Loaded)
        {
            if (++frames == 300)
            {
                Debug.LogError("the tone never loaded");
                Application.Quit();
                yield break;
            }
            yield return null;
        }

        Check.Text("clip.name", clip.name);
        Check.That("clip.length", clip.length);
        Check.That("clip.samples", clip.samples);
        Check.That("clip.frequency", clip.frequency);
        Check.That("clip.channels", clip.channels);
        float[] frame = new float[2 * clip.channels];
        Check.That("clip.GetData", clip.GetData(frame, 103));
        Check.That("clip.frame103.left", frame[0]);
        Check.That("clip.frame103.right", frame[1]);
        Check.That("clip.frame104.left", frame[2]);
        Check.That("clip.frame104.right", frame[3]);

        yield return StartCoroutine(Playing());
        yield return StartCoroutine(Ending());
        yield return StartCoroutine(OneShots());
        yield return StartCoroutine(AtPoint());
        Application.Quit();
    }

    IEnumerator Playing()
    {
        Check.That("source.idle.isPlaying", source.isPlaying);
        source.volume = 0.8f;
        Check.That("source.volume", source.volume);
        source.mute = true;
        Check.That("source.mute", source.mute);
        source.mute = false;
        source.spatialBlend = 0f;
        Check.That("source.spatialBlend", source.spatialBlend);

        StartPlaying();
        Check.That("source.play.isPlaying", source.isPlaying);
        yield return WaitDsp(0.2);
        Check.That("source.play.drift", Drift(started, 1f));

        source.Pause();
        Check.That("source.pause.isPlaying", source.isPlaying);
        float pausedAt = source.time;
        yield return WaitDsp(0.1);
        Check.That("source.pause.timeHeld", source.time == pausedAt);

        source.time = 0.25f;
        Check.That("source.seek.time", source.time);
        Check.That("source.seek.timeSamples", source.timeSamples);
        source.timeSamples = 1000;
        Check.That("source.seekSamples.time", source.time);
        source.time = 0.25f;

        double resumed = Dsp;
        source.UnPause();
        Check.That("source.unpause.isPlaying", source.isPlaying);
        yield return WaitDsp(0.1);
        Check.That("source.unpause.drift", source.time - 0.25f - (float)(Dsp - resumed));

        // Stopped, the source keeps the time it was sent to: the next Play
        // would start there. Back to the start.
        source.Stop();
        Check.That("source.stop.isPlaying", source.isPlaying);
        Check.That("source.stop.time", source.time);
        source.time = 0f;
        Check.That("source.rewound.time", source.time);
    }

    IEnumerator Ending()
    {
        // Left alone, the source stops at the clip's end.
        StartPlaying();
        yield return WaitDsp(clip.length + 0.1);
        Check.That("source.ended.isPlaying", source.isPlaying);

        // Looping, it comes round to the start again.
        source.loop = true;
        Check.That("source.loop", source.loop);
        StartPlaying();
        yield return WaitDsp(clip.length + 0.2);
        Check.That("source.looped.isPlaying", source.isPlaying);
        Check.That("source.looped.drift", source.time - (float)((Dsp - started) % clip.length));
        source.Stop();
        source.loop = false;

        // Delayed: silent (time 0) for the delay, then along the clock.
        started = Dsp;
        source.PlayDelayed(0.2f);
        Check.That("source.delayed.isPlaying", source.isPlaying);
        yield return WaitDsp(0.1);
        Check.That("source.delayed.early.time", source.time);
        yield return WaitDsp(0.2);
        Check.That("source.delayed.drift", source.time - (float)(Dsp - started - 0.2));
        source.Stop();

        // Twice the pitch: twice as fast through the clip.
        source.pitch = 2f;
        Check.That("source.pitch", source.pitch);
        StartPlaying();
        yield return WaitDsp(0.1);
        Check.That("source.pitched.drift", Drift(started, 2f));
        source.Stop();
        source.pitch = 1f;
    }

    IEnumerator OneShots()
    {
        // One shots sound over the source, which counts as playing while
        // they last.
        source.PlayOneShot(clip, 0.5f);
        Check.That("oneShot.isPlaying", source.isPlaying);
        yield return WaitDsp(clip.length + 0.1);
        Check.That("oneShot.done.isPlaying", source.isPlaying);

        warnings.Clear();
        source.PlayOneShot(null);
        Check.That("oneShot.null.isPlaying", source.isPlaying);
        Check.Text("oneShot.null.warning", warnings.Count > 0 ? warnings[0] : "none");
        yield return null;
    }

    IEnumerator AtPoint()
    {
        AudioSource.PlayClipAtPoint(clip, blastPoint);
        GameObject blast = GameObject.Find("One shot audio");
        Check.That("atPoint.found", blast != null);
        Check.That("atPoint.position", blast.transform.position);
        AudioSource blastSource = blast.GetComponent<AudioSource>();
        Check.Text("atPoint.clip", blastSource.clip.name);
        Check.That("atPoint.spatialBlend", blastSource.spatialBlend);
        Check.That("atPoint.volume", blastSource.volume);
        Check.That("atPoint.isPlaying", blastSource.isPlaying);
        yield return new WaitForSeconds(clip.length - 0.1f);
        Check.That("atPoint.beforeEnd.present", GameObject.Find("One shot audio") != null);
        yield return new WaitForSeconds(0.2f);
        Check.That("atPoint.afterEnd.present", GameObject.Find("One shot audio") != null);

        // At double speed the object waits twice the clip's length of game
        // time: the same time on the clock.
        Time.timeScale = 2f;
        AudioSource.PlayClipAtPoint(clip, blastPoint, 0.25f);
        Check.That("atPoint.quiet.volume", GameObject.Find("One shot audio").GetComponent<AudioSource>().volume);
        yield return new WaitForSeconds(2f * clip.length - 0.2f);
        Check.That("atPoint.fast.beforeEnd.present", GameObject.Find("One shot audio") != null);
        yield return new WaitForSeconds(0.4f);
        Check.That("atPoint.fast.afterEnd.present", GameObject.Find("One shot audio") != null);
        Time.timeScale = 1f;

        try
        {
            AudioSource.PlayClipAtPoint(null, blastPoint);
            Check.Text("atPoint.null", "no exception");
        }
        catch (ArgumentNullException e)
        {
            Check.Text("atPoint.null", e.GetType().Name + " " + e.ParamName);
        }
        Check.That("atPoint.null.noObject", GameObject.Find("One shot audio") == null);
    }
}
