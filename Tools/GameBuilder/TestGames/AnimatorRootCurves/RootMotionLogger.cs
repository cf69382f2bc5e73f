using QueltEngine;

// Logs what its object's Animator reports of the root's motion (read from a
// script, as a game reads it) and where the object stands, at frames 0
// to 75 (every 15) of exactly 1/30 s, across the clip's loop at 2 s; the
// first object ends the game after frame 75.
public class RootMotionLogger : MonoBehaviour
{
    int frame;
    Animator animator;

    void Awake()
    {
        Time.captureFramerate = 30;
        animator = GetComponent<Animator>();
    }

    void LateUpdate()
    {
        if (frame % 15 == 0)
        {
            Vector3 d = animator.deltaPosition;
            Vector3 v = animator.velocity;
            Vector3 p = transform.position;
            Debug.Log("object " + name + " frame " + frame + " fading " + (animator.IsInTransition(0) ? 1 : 0) + " delta " + d.x.ToString("R") + " " + d.y.ToString("R") +
                      " " + d.z.ToString("R") + " velocity " + v.x.ToString("R") + " " + v.y.ToString("R") + " " +
                      v.z.ToString("R") + " position " + p.x.ToString("R") + " " + p.y.ToString("R") + " " +
                      p.z.ToString("R"));
        }
        if (frame == 75 && name == "Plain")
            Application.Quit();
        ++frame;
    }
}
