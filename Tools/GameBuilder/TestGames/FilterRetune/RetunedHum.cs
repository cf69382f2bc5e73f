using QueltEngine;

// A hum of 0.9 (a 1000 Hz sine, 1 s) made in script, played through a
// high-pass at 5000 Hz; 20 frames later (one mix block of 1024 each in
// batch mode with the mix captured), while it still sounds, the script
// drops the cutoff to 10 Hz and plays it again from its start; 80 frames
// later it quits.
public class RetunedHum : MonoBehaviour
{
    AudioSource source;
    int frames;

    void Start()
    {
        float[] samples = new float[48000];
        for (int i = 0; i < samples.Length; ++i)
            samples[i] = 0.9f * Mathf.Sin(2f * Mathf.PI * 1000f * i / 48000f);
        AudioClip clip = AudioClip.Create("hum", samples.Length, 1, 48000, false);
        clip.SetData(samples, 0);
        source = GetComponent<AudioSource>();
        source.spatialBlend = 0f;
        source.clip = clip;
        source.Play();
    }

    void Update()
    {
        ++frames;
        if (frames == 20)
        {
            GetComponent<AudioHighPassFilter>().cutoffFrequency = 10f;
            source.Play();
            Debug.Log("retuned at frame 20");
        }
        if (frames == 100)
            Application.Quit();
    }
}
