using QueltEngine;

// Once the clip "Tone" has loaded, logs its shape and the RMS of its
// samples from GetData, and quits; gives up after 300 frames.
public class AudioClipRms : MonoBehaviour
{
    int frames;

    void Update()
    {
        ++frames;
        AudioClip clip = Resources.Load<AudioClip>("Tone");
        if (clip == null || clip.loadState != AudioDataLoadState.Loaded)
        {
            if (frames == 300)
            {
                Debug.Log("clip not loaded " + (clip == null ? "missing" : clip.loadState.ToString()));
                Application.Quit();
            }
            return;
        }
        float[] data = new float[clip.samples * clip.channels];
        bool read = clip.GetData(data, 0);
        double sum = 0;
        foreach (float v in data)
            sum += (double)v * v;
        double rms = System.Math.Sqrt(sum / data.Length);
        Debug.Log("clip " + clip.samples + " " + clip.channels + " " + clip.frequency + " " + (read ? "read" : "unread"));
        Debug.Log("rms " + rms.ToString("0.00000", System.Globalization.CultureInfo.InvariantCulture));
        Application.Quit();
    }
}
