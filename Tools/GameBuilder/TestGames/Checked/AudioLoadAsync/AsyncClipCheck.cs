using QueltEngine;

// A clip no scene refers to, loaded in the background: the request ends
// with the clip, whose samples then load as a preloaded clip's do. Checks
// its shape and a few samples once it has loaded; gives up after 300 frames.
public class AsyncClipCheck : MonoBehaviour
{
    ResourceRequest request;
    int frames;

    void Start()
    {
        request = Resources.LoadAsync("Tone", typeof(AudioClip));
    }

    void Update()
    {
        ++frames;
        AudioClip clip = request.isDone ? request.asset as AudioClip : null;
        bool loaded = clip != null && clip.loadState == AudioDataLoadState.Loaded;
        if (!loaded && frames < 300)
            return;
        Check.That("request.isDone", request.isDone);
        Check.That("clip.found", clip != null);
        Check.That("clip.loaded", loaded);
        if (clip != null)
        {
            Check.That("clip.samples", clip.samples);
            Check.That("clip.channels", clip.channels);
            Check.That("clip.frequency", clip.frequency);
            float[] frame = new float[2];
            Check.That("clip.GetData", clip.GetData(frame, 103));
            Check.That("clip.frame103.left", frame[0]);
            Check.That("clip.frame103.right", frame[1]);
        }
        Application.Quit();
    }
}
