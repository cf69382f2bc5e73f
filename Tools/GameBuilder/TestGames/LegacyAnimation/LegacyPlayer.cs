using QueltEngine;

// Logs the Animation as described, lets it animate whether seen or not,
// plays the cube's legacy clip by name at its first frame, then logs where
// the clip has put the cube at frames 0, 15, 30 and 45 of exactly 1/32 s.
public class LegacyPlayer : MonoBehaviour
{
    int frame;

    void Awake()
    {
        Time.captureFramerate = 32;
    }

    void Start()
    {
        Animation animation = GetComponent<Animation>();
        Debug.Log("component clip " + animation.clip.name + " clips " + animation.GetClipCount() + " wrapMode " +
                  animation.wrapMode + " culling " + animation.cullingType + " playAutomatically " +
                  animation.playAutomatically);
        // Culled by renderers it has none of, it would never move.
        animation.cullingType = AnimationCullingType.AlwaysAnimate;
        Debug.Log("play Turn " + animation.Play("Turn") + ", play Nope " + animation.Play("Nope"));
        AnimationState state = animation["Turn"];
        Debug.Log("state " + state.name + " length " + state.length.ToString("R") + " wrapMode " + state.wrapMode +
                  " playing " + animation.IsPlaying("Turn"));
    }

    void LateUpdate()
    {
        if (frame % 15 == 0)
        {
            Vector3 p = transform.position;
            Vector3 e = transform.localEulerAngles;
            Debug.Log("frame " + frame + " time " + Time.time.ToString("R") + " position " + p.x.ToString("R") + " " +
                      p.y.ToString("R") + " " + p.z.ToString("R") + " euler " + e.x.ToString("R") + " " +
                      e.y.ToString("R") + " " + e.z.ToString("R"));
        }
        if (frame == 45)
            Application.Quit();
        ++frame;
    }
}
