using QueltEngine;

// Two clips of 1 s and 2 s play together on layer 0 at half weight each,
// with the layer synced: they share one normalized time and so end in the
// same frame. Frames are exactly 1/60 s.
public class SyncDancer : MonoBehaviour
{
    public int lookFrame = 40;

    Animation dancer;
    AnimationState shortState;
    AnimationState longState;
    int frame;
    int shortEnded = -1;
    int longEnded = -1;

    void Awake()
    {
        Time.captureFramerate = 60;
        dancer = GetComponent<Animation>();
    }

    void Start()
    {
        shortState = dancer["Short"];
        longState = dancer["Long"];
        Check.That("short.length", shortState.length);
        Check.That("long.length", longState.length);
        dancer.SyncLayer(0);
        foreach (AnimationState state in new[] { shortState, longState })
        {
            state.layer = 0;
            state.weight = 0.5f;
            state.enabled = true;
        }
    }

    void LateUpdate()
    {
        if (frame == lookFrame)
        {
            Check.That("synced.short.normalizedTime", shortState.normalizedTime);
            Check.That("synced.long.normalizedTime", longState.normalizedTime);
            Check.That("synced.long.time", longState.time);
            Check.That("synced.short.speed", shortState.speed);
            Check.That("synced.long.speed", longState.speed);
            Check.That("synced.x", transform.localPosition.x);
        }
        if (shortEnded < 0 && !dancer.IsPlaying("Short"))
            shortEnded = frame;
        if (longEnded < 0 && !dancer.IsPlaying("Long"))
            longEnded = frame;
        if (shortEnded >= 0 && longEnded >= 0)
        {
            Check.That("ended.sameFrame", shortEnded == longEnded);
            Check.That("ended.after", shortEnded / 60f);
            Application.Quit();
        }
        if (frame > 600)
        {
            Check.Text("ended.timeout", "still playing");
            Application.Quit();
        }
        ++frame;
    }
}
