using QueltEngine;

// Logs where the cube's Animator has put it at frames 0, 15 and 30 of
// exactly 1/30 s, then ends the game.
public class AnimatorPoseLogger : MonoBehaviour
{
    int frame;

    void Awake()
    {
        Time.captureFramerate = 30;
    }

    void LateUpdate()
    {
        if (frame % 15 == 0)
        {
            Vector3 p = transform.position;
            Quaternion q = transform.rotation;
            Debug.Log("frame " + frame + " time " + Time.time.ToString("R") + " position " + p.x.ToString("R") + " " +
                      p.y.ToString("R") + " " + p.z.ToString("R") + " rotation " + q.x.ToString("R") + " " +
                      q.y.ToString("R") + " " + q.z.ToString("R") + " " + q.w.ToString("R"));
        }
        if (frame == 30)
            Application.Quit();
        ++frame;
    }
}
