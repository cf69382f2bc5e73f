using QueltEngine;

// A synth as games write one: a streamed clip of two seconds made in script,
// its reader handing out a ramp from 0.25 to 0.75, one value a sample,
// counted from where the clip was last set. The clip plays once on a 2D
// source; the game logs the clip's length, and after 300 frames (of one mix
// block each in batch mode with the mix captured, more than the clip's
// length) how often the reader was called and whether the source still plays.
public class StreamedRamp : MonoBehaviour
{
    const int kRate = 48000;
    const int kLength = 96000;

    AudioSource source;
    int next;
    int reads;
    int frames;

    void OnRead(float[] data)
    {
        ++reads;
        for (int i = 0; i < data.Length; ++i, ++next)
            data[i] = 0.25f + 0.5f * next / kLength;
    }

    void OnPosition(int position)
    {
        next = position;
    }

    void Start()
    {
        AudioClip clip = AudioClip.Create("gen", kLength, 1, kRate, true, OnRead, OnPosition);
        Debug.Log("clip samples " + clip.samples + " channels " + clip.channels + " frequency " + clip.frequency);
        source = GetComponent<AudioSource>();
        source.spatialBlend = 0f;
        source.loop = false;
        source.clip = clip;
        source.Play();
    }

    void Update()
    {
        ++frames;
        if (frames == 10)
            Debug.Log("playing at frame 10 " + source.isPlaying);
        if (frames == 300)
        {
            Debug.Log("reads " + reads + " playing " + source.isPlaying);
            Application.Quit();
        }
    }
}
