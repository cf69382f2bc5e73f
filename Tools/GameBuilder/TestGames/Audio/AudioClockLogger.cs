using QueltEngine;

// Logs the output's sample rate and configuration, then whether the DSP
// clock rose over 120 frames, and quits.
public class AudioClockLogger : MonoBehaviour
{
    int frames;
    double first;

    void Start()
    {
        Debug.Log("outputSampleRate " + AudioSettings.outputSampleRate);
        AudioConfiguration config = AudioSettings.GetConfiguration();
        Debug.Log("configuration " + config.sampleRate + " " + config.dspBufferSize + " " + (int)config.speakerMode);
        first = AudioSettings.dspTime;
    }

    void Update()
    {
        ++frames;
        if (frames == 120)
        {
            double last = AudioSettings.dspTime;
            Debug.Log("dspTime rose " + (last > first ? "yes" : "no") + " " + last.ToString("0.000000"));
            Application.Quit();
        }
    }
}
